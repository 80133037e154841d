/*
 * Adds, renames and deletes the entries of the category, location and supplier lists, and writes a
 * line to the activity log for each change. Each public method first checks the user's right, then
 * does its work and its logging inside one saveOrRollBack call, whose lambda result becomes the
 * method's own. Adding handles all three kinds, while renaming and deleting go through withEntry,
 * which finds categories and locations only.
 */
#include "services/ListService.h"

#include "models/Models.h"
#include "services/ActivityLog.h"
#include "services/Permission.h"
#include "services/Saving.h"

namespace vl {

namespace {

QString noun(ListKind kind) {
    switch (kind) {
    case ListKind::category: return QStringLiteral("category");
    case ListKind::location: return QStringLiteral("location");
    case ListKind::supplier: break;
    }
    return QStringLiteral("supplier");
}

// Throws rather than returning a flag, and runs before saveOrRollBack, so a refused user causes no
// lookup, change or log line.
void requireRight(ListKind kind, const User* by) {
    const Permission needed = kind == ListKind::supplier ? Permission::editSuppliers : Permission::editLists;
    if (!userCan(by, needed)) throw ListError::notAllowed(kind);
}

template <class T>
T* findById(Store& store, const QUuid& id) {
    return store.first<T>(Filter<T>::eq(T::F::id, id));
}

// The category or location of this id; suppliers are renamed and deleted on their own screen.
template <class F>
bool withEntry(Store& store, ListKind kind, const QUuid& id, F&& work) {
    // The callers pass a generic lambda that is compiled for both Category and StorageLocation, so
    // it may use only members that both have. The comma expression runs it, drops its result and
    // returns true.
    if (kind == ListKind::category) {
        if (Category* c = findById<Category>(store, id)) return work(c), true;
    } else if (kind == ListKind::location) {
        if (StorageLocation* l = findById<StorageLocation>(store, id)) return work(l), true;
    }
    // Reached for an id that is not found and for every supplier; rename and remove then log
    // nothing and return false.
    return false;
}

} // namespace

ListError ListError::notAllowed(ListKind kind) {
    if (kind == ListKind::supplier) return ListError(QStringLiteral("Only an admin or manager can change suppliers."));
    return ListError(QStringLiteral("Only an admin or manager can change categories and locations."));
}

QUuid ListService::add(ListKind kind, const QString& name, const User* by) {
    requireRight(kind, by);
    return saveOrRollBack(store_, [&] {
        QUuid id;
        QString details;
        // Stays list for categories and locations; a supplier switches it and adds the hint about
        // contact details.
        ActivityKind area = ActivityKind::list;
        if (kind == ListKind::category) {
            auto* c = store_.create<Category>(name, false);
            store_.insert(c);
            id = c->id();
        } else if (kind == ListKind::location) {
            auto* l = store_.create<StorageLocation>(name, false);
            store_.insert(l);
            id = l->id();
        } else {
            auto* s = store_.create<Supplier>(name, false);
            store_.insert(s);
            id = s->id();
            area = ActivityKind::supplier;
            details = QStringLiteral("Add contact details in Suppliers.");
        }
        logActivity(store_, area, QStringLiteral("Added ") + noun(kind) + QLatin1Char(' ') + name, details, by);
        return id;
    });
}

bool ListService::rename(ListKind kind, const QUuid& id, const QString& newName, const User* by) {
    requireRight(kind, by);
    return saveOrRollBack(store_, [&] {
        QString oldName;
        const bool found = withEntry(store_, kind, id, [&](auto* entry) {
            // Copied before setName, because the log line quotes both names.
            oldName = entry->name();
            entry->setName(newName);
        });
        if (found)
            logActivity(store_, ActivityKind::list,
                        QStringLiteral("Renamed ") + noun(kind) + QLatin1Char(' ') + oldName + QStringLiteral(" to ") + newName,
                        QString(), by);
        return found;
    });
}

bool ListService::remove(ListKind kind, const QUuid& id, int productCount, const User* by) {
    requireRight(kind, by);
    return saveOrRollBack(store_, [&] {
        QString name;
        const bool found = withEntry(store_, kind, id, [&](auto* entry) {
            // Taken before the entry is removed, since the log line below still needs it.
            name = entry->name();
            store_.remove(entry);
        });
        if (found) {
            // The count comes from the caller and only shapes the text: 3 for a category gives "3
            // product(s) no longer have a category", while 0 or less leaves the details empty.
            const QString details = productCount >= 1 ? QString::number(productCount) +
                                                            QStringLiteral(" product(s) no longer have a ") + noun(kind)
                                                      : QString();
            logActivity(store_, ActivityKind::list, QStringLiteral("Deleted ") + noun(kind) + QLatin1Char(' ') + name,
                        details, by);
        }
        return found;
    });
}

} // namespace vl
