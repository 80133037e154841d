/*
 * Lists suppliers from a live query in a table, narrowed by passes(), and opens an editor for the
 * selected one. When the model reports a refresh, showRows() redoes the New button, the empty
 * state and the badges, then ends in showDetail(). The selection is kept as an id in selection_,
 * not as a row or a record, so showDetail() looks the supplier up again each time it runs. A new
 * supplier goes from the name sheet through add() to the service, then into the model, and is
 * selected last.
 */
#include "views/suppliers/SuppliersView.h"

#include "app/SessionStore.h"
#include "components/Badges.h"
#include "components/BannerView.h"
#include "components/EmptyStateView.h"
#include "components/ListEditorFrame.h"
#include "components/LiveTableModel.h"
#include "components/NameSheet.h"
#include "components/SheetHost.h"
#include "components/Style.h"
#include "components/TwoLineDelegate.h"
#include "models/Models.h"
#include "services/SupplierService.h"
#include "views/suppliers/SupplierEditor.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace vl {

namespace {

// Archived products are left out: a supplier named by five products, two of them archived, counts
// 3.
qsizetype activeProducts(const Supplier& s) {
    qsizetype n = 0;
    for (const Product* p : s.products())
        if (!p->isArchived()) ++n;
    return n;
}

} // namespace

// The parts are joined, not appended, so a missing one leaves no stray dot: "Ann" and "555" give
// "Ann · 555", a phone alone gives "555", and neither gives an empty string.
QString SuppliersView::contactLine(const Supplier& s) {
    QStringList parts;
    if (!s.contactName().isEmpty()) parts << s.contactName();
    if (!s.phone().isEmpty()) parts << s.phone();
    return parts.join(QStringLiteral(" \u00B7 "));
}

SuppliersView::SuppliersView(const AppContext& context, QWidget* parent)
    : QWidget(parent), context_(context), frame_(this, 380) {
    setObjectName(QStringLiteral("suppliersView"));
    setWindowTitle(QStringLiteral("Suppliers"));
    frame_.addSearchBar(QStringLiteral("Search suppliers"), QStringLiteral("New Supplier"), QStringLiteral("plus"));
    // passes() and showRows() read these widgets through the view's own pointers, so they must be
    // set before the model first runs its filter.
    search_ = frame_.search;
    showArchived_ = frame_.showArchived;
    new_ = frame_.newButton;
    banner_ = frame_.banner;

    // The query keeps archived suppliers in; passes() hides them row by row. showRows() and
    // showDetail() rely on that wider set. Product is named as well because the last column is
    // counted from the supplier's products.
    suppliers_ = new LiveQuery<Supplier>(context_.store, {}, {localized<Supplier>(Supplier::F::name)},
                                         EntitySet::of({Entity::Product}), this);
    // columnCount_ closes the enum, so the vector has one slot for each column before it, and a
    // new column belongs ahead of it.
    std::vector<TableColumn<Supplier>> columns(columnCount_);
    columns[nameColumn] = {QStringLiteral("Supplier"), [](const Supplier& s) { return s.name(); }};
    columns[nameColumn].toolTip = [](const Supplier& s) { return s.name(); };
    // The second line of the name cell is served under the delegate's own role; every other role
    // gets an invalid QVariant from here.
    columns[nameColumn].data = [](const Supplier& s, int role) -> QVariant {
        return role == TwoLineDelegate::captionRole ? QVariant(contactLine(s)) : QVariant();
    };
    columns[badgeColumn] = {QString(), [](const Supplier&) { return QString(); }};
    // The badges are widgets that showRows() lays over the cell, so the cell's text stays empty
    // and a screen reader gets the words from here: "Sample, Archived" when both apply.
    columns[badgeColumn].data = [](const Supplier& s, int role) -> QVariant {
        if (role != Qt::AccessibleTextRole) return {};
        QStringList marks;
        if (s.isSample()) marks << QStringLiteral("Sample");
        if (s.isArchived()) marks << QStringLiteral("Archived");
        return marks.join(QStringLiteral(", "));
    };
    columns[productsColumn] = {QString(),
                               [](const Supplier& s) { return QString::number(activeProducts(s)) + QStringLiteral(" products"); },
                               Qt::AlignRight | Qt::AlignVCenter};
    columns[productsColumn].font = Style::font(Style::TextStyle::caption);
    columns[productsColumn].foreground = [this](const Supplier&) { return Style::secondaryText(this); };
    model_ = new LiveTableModel<Supplier>(std::move(columns), this);

    table_ = frame_.addTable(QStringLiteral("suppliersTable"), QStringLiteral("Suppliers"), QStringLiteral("truck.box"),
                             QStringLiteral("Add the companies you buy from. Each product can name its supplier."));
    list_ = frame_.list;
    empty_ = frame_.empty;
    // The filter is in place before the query is set, so the first fill is already narrowed. The
    // model is attached before the resize modes below, because a header can set the mode of a
    // single section only once that section exists.
    model_->setFilter([this](const Supplier& s) { return passes(s); });
    model_->attachTo(table_);
    model_->setQuery(suppliers_);
    table_->horizontalHeader()->setSectionResizeMode(nameColumn, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(badgeColumn, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(productsColumn, QHeaderView::ResizeToContents);

    frame_.addDetail(
        420,
        [](QWidget* pane) {
            auto* none = new EmptyStateView(QStringLiteral("square.and.pencil"), QStringLiteral("Select a supplier"),
                                            QStringLiteral("Choose a supplier to see its details and products."), pane);
            none->setObjectName(QStringLiteral("noSelection"));
            return none;
        },
        {430, 670});
    detail_ = frame_.detail;

    // This is connected after the first fill, so the constructor calls showRows() itself at the
    // end.
    connect(model_, &LiveTableModelBase::refreshed, this, &SuppliersView::showRows);
    // A supplier that the search hides stays open: only the user's own choice changes the selection.
    frame_.followSelection(this, model_, &selection_, true, [this](std::optional<QUuid> id) { select(id); });
    // The filter reads the search text and the toggle at the time it runs, so a refresh is enough
    // and nothing has to be passed along.
    connect(search_, &QLineEdit::textChanged, this, [this] { model_->refresh(); });
    connect(showArchived_, &QPushButton::toggled, this, [this] { model_->refresh(); });
    connect(new_, &QPushButton::clicked, this, &SuppliersView::showNew);
    // The editor is told the right once, when it is built. A changed right therefore needs a new
    // editor for the same supplier, which showDetail() makes after the old one is dropped.
    connect(&context_.session, &SessionStore::permissionsChanged, this, [this] {
        showRows();
        if (editor_) {   // the editor's buttons follow the right
            frame_.dropEditor(editor_);
            showDetail();
        }
    });
    showRows();
}

// The archived rule comes first, so a search never brings up an archived supplier while the toggle
// is off. The text is trimmed and matched anywhere, ignoring case: " acme " finds "The Acme Co".
// The phone is shown in the row but not searched.
bool SuppliersView::passes(const Supplier& s) const {
    if (s.isArchived() && !showArchived_->isChecked()) return false;
    const QString text = search_->text().trimmed();
    if (text.isEmpty()) return true;
    return s.name().contains(text, Qt::CaseInsensitive) || s.contactName().contains(text, Qt::CaseInsensitive);
}

void SuppliersView::showRows() {
    new_->setVisible(context_.session.can(Permission::editSuppliers));
    if (model_->rowCount() == 0) {
        // The query's size ignores the filter, which tells the two cases apart: three suppliers
        // all hidden by the search give "No matching suppliers", an empty query gives "No
        // suppliers yet".
        empty_->setContent(QStringLiteral("truck.box"),
                           suppliers_->size() == 0 ? QStringLiteral("No suppliers yet") : QStringLiteral("No matching suppliers"),
                           QStringLiteral("Add the companies you buy from. Each product can name its supplier."));
        list_->setCurrentWidget(empty_);
    } else {
        list_->setCurrentWidget(table_);
    }
    for (int row = 0; row < model_->rowCount(); ++row) {
        const Supplier* s = model_->recordAt(row);
        const QModelIndex at = model_->index(row, badgeColumn);
        // A badge widget belongs to the cell, not to the supplier, and after a refresh the row may
        // hold someone else. The old widget is removed first, so a plain supplier doesn't inherit
        // a badge.
        table_->setIndexWidget(at, nullptr);
        if (!s->isSample() && !s->isArchived()) continue;
        // The holder starts without a parent; the table takes ownership in setIndexWidget().
        auto* holder = new QWidget;
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(4, 0, 4, 0);
        layout->setSpacing(6);
        if (s->isSample()) layout->addWidget(new SampleBadge(holder));
        if (s->isArchived()) layout->addWidget(new ArchivedBadge(holder));
        table_->setIndexWidget(at, holder);
    }
    showDetail();
}

// selection_ is set before the row is selected. If the table reports that change back through
// followSelection(), the ids already match and the call ends at the first line.
void SuppliersView::select(std::optional<QUuid> id) {
    if (id == selection_) return;
    selection_ = id;
    frame_.selectRow(model_, id);
    showDetail();
}

void SuppliersView::showDetail() {
    Supplier* shown = nullptr;
    // The search runs over the query's results, not the model's rows, so a supplier hidden by the
    // filter is still found. If the id is no longer there, shown stays null.
    if (selection_)
        for (Supplier* s : suppliers_->results())
            if (s->id() == *selection_) {
                shown = s;
                break;
            }
    frame_.showEditor(editor_, shown, &SupplierEditor::supplier, [this](Supplier* s) {
        auto* editor = new SupplierEditor(context_, s, context_.session.can(Permission::editSuppliers), detail_);
        connect(editor, &SupplierEditor::closed, this, &SuppliersView::editorClosed);
        return editor;
    });
}

void SuppliersView::editorClosed(const QString& message) {
    banner_->showSuccess(message);
    select(std::nullopt);
}

// The names come from the unfiltered query, so those of archived and currently hidden suppliers
// are handed to the sheet too.
void SuppliersView::showNew() {
    QStringList names;
    for (const Supplier* s : suppliers_->results()) names << s->name();
    auto* sheet = new NameSheet(QStringLiteral("New Supplier"), QStringLiteral("Supplier name"), names);
    connect(sheet, &NameSheet::created, this, &SuppliersView::add);
    SheetHost::of(this)->present(sheet, &NameSheet::created, &NameSheet::cancelled);
}

void SuppliersView::add(const QString& name) {
    // The right is asked again here because it can change while the sheet is open.
    if (!context_.session.can(Permission::editSuppliers))
        return banner_->showError(SupplierError::notAllowed().message());
    Supplier* made = nullptr;
    try {
        made = SupplierService(context_.store).add(name, context_.session.currentUser());
    } catch (const AppError& e) {
        return banner_->showError(e.message());
    }
    // The refresh comes before the selection so that the new row is there for selectRow() to find.
    // If the search hides it, showDetail() still looks in the query rather than in the rows.
    model_->refresh();
    select(made->id());
}

} // namespace vl
