/*
 * Shows the purchase orders in a table beside a pane for the selected one. A change in the live
 * query runs refresh(), which hands filtered() to the table model; the model's refreshed signal
 * then runs showRows(), which picks the table or the empty state and restores the selected row.
 * The shared state is selection_, an order's id: table clicks, requests from the action bus and
 * newly created orders set it through select(), and showInspector() builds the pane from it. Pane
 * and list divide the splitter in shareWidth() until the user drags the divider.
 */
#include "views/purchasing/PurchaseOrdersView.h"

#include "app/ActionBus.h"
#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "components/AccessibleRoles.h"
#include "components/BannerView.h"
#include "components/ColumnFit.h"
#include "components/EmptyStateView.h"
#include "components/SheetHost.h"
#include "components/Style.h"
#include "components/Symbols.h"
#include "models/Models.h"
#include "models/Purchasing.h"
#include "platform/FilePanels.h"
#include "services/PurchaseOrderService.h"
#include "services/ReportCSV.h"
#include "utilities/Formatting.h"
#include "views/purchasing/NewPurchaseOrderSheet.h"
#include "views/purchasing/PurchaseOrderDetailView.h"
#include "views/purchasing/PurchasingText.h"
#include "views/purchasing/StatusBadge.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace vl {

namespace {

constexpr int kBadgeRole = Qt::UserRole + 1;
constexpr int kNumberLeast = 70;
constexpr int kSupplierLeast = 120;
constexpr int kPaneLeast = 460;
constexpr int kPaneIdeal = 500;
constexpr int kPaneMost = 760;

// At least 118 pixels, or more when the widest status capsule needs it, so no status is cut off.
// Both the column widths in build() and listLeast() use this figure and must agree.
int statusLeast() { return std::max(118, StatusBadge::cellWidthForEveryStatus()); }

QFont tabular() {
    QFont f;
    // The application font's digits are all of one width already.
    return f;
}

// The Status column draws its text as the status capsule, at the capsule's own size.
class BadgeDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The style first draws the cell with its text removed, so the row's background and selection
    // look like those of the other columns; the capsule then goes on top. The colour comes from
    // the model through kBadgeRole. A radius of half the height gives fully round ends: a capsule
    // 20 high gets a radius of 10. The painter is shared with the other cells, hence the save and
    // restore.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QString text = o.text;
        o.text.clear();
        o.widget->style()->drawControl(QStyle::CE_ItemViewItem, &o, painter, o.widget);
        const QColor color = index.data(kBadgeRole).value<QColor>();
        const QRect r = StatusBadge::cellCapsule(option.rect, text);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Style::withAlpha(color, 0.14));
        painter->drawRoundedRect(r, r.height() / 2.0, r.height() / 2.0);
        painter->setPen(color);
        painter->setFont(StatusBadge::cellFont());
        painter->drawText(r, Qt::AlignCenter, text);
        painter->restore();
    }
};

// The same as QString::toLower, with plain ASCII texts lowered without the Unicode tables (several
// times quicker over the many lines of every order).
QString lowered(QString text) {
    // One character at or above 0x80 sends the whole text to toLower(), since such letters may
    // lower to something other than a fixed offset.
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i)
        if (chars[i] >= 0x80) return std::move(text).toLower();
    QChar* out = text.data();
    // In ASCII a capital and its small letter are 32 apart: 'A' is 65 and 'a' is 97.
    for (qsizetype i = 0; i < n; ++i)
        if (out[i] >= u'A' && out[i] <= u'Z') out[i] = QChar(out[i].unicode() + 32);
    return text;
}

QString overdueTip() { return QStringLiteral("Overdue: past the expected date and not fully received"); }

} // namespace

PurchaseOrderTableModel::PurchaseOrderTableModel(QObject* parent)
    : LiveTableModel<PurchaseOrder>(
          [] {
              using O = PurchaseOrder;
              const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
              // Entries are placed by their enum value, so the order of the assignments below does
              // not matter, but a column added to the enum needs an entry here too.
              std::vector<TableColumn<O>> c(columnCount_);
              c[number] = {QStringLiteral("Order"), [](const O& o) { return o.number(); }};
              c[number].font = tabular();
              c[supplier] = {QStringLiteral("Supplier"),
                             [](const O& o) { return o.supplierName().isEmpty() ? QStringLiteral("\u2014") : o.supplierName(); }};
              // Gives the full name where the column cuts it short. An order without a supplier
              // name gets an empty tip, not the dash of the cell.
              c[supplier].toolTip = [](const O& o) { return o.supplierName(); };
              c[status] = {QStringLiteral("Status"), [](const O& o) { return title(o.status()); }};
              // Hands the capsule's colour to BadgeDelegate; other roles get an empty value from
              // here.
              c[status].data = [](const O& o, int role) -> QVariant {
                  if (role == kBadgeRole) return StatusBadge::colorOf(o.status(), nullptr);
                  return {};
              };
              c[created] = {QStringLiteral("Created"), [](const O& o) { return PurchasingText::dateText(o.createdAt()); }};
              c[expected] = {QStringLiteral("Expected"), [](const O& o) {
                                 return o.expectedDate() ? PurchasingText::dateText(*o.expectedDate()) : QString();
                             }};
              // The overdue mark stands before the date, in the date's red.
              c[expected].data = [](const O& o, int role) -> QVariant {
                  // The time is read at each call, so an order can turn overdue without any change
                  // to its record. The mark, the red text and the tip all ask the same question
                  // and so agree once repainted.
                  if (role != Qt::DecorationRole || !o.isOverdue(QDateTime::currentDateTime())) return {};
                  return Symbols::icon(QStringLiteral("exclamationmark.circle.fill"), Style::color(Style::Color::red), 14);
              };
              c[expected].foreground = [](const O& o) {
                  return o.isOverdue(QDateTime::currentDateTime()) ? Style::color(Style::Color::red) : QColor();
              };
              c[expected].toolTip = [](const O& o) {
                  return o.isOverdue(QDateTime::currentDateTime()) ? overdueTip() : QString();
              };
              c[lines] = {QStringLiteral("Lines"), [](const O& o) { return QString::number(o.lines().size()); }, right};
              c[lines].font = tabular();
              c[value] = {QStringLiteral("Value"), [](const O& o) { return Currency::format(o.orderedValue()); }, right};
              c[value].font = tabular();
              return c;
          }(),
          parent) {}

// ---- what is listed --------------------------------------------------------------------------------

bool PurchaseOrdersView::passes(const PurchaseOrder& order, Filter filter, const QString& search) {
    if (filter == Filter::open && !isOpen(order.status())) return false;
    const QString q = search.trimmed().toLower();
    if (q.isEmpty()) return true;
    auto has = [&q](const QString& text) { return text.toLower().contains(q); };
    if (has(order.number()) || has(order.supplierName())) return true;
    for (const PurchaseOrderLine* l : order.lines())
        if (l->isLive() && (has(l->productName()) || has(l->sku()))) return true;
    return false;
}

const QString& PurchaseOrdersView::searchText(const PurchaseOrder& order) const {
    // Either generation moving on means some order or line has changed, so every kept text is
    // dropped. This also clears the pointers used as keys before a changed set of orders is looked
    // up. The returned reference points into the hash and should be used before the next call,
    // which may clear or rehash it.
    const std::array<quint64, 2> key{context_.store.generation(Entity::PurchaseOrder), context_.store.generation(Entity::PurchaseOrderLine)};
    if (key != searchKey_) {
        searchTexts_.clear();
        searchKey_ = key;
    }
    auto it = searchTexts_.find(&order);
    if (it != searchTexts_.end()) return *it;
    // Lower-casing goes character by character, so the joined text is lowered at once.
    const QString number = order.number(), supplier = order.supplierName();
    std::vector<PurchaseOrderLine*> lines = order.lines();
    // Lines that are not live are left out here as in passes(), or the two searches would
    // disagree.
    std::erase_if(lines, [](const PurchaseOrderLine* l) { return !l->isLive(); });
    // The exact length, so the text is allocated once: one line feed between number and supplier,
    // then two for each line. Number "P1", supplier "Abc" and one line "Nut" / "N7" give 2 + 1 + 3
    // + 2 + 3 + 2 = 13.
    qsizetype length = number.size() + 1 + supplier.size();
    for (const PurchaseOrderLine* l : lines) length += 2 + l->productName().size() + l->sku().size();
    QString text;
    text.reserve(length);
    text += number;
    text += QLatin1Char('\n');
    text += supplier;
    for (const PurchaseOrderLine* l : lines) {
        text += QLatin1Char('\n');
        text += l->productName();
        text += QLatin1Char('\n');
        text += l->sku();
    }
    return *searchTexts_.insert(&order, lowered(std::move(text)));
}

std::vector<PurchaseOrder*> PurchaseOrdersView::filtered() const {
    std::vector<PurchaseOrder*> out;
    const QString text = search_->text();
    const QString q = text.trimmed().toLower();
    // Each order's searched texts are lower-cased once and kept, joined by line feeds, until an order
    // or a line changes: a keystroke then looks through one text per order. A query holding a line
    // feed itself could match across two texts, so it takes the text-by-text way.
    const bool joined = !q.isEmpty() && !q.contains(QLatin1Char('\n'));
    // results() holds every order, newest first by creation date; filter and search are applied
    // here and not in the query, so the summary and the pane can still see the orders that are not
    // listed.
    for (PurchaseOrder* o : orders_->results()) {
        if (joined) {
            if (filter_ == Filter::open && !isOpen(o->status())) continue;
            if (searchText(*o).contains(q)) out.push_back(o);
        } else if (passes(*o, filter_, text)) {
            out.push_back(o);
        }
    }
    // Numbers compare as plain texts, greatest first; the newest-first order breaks ties.
    std::stable_sort(out.begin(), out.end(), [](const PurchaseOrder* a, const PurchaseOrder* b) {
        return QString::compare(a->number(), b->number(), Qt::CaseSensitive) > 0;
    });
    return out;
}

// Only open orders count towards the first number and the amount, while overdue is asked of every
// order separately. The amount is rounded once, after adding up: open orders of 100 with 40
// received and 50 with nothing received give 60 + 50 = 110 still to come. The overdue part is left
// out at zero, and overdueOut may be null.
QString PurchaseOrdersView::summaryText(const std::vector<PurchaseOrder*>& orders, const QDateTime& now, int* overdueOut) {
    int open = 0;
    double toCome = 0;
    int overdue = 0;
    for (const PurchaseOrder* o : orders) {
        if (isOpen(o->status())) {
            ++open;
            toCome += o->orderedValue() - o->receivedValue();
        }
        if (o->isOverdue(now)) ++overdue;
    }
    if (overdueOut) *overdueOut = overdue;
    QString text = QString::number(open) + QStringLiteral(" open order(s) \u00B7 ") + Currency::format(roundToCents(toCome)) +
                   QStringLiteral(" still to come");
    if (overdue > 0) text += QStringLiteral(" \u00B7 ") + QString::number(overdue) + QStringLiteral(" overdue");
    return text;
}

// ---- the screen ------------------------------------------------------------------------------------

PurchaseOrdersView::PurchaseOrdersView(const AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("purchaseOrdersView"));
    setWindowTitle(QStringLiteral("Purchase Orders"));
    // Lines are named beside the orders because the search texts and the Lines column are read
    // from them.
    orders_ = new LiveQuery<PurchaseOrder>(context_.store, {}, {descending<PurchaseOrder>(PurchaseOrder::F::createdAt)},
                                           EntitySet::of({Entity::PurchaseOrderLine}), this);
    suppliers_ = new LiveQuery<Supplier>(context_.store, {}, {ascending<Supplier>(Supplier::F::name)}, {}, this);
    // Must come before the connections below, since it creates model_, and before refresh(), which
    // uses the search field, the summary label and the inspector.
    build();
    connect(orders_, &LiveQueryBase::changed, this, &PurchaseOrdersView::refresh);
    connect(model_, &LiveTableModelBase::refreshed, this, &PurchaseOrdersView::showRows);
    connect(&context_.actions, &ActionBus::showPurchaseOrderIDChanged, this, &PurchaseOrdersView::takeRequests);
    // The on-screen test comes first so that, while another section shows, the request is not
    // taken and stays for showEvent().
    connect(&context_.actions, &ActionBus::newPurchaseOrderRequestChanged, this, [this] {
        // Taken in every case, so a request left by a user without the right never opens later.
        if (onScreen_ && context_.actions.takeNewPurchaseOrderRequest() && context_.session.can(Permission::managePurchasing))
            openNewOrder();
    });
    connect(&context_.session, &SessionStore::permissionsChanged, this, [this] {
        newOrder_->setVisible(context_.session.can(Permission::managePurchasing));
        // The wording of the empty list depends on this permission as well as the button does.
        refresh();
    });
    refresh();
    // Picks up an order that was asked for before this view existed and whose change signal it
    // therefore missed.
    takeRequests();
}

PurchaseOrdersView::~PurchaseOrdersView() = default;

void PurchaseOrdersView::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 12, 12, 12);
    search_ = new QLineEdit(bar);
    search_->setObjectName(QStringLiteral("searchField"));
    search_->setPlaceholderText(QStringLiteral("Search order number, supplier, item or SKU"));
    search_->setAccessibleName(QStringLiteral("Search order number, supplier, item or SKU"));
    search_->setClearButtonEnabled(true);
    row->addWidget(search_, 1);
    filterButtons_ = new QButtonGroup(this);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (auto [f, text, name] : {std::tuple{Filter::open, "Open", "openFilter"}, std::tuple{Filter::all, "All", "allFilter"}}) {
        auto* b = new QPushButton(QString::fromLatin1(text), bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setCheckable(true);
        b->setAccessibleName(QStringLiteral("Show ") + QString::fromLatin1(text));
        // The filter's own value serves as the button id, so idClicked can be cast straight back
        // to a Filter and setFilter() can find its button.
        filterButtons_->addButton(b, int(f));
        segments->addWidget(b);
    }
    filterButtons_->button(int(Filter::open))->setChecked(true);
    markAsSegments(filterButtons_->buttons());
    row->addLayout(segments);
    auto* exportButton = new QPushButton(Style::icon(QStringLiteral("square.and.arrow.up")), QStringLiteral("Export"), bar);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    exportButton->setToolTip(QStringLiteral("Export these orders to a CSV file for Excel"));
    row->addWidget(exportButton);
    newOrder_ = new QPushButton(QStringLiteral("New Purchase Order"), bar);
    newOrder_->setObjectName(QStringLiteral("newOrderButton"));
    Style::makeProminent(newOrder_, QStringLiteral("plus"));
    newOrder_->setToolTip(QStringLiteral("New Purchase Order (Ctrl+Shift+P)"));
    newOrder_->setVisible(context_.session.can(Permission::managePurchasing));
    row->addWidget(newOrder_);
    // Runs after the last widget has gone into the bar; one added later would miss the common
    // height.
    for (QWidget* w : bar->findChildren<QWidget*>()) w->setMinimumHeight(28);
    column->addWidget(bar);
    column->addWidget(Style::divider(this));

    banner_ = new BannerView(this);
    banner_->setObjectName(QStringLiteral("banner"));
    column->addWidget(banner_);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    content_ = new QStackedWidget(splitter_);
    empty_ = new EmptyStateView(QStringLiteral("doc.text"), QString(), QString(), content_);
    empty_->setObjectName(QStringLiteral("emptyState"));
    model_ = new PurchaseOrderTableModel(this);
    table_ = new QTableView(content_);
    table_->setObjectName(QStringLiteral("ordersTable"));
    table_->setAccessibleName(QStringLiteral("Purchase Orders"));
    table_->setTabKeyNavigation(false);
    model_->attachTo(table_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // filtered() alone decides the order of the rows.
    table_->setSortingEnabled(false);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    table_->verticalHeader()->hide();
    // A view does not own its delegates, so the table is given as parent to have it deleted with
    // the table.
    table_->setItemDelegateForColumn(PurchaseOrderTableModel::status, new BadgeDelegate(table_));
    QHeaderView* header = table_->horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setMinimumSectionSize(36);
    // Beside an open pane at the smallest window the list is too narrow for every column: the line
    // count, the created date, the value and then the expected date make way, in that order, so that
    // the order, its supplier and its whole status capsule always show.
    using T = PurchaseOrderTableModel;
    // The first figure of each entry is the column's least width. Those of number, supplier and
    // status are summed again in listLeast(), so a change to one belongs in both places. The third
    // figure ranks the columns that make way, with 1 going first.
    std::vector<ColumnWidth> widths(T::columnCount_);
    widths[T::number] = {kNumberLeast, 80};
    widths[T::supplier] = {kSupplierLeast, 190, 0, true};
    widths[T::status] = {statusLeast(), 130};
    widths[T::created] = {80, 95, 2};
    // An overdue date keeps room for its mark.
    const int overdueDate = table_->fontMetrics().horizontalAdvance(PurchasingText::dateText(QDateTime(QDate(2000, 12, 28), QTime()))) + 14 + 16;
    widths[T::expected] = {std::max(90, overdueDate), std::max(110, overdueDate), 4};
    widths[T::lines] = {36, 44, 1};
    widths[T::value] = {80, 100, 3};
    keepColumnsFitted(table_, std::move(widths));
    content_->addWidget(empty_);
    content_->addWidget(table_);
    splitter_->addWidget(content_);

    // The pane scrolls its order itself, below a bar of actions that stays put.
    inspector_ = new QWidget(splitter_);
    inspector_->setObjectName(QStringLiteral("orderInspector"));
    auto* pane = new QVBoxLayout(inspector_);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(0);
    inspector_->setMinimumWidth(kPaneLeast);
    inspector_->setMaximumWidth(kPaneMost);
    inspector_->setVisible(false);
    splitter_->addWidget(inspector_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    // A splitter emits this when its handle is moved and not for setSizes(), so the widths set by
    // shareWidth() do not count as the user's choice.
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { paneSizedByUser_ = true; });
    column->addWidget(splitter_, 1);
    column->addWidget(Style::divider(this));

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("summaryLine"));
    summary_->setFont(Style::font(Style::TextStyle::caption));
    summary_->setContentsMargins(12, 6, 12, 6);
    column->addWidget(summary_);

    // The summary is over every order whatever the search, so a keystroke only lists again.
    connect(search_, &QLineEdit::textChanged, this, [this] { model_->setRows(filtered()); });
    // idClicked answers to clicks only, so the setChecked() in setFilter() does not come back
    // here.
    connect(filterButtons_, &QButtonGroup::idClicked, this, [this](int id) { setFilter(Filter(id)); });
    connect(exportButton, &QPushButton::clicked, this, &PurchaseOrdersView::exportOrders);
    connect(newOrder_, &QPushButton::clicked, this, &PurchaseOrdersView::openNewOrder);
    // A view has a selection model only once it has a model, so this has to follow attachTo().
    // Selection changes during a refresh come from rows being replaced, not from the user, and are
    // ignored. A selection that becomes empty leaves the pane open.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (model_->isRefreshing()) return;
        const PurchaseOrder* o = model_->selectedRecord();
        if (o) select(o->id());
    });
}

void PurchaseOrdersView::setFilter(Filter filter) {
    filter_ = filter;
    filterButtons_->button(int(filter))->setChecked(true);
    refresh();
}

// The rows go first; the model's refreshed signal brings in showRows(). The pane is looked at last
// and is left alone if its order is still the same live one.
void PurchaseOrdersView::refresh() {
    model_->setRows(filtered());
    showSummary();
    showInspector();
}

void PurchaseOrdersView::showSummary() {
    int overdue = 0;
    summary_->setText(summaryText(orders_->results(), QDateTime::currentDateTime(), &overdue));
    Style::setTextColor(summary_, overdue > 0 ? Style::color(Style::Color::red) : Style::secondaryText(this));
}

// Three cases: no orders at all, rows to show, or orders that the filter or search hides. Runs
// after a model refresh and from select(), so it must not assume that the rows have changed.
void PurchaseOrdersView::showRows() {
    const bool manage = context_.session.can(Permission::managePurchasing);
    if (orders_->results().empty()) {
        empty_->setContent(QStringLiteral("doc.text"), QStringLiteral("No purchase orders yet"),
                           manage ? QStringLiteral("Approve lines on the Reorder List and create orders from them, or start one with New Purchase Order.")
                                  : QStringLiteral("Orders appear here once a manager creates them. You can receive deliveries against them."));
        content_->setCurrentWidget(empty_);
    } else if (model_->rowCount() > 0) {
        content_->setCurrentWidget(table_);
    } else {
        empty_->setContent(QStringLiteral("doc.text.magnifyingglass"),
                           filter_ == Filter::all ? QStringLiteral("No matching orders") : QStringLiteral("No open orders"),
                           QStringLiteral("Show All, or clear the search."));
        content_->setCurrentWidget(empty_);
    }
    // The table's selection follows the inspector's order.
    if (selection_) {
        // An order hidden by the filter or search has no row (-1), and the table is then left as
        // it is. The signals are blocked because this selection follows selection_ and must not be
        // reported back as a click.
        const int r = model_->rowOfId(*selection_);
        if (r >= 0 && model_->selectedRecord() != model_->recordAt(r)) {
            const QSignalBlocker b(table_->selectionModel());
            model_->selectRecord(model_->recordAt(r));
        }
    }
}

void PurchaseOrdersView::select(std::optional<QUuid> id) {
    // Stops the round trip between table and pane: an id that is already selected does no work.
    if (selection_ == id) return;
    selection_ = id;
    if (!id) {
        const QSignalBlocker b(table_->selectionModel());
        table_->clearSelection();
    } else {
        // Relies on selection_ being set already, as it selects the row for that id.
        showRows();
    }
    showInspector();
}

void PurchaseOrdersView::showInspector() {
    PurchaseOrder* order = nullptr;
    // Searches every order, not just the listed ones, so typing a search that hides the order does
    // not close its pane.
    if (selection_)
        for (PurchaseOrder* o : orders_->results())
            if (o->id() == *selection_) order = o;
    // Keeps the existing pane, with whatever state it holds, while it still shows the same live
    // order. A different, vanished or no longer live order falls through to a rebuild.
    if (detail_ && detail_->order() == order && order && order->isLive()) return;
    if (paneContent_) {
        // Out of the window first: a tree deleted inside it is taken out of the window's paint
        // bookkeeping widget by widget, which a pane of many lines feels.
        paneContent_->hide();
        paneContent_->setParent(nullptr);
        // Deletion waits for the event loop because this can run inside the pane's own closed
        // signal, by way of select().
        paneContent_->deleteLater();
        paneContent_ = nullptr;
        detail_ = nullptr;
    }
    inspector_->setVisible(selection_.has_value());
    if (!order) {
        // A selection matching no order: an empty pane.
        paneContent_ = new QWidget(inspector_);
        inspector_->layout()->addWidget(paneContent_);
        return;
    }
    detail_ = new PurchaseOrderDetailView(context_, order);
    connect(detail_, &PurchaseOrderDetailView::closed, this, [this](const std::optional<QString>& text) {
        if (text) banner_->showSuccess(*text);
        else banner_->clear();
        select(std::nullopt);
    });
    // The sound hangs on the message's first word, so rewording a text that starts with "Received"
    // also silences it.
    connect(detail_, &PurchaseOrderDetailView::message, this, [this](const QString& text, bool isError) {
        if (isError) banner_->showError(text);
        else banner_->showSuccess(text, text.startsWith(QStringLiteral("Received")) ? std::optional(SoundEffect::received) : std::nullopt);
    });
    // After a drag, the user's width stands unless the pane now needs more than it has.
    connect(detail_, &PurchaseOrderDetailView::leastWidthChanged, this, [this] {
        if (!paneSizedByUser_) shareWidth();
        else if (detail_->leastWidth() > inspector_->width()) shareWidth();
    });
    paneContent_ = detail_;
    inspector_->layout()->addWidget(detail_);
    // A drag counts only for the pane it was made on; the next order starts from the shared width
    // again.
    paneSizedByUser_ = false;
    shareWidth();
}

void PurchaseOrdersView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!paneSizedByUser_) shareWidth();
}

void PurchaseOrdersView::shareWidth() {
    // isHidden() is about the pane's own flag, so widths can be worked out even before the window
    // is shown.
    if (!detail_ || inspector_->isHidden()) return;
    // The pane and the list share the width: the pane is given what its lines need to show their
    // items' names (and half the width when there is more), while the list keeps the room of the
    // columns it always shows.
    const int least = std::max(kPaneLeast, detail_->leastWidth());
    inspector_->setMinimumWidth(std::min(kPaneMost, least));
    const int total = splitter_->width();
    // With a least width of 460 and a listLeast() of 310: a total of 1600 wants 800, capped at
    // 760. A total of 700 starts at 500, which would leave the list 200; 700 - 310 = 390 is below
    // the pane's floor, so the pane gets 460 and the list 240.
    int width = std::clamp(std::max({least, kPaneIdeal, total / 2}), kPaneLeast, kPaneMost);
    if (total - width < listLeast()) width = std::max(kPaneLeast, total - listLeast());
    // Does nothing while the splitter is no wider than the pane, as before its first layout, since
    // the list's share would be zero or negative.
    if (total > width && width != inspector_->width()) splitter_->setSizes({total - width, width});
}

int PurchaseOrdersView::listLeast() const {
    // The order, its supplier and its status: the columns that never make way.
    return kNumberLeast + kSupplierLeast + statusLeast() + 2 * table_->frameWidth();
}

void PurchaseOrdersView::openNewOrder() {
    // Checked here as well because the method is public and a hidden button is not its only way
    // in.
    if (!context_.session.can(Permission::managePurchasing)) return;
    SheetHost* host = SheetHost::of(this);
    // newSheet_ becomes null by itself when the sheet is deleted, and the host is asked whether
    // the sheet is still up, so a second request does not stack another one.
    if (newSheet_ && host->sheets().contains(newSheet_.data())) return;
    std::vector<Supplier*> offered;
    for (Supplier* s : suppliers_->results())
        if (!s->isArchived()) offered.push_back(s);
    auto* sheet = new NewPurchaseOrderSheet(std::move(offered));
    newSheet_ = sheet;
    // The sheet closes before the order is made, so a failure shows in the list's banner.
    host->present(sheet, &NewPurchaseOrderSheet::created, &NewPurchaseOrderSheet::cancelled);
    // Slots run in the order they were connected, so this has to stay after present() for the
    // closing to come first.
    connect(sheet, &NewPurchaseOrderSheet::created, this, [this](Supplier* s) { createOrder(s); });
}

void PurchaseOrdersView::createOrder(Supplier* supplier) {
    PurchaseOrder* order = nullptr;
    try {
        // Asked again because the permission may have changed while the sheet was up.
        if (!context_.session.can(Permission::managePurchasing)) throw PurchaseOrderError::notAllowedToManage();
        order = context_.environment.purchasing().create(supplier, context_.session.currentUser(), QDateTime::currentDateTime());
    } catch (const AppError& e) {
        banner_->showError(e.message());
        return;
    }
    // The list is refreshed before the new order is selected, so its row can be found. The search
    // text is not cleared: an order that does not match it opens in the pane without a row.
    setFilter(Filter::open);
    select(order->id());
}

void PurchaseOrdersView::takeRequests() {
    const std::optional<QUuid> id = context_.actions.showPurchaseOrderID();
    if (!id) return;
    // Cleared before acting on it, so the request is served once and a change signal from this
    // call finds nothing to do. All is chosen next so that an order that is not open can be listed
    // too.
    context_.actions.setShowPurchaseOrderID(std::nullopt);
    setFilter(Filter::all);
    select(*id);
}

// The order of these names has to match the cells of the rows from exportRows(), which are passed
// along with them in csvData().
QStringList PurchaseOrdersView::csvHeaders() {
    return {QStringLiteral("PO Number"), QStringLiteral("Supplier"), QStringLiteral("Status"), QStringLiteral("Created"),
            QStringLiteral("Ordered"), QStringLiteral("Expected"), QStringLiteral("Lines"), QStringLiteral("Ordered Value"),
            QStringLiteral("Received Value"), QStringLiteral("Overdue"), QStringLiteral("From Reorder List")};
}

QByteArray PurchaseOrdersView::csvData(const std::vector<PurchaseOrder*>& orders, const QDateTime& now, int* rowCount) const {
    // The same `now` goes to the rows, the "As of" line and the file, so they cannot disagree
    // about the moment.
    const QList<QStringList> rows = context_.environment.purchasing().exportRows(orders, now);
    if (rowCount) *rowCount = int(rows.size());
    return ReportCSV::data(QStringLiteral("Purchase Orders"), QStringLiteral("As of ") + PurchasingText::dateTimeText(now),
                           context_.store.first<AppSettings>(), csvHeaders(), rows, now);
}

void PurchaseOrdersView::exportOrders() {
    int count = 0;
    // Exports what the filter and search currently list, and builds the file before the panel
    // opens, so later changes do not reach it.
    const QByteArray data = csvData(filtered(), QDateTime::currentDateTime(), &count);
    const std::optional<QString> path = FilePanels::saveCSV(QStringLiteral("Purchase Orders"), data);
    // A cancelled panel, or a write the panel has already reported, leaves the banner as it is.
    if (!path) return;
    banner_->showSuccess(QStringLiteral("Exported ") + QString::number(count) + QStringLiteral(" order(s) to ") +
                         QFileInfo(*path).fileName() + QStringLiteral("."));
}

void PurchaseOrdersView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const bool arriving = !onScreen_;
    // Set before the requests are handled. A further show event without a hide between them stops
    // at the next line, so requests are looked for once per arrival.
    onScreen_ = true;
    if (!arriving) return;
    takeRequests();
    // A New Purchase Order chosen from the menu in another section is kept until this list takes it.
    if (context_.actions.takeNewPurchaseOrderRequest() && context_.session.can(Permission::managePurchasing)) openNewOrder();
}

void PurchaseOrdersView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    onScreen_ = false;
}

} // namespace vl
