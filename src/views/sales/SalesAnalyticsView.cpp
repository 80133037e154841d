/*
 * Shows sales figures for a range of dates, grouped by product, category, customer or day, as
 * tiles, a table and a CSV export. Changes of grouping, dates or stored records lead to
 * recompute(), which works the figures out at once when the view is visible and otherwise marks
 * them pending until it is shown or rows() is called. compute() fills the rows, total and sale
 * count, and showFigures() puts them on screen. Typed dates first wait on a short timer, which
 * recompute() and rows() both stop. The table model points into the stored rows, so it must be
 * refilled whenever they are replaced.
 */
#include "views/sales/SalesAnalyticsView.h"

#include "components/AccessibleRoles.h"
#include "components/BannerView.h"
#include "components/EmptyStateView.h"
#include "components/LabelledDate.h"
#include "components/Style.h"
#include "components/TwoLineDelegate.h"
#include "models/Models.h"
#include "models/Sales.h"
#include "models/Store.h"
#include "platform/FilePanels.h"
#include "services/ReportCSV.h"
#include "utilities/Formatting.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDateEdit>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vl {

using SalesAnalytics::Grouping;
using SalesAnalytics::Row;

namespace {

// How long a date must stand still before its figures are worked out: longer than the pause between
// the repeats of a held key or the keys of a typed year, short enough to feel immediate.
constexpr int kDateSettleMs = 250;

// A tile: title, value and note on a softly filled rounded panel.
class Tile final : public QFrame {
public:
    Tile(const QString& title, QWidget* parent) : QFrame(parent) {
        setObjectName(QStringLiteral("tile:") + title);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(3);
        auto* t = new QLabel(title, this);
        t->setFont(Style::font(Style::TextStyle::caption));
        Style::setTextColor(t, Style::secondaryText(this));
        value = new QLabel(this);
        value->setObjectName(QStringLiteral("tileValue"));
        value->setFont(Style::font(Style::TextStyle::title3, QFont::DemiBold));
        // A single space instead of an empty text keeps the height of the note line, so tiles with
        // and without a note line up.
        note = new QLabel(QStringLiteral(" "), this);
        note->setObjectName(QStringLiteral("tileNote"));
        note->setFont(Style::font(Style::TextStyle::caption2));
        Style::setTextColor(note, Style::secondaryText(this));
        // With no minimum width and an ignored width hint, a long amount cannot widen its tile.
        // The tiles stay equal through the equal stretch they are given in the row.
        for (QLabel* l : {t, value, note}) {
            l->setMinimumWidth(0);
            l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            column->addWidget(l);
        }
    }
    // Public because the view collects both labels when it makes the tiles and later writes the
    // figures straight into them.
    QLabel* value;
    QLabel* note;

protected:
    // The base class is not called, so no frame is drawn, just the fill. Its colour comes from the
    // palette at each paint and so follows a change of theme.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath panel;
        panel.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(panel, Style::withAlpha(palette().color(QPalette::Mid), 0.25));
    }
};

} // namespace

// The same words also form the title of the export, so a change here changes the name offered for
// the CSV file.
QString SalesAnalyticsView::pickerTitle(Grouping g) {
    switch (g) {
    case Grouping::product: return QStringLiteral("By Product");
    case Grouping::category: return QStringLiteral("By Category");
    case Grouping::customer: return QStringLiteral("By Customer");
    case Grouping::day: return QStringLiteral("By Day");
    }
    return {};
}

// Heads the first column both in the table and in the exported file.
QString SalesAnalyticsView::columnTitle(Grouping g) {
    switch (g) {
    case Grouping::product: return QStringLiteral("Product");
    case Grouping::category: return QStringLiteral("Category");
    case Grouping::customer: return QStringLiteral("Customer");
    case Grouping::day: return QStringLiteral("Date");
    }
    return {};
}

QString SalesAnalyticsView::noun(Grouping g) {
    switch (g) {
    case Grouping::product: return QStringLiteral("products");
    case Grouping::category: return QStringLiteral("categories");
    case Grouping::customer: return QStringLiteral("customers");
    case Grouping::day: return QStringLiteral("days");
    }
    return {};
}

// The dates are set first, since the fields are filled from them. The closing recompute() normally
// just marks the figures as pending, because a view under construction is not visible yet.
SalesAnalyticsView::SalesAnalyticsView(const AppContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("salesAnalyticsView"));
    const QDateTime now = QDateTime::currentDateTime();
    to_ = now;
    // Today counts as one of the days, so going back 29 gives 30 days: on 30 June the range starts
    // on 1 June at the start of the day.
    from_ = now.addDays(-29).date().startOfDay();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Controls: the grouping picker, the dates and the Period menu keep their spacing; when the row
    // is too narrow for all of them the dates and the menu go to a line under the picker.
    auto* controlLines = new QVBoxLayout;
    controlLines->setContentsMargins(12, 12, 12, 12);
    controlLines->setSpacing(8);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(12);
    controlsLine_ = controls;
    rangeLine_ = new QHBoxLayout;
    rangeLine_->setSpacing(12);
    controlLines->addLayout(controls);
    controlLines->addLayout(rangeLine_);
    range_ = new QWidget(this);
    range_->setObjectName(QStringLiteral("rangeControls"));
    auto* rangeRow = new QHBoxLayout(range_);
    rangeRow->setContentsMargins(0, 0, 0, 0);
    rangeRow->setSpacing(12);
    auto* segments = new QWidget(this);
    segments->setObjectName(QStringLiteral("groupPicker"));
    segments->setAccessibleName(QStringLiteral("Group"));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    groups_ = new QButtonGroup(this);
    // Each button's id is the number of its grouping, which lets the click handler turn the id
    // straight back into a grouping and setGrouping() find the button again.
    for (Grouping g : SalesAnalytics::allGroupings) {
        auto* b = new QPushButton(pickerTitle(g), segments);
        b->setObjectName(QStringLiteral("group:") + SalesAnalytics::rawValue(g));
        b->setCheckable(true);
        b->setChecked(g == grouping_);
        b->setMinimumHeight(28);
        groups_->addButton(b, int(g));
        segmentRow->addWidget(b);
    }
    markAsSegments(groups_->buttons());
    // idClicked comes from clicks and not from setChecked(), so setGrouping() can check the button
    // itself without being called a second time.
    connect(groups_, &QButtonGroup::idClicked, this, [this](int id) { setGrouping(Grouping(id)); });
    controls->addWidget(segments);
    auto addDate = [&](const QString& text, const char* name) {
        const LabelledDate date = makeLabelledDate(text, name, range_);
        date.edit->setMinimumHeight(28);
        // A label sits by its own picker, further from the next label.
        auto* pair = new QHBoxLayout;
        pair->setSpacing(6);
        pair->addWidget(date.label);
        pair->addWidget(date.edit);
        rangeRow->addLayout(pair);
        return date.edit;
    };
    fromEdit_ = addDate(QStringLiteral("From"), "fromDate");
    toEdit_ = addDate(QStringLiteral("To"), "toDate");
    // Filled before dateChanged is connected, so setting the first dates does not start the settle
    // timer.
    fromEdit_->setDate(from_.date());
    toEdit_->setDate(to_.date());
    // A date stepped or typed key by key (a year back per Down key) is worked out once it has settled:
    // a short moment after the last key, or at once when the field is left.
    dateSettle_ = new QTimer(this);
    dateSettle_->setObjectName(QStringLiteral("dateSettleTimer"));
    dateSettle_->setSingleShot(true);
    dateSettle_->setInterval(kDateSettleMs);
    connect(dateSettle_, &QTimer::timeout, this, &SalesAnalyticsView::recompute);
    // A date equal to the stored one is ignored. Otherwise the start is stored right away, but the
    // figures wait: each further change restarts the timer, so a run of key presses ends in one
    // calculation.
    connect(fromEdit_, &QDateEdit::dateChanged, this, [this](QDate d) {
        if (d == from_.date()) return;
        from_ = d.startOfDay();
        dateSettle_->start();
    });
    connect(toEdit_, &QDateEdit::dateChanged, this, [this](QDate d) {
        if (d == to_.date()) return;
        // Only the day is replaced and the time of day kept. compute() widens the range to whole
        // days for its sale count, so that time does not cut off sales made late on the last day
        // there.
        to_ = QDateTime(d, to_.time());
        dateSettle_->start();
    });
    for (QDateEdit* edit : {fromEdit_, toEdit_})
        connect(edit, &QDateEdit::editingFinished, this, &SalesAnalyticsView::settleDates);
    auto* period = new QToolButton(range_);
    period->setObjectName(QStringLiteral("periodMenu"));
    period->setText(QStringLiteral("Period"));
    period->setPopupMode(QToolButton::InstantPopup);
    period->setMinimumHeight(28);
    auto* menu = new QMenu(period);
    // The number is how many days to go back from today, one less than the days covered: 0 is
    // today alone and 6 gives seven days.
    menu->addAction(QStringLiteral("Today"), this, [this] { setDays(0); });
    menu->addAction(QStringLiteral("Last 7 Days"), this, [this] { setDays(6); });
    menu->addAction(QStringLiteral("Last 30 Days"), this, [this] { setDays(29); });
    menu->addAction(QStringLiteral("This Month"), this, &SalesAnalyticsView::setThisMonth);
    period->setMenu(menu);
    rangeRow->addWidget(period);
    // The range starts on the upper line at position 1, right after the picker. placeRange() puts
    // it back at that same position, so something inserted before it would have to be matched
    // there.
    controls->addWidget(range_);
    controls->addStretch(1);
    rangeLine_->addStretch(1);
    auto* exportButton = new QPushButton(QStringLiteral("Export"), this);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    exportButton->setIcon(Style::icon(QStringLiteral("square.and.arrow.up")));
    exportButton->setToolTip(QStringLiteral("Export this table to a CSV file for Excel"));
    exportButton->setMinimumHeight(28);
    connect(exportButton, &QPushButton::clicked, this, &SalesAnalyticsView::exportTable);
    controls->addWidget(exportButton);
    column->addLayout(controlLines);

    // Tiles.
    auto* tiles = new QHBoxLayout;
    tiles->setContentsMargins(12, 0, 12, 10);
    tiles->setSpacing(12);
    // The order is fixed by showFigures(), which writes to the tiles by position: 0 is the sale
    // count, 3 the profit and 4 the returns. A new or moved tile has to be changed in both places.
    for (const char* t : {"Sales", "Net Sales (ex tax)", "Tax", "Profit", "Returns"}) {
        auto* tile = new Tile(QString::fromUtf8(t), this);
        tileValues_ << tile->value;
        tileNotes_ << tile->note;
        tiles->addWidget(tile, 1);
    }
    column->addLayout(tiles);
    column->addWidget(Style::divider(this));

    banner_ = new BannerView(this);
    banner_->setObjectName(QStringLiteral("banner"));
    column->addWidget(banner_);

    content_ = new QStackedWidget(this);
    content_->setObjectName(QStringLiteral("analyticsContent"));
    auto* empty = new EmptyStateView(QStringLiteral("chart.bar"), QStringLiteral("No sales in this period"),
                                     QStringLiteral("Choose other dates, or record a sale."), content_);
    empty->setObjectName(QStringLiteral("emptyState"));
    table_ = new QTableView(content_);
    table_->setObjectName(QStringLiteral("analyticsTable"));
    table_->setAccessibleName(QStringLiteral("Sales figures"));
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setTabKeyNavigation(false);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(false);
    // Draws the second line of the first column from the caption role, which makeModel() supplies
    // for rows that have a detail.
    table_->setItemDelegateForColumn(0, new TwoLineDelegate(table_));
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setHighlightSections(false);
    // The order sets the page numbers used in showFigures(): 0 is the empty state and 1 the table.
    content_->addWidget(empty);
    content_->addWidget(table_);
    column->addWidget(content_, 1);
    column->addWidget(Style::divider(this));
    footer_ = new QLabel(this);
    footer_->setObjectName(QStringLiteral("footerLine"));
    footer_->setFont(Style::font(Style::TextStyle::caption));
    footer_->setContentsMargins(12, 6, 12, 6);
    footer_->setMinimumWidth(0);
    footer_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Style::setTextColor(footer_, Style::secondaryText(this));
    column->addWidget(footer_);

    // The figures follow the stored sales and returns; the cache answers at once when nothing moved.
    connect(&context_.store, &Store::changed, this, [this](const ChangeSet& changes) {
        // These are the same five kinds of record whose generations compute() compares. A kind
        // added in one place is needed in the other, or changes to it would go unnoticed.
        if (!changes.touches(Entity::Sale) && !changes.touches(Entity::SaleLine) && !changes.touches(Entity::SaleReturn) &&
            !changes.touches(Entity::SaleReturnLine) && !changes.touches(Entity::Customer))
            return;
        // A burst of changes leads to one recalculation on the next turn of the event loop. The
        // flag is cleared before the work, so later changes can queue again.
        if (queued_) return;
        queued_ = true;
        QTimer::singleShot(0, this, [this] {
            queued_ = false;
            recompute();
        });
    });
    recompute();
}

// The QWidget base deletes the fields after this class's own part has been destroyed, so their
// signals have to be cut here, before a slot could run on members that are gone.
SalesAnalyticsView::~SalesAnalyticsView() {
    // A focused date field says its editing finished as it goes with the screen: nothing to work out then.
    for (QDateEdit* edit : {fromEdit_, toEdit_}) edit->disconnect(this);
}

// Checking the button keeps the picker in step when the grouping is set from code and not by a
// click; the group is exclusive, so the previous button is released.
void SalesAnalyticsView::setGrouping(Grouping g) {
    grouping_ = g;
    if (auto* b = groups_->button(int(g))) b->setChecked(true);
    recompute();
}

void SalesAnalyticsView::setRange(const QDateTime& from, const QDateTime& to) {
    from_ = from;
    to_ = to;
    // Without the blockers the fields would report their new dates one at a time and start the
    // settle timer for a range that is worked out at the end of this method anyway. They last
    // until it returns.
    const QSignalBlocker b1(fromEdit_), b2(toEdit_);
    fromEdit_->setDate(from_.date());
    toEdit_->setDate(to_.date());
    recompute();
}

// Ends at the present moment and begins at the start of the day that many days back. With 6 on 10
// June the range starts on 4 June, seven days in all.
void SalesAnalyticsView::setDays(int days) {
    const QDateTime now = QDateTime::currentDateTime();
    setRange(now.addDays(-days).date().startOfDay(), now);
}

void SalesAnalyticsView::setThisMonth() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate first(now.date().year(), now.date().month(), 1);
    setRange(first.isValid() ? first.startOfDay() : now, now);
}

// The timer runs only while a changed date is waiting, so leaving a field without a change does
// nothing. When one is waiting, recompute() stops the timer, and the figures are not worked out a
// second time.
void SalesAnalyticsView::settleDates() {
    if (dateSettle_->isActive()) recompute();
}

// Unlike recompute() this calculates even while the view is hidden, since the caller needs the
// figures now. The reference is to the view's own rows, which the next calculation replaces, so it
// should not be held on to.
const std::vector<Row>& SalesAnalyticsView::rows() {
    // Whoever asks for the figures asks for those of the dates in the fields.
    if (dateSettle_->isActive()) {
        dateSettle_->stop();
        pending_ = true;
    }
    if (pending_) compute();
    return rows_;
}

void SalesAnalyticsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeRange();
}

void SalesAnalyticsView::placeRange() {
    // Everything on one line needs the picker, the range, the Export button, their gaps and the margins.
    int oneLine = controlsLine_->contentsMargins().left() + controlsLine_->contentsMargins().right() + 24;
    // The range is left out of the loop, as it may be on either line, and is added once below; the
    // stretch has no widget and adds nothing. With a picker of 400, an Export button of 90, a
    // range of 380 and gaps of 12 the sum is 24 + 412 + 102 + 392 = 930, so a view 929 wide uses
    // two lines.
    for (int i = 0; i < controlsLine_->count(); ++i)
        if (QWidget* w = controlsLine_->itemAt(i)->widget(); w && w != range_) oneLine += w->sizeHint().width() + controlsLine_->spacing();
    oneLine += range_->sizeHint().width() + controlsLine_->spacing();
    const bool beside = width() >= oneLine;
    const bool isBeside = controlsLine_->indexOf(range_) >= 0;
    // Most resizes change nothing and end here. Moving the range only when its line changes avoids
    // a new layout pass at each step of a drag.
    if (beside == isBeside) return;
    if (beside) {
        rangeLine_->removeWidget(range_);
        controlsLine_->insertWidget(1, range_);
    } else {
        controlsLine_->removeWidget(range_);
        rangeLine_->insertWidget(0, range_);
    }
}

// Catches up on work put off while the view was hidden. If nothing was asked for in the meantime,
// the table stays as it was.
void SalesAnalyticsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (pending_) compute();
}

void SalesAnalyticsView::recompute() {
    // Whatever asks now works out the dates the fields hold, so a date waiting to settle is done with.
    dateSettle_->stop();
    // A tab made and given its period before it is shown works out only the period it shows.
    if (!isVisible()) {
        pending_ = true;
        return;
    }
    compute();
}

// Runs whether or not the view is visible; recompute() makes that choice. The pending mark is
// cleared first, so the early return below also counts as up to date.
void SalesAnalyticsView::compute() {
    pending_ = false;
    // Asked again with nothing changed (a redraw, the same grouping picked again), the figures and the
    // table stay as they are.
    Store& store = context_.store;
    const std::array<quint64, 5> generations{store.generation(Entity::Sale), store.generation(Entity::SaleLine),
                                             store.generation(Entity::SaleReturn), store.generation(Entity::SaleReturnLine),
                                             store.generation(Entity::Customer)};
    // The dates are compared with their time of day. Choosing Today at 10:00 and again at 10:05
    // gives two different ends, so the second choice passes this check and goes on to the shared
    // cache.
    if (shownKey_ && shownKey_->generations == generations && shownKey_->from == from_ && shownKey_->to == to_ &&
        shownKey_->grouping == grouping_)
        return;
    shownKey_ = ShownKey{generations, from_, to_, grouping_};
    // The start is included and the end is not, so the whole last day counts: 1 to 30 June runs
    // from the start of 1 June up to, but not including, the start of 1 July.
    const QDateTime start = from_.date().startOfDay();
    QDateTime end = to_.date().addDays(1).startOfDay();
    // A day past the last one that can be represented has no valid start, and the end as given is
    // used instead.
    if (!end.isValid()) end = to_;
    // Only the period's records are read, through the store's date filters, and by product or
    // category not even the sale lines: the store adds them up.
    // Kept for every analytics tab: one made again over the same period with nothing changed reads nothing.
    static SalesAnalytics::Cache shared;
    rows_ = shared.rows(store, from_, to_, grouping_);
    total_ = SalesAnalytics::total(rows_);
    // Counted in the store and not summed from the rows, because a sale with several products
    // belongs to several rows and would be counted more than once.
    saleCount_ = store.count<Sale>(Filter<Sale>::ge(Sale::F::saleDate, start) && Filter<Sale>::lt(Sale::F::saleDate, end));
    showFigures();
    emit figuresComputed();
}

// Makes a new model for the present grouping, because the first column's title and the row height
// depend on it. Column widths start afresh with it.
void SalesAnalyticsView::makeModel() {
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    using C = TableColumn<const Row>;
    auto* made = new LiveTableModel<const Row>(
        std::vector<C>{
            {columnTitle(grouping_), [](const Row& r) { return r.key; }, Qt::AlignLeft | Qt::AlignVCenter,
             [](const Row& r) { return r.detail.isEmpty() ? r.key : r.key + QStringLiteral(" \u00B7 ") + r.detail; }, {}, {},
             std::nullopt, [](const Row& r, int role) -> QVariant {
                 // The detail goes out under the delegate's caption role, and other roles get an
                 // empty value here. The detail also appears after the key in the text with the
                 // dot above.
                 if (role == TwoLineDelegate::captionRole && !r.detail.isEmpty()) return r.detail;
                 return {};
             }},
            {QStringLiteral("Qty Sold"), [](const Row& r) { return Quantity::format(r.quantitySold); }, right},
            {QStringLiteral("Returned"),
             [](const Row& r) { return r.quantityReturned > 0 ? Quantity::format(r.quantityReturned) : QString(); }, right},
            {QStringLiteral("Net Sales"), [](const Row& r) { return Currency::format(r.netSales()); }, right},
            {QStringLiteral("Tax"), [](const Row& r) { return Currency::format(r.tax); }, right},
            {QStringLiteral("Cost"), [](const Row& r) { return Currency::format(r.cost); }, right},
            {QStringLiteral("Profit"), [](const Row& r) { return Currency::format(r.profit()); }, right},
            {QStringLiteral("Margin"),
             [](const Row& r) { return r.margin() ? Currency::percentText(*r.margin()) : QString(); }, right},
        },
        this);
    // The table is given the new model before the old one is deleted, so it does not hold a
    // deleted model in between. On the first call the old pointer is null, which delete accepts.
    table_->setModel(made);
    delete model_;
    model_ = made;
    modelGrouping_ = grouping_;
    QHeaderView* header = table_->horizontalHeader();
    header->setMinimumSectionSize(50);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // Entry c is the width of column c. The loop starts at 1 because column 0 stretches over
    // whatever width the others leave; a new column needs an entry here and a higher loop limit.
    const int ideal[] = {240, 64, 64, 96, 80, 90, 90, 60};
    for (int c = 1; c < 8; ++c) {
        header->setSectionResizeMode(c, QHeaderView::Interactive);
        header->resizeSection(c, ideal[c]);
    }
    // By product a row holds the name and the SKU under it; other groupings one line.
    table_->verticalHeader()->setDefaultSectionSize(grouping_ == Grouping::product ? TwoLineDelegate::rowHeight(table_)
                                                                                    : table_->fontMetrics().height() + 10);
}

void SalesAnalyticsView::showFigures() {
    // The model is replaced only when the grouping differs from the one it was made for. New dates
    // or new sales reuse it, so widths the user has dragged are kept.
    if (!model_ || modelGrouping_ != grouping_) makeModel();
    // The model gets pointers to the elements of rows_, not copies. compute() therefore calls this
    // each time it refills rows_; replacing or resizing them elsewhere without doing so would
    // leave the model pointing at rows that no longer exist.
    std::vector<const Row*> pointers;
    pointers.reserve(rows_.size());
    for (const Row& r : rows_) pointers.push_back(&r);
    model_->setRows(std::move(pointers));
    content_->setCurrentIndex(rows_.empty() ? 0 : 1);

    tileValues_[0]->setText(QString::number(saleCount_));
    tileValues_[1]->setText(Currency::format(total_.netSales()));
    tileValues_[2]->setText(Currency::format(total_.tax));
    tileValues_[3]->setText(Currency::format(total_.profit()));
    tileValues_[4]->setText(Currency::format(total_.returns));
    // The margin can be absent, and then the note falls back to the single space that holds the
    // line's height.
    const std::optional<double> margin = total_.margin();
    tileNotes_[3]->setText(margin ? Currency::percentText(*margin) + QStringLiteral(" margin") : QStringLiteral(" "));
    // Exactly 1 reads "1 item", and other quantities above zero, fractions included, take the
    // plural.
    tileNotes_[4]->setText(total_.quantityReturned > 0 ? Quantity::format(total_.quantityReturned) + QStringLiteral(" item") +
                                                             (total_.quantityReturned == 1 ? QString() : QStringLiteral("s"))
                                                       : QStringLiteral(" "));
    footer_->setText(QString::number(rows_.size()) + QLatin1Char(' ') + noun(grouping_) +
                     QStringLiteral(" \u00B7 sales count on the sale date, returns on the day they came back \u00B7 "
                                    "amounts before tax except Tax"));
}

// Exports the rows in the order they are held, then the total as a last line.
void SalesAnalyticsView::exportTable() {
    // Called for its effect: dates still waiting to settle and pending figures are worked out
    // first, so the file holds the period shown in the fields.
    rows();
    const bool byProduct = grouping_ == Grouping::product;
    QStringList headers{columnTitle(grouping_)};
    // In the table the SKU is the second line of the first column; in the file it gets a column of
    // its own. The header here and the cell in add() share the same condition, which keeps
    // headings and values aligned.
    if (byProduct) headers << QStringLiteral("SKU");
    headers << SalesAnalytics::headers();
    QList<QStringList> lines;
    lines.reserve(qsizetype(rows_.size()) + 1);
    auto add = [&](const Row& r) {
        QStringList cells{r.key};
        if (byProduct) cells << r.detail;
        cells << SalesAnalytics::cells(r);
        lines.append(cells);
    };
    for (const Row& r : rows_) add(r);
    add(total_);
    const QString title = QStringLiteral("Sales ") + pickerTitle(grouping_);
    const QByteArray data =
        ReportCSV::data(title, ReportCSV::period(from_, to_), context_.store.first<AppSettings>(), headers, lines);
    const auto path = FilePanels::saveCSV(title, data);
    // Without a path nothing is announced. The count in the message below leaves out the total, so
    // a message of 12 rows goes with 13 lines of figures in the file.
    if (!path) return;
    banner_->showSuccess(QStringLiteral("Exported ") + QString::number(rows_.size()) + QStringLiteral(" rows to ") +
                         QFileInfo(*path).fileName() + QStringLiteral("."));
}

} // namespace vl
