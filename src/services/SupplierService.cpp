/*
 * Adds, edits, archives and deletes suppliers on behalf of a user. Each of these changes first
 * passes requireRight, then runs in saveOrRollBack together with its log entry, so a failure takes
 * back both. Editing also goes through validate, and deleting is refused while products are
 * linked; both refusals come before the record is touched.
 */
#include "services/SupplierService.h"

#include "models/Models.h"
#include "services/ActivityLog.h"
#include "services/Permission.h"
#include "services/Saving.h"

namespace vl {

namespace {

void requireRight(const User* by) {
    if (!userCan(by, Permission::editSuppliers)) throw SupplierError::notAllowed();
}

void log(Store& store, const QString& summary, const User* by) {
    logActivity(store, ActivityKind::supplier, summary, QString(), by);
}

} // namespace

SupplierError SupplierError::missingName() { return SupplierError(QStringLiteral("Enter the supplier's name.")); }
SupplierError SupplierError::duplicateName(const QString& name) {
    return SupplierError(QStringLiteral("Another supplier is already called \"") + name + QStringLiteral("\"."));
}
SupplierError SupplierError::badEmail() { return SupplierError(QStringLiteral("That email address doesn't look right.")); }
SupplierError SupplierError::notAllowed() {
    return SupplierError(QStringLiteral("Only an admin or manager can change suppliers."));
}
SupplierError SupplierError::hasProducts() {
    return SupplierError(QStringLiteral("Products name this supplier, so it can't be deleted. Archive it instead."));
}

Supplier* SupplierService::add(const QString& name, const User* by) {
    requireRight(by);
    return saveOrRollBack(store_, [&] {
        auto* s = store_.create<Supplier>(name, false);
        store_.insert(s);
        log(store_, QStringLiteral("Added supplier ") + name, by);
        return s;
    });
}

// Changes nothing and stops at the first problem found: empty name, then duplicate name, then
// email.
void SupplierService::validate(const Supplier* supplier, const SupplierEdit& edit) {
    const QString name = edit.name.trimmed();
    if (name.isEmpty()) throw SupplierError::missingName();
    // The supplier being edited is skipped, or saving it under its unchanged name would count as a
    // duplicate. Case is ignored: " ACME " is trimmed to "ACME" and clashes with another supplier
    // called "Acme".
    for (const Supplier* other : store_.fetch<Supplier>())
        if (other != supplier && other->name().compare(name, Qt::CaseInsensitive) == 0)
            throw SupplierError::duplicateName(name);
    const QString email = edit.email.trimmed();
    if (!email.isEmpty() && (!email.contains(QLatin1Char('@')) || !email.contains(QLatin1Char('.'))))
        throw SupplierError::badEmail();
}

void SupplierService::save(Supplier* supplier, const SupplierEdit& edit, const User* by) {
    requireRight(by);
    validate(supplier, edit);
    saveOrRollBack(store_, [&] {
        supplier->setName(edit.name.trimmed());
        supplier->setContactName(edit.contactName.trimmed());
        supplier->setPhone(edit.phone.trimmed());
        supplier->setEmail(edit.email.trimmed());
        supplier->setAddress(edit.address.trimmed());
        // Notes are stored exactly as typed, while the other texts are trimmed.
        supplier->setNotes(edit.notes);
        supplier->setLeadTimeDays(edit.leadTimeDays);
        // The name is read after setName, so a renamed supplier is logged under its new name.
        log(store_, QStringLiteral("Saved supplier ") + supplier->name(), by);
    });
}

void SupplierService::setArchived(Supplier* supplier, bool archived, const User* by) {
    requireRight(by);
    saveOrRollBack(store_, [&] {
        supplier->setIsArchived(archived);
        log(store_, (archived ? QStringLiteral("Archived") : QStringLiteral("Restored")) + QStringLiteral(" supplier ") +
                        supplier->name(),
            by);
    });
}

void SupplierService::remove(Supplier* supplier, const User* by) {
    requireRight(by);
    // A product would silently lose its supplier: those are archived instead.
    if (!supplier->products().empty()) throw SupplierError::hasProducts();
    saveOrRollBack(store_, [&] {
        // The name is copied before the removal, so the log line does not have to read a deleted
        // record.
        const QString name = supplier->name();
        store_.remove(supplier);
        log(store_, QStringLiteral("Deleted supplier ") + name, by);
    });
}

} // namespace vl
