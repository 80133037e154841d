#pragma once
// The dashboard's three charts: net sales over time, the best sellers of the period and the stock value
// per category, each in a titled card. What a click or a hover means is worked out by the plain
// functions of ChartHits, from a position in the plot area and the series shown; the chart view only
// turns the pointer into that position, so the rules hold whatever draws the bars.
#include "app/ActionBus.h"
#include "services/DashboardService.h"

#include <QChartView>
#include <QUuid>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QBarSet;
class QAbstractBarSeries;
class QCategoryAxis;
class QBarCategoryAxis;
class QValueAxis;

namespace vl {

class Category;
class ElidedLabel;

namespace ChartHits {

// The sales chart's horizontal axis: one band of equal width per point, left to right, each spanning its
// point's day (or week) up to the next point's date. The date under a position measured from the plot's
// left edge; none outside the plot or without a plot.
std::optional<QDateTime> dateAt(double x, double plotWidth, const DashboardService::SalesSeries& series);
// The bar a date falls on: the last point at or before it; none before the first.
std::optional<size_t> salesBarAt(const DashboardService::SalesSeries& series, const QDateTime& date);
// What a click on a bar asks for: from the later of from's day and the bar's date to the earlier of to
// and the bar's last day (its date for a day, six days on for a week).
DateRange salesRange(const DashboardService::SalesSeries& series, size_t bar, const QDateTime& from,
                     const QDateTime& to);
// A click at x: the range to show, or none.
std::optional<DateRange> salesClick(double x, double plotWidth, const DashboardService::SalesSeries& series,
                                    const QDateTime& from, const QDateTime& to);

// The horizontal charts: one row of equal height per bar, the first at the top. A row holds its whole
// width, so a click right of a bar's end is still that bar. The label under a position measured from the
// plot's top edge; none outside the plot.
std::optional<QString> labelAt(double y, double plotHeight, const std::vector<DashboardService::Bar>& bars);
// The row index under a position, as labelAt finds it.
std::optional<size_t> rowAt(double y, double plotHeight, size_t rows);
// A click on the best sellers: the product of the first bar with the label under it.
std::optional<QUuid> bestSellerClick(double y, double plotHeight, const std::vector<DashboardService::Bar>& bars);
// A click on the stock chart: none when it finds no row; otherwise the category named exactly as the row
// (the first such of `categories`), or no category for a row no category bears the name of, which
// shows all active products.
std::optional<std::optional<QUuid>> stockClick(double y, double plotHeight, const std::vector<DashboardService::Bar>& bars,
                                               const std::vector<Category*>& categories);

// The value scale of a horizontal chart: from 0 to `headroom` times the largest amount, leaving room
// for the figures beside the bars. When every amount is below zero it runs from the smallest to 0;
// never an empty or reversed scale.
std::pair<double, double> barScale(const std::vector<DashboardService::Bar>& bars, double headroom);
// The height of a horizontal chart of n rows: at least three rows of 26 points, and 10 more.
int barChartHeight(size_t rows);
// The stock chart keeps the eight categories of highest value.
std::vector<DashboardService::Bar> keptStockBars(const std::vector<DashboardService::Bar>& bars);
// Whether any point or bar has an amount other than exactly 0.
bool anyAmount(const DashboardService::SalesSeries& series);
bool anyAmount(const std::vector<DashboardService::Bar>& bars);

// The texts of the cards.
QString salesTitle(bool weekly);
QString bestSellersSubtitle(size_t bars);
QString bestSellerFigure(const DashboardService::Bar& bar);   // "₵1,540.00"
QString stockFigure(const DashboardService::Bar& bar);        // "₵1,540.00 · 12"
// A bar's date on the axis and in its tooltip: "Dec 20", or "Week of Dec 14" for a week.
QString pointLabel(const DashboardService::Point& point, bool weekly);

} // namespace ChartHits

// A titled card around a chart or its empty text, on a rounded, lightly filled rectangle.
class ChartCard final : public QWidget {
    Q_OBJECT
public:
    ChartCard(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    QString title() const;
    QString subtitle() const;
    // The content: the chart, or the empty text in its place.
    void showChart(QWidget* chart);
    void showEmpty(const QString& text);
    bool showsEmpty() const;
    QString emptyText() const;
    // A widget laid over the card's top-trailing corner, 10 points in from each edge.
    void setCornerWidget(QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeCorner();
    QLabel* title_;
    ElidedLabel* subtitle_;
    QLabel* empty_;
    QWidget* chart_ = nullptr;
    QWidget* corner_ = nullptr;
};

// One bar chart drawn by Qt Charts: vertical bars over dates, or horizontal bars by label with a figure
// beside each. It draws what it is handed and reports where a click fell in its plot area.
class BarChartView final : public QChartView {
    Q_OBJECT
public:
    enum class Kind : uint8_t { dates, labels };
    BarChartView(Kind kind, const QColor& color, QWidget* parent = nullptr);

    // Vertical bars, one per point, the axis in currency.
    void setSeries(const DashboardService::SalesSeries& series);
    // Horizontal bars, the first at the top, with their figures at the trailing end; `scale` is the value
    // axis' range.
    void setBars(const std::vector<DashboardService::Bar>& bars, std::function<QString(const DashboardService::Bar&)> figure,
                 std::pair<double, double> scale);

    // The plot area in the view's coordinates.
    QRectF plotRect() const;
    // Where each figure beside a bar is drawn, in the view's coordinates (for the layout checks).
    std::vector<QRectF> figureRects() const;
    // The labels of the rows as shown (long labels end in "…"), and where they are drawn.
    QStringList rowLabels() const;
    std::vector<QRectF> rowLabelRects() const;
    // The tooltip at a point of the view: the bar's label or date and its figure; empty off the bars.
    QString toolTipAt(const QPointF& viewPos) const;

    // The bar the keyboard is on (arrows move it; Return or Space opens it as a click on its middle).
    size_t keyboardBar() const { return keyboardBar_; }

signals:
    // A click at a position of the plot area (measured from its top-left corner) of the given size.
    void plotClicked(QPointF position, QSizeF plotSize);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void elideRowLabels();
    void labelDates();
    size_t barCount() const;
    // The band of a bar in the view: its column of the sales chart, its row of the others.
    QRectF barBand(size_t bar) const;
    Kind kind_;
    QColor color_;
    QAbstractBarSeries* series_ = nullptr;
    QBarSet* set_ = nullptr;
    QCategoryAxis* dateAxis_ = nullptr;
    QCategoryAxis* amountAxis_ = nullptr;
    QBarCategoryAxis* rowAxis_ = nullptr;
    QValueAxis* valueAxis_ = nullptr;
    DashboardService::SalesSeries points_;
    std::vector<DashboardService::Bar> bars_;
    std::function<QString(const DashboardService::Bar&)> figure_;
    QStringList shownLabels_;
    double labelColumn_ = 0;
    size_t keyboardBar_ = 0;
    size_t datesEvery_ = 0;   // every how many bars a date is named (0: none named yet)
    std::array<double, 3> amountScale_{};   // the amount axis' bottom, top and step as labelled
};

} // namespace vl
