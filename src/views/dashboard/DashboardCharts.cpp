/*
 * Draws the dashboard's bar charts and turns a position in them back into the thing it stands for.
 * A `BarChartView` is either a chart over dates, filled by `setSeries`, or a chart of labelled
 * rows, filled by `setBars`; `ChartCard` frames a chart with its titles or shows a text in its
 * place. Mouse and keyboard both end in `plotClicked`, which carries a point relative to the plot
 * and the plot's size. The `ChartHits` functions take such numbers and the data alone, so they
 * need no widget. They rest on one shared rule: the plot is cut into equal bands, one for each
 * bar, and the view must draw it that way.
 */
#include "views/dashboard/DashboardCharts.h"

#include "components/ElidedLabel.h"
#include "components/Style.h"
#include "models/Models.h"
#include "utilities/Formatting.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLocale>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QGraphicsLayout>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace vl {

using DashboardService::Bar;
using DashboardService::Point;
using DashboardService::SalesSeries;

namespace ChartHits {

// Finds the band under x and goes as far between that bar's date and the next as x lies across the
// band. With 7 daily points on a plot 700 wide, x = 250 falls in band 2 at 0.5, so the result is
// halfway through the third day. No points, a plot without width, or an x outside it gives
// nothing; the negated comparisons turn NaN away too.
std::optional<QDateTime> dateAt(double x, double plotWidth, const SalesSeries& series) {
    const size_t n = series.points.size();
    if (n == 0 || !(plotWidth > 0) || !(x >= 0) || x > plotWidth) return std::nullopt;
    const double band = plotWidth / double(n);
    // At x equal to the plot's width the division gives n, one past the last bar, so the right
    // edge is counted to the last band.
    const size_t i = std::min(n - 1, size_t(x / band));
    const double part = std::clamp(x / band - double(i), 0.0, 1.0);
    const QDateTime& start = series.points[i].date;
    // The last point has no successor to end its band, so its end is reckoned from the calendar:
    // the start of the day 7 days or 1 day on. Adding days rather than hours keeps this right when
    // the clocks change.
    QDateTime end = i + 1 < n ? series.points[i + 1].date
                              : start.date().addDays(series.weekly ? 7 : 1).startOfDay();
    // Without a valid end the band has no length, and the whole of it stands for its start.
    if (!end.isValid()) end = start;
    return start.addMSecs(qint64(std::floor(double(start.msecsTo(end)) * part)));
}

// The points must be in ascending order of date: the search runs from the back and stops at the
// first one not after the date. A date before the first point belongs to no bar.
std::optional<size_t> salesBarAt(const SalesSeries& series, const QDateTime& date) {
    for (size_t i = series.points.size(); i-- > 0;)
        if (series.points[i].date <= date) return i;
    return std::nullopt;
}

// The days a bar covers, cut to the period from `from` to `to`. The end is the start of the bar's
// last day, not its last moment. A weekly bar of 4 March runs to 10 March; if the period begins on
// 6 March, the range begins there as well. `bar` must be a valid index, or `at` throws.
DateRange salesRange(const SalesSeries& series, size_t bar, const QDateTime& from, const QDateTime& to) {
    const QDateTime& date = series.points.at(bar).date;
    QDateTime end = date.date().addDays(series.weekly ? 6 : 0).startOfDay();
    if (!end.isValid()) end = date;
    // `from` may carry a time of day, so it is taken back to the start of its local day; otherwise
    // the first day would be cut at that time.
    const QDateTime first = std::max(from.toLocalTime().date().startOfDay(), date);
    return DateRange{first, std::min(to, end)};
}

std::optional<DateRange> salesClick(double x, double plotWidth, const SalesSeries& series, const QDateTime& from,
                                    const QDateTime& to) {
    const std::optional<QDateTime> date = dateAt(x, plotWidth, series);
    if (!date) return std::nullopt;
    const std::optional<size_t> bar = salesBarAt(series, *date);
    if (!bar) return std::nullopt;
    return salesRange(series, *bar, from, to);
}

// Rows are counted from the top. With 10 rows on a height of 260 each is 26 high: y = 130 gives
// row 5, and y = 260, the bottom edge, is held to row 9.
std::optional<size_t> rowAt(double y, double plotHeight, size_t rows) {
    if (rows == 0 || !(plotHeight > 0) || !(y >= 0) || y > plotHeight) return std::nullopt;
    return std::min(rows - 1, size_t(y / (plotHeight / double(rows))));
}

std::optional<QString> labelAt(double y, double plotHeight, const std::vector<Bar>& bars) {
    const std::optional<size_t> row = rowAt(y, plotHeight, bars.size());
    if (!row) return std::nullopt;
    return bars[*row].label;
}

// The row is found by position, the product by the row's label, so labels have to be distinct
// within one chart.
std::optional<QUuid> bestSellerClick(double y, double plotHeight, const std::vector<Bar>& bars) {
    const std::optional<QString> label = labelAt(y, plotHeight, bars);
    if (!label) return std::nullopt;
    const auto bar = std::find_if(bars.begin(), bars.end(), [&](const Bar& b) { return b.label == *label; });
    if (bar == bars.end()) return std::nullopt;
    return bar->productID;
}

// The two layers of the result mean different things. An empty outer value says that no row was
// hit; a filled outer value with an empty inner one says that a row was hit whose label is not the
// name of a live category. A caller must test the outer one first.
std::optional<std::optional<QUuid>> stockClick(double y, double plotHeight, const std::vector<Bar>& bars,
                                               const std::vector<Category*>& categories) {
    const std::optional<QString> label = labelAt(y, plotHeight, bars);
    if (!label) return std::nullopt;
    for (const Category* c : categories)
        if (c->isLive() && c->name() == *label) return std::optional<QUuid>(c->id());
    // This has to be an empty inner optional: `std::nullopt` here would empty the outer one and
    // read as a miss.
    return std::optional<QUuid>();
}

std::pair<double, double> barScale(const std::vector<Bar>& bars, double headroom) {
    if (bars.empty()) return {0, 1};
    double largest = bars.front().amount, smallest = bars.front().amount;
    for (const Bar& b : bars) {
        largest = std::max(largest, b.amount);
        smallest = std::min(smallest, b.amount);
    }
    // Every value below zero: the bars run leftwards from the trailing edge, the smallest the longest.
    if (largest < 0) return {smallest, 0};
    // With nothing above zero and not everything below it, the largest amount is zero; an axis
    // from 0 to 0 would have no length, so it gets 1.
    if (!(largest > 0)) return {0, 1};
    return {0, headroom * largest};
}

// 26 for each row and 10 over, with no chart lower than three rows: 1 to 3 rows give 88, 8 rows
// give 218. `setBars` thins the bars of a one-row or two-row chart to suit this minimum.
int barChartHeight(size_t rows) { return int(std::max<size_t>(rows, 3)) * 26 + 10; }

// Keeps the first eight in the order given, so the caller's order decides which bars are left out.
std::vector<Bar> keptStockBars(const std::vector<Bar>& bars) {
    return std::vector<Bar>(bars.begin(), bars.begin() + std::ptrdiff_t(std::min<size_t>(bars.size(), 8)));
}

// Negative amounts count as well: a period of nothing but refunds still has something to draw. An
// empty series has none.
bool anyAmount(const SalesSeries& series) {
    return std::any_of(series.points.begin(), series.points.end(), [](const Point& p) { return p.amount != 0; });
}

bool anyAmount(const std::vector<Bar>& bars) {
    return std::any_of(bars.begin(), bars.end(), [](const Bar& b) { return b.amount != 0; });
}

QString salesTitle(bool weekly) { return weekly ? QStringLiteral("Sales by Week") : QStringLiteral("Sales by Day"); }

QString bestSellersSubtitle(size_t bars) {
    return QStringLiteral("Top ") + QString::number(bars) + QStringLiteral(" by net sales \u00B7 click to open");
}

QString bestSellerFigure(const Bar& bar) { return Currency::format(bar.amount); }

QString stockFigure(const Bar& bar) {
    return Currency::format(bar.amount) + QStringLiteral(" \u00B7 ") + Quantity::format(bar.quantity);
}

QString pointLabel(const Point& point, bool weekly) {
    const QString day = QLocale().toString(point.date.date(), QStringLiteral("MMM d"));
    return weekly ? QStringLiteral("Week of ") + day : day;
}

} // namespace ChartHits

// ---- the card ----------------------------------------------------------------------------------------

ChartCard::ChartCard(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(1);
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("chartTitle"));
    // Plain text keeps a title that contains markup characters from being read as rich text.
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(Style::font(Style::TextStyle::headline));
    subtitle_ = new ElidedLabel(this);
    subtitle_->setObjectName(QStringLiteral("chartSubtitle"));
    subtitle_->setFont(Style::font(Style::TextStyle::caption));
    // The ignored width keeps a long subtitle from widening the card; the label shortens the text
    // to the room it gets.
    subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Style::setTextColor(subtitle_, Style::secondaryText(this));
    subtitle_->setFullText(subtitle);
    heading->addWidget(title_);
    heading->addWidget(subtitle_);
    column->addLayout(heading);
    empty_ = new QLabel(this);
    empty_->setObjectName(QStringLiteral("chartEmpty"));
    empty_->setTextFormat(Qt::PlainText);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setMinimumHeight(120);
    empty_->setFont(Style::font(Style::TextStyle::callout));
    Style::setTextColor(empty_, Style::secondaryText(this));
    column->addWidget(empty_);
}

void ChartCard::setTitle(const QString& title) { title_->setText(title); }
void ChartCard::setSubtitle(const QString& subtitle) { subtitle_->setFullText(subtitle); }
QString ChartCard::title() const { return title_->text(); }
QString ChartCard::subtitle() const { return subtitle_->fullText(); }

// The card becomes the chart's parent and so its owner. Handing over the same chart again just
// brings it back into view. The explicit `show` is needed because a change of parent hides a
// widget.
void ChartCard::showChart(QWidget* chart) {
    if (chart_ != chart) {
        chart_ = chart;
        chart->setParent(this);
        layout()->addWidget(chart);
    }
    empty_->hide();
    chart_->show();
}

// The chart is hidden but kept, so a later `showChart` can bring it back. Before the first chart
// there is none to hide.
void ChartCard::showEmpty(const QString& text) {
    empty_->setText(text);
    if (chart_) chart_->hide();
    empty_->show();
}

// Asks whether the label was hidden, not whether it is visible on screen, so the answer also holds
// while the card itself is not yet shown.
bool ChartCard::showsEmpty() const { return !empty_->isHidden(); }
QString ChartCard::emptyText() const { return showsEmpty() ? empty_->text() : QString(); }

// The widget floats over the card and is not in the layout. It is therefore raised above the
// labels and placed by hand, here and at each resize.
void ChartCard::setCornerWidget(QWidget* widget) {
    corner_ = widget;
    const bool shown = !widget->isHidden();   // what the widget chose before it came here
    widget->setParent(this);
    widget->setVisible(shown);
    widget->raise();
    placeCorner();
}

void ChartCard::placeCorner() {
    if (!corner_) return;
    const QSize size = corner_->sizeHint();
    corner_->setGeometry(width() - size.width() - 10, 10, size.width(), size.height());
    // The subtitle stops short of what lies over the corner.
    layout()->setContentsMargins(12, 12, 12, 12);
    // 32 is the left margin of 12, the corner's distance of 10 from the right edge and a gap of
    // 10. On a card 400 wide a corner widget 80 wide starts at 310, and the labels, at most 288
    // wide from 12, end at 300.
    title_->setMaximumWidth(std::max(0, width() - size.width() - 32));
    subtitle_->setMaximumWidth(std::max(0, width() - size.width() - 32));
}

void ChartCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCorner();
}

void ChartCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    // A thin veil of the text colour rather than a fixed grey, so the card stands out on light and
    // dark palettes alike.
    p.fillPath(card, Style::withAlpha(palette().color(QPalette::Text), 0.06));
}

// ---- the chart ---------------------------------------------------------------------------------------

namespace {

// The coordinates run from 0 to 1 over the shape being filled, so the gradient spans a bar
// whatever its length. The full colour lies at the top of an upright bar and at the right end of a
// horizontal one.
QBrush gradient(const QColor& color, bool horizontal) {
    QLinearGradient g(0, 0, horizontal ? 1 : 0, horizontal ? 0 : 1);
    g.setCoordinateMode(QGradient::ObjectBoundingMode);
    g.setColorAt(0, horizontal ? color.lighter(135) : color);
    g.setColorAt(1, horizontal ? color : color.lighter(135));
    return QBrush(g);
}

// Round steps of 1, 2 or 5 times a power of ten, about four of them over the range.
double niceStep(double span) {
    // A span of 730 gives a raw step of 182.5 and a power of 100; 1 × 100 is too small, so the
    // step is 200. A span of zero or less has no logarithm to work with and gets 1.
    if (!(span > 0)) return 1;
    const double raw = span / 4.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * power) return m * power;
    return 10 * power;
}

} // namespace

// The kind is fixed here and decides which axes exist: a date chart has `dateAxis_` and
// `amountAxis_`, a row chart `rowAxis_` and `valueAxis_`. The view takes over the chart, and the
// chart its series and axes. A series can be attached to an axis once both have been added to the
// chart, hence the order below.
BarChartView::BarChartView(Kind kind, const QColor& color, QWidget* parent) : QChartView(parent), kind_(kind), color_(color) {
    setObjectName(kind == Kind::dates ? QStringLiteral("salesChart") : QStringLiteral("barChart"));
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(Qt::NoBrush);
    setStyleSheet(QStringLiteral("background: transparent"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    // Room above the plot for the top mark's label of the sales chart.
    chart->setMargins(kind == Kind::dates ? QMargins(0, 8, 4, 0) : QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);
    setChart(chart);

    const QFont axisFont = Style::font(Style::TextStyle::caption2);
    const QColor secondary = Style::secondaryText(this);
    const QColor grid = Style::withAlpha(palette().color(QPalette::Text), 0.12);
    set_ = new QBarSet(QString());
    set_->setBrush(gradient(color_, kind_ == Kind::labels));
    set_->setPen(Qt::NoPen);
    if (kind_ == Kind::dates) {
        auto* series = new QBarSeries;
        series->setBarWidth(0.8);
        series_ = series;
        series_->append(set_);
        chart->addSeries(series_);
        // Category axes with labels placed on values let the code choose each mark's place and
        // text itself; `labelDates` and `setSeries` fill them.
        dateAxis_ = new QCategoryAxis;
        dateAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        dateAxis_->setGridLineVisible(false);
        dateAxis_->setLabelsFont(axisFont);
        dateAxis_->setLabelsColor(secondary);
        dateAxis_->setLinePenColor(grid);
        amountAxis_ = new QCategoryAxis;
        amountAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        amountAxis_->setLabelsFont(axisFont);
        amountAxis_->setLabelsColor(secondary);
        amountAxis_->setGridLineColor(grid);
        amountAxis_->setLineVisible(false);
        chart->addAxis(dateAxis_, Qt::AlignBottom);
        chart->addAxis(amountAxis_, Qt::AlignLeft);
        series_->attachAxis(dateAxis_);
        series_->attachAxis(amountAxis_);
    } else {
        series_ = new QHorizontalBarSeries;
        series_->append(set_);
        chart->addSeries(series_);
        rowAxis_ = new QBarCategoryAxis;
        // The axis still spaces the rows, but its labels are off because `drawForeground` writes
        // them.
        rowAxis_->setLabelsVisible(false);
        rowAxis_->setGridLineVisible(false);
        rowAxis_->setLineVisible(false);
        valueAxis_ = new QValueAxis;
        // Hidden, yet needed: it scales the bars, and `figureRects` finds their ends through it.
        valueAxis_->setVisible(false);
        chart->addAxis(rowAxis_, Qt::AlignLeft);
        chart->addAxis(valueAxis_, Qt::AlignBottom);
        series_->attachAxis(rowAxis_);
        series_->attachAxis(valueAxis_);
    }
}

void BarChartView::setSeries(const SalesSeries& series) {
    // A sale changes one bar: the others, the dates under them and the amounts beside them stay.
    const bool sameDays = series.points.size() == points_.points.size() &&
                          std::equal(series.points.begin(), series.points.end(), points_.points.begin(),
                                     [](const Point& a, const Point& b) { return a.date == b.date; });
    // The comparison above needs the old points and `labelDates` below reads the new ones, so the
    // assignment has to stand between them.
    points_ = series;
    // Keeps the keyboard's bar inside a shorter list. Taking at least 1 before subtracting keeps
    // an empty list from wrapping round to a huge index.
    keyboardBar_ = std::min(keyboardBar_, std::max<size_t>(series.points.size(), 1) - 1);
    QList<qreal> values;
    // Both start at zero, so the scale includes the base line even when all amounts lie on one
    // side of it.
    double low = 0, high = 0;
    for (const Point& p : series.points) {
        values << p.amount;
        low = std::min(low, p.amount);
        high = std::max(high, p.amount);
    }
    if (sameDays && set_->count() == values.size()) {
        for (qsizetype i = 0; i < values.size(); ++i)
            if (set_->at(i) != values[i]) set_->replace(i, values[i]);
    } else {
        set_->remove(0, set_->count());
        set_->append(values);
    }
    // `labelDates` skips its work while its spacing is unchanged, but new days need new names even
    // at the old spacing. Zero is a spacing it cannot arrive at, so it forces the labels to be
    // set.
    if (!sameDays) datesEvery_ = 0;
    labelDates();

    // Both ends are moved outwards to whole steps. Amounts from -30 to 400 span 430, which gives a
    // step of 200 and an axis from -200 to 400. When all amounts are zero the ends meet, and the
    // top is moved up by one step.
    const double step = niceStep(high - low);
    const double bottom = std::floor(low / step) * step;
    double top = std::ceil(high / step) * step;
    if (!(top > bottom)) top = bottom + step;
    // The same amounts pass through the same arithmetic, so an exact comparison is enough. With
    // the scale unchanged the marks can stay, and the bars alone need repainting.
    if (amountAxis_->count() > 0 && amountScale_ == std::array<double, 3>{bottom, top, step}) {
        viewport()->update();
        return;
    }
    amountScale_ = {bottom, top, step};
    for (const QString& l : amountAxis_->categoriesLabels()) amountAxis_->remove(l);
    // A hair below the lowest mark, so that the first category, which ends at that mark, has some
    // width.
    amountAxis_->setStartValue(bottom - step * 1e-6);
    amountAxis_->setRange(bottom, top);
    // Repeated adding gathers rounding errors. The tolerance keeps the top mark from being lost to
    // them, and a mark that is almost zero is written as zero instead of a negative zero.
    for (double mark = bottom; mark <= top + step * 1e-6; mark += step)
        amountAxis_->append(Currency::format(std::abs(mark) < step * 1e-6 ? 0.0 : mark), mark);
    viewport()->update();
}

// The date axis spans the bands of the bars exactly, so a band is a bar's day or week; a few of the
// bars are named under it, as many as fit. Each label costs the chart a new layout, so they are set
// again only when another number of them fits.
void BarChartView::labelDates() {
    const size_t n = points_.points.size();
    // Before the chart has been laid out the plot has no width, so it is estimated from the
    // view's, less 70 for the amounts at the side.
    const double room = std::max(1.0, plotRect().width() > 0 ? plotRect().width() : double(width()) - 70);
    const size_t fit = std::max<size_t>(1, size_t(room / 72));
    // Rounded up, so that no more labels are set than fit. With 30 bars and 700 of room, 9 labels
    // fit, every fourth bar is named, and 8 labels appear.
    const size_t every = std::max<size_t>(1, (n + fit - 1) / fit);
    if (every == datesEvery_) return;
    datesEvery_ = every;
    for (const QString& l : dateAxis_->categoriesLabels()) dateAxis_->remove(l);
    // Bar i is centred on the value i, so half a unit at either end gives each bar an equal share
    // of the plot. `dateAt` and `barBand` divide the plot the same way; another range would make
    // clicks land on the wrong bar.
    dateAxis_->setRange(-0.5, double(n) - 0.5);
    dateAxis_->setStartValue(-0.5);
    for (size_t i = 0; i < n; i += every)
        dateAxis_->append(QLocale().toString(points_.points[i].date.date(), QStringLiteral("MMM d")), double(i));
}

void BarChartView::setBars(const std::vector<Bar>& bars, std::function<QString(const Bar&)> figure,
                           std::pair<double, double> scale) {
    bars_ = bars;
    // Kept and called again at each painting and for tooltips, so whatever it refers to must live
    // as long as the view uses it.
    figure_ = std::move(figure);
    keyboardBar_ = std::min(keyboardBar_, std::max<size_t>(bars.size(), 1) - 1);
    // Qt draws the first category at the bottom: the bars go in from the last, so the first is on top.
    QList<qreal> values;
    for (auto b = bars.rbegin(); b != bars.rend(); ++b) values << b->amount;
    set_->remove(0, set_->count());
    set_->append(values);
    // Rows as thick as three rows of the 88-point chart whatever their number.
    const size_t n = std::max<size_t>(bars.size(), 1);
    // The width is a share of the row, and fewer rows are taller. At a height of 88, one row gets
    // 0.2 of 88 and three rows get 0.6 of 29.3, both about 17.6.
    series_->setBarWidth(n < 3 ? 0.6 * double(n) / 3.0 : 0.6);
    valueAxis_->setRange(scale.first, scale.second);
    elideRowLabels();
    viewport()->update();
}

// The row labels are drawn here rather than by the category axis, so their column is known: as wide as
// the widest label, at most two fifths of the chart, a longer label ending in "…" (its tooltip has it
// whole). The plot takes the rest.
void BarChartView::elideRowLabels() {
    if (!rowAxis_) return;
    const QFontMetricsF metrics(Style::font(Style::TextStyle::caption));
    const double most = std::max(40.0, double(width()) * 2 / 5);
    double widest = 0;
    shownLabels_.clear();
    for (const Bar& b : bars_) {
        const QString shown = metrics.elidedText(b.label, Qt::ElideRight, most);
        shownLabels_ << shown;
        widest = std::max(widest, metrics.horizontalAdvance(shown));
    }
    labelColumn_ = std::ceil(widest) + 8;
    QStringList categories;
    // The categories are numbers and not labels because the axis drops duplicates, and two long
    // labels can be shortened to the same text. They count down, so the top row is "0", matching
    // the reversed values.
    for (size_t i = 0; i < bars_.size(); ++i) categories << QString::number(bars_.size() - 1 - i);
    if (rowAxis_->categories() != categories) rowAxis_->setCategories(categories);
    // A plot area set by hand no longer follows the chart's size, so this has to run again at each
    // resize.
    chart()->setPlotArea(QRectF(labelColumn_, 0, std::max(1.0, double(width()) - labelColumn_), double(height())));
}

// Each label ends 8 to the left of the plot, centred on its row: on a plot 88 high with three rows
// the centres lie at about 14.7, 44 and 73.3 from its top. The texts come from `elideRowLabels`,
// which must have run for the present bars.
std::vector<QRectF> BarChartView::rowLabelRects() const {
    std::vector<QRectF> rects;
    const QRectF plot = plotRect();
    const size_t n = bars_.size();
    const QFontMetricsF metrics(Style::font(Style::TextStyle::caption));
    for (size_t i = 0; i < n && i < size_t(shownLabels_.size()); ++i) {
        const double w = metrics.horizontalAdvance(shownLabels_[qsizetype(i)]);
        const double centre = plot.top() + plot.height() * (double(i) + 0.5) / double(n);
        rects.emplace_back(plot.left() - 8 - w, centre - metrics.height() / 2, w, metrics.height());
    }
    return rects;
}

QStringList BarChartView::rowLabels() const { return shownLabels_; }

// The plot in the view's own coordinates, the ones mouse events use. The size is taken over
// unchanged, which holds as long as the view is not scaled.
QRectF BarChartView::plotRect() const {
    const QRectF plot = chart()->plotArea();
    return QRectF(mapFromScene(chart()->mapToScene(plot.topLeft())), plot.size());
}

std::vector<QRectF> BarChartView::figureRects() const {
    std::vector<QRectF> rects;
    if (kind_ != Kind::labels || !figure_) return rects;
    const QFontMetricsF metrics(Style::font(Style::TextStyle::caption2));
    const QRectF plot = plotRect();
    const size_t n = bars_.size();
    for (size_t i = 0; i < n; ++i) {
        const QString text = figure_(bars_[i]);
        const double w = metrics.horizontalAdvance(text);
        // The figure starts just past the bar's end; a bar clipped at the axis' start puts it there.
        const QPointF end = chart()->mapToPosition(QPointF(bars_[i].amount, double(n - 1 - i)), series_);
        const QPointF inView = mapFromScene(chart()->mapToScene(end));
        // A figure that would run past the right edge is moved back over its bar. The upper limit
        // is never less than the lower one, as `std::clamp` demands, even when the text is wider
        // than the plot.
        double x = std::clamp(inView.x() + 4, plot.left() + 2, std::max(plot.left() + 2, plot.right() - w));
        rects.emplace_back(x, inView.y() - metrics.height() / 2, w, metrics.height());
    }
    return rects;
}

size_t BarChartView::barCount() const { return kind_ == Kind::dates ? points_.points.size() : bars_.size(); }

// The inverse of `dateAt` and `rowAt`: the centre of a band leads back to the same bar, which the
// keyboard relies on.
QRectF BarChartView::barBand(size_t bar) const {
    const QRectF plot = plotRect();
    const double n = double(std::max<size_t>(barCount(), 1));
    if (kind_ == Kind::dates) return QRectF(plot.left() + plot.width() * double(bar) / n, plot.top(), plot.width() / n, plot.height());
    return QRectF(plot.left(), plot.top() + plot.height() * double(bar) / n, plot.width(), plot.height() / n);
}

// The arrows move the marked bar and stop at either end. Return, Enter and Space send a click at
// the centre of its band, so listeners need no separate path for the keyboard. Other keys, and all
// keys on an empty chart, go to the base class.
void BarChartView::keyPressEvent(QKeyEvent* event) {
    const size_t n = barCount();
    if (n == 0) return QChartView::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        keyboardBar_ = keyboardBar_ > 0 ? keyboardBar_ - 1 : 0;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        keyboardBar_ = std::min(n - 1, keyboardBar_ + 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
        const QRectF plot = plotRect();
        if (!plot.isEmpty()) emit plotClicked(barBand(std::min(keyboardBar_, n - 1)).center() - plot.topLeft(), plot.size());
        return;
    }
    default:
        return QChartView::keyPressEvent(event);
    }
    viewport()->update();
}

void BarChartView::focusInEvent(QFocusEvent* event) {
    QChartView::focusInEvent(event);
    // The frame round the keyboard's bar is drawn only with focus, so gaining or losing it calls
    // for a repaint.
    viewport()->update();
}

void BarChartView::focusOutEvent(QFocusEvent* event) {
    QChartView::focusOutEvent(event);
    viewport()->update();
}

void BarChartView::drawForeground(QPainter* painter, const QRectF& rect) {
    QChartView::drawForeground(painter, rect);
    if (hasFocus() && barCount() > 0) {
        painter->save();
        // The painter arrives in scene coordinates, while the rectangles used here are in the
        // view's; saving and restoring keeps the change from leaking out.
        painter->resetTransform();
        painter->setPen(QPen(Style::accent(), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(barBand(std::min(keyboardBar_, barCount() - 1)).adjusted(1, 1, -1, -1), 3, 3);
        painter->restore();
    }
    if (kind_ != Kind::labels || !figure_) return;
    painter->save();
    painter->resetTransform();
    // Must be the font `figureRects` measured with, or the text no longer fits its rectangle. The
    // same goes for the caption font and `rowLabelRects` further down.
    painter->setFont(Style::font(Style::TextStyle::caption2));
    painter->setPen(Style::secondaryText(this));
    const std::vector<QRectF> rects = figureRects();
    for (size_t i = 0; i < rects.size(); ++i)
        painter->drawText(rects[i], Qt::AlignLeft | Qt::AlignVCenter, figure_(bars_[i]));
    painter->setFont(Style::font(Style::TextStyle::caption));
    painter->setPen(palette().color(QPalette::WindowText));
    const std::vector<QRectF> labels = rowLabelRects();
    for (size_t i = 0; i < labels.size(); ++i)
        painter->drawText(labels[i], Qt::AlignRight | Qt::AlignVCenter, shownLabels_[qsizetype(i)]);
    painter->restore();
}

void BarChartView::resizeEvent(QResizeEvent* event) {
    // The base class first gives the chart its new size; the label column and the number of dates
    // that fit are worked out from it afterwards.
    QChartView::resizeEvent(event);
    elideRowLabels();
    if (kind_ == Kind::dates && !points_.points.empty()) labelDates();
}

// Accepting the press brings the release to this view, where the click is reported, and keeps the
// base class from starting anything of its own.
void BarChartView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void BarChartView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void BarChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QRectF plot = plotRect();
    if (plot.isEmpty()) return;   // nothing is drawn yet
    // The point may lie outside the plot, with a negative x over the row labels. The `ChartHits`
    // functions turn away what is out of range, and those for rows look at y alone, so a click on
    // a row's label counts for the row.
    emit plotClicked(event->position() - plot.topLeft(), plot.size());
}

QString BarChartView::toolTipAt(const QPointF& viewPos) const {
    const QRectF plot = plotRect();
    const QPointF at = viewPos - plot.topLeft();
    if (kind_ == Kind::dates) {
        const std::optional<QDateTime> date = ChartHits::dateAt(at.x(), plot.width(), points_);
        // `dateAt` knows only x, so the height is checked here; otherwise the dates under the plot
        // would show a bar's tooltip.
        if (!date || at.y() < 0 || at.y() > plot.height()) return {};
        const std::optional<size_t> bar = ChartHits::salesBarAt(points_, *date);
        if (!bar) return {};
        const Point& p = points_.points[*bar];
        return ChartHits::pointLabel(p, points_.weekly) + QStringLiteral(": ") + Currency::format(p.amount);
    }
    // Reaches left as far as the view's edge, so the label column answers too and a shortened
    // label can be read whole.
    if (at.x() < -plot.left()) return {};
    const std::optional<size_t> row = ChartHits::rowAt(at.y(), plot.height(), bars_.size());
    if (!row) return {};
    return bars_[*row].label + QStringLiteral(": ") + (figure_ ? figure_(bars_[*row]) : Currency::format(bars_[*row].amount));
}

bool BarChartView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), text, this);
        // The event ends here, so the base class does not put up a tooltip of its own over this
        // one.
        return true;
    }
    return QChartView::viewportEvent(event);
}

} // namespace vl
