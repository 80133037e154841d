/*
 * Builds two lists that share one class and differ in record type, wording and symbol, and runs
 * the adding, renaming and deleting of their entries. The record type matters only while the table
 * is set up; after that a list reads its rows through itemAt_ as plain LookupItem values. A user's
 * request passes through a sheet or an alert to add, rename or remove, which check the permission
 * and then call ListService through write. None of them touches the table: the live query notices
 * the change, the model refreshes, and showRows brings the widgets into line. Error texts go
 * through setError, whose signal makes the screen level both lists again.
 */
#include "views/lists/ListsView.h"

#include "app/SessionStore.h"
#include "components/Badges.h"
#include "components/EmptyStateView.h"
#include "components/ErrorLine.h"
#include "components/LiveTableModel.h"
#include "components/NameSheet.h"
#include "components/RowActions.h"
#include "components/SheetHost.h"
#include "components/Style.h"
#include "models/Models.h"
#include "views/lists/RenameSheet.h"
#include "platform/Alerts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace vl {

namespace {

// Builds the table model for a record type that offers name() and products(). Columns are filled
// in by their LookupModel number, so the vector must have columnCount_ places before the first
// assignment.
template <class T>
LiveTableModel<T>* makeLookupModel(QObject* parent) {
    std::vector<TableColumn<T>> c(LookupModel::columnCount_);
    c[LookupModel::name] = {QStringLiteral("Name"), [](const T& r) { return r.name(); }};
    // The text stays empty because rebuildRowWidgets lays a badge over this cell for sample
    // entries.
    c[LookupModel::sample] = {QStringLiteral("Sample"), [](const T&) { return QString(); }};
    c[LookupModel::count] = {QStringLiteral("Products"),
                             [](const T& r) {
                                 // Only exactly one is singular: 1 gives "1 product", while 0
                                 // gives "0 products" and 12 gives "12 products".
                                 const auto n = r.products().size();
                                 return QString::number(n) + QStringLiteral(" product") +
                                        (n == 1 ? QString() : QStringLiteral("s"));
                             },
                             Qt::AlignRight | Qt::AlignVCenter};
    // Sorting goes by the number, because as text "10 products" would come before "9 products".
    c[LookupModel::count].sortKey = [](const T& r) { return QVariant(qint64(r.products().size())); };
    c[LookupModel::count].font = Style::font(Style::TextStyle::callout);
    c[LookupModel::actions] = {QString(), [](const T&) { return QString(); }};
    // The row's buttons are drawn in this cell; a screen reader hears what they do.
    c[LookupModel::actions].data = [](const T&, int role) {
        return role == Qt::AccessibleTextRole ? QVariant(QStringLiteral("Rename, Delete")) : QVariant();
    };
    return new LiveTableModel<T>(std::move(c), parent);
}


// Makes one small button for a row. When the desktop's icon theme lacks the icon, the fallback
// character is shown instead, so the button is never blank. The tip doubles as the accessible
// name, since a button with only an icon has no text to read out.
QToolButton* rowButton(const QString& themeIcon, const QString& fallback, const QString& tip, const char* name,
                       QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    const QIcon icon = QIcon::fromTheme(themeIcon);
    if (icon.isNull()) b->setText(fallback);
    else b->setIcon(icon);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    return b;
}

} // namespace

// ---- one list ------------------------------------------------------------------------------------

LookupList::LookupList(const AppContext& context, Kind kind, QWidget* parent)
    : QWidget(parent), context_(context), kind_(kind) {
    setObjectName(kind == Kind::category ? QStringLiteral("categoryList") : QStringLiteral("locationList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    auto* heading = new QLabel(title(), this);
    heading->setObjectName(QStringLiteral("listTitle"));
    heading->setFont(Style::font(Style::TextStyle::title3, QFont::Bold));
    header->addWidget(heading);
    header->addStretch(1);
    new_ = new QPushButton(QStringLiteral("New ") + capitalisedNoun(), this);
    new_->setObjectName(QStringLiteral("newButton"));
    Style::makeProminent(new_, QStringLiteral("plus"));
    new_->setDefault(true);
    new_->setMinimumHeight(28);
    header->addWidget(new_);
    column->addLayout(header);

    // The slot around the error line gets its height from outside, through setErrorSlotHeight, so
    // it can be taller than this list's own error needs. The stretch below the line keeps the text
    // at the top of that extra room.
    errorSlot_ = new QWidget(this);
    errorSlot_->setObjectName(QStringLiteral("errorSlot"));
    auto* slotLayout = new QVBoxLayout(errorSlot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->setSpacing(0);
    error_ = new ErrorLine(QString(), errorSlot_);
    error_->setContentsMargins(12, 0, 12, 6);
    error_->textLabel()->setFont(Style::font(Style::TextStyle::callout));
    slotLayout->addWidget(error_);
    slotLayout->addStretch(1);
    column->addWidget(errorSlot_);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);

    content_ = new QStackedWidget(this);
    const QString icon = kind == Kind::category ? QStringLiteral("folder") : QStringLiteral("mappin.and.ellipse");
    empty_ = new EmptyStateView(icon, QStringLiteral("No ") + title().toLower() + QStringLiteral(" yet"),
                                kind == Kind::category
                                    ? QStringLiteral("Group products (Beverages, Groceries\u2026) to filter and report on them.")
                                    : QStringLiteral("Where things are kept in the store: Shelf A3, Back Room, Cold Room."),
                                content_);
    empty_->setObjectName(QStringLiteral("emptyState"));
    table_ = new QTableView(content_);
    table_->setObjectName(QStringLiteral("itemsTable"));
    table_->setAccessibleName(title());
    // The kind picks the record type here. This has to come before the resize modes below, because
    // the header has no sections to set until a model is attached to the table.
    if (kind == Kind::category) listRecords<Category>();
    else listRecords<StorageLocation>();
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setShowGrid(false);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(34);
    // The name takes whatever width the three columns sized to their contents leave over.
    table_->horizontalHeader()->setSectionResizeMode(LookupModel::name, QHeaderView::Stretch);
    for (int c : {int(LookupModel::sample), int(LookupModel::count), int(LookupModel::actions)})
        table_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    content_->addWidget(empty_);
    content_->addWidget(table_);
    column->addWidget(content_, 1);

    // Rename and Delete on the selected row, for the keyboard and screen readers: buttons after the list
    // in the Tab order, F2 and Delete while the list has the focus, and its context menu.
    rowActions_ = new RowActions(table_, this);
    // The action receives a row number and looks the entry up when it runs, so it acts on what the
    // row holds at that moment. The buttons inside the rows keep a copy of their entry instead.
    rowActions_->add(QStringLiteral("Rename"), QStringLiteral("pencil"), {QKeySequence(Qt::Key_F2)},
                     QStringLiteral("renameSelectedButton"),
                     [this](int row) { showRename(itemAt_(row)); });
    rowActions_->add(QStringLiteral("Delete"), QStringLiteral("trash"),
                     {QKeySequence(QKeySequence::Delete), QKeySequence(Qt::Key_Backspace)},
                     QStringLiteral("deleteSelectedButton"),
                     [this](int row) { confirmDelete(itemAt_(row)); }, true);
    rowActions_->setContentsMargins(8, 4, 8, 6);
    column->addWidget(rowActions_);

    connect(new_, &QPushButton::clicked, this, &LookupList::showNew);
    // A change of permissions reruns showRows, so the editing controls appear or vanish while the
    // screen is open.
    connect(&context_.session, &SessionStore::permissionsChanged, this, &LookupList::showRows);
    // Sets the first state by hand. It comes last because showRows uses the New button, the
    // stacked pages and the row actions, which must all exist by then.
    showRows();
}

// The entries by name, each with its product count: the list reads them again when either changes,
// and the table keeps its selection on the same entry wherever the change puts it.
template <class T>
void LookupList::listRecords() {
    auto* query = new LiveQuery<T>(context_.store, {}, {localized<T>(T::F::name)}, EntitySet::of({Entity::Product}), this);
    LiveTableModel<T>* model = makeLookupModel<T>(this);
    model_ = model;
    // Hides the record type from the rest of the class, which isn't a template. A row without a
    // record gives an empty LookupItem with a null id and a count of 0. The model is captured as a
    // plain pointer; it is a child of this list.
    itemAt_ = [model](int row) {
        const T* r = model->recordAt(row);
        return r ? LookupItem{r->id(), r->name(), int(r->products().size()), r->isSample()} : LookupItem{};
    };
    model->attachTo(table_);
    model->setQuery(query);
    // Connected after setQuery, so a refresh during that call can't reach showRows while the
    // constructor is still building the widgets it needs.
    connect(model, &LiveTableModelBase::refreshed, this, &LookupList::showRows);
}

QString LookupList::noun() const { return kind_ == Kind::category ? QStringLiteral("category") : QStringLiteral("location"); }
QString LookupList::capitalisedNoun() const {
    return kind_ == Kind::category ? QStringLiteral("Category") : QStringLiteral("Location");
}
QString LookupList::title() const {
    return kind_ == Kind::category ? QStringLiteral("Categories") : QStringLiteral("Storage Locations");
}
std::vector<LookupItem> LookupList::items() const {
    std::vector<LookupItem> out;
    for (int row = 0; row < model_->rowCount(); ++row) out.push_back(itemAt_(row));
    return out;
}
QString LookupList::errorMessage() const { return error_->error(); }
// The signal follows the new text, because its receiver measures the error line straight away.
// Clearing the error also emits it, which lets both slots shrink again.
void LookupList::setError(const QString& text) {
    error_->setError(text);
    emit errorLineChanged();
}

// A wrapped text needs more height in a narrow list, so the height is worked out for the list's
// present width, taken as at least 1. Without an error the answer is 0 and the slot closes up.
int LookupList::errorLineHeight() const {
    if (error_->error().isEmpty()) return 0;
    const int width = std::max(1, this->width());
    return error_->hasHeightForWidth() ? error_->heightForWidth(width) : error_->sizeHint().height();
}

void LookupList::setErrorSlotHeight(int height) { errorSlot_->setFixedHeight(height); }

// Brings everything that depends on the rows or the permission up to date: the New button, the
// empty page or the table, the widgets in the cells and the row actions. It runs after each
// refresh of the model and each change of permissions, so it must stay repeatable.
void LookupList::showRows() {
    new_->setVisible(context_.session.can(Permission::editLists));
    content_->setCurrentWidget(model_->rowCount() == 0 ? static_cast<QWidget*>(empty_) : table_);
    rebuildRowWidgets();
    rowActions_->setVisible(context_.session.can(Permission::editLists) && model_->rowCount() > 0);
    rowActions_->refresh();
}

// Clears and refills the widget cells of every row. Widgets belong to a cell, not to a record, so
// after a rename moves an entry to another row the old buttons would otherwise act on the wrong
// one.
void LookupList::rebuildRowWidgets() {
    const bool editable = context_.session.can(Permission::editLists);
    for (int row = 0; row < model_->rowCount(); ++row) {
        const LookupItem item = itemAt_(row);
        // Rows keep their widgets through a refresh; each is made again for what the row is now.
        table_->setIndexWidget(model_->index(row, LookupModel::sample), nullptr);
        table_->setIndexWidget(model_->index(row, LookupModel::actions), nullptr);
        if (item.isSample) {
            // Made without a parent, because setIndexWidget hands the widget to the table, which
            // then owns it.
            auto* holder = new QWidget;
            auto* layout = new QHBoxLayout(holder);
            layout->setContentsMargins(4, 0, 4, 0);
            layout->addWidget(new SampleBadge(holder));
            table_->setIndexWidget(model_->index(row, LookupModel::sample), holder);
        }
        // Comes after the badge, so users who can't edit still see which entries are samples;
        // their actions cell stays empty.
        if (!editable) continue;
        auto* buttons = new QWidget;
        buttons->setObjectName(QStringLiteral("rowButtons"));
        auto* layout = new QHBoxLayout(buttons);
        layout->setContentsMargins(4, 0, 4, 0);
        layout->setSpacing(2);
        auto* rename = rowButton(QStringLiteral("document-edit"), QStringLiteral("\u270E"), QStringLiteral("Rename"),
                                 "renameButton", buttons);
        auto* trash = rowButton(QStringLiteral("edit-delete"), QStringLiteral("\u2715"), QStringLiteral("Delete"),
                                "deleteButton", buttons);
        Style::setTextColor(trash, Style::color(Style::Color::red));
        layout->addWidget(rename);
        layout->addWidget(trash);
        // The entry is captured by value, since the local item is gone when the click comes. Its
        // id, name and count are those from the last rebuild.
        connect(rename, &QToolButton::clicked, this, [this, item] { showRename(item); });
        connect(trash, &QToolButton::clicked, this, [this, item] { confirmDelete(item); });
        table_->setIndexWidget(model_->index(row, LookupModel::actions), buttons);
    }
}

// Gives the sheet the names listed at the moment it opens. Nothing is written until the sheet
// emits created, which carries the name to add.
void LookupList::showNew() {
    QStringList names;
    for (const LookupItem& item : items()) names << item.name;
    auto* sheet = new NameSheet(QStringLiteral("New ") + capitalisedNoun(), QStringLiteral("Name"), names);
    connect(sheet, &NameSheet::created, this, &LookupList::add);
    SheetHost::of(this)->present(sheet, &NameSheet::created, &NameSheet::cancelled);
}

void LookupList::showRename(const LookupItem& item) {
    auto* sheet = new RenameSheet(QStringLiteral("Rename ") + capitalisedNoun(), item.name);
    // Connected before present, so the rename runs ahead of anything present ties to the same
    // signal. The lambda keeps its own copy of the entry for as long as the sheet is open.
    connect(sheet, &RenameSheet::done, this, [this, item](const QString& newName) { rename(item, newName); });
    SheetHost::of(this)->present(sheet, &RenameSheet::done, &RenameSheet::cancelled);
}

// Asks before deleting and tells how many products would lose the entry; with a count of 3 the
// text starts "3 product(s) use it."
void LookupList::confirmDelete(const LookupItem& item) {
    const QString message =
        item.count != 0 ? QString::number(item.count) + QStringLiteral(" product(s) use it. They're kept; they just won't have a ") +
                              noun() + QStringLiteral(" until you choose another.")
                        : QStringLiteral("No products use it.");
    AlertRequest request;
    request.style = AlertStyle::warning;
    request.message = QStringLiteral("Delete ") + item.name + QStringLiteral("?");
    request.informativeText = message;
    request.buttons = {QStringLiteral("Cancel"), QStringLiteral("Delete")};
    // Index 0 is Cancel, for the default as well as for Escape, so a hasty key press deletes
    // nothing.
    request.defaultButton = 0;
    request.escapeButton = 0;
    // The answer is compared by the button's text, so this string must match the one in
    // request.buttons.
    if (Alerts::ask(request) == QStringLiteral("Delete")) remove(item);
}

// Checked again at the moment of writing, although the controls are hidden from users without the
// permission: the methods are public, and the permission can change while a sheet is open. A
// refusal is shown on the error line.
bool LookupList::allowed() {
    if (context_.session.can(Permission::editLists)) return true;
    setError(QStringLiteral("Only an admin or manager can change categories and locations."));
    return false;
}

ListKind LookupList::listKind() const { return kind_ == Kind::category ? ListKind::category : ListKind::location; }

// Runs the change at once, so callers may capture their locals by reference. Only an AppError is
// turned into an error line and a false result; any other exception passes through to the caller.
bool LookupList::write(const std::function<void(ListService&)>& change) {
    try {
        ListService service(context_.store);
        change(service);
        return true;
    } catch (const AppError& e) {
        setError(e.message());
        return false;
    }
}

void LookupList::add(const QString& name) {
    if (!allowed()) return;
    write([&](ListService& lists) { lists.add(listKind(), name, context_.session.currentUser()); });
}

// Refuses a name that another listed entry has, ignoring case and outer spaces: with "Drinks" in
// the list, renaming "Snacks" to " drinks " stops here with an error and writes nothing.
void LookupList::rename(const LookupItem& item, const QString& typed) {
    if (!allowed()) return;
    const QString newName = typed.trimmed();
    for (const LookupItem& other : items()) {
        // The entry itself is skipped, so changing only the case of its name, "drinks" to
        // "Drinks", is allowed.
        if (other.id == item.id) continue;
        if (other.name.compare(newName, Qt::CaseInsensitive) == 0) {
            setError(QStringLiteral("Another ") + noun() + QStringLiteral(" is already called \"") + newName +
                     QStringLiteral("\"."));
            return;
        }
    }
    // An entry gone meanwhile changes nothing and logs nothing.
    if (write([&](ListService& lists) { lists.rename(listKind(), item.id, newName, context_.session.currentUser()); }))
        setError({});
}

void LookupList::remove(const LookupItem& item) {
    if (!allowed()) return;
    // The count passed on is the one the entry had when it was read for the row or the
    // confirmation, not a fresh one.
    write([&](ListService& lists) { lists.remove(listKind(), item.id, item.count, context_.session.currentUser()); });
}

// ---- the screen ----------------------------------------------------------------------------------

ListsView::ListsView(const AppContext& context, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("listsView"));
    setWindowTitle(QStringLiteral("Categories & Locations"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    categories_ = new LookupList(context, LookupList::Kind::category, this);
    locations_ = new LookupList(context, LookupList::Kind::location, this);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    // Equal stretch factors share the width evenly between the lists, and the dividing line keeps
    // its own width.
    row->addWidget(categories_, 1);
    row->addWidget(line);
    row->addWidget(locations_, 1);
    // Either list's error can change the room both need, so both signals lead to the same method.
    for (LookupList* list : {categories_, locations_})
        connect(list, &LookupList::errorLineChanged, this, &ListsView::alignLists);
    alignLists();
}

// A new width can wrap an error text differently and so change the height it needs.
void ListsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    alignLists();
}

// An error line in one list gives the other the same room, so the two lists' rows stay level.
void ListsView::alignLists() {
    // The larger need wins: with 0 on one side and 40 on the other, both slots become 40 high.
    // When neither has an error, both become 0.
    const int height = std::max(categories_->errorLineHeight(), locations_->errorLineHeight());
    categories_->setErrorSlotHeight(height);
    locations_->setErrorSlotHeight(height);
}

} // namespace vl
