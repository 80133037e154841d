#include "views/suppliers/SuppliersView.h"

#include "app/SessionStore.h"
#include "components/Badges.h"
#include "components/ArchivableListPane.h"
#include "components/BannerView.h"
#include "components/EmptyStateView.h"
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

qsizetype activeProducts(const Supplier& s) {
    qsizetype n = 0;
    for (const Product* p : s.products())
        if (!p->isArchived()) ++n;
    return n;
}

} // namespace

QString SuppliersView::contactLine(const Supplier& s) {
    QStringList parts;
    if (!s.contactName().isEmpty()) parts << s.contactName();
    if (!s.phone().isEmpty()) parts << s.phone();
    return parts.join(QStringLiteral(" \u00B7 "));
}

SuppliersView::SuppliersView(const AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("suppliersView"));
    setWindowTitle(QStringLiteral("Suppliers"));
    const ArchivableListPane pane = buildArchivableListPane(this, QStringLiteral("Search suppliers"), QStringLiteral("New Supplier"),
                                                            QStringLiteral("plus"));
    QSplitter* split = pane.split;
    QWidget* listPane = pane.pane;
    QVBoxLayout* column = pane.column;
    search_ = pane.search;
    showArchived_ = pane.showArchived;
    new_ = pane.newButton;
    banner_ = pane.banner;

    suppliers_ = new LiveQuery<Supplier>(context_.store, {}, {localized<Supplier>(Supplier::F::name)},
                                         EntitySet::of({Entity::Product}), this);
    std::vector<TableColumn<Supplier>> columns(columnCount_);
    columns[nameColumn] = {QStringLiteral("Supplier"), [](const Supplier& s) { return s.name(); }};
    columns[nameColumn].toolTip = [](const Supplier& s) { return s.name(); };
    columns[nameColumn].data = [](const Supplier& s, int role) -> QVariant {
        return role == TwoLineDelegate::captionRole ? QVariant(contactLine(s)) : QVariant();
    };
    columns[badgeColumn] = {QString(), [](const Supplier&) { return QString(); }};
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

    list_ = new QStackedWidget(listPane);
    empty_ = new EmptyStateView(QStringLiteral("truck.box"), QString(),
                                QStringLiteral("Add the companies you buy from. Each product can name its supplier."), list_);
    empty_->setObjectName(QStringLiteral("emptyState"));
    table_ = new QTableView(list_);
    table_->setObjectName(QStringLiteral("suppliersTable"));
    table_->setAccessibleName(QStringLiteral("Suppliers"));
    table_->setItemDelegateForColumn(nameColumn, new TwoLineDelegate(table_));
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setShowGrid(false);
    table_->setFrameShape(QFrame::NoFrame);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(TwoLineDelegate::rowHeight(table_));
    model_->setFilter([this](const Supplier& s) { return passes(s); });
    model_->attachTo(table_);
    model_->setQuery(suppliers_);
    table_->horizontalHeader()->setSectionResizeMode(nameColumn, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(badgeColumn, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(productsColumn, QHeaderView::ResizeToContents);
    list_->addWidget(empty_);
    list_->addWidget(table_);
    column->addWidget(list_, 1);

    detail_ = new QStackedWidget(split);
    detail_->setMinimumWidth(420);
    noSelection_ = new EmptyStateView(QStringLiteral("square.and.pencil"), QStringLiteral("Select a supplier"),
                                      QStringLiteral("Choose a supplier to see its details and products."), detail_);
    noSelection_->setObjectName(QStringLiteral("noSelection"));
    detail_->addWidget(noSelection_);
    split->addWidget(listPane);
    split->addWidget(detail_);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    split->setSizes({430, 670});

    connect(model_, &LiveTableModelBase::refreshed, this, &SuppliersView::showRows);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (model_->isRefreshing()) return;
        const Supplier* s = model_->selectedRecord();
        // A supplier that the search hides stays open: only the user's own choice changes the selection.
        if (s) select(s->id());
        else if (!selection_ || model_->rowOfId(*selection_) >= 0) select(std::nullopt);
    });
    connect(search_, &QLineEdit::textChanged, this, [this] { model_->refresh(); });
    connect(showArchived_, &QPushButton::toggled, this, [this] { model_->refresh(); });
    connect(new_, &QPushButton::clicked, this, &SuppliersView::showNew);
    connect(&context_.session, &SessionStore::permissionsChanged, this, [this] {
        showRows();
        if (editor_) {   // the editor's buttons follow the right
            auto* old = editor_;
            editor_ = nullptr;
            detail_->removeWidget(old);
            old->deleteLater();
            showDetail();
        }
    });
    showRows();
}

bool SuppliersView::passes(const Supplier& s) const {
    if (s.isArchived() && !showArchived_->isChecked()) return false;
    const QString text = search_->text().trimmed();
    if (text.isEmpty()) return true;
    return s.name().contains(text, Qt::CaseInsensitive) || s.contactName().contains(text, Qt::CaseInsensitive);
}

void SuppliersView::showRows() {
    new_->setVisible(context_.session.can(Permission::editSuppliers));
    if (model_->rowCount() == 0) {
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
        table_->setIndexWidget(at, nullptr);
        if (!s->isSample() && !s->isArchived()) continue;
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

void SuppliersView::select(std::optional<QUuid> id) {
    if (id == selection_) return;
    selection_ = id;
    if (!id) {
        model_->selectRecord(nullptr);
    } else if (const int row = model_->rowOfId(*id); row >= 0 && model_->selectedRecord() != model_->recordAt(row)) {
        model_->selectRecord(model_->recordAt(row));
    }
    showDetail();
}

void SuppliersView::showDetail() {
    Supplier* shown = nullptr;
    if (selection_)
        for (Supplier* s : suppliers_->results())
            if (s->id() == *selection_) {
                shown = s;
                break;
            }
    if (editor_ && editor_->supplier() == shown) return;
    if (editor_) {
        detail_->removeWidget(editor_);
        editor_->deleteLater();
        editor_ = nullptr;
    }
    if (!shown) return detail_->setCurrentWidget(noSelection_);
    editor_ = new SupplierEditor(context_, shown, context_.session.can(Permission::editSuppliers), detail_);
    detail_->addWidget(editor_);
    detail_->setCurrentWidget(editor_);
    connect(editor_, &SupplierEditor::closed, this, &SuppliersView::editorClosed);
}

void SuppliersView::editorClosed(const QString& message) {
    banner_->showSuccess(message);
    select(std::nullopt);
}

void SuppliersView::showNew() {
    QStringList names;
    for (const Supplier* s : suppliers_->results()) names << s->name();
    auto* sheet = new NameSheet(QStringLiteral("New Supplier"), QStringLiteral("Supplier name"), names);
    connect(sheet, &NameSheet::created, this, &SuppliersView::add);
    SheetHost::of(this)->present(sheet, &NameSheet::created, &NameSheet::cancelled);
}

void SuppliersView::add(const QString& name) {
    if (!context_.session.can(Permission::editSuppliers))
        return banner_->showError(SupplierError::notAllowed().message());
    Supplier* made = nullptr;
    try {
        made = SupplierService(context_.store).add(name, context_.session.currentUser());
    } catch (const AppError& e) {
        return banner_->showError(e.message());
    }
    model_->refresh();
    select(made->id());
}

} // namespace vl
