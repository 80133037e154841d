/*
 * Shows the stock movements of a window of days as a table, with a line of sums and a CSV export
 * that both read the table's rows. The filtering is split: the live query holds the movements from
 * the start of the From day on, while the row filter in the model tests the end of the window, the
 * type, the reason and the search. Most controls lead to refresh(), which hands the model a new
 * row filter; the model's refreshed signal then runs showRows(), which chooses between table and
 * empty state and rewrites the sums. A search asked for elsewhere waits on the action bus until
 * takeRequest() consumes it and resets the other filters.
 */
#include "views/stock/StockMovementsView.h"

#include "app/ActionBus.h"
#include "app/SessionStore.h"
#include "components/BannerView.h"
#include "components/EmptyStateView.h"
#include "components/FilterBar.h"
#include "components/Style.h"
#include "models/LiveQuery.h"
#include "models/Models.h"
#include "platform/FilePanels.h"
#include "services/ProductCSVService.h"
#include "utilities/Formatting.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTimeZone>
#include <QVBoxLayout>

#include <array>
#include <chrono>
#include <cmath>


namespace vl {

namespace {

using MovementQuery = LiveQuery<StockMovement>;

// Zero gets no sign, and the minus of a negative number is left to Quantity::format.
QString signedQuantity(double q) { return (q > 0 ? QStringLiteral("+") : QString()) + Quantity::format(q); }

// The user's abbreviated date ("12 Mar 2025") with the short time.
QString whenText(const QDateTime& t) {
    const QLocale locale;
    // The long format is taken for the locale's own order of day, month and year, then shortened:
    // "dddd, d MMMM yyyy" becomes "d MMM yyyy".
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(QStringLiteral("dddd, ")).remove(QStringLiteral("dddd "));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    QString time = locale.timeFormat(QLocale::ShortFormat);
    // For locales whose short time carries seconds; elsewhere this removes nothing.
    time.remove(QStringLiteral(":ss"));
    return locale.toString(t.date(), format) + QStringLiteral(", ") + locale.toString(t.time(), time);
}

QFrame* divider(QWidget* parent, QFrame::Shape shape = QFrame::HLine) {
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// ---- the table -----------------------------------------------------------------------------------

StockMovementModel::StockMovementModel(QObject* parent)
    : LiveTableModel<StockMovement>(
          [] {
              using M = StockMovement;
              const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
              // Sized by the enum and filled by enum value, so the columns stand in the order of
              // Column, not in the order of these lines. A value added to the enum without an
              // entry here would leave a blank column.
              std::vector<TableColumn<M>> c(columnCount_);
              c[when] = {QStringLiteral("When"), [](const M& m) { return whenText(m.timestamp()); }};
              // The key is the instant in seconds, because the shown text doesn't sort by time:
              // "12 Mar 2025" would come before "3 Jan 2025".
              c[when].sortKey = [](const M& m) { return QVariant(m.timestampInstant().secs); };
              c[product] = {QStringLiteral("Product"), [](const M& m) { return m.itemName(); }};
              c[sku] = {QStringLiteral("SKU"), [](const M& m) { return m.sku(); }};
              c[reason] = {QStringLiteral("Reason"), [](const M& m) { return m.reasonText(); }};
              c[change] = {QStringLiteral("Change"), [](const M& m) { return signedQuantity(m.quantityChange()); }, right};
              c[change].sortKey = [](const M& m) { return QVariant(m.quantityChange()); };
              // Red is for changes below zero; a change of exactly 0 is green.
              c[change].foreground = [](const M& m) {
                  return Style::color(m.quantityChange() < 0 ? Style::Color::red : Style::Color::green);
              };
              c[stockAfter] = {QStringLiteral("Stock After"), [](const M& m) { return Quantity::format(m.quantityAfter()); },
                               right};
              c[stockAfter].sortKey = [](const M& m) { return QVariant(m.quantityAfter()); };
              c[unitCost] = {QStringLiteral("Unit Cost"),
                             [](const M& m) { return m.unitCost() ? Currency::format(*m.unitCost()) : QString(); }, right};
              // A movement without a unit cost has an empty cell and an invalid key, which keeps
              // it apart from a real cost of 0.
              c[unitCost].sortKey = [](const M& m) { return m.unitCost() ? QVariant(*m.unitCost()) : QVariant(); };
              c[user] = {QStringLiteral("User"), [](const M& m) { return m.userName(); }};
              c[note] = {QStringLiteral("Note"), [](const M& m) { return m.note(); }};
              // Rows don't wrap, so a long note is cut in its cell; the tool tip gives it in full.
              c[note].toolTip = [](const M& m) { return m.note(); };
              return c;
          }(),
          parent) {}

// ---- filtering, summing, exporting ---------------------------------------------------------------

QDateTime StockMovementsView::windowStart(const QDateTime& from) { return from.date().startOfDay(); }

// The bound is exclusive and covers the whole To day, whatever time it carries: 12 March 15:00
// gives 13 March 00:00. The day is added to the date, not as 24 hours to the time, so days of 23
// or 25 hours at a clock change come out right.
QDateTime StockMovementsView::windowEnd(const QDateTime& to) {
    const QDateTime end = to.date().addDays(1).startOfDay();
    // An invalid date has no start of day; the value then goes back as it came.
    return end.isValid() ? end : to;
}

// The dates in the filter are not looked at here: the query tests the start of the window and
// refresh() the end. A caller with movements from another source has to test them itself.
bool StockMovementsView::passes(const StockMovement& m, const Filter& f) {
    if (f.type && m.type() != *f.type) return false;
    // The movement's reason is optional too, so with a reason picked, a movement that has none
    // fails this test.
    if (f.reason && m.adjustmentReason() != f.reason) return false;
    // refresh() has already trimmed and lowered the search, but filter() returns it as typed, and
    // this function has to give the same answer for both.
    const QString query = f.search.trimmed().toLower();
    if (query.isEmpty()) return true;
    // Compared without case rather than on lower-cased copies: this runs for every movement of the
    // window at every keystroke.
    if (m.sku().contains(query, Qt::CaseInsensitive) || m.userName().contains(query, Qt::CaseInsensitive) ||
        m.note().contains(query, Qt::CaseInsensitive) || m.productName().contains(query, Qt::CaseInsensitive) ||
        m.variantLabel().contains(query, Qt::CaseInsensitive))
        return true;
    // The item name is the product name, then " (", the label and ")": a trimmed query found across
    // those parts holds a bracket, so only then is the name put together.
    if (!query.contains(u'(') && !query.contains(u')')) return false;
    // For example "shirt (red" is found in "Shirt (Red)", though neither the product name nor the
    // label holds it alone.
    return m.itemName().contains(query, Qt::CaseInsensitive);
}

// The entry at index 0 of each picker is the "All" one and has no data, so it leaves the optional
// empty. The search is the raw text, and the dates are as picked, not yet widened to whole days.
StockMovementsView::Filter StockMovementsView::filter() const {
    Filter f;
    f.search = search_->text();
    if (type_->currentIndex() > 0) f.type = fromRaw<MovementType>(type_->currentData().toString());
    if (reason_->currentIndex() > 0) f.reason = fromRaw<AdjustmentReason>(reason_->currentData().toString());
    f.from = from_;
    f.to = to_;
    return f;
}

// Ins and outs are summed apart so that they don't cancel out: +40, -5 and -2.5 give 40 in and
// -7.5 out. A change of 0 counts as a movement but adds to neither sum.
QString StockMovementsView::summaryText(const std::vector<StockMovement*>& movements) {
    double in = 0;
    double out = 0;
    for (const StockMovement* m : movements) {
        if (m->quantityChange() > 0) in += m->quantityChange();
        if (m->quantityChange() < 0) out += m->quantityChange();
    }
    return QString::number(movements.size()) + QStringLiteral(" movements \u00B7 ") + signedQuantity(in) +
           QStringLiteral(" in, ") + Quantity::format(out) + QStringLiteral(" out");
}

namespace {

// "yyyy-MM-ddTHH:mm:ss" in UTC, written directly: QDateTime::toString reads its format at every call,
// and an export writes one stamp per movement.
QString utcStamp(Instant at) {
    using namespace std::chrono;
    // Rounded to whole milliseconds before the cut to seconds, so a double just short of a second
    // isn't written as the second before: 59.99999999 becomes 60000 ms and then 60 s.
    const qint64 ms = qint64(std::llround(at.secs * 1000.0));
    // Rounds down on both sides of 1970, where plain integer division would round towards zero: -1
    // ms gives -1 s, -1000 ms gives -1 s and -1001 ms gives -2 s.
    const qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const sys_days day = floor<days>(sys_seconds(seconds(secs)));
    const year_month_day ymd(day);
    // The day was rounded down as well, so this lies between 0 and 86399 even before 1970: second
    // -1 falls on day -1 and leaves 86399, which is 23:59:59.
    const qint64 ofDay = secs - qint64(duration_cast<seconds>(day.time_since_epoch()).count());
    const int fields[] = {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())),
                          int(ofDay / 3600), int(ofDay / 60 % 60), int(ofDay % 60)};
    char16_t buf[19];
    auto put = [&buf](int pos, int value, int width) {
        // Writes the digits from right to left and pads with zeros, so 7 in width 2 gives "07".
        // Digits beyond the width are dropped, so the year has to lie between 0 and 9999.
        for (int i = width - 1; i >= 0; --i, value /= 10) buf[pos + i] = char16_t(u'0' + value % 10);
    };
    put(0, fields[0], 4);
    buf[4] = u'-';
    put(5, fields[1], 2);
    buf[7] = u'-';
    put(8, fields[2], 2);
    buf[10] = u'T';
    put(11, fields[3], 2);
    buf[13] = u':';
    put(14, fields[4], 2);
    buf[16] = u':';
    put(17, fields[5], 2);
    // The length must be passed because the buffer has no terminating null. QString copies the
    // characters, so the buffer may end with the function.
    return QString(reinterpret_cast<const QChar*>(buf), 19);
}

} // namespace

// Each row adds its twelve fields in the order of the headers, and nothing here checks the match:
// a new column has to go in at the same place in both. The rows keep the order of the list passed
// in.
QByteArray StockMovementsView::csvData(const std::vector<StockMovement*>& movements) {
    static const QStringList headers = {"Date", "Product", "Variant", "SKU",       "Type", "Reason",
                                        "Change", "Before", "After", "Unit Cost", "User", "Note"};
    ProductCSVService::CSVWriter out(headers, qsizetype(movements.size()) * 100);
    // Titles made once, shared by every row (QString is implicitly shared).
    std::array<QString, EnumInfo<MovementType>::count> typeTitles;
    // Both title arrays are indexed by the enum's value, which requires enumerators numbered from
    // 0 without gaps.
    for (MovementType t : allCases<MovementType>()) typeTitles[size_t(t)] = title(t);
    std::array<QString, EnumInfo<AdjustmentReason>::count> reasonTitles;
    for (AdjustmentReason r : allCases<AdjustmentReason>()) reasonTitles[size_t(r)] = title(r);
    for (const StockMovement* m : movements) {
        const auto reason = m->adjustmentReason();
        // Written in UTC, so the file doesn't depend on the time zone of the machine that exports
        // it.
        out.add(utcStamp(m->timestampInstant()));
        out.add(m->productName());
        out.add(m->variantLabel());
        out.add(m->sku());
        out.add(typeTitles[size_t(m->type())]);
        // A missing reason still adds an empty field; skipping it would shift the rest of the row
        // one column to the left. The unit cost below works the same way.
        out.add(reason ? reasonTitles[size_t(*reason)] : QString());
        out.add(Quantity::format(m->quantityChange()));
        out.add(Quantity::format(m->quantityBefore()));
        out.add(Quantity::format(m->quantityAfter()));
        out.add(m->unitCost() ? Fixed::twoDecimals(*m->unitCost()) : QString());
        out.add(m->userName());
        out.add(m->note());
        out.endRow();
    }
    return out.take();
}

// ---- the screen ------------------------------------------------------------------------------------

StockMovementsView::StockMovementsView(const AppContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("stockMovementsView"));
    setWindowTitle(QStringLiteral("Stock Movements"));
    const QDateTime now = QDateTime::currentDateTime();
    // The window opens 30 days back, at the start of that day: on 31 March it begins on 1 March at
    // midnight.
    from_ = now.addDays(-30).date().startOfDay();
    to_ = now;
    using Q = vl::Filter<StockMovement>;
    // Must exist before takeRequest() runs, since that may call setFrom(), which uses the query
    // without a check. The alias names vl::Filter in full because plain Filter is the view's own
    // struct here.
    query_ = new MovementQuery(context_.store, Q::ge(StockMovement::F::timestamp, windowStart(from_)),
                                    {descending<StockMovement>(StockMovement::F::timestamp)}, EntitySet{}, this);
    build();
    connect(&context_.actions, &ActionBus::movementSearchRequestChanged, this, &StockMovementsView::takeRequest);
    // Follows changes of permission while the view is open; the state at the start is set where
    // the buttons are made.
    connect(&context_.session, &SessionStore::permissionsChanged, this, [this] {
        adjust_->setVisible(context_.session.can(Permission::adjustStock));
        receive_->setVisible(context_.session.can(Permission::receiveStock));
    });
    // Picks up a request set before this view existed, for which its signal connection came too
    // late.
    takeRequest();
    // takeRequest() refreshes only if a request was waiting, so this call makes sure that the
    // model has a row filter in either case.
    refresh();
    // The row filter first, so the first rows read are the ones shown; the query's own changes reach
    // the model directly, and the screen follows the rows.
    model_->setQuery(query_);
    // Connected after the first rows were read, which is why showRows() is called once by hand
    // below.
    connect(model_, &LiveTableModelBase::refreshed, this, &StockMovementsView::showRows);
    showRows();
}

void StockMovementsView::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildFilterBar());
    column->addWidget(divider(this));

    banner_ = new BannerView(this);
    banner_->setObjectName(QStringLiteral("banner"));
    column->addWidget(banner_);

    column->addWidget(buildTable(), 1);
    column->addWidget(divider(this));

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("summaryLine"));
    summary_->setFont(Style::font(Style::TextStyle::caption));
    summary_->setContentsMargins(12, 6, 12, 6);
    Style::setTextColor(summary_, Style::secondaryText(this));
    column->addWidget(summary_);
}

// The search and the two pickers on the first line; the dates, Export and the stock buttons on the second.
QWidget* StockMovementsView::buildFilterBar() {
    filterBar_ = new FilterBar(2, this);
    search_ = filterBar_->addSearch(QStringLiteral("Search product, SKU, user or note"));
    type_ = new QComboBox(filterBar_);
    type_->setObjectName(QStringLiteral("typePicker"));
    type_->setAccessibleName(QStringLiteral("Type"));
    type_->addItem(QStringLiteral("All Types"));
    // The raw value travels as the item's data, and filter() turns it back into the enum; the
    // title is for display alone.
    for (MovementType t : allCases<MovementType>()) type_->addItem(title(t), rawValue(t));
    filterBar_->add(type_);
    reason_ = new QComboBox(filterBar_);
    reason_->setObjectName(QStringLiteral("reasonPicker"));
    reason_->setAccessibleName(QStringLiteral("Reason"));
    reason_->addItem(QStringLiteral("All Reasons"));
    for (AdjustmentReason r : allCases<AdjustmentReason>()) reason_->addItem(title(r), rawValue(r));
    filterBar_->add(reason_);

    filterBar_->addDates(from_, to_);
    filterBar_->addExport(QStringLiteral("Export these movements to a CSV file for Excel"));
    adjust_ = new QPushButton(QStringLiteral("Adjust Stock"), filterBar_);
    adjust_->setObjectName(QStringLiteral("adjustStockButton"));
    adjust_->setIcon(Style::icon(QStringLiteral("plusminus.circle")));
    adjust_->setToolTip(QStringLiteral("Adjust Stock (Ctrl+J)"));
    adjust_->setVisible(context_.session.can(Permission::adjustStock));
    filterBar_->add(adjust_);
    receive_ = new QPushButton(QStringLiteral("Receive Stock"), filterBar_);
    receive_->setObjectName(QStringLiteral("receiveStockButton"));
    Style::makeProminent(receive_, QStringLiteral("arrow.down.to.line.circle"));
    receive_->setToolTip(QStringLiteral("Receive Stock (Ctrl+R)"));
    receive_->setDefault(true);
    receive_->setVisible(context_.session.can(Permission::receiveStock));
    filterBar_->add(receive_);
    // Has to come after the pickers are filled. Adding the first item moves a combo box from index
    // -1 to 0 and emits currentIndexChanged, and refresh() would then use model_, which
    // buildTable() hasn't made yet.
    connectControls();
    return filterBar_;
}

// The movements, or the empty state when there are none to show.
QWidget* StockMovementsView::buildTable() {
    content_ = new QStackedWidget(this);
    empty_ = new EmptyStateView(QStringLiteral("arrow.left.arrow.right"), QString(), QString(), content_);
    empty_->setObjectName(QStringLiteral("emptyState"));
    model_ = new StockMovementModel(this);
    table_ = new QTableView(content_);
    table_->setTabKeyNavigation(false);   // Tab moves on to the next control, as in any form
    table_->setObjectName(QStringLiteral("movementsTable"));
    table_->setAccessibleName(QStringLiteral("Stock Movements"));
    model_->attachTo(table_);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The table doesn't sort by itself, so the rows keep the query's order, newest first.
    table_->setSortingEnabled(false);
    table_->setAlternatingRowColors(true);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    QHeaderView* header = table_->horizontalHeader();
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    // Eight widths for nine columns, in the order of the Column enum: the last one, Note,
    // stretches over what is left and needs none.
    const int ideal[] = {140, 220, 90, 205, 60, 70, 70, 110};
    header->setMinimumSectionSize(50);
    // The date and time are never cut: the When column is at least as wide as a long one in this locale.
    const int whenWidth = table_->fontMetrics().horizontalAdvance(whenText(QDateTime(QDate(2000, 12, 28), QTime(23, 58)))) + 16;
    for (int c = 0; c < 8; ++c) {
        header->resizeSection(c, c == 0 ? std::max(ideal[c], whenWidth) : ideal[c]);
        header->setSectionResizeMode(c, QHeaderView::Interactive);
    }
    content_->addWidget(empty_);
    content_->addWidget(table_);
    return content_;
}

void StockMovementsView::connectControls() {
    connect(filterBar_, &FilterBar::searchEdited, this, &StockMovementsView::refresh);
    connect(type_, &QComboBox::currentIndexChanged, this, &StockMovementsView::refresh);
    connect(reason_, &QComboBox::currentIndexChanged, this, &StockMovementsView::refresh);
    connect(filterBar_, &FilterBar::fromPicked, this, &StockMovementsView::setFrom);
    connect(filterBar_, &FilterBar::toPicked, this, &StockMovementsView::setTo);
    connect(filterBar_, &FilterBar::exportRequested, this, &StockMovementsView::exportMovements);
    connect(adjust_, &QPushButton::clicked, this, [this] {
        // Asked again at the click, so the action doesn't rest on the button's visibility alone.
        // The view opens nothing itself; it only raises a request on the action bus.
        if (context_.session.can(Permission::adjustStock)) context_.actions.bumpAdjustRequest();
    });
    connect(receive_, &QPushButton::clicked, this, [this] {
        if (context_.session.can(Permission::receiveStock)) context_.actions.bumpReceiveRequest();
    });
}

// Needs no refresh(), because the model's row filter doesn't test the start of the window.
// lastFilter_ still holds the old start, so the next refresh() sees a difference and tests all
// rows again instead of narrowing.
void StockMovementsView::setFrom(const QDateTime& from) {
    from_ = from;
    filterBar_->showFrom(from);
    using Q = vl::Filter<StockMovement>;
    // The query tells the model at once; the rest of the filter is unchanged.
    query_->setFilter(Q::ge(StockMovement::F::timestamp, windowStart(from_)));
}

void StockMovementsView::setTo(const QDateTime& to) {
    to_ = to;
    filterBar_->showTo(to);
    // The query knows nothing of the window's end, so a new one takes effect through a new row
    // filter.
    refresh();
}

void StockMovementsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A second way in for a request, beside the bus's signal; without one waiting, the call
    // returns at once.
    takeRequest();
}

void StockMovementsView::takeRequest() {
    const std::optional<QString> request = context_.actions.movementSearchRequest();
    if (!request) return;
    // Cleared before anything else happens: should this emit the change signal, the nested call
    // finds no request and returns.
    context_.actions.setMovementSearchRequest(std::nullopt);
    // Holds back the signals of the three controls, so that refresh() doesn't run on a half-reset
    // filter; the one call at the end covers all the changes.
    const QSignalBlocker b1(search_), b2(type_), b3(reason_);
    search_->setText(*request);
    type_->setCurrentIndex(0);
    reason_->setCurrentIndex(0);
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime defaultStart = now.addDays(-30).date().startOfDay();
    to_ = now;
    filterBar_->showTo(now);
    // Moves the start back but not forward. On 31 March the default start is 1 March: a window
    // from 20 March is widened to it, while one from 1 January stays as it is.
    if (from_ > defaultStart) setFrom(defaultStart);
    refresh();
}

void StockMovementsView::refresh() {
    Filter f = filter();
    f.search = f.search.trimmed().toLower();   // once, not once per movement
    // Worked out once, then captured by value together with the filter, since the model goes on
    // using the row filter after this method has returned.
    const Instant end = Instant::from(windowEnd(f.to));
    // A letter typed onto the last search only narrows it: while no movement has changed since, the
    // model tests only the movements it lists.
    const Filter* last = lastFilter_ ? &*lastFilter_ : nullptr;
    // What matches the longer text also matches the shorter one inside it, so going from "sh" to
    // "shi" narrows, while going back doesn't. An empty last search is contained in any text, so
    // the first letter typed narrows as well. Another type, reason or date means a full pass.
    const bool narrows = last && f.search.contains(last->search) && last->type == f.type && last->reason == f.reason &&
                         last->from == f.from && last->to == f.to;
    // Stored only now, because last points into lastFilter_ and the comparison above still needed
    // the old values.
    lastFilter_ = f;
    // The query holds only the movements from the window's start on; the rest of the window is tested here.
    model_->setFilter([f, end](const StockMovement& m) { return m.timestampInstant() < end && passes(m, f); }, narrows);
}

void StockMovementsView::showRows() {
    const int shown = model_->rowCount();
    if (shown == 0) {
        // The count in the store, not that of the rows, tells a journal without entries from a
        // filter that lets nothing through.
        if (context_.store.count<StockMovement>() == 0) {
            empty_->setContent(QStringLiteral("arrow.left.arrow.right"), QStringLiteral("No stock movements yet"),
                               QStringLiteral("Opening stock, deliveries and adjustments appear here, each with its "
                                              "reason, time and user."));
        } else {
            empty_->setContent(QStringLiteral("calendar"), QStringLiteral("Nothing in this period"),
                               QStringLiteral("Widen the dates or clear the filters."));
        }
        content_->setCurrentWidget(empty_);
    } else {
        content_->setCurrentWidget(table_);
    }
    summary_->setText(summaryText(model_->records()));
}

void StockMovementsView::exportMovements() {
    // The file's rows and the number in the banner come from this one list. The CSV is complete
    // before the save panel opens, so movements recorded in the meantime don't change it.
    const std::vector<StockMovement*> shown = filtered();
    const auto path = FilePanels::saveCSV(QStringLiteral("Stock Movements"), csvData(shown));
    if (!path) return;
    banner_->showSuccess(QStringLiteral("Exported ") + QString::number(shown.size()) + QStringLiteral(" movements to ") +
                         QFileInfo(*path).fileName() + QStringLiteral("."));
}

} // namespace vl
