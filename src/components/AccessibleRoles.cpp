/*
 * Gives marked labels and lists a different role for screen readers, and makes buttons announce
 * themselves as a choice of one. Marking sets a dynamic property on the widget, and rolesFactory()
 * reads it when Qt asks for an accessible interface. Since Qt caches interfaces, marking also
 * drops one made earlier with another role. A marked list exposes its rows as tab interfaces that
 * are made on demand and registered with Qt's cache.
 */
#include "components/AccessibleRoles.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QWindow>

namespace vl {

namespace {

// The property name is the link between markAsHeading() and rolesFactory(), so both must use this
// constant.
const char* const kHeading = "vlAccessibleHeading";

class HeadingLabelInterface final : public QAccessibleWidget {
public:
    explicit HeadingLabelInterface(QLabel* label) : QAccessibleWidget(label, QAccessible::Heading) {}
    // An accessible name set on the label wins over its visible text. Other kinds of text come
    // from the base class.
    QString text(QAccessible::Text t) const override {
        const auto* label = static_cast<const QLabel*>(object());
        if (t == QAccessible::Name) return label->accessibleName().isEmpty() ? label->text() : label->accessibleName();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }
};

const char* const kTabs = "vlAccessibleTabs";

// One row of a list announced as tabs.
class ListTabInterface final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Holds a row number, not an item: after rows are inserted or removed it describes whatever
    // now stands at that position. The guarded pointer turns null when the list is destroyed,
    // which isValid() checks before any row is read.
    ListTabInterface(QListWidget* list, int row) : list_(list), row_(row) {}

    bool isValid() const override { return list_ && row_ < list_->count(); }
    // A list row is no QObject, so Qt cannot find this interface through an object;
    // ListTabsInterface registers it by hand.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return list_ ? QAccessible::queryAccessibleInterface(list_.data()) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        const QListWidgetItem* item = isValid() ? list_->item(row_) : nullptr;
        if (!item) return {};
        if (t == QAccessible::Name) return item->text();
        if (t == QAccessible::Description) return item->toolTip();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = list_->visualItemRect(list_->item(row_));
        // The item's rectangle is relative to the viewport, so the viewport does the mapping. With
        // the viewport's corner at (100, 200) on screen, a row at (0, 40) is reported at (100,
        // 240).
        return QRect(list_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        // The current row stands for the chosen tab, so selected and checked follow it together.
        // Focus also needs the list itself to have the keyboard focus.
        const bool current = list_->currentRow() == row_;
        s.selectable = true;
        s.focusable = true;
        s.checkable = true;
        s.selected = current;
        s.checked = current;
        s.focused = current && list_->hasFocus();
        s.invisible = !list_->isVisible();
        s.disabled = !list_->isEnabled();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: with two base classes the action part may lie at another address than
        // this, and the caller receives a bare void pointer.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // Changing the current row makes the list emit its usual signals, as a choice by mouse or
        // keyboard would. A row that no longer exists is ignored.
        if (name == pressAction() && isValid()) list_->setCurrentRow(row_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QListWidget> list_;
    int row_;
};

// The list as a row of tabs: its rows are its children, not its scroll bars and viewport.
class ListTabsInterface final : public QAccessibleWidget {
public:
    explicit ListTabsInterface(QListWidget* list) : QAccessibleWidget(list, QAccessible::PageTabList) {}
    ~ListTabsInterface() override {
        // At the program's end the reader's cache takes every interface down itself.
        if (QCoreApplication::closingDown()) return;
        // The rows belong to Qt's cache, not to this object, so they are removed by id.
        for (QAccessible::Id id : std::as_const(rows_)) QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return list()->count(); }
    // Makes a row's interface at the first request and returns the same one afterwards, so a
    // reader sees a stable identity for each position. The hash keeps ids instead of pointers,
    // because an id whose interface has gone looks up as null rather than dangling.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= list()->count()) return nullptr;
        auto found = rows_.constFind(index);
        if (found != rows_.constEnd()) return QAccessible::accessibleInterface(*found);
        auto* row = new ListTabInterface(list(), index);
        // Registering hands ownership to Qt's cache and gives the id that the destructor uses
        // later.
        rows_.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Searches the rows made so far, which is enough because a row interface comes from
        // child(). Anything else gives -1.
        for (auto it = rows_.constBegin(); it != rows_.constEnd(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The point arrives in screen coordinates and indexAt() expects viewport ones. Empty space
        // below the last row gives an invalid index and so no child.
        const QModelIndex at = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(at.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        return list()->hasFocus() && list()->currentRow() >= 0 ? child(list()->currentRow()) : nullptr;
    }

private:
    QListWidget* list() const { return static_cast<QListWidget*>(widget()); }
    // Mutable because child() is const in Qt's interface but fills this cache.
    mutable QHash<int, QAccessible::Id> rows_;
};

// Returning null leaves the object to Qt's other factories, so unmarked labels and lists keep
// their usual interface.
QAccessibleInterface* rolesFactory(const QString& className, QObject* object) {
    if (!object) return nullptr;
    if (className == QLatin1String("QLabel") && object->property(kHeading).toBool())
        return new HeadingLabelInterface(static_cast<QLabel*>(object));
    if (className == QLatin1String("QListWidget") && object->property(kTabs).toBool())
        return new ListTabsInterface(static_cast<QListWidget*>(object));
    return nullptr;
}

void installRoles() {
    // The static initialiser runs once, so marking many widgets installs the factory a single
    // time.
    static const bool installed = [] {
        QAccessible::installFactory(&rolesFactory);
        return true;
    }();
    (void)installed;
}

// An interface made for the widget before it was marked (a reader asked while it was being built)
// goes, so that the next question gets the one of its role.
void forgetMade(QObject* object, QAccessible::Role role) {
    // The query makes an interface when none exists, so the property must be set beforehand: a
    // fresh one then already has the wanted role and stays. One made earlier, for example a
    // label's static text, has another role and is deleted.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(object); made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace

void markAsHeading(QLabel* label) {
    installRoles();
    label->setProperty(kHeading, true);
    forgetMade(label, QAccessible::Heading);
}

// Rows must be in the list before this call to lose their check flag; rows added later keep the
// flags they come with.
void markAsTabs(QListWidget* list) {
    installRoles();
    list->setProperty(kTabs, true);
    // Its rows are chosen, not ticked.
    for (int r = 0; r < list->count(); ++r) list->item(r)->setFlags(list->item(r)->flags() & ~Qt::ItemIsUserCheckable);
    forgetMade(list, QAccessible::PageTabList);
}

void markAsSegments(const QList<QAbstractButton*>& buttons) {
    // Qt announces a checkable button as a radio button when it is exclusive among its siblings; a
    // button group, when there is one, still decides which one is on.
    for (QAbstractButton* b : buttons) {
        b->setCheckable(true);
        // Auto-exclusion works among buttons of the same parent, so the segments should share one.
        b->setAutoExclusive(true);
    }
}

} // namespace vl
