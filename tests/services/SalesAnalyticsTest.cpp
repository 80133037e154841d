/*
 * Checks how sales and returns are summed into report rows by product, category, customer and day.
 * The fixture writes records straight into a store in a temporary folder; the tests group them
 * over days of March 2025 and compare the rows with sums worked out by hand. Three ways to the
 * rows are covered: the walk over fetched records, the sums taken from the store itself, and the
 * cache, the last two being held against the walk. One counter numbers both sales and returns.
 */
#include "services/SalesAnalytics.h"

#include "models/Models.h"
#include "models/Sales.h"
#include "services/ReceiptDocument.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vl;
using namespace vl::SalesAnalytics;

namespace {

// One line of a sale or return. Net and tax are for the whole line, while the cost is per unit: 2
// shirts with net 50, tax 10 and unit cost 15 bring 50 in sales and 30 in cost.
struct LineSpec {
    QString product;
    QString label;
    QString sku;
    QString category;
    double quantity = 1;
    double net = 0;
    double tax = 0;
    double unitCost = 0;
};

// Sales and returns written as history records, the way the sales service leaves them.
class SalesAnalyticsTest : public ::testing::Test {
protected:
    // The store is opened inside the folder, so dir has to be declared before store: members are
    // built in declaration order and destroyed in reverse, which also closes the store before its
    // folder object goes.
    SalesAnalyticsTest() : store(Store::open(dir.file("inventory.store"))) {}

    static QDateTime at(int day, int hour = 12, int minute = 0, int second = 0) {
        return QDateTime(QDate(2025, 3, day), QTime(hour, minute, second));
    }

    // The record is inserted before its customer and lines are linked, and each line is inserted
    // before setSale ties it to the sale. customerName is stored as typed, apart from the customer
    // link, so a test can give either, both or neither.
    Sale* sale(const QDateTime& when, const std::vector<LineSpec>& lines, Customer* customer = nullptr,
               const QString& customerName = {}) {
        auto* s = store->create<Sale>(QStringLiteral("S-%1").arg(++counter_));
        s->setSaleDate(when);
        s->setRecordedAt(when);
        s->setCustomerName(customerName);
        store->insert(s);
        if (customer) s->setCustomer(customer);
        for (size_t i = 0; i < lines.size(); ++i) {
            const LineSpec& spec = lines[i];
            auto* l = store->create<SaleLine>(qint64(i));
            l->setProductName(spec.product);
            l->setVariantLabel(spec.label);
            l->setSku(spec.sku);
            l->setCategoryName(spec.category);
            l->setQuantity(spec.quantity);
            l->setNetAmount(spec.net);
            l->setTaxAmount(spec.tax);
            l->setUnitCost(spec.unitCost);
            store->insert(l);
            l->setSale(s);
        }
        return s;
    }
    // Quantities and amounts are written as positive numbers; the subtraction is left to the
    // grouping. The return is dated by when, not by its sale, and of may be null for a return that
    // belongs to no sale.
    SaleReturn* giveBack(const QDateTime& when, Sale* of, const std::vector<LineSpec>& lines) {
        auto* r = store->create<SaleReturn>(QStringLiteral("R-%1").arg(++counter_));
        r->setRecordedAt(when);
        store->insert(r);
        if (of) r->setSale(of);
        for (size_t i = 0; i < lines.size(); ++i) {
            const LineSpec& spec = lines[i];
            auto* l = store->create<SaleReturnLine>(qint64(i));
            l->setProductName(spec.product);
            l->setVariantLabel(spec.label);
            l->setSku(spec.sku);
            l->setCategoryName(spec.category);
            l->setQuantity(spec.quantity);
            l->setNetAmount(spec.net);
            l->setTaxAmount(spec.tax);
            l->setUnitCost(spec.unitCost);
            store->insert(l);
            l->setSaleReturn(r);
        }
        return r;
    }
    // The window starts at 15:00 on the first day and ends at 09:00 on the last, but the rows must
    // cover whole days, so these clock times must have no effect. For a single day the end even
    // lies before the start.
    std::vector<Row> rowsBy(Grouping by, int fromDay = 1, int toDay = 31, const std::optional<QString>& category = {}) {
        return rows(store->fetch<Sale>(), store->fetch<SaleReturn>(), at(fromDay, 15), at(toDay, 9), by, category);
    }
    // Gives the first row with this key, or null. Keys can repeat, as with two SKUs under one
    // product name. The pointer is into the caller's vector and lives no longer than that.
    static const Row* find(const std::vector<Row>& rows, const QString& key) {
        for (const Row& r : rows)
            if (r.key == key) return &r;
        return nullptr;
    }

    vltest::TempFolder dir;
    std::unique_ptr<Store> store;
    int counter_ = 0;
};

} // namespace

// Two sales lie just inside the 10th to the 12th and two just outside, at 23:59:59 on the 9th and
// at midnight starting the 13th. Their net amounts of 1 to 4 tell them apart and put Last (3)
// ahead of First (2).
TEST_F(SalesAnalyticsTest, ThePeriodRunsFromTheFirstDaysStartToTheLastDaysEnd) {
    sale(at(9, 23, 59, 59), {{"Before", "", "B", "", 1, 1}});
    sale(at(10, 0, 0, 0), {{"First", "", "F", "", 1, 2}});
    sale(at(12, 23, 59, 0), {{"Last", "", "L", "", 1, 3}});
    sale(at(13, 0, 0, 0), {{"After", "", "A", "", 1, 4}});

    const auto inside = rowsBy(Grouping::product, 10, 12);
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_EQ(inside[0].key, "Last");
    EXPECT_EQ(inside[1].key, "First");
    EXPECT_TRUE(rowsBy(Grouping::product, 13, 12).empty());
    EXPECT_EQ(rowsBy(Grouping::day, 12, 12).size(), 1u);
}

// The shirt row joins three sold lines and one returned line: sales 50 + 25 + 10 = 85, less 25
// returned leaves 60; tax 10 + 5 + 2 - 5 = 12; cost 30 + 15 + 16 - 15 = 46; profit 60 - 46 = 14.
TEST_F(SalesAnalyticsTest, ByProductMergesBySkuAndOrdersByNetSales) {
    Sale* first = sale(at(3), {{"Kente Shirt", "L", "KS-L", "Clothing", 2, 50, 10, 15},
                               {"Kente Shirt", "L", "KS-L", "Clothing", 1, 25, 5, 15},
                               {"apron", "", "", "Kitchen", 1, 8, 0, 0.3333}});
    // The renamed product has the same SKU in lower case, so it falls into the shirt row, which
    // keeps the name of the first line met. The two mugs share a name but not a SKU and stay
    // apart.
    sale(at(4), {{"Kente Shirt renamed", "", "ks-l", "Clothing", 1, 10, 2, 16},
                 {"Mug", "", "MUG-1", "Kitchen", 3, 6, 0, 0.3333},
                 {"Mug", "", "MUG-2", "Kitchen", 1, 2, 0, 1},
                 {"Bowl", "", "BWL", "Kitchen", 1, 8, 0, 5}});
    giveBack(at(4), first, {{"Kente Shirt", "L", "KS-L", "Clothing", 1, 25, 5, 15}});

    const auto table = rowsBy(Grouping::product);
    ASSERT_EQ(table.size(), 5u);
    const Row& shirts = table[0];
    EXPECT_EQ(shirts.key, "Kente Shirt (L)");
    EXPECT_EQ(shirts.detail, "KS-L");
    EXPECT_EQ(shirts.sortKey, "ks-l");
    EXPECT_DOUBLE_EQ(shirts.quantitySold, 4);
    EXPECT_DOUBLE_EQ(shirts.quantityReturned, 1);
    EXPECT_DOUBLE_EQ(shirts.sales, 85);
    EXPECT_DOUBLE_EQ(shirts.returns, 25);
    EXPECT_DOUBLE_EQ(shirts.tax, 12);
    EXPECT_DOUBLE_EQ(shirts.cost, 46);
    // Two of the three sold lines are in one sale, which counts once.
    EXPECT_EQ(shirts.saleCount, 2);
    EXPECT_DOUBLE_EQ(shirts.netSales(), 60);
    EXPECT_DOUBLE_EQ(shirts.profit(), 14);

    // Equal net sales: upper-case keys sort before lower-case ones.
    EXPECT_EQ(table[1].key, "Bowl");
    EXPECT_EQ(table[2].key, "apron");
    EXPECT_EQ(table[2].sortKey, "apron");
    EXPECT_EQ(table[2].detail, "");
    EXPECT_DOUBLE_EQ(table[2].cost, 0.33);
    const Row* mugs = find(table, "Mug");
    ASSERT_NE(mugs, nullptr);
    EXPECT_EQ(mugs->detail, "MUG-1");
    EXPECT_DOUBLE_EQ(mugs->cost, 1);   // 3 x 0.3333 summed unrounded, then to cents
    EXPECT_EQ(table[4].key, "Mug");
    EXPECT_EQ(table[4].detail, "MUG-2");
}

// Lines that share one copy of each text and lines that hold copies of their own (as lines read
// one sale at a time do) group alike, also when the copies outnumber the shared texts, and also for
// texts that differ only in case.
TEST_F(SalesAnalyticsTest, LinesGroupAlikeWhetherTheyShareTheirTextsOrNot) {
    const QStringList skus{"A-1", "a-1", "B-2", "C-3"};
    for (int i = 0; i < 1500; ++i) {
        const QString shared = skus[i % 4];
        const QString copy = QString::fromLatin1(skus[i % 4].toLatin1());   // a text of its own
        sale(at(5), {{"Item", "", shared, "", 1, 1}, {"Item", "", copy, "", 2, 2}});
    }
    const auto table = rowsBy(Grouping::product);
    ASSERT_EQ(table.size(), 3u);
    for (const Row& r : table) {
        SCOPED_TRACE(r.sortKey.toStdString());
        const int sales = r.sortKey == "a-1" ? 750 : 375;
        EXPECT_EQ(r.saleCount, sales);
        EXPECT_DOUBLE_EQ(r.quantitySold, 3.0 * sales);
        EXPECT_DOUBLE_EQ(r.sales, 3.0 * sales);
    }
    EXPECT_EQ(table[0].sortKey, "a-1");
    EXPECT_EQ(table[0].detail, "A-1");   // the first line met names the row
}

// Clothing and clothing form one group, 20 + 7 = 27, named after the first. The first sale has
// lines in two groups and counts in both.
TEST_F(SalesAnalyticsTest, ByCategoryWithAndWithoutAFilter) {
    sale(at(3), {{"Shirt", "", "S", "Clothing", 1, 20}, {"Cap", "", "C", "", 1, 5}});
    sale(at(3), {{"Scarf", "", "SC", "clothing", 1, 7}});
    sale(at(4), {{"Pot", "", "P", "Kitchen", 1, 30}});

    const auto all = rowsBy(Grouping::category);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].key, "Kitchen");
    EXPECT_EQ(all[1].key, "Clothing");
    EXPECT_DOUBLE_EQ(all[1].sales, 27);
    EXPECT_EQ(all[1].saleCount, 2);
    EXPECT_EQ(all[2].key, "No Category");
    EXPECT_EQ(all[2].sortKey, "no category");

    // Grouping folds case but the filter does not: the scarf filed under clothing is left out, and
    // so is the cap sold together with the shirt.
    const auto clothing = rowsBy(Grouping::product, 1, 31, QString("Clothing"));
    ASSERT_EQ(clothing.size(), 1u);
    EXPECT_EQ(clothing[0].key, "Shirt");
    EXPECT_EQ(clothing[0].saleCount, 1);
    EXPECT_TRUE(rowsBy(Grouping::category, 1, 31, QString("Garden")).empty());
}

// Returns follow the customer of their sale, so Adwoa's row nets 20 - 20 = 0; the return with no
// sale goes to the walk-in row, which nets 5 - 5 = 0. Typed names are trimmed and matched ignoring
// case, so the two spellings of Kofi give one row of 5 + 3 = 8.
TEST_F(SalesAnalyticsTest, ByCustomerUsesTheCustomersPresentName) {
    auto* adwoa = store->create<Customer>("Adwoa A.", false);
    store->insert(adwoa);
    Sale* hers = sale(at(3), {{"Shirt", "", "S", "", 1, 20}}, adwoa, "Adwoa A.");
    adwoa->setName("Adwoa Asante");
    sale(at(3), {{"Cap", "", "C", "", 1, 5}}, nullptr, "   ");
    sale(at(4), {{"Cap", "", "C", "", 1, 5}}, nullptr, " kofi ");
    sale(at(4), {{"Pot", "", "P", "", 1, 3}}, nullptr, "Kofi");
    giveBack(at(5), hers, {{"Shirt", "", "S", "", 1, 20}});
    giveBack(at(5), nullptr, {{"Cap", "", "C", "", 1, 5}});

    EXPECT_EQ(customerKey(*hers), "Adwoa Asante");
    const auto table = rowsBy(Grouping::customer);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].key, "kofi");
    EXPECT_DOUBLE_EQ(table[0].sales, 8);
    EXPECT_EQ(table[0].saleCount, 2);
    const Row* walkIn = find(table, "Walk-in (no customer)");
    ASSERT_NE(walkIn, nullptr);
    EXPECT_EQ(walkIn->sortKey, "~walk-in");
    EXPECT_DOUBLE_EQ(walkIn->netSales(), 0);
    const Row* her = find(table, "Adwoa Asante");
    ASSERT_NE(her, nullptr);
    EXPECT_DOUBLE_EQ(her->returns, 20);
}

// Rows come in date order whatever they earn: the 5th nets -20 and still stands between two days
// of 8. Days without a sale or return get no row.
TEST_F(SalesAnalyticsTest, ByDayCountsReturnsOnTheDayTheyCameBack) {
    // This sale is outside the period. Only its return on 5 March counts, taking 20 off net sales
    // and one unit cost of 4 off the cost.
    Sale* lastMonth = sale(QDateTime(QDate(2025, 2, 14), QTime(10, 0)), {{"Shirt", "", "S", "", 2, 40}});
    sale(at(6), {{"Cap", "", "C", "", 1, 5}});
    sale(at(4, 8), {{"Cap", "", "C", "", 1, 5}});
    sale(at(4, 18), {{"Pot", "", "P", "", 1, 3}});
    sale(at(6, 20), {{"Pot", "", "P", "", 1, 3}});
    giveBack(at(5), lastMonth, {{"Shirt", "", "S", "", 1, 20, 0, 4}});

    const auto table = rowsBy(Grouping::day);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].sortKey, "2025-03-04");
    EXPECT_EQ(table[0].key, ReceiptDocument::dateText(QDate(2025, 3, 4)));
    EXPECT_EQ(table[0].saleCount, 2);
    EXPECT_EQ(table[1].sortKey, "2025-03-05");
    EXPECT_DOUBLE_EQ(table[1].sales, 0);
    EXPECT_DOUBLE_EQ(table[1].returns, 20);
    EXPECT_DOUBLE_EQ(table[1].cost, -4);
    EXPECT_EQ(table[1].saleCount, 0);
    EXPECT_EQ(table[2].sortKey, "2025-03-06");
    EXPECT_DOUBLE_EQ(table[2].sales, 8);
    EXPECT_EQ(table[2].saleCount, 2);
}

// The shirt costs 2.5 x 30 = 75, leaving 25 on 100, a margin of 25%. The cap comes back at more
// than it was sold for, so its net is 5 - 10 = -5 and its margin cell is blank.
TEST_F(SalesAnalyticsTest, TotalsAndCells) {
    EXPECT_EQ(headers(), (QStringList{"Qty Sold", "Qty Returned", "Sales (ex tax)", "Returns (ex tax)",
                                      "Net Sales (ex tax)", "Tax", "Cost", "Profit", "Margin"}));

    Sale* s = sale(at(3), {{"Shirt", "", "S", "", 2.5, 100, 15, 30}, {"Cap", "", "C", "", 1, 5, 0, 1}});
    giveBack(at(4), s, {{"Cap", "", "C", "", 1, 10, 0, 1}});
    const auto table = rowsBy(Grouping::product);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(cells(table[0]), (QStringList{"2.5", "0", "100.00", "0.00", "100.00", "15.00", "75.00", "25.00", "25%"}));
    EXPECT_EQ(cells(table[1]), (QStringList{"1", "1", "5.00", "10.00", "-5.00", "0.00", "0.00", "-5.00", ""}));

    const Row sum = total(table);
    EXPECT_EQ(sum.key, "Total");
    EXPECT_EQ(sum.sortKey, "~total");
    // Both rows count the same sale, so adding their counts would give 2 for one sale; the total
    // carries 0.
    EXPECT_EQ(sum.saleCount, 0);
    EXPECT_DOUBLE_EQ(sum.quantitySold, 3.5);
    EXPECT_DOUBLE_EQ(sum.netSales(), 95);

    // Net sales of exactly zero give no margin, as it would mean dividing by zero.
    Row even;
    even.sales = 10;
    even.returns = 10;
    EXPECT_EQ(cells(even).last(), "");
    EXPECT_FALSE(even.margin().has_value());
    EXPECT_EQ(cells(total({})), (QStringList{"0", "0", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", ""}));
}

TEST_F(SalesAnalyticsTest, GroupingsByRawValue) {
    for (Grouping g : allGroupings) EXPECT_EQ(groupingFromRaw(rawValue(g)), g);
    EXPECT_EQ(rawValue(Grouping::customer), "customer");
    EXPECT_EQ(groupingFromRaw("Day"), std::nullopt);
}

// The cache may keep its rows only while the store is unchanged. A renamed customer and a new
// sale, neither of them saved, must both show in the next answer.
TEST_F(SalesAnalyticsTest, TheCacheFollowsTheStore) {
    auto* adwoa = store->create<Customer>("Adwoa", false);
    store->insert(adwoa);
    sale(at(3), {{"Shirt", "", "S", "", 1, 20}}, adwoa);
    store->save();

    Cache cache;
    const QDateTime from = at(1), to = at(31);
    const std::vector<Row>& first = cache.rows(*store, from, to, Grouping::customer);
    EXPECT_EQ(first, rows(store->fetch<Sale>(), store->fetch<SaleReturn>(), from, to, Grouping::customer));
    // The same address means the kept rows were handed out again and not worked out anew. The
    // reference is not read after the changes below, when those rows may be replaced.
    EXPECT_EQ(&cache.rows(*store, from, to, Grouping::customer), &first);

    adwoa->setName("Adwoa Asante");
    EXPECT_EQ(cache.rows(*store, from, to, Grouping::customer)[0].key, "Adwoa Asante");
    sale(at(4), {{"Cap", "", "C", "", 1, 50}});
    EXPECT_EQ(cache.rows(*store, from, to, Grouping::customer)[0].key, "Walk-in (no customer)");
    EXPECT_EQ(cache.rows(*store, from, to, Grouping::product)[0].key, "Cap");
    EXPECT_EQ(cache.rows(*store, from, to, Grouping::product, QString("Hats")).size(), 0u);
    EXPECT_EQ(cache.rows(*store, at(4), to, Grouping::product).size(), 1u);
}

// The store's grouped sums give by product and by category exactly the rows the walk over the
// period's sales gives: on a store read from its file, with returns, a category filter, sales at the
// window's edges, then with unsaved changes (a sale moved out, one deleted, one added, a line moved,
// a line sold under another SKU) and after rolling them back. Each case adds texts that make one
// row of several groups: a product renamed under its SKU, SKUs differing in case, names without a
// SKU differing in case, and "No Category" typed as a category.
TEST_F(SalesAnalyticsTest, TheStoresGroupedSumsGiveTheWalksRows) {
    const std::vector<std::pair<const char*, std::vector<LineSpec>>> cases{
        {"no merges", {}},
        {"renamed under its SKU", {{"Kente Shirt (new)", "L", "KS-L", "Clothing", 1, 30.1, 4.5, 14.7}}},
        {"SKU in another case", {{"Kente Shirt", "L", "ks-l", "Clothing", 0.5, 12.3, 1.1, 15}}},
        {"no SKU, name in another case", {{"APRON", "", "", "Kitchen", 2, 7.7, 0, 0.31}}},
        {"No Category typed", {{"Mop", "", "MOP", "No Category", 1, 9.9, 0, 4}}},
    };
    for (const auto& [name, extra] : cases) {
        SCOPED_TRACE(name);
        // Each case starts in a new folder with an empty store and numbering from 1, so the extra
        // lines of one case do not reach the next.
        dir = vltest::TempFolder();
        store = Store::open(dir.file("inventory.store"));
        counter_ = 0;
        Sale* shirts = sale(at(3), {{"Kente Shirt", "L", "KS-L", "Clothing", 2, 50.3, 10.1, 15.1},
                                    {"apron", "", "", "Kitchen", 1, 8.05, 0, 0.3333},
                                    {"Cap", "", "CAP", "", 3, 6.6, 0.7, 1.2}});
        sale(at(10, 0, 0, 0), {{"Mug", "", "MUG-1", "Kitchen", 3, 6.2, 0, 0.3333}});              // the first instant
        sale(at(9, 23, 59, 59), {{"Mug", "", "MUG-1", "Kitchen", 7, 14.1, 0, 0.3333}});           // just before
        sale(at(20, 23, 59, 59), {{"Bowl", "", "BWL", "Kitchen", 1, 8.25, 1.2, 5.5}});           // the last instant
        sale(at(21, 0, 0, 0), {{"Bowl", "", "BWL", "Kitchen", 4, 33.3, 4.8, 5.5}});               // just after
        // Eleven days inside the period sell the same three products with changing, fractional
        // figures; on the 10th the shirt line is 1.25 units with net 30.15.
        for (int day = 10; day <= 20; ++day)
            sale(at(day, 9 + day % 5), {{"Kente Shirt", "L", "KS-L", "Clothing", 1 + day % 3 * 0.25, 20.15 + day, 3.3, 15.1},
                                        {"Mug", "", "MUG-1", "Kitchen", 1, 2.1 * day, 0, 0.3333},
                                        {"apron", "", "", "Kitchen", 1, 8.05, 0, 0.3333}});
        if (!extra.empty()) sale(at(15), extra);
        giveBack(at(12), shirts, {{"Kente Shirt", "L", "KS-L", "Clothing", 1, 25.15, 5.05, 15.1}});
        giveBack(at(14), shirts, {{"Scarf", "", "SCF", "Clothing", 1, 5.5, 0.5, 2}});   // nothing sold in the period
        store->save();
        // Reopening drops the objects held in memory, so the first comparison starts from what the
        // file holds.
        store = Store::open(dir.file("inventory.store"));

        const QDateTime from = at(10, 15), to = at(20, 9);
        auto expectSame = [&](const char* when) {
            SCOPED_TRACE(when);
            for (Grouping by : {Grouping::product, Grouping::category}) {
                for (const std::optional<QString>& category : {std::optional<QString>(), std::optional<QString>("Kitchen"),
                                                                std::optional<QString>("")}) {
                    SCOPED_TRACE(rawValue(by).toStdString() + " " + category.value_or("(all)").toStdString());
                    const std::vector<Row> grouped = rows(*store, from, to, by, category);
                    EXPECT_EQ(grouped, rows(store->fetch<Sale>(), store->fetch<SaleReturn>(), from, to, by, category));
                    // Two empty results would be equal without proving anything. A filter may
                    // leave nothing, but without one there have to be rows.
                    EXPECT_FALSE(grouped.empty() && !category);
                }
            }
        };
        expectSame("read from the file");

        auto inWindow = store->fetch<Sale>(Filter<Sale>::ge(Sale::F::saleDate, at(10)) && Filter<Sale>::lt(Sale::F::saleDate, at(21)));
        ASSERT_GE(inWindow.size(), 6u);
        inWindow[1]->setSaleDate(at(25));          // moved out of the period
        store->remove(inWindow[2]);                // deleted, lines and all
        // The line keeps its name and takes the bowl's SKU, so by product it must now be counted
        // in the bowl's row.
        inWindow[3]->lines().front()->setSku("BWL");
        inWindow[3]->lines().front()->setQuantity(0.75);
        inWindow[4]->lines().back()->setSale(inWindow[5]);
        sale(at(11), {{"Cap", "", "CAP", "", 2, 4.4, 0.5, 1.2}, {"Mug", "", "MUG-1", "Kitchen", 1, 2.2, 0, 0.3333}});
        store->fetch<Sale>(Filter<Sale>::ge(Sale::F::saleDate, at(21)))[0]->setSaleDate(at(20, 8));   // moved into it
        expectSame("with unsaved changes");
        // The edits were never saved, so the rows must again be those of the file; sums kept from
        // the edited state would show here.
        store->rollback();
        expectSame("rolled back");
    }
}
