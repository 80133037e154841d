// The dashboard's tiles, sales series, best sellers and stock per category, and their store cache.
#include "services/DashboardService.h"

#include "InsightFixture.h"
#define VL_STORE_INTERIOR
#include "models/StoreInterior.h"

#include <QFile>

#include <sqlite3.h>
#include <string_view>

#include <gtest/gtest.h>

using namespace vl;
using namespace vl::DashboardService;
using vltest::InsightShop;

namespace {

// Every test treats 10:00 on 20 March as the present moment, so dates written as March 20 mean
// today. Sales dated later that day are still used below, to show that a day counts as a whole.
const QDateTime kNow = InsightShop::march(20, 10);

// startOfDay gives the first moment that exists on the date in local time, so comparing points
// through this helper also holds in zones where midnight is skipped by a clock change.
QDateTime day(const QDate& d) { return d.startOfDay(); }

} // namespace

// One shop holds each kind of product and sale that could be miscounted: a low product, a product
// in debt, an archived variant, an archived product, and sales at both edges of the day. A second
// shop isolates the rounding of tiny values.
TEST(DashboardTiles, CountActiveStockAndTodaysSalesRoundingMoneyOnce) {
    InsightShop shop;
    // No products and no sales must give a default Tiles, so an empty shop shows plain zeros.
    EXPECT_EQ(tiles({}, {}, kNow), Tiles{});

    shop.item({"Bead", "B1", 1, 0, 0.004});
    shop.item({"Bangle", "B2", 1, 5, 0.004});   // low
    // The shirt's unit cost of 10 applies to its variants. SH-S at -3 and SH-M at 5 together are
    // worth (-3 + 5) × 10 = 20, so negative stock lowers the value instead of being taken as zero.
    Product* shirt = shop.product("Shirt", 10);
    shop.variant(shirt, "SH-S", -3);              // out: the product is out
    shop.variant(shirt, "SH-M", 5, 1);
    shop.variant(shirt, "SH-L", 40)->setIsArchived(true);
    // Only the product is archived here, not its variant. The 9 units worth 900 must still be left
    // out, so a variant counts only when its product is active too.
    Product* old = shop.product("Old", 100);
    shop.variant(old, "OLD", 9);
    old->setIsArchived(true);

    // The sales at 23:59 and at 00:00 both belong to today, although the first lies after kNow.
    // Their sum, 10.005 + 0.0049 = 10.0099, rounds to 10.01; the 1000 from 23:59 the day before
    // stays out.
    shop.sale(InsightShop::march(20, 23, 59), 10.005);
    shop.sale(InsightShop::march(20, 0, 0), 0.0049);
    shop.sale(InsightShop::march(19, 23, 59), 1000);
    // This sale is dated yesterday but recorded now. Today's tiles go by the sale date, so
    // counting by the time of recording would add 1000 and a third sale.
    Sale* backdated = shop.sale(InsightShop::march(19, 9), 1000);
    backdated->setRecordedAt(kNow);

    const Tiles t = tiles(shop.store->fetch<Product>(), shop.store->fetch<Sale>(), kNow);
    // Bead, Bangle and Shirt are the three products. Their active variants B1, B2, SH-S and SH-M
    // make the four SKUs.
    EXPECT_EQ(t.productCount, 3);
    EXPECT_EQ(t.skuCount, 4);
    EXPECT_EQ(t.units, 1 + 1 - 3 + 5);
    // 0.004 + 0.004 + 2 × 10 = 20.008: the two tiny values count because the sum is rounded once.
    EXPECT_DOUBLE_EQ(t.inventoryValue, 20.01);
    // Bangle is the low one, with 1 unit against a threshold of 5. Shirt counts once as out of
    // stock because of SH-S, even though SH-M still has 5 units.
    EXPECT_EQ(t.lowStockCount, 1);
    EXPECT_EQ(t.outOfStockCount, 1);
    EXPECT_EQ(t.salesTodayCount, 2);
    EXPECT_DOUBLE_EQ(t.salesToday, 10.01);

    // Two values of 0.004 make 0.008, which rounds to 0.01. Rounding each product first would give
    // 0, a difference the larger shop above would show less plainly.
    InsightShop beads;
    beads.item({"Bead", "B1", 1, 0, 0.004});
    beads.item({"Bangle", "B2", 1, 0, 0.004});
    EXPECT_DOUBLE_EQ(tiles(beads.store->fetch<Product>(), {}, kNow).inventoryValue, 0.01);
}

TEST(DashboardSales, DailyUpTo62DaysWeeklyFromTheWeeksFirstDayBeyond) {
    InsightShop shop;
    // The sale totals are passed as 0 and the amounts sit in the lines, so a series built from
    // sale totals instead of line amounts would fail the checks below.
    shop.sale(InsightShop::march(2, 9), 0, {{"A", "A", 1, 10}, {"B", "B", 1, 2.5}});
    shop.sale(InsightShop::march(2, 23, 59), 0, {{"A", "A", 1, 0.004}});
    Sale* earlier = shop.sale(QDateTime(QDate(2026, 1, 5), QTime(12, 0)), 0, {{"A", "A", 1, 99}});
    shop.giveBack(InsightShop::march(3, 8), earlier, {{"A", "A", 1, 20}});   // counts on the day it came back
    shop.sale(InsightShop::march(4, 12), 0, {});                             // no lines: adds nothing

    struct Case {
        QDate from, to;
        size_t points;
        bool weekly;
        QDate first;
    };
    // en_US weeks start on Sunday.
    const std::vector<Case> cases{
        {{2026, 3, 2}, {2026, 3, 2}, 1, false, {2026, 3, 2}},
        {{2026, 3, 1}, {2026, 5, 1}, 62, false, {2026, 3, 1}},
        {{2026, 3, 1}, {2026, 5, 2}, 9, true, {2026, 3, 1}},
        {{2026, 3, 3}, {2026, 5, 4}, 10, true, {2026, 3, 1}},
        {{2026, 3, 5}, {2026, 3, 4}, 0, false, {}},
    };
    const auto sales = shop.store->fetch<Sale>();
    const auto returns = shop.store->fetch<SaleReturn>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString() + " to " + c.to.toString(Qt::ISODate).toStdString());
        // The start is set to 15:00 and the end to 09:00, so the one-day case has its end earlier
        // than its start by the clock. It must still give one point, because only the dates decide
        // the range.
        const SalesSeries s = salesOverTime(sales, returns, day(c.from).addSecs(3600 * 15), day(c.to).addSecs(3600 * 9));
        EXPECT_EQ(s.points.size(), c.points);
        EXPECT_EQ(s.weekly, c.weekly);
        // The reversed period has no first point, and calling front() on an empty vector is
        // undefined, so the date is checked only when there is one.
        if (!s.points.empty()) {
            EXPECT_EQ(s.points.front().date, day(c.first));
        }
    }

    // Days without sales still get a point, so index 0 is March 1 with 0 and index 4 is March 5.
    // March 2 adds 10 + 2.5 + 0.004, and March 3 goes negative because the return has no sale that
    // day to offset it.
    const SalesSeries daily = salesOverTime(sales, returns, InsightShop::march(1), InsightShop::march(5));
    ASSERT_EQ(daily.points.size(), 5u);
    EXPECT_EQ(daily.points[0].amount, 0);
    EXPECT_DOUBLE_EQ(daily.points[1].amount, 12.5);   // 12.504 rounded once
    EXPECT_DOUBLE_EQ(daily.points[2].amount, -20);
    EXPECT_EQ(daily.points[4].date, day({2026, 3, 5}));

    // Weekly, the first week holds only the days from the period's first day on.
    const SalesSeries weekly = salesOverTime(sales, returns, InsightShop::march(3), QDateTime(QDate(2026, 5, 4), QTime(9, 0)));
    ASSERT_TRUE(weekly.weekly);
    EXPECT_DOUBLE_EQ(weekly.points[0].amount, -20);
}

TEST(DashboardBars, BestSellersAndStockByCategoryInTheirOrders) {
    InsightShop shop;
    // The two SKUs differ only in case and still count as the same one, so the bar's product must
    // be the second product fetched, while its label stays the name on the sale line.
    ProductVariant* kente = shop.item({"Kente", "KEN-1", 5});
    shop.item({"Later Kente", "ken-1", 5});   // the later variant of a SKU wins
    ProductVariant* mug = shop.item({"Mug", "MUG", 5});
    Sale* s = shop.sale(InsightShop::march(10), 0,
                        {{"Kente", "KEN-1", 3, 300}, {"Mug", "MUG", 2, 40}, {"Gone", "GONE", 1, 50},
                         {"Cancelled", "CAN", 1, 30}, {"Tie B", "TB", 1, 40}, {"Tie A", "TA", 1, 40}});
    // Returns are taken off both amount and quantity: Kente ends at 300 - 100 = 200 and 3 - 1 = 2.
    // Cancelled comes to 30 - 30 = 0 and drops out of the list altogether.
    shop.giveBack(InsightShop::march(11), s, {{"Cancelled", "CAN", 1, 30}, {"Kente", "KEN-1", 1, 100}});

    const auto bars = bestSellers(shop.store->fetch<Sale>(), shop.store->fetch<SaleReturn>(),
                                  shop.store->fetch<ProductVariant>(), InsightShop::march(1), InsightShop::march(20), 8);
    std::vector<QString> labels;
    for (const Bar& b : bars) labels.push_back(b.label);
    // The order is by net amount, largest first. Mug, Tie B and Tie A all reach 40 and were sold
    // in that order, but come out by label, which keeps the chart stable between runs.
    EXPECT_EQ(labels, (std::vector<QString>{"Kente", "Gone", "Mug", "Tie A", "Tie B"}));
    EXPECT_EQ(bars[0].amount, 200);
    EXPECT_EQ(bars[0].quantity, 2);
    EXPECT_EQ(bars[0].productID, shop.store->fetch<Product>()[1]->id());
    EXPECT_FALSE(bars[1].productID) << "no variant carries the SKU any more";
    EXPECT_EQ(bars[2].productID, mug->product()->id());
    (void)kente;
    // A limit of 0 gives an empty list rather than an unlimited one, and a limit below the number
    // of products cuts the list to that size.
    EXPECT_TRUE(bestSellers(shop.store->fetch<Sale>(), {}, {}, InsightShop::march(1), InsightShop::march(20), 0).empty());
    EXPECT_EQ(bestSellers(shop.store->fetch<Sale>(), {}, {}, InsightShop::march(1), InsightShop::march(20), 2).size(), 2u);

    InsightShop stock;
    Category* drinks = stock.category("Drinks");
    Category* food = stock.category("Food");
    Category* zed = stock.category("zed");
    stock.item({"Cola", "C", 10, 0, 2, 0, drinks});
    stock.item({"Bread", "B", 4, 0, 5, 0, food});
    stock.item({"Loose", "L", 1, 0, 3});
    stock.item({"Debt", "D", -2, 0, 1, 0, zed});
    ProductVariant* archived = stock.item({"Old", "O", 100, 0, 100, 0, food});
    archived->product()->setIsArchived(true);
    // Amount is units times cost: Cola 10 × 2 and Bread 4 × 5 both give 20, so Drinks precedes
    // Food by name. Loose, without a category, falls under "No Category", the debt keeps zed at
    // -2, and the archived product's 100 × 100 is left out of Food.
    const auto categories = stockByCategory(stock.store->fetch<Product>());
    ASSERT_EQ(categories.size(), 4u);
    EXPECT_EQ(categories[0], (Bar{"Drinks", 20, 10, std::nullopt}));
    EXPECT_EQ(categories[1], (Bar{"Food", 20, 4, std::nullopt}));
    EXPECT_EQ(categories[2], (Bar{"No Category", 3, 1, std::nullopt}));
    EXPECT_EQ(categories[3], (Bar{"zed", -2, -2, std::nullopt}));
}

TEST(DashboardCache, MatchesTheFiguresAndKeepsThemWhileNothingMoves) {
    InsightShop shop;
    shop.item({"Rice", "RICE", 4, 0, 2.5});
    // The sale's total of 12 differs from its line amount of 10 on purpose of the checks below:
    // tiles add up sale totals, while the series, best sellers and period total add up line
    // amounts.
    shop.sale(kNow.addSecs(-3600), 12, {{"Rice", "RICE", 1, 10}});
    shop.sale(InsightShop::march(1), 30, {{"Rice", "RICE", 3, 30}});
    shop.sale(QDateTime(QDate(2026, 1, 1), QTime(12, 0)), 99, {{"Rice", "RICE", 9, 99}});

    Cache cache;
    const QDateTime from = InsightShop::march(1, 0, 0);
    // Each cached figure is compared with the plain function over all fetched records, which
    // serves as the reference for what the cache may return.
    EXPECT_EQ(cache.tiles(*shop.store, kNow), tiles(shop.store->fetch<Product>(), shop.store->fetch<Sale>(), kNow));
    EXPECT_EQ(cache.salesOverTime(*shop.store, from, kNow),
              salesOverTime(shop.store->fetch<Sale>(), shop.store->fetch<SaleReturn>(), from, kNow));
    EXPECT_EQ(cache.bestSellers(*shop.store, from, kNow, 8),
              bestSellers(shop.store->fetch<Sale>(), shop.store->fetch<SaleReturn>(), shop.store->fetch<ProductVariant>(),
                          from, kNow, 8));
    EXPECT_EQ(cache.stockByCategory(*shop.store), stockByCategory(shop.store->fetch<Product>()));
    EXPECT_EQ(cache.bestSellers(*shop.store, from, kNow, 8)[0].amount, 40);
    // Only sales and returns are compared, with exact equality, so the cached total has to add up
    // to the very same doubles as the plain one.
    auto netOf = [](const SalesAnalytics::Row& r) { return std::pair{r.sales, r.returns}; };
    auto plainTotal = [&](const QDateTime& a, const QDateTime& b) {
        return netOf(SalesAnalytics::total(SalesAnalytics::rows(shop.store->fetch<Sale>(), shop.store->fetch<SaleReturn>(), a, b,
                                                                SalesAnalytics::Grouping::day)));
    };
    EXPECT_EQ(netOf(cache.periodTotal(*shop.store, from, kNow)), plainTotal(from, kNow));
    EXPECT_EQ(netOf(cache.periodTotal(*shop.store, from, kNow)), (std::pair{40.0, 0.0}));

    // The same data address shows that the stored series was handed back instead of built again.
    // The end moves by 60 seconds but stays on the same day, so the series still applies.
    const Point* points = cache.salesOverTime(*shop.store, from, kNow).points.data();
    EXPECT_EQ(cache.salesOverTime(*shop.store, from, kNow.addSecs(60)).points.data(), points);

    // A new sale must reach every figure without the cache being told. Today's tile becomes 12 + 8
    // = 20 from totals, today's point 10 + 5 = 15, and the best seller 40 + 5 = 45 from lines.
    shop.sale(kNow.addSecs(-60), 8, {{"Rice", "RICE", 1, 5}});
    EXPECT_EQ(cache.tiles(*shop.store, kNow.addSecs(60)).salesTodayCount, 2);
    EXPECT_DOUBLE_EQ(cache.tiles(*shop.store, kNow.addSecs(60)).salesToday, 20);
    EXPECT_EQ(cache.bestSellers(*shop.store, from, kNow.addSecs(60), 8)[0].amount, 45);
    EXPECT_EQ(cache.salesOverTime(*shop.store, from, kNow.addSecs(60)).points.back().amount, 15);
    EXPECT_EQ(netOf(cache.periodTotal(*shop.store, from, kNow)), (std::pair{45.0, 0.0}));
    // A period reaching further back than any asked before.
    const QDateTime january = QDateTime(QDate(2026, 1, 1), QTime(18, 0));
    // Earlier calls began on March 1, so whatever the cache kept for them does not cover January.
    // It has to widen what it holds before it can answer.
    EXPECT_EQ(netOf(cache.periodTotal(*shop.store, january, kNow)), plainTotal(january, kNow));
}

TEST(DashboardCache, AStoreJustOpenedGivesTheSameFigures) {
    InsightShop shop;
    shop.item({"Rice", "RICE", 4, 0, 2.5});
    Sale* s = shop.sale(kNow.addSecs(-3600), 12, {{"Rice", "RICE", 1, 10}});
    shop.sale(InsightShop::march(1), 30, {{"Rice", "RICE", 3, 30}});
    shop.sale(QDateTime(QDate(2026, 1, 1), QTime(12, 0)), 99, {{"Rice", "RICE", 9, 99}});
    shop.giveBack(InsightShop::march(2), s, {{"Rice", "RICE", 1, 4}});
    shop.store->save();
    const QString path = shop.store->filePath();
    // The first store is released before the file is opened again, so the figures below come from
    // saved data and not from records still in memory.
    shop.store.reset();

    auto store = Store::open(path);
    Cache cache;
    const QDateTime from = InsightShop::march(1, 0, 0);
    // The cached figures are worked out before any fetch. The fetches that follow load the
    // records, and running them first would no longer test a store just opened.
    const Tiles t = cache.tiles(*store, kNow);
    const SalesSeries series = cache.salesOverTime(*store, from, kNow);
    const auto best = cache.bestSellers(*store, from, kNow, 8);
    EXPECT_EQ(t, tiles(store->fetch<Product>(), store->fetch<Sale>(), kNow));
    EXPECT_EQ(series, salesOverTime(store->fetch<Sale>(), store->fetch<SaleReturn>(), from, kNow));
    EXPECT_EQ(best, bestSellers(store->fetch<Sale>(), store->fetch<SaleReturn>(), store->fetch<ProductVariant>(), from, kNow, 8));
    EXPECT_EQ(t.salesTodayCount, 1);
    // Best sellers are net of returns: 10 + 30 - 4 = 36. The period total keeps the two sides
    // apart, as 40 sold and 4 returned, and the 99 from January is in neither.
    EXPECT_DOUBLE_EQ(best.at(0).amount, 36);
    const SalesAnalytics::Row total = cache.periodTotal(*store, from, kNow);
    EXPECT_DOUBLE_EQ(total.sales, 40);
    EXPECT_DOUBLE_EQ(total.returns, 4);
}

// The period's lines asked for ahead, as signing in asks for them, give the very same figures, and
// the store's own connection then reads none of them: the figures ask for exactly what was read.
TEST(DashboardCache, ThePeriodsLinesReadAheadGiveTheSameFiguresUnreadAgain) {
    InsightShop shop;
    shop.item({"Rice", "RICE", 4, 0, 2.5});
    shop.item({"Beans", "BEANS", 1, 3, 1.25});
    Sale* s = shop.sale(kNow.addSecs(-3600), 12, {{"Rice", "RICE", 1, 10}, {"Beans", "BEANS", 2, 0.35}});
    shop.sale(InsightShop::march(1), 30, {{"Rice", "RICE", 3, 30}});
    shop.sale(InsightShop::march(9, 23, 59), 7.7, {{"Beans", "BEANS", 4, 6.7}});
    shop.giveBack(InsightShop::march(12), s, {{"Rice", "RICE", 1, 4}});
    shop.store->save();
    const QString path = shop.store->filePath();
    shop.store.reset();

    // The first start gives 30 days, February 19 to March 20, and so a daily series; the second
    // gives 79 days and a weekly one. Both stores are opened anew each time, since lines loaded in
    // one round would hide reads in the next.
    for (const QDateTime& from : {InsightShop::march(20, 0, 0).addDays(-29), QDateTime(QDate(2026, 1, 1), QTime(7, 0))}) {
        SCOPED_TRACE(from.toString(Qt::ISODate).toStdString());
        auto plain = Store::open(path), early = Store::open(path);
        Cache plainFigures, earlyFigures;
        earlyFigures.readAhead(*early, from, kNow);
        int lineReads = 0;
        // The trace is set only after readAhead, so it counts the statements run while the figures
        // are worked out. The callback must be a plain function pointer and cannot capture, which
        // is why the counter travels through the context argument.
        sqlite3_trace_v2(
            StoreInterior::db(*early), SQLITE_TRACE_STMT,
            [](unsigned, void* count, void*, void* sql) {
                if (std::string_view(static_cast<const char*>(sql)).find("FROM \"SaleLine\"") != std::string_view::npos) ++*static_cast<int*>(count);
                return 0;
            },
            &lineReads);
        EXPECT_EQ(earlyFigures.salesOverTime(*early, from, kNow), plainFigures.salesOverTime(*plain, from, kNow));
        EXPECT_EQ(earlyFigures.bestSellers(*early, from, kNow, 8), plainFigures.bestSellers(*plain, from, kNow, 8));
        const SalesAnalytics::Row total = earlyFigures.periodTotal(*early, from, kNow);
        EXPECT_EQ(total.sales, plainFigures.periodTotal(*plain, from, kNow).sales);
        // The trace is taken off before lineReads goes out of scope. The store outlives the
        // counter, and a statement run while it closes would otherwise write through a dangling
        // pointer.
        sqlite3_trace_v2(StoreInterior::db(*early), 0, nullptr, nullptr);
        EXPECT_EQ(lineReads, 0);
    }
}

// Every figure of a store just opened, whose sale lines are added up by the store without being read,
// equals the figures over every record, through unsaved work (a sale moved out of the period, one
// deleted, a line's amount changed, a line moved to another sale, a new sale) and a rollback.
TEST(DashboardCache, AStoreJustOpenedAddsUpItsLinesAsAWalkOfEveryRecordWould) {
    InsightShop shop;
    shop.item({"Rice", "RICE", 4, 0, 2.5});
    shop.item({"Beans", "BEANS", 1, 3, 1.25});
    // Each line gives product, SKU, quantity, net amount and unit cost. Amounts such as 0.1, 0.2
    // and 0.7 have no exact binary form, so a sum taken differently can show up in the exact
    // comparisons below.
    const std::vector<std::pair<QDateTime, std::vector<InsightShop::SoldLine>>> sold{
        {QDateTime(QDate(2026, 1, 10), QTime(9, 0)), {{"Rice", "RICE", 5, 50.1, 2}}},
        {InsightShop::march(1, 8), {{"Rice", "RICE", 1, 10.1, 2}, {"Beans", "BEANS", 2, 0.2, 1}, {"Rice", "RICE", 1, 0.7, 2}}},
        {InsightShop::march(1, 20), {{"Beans", "BEANS", 1, 0.1, 1}, {"Beans", "BEANS", 1, 0.2, 1}}},
        {InsightShop::march(9, 11), {{"Loose", "", 3, 7.35, 0}}},
        {InsightShop::march(17, 23, 59), {{"Rice", "RICE", 2, 20.2, 2}}},
        {InsightShop::march(20, 0, 0), {{"Beans", "BEANS", 4, 5.55, 1}, {"Rice", "RICE", 1, 10.3, 2}}},
        {InsightShop::march(20, 9, 30), {{"Rice", "RICE", 1, 9.9, 2}}},
        {InsightShop::march(2, 10), {{"Beans", "BEANS", 1, 1.1, 1}}},   // recorded late, dated early
    };
    std::vector<Sale*> sales;
    for (const auto& [when, lines] : sold) {
        double total = 0;
        // Totals are 15% above the line amounts, so a figure that used the total where the lines
        // belong, or the reverse, would not match.
        for (const auto& l : lines) total += l.net * 1.15;
        sales.push_back(shop.sale(when, total, lines));
    }
    shop.giveBack(InsightShop::march(3, 12), sales[1], {{"Rice", "RICE", 1, 10.1, 2}});
    shop.giveBack(InsightShop::march(20, 9), sales[5], {{"Beans", "BEANS", 1, 1.39, 1}});
    shop.store->save();
    const QString path = shop.store->filePath();
    shop.store.reset();

    const QDateTime month = InsightShop::march(20, 0, 0).addDays(-29), weeks = QDateTime(QDate(2026, 1, 1), QTime(7, 0));
    // The defaulted comparison uses each member's own equality and adds no tolerance, so one check
    // covers all the figures at once.
    struct Figures {
        Tiles tiles;
        SalesSeries days, byWeek;
        std::vector<Bar> best;
        SalesAnalytics::Row total, longTotal;
        bool operator==(const Figures&) const = default;
    };
    // The reference fetches every record and uses the plain functions. It is run on the whole
    // store only, because walking partial would load its lines and spoil the check that none was
    // read.
    auto walked = [&](Store& s) {
        const auto all = s.fetch<Sale>();
        const auto back = s.fetch<SaleReturn>();
        auto total = [&](const QDateTime& from) {
            return SalesAnalytics::total(SalesAnalytics::rows(all, back, from, kNow, SalesAnalytics::Grouping::day));
        };
        return Figures{tiles(s.fetch<Product>(), all, kNow), salesOverTime(all, back, month, kNow),
                       salesOverTime(all, back, weeks, kNow), bestSellers(all, back, s.fetch<ProductVariant>(), month, kNow, 8),
                       total(month), total(weeks)};
    };
    auto partial = Store::open(path);
    auto whole = Store::open(path);
    Cache cache;
    auto cached = [&] {
        return Figures{cache.tiles(*partial, kNow), cache.salesOverTime(*partial, month, kNow),
                       cache.salesOverTime(*partial, weeks, kNow), cache.bestSellers(*partial, month, kNow, 8),
                       cache.periodTotal(*partial, month, kNow), cache.periodTotal(*partial, weeks, kNow)};
    };
    const Figures first = cached();
    EXPECT_EQ(first, walked(*whole));
    // This has to come before edit, which itself reaches into lines and adds one.
    EXPECT_TRUE(StoreInterior::table(*partial, Entity::SaleLine).list.empty()) << "no sale line was read";
    EXPECT_EQ(first.best.size(), 3u);
    EXPECT_TRUE(first.byWeek.weekly);
    // The month's two returns are 10.1 and 1.39, together 11.49.
    EXPECT_DOUBLE_EQ(first.total.returns, 11.49);

    // The same unsaved changes go to both stores so that their figures stay comparable. S-2 moves
    // to January 5, which is outside the month but inside the longer period, so the two totals
    // must react differently.
    auto edit = [](Store& s) {
        auto sale = [&](const char* number) { return s.first<Sale>(Filter<Sale>::eq(Sale::F::number, QString::fromLatin1(number))); };
        sale("S-2")->setSaleDate(QDateTime(QDate(2026, 1, 5), QTime(12, 0)));
        sale("S-6")->lines().at(1)->setNetAmount(12.34);
        s.remove(sale("S-7"));
        sale("S-3")->lines().at(0)->setSale(sale("S-5"));
        auto* today = s.create<Sale>(QStringLiteral("S-99"));
        today->setSaleDate(kNow.addSecs(-60));
        today->setTotal(3.45);
        s.insert(today);
        auto* line = s.create<SaleLine>(qint64(0));
        line->setProductName(QStringLiteral("Beans"));
        line->setSku(QStringLiteral("BEANS"));
        line->setQuantity(7);
        line->setNetAmount(3);
        s.insert(line);
        line->setSale(today);
    };
    edit(*partial);
    edit(*whole);
    const Figures edited = cached();
    EXPECT_EQ(edited, walked(*whole));
    EXPECT_NE(edited, first);

    // Nothing was saved after the stores were opened, so a rollback brings back exactly the first
    // figures. The cache must notice this too and not keep those of the edited state.
    partial->rollback();
    whole->rollback();
    EXPECT_EQ(cached(), first);
    EXPECT_EQ(cached(), walked(*whole));
}

// A sale recorded after the figures were worked out has its lines added to those already grouped,
// and every figure is then the one a new read and a walk of every record give: through sales saved
// and unsaved, a new sale deleted again, one outside the period, a line added to an earlier sale,
// a line moved to a new sale, and a rollback (the last three read the period again).
TEST(DashboardCache, SalesRecordedSinceAreTakenInExactlyAsANewReadCountsThem) {
    InsightShop shop;
    shop.item({"Rice", "RICE", 40, 0, 2.5});
    shop.sale(InsightShop::march(2, 9), 11.5, {{"Rice", "RICE", 1, 10.1, 2}, {"Beans", "BEANS", 2, 0.2, 1}});
    shop.sale(InsightShop::march(19, 15), 3.1, {{"Rice", "RICE", 0.3, 2.7, 2}});
    shop.giveBack(InsightShop::march(19, 16), shop.store->first<Sale>(), {{"Rice", "RICE", 1, 10.1, 2}});
    shop.store->save();
    const QString path = shop.store->filePath();
    shop.store.reset();
    // Both stores save later in this test, so each needs its own file. The copy is made while the
    // store is closed, and a failed copy ends the test, as there would be nothing to compare with.
    const QString copy = shop.dir.file("walked.store");
    ASSERT_TRUE(QFile::copy(path, copy));
    auto partial = Store::open(path);
    auto whole = Store::open(copy);
    // Loading all sales and lines up front makes this store the one that walks records, while
    // partial is left to load only what its figures ask for.
    whole->ensureLoaded(Entity::Sale);
    whole->ensureLoaded(Entity::SaleLine);

    const QDateTime month = kNow.addDays(-29);
    struct Figures {
        SalesSeries days;
        std::vector<Bar> best;
        SalesAnalytics::Row total;
        bool operator==(const Figures&) const = default;
    };
    auto cached = [&](Cache& cache, Store& s) {
        return Figures{cache.salesOverTime(s, month, kNow), cache.bestSellers(s, month, kNow, 8), cache.periodTotal(s, month, kNow)};
    };
    auto walked = [&](Store& s) {
        const auto all = s.fetch<Sale>();
        const auto back = s.fetch<SaleReturn>();
        return Figures{salesOverTime(all, back, month, kNow), bestSellers(all, back, s.fetch<ProductVariant>(), month, kNow, 8),
                       SalesAnalytics::total(SalesAnalytics::rows(all, back, month, kNow, SalesAnalytics::Grouping::day))};
    };
    Cache kept;
    // Each step compares three routes: the long-lived cache, a new cache on the same store, and a
    // walk of the other store. The read count belongs to the long-lived cache and adds up over the
    // steps, so an unchanged number means the change was taken in without another read.
    auto check = [&](const char* step, int reads) {
        SCOPED_TRACE(step);
        Cache fresh;
        const Figures figures = cached(kept, *partial);
        EXPECT_EQ(figures, cached(fresh, *partial));
        EXPECT_EQ(figures, walked(*whole));
        EXPECT_EQ(kept.linesRead(), reads);
        return figures;
    };
    const Figures first = check("as opened", 1);

    int sold = 0;
    auto sell = [&](Store& s, const QDateTime& when, const std::vector<InsightShop::SoldLine>& lines) {
        // The number uses sold + 1, and sold rises only once both stores have the sale, so the two
        // copies share a number and can be found by it later.
        auto* sale = s.create<Sale>(QStringLiteral("N-%1").arg(sold + 1));
        sale->setSaleDate(when);
        s.insert(sale);
        qint64 position = 0;
        for (const auto& spec : lines) {
            auto* l = s.create<SaleLine>(position++);
            l->setProductName(spec.product);
            l->setSku(spec.sku);
            l->setQuantity(spec.quantity);
            l->setNetAmount(spec.net);
            l->setTaxAmount(spec.net * 0.15);
            l->setUnitCost(spec.cost);
            s.insert(l);
            l->setSale(sale);
        }
        return sale;
    };
    auto both = [&](const QDateTime& when, const std::vector<InsightShop::SoldLine>& lines) {
        sell(*whole, when, lines);
        // The sale returned belongs to partial. Its counterpart in whole must be looked up by
        // number, as the deletion further down does.
        Sale* sale = sell(*partial, when, lines);
        ++sold;
        return sale;
    };
    // One product twice in a sale, and one never sold before.
    both(kNow.addSecs(-600), {{"Rice", "RICE", 1, 0.1, 2}, {"Millet", "MILLET", 2, 3.3, 1}, {"Rice", "RICE", 2, 0.2, 2}});
    // Saving here fixes the point the later rollback returns to: N-1 survives it, while the sales
    // after it do not.
    partial->save();
    whole->save();
    check("a sale saved", 1);
    both(InsightShop::march(1, 0), {{"Beans", "BEANS", 1, 0.7, 1}});
    check("a sale not saved yet, on the period's first day", 1);
    both(QDateTime(QDate(2026, 1, 1), QTime(12, 0)), {{"Rice", "RICE", 9, 99}});
    partial->remove(both(kNow.addSecs(-60), {{"Rice", "RICE", 5, 55}}));
    // The call on the line above has already raised sold, so it now names the sale just recorded
    // in both stores.
    whole->remove(whole->first<Sale>(Filter<Sale>::eq(Sale::F::number, QStringLiteral("N-%1").arg(sold))));
    check("a sale outside the period, and one deleted again", 1);

    auto earlier = [](Store& s) { return s.first<Sale>(Filter<Sale>::eq(Sale::F::number, QStringLiteral("S-2"))); };
    // Adding a line to a sale already counted changes a figure that was grouped before, so the
    // cache reads the period again and the count goes from 1 to 2.
    for (Store* s : {partial.get(), whole.get()}) {
        auto* l = s->create<SaleLine>(qint64(5));
        l->setSku(QStringLiteral("RICE"));
        l->setNetAmount(1.25);
        s->insert(l);
        l->setSale(earlier(*s));
    }
    check("a line added to an earlier sale", 2);
    for (Store* s : {partial.get(), whole.get()}) earlier(*s)->lines().front()->setSale(s->first<Sale>(Filter<Sale>::eq(Sale::F::number, QStringLiteral("N-1"))));
    check("a line moved to a new sale", 3);
    partial->rollback();
    whole->rollback();
    EXPECT_EQ(check("rolled back", 4).total, SalesAnalytics::total(SalesAnalytics::rows(whole->fetch<Sale>(), whole->fetch<SaleReturn>(), month, kNow,
                                                                                      SalesAnalytics::Grouping::day)));
    // The first figures were taken before N-1 was recorded and saved, so the state after the
    // rollback must differ from them.
    EXPECT_NE(cached(kept, *partial), first) << "the sale saved stays";
}
