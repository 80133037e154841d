// The dashboard's charts: what a click at a position of a plot means (tables over the plain functions),
// the scales and heights, and the three cards on the real screen with their titles, empty texts, bars
// and the request a click through the chart view leaves.
#include "views/dashboard/DashboardCharts.h"
#include "views/dashboard/DashboardView.h"

#include "DashboardFixture.h"
#include "app/ActionBus.h"
#include "support/Screenshot.h"

#include <QTest>

using namespace vl;
using DashboardService::Bar;
using DashboardService::Point;
using DashboardService::SalesSeries;

namespace {

QDateTime day(int month, int d, int hour = 0) { return QDateTime(QDate(2026, month, d), QTime(hour, 0)); }

SalesSeries daily(QDate first, int days) {
    SalesSeries s;
    for (int i = 0; i < days; ++i) s.points.push_back({first.addDays(i).startOfDay(), 10.0 * (i + 1)});
    return s;
}

SalesSeries weeks(QDate first, int count) {
    SalesSeries s;
    s.weekly = true;
    for (int i = 0; i < count; ++i) s.points.push_back({first.addDays(7 * i).startOfDay(), 5});
    return s;
}

Bar bar(const QString& label, double amount, std::optional<QUuid> product = std::nullopt) {
    return Bar{label, amount, 1, product};
}

TEST(ChartHits, ASalesClickAsksForItsDayOrWeekCutToThePeriod) {
    // Five days, Mar 1 to Mar 5, in 500 points: each bar's band is 100 points wide.
    const SalesSeries days = daily(QDate(2026, 3, 1), 5);
    // Eleven weeks from Monday Mar 2; the period runs from Wednesday Mar 4 to Wednesday May 13.
    const SalesSeries weekly = weeks(QDate(2026, 3, 2), 11);
    struct Case {
        const char* what;
        const SalesSeries* series;
        double x, width;
        QDateTime from, to;
        std::optional<DateRange> expected;
    };
    const QDateTime mar1 = day(3, 1, 10), mar5 = day(3, 5, 15), mar4 = day(3, 4, 9), may13 = day(5, 13, 17);
    const Case cases[] = {
        {"the first daily bar", &days, 50, 500, mar1, mar5, DateRange{day(3, 1), day(3, 1)}},
        {"right of a bar's date, before the next", &days, 199, 500, mar1, mar5, DateRange{day(3, 2), day(3, 2)}},
        {"To's day ends no later than To", &days, 480, 500, mar1, day(3, 4, 23), DateRange{day(3, 5), day(3, 4, 23)}},
        {"the plot's right edge", &days, 500, 500, mar1, mar5, DateRange{day(3, 5), day(3, 5)}},
        {"left of the first bar", &days, -1, 500, mar1, mar5, std::nullopt},
        {"beyond the plot", &days, 501, 500, mar1, mar5, std::nullopt},
        {"no plot area", &days, 10, 0, mar1, mar5, std::nullopt},
        {"no bars", nullptr, 10, 500, mar1, mar5, std::nullopt},
        {"a week begun before From starts at From's day", &weekly, 10, 1100, mar4, may13, DateRange{day(3, 4), day(3, 8)}},
        {"a middle week is seven days", &weekly, 150, 1100, mar4, may13, DateRange{day(3, 9), day(3, 15)}},
        {"the last week ends at To", &weekly, 1099, 1100, mar4, may13, DateRange{day(5, 11), may13}},
    };
    const SalesSeries none;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = ChartHits::salesClick(c.x, c.width, c.series ? *c.series : none, c.from, c.to);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(got->lower, c.expected->lower);
            EXPECT_EQ(got->upper, c.expected->upper);
        }
    }
    // A week cut at both ends by a period shorter than the week.
    const SalesSeries one = weeks(QDate(2026, 3, 2), 1);
    const auto cut = ChartHits::salesClick(40, 100, one, day(3, 4, 9), day(3, 6, 12));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->lower, day(3, 4));
    EXPECT_EQ(cut->upper, day(3, 6, 12));
    // A date part-way through a band lies within that bar's day.
    EXPECT_EQ(ChartHits::dateAt(150, 500, days), day(3, 2, 12));
    EXPECT_EQ(ChartHits::salesBarAt(days, day(2, 28)), std::nullopt);
}

TEST(ChartHits, ARowOfTheHorizontalChartsIsItsBarAcrossTheWholeWidth) {
    const QUuid milk = QUuid::createUuid(), bread = QUuid::createUuid();
    // Rows of 26 points; the label "Milk" twice (two items of one name) opens the first.
    const std::vector<Bar> best{bar("Milk", 90, milk), bar("Bread", 40, bread), bar("Loose", 20), bar("Milk", 10, bread)};
    struct Case {
        double y;
        std::optional<QUuid> product;
    };
    for (const Case& c : {Case{1, milk}, Case{25.9, milk}, Case{26, bread}, Case{60, std::nullopt}, Case{90, milk},
                          Case{104, milk}, Case{-0.5, std::nullopt}, Case{105, std::nullopt}})
        EXPECT_EQ(ChartHits::bestSellerClick(c.y, 104, best), c.product) << c.y;
    EXPECT_EQ(ChartHits::bestSellerClick(10, 0, best), std::nullopt);

    vltest::TempFolder folder;
    auto store = Store::open(folder.file("s.store"));
    auto* drinks = store->create<Category>(QStringLiteral("Drinks"), false);
    auto* snacks = store->create<Category>(QStringLiteral("Snacks"), false);
    auto* gone = store->create<Category>(QStringLiteral("Gone"), false);
    for (Category* c : {drinks, snacks, gone}) store->insert(c);
    store->save();
    store->remove(gone);
    const std::vector<Bar> stock{bar("Drinks", 500), bar("No Category", 300), bar("Snacks", 200), bar("Gone", 10)};
    const std::vector<Category*> categories{drinks, gone, snacks};
    struct StockCase {
        double y;
        std::optional<std::optional<QUuid>> request;
    };
    for (const StockCase& c : {StockCase{5, drinks->id()}, StockCase{30, std::optional<QUuid>()}, StockCase{60, snacks->id()},
                               StockCase{90, std::optional<QUuid>()}, StockCase{200, std::nullopt}})
        EXPECT_EQ(ChartHits::stockClick(c.y, 104, stock, categories), c.request) << c.y;
    // A category that bears the name of the no-category bar is the one opened.
    auto* named = store->create<Category>(QStringLiteral("No Category"), false);
    store->insert(named);
    EXPECT_EQ(ChartHits::stockClick(30, 104, stock, {drinks, named}), std::optional<QUuid>(named->id()));
}

TEST(ChartHits, ScalesHeightsAndTexts) {
    struct Scale {
        std::vector<Bar> bars;
        double headroom;
        std::pair<double, double> expected;
    };
    const Scale scales[] = {
        {{bar("a", 100), bar("b", 50)}, 1.35, {0, 135}},
        {{bar("a", 100), bar("b", -30)}, 1.6, {0, 160}},
        // Every value below zero: from the smallest to zero, never a reversed scale.
        {{bar("a", -20), bar("b", -50)}, 1.6, {-50, 0}},
        {{bar("a", 0)}, 1.6, {0, 1}},
        {{}, 1.35, {0, 1}},
    };
    for (const Scale& s : scales) EXPECT_EQ(ChartHits::barScale(s.bars, s.headroom), s.expected);
    for (auto [rows, height] : {std::pair{0, 88}, {1, 88}, {3, 88}, {4, 114}, {8, 218}})
        EXPECT_EQ(ChartHits::barChartHeight(size_t(rows)), height) << rows;
    std::vector<Bar> nine;
    for (int i = 0; i < 9; ++i) nine.push_back(bar(QString::number(i), 100 - i));
    const auto kept = ChartHits::keptStockBars(nine);
    ASSERT_EQ(kept.size(), 8u);
    EXPECT_EQ(kept.back().label, "7");
    EXPECT_EQ(ChartHits::bestSellersSubtitle(2), "Top 2 by net sales \u00B7 click to open");
    EXPECT_EQ(ChartHits::salesTitle(true), "Sales by Week");
    EXPECT_EQ(ChartHits::salesTitle(false), "Sales by Day");
    EXPECT_EQ(ChartHits::stockFigure(Bar{"Drinks", 1540, 12, {}}), "\u20B51,540.00 \u00B7 12");
    EXPECT_EQ(ChartHits::bestSellerFigure(Bar{"Milk", 12.5, 3, {}}), "\u20B512.50");
    EXPECT_FALSE(ChartHits::anyAmount(SalesSeries{{Point{day(3, 1), 0}, Point{day(3, 2), 0}}, false}));
    EXPECT_TRUE(ChartHits::anyAmount(SalesSeries{{Point{day(3, 1), -4}}, false}));
}

class DashboardChartsTest : public vltest::DashboardFixture {
protected:
    DashboardView* show(int width = 1100) {
        view = std::make_unique<DashboardView>(context());
        view->resize(width, 700);
        view->show();
        vltest::processEvents();
        return view.get();
    }
    // A click in the middle of a row of a horizontal chart, at its plot's right edge.
    void clickRow(BarChartView* chart, size_t row, size_t rows) {
        const QRectF plot = chart->plotRect();
        const QPointF at(plot.right() - 2, plot.top() + plot.height() * (double(row) + 0.5) / double(rows));
        QTest::mouseClick(chart->viewport(), Qt::LeftButton, {}, at.toPoint());
        vltest::processEvents();
    }
    std::unique_ptr<DashboardView> view;
};

TEST_F(DashboardChartsTest, EmptyChartsSayWhyAndCancelledSalesCountAsNone) {
    vl::Sale* sale = sell(daysAgo(2), {{"Milk", "MLK", 2, 8}});
    giveBack(daysAgo(2, 15), sale, {{"Milk", "MLK", 2, 8}});
    show();
    struct Case {
        ChartCard* card;
        QString title, empty;
    };
    for (const Case& c : {Case{view->salesCard(), "Sales by Day", "No sales in this period"},
                          Case{view->stockCard(), "Stock Levels by Category", "No stock on hand"}}) {
        EXPECT_EQ(c.card->title(), c.title);
        EXPECT_TRUE(c.card->showsEmpty()) << c.title.toStdString();
        EXPECT_EQ(c.card->emptyText(), c.empty);
    }
    // The sale was returned in full: the item is no best seller either.
    EXPECT_EQ(view->bestSellersCard()->emptyText(), "Nothing sold in this period");
    EXPECT_EQ(view->bestSellersCard()->subtitle(), "Top 0 by net sales \u00B7 click to open");
    EXPECT_EQ(view->salesCard()->subtitle(), "Net sales before tax, after returns \u00B7 click a bar to see those sales");
    EXPECT_EQ(view->stockCard()->subtitle(), "Value at cost now \u00B7 click to see the products");

    // One day of more returns than sales still draws the chart.
    vl::Sale* small = sell(daysAgo(40), {{"Milk", "MLK", 1, 4}});
    giveBack(daysAgo(1), small, {{"Milk", "MLK", 1, 4}});
    vltest::processEvents();
    EXPECT_FALSE(view->salesCard()->showsEmpty());

    // 63 days or more go by the week.
    view->setDays(62);
    EXPECT_EQ(view->salesCard()->title(), "Sales by Week");
    view->setDays(61);
    EXPECT_EQ(view->salesCard()->title(), "Sales by Day");
}

TEST_F(DashboardChartsTest, BarsTheirHeightsAndWhatAClickOpens) {
    vl::Category* drinks = category("Drinks");
    std::vector<vl::ProductVariant*> items;
    for (int i = 0; i < 9; ++i) {
        vl::Category* c = i == 0 ? drinks : category(QStringLiteral("Shelf %1").arg(i));
        items.push_back(stocked(QStringLiteral("Item %1").arg(i), QStringLiteral("IT-%1").arg(i), 10, 10 + i, c));
    }
    stocked("Loose Goods", "LG-1", 150, 1);   // no category: ₵150, fourth by value
    sell(daysAgo(1), {{"Item 0", "IT-0", 1, 30}, {"Item 1", "IT-1", 1, 20}});
    show();

    // Two items sold: two rows, in a chart three rows high.
    EXPECT_EQ(view->bestSellersCard()->subtitle(), "Top 2 by net sales \u00B7 click to open");
    EXPECT_EQ(view->bestSellersChart()->height(), 88);
    EXPECT_EQ(view->bestSellersChart()->rowLabels(), QStringList({"Item 0", "Item 1"}));
    // Ten categories with stock: the eight of highest value.
    EXPECT_EQ(view->stockChart()->height(), 218);
    const QStringList stockRows = view->stockChart()->rowLabels();
    ASSERT_EQ(stockRows.size(), 8);
    EXPECT_EQ(stockRows.front(), "Shelf 8");
    EXPECT_FALSE(stockRows.contains("Drinks"));   // ₵100 and Shelf 1 ₵110: the two of least value

    // The second best seller, clicked right of its bar's end.
    clickRow(view->bestSellersChart(), 1, 2);
    EXPECT_EQ(context().actions.showProductID(), items[1]->product()->id());
    // From the keyboard: the second row, opened with Return.
    context().actions.setShowProductID(std::nullopt);
    view->bestSellersChart()->setFocus();
    QTest::keyClick(view->bestSellersChart(), Qt::Key_Down);
    QTest::keyClick(view->bestSellersChart(), Qt::Key_Return);
    EXPECT_EQ(context().actions.showProductID(), items[1]->product()->id());
    // A category's row opens its active products; the no-category row all active products.
    clickRow(view->stockChart(), 0, 8);
    EXPECT_EQ(context().actions.productFilterRequest(), ProductFilter::active);
    EXPECT_EQ(context().actions.productCategoryRequest(), store().first<Category>(Filter<Category>::eq(Category::F::name, QStringLiteral("Shelf 8")))->id());
    const int loose = int(stockRows.indexOf("No Category"));
    ASSERT_GE(loose, 0);
    context().actions.setProductFilterRequest(std::nullopt);
    clickRow(view->stockChart(), size_t(loose), 8);
    EXPECT_EQ(context().actions.productFilterRequest(), ProductFilter::active);
    EXPECT_EQ(context().actions.productCategoryRequest(), std::nullopt);

    // Yesterday's bar of the sales chart asks for yesterday.
    BarChartView* sales = view->salesChart();
    const QRectF plot = sales->plotRect();
    const double band = plot.width() / 30.0;
    QTest::mouseClick(sales->viewport(), Qt::LeftButton, {}, QPointF(plot.left() + band * 28.5, plot.bottom() - 4).toPoint());
    vltest::processEvents();
    ASSERT_TRUE(context().actions.salesRangeRequest());
    EXPECT_EQ(context().actions.salesRangeRequest()->lower, QDate::currentDate().addDays(-1).startOfDay());
    EXPECT_EQ(context().actions.salesRangeRequest()->upper, QDate::currentDate().addDays(-1).startOfDay());
    EXPECT_EQ(sales->toolTipAt(QPointF(plot.left() + band * 28.5, plot.bottom() - 4)),
              QLocale().toString(QDate::currentDate().addDays(-1), QStringLiteral("MMM d")) + ": \u20B550.00");
}

TEST_F(DashboardChartsTest, StockSoldBeyondWhatWasOnHandIsStillDrawn) {
    // Every category below zero: the scale runs from the smallest value to zero.
    stocked("Oversold Rice", "RC-1", -4, 50, category("Grains"));
    stocked("Oversold Oil", "OIL-1", -1, 30);
    show();
    ASSERT_FALSE(view->stockCard()->showsEmpty());
    EXPECT_EQ(view->stockChart()->rowLabels(), QStringList({"No Category", "Grains"}));
    const QRectF bounds(QPointF(0, 0), QSizeF(view->stockChart()->size()));
    for (const QRectF& r : view->stockChart()->figureRects()) EXPECT_TRUE(bounds.contains(r));
    view->stockChart()->repaint();
}

TEST_F(DashboardChartsTest, AWideScreenSetsTheBestSellersAndTheStockSideBySide) {
    vl::Category* drinks = category("Drinks");
    stocked("Voltic Mineral Water 1.5 L", "VOL-15", 240, 4.5, drinks);
    stocked("Household Cleaning Spray, Lemon Scent, 750 ml Bottle", "HCS-750", 12, 31);
    sell(daysAgo(3), {{"Voltic Mineral Water 1.5 L", "VOL-15", 40, 240}});
    struct Case {
        int width;
        bool sideBySide;
    };
    for (const Case& c : {Case{1100, false}, Case{1500, true}}) {
        SCOPED_TRACE(c.width);
        show(c.width);
        EXPECT_EQ(view->chartsSideBySide(), c.sideBySide);
        for (BarChartView* chart : {view->bestSellersChart(), view->stockChart()}) {
            const QRectF bounds(QPointF(0, 0), QSizeF(chart->size()));
            for (const QRectF& r : chart->figureRects()) EXPECT_TRUE(bounds.contains(r));
            for (const QRectF& r : chart->rowLabelRects()) EXPECT_TRUE(bounds.contains(r));
        }
        if (c.sideBySide) vltest::shot(view.get(), "dashboard-wide.png");
    }
}

} // namespace
