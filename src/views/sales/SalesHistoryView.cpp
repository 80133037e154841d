/*
 * Shows the sales of a date window as a live table, with a search field, a channel picker, a line
 * of totals, a CSV export and a side pane for the selected sale. Two filters work in turn: query_
 * bounds the sale date in the store, and refresh() gives the model a predicate for the search text
 * and channel. The model's refreshed signal leads to showRows(), which picks the table or the
 * empty message and sums what is listed. The selection is kept as an id, and showInspector() looks
 * the sale up again whenever the store changes. Requests from other screens wait in the ActionBus
 * until this view is visible.
 */
#include "views/sales/SalesHistoryView.h"

#include "app/ActionBus.h"
#include "app/SessionStore.h"
#include "components/BannerView.h"
#include "components/ColumnFit.h"
#include "components/EmptyStateView.h"
#include "components/FilterBar.h"
#include "components/Style.h"
#include "models/LiveQuery.h"
#include "models/Models.h"
#include "models/Sales.h"
#include "platform/FilePanels.h"
#include "services/ReceiptDocument.h"
#include "services/ReportCSV.h"
#include "utilities/Formatting.h"
#include "views/sales/SaleDetailView.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QStyle>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace vl {

namespace {

}  // namespace

// The moment is turned to local time first, so date and time belong to the same local day.
// Dropping ":ss" turns a pattern such as "h:mm:ss AP" into "h:mm AP"; a pattern that sets seconds
// apart in another way keeps them.
QString saleDateTimeText(const QDateTime& t) {
    const QLocale locale;
    const QDateTime local = t.toLocalTime();
    // The short time of some locales carries seconds; a list shows hours and minutes.
    QString time = locale.timeFormat(QLocale::ShortFormat);
    time.remove(QStringLiteral(":ss"));
    return ReceiptDocument::dateText(local.date()) + QStringLiteral(", ") + locale.toString(local.time(), time);
}

namespace {

QString dateTimeText(const QDateTime& t) { return saleDateTimeText(t); }

// Badges travel through the model as strings, so a colour goes as its "#rrggbb" name and paint()
// makes a QColor of it again. The name carries no alpha; the capsule's transparency is added when
// it is painted.
QString colorName(Style::Color c) { return Style::color(c).name(); }

// paint() and sizeHint() of the badge delegate both measure with these three and with badgeFont();
// if one used other values, the badges would no longer fit the width asked for.
constexpr int kBadgeGap = 4;
constexpr int kBadgePadX = 6;
constexpr int kBadgePadY = 2;

QFont badgeFont() { return Style::font(Style::TextStyle::caption2, QFont::DemiBold); }

} // namespace

// ---- the table -----------------------------------------------------------------------------------

SaleListModel::SaleListModel(QObject* parent)
    : LiveTableModel<Sale>(
          [] {
              using S = Sale;
              const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
              // The vector has its full size from the start and is filled by column index, so the
              // order of the assignments doesn't matter. This runs before the base class exists,
              // so nothing here may touch the model itself.
              std::vector<TableColumn<S>> c(columnCount_);
              c[receipt] = {QStringLiteral("Receipt"), [](const S& s) { return s.number(); }};
              c[date] = {QStringLiteral("Date"), [](const S& s) { return dateTimeText(s.saleDate()); }};
              // Answers the icon role alone, and just for a back-dated sale; anything else gets an
              // empty QVariant. TrailingIconDelegate places the icon after the date.
              c[date].data = [](const S& s, int role) -> QVariant {
                  if (role != Qt::DecorationRole || !s.isBackdated()) return {};
                  return Style::icon(QStringLiteral("clock.arrow.circlepath"));
              };
              c[date].toolTip = [](const S& s) {
                  return s.isBackdated() ? QStringLiteral("Back-dated: entered ") + dateTimeText(s.recordedAt()) : QString();
              };
              c[type] = {QStringLiteral("Type"), [](const S& s) { return title(s.channel()); }};
              c[customer] = {QStringLiteral("Customer"), [](const S& s) { return s.customerName(); }};
              c[customer].toolTip = [](const S& s) { return s.customerName(); };
              c[items] = {QStringLiteral("Items"), [](const S& s) { return Quantity::format(s.itemCount()); }, right};
              c[total] = {QStringLiteral("Total"), [](const S& s) { return Currency::format(s.total()); }, right};
              c[payment] = {QStringLiteral("Payment"), [](const S& s) { return title(s.paymentMethod()); }};
              // A column squeezed to make room cuts its text short: the whole of it is in the tooltip.
              c[payment].toolTip = c[payment].text;
              // The text is left empty because SaleBadgesDelegate paints this column from
              // kBadgesRole.
              c[status] = {QStringLiteral("Status"), [](const S&) { return QString(); }};
              c[status].toolTip = [](const S& s) {
                  return s.overrideApprovedBy().isEmpty() ? QString()
                                                           : QStringLiteral("Approved by ") + s.overrideApprovedBy();
              };
              // Each badge is a list of two strings, the label and then the colour name, which the
              // delegate reads by position. One sale can carry up to three, painted left to right
              // in the order they are added here.
              c[status].data = [](const S& s, int role) -> QVariant {
                  if (role != kBadgesRole) return {};
                  QVariantList badges;
                  if (const QString r = s.returnStatus(); !r.isEmpty())
                      badges << QVariant(QStringList{r, colorName(Style::Color::purple)});
                  if (!s.overrideApprovedBy().isEmpty())
                      badges << QVariant(QStringList{QStringLiteral("Beyond stock"), colorName(Style::Color::orange)});
                  if (s.isSample()) badges << QVariant(QStringList{QStringLiteral("Sample"), colorName(Style::Color::purple)});
                  return badges;
              };
              c[by] = {QStringLiteral("By"), [](const S& s) { return s.userName(); }};
              c[by].toolTip = c[by].text;
              return c;
          }(),
          parent) {}

// The style draws the normal cell first, with its text removed, so that the selection and the
// alternating row colour stay behind the badges. The capsules are then laid out from the left,
// with no clipping or wrapping of their own: sizeHint() asks for the width they need.
void SaleBadgesDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    plain.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
    const QVariantList badges = index.data(SaleListModel::kBadgesRole).toList();
    const QFont font = badgeFont();
    const QFontMetrics fm(font);
    // The view uses one painter for many cells; without the save and restore, the font, pen and
    // antialiasing set here would carry over to the next one.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(font);
    int x = option.rect.left() + 4;
    const int h = fm.height() + 2 * kBadgePadY;
    // Centres the capsule in the row: with a font height of 14 it is 18 high, and in a row of 30
    // it starts 6 below the top.
    const int y = option.rect.top() + (option.rect.height() - h) / 2;
    for (const QVariant& b : badges) {
        const QStringList parts = b.toStringList();
        const QColor color(parts.value(1));
        const int w = fm.horizontalAdvance(parts.value(0)) + 2 * kBadgePadX;
        const QRectF r(x, y, w, h);
        QPainterPath capsule;
        // A corner radius of half the height makes both ends full half circles.
        capsule.addRoundedRect(r, h / 2.0, h / 2.0);
        painter->fillPath(capsule, Style::withAlpha(color, 0.14));
        painter->setPen(color);
        painter->drawText(r, Qt::AlignCenter, parts.value(0));
        x += w + kBadgeGap;
    }
    painter->restore();
}

// With the icon on the right, the date text starts at the same place in marked and unmarked rows.
void TrailingIconDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->decorationPosition = QStyleOptionViewItem::Right;
}

// Mirrors the layout in paint(): 8 for the margins, then text, padding and gap per badge. One
// label 40 wide gives 8 + 40 + 12 + 4 = 64, and is painted from 4 to 56. The base hint still wins
// when it is wider.
QSize SaleBadgesDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QFontMetrics fm(badgeFont());
    int w = 8;
    for (const QVariant& b : index.data(SaleListModel::kBadgesRole).toList())
        w += fm.horizontalAdvance(b.toStringList().value(0)) + 2 * kBadgePadX + kBadgeGap;
    size.setWidth(std::max(size.width(), w));
    return size;
}

// ---- filtering, summing, exporting ---------------------------------------------------------------

QDateTime SalesHistoryView::windowStart(const QDateTime& from) { return from.date().startOfDay(); }

// An exclusive bound: the midnight after the last day, so that the whole of that day counts. For
// 14 March 10:00 it is 15 March 00:00. If no valid day start comes out, the given moment itself is
// the bound.
QDateTime SalesHistoryView::windowEnd(const QDateTime& to) {
    const QDateTime end = to.date().addDays(1).startOfDay();
    return end.isValid() ? end : to;
}

// Prepares the needle anew at each call. For a run over many sales use the overload below with one
// prepared needle, as refresh() does.
bool SalesHistoryView::passes(const Sale& sale, std::optional<SaleChannel> channel, const QString& query) {
    return passes(sale, channel, TextRules::CaseInsensitiveNeedle(query));
}

// The channel and the text must both match, while for the text one matching field is enough. No
// channel means all of them, and an empty needle passes whatever the channel let through. The
// lines are walked last, and just for a sale whose own fields did not match.
bool SalesHistoryView::passes(const Sale& sale, std::optional<SaleChannel> channel,
                              const TextRules::CaseInsensitiveNeedle& query) {
    if (channel && sale.channel() != *channel) return false;
    if (query.text().isEmpty()) return true;
    auto has = [&query](const QString& text) { return query.foundIn(text); };
    if (has(sale.number()) || has(sale.customerName()) || has(sale.userName())) return true;
    for (const SaleLine* line : sale.lines())
        if (has(line->productName()) || has(line->sku())) return true;
    return false;
}

QHash<const Sale*, double> SalesHistoryView::returnedBySale() const {
    // A return is recorded after its sale, whose sale date is never later than its recording: the
    // returns of the window's sales are all among those recorded since the window began. One read
    // of those, rather than one read of the file per listed sale.
    QHash<const Sale*, double> sums;
    // There is a lower bound and no upper one: with a window of 1 to 31 March, a return made on 4
    // April still counts against a sale of 30 March. Returns of older sales may enter the map too,
    // but callers look up listed sales and so ignore them. A return without a sale is skipped.
    for (const SaleReturn* r : context_.store.fetch<SaleReturn>(Filter<SaleReturn>::ge(SaleReturn::F::recordedAt, windowStart(from_))))
        if (const Sale* s = r->sale()) sums[s] += r->total();
    return sums;
}

// The total is not reduced by the returns: they stand beside it, and are left out when they sum to
// zero. A sale missing from the hash counts as 0 returned.
QString SalesHistoryView::summaryText(const std::vector<Sale*>& sales, const QHash<const Sale*, double>& returnedBySale) {
    double total = 0;
    double returned = 0;
    for (const Sale* s : sales) {
        total += s->total();
        returned += returnedBySale.value(s);
    }
    QString text = QString::number(sales.size()) + QStringLiteral(" sales \u00B7 ") + Currency::format(total) +
                   QStringLiteral(" incl. tax");
    if (returned > 0) text += QStringLiteral(" \u00B7 ") + Currency::format(returned) + QStringLiteral(" returned");
    return text;
}

// The sixteen titles stand in the same order as the values in csvRows(); a column added, moved or
// removed here needs the same change there.
const QStringList& SalesHistoryView::csvHeaders() {
    static const QStringList headers = {
        "Receipt", "Sale Date", "Entered", "Type", "Customer", "Phone", "Payment", "Items", "Subtotal (ex tax)",
        "Discounts", "Tax", "Total", "Returned", "Recorded By", "Beyond Stock Approved By", "Note"};
    return headers;
}

namespace {

// Written directly rather than through QDateTime::toString, which reads its format at every call: an
// export of five years writes half a million stamps.
QString utcStamp(Instant at) {
    using namespace std::chrono;
    // Rounds to the millisecond before whole seconds are taken, so that a stored fraction just
    // under a second does not lose one: 1.9996 s becomes 2000 ms and thus second 2, where 1.9994 s
    // stays in second 1.
    const qint64 ms = qint64(std::llround(at.secs * 1000.0));
    // Rounds down for moments before 1970 as well, where plain division would round towards zero:
    // -1500 ms gives (1500 + 999) / 1000 = 2, so second -2 and not -1.
    const qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    // Flooring to the day keeps ofDay between 0 and 86399 for negative seconds too: second -2
    // falls on 31 December 1969, with ofDay 86398, that is 23:59:58.
    const sys_days day = floor<days>(sys_seconds(seconds(secs)));
    const year_month_day ymd(day);
    const qint64 ofDay = secs - qint64(duration_cast<seconds>(day.time_since_epoch()).count());
    // Exactly the 19 characters of "2024-03-05T14:07:09", with no terminator, which is why the
    // length is passed to QString below. The text is in UTC but carries no zone mark.
    char16_t buf[19];
    // Writes the digits from the right and pads with zeros: put(5, 3, 2) gives "03". The value
    // must not be negative and must fit the width, since higher digits are dropped.
    auto put = [&buf](int pos, int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10) buf[pos + i] = char16_t(u'0' + value % 10);
    };
    put(0, int(ymd.year()), 4);
    buf[4] = u'-';
    put(5, int(unsigned(ymd.month())), 2);
    buf[7] = u'-';
    put(8, int(unsigned(ymd.day())), 2);
    buf[10] = u'T';
    // For ofDay 50829 the three parts are 50829 / 3600 = 14, 50829 / 60 % 60 = 7 and 50829 % 60 =
    // 9, so 14:07:09.
    put(11, int(ofDay / 3600), 2);
    buf[13] = u':';
    put(14, int(ofDay / 60 % 60), 2);
    buf[16] = u':';
    put(17, int(ofDay % 60), 2);
    return QString(reinterpret_cast<const QChar*>(buf), 19);
}

} // namespace

// Gives a moment in the very form the export writes, through the same function.
QString SalesHistoryView::iso(const QDateTime& moment) { return utcStamp(Instant::from(moment)); }

// One row per sale, in the order given and under the titles of csvHeaders(). The discounts column
// adds the discounts on the lines to the one on the whole sale. The total stays as sold; what came
// back has its own column, 0 for a sale not in the hash.
QList<QStringList> SalesHistoryView::csvRows(const std::vector<Sale*>& sales,
                                             const QHash<const Sale*, double>& returnedBySale) {
    QList<QStringList> rows;
    rows.reserve(qsizetype(sales.size()));
    for (const Sale* s : sales) {
        rows.append({s->number(), utcStamp(s->saleDateInstant()), utcStamp(s->recordedAtInstant()), title(s->channel()),
                     s->customerName(), s->customerPhone(), title(s->paymentMethod()), Quantity::format(s->itemCount()),
                     Fixed::twoDecimals(s->subtotal()), Fixed::twoDecimals(s->lineDiscountTotal() + s->saleDiscount()),
                     Fixed::twoDecimals(s->taxTotal()), Fixed::twoDecimals(s->total()),
                     Fixed::twoDecimals(returnedBySale.value(s)), s->userName(), s->overrideApprovedBy(), s->note()});
    }
    return rows;
}

// ---- the screen ------------------------------------------------------------------------------------

SalesHistoryView::SalesHistoryView(const AppContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("salesHistoryView"));
    const QDateTime now = QDateTime::currentDateTime();
    // Thirty days back and then to midnight: opened on 31 March, the window starts on 1 March at
    // 00:00. Both ends must be set before build(), which hands them to the date fields.
    from_ = now.addDays(-30).date().startOfDay();
    to_ = now;
    // The window comes from the store's own filter on the sale date, so a screen over five years of
    // sales reads only the sales of its days; lines and returns count for the rows' texts.
    query_ = new LiveQuery<Sale>(context_.store, Filter<Sale>(), {descending<Sale>(Sale::F::saleDate)},
                                 EntitySet::of({SaleLine::kEntity, SaleReturn::kEntity}), this);
    // The query was made with an empty filter; it gets its window here, before setQuery() joins it
    // to the model.
    updateQuery();
    build();
    // Requests are taken while the history is on screen, and when it comes on screen.
    connect(&context_.actions, &ActionBus::showSaleIDChanged, this, [this] {
        // While hidden, the request stays in the ActionBus and showEvent() takes it up.
        if (isVisible()) takeRequest();
    });
    connect(&context_.actions, &ActionBus::salesRangeRequestChanged, this, [this] {
        if (isVisible()) takeRangeRequest();
    });
    connect(&context_.session, &SessionStore::permissionsChanged, this, [this] {
        // The wording of the empty state depends on the same permission as the button, so
        // showRows() runs too.
        recordSale_->setVisible(context_.session.can(Permission::recordSales));
        showRows();
    });
    // The selected sale may have been deleted or replaced by the change, so the pane looks it up
    // again.
    connect(&context_.store, &Store::changed, this, [this] { showInspector(); });
    // build() must have run, since this reads the search field and the picker. The model has its
    // predicate before the query is attached, and as refreshed is connected after that, the direct
    // showRows() call draws the first state.
    refresh();
    model_->setQuery(query_);
    connect(model_, &LiveTableModelBase::refreshed, this, &SalesHistoryView::showRows);
    showRows();
}

void SalesHistoryView::updateQuery() {
    using Q = Filter<Sale>;
    // A half-open range: the first midnight belongs to the window, the midnight after the last day
    // does not, so no sale falls into two adjoining windows.
    query_->setFilter(Q::ge(Sale::F::saleDate, windowStart(from_)) && Q::lt(Sale::F::saleDate, windowEnd(to_)));
}

void SalesHistoryView::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("historySplitter"));
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(buildList());
    splitter_->addWidget(buildInspector());
    // Extra width goes to the list; the pane keeps its own when the window grows.
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    column->addWidget(splitter_);
}

QWidget* SalesHistoryView::buildList() {
    auto* list = new QWidget(this);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildFilterBar());
    column->addWidget(Style::divider(list));
    banner_ = new BannerView(list);
    banner_->setObjectName(QStringLiteral("banner"));
    column->addWidget(banner_);

    content_ = new QStackedWidget(list);
    empty_ = new EmptyStateView(QStringLiteral("cart"), QString(), QString(), content_);
    empty_->setObjectName(QStringLiteral("emptyState"));
    model_ = new SaleListModel(this);
    table_ = new QTableView(content_);
    table_->setObjectName(QStringLiteral("salesTable"));
    table_->setAccessibleName(QStringLiteral("Sales"));
    table_->setTabKeyNavigation(false);
    model_->attachTo(table_);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSortingEnabled(false);
    table_->setAlternatingRowColors(true);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->setItemDelegateForColumn(SaleListModel::status, new SaleBadgesDelegate(table_));
    table_->setItemDelegateForColumn(SaleListModel::date, new TrailingIconDelegate(table_));
    QHeaderView* header = table_->horizontalHeader();
    header->setHighlightSections(false);
    header->setMinimumSectionSize(36);
    // The widest date and time, whole, and with room for the back-dated mark beside it.
    const int dateText = table_->fontMetrics().horizontalAdvance(dateTimeText(QDateTime(QDate(2000, 12, 28), QTime(23, 58))));
    // Beside the receipt pane at the smallest window the list is too narrow for every column: who
    // recorded it, the item count, the payment, the channel and then the badges make way, in that
    // order, so that the receipt, its date, the customer and the total always show.
    using L = SaleListModel;
    std::vector<ColumnWidth> widths(L::columnCount_);
    widths[L::receipt] = {125, 135};
    // A date text 130 wide gives 142 and 170. The fixed figures take over for short texts: 120
    // below a text of 108, and 150 below one of 110.
    widths[L::date] = {std::max(120, dateText + 12), std::max(150, dateText + 40)};
    widths[L::type] = {60, 85, 4};
    widths[L::customer] = {70, 120};
    widths[L::items] = {36, 44, 2};
    widths[L::total] = {70, 90};
    widths[L::payment] = {60, 95, 3};
    widths[L::status] = {80, 150, 5};
    widths[L::by] = {60, 90, 1, true};
    keepColumnsFitted(table_, std::move(widths));
    // Changes the model makes while it refreshes are not the user's choice and are ignored. An
    // empty table selection does not clear selection_ either, so the pane stays open until it is
    // closed or another sale is chosen.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (model_->isRefreshing()) return;
        const Sale* s = model_->selectedRecord();
        if (s) setSelection(s->id());
    });
    content_->addWidget(empty_);
    content_->addWidget(table_);
    column->addWidget(content_, 1);
    column->addWidget(Style::divider(list));

    auto* bar = new QWidget(list);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 6, 12, 6);
    summary_ = new QLabel(bar);
    summary_->setObjectName(QStringLiteral("summaryLine"));
    hint_ = new QLabel(QStringLiteral("Select a sale to see its receipt or return items."), bar);
    hint_->setObjectName(QStringLiteral("selectionHint"));
    for (QLabel* l : {summary_, hint_}) {
        l->setFont(Style::font(Style::TextStyle::caption));
        Style::setTextColor(l, Style::secondaryText(this));
    }
    // The summary comes first; the hint gives way (elided by its width) on a narrow list.
    hint_->setMinimumWidth(0);
    hint_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hint_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    barRow->addWidget(summary_);
    barRow->addWidget(hint_, 1);
    column->addWidget(bar);
    return list;
}

QWidget* SalesHistoryView::buildFilterBar() {
    filterBar_ = new FilterBar(2, this);
    const QString searchText = QStringLiteral("Search receipt number, customer, product, SKU or user");
    search_ = filterBar_->addSearch(searchText);
    search_->setToolTip(searchText);
    channel_ = new QComboBox(filterBar_);
    channel_->setObjectName(QStringLiteral("typePicker"));
    channel_->setAccessibleName(QStringLiteral("Type"));
    // Index 0 stands for no channel filter and carries no data; refresh() and the request handlers
    // rely on it staying first. The entries after it carry the raw value that refresh() turns back
    // into a channel.
    channel_->addItem(QStringLiteral("All Types"));
    for (SaleChannel c : allCases<SaleChannel>()) channel_->addItem(title(c), rawValue(c));
    channel_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    filterBar_->add(channel_);
    recordSale_ = new QPushButton(QStringLiteral("Record Sale"), filterBar_);
    recordSale_->setObjectName(QStringLiteral("recordSaleButton"));
    Style::makeProminent(recordSale_, QStringLiteral("cart.badge.plus"));
    recordSale_->setToolTip(QStringLiteral("Record Sale (Ctrl+Shift+S)"));
    recordSale_->setVisible(context_.session.can(Permission::recordSales));
    filterBar_->add(recordSale_);

    filterBar_->addDates(from_, to_);
    filterBar_->addExport(QStringLiteral("Export these sales to a CSV file for Excel"));

    search_->installEventFilter(this);
    connect(filterBar_, &FilterBar::searchEdited, this, &SalesHistoryView::refresh);
    // Connected after the entries were added: the first addItem() changes the current index, and
    // refresh() would then run while model_ is still null.
    connect(channel_, &QComboBox::currentIndexChanged, this, &SalesHistoryView::refresh);
    connect(filterBar_, &FilterBar::fromPicked, this, &SalesHistoryView::setFrom);
    connect(filterBar_, &FilterBar::toPicked, this, &SalesHistoryView::setTo);
    connect(filterBar_, &FilterBar::exportRequested, this, &SalesHistoryView::exportSales);
    connect(recordSale_, &QPushButton::clicked, this, [this] {
        // Asks for the permission again at the click, rather than trusting the button's
        // visibility.
        if (context_.session.can(Permission::recordSales)) context_.actions.bumpRecordSaleRequest();
    });
    return filterBar_;
}

QWidget* SalesHistoryView::buildInspector() {
    inspector_ = new QWidget(this);
    inspector_->setObjectName(QStringLiteral("inspector"));
    // The same 420 as the width showInspector() gives the pane; change both together.
    inspector_->setMinimumWidth(420);
    inspector_->setMaximumWidth(640);
    auto* column = new QVBoxLayout(inspector_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(8, 4, 8, 0);
    top->addStretch(1);
    auto* close = new QToolButton(inspector_);
    close->setObjectName(QStringLiteral("closeInspector"));
    close->setText(QStringLiteral("\u2715"));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close the sale"));
    top->addWidget(close);
    column->addLayout(top);
    inspectorBody_ = new QWidget(inspector_);
    auto* body = new QVBoxLayout(inspectorBody_);
    body->setContentsMargins(0, 0, 0, 0);
    column->addWidget(inspectorBody_, 1);
    connect(close, &QToolButton::clicked, this, [this] { setSelection(std::nullopt); });
    inspector_->hide();
    return inspector_;
}

// No pointer to the detail is stored: being a child of inspectorBody_ is what makes it the current
// one. A view on its way out must therefore lose its parent at once.
SaleDetailView* SalesHistoryView::detail() const { return inspectorBody_->findChild<SaleDetailView*>(); }

void SalesHistoryView::setSelection(std::optional<QUuid> id) {
    // Also ends the loop through the table: selecting a row below reports back here with the id
    // already stored.
    if (selection_ == id) return;
    selection_ = id;
    // The detail belongs to one sale: another sale gets a fresh one.
    if (SaleDetailView* old = detail()) {
        old->hide();
        // Deletion waits for the event loop, so a call that comes out of the view's own signal
        // does not destroy it midway. Taking its parent away makes detail() return null at once,
        // and showInspector() then builds the new view.
        old->deleteLater();
        old->setParent(nullptr);
    }
    if (!id) {
        const QSignalBlocker block(table_->selectionModel());
        table_->clearSelection();
    } else if (const int row = model_->rowOfId(*id); row >= 0 && model_->selectedRecord() != model_->recordAt(row)) {
        // Reached when the sale is listed and not yet the selected row. A sale hidden by the
        // search or the window has no row, but still opens in the pane.
        model_->selectRecord(model_->recordAt(row));
        table_->scrollTo(model_->index(row, 0));
    }
    showInspector();
    // The hint under the table depends on whether something is selected.
    showRows();
}

// Brings the pane in line with selection_ and can be called at any time. A detail that already
// shows the right sale is left alone, so that a store change elsewhere does not rebuild it under
// the user.
void SalesHistoryView::showInspector() {
    inspector_->setVisible(selection_.has_value());
    if (!selection_) return;
    Sale* sale = context_.store.first<Sale>(Filter<Sale>::eq(Sale::F::id, *selection_));
    // A sale that is no longer live is treated like a missing one: its detail goes, while the pane
    // and the stored id remain.
    if (sale && !sale->isLive()) sale = nullptr;
    SaleDetailView* current = detail();
    if (current && current->sale() != sale) {
        current->hide();
        current->setParent(nullptr);
        current->deleteLater();
        current = nullptr;
    }
    if (!sale || current) return;
    auto* view = new SaleDetailView(context_, *sale, inspectorBody_);
    connect(view, &SaleDetailView::message, this,
            [this](const QString& text) { banner_->showSuccess(text, SoundEffect::returned); });
    inspectorBody_->layout()->addWidget(view);
    view->show();
    const int total = splitter_->width();
    // The narrowest inspector the sale reads well in, so the list keeps as much room as it can.
    const int side = 420;
    // At a width of 1200 the list gets 780 and the pane 420. This runs just when a new detail is
    // built, so a divider moved by hand keeps its place through store changes until another sale
    // is opened.
    splitter_->setSizes({std::max(0, total - side), side});
}

// Like setTo(), updates the field, the date control and the store query together. The model's own
// predicate does not look at dates, so it needs no refresh().
void SalesHistoryView::setFrom(const QDateTime& from) {
    from_ = from;
    filterBar_->showFrom(from);
    updateQuery();
}

void SalesHistoryView::setTo(const QDateTime& to) {
    to_ = to;
    filterBar_->showTo(to);
    updateQuery();
}

bool SalesHistoryView::eventFilter(QObject* watched, QEvent* event) {
    // A search field narrowed by the inspector ends its placeholder in "…"; the whole text stays in its
    // tooltip and accessible name.
    if (watched == search_ && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)) {
        const int frame = search_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, search_);
        const QMargins m = search_->textMargins();
        // The room for text: a field 240 wide with a frame of 2 and no margins leaves 240 - 4 - 6
        // = 230.
        const int available = search_->width() - 2 * frame - 6 - m.left() - m.right();
        // Shortens the full text from the tooltip, not the current placeholder, which may already
        // be cut; otherwise the text could not grow back when the field widens. The tooltip must
        // therefore keep the whole text.
        search_->setPlaceholderText(search_->fontMetrics().elidedText(search_->toolTip(), Qt::ElideRight, available));
    }
    return QWidget::eventFilter(watched, event);
}

void SalesHistoryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The range goes first because taking it clears the selection; the other way round it would
    // close the sale just opened.
    takeRangeRequest();
    takeRequest();
}

void SalesHistoryView::takeRangeRequest() {
    const std::optional<DateRange> request = context_.actions.salesRangeRequest();
    if (!request) return;
    // Taken off the bus before it is acted on, so that it is carried out once and a nested call
    // finds nothing to do.
    context_.actions.setSalesRangeRequest(std::nullopt);
    {
        // Both controls are reset silently; the one refresh() at the end applies the result
        // instead of one per control.
        const QSignalBlocker b1(search_), b2(channel_);
        search_->clear();
        channel_->setCurrentIndex(0);
    }
    setSelection(std::nullopt);
    // Set ahead of setTo(), whose query would otherwise pair the new end with the old start: going
    // from March to January it would ask for 1 March to 31 January.
    from_ = request->lower;
    setTo(request->upper);
    setFrom(request->lower);
    refresh();
}

void SalesHistoryView::takeRequest() {
    const std::optional<QUuid> request = context_.actions.showSaleID();
    if (!request) return;
    Sale* sale = context_.store.first<Sale>(Filter<Sale>::eq(Sale::F::id, *request));
    if (!sale || !sale->isLive()) return;   // left waiting for the next showing or the next request
    context_.actions.setShowSaleID(std::nullopt);
    {
        const QSignalBlocker b1(search_), b2(channel_);
        search_->clear();
        channel_->setCurrentIndex(0);
    }
    // Widens the window just as far as the sale needs: with a start of 1 March, a sale of 12
    // February 15:40 moves it to 12 February 00:00 and leaves the end alone.
    if (sale->saleDate() < windowStart(from_)) setFrom(windowStart(sale->saleDate()));
    // Compares with the exact moment in to_, not the end of its day: if to_ is 9:00 today, a sale
    // of 9:30 moves it to the present.
    if (sale->saleDate() > to_) setTo(QDateTime::currentDateTime());
    refresh();
    setSelection(sale->id());
    // Repeated here because setSelection() returns early when this sale was already the selected
    // one; its row still has to be marked and scrolled into view.
    if (const int row = model_->rowOfId(sale->id()); row >= 0) {
        model_->selectRecord(sale);
        table_->scrollTo(model_->index(row, 0));
    }
}

void SalesHistoryView::refresh() {
    const QString query = search_->text().trimmed().toLower();
    std::optional<SaleChannel> channel;
    // A raw value that matches no channel falls back to counter.
    if (channel_->currentIndex() > 0) channel = fromRaw<SaleChannel>(channel_->currentData().toString(), SaleChannel::counter);
    // The predicate outlives this call, so it holds copies of the channel and the needle and does
    // not reach for the widgets. The needle is prepared once for all rows.
    model_->setFilter([channel, needle = TextRules::CaseInsensitiveNeedle(query)](const Sale& s) {
        return passes(s, channel, needle);
    });
}

void SalesHistoryView::showRows() {
    const int shown = model_->rowCount();
    if (shown == 0) {
        // Tells a store without any sale from a window or search that matches none, since widening
        // the dates helps just in the second case.
        if (!context_.store.exists<Sale>(Filter<Sale>())) {
            empty_->setContent(QStringLiteral("cart"), QStringLiteral("No sales yet"),
                               context_.session.can(Permission::recordSales)
                                   ? QStringLiteral("Record counter sales, phone orders and wholesale with Record Sale. "
                                                    "Stock goes down as each sale is saved.")
                                   : QStringLiteral("Sales appear here once they're recorded."));
        } else {
            empty_->setContent(QStringLiteral("calendar"), QStringLiteral("No sales in this period"),
                               QStringLiteral("Widen the dates or clear the search."));
        }
        content_->setCurrentWidget(empty_);
    } else {
        content_->setCurrentWidget(table_);
    }
    // Sums the rows listed after search and channel, not the whole window. The returns are read
    // from the store anew at each call, so the hash holds no pointers from an earlier state.
    summary_->setText(summaryText(model_->records(), returnedBySale()));
    hint_->setVisible(!selection_ && shown > 0);
}

void SalesHistoryView::exportSales() {
    // Taken once, so that the rows written and the count in the message agree.
    const std::vector<Sale*> shown = filtered();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Every row counts its sale's items: the lines are read in one go rather than sale by sale.
    if (shown.size() > 1000) context_.store.fetch<SaleLine>();
    const QByteArray data = ReportCSV::data(QStringLiteral("Sales History"), ReportCSV::period(from_, to_),
                                            context_.store.first<AppSettings>(), csvHeaders(), csvRows(shown, returnedBySale()));
    // The file's content is complete by now, so the save panel opens with the normal cursor. If it
    // gives back no path, the export ends without a message.
    QApplication::restoreOverrideCursor();
    const auto path = FilePanels::saveCSV(QStringLiteral("Sales History"), data);
    if (!path) return;
    banner_->showSuccess(QStringLiteral("Exported ") + QString::number(shown.size()) + QStringLiteral(" sales to ") +
                         QFileInfo(*path).fileName() + QStringLiteral("."));
}

} // namespace vl
