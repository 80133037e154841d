// The report filter and shared rules, and the inventory valuation, stock movement, sales and
// purchase-order reports, with the store cache the reports screen redraws from.
#include "services/ReportsService.h"

#include "InsightFixture.h"
#include "services/ReceiptDocument.h"

#include <gtest/gtest.h>

using namespace vl;
using vltest::InsightShop;
using vltest::ItemSpec;
using SalesAnalytics::Grouping;

namespace {

// Lateness is counted in days from this moment: an order expected on the 17th is 3 days late, one
// expected on the 19th is 1 day late.
const QDateTime kNow = InsightShop::march(20, 10);

QString uuid(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }
QString date(int month, int day) { return ReceiptDocument::dateText(QDate(2026, month, day)); }

// The range starts at 9 in the morning and ends at 8, so the reports have to widen it to whole
// days. With the same day given twice the start even lies after the end, and the day must still be
// covered: march(12, 12) means all of the 12th.
ReportFilter march(int fromDay = 1, int toDay = 31) {
    ReportFilter f(kNow);
    f.from = InsightShop::march(fromDay, 9);
    f.to = InsightShop::march(toDay, 8);
    return f;
}

// The result points into the table's own rows, so it is good only while that table lives. It is
// null when no row has the name, and the first match when several do.
const ReportRow* rowNamed(const ReportTable& t, const QString& first) {
    for (const ReportRow& r : t.rows)
        if (r.cells.value(0) == first) return &r;
    return nullptr;
}

QStringList firstCells(const ReportTable& t) {
    QStringList cells;
    for (const ReportRow& r : t.rows) cells << r.cells.value(0);
    return cells;
}

// Every row and the total have a cell per header.
void expectRectangular(const ReportTable& t) {
    // exportRows() ends with the total, so the width of the total is checked here too. The total
    // is then required by itself, because a report has one even when it has no rows.
    for (const QStringList& line : t.exportRows()) EXPECT_EQ(line.size(), t.headers.size()) << line.join('|').toStdString();
    ASSERT_TRUE(t.total);
}

} // namespace

// The default period starts at midnight on the first of the month of the given moment and ends at
// that moment, not at the end of its day.
TEST(ReportModel, FilterDefaultsPeriodTextsAndExportRows) {
    InsightShop shop;
    const QDateTime now(QDate(2026, 3, 30), QTime(10, 15));
    const ReportFilter f(now);
    EXPECT_EQ(f.from, QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    EXPECT_EQ(f.to, now);
    EXPECT_FALSE(f.categoryID || f.supplierID || f.includeZeroStock || f.includeUnmoved);
    EXPECT_EQ(f.salesGrouping, Grouping::product);
    EXPECT_EQ(f.orderStatus, ReportFilter::OrderStatusFilter::all);
    EXPECT_EQ(ReportsService::periodText(f), "Period: " + date(3, 1) + " – " + date(3, 30));
    EXPECT_EQ(ReportsService::asOfText(now), "As of " + ReceiptDocument::dateTimeText(now));

    // Running through the whole enum makes a newly added kind fail here unless it uses the period
    // or is named as an exception.
    for (ReportKind k : allCases<ReportKind>())
        EXPECT_EQ(usesPeriod(k), k != ReportKind::inventoryValuation && k != ReportKind::reorder) << rawValue(k).toStdString();
    EXPECT_EQ(rawValue(ReportKind::inventoryValuation), "inventoryValuation");
    EXPECT_EQ(rawValue(ReportFilter::OrderStatusFilter::overdue), "overdue");

    ReportTable t;
    EXPECT_TRUE(t.exportRows().isEmpty());
    t.total = QStringList{"T"};
    EXPECT_EQ(t.exportRows(), QList<QStringList>({{"T"}}));
    t.rows = {{"1", {"a"}, {}}, {"2", {"b"}, {}}};
    EXPECT_EQ(t.exportRows(), QList<QStringList>({{"a"}, {"b"}, {"T"}}));
}

TEST(ReportModel, SearchAndCategorySupplierTests) {
    struct Case {
        QString search;
        QStringList fields;
        bool matches;
    };
    // A blank search lets everything pass, even without fields. Spaces are trimmed at the ends but
    // count inside, so " Rice " finds BROWN RICE while "ab c" does not find abc. Case is folded
    // but accents are not: é does not match E.
    const std::vector<Case> cases{{"   ", {"x"}, true}, {"", {}, true},       {"ABC", {"xabcx"}, true},
                                  {"ab c", {"abc"}, false}, {" Rice ", {"", "BROWN RICE"}, true},
                                  {"é", {"E"}, false},      {"x", {"a", "b"}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ReportsService::matches(c.search, c.fields), c.matches) << c.search.toStdString();

    InsightShop shop;
    Category* food = shop.category("Food");
    Supplier* accra = shop.supplier("Accra");
    Product* rice = shop.item({"Rice", "R", 1, 0, 0, 0, food, accra})->product();
    Product* plain = shop.product("Plain");
    ReportFilter f(kNow);
    // A missing product passes as long as neither category nor supplier is asked for, and fails
    // once a category is, since it belongs to none.
    EXPECT_TRUE(ReportsService::passes(nullptr, f));
    EXPECT_TRUE(ReportsService::passes(plain, f));
    f.categoryID = food->id();
    EXPECT_TRUE(ReportsService::passes(rice, f));
    EXPECT_FALSE(ReportsService::passes(plain, f));
    EXPECT_FALSE(ReportsService::passes(nullptr, f));
    f.supplierID = accra->id();
    EXPECT_TRUE(ReportsService::passes(rice, f));
    f.categoryID.reset();
    f.supplierID = QUuid::createUuid();
    EXPECT_FALSE(ReportsService::passes(rice, f));
}

TEST(InventoryValuation, ValuesEachItemRoundedAndAddsTheRoundedValues) {
    InsightShop shop;
    Category* food = shop.category("Food");
    Supplier* accra = shop.supplier("Accra Foods");
    ProductVariant* rice = shop.item({"Rice", "RICE", 3, 0, 0.125, 2.5, food, accra, {}, "600100"});
    ProductVariant* beans = shop.item({"beans", "BEAN", 3, 5, 0.125, 1});
    // Zero stock is left out by default, but stock below zero is kept and counts against the
    // total: the next item brings −2 × 4 = −8.00 at cost.
    shop.item({"Zero", "ZERO", 0, 0, 1, 1});
    ProductVariant* owed = shop.item({"Owed", "OWE", -2, 0, 4, 6});
    // An archived variant, a variant of an archived product and one without a product each have 5
    // in stock here and must still stay out, with or without includeZeroStock.
    shop.item({"Gone", "GONE", 5, 0, 1, 1})->setIsArchived(true);
    shop.item({"Old", "OLD", 5, 0, 1, 1})->product()->setIsArchived(true);
    shop.variant(nullptr, "LOOSE", 5);

    ReportFilter f(kNow);
    const ReportTable t = ReportsService::inventoryValuation(shop.store->fetch<ProductVariant>(), f, kNow);
    expectRectangular(t);
    EXPECT_EQ(t.title, "Inventory Valuation");
    EXPECT_EQ(t.period, "As of " + ReceiptDocument::dateTimeText(kNow));
    EXPECT_EQ(t.headers, QStringList({"Item", "SKU", "Category", "Supplier", "On Hand", "Unit Cost", "Value at Cost",
                                      "Retail Price", "Value at Retail", "Status"}));
    // Sorted without regard to case; otherwise lower-case beans would come last.
    EXPECT_EQ(firstCells(t), QStringList({"beans", "Owed", "Rice"}));
    EXPECT_EQ(t.rows[2].cells, QStringList({"Rice", "RICE", "Food", "Accra Foods", "3", "₵0.12", "₵0.38", "₵2.50", "₵7.50",
                                            "In Stock"}));
    EXPECT_EQ(t.rows[2].id, uuid(rice->id()));
    EXPECT_EQ(t.rows[2].target, ReportTarget::product(rice->product()->id()));
    EXPECT_EQ(t.rows[0].cells.last(), "Low Stock");
    EXPECT_EQ(t.rows[1].cells.mid(4), QStringList({"-2", "₵4.00", "-₵8.00", "₵6.00", "-₵12.00", "Out of Stock"}));
    EXPECT_EQ(*t.total, QStringList({"Total (3 items)", "", "", "", "4", "", "-₵7.24", "", "-₵1.50", ""}));
    EXPECT_EQ(t.numeric, (std::set<int>{4, 5, 6, 7, 8}));
    EXPECT_FALSE(t.tooltipColumn);
    (void)beans;
    (void)owed;

    f.includeZeroStock = true;
    EXPECT_EQ(firstCells(ReportsService::inventoryValuation(shop.store->fetch<ProductVariant>(), f, kNow)),
              QStringList({"beans", "Owed", "Rice", "Zero"}));
    f.search = "600100";
    EXPECT_EQ(firstCells(ReportsService::inventoryValuation(shop.store->fetch<ProductVariant>(), f, kNow)), QStringList({"Rice"}));
    f.search.clear();
    // No item has this supplier. The total is still built, with zeros in the summed columns and
    // not blanks.
    f.supplierID = QUuid::createUuid();
    const ReportTable none = ReportsService::inventoryValuation(shop.store->fetch<ProductVariant>(), f, kNow);
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(*none.total, QStringList({"Total (0 items)", "", "", "", "0", "", "₵0.00", "", "₵0.00", ""}));
}

// The end is today's stock less every change after the period, and the start is the end less the
// changes within it. Rice has 10 now; undoing the sale of 1 April gives 11, and taking off the 4
// received gives 7. Movements before the period play no part, so the 100 of 28 February changes
// nothing.
TEST(StockMovementReport, WorksBackFromTodaysStockOverWholeDays) {
    InsightShop shop;
    ProductVariant* rice = shop.item({"Rice", "RICE", 10});
    // The first instant of March belongs to the period, and midnight on 1 April, used next, is the
    // first instant after it.
    shop.movement(rice, MovementType::received, 4, 7, InsightShop::march(1, 0, 0));
    shop.movement(rice, MovementType::sale, -1, 11, QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
    shop.movement(rice, MovementType::openingStock, 100, 0, QDateTime(QDate(2026, 2, 28), QTime(23, 59)));
    ProductVariant* beans = shop.item({"Beans", "BEAN", 20, 0, 0, 0, nullptr, nullptr, {}, "999"});
    shop.movement(beans, MovementType::sale, -5, 30, InsightShop::march(31, 23, 59));
    shop.movement(beans, MovementType::saleReturn, 2, 25, InsightShop::march(10));
    shop.movement(beans, MovementType::adjustment, -3, 27, InsightShop::march(11));
    // A type the report does not know is counted under Adjusted: −3 + 2 = −1 for Beans.
    shop.movement(beans, MovementType::adjustment, 2, 27, InsightShop::march(12))->setTypeRaw("recount");
    shop.movement(beans, MovementType::received, 4, 24, InsightShop::march(13));
    ProductVariant* still = shop.item({"Still", "STL", 6});
    // An archived item is listed when it moved in the period, with a mark behind its name, so the
    // totals keep the stock that went through it. The archived ones that did not move, Hidden and
    // Retired, stay out even with includeUnmoved.
    ProductVariant* gone = shop.item({"Gone", "GONE", 0});
    gone->setIsArchived(true);
    shop.movement(gone, MovementType::adjustment, -1, 1, InsightShop::march(5));
    shop.item({"Hidden", "HID", 0})->setIsArchived(true);
    ProductVariant* retired = shop.item({"Retired", "RET", 3});
    retired->product()->setIsArchived(true);
    ProductVariant* retiredMoved = shop.item({"Retired Moved", "RTM", 3});
    retiredMoved->product()->setIsArchived(true);
    shop.movement(retiredMoved, MovementType::sale, -1, 4, InsightShop::march(6));
    shop.movement(nullptr, MovementType::sale, -1, 1, InsightShop::march(6));

    ReportFilter f = march(1, 31);
    const auto variants = shop.store->fetch<ProductVariant>();
    const auto movements = shop.store->fetch<StockMovement>();
    const ReportTable t = ReportsService::stockMovement(variants, movements, f);
    expectRectangular(t);
    EXPECT_EQ(t.title, "Stock Movement");
    EXPECT_EQ(t.period, "Period: " + date(3, 1) + " – " + date(3, 31));
    EXPECT_EQ(t.headers, QStringList({"Item", "SKU", "Start", "Received", "Sold", "Returned", "Adjusted", "End"}));
    EXPECT_EQ(firstCells(t), QStringList({"Beans", "Gone (archived)", "Retired Moved (archived)", "Rice"}));
    EXPECT_EQ(rowNamed(t, "Rice")->cells, QStringList({"Rice", "RICE", "7", "4", "0", "0", "0", "11"}));
    EXPECT_EQ(rowNamed(t, "Beans")->cells, QStringList({"Beans", "BEAN", "20", "4", "5", "2", "-1", "20"}));
    EXPECT_EQ(rowNamed(t, "Rice")->target, ReportTarget::product(rice->product()->id()));
    EXPECT_EQ(rowNamed(t, "Rice")->id, uuid(rice->id()));
    // The total must balance like a row: 32 + 8 − 6 + 2 − 2 = 34. The sale without an item is not
    // in it, as the 6 sold are 5 of Beans and 1 of Retired Moved.
    EXPECT_EQ(*t.total, QStringList({"Total (4 items)", "", "32", "8", "6", "2", "-2", "34"}));
    EXPECT_EQ(t.numeric, (std::set<int>{2, 3, 4, 5, 6, 7}));

    f.includeUnmoved = true;
    const ReportTable all = ReportsService::stockMovement(variants, movements, f);
    EXPECT_EQ(firstCells(all), QStringList({"Beans", "Gone (archived)", "Retired Moved (archived)", "Rice", "Still"}));
    EXPECT_EQ(rowNamed(all, "Still")->cells, QStringList({"Still", "STL", "6", "0", "0", "0", "0", "6"}));
    (void)still;

    // On the 12th Beans has just the recount of +2. Working back from 20, the −5 of the 31st and
    // the +4 of the 13th are undone for an end of 21, so the start is 19. A rise in Adjusted
    // carries a plus sign.
    f = march(12, 12);
    f.search = "bean";
    const ReportTable day = ReportsService::stockMovement(variants, movements, f);
    ASSERT_EQ(day.rows.size(), 1u);
    EXPECT_EQ(day.rows[0].cells, QStringList({"Beans", "BEAN", "19", "0", "0", "0", "+2", "21"}));
    f.search = "999";   // a barcode is not searched here
    EXPECT_TRUE(ReportsService::stockMovement(variants, movements, f).rows.empty());
    EXPECT_EQ(*ReportsService::stockMovement(variants, movements, f).total,
              QStringList({"Total (0 items)", "", "0", "0", "0", "0", "0", "0"}));
}

// Cup shows how returns count: sold for 10 and returned for 30 is a net of −20, and the cost is 20
// − 40 = −20, so the profit is 0. In total 180 net less 130 cost leaves 50, and 50 ÷ 180 is
// 27.78%. The margin is blank for Cup's negative net and for the zero net of the empty report.
TEST(SalesReport, GroupsWithProfitMarginTargetsAndItsTitle) {
    InsightShop shop;
    ProductVariant* first = shop.item({"Kente", "abc", 1});
    // The two SKUs differ only in case, so both answer to the folded row id abc. The row's target
    // is the product of this second one.
    ProductVariant* later = shop.item({"Kente Two", "ABC", 1});
    // A line gives quantity, amount for the whole line and cost of one unit, so Kente has 200 of
    // sales against 2 × 75 = 150 of cost.
    Sale* s = shop.sale(InsightShop::march(10), 0,
                        {{"Kente", "ABC", 2, 200, 75, "Clothing"}, {"Cup", "CUP", 1, 10, 20, "Kitchen"}});
    shop.giveBack(InsightShop::march(11), s, {{"Cup", "CUP", 2, 30, 20, "Kitchen"}});
    (void)first;

    ReportFilter f = march();
    const ReportTable byProduct = ReportsService::sales(shop.store->fetch<Sale>(), shop.store->fetch<SaleReturn>(),
                                                        shop.store->fetch<ProductVariant>(), std::nullopt, f);
    expectRectangular(byProduct);
    EXPECT_EQ(byProduct.title, "Sales By Product");
    EXPECT_EQ(byProduct.headers, QStringList({"Product", "SKU", "Qty Sold", "Returned", "Sales", "Returns", "Net Sales", "Tax",
                                              "Cost", "Profit", "Margin"}));
    ASSERT_EQ(byProduct.rows.size(), 2u);
    EXPECT_EQ(byProduct.rows[0].cells, QStringList({"Kente", "ABC", "2", "0", "₵200.00", "₵0.00", "₵200.00", "₵0.00",
                                                    "₵150.00", "₵50.00", "25%"}));
    EXPECT_EQ(byProduct.rows[0].id, "abc");
    EXPECT_EQ(byProduct.rows[0].target, ReportTarget::product(later->product()->id()));
    EXPECT_EQ(byProduct.rows[1].cells.value(6), "-₵20.00");
    EXPECT_EQ(byProduct.rows[1].cells.value(10), "");
    EXPECT_EQ(*byProduct.total, QStringList({"Total", "", "3", "2", "₵210.00", "₵30.00", "₵180.00", "₵0.00", "₵130.00",
                                             "₵50.00", "27.78%"}));
    EXPECT_EQ(byProduct.numeric, (std::set<int>{2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // By day, the sale counts on the 10th and the return on the 11th, each with its Kitchen lines
    // alone. There is no SKU column now, so the numeric columns start at 1 and not at 2.
    f.salesGrouping = Grouping::day;
    const ReportTable byDay = ReportsService::sales(shop.store->fetch<Sale>(), shop.store->fetch<SaleReturn>(), {},
                                                    QStringLiteral("Kitchen"), f);
    EXPECT_EQ(byDay.title, "Sales By Day — Kitchen");
    EXPECT_EQ(byDay.headers.value(0), "Date");
    ASSERT_EQ(byDay.rows.size(), 2u);
    EXPECT_EQ(byDay.rows[0].id, "2026-03-10");
    EXPECT_EQ(byDay.rows[0].cells.value(0), date(3, 10));
    EXPECT_EQ(byDay.rows[0].cells.value(5), "₵10.00");
    EXPECT_EQ(byDay.rows[1].target, ReportTarget::ofDay(QDate(2026, 3, 11).startOfDay()));
    EXPECT_EQ(byDay.numeric, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    for (Grouping g : {Grouping::category, Grouping::customer}) {
        f.salesGrouping = g;
        const ReportTable t = ReportsService::sales(shop.store->fetch<Sale>(), shop.store->fetch<SaleReturn>(), {},
                                                    std::nullopt, f);
        expectRectangular(t);
        for (const ReportRow& r : t.rows) EXPECT_FALSE(r.target);
    }

    f.salesGrouping = Grouping::product;
    f.search = "cu";
    EXPECT_EQ(firstCells(ReportsService::sales(shop.store->fetch<Sale>(), shop.store->fetch<SaleReturn>(), {}, {}, f)),
              QStringList({"Cup"}));
    const ReportTable empty = ReportsService::sales({}, {}, {}, std::nullopt, march());
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_EQ(*empty.total, QStringList({"Total", "", "0", "0", "₵0.00", "₵0.00", "₵0.00", "₵0.00", "₵0.00", "₵0.00", ""}));
    EXPECT_EQ(empty.note, "Amounts are before tax except Tax. Sales count on their sale date, returns on the day they came back.");
}

// What is still to come is worked out line by line: 10 ordered at 2.50 with 4 received leave
// 15.00, and 5 ordered with 7 received leave 0, not −2. That is why Ordered 30 less Received 17 is
// not the 15 shown.
TEST(PurchaseOrdersReport, ListsOrdersOfThePeriodWithLatenessAndWhatIsStillToCome) {
    InsightShop shop;
    Supplier* accra = shop.supplier("Accra Foods");
    PurchaseOrder* partly = shop.order("PO-0010", "partiallyReceived", InsightShop::march(17), {{10, 4, 2.5}, {5, 7, 1}},
                                       accra, InsightShop::march(31, 23, 59));
    // Created in the first instant of 1 March, and the order above in the last minute of the 31st.
    // Both belong to the period, which goes by the day of creation and not by the expected day.
    shop.order("PO-0009", "ordered", InsightShop::march(19), {{0.5, 0, 0.01}, {0.5, 0, 0.01}}, nullptr, InsightShop::march(1, 0, 0));
    shop.order("PO-10000", "draft", std::nullopt, {{1, 0, 3}}, accra);
    shop.order("PO-2000", "received", InsightShop::march(2), {{1, 1, 3}}, accra);
    shop.order("PO-0011", "cancelled", std::nullopt, {}, accra);
    // One of the 2 ordered is missing, but a closed order adds nothing to Still to Come.
    shop.order("PO-0012", "closedShort", std::nullopt, {{2, 1, 1}}, accra);
    // An unknown status is shown as Draft and counts as open.
    shop.order("PO-0013", "mystery", std::nullopt, {{2, 0, 1}}, accra);
    shop.order("PO-0014", "ordered", InsightShop::march(2), {{2, 2, 1}}, accra);   // received in full: not overdue
    // This order and the next were created just after and just before March, which leaves 8 of the
    // 10.
    shop.order("PO-0015", "ordered", std::nullopt, {}, accra, QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
    shop.order("PO-0016", "ordered", std::nullopt, {}, accra, QDateTime(QDate(2026, 2, 28), QTime(23, 59)));

    const ReportTable t = ReportsService::purchaseOrders(shop.store->fetch<PurchaseOrder>(), march(), kNow);
    expectRectangular(t);
    EXPECT_EQ(t.headers, QStringList({"Order", "Supplier", "Status", "Created", "Expected", "Lines", "Ordered", "Received",
                                      "Still to Come"}));
    // The numbers are sorted as text, so PO-10000 comes before PO-2000.
    EXPECT_EQ(firstCells(t), QStringList({"PO-0009", "PO-0010", "PO-0011", "PO-0012", "PO-0013", "PO-0014", "PO-10000",
                                          "PO-2000"}));
    const ReportRow& late = *rowNamed(t, "PO-0010");
    EXPECT_EQ(late.cells, QStringList({"PO-0010", "Accra Foods", "Partially Received — Overdue", date(3, 31),
                                       date(3, 17) + " (3 days late)", "2", "₵30.00", "₵17.00", "₵15.00"}));
    EXPECT_EQ(late.id, uuid(partly->id()));
    EXPECT_EQ(late.target, ReportTarget::purchaseOrder(partly->id()));
    // Each line's half cent rounds up on its own, so an untouched order still has all of Ordered to come.
    EXPECT_EQ(rowNamed(t, "PO-0009")->cells.mid(1),
              QStringList({"No supplier", "Ordered — Overdue", date(3, 1), date(3, 19) + " (1 day late)", "2", "₵0.02",
                           "₵0.00", "₵0.02"}));
    EXPECT_EQ(rowNamed(t, "PO-10000")->cells.mid(2), QStringList({"Draft", date(3, 1), "", "1", "₵3.00", "₵0.00", "₵0.00"}));
    EXPECT_EQ(rowNamed(t, "PO-0013")->cells.value(2), "Draft");
    EXPECT_EQ(rowNamed(t, "PO-0014")->cells.value(2), "Ordered");
    EXPECT_EQ(rowNamed(t, "PO-0014")->cells.value(4), date(3, 2));
    // Still to Come is 15.00 from PO-0010 and 0.02 from PO-0009; drafts, closed orders and orders
    // received in full add nothing to it.
    EXPECT_EQ(*t.total, QStringList({"Total (8 orders)", "", "", "", "", "", "₵42.02", "₵23.00", "₵15.02"}));
    EXPECT_EQ(t.numeric, (std::set<int>{5, 6, 7, 8}));

    using S = ReportFilter::OrderStatusFilter;
    struct Case {
        S status;
        QStringList orders;
    };
    const std::vector<Case> cases{
        {S::open, {"PO-0009", "PO-0010", "PO-0013", "PO-0014", "PO-10000"}},
        {S::closed, {"PO-0011", "PO-0012", "PO-2000"}},
        {S::overdue, {"PO-0009", "PO-0010"}},
    };
    for (const Case& c : cases) {
        ReportFilter f = march();
        f.orderStatus = c.status;
        EXPECT_EQ(firstCells(ReportsService::purchaseOrders(shop.store->fetch<PurchaseOrder>(), f, kNow)), c.orders)
            << rawValue(c.status).toStdString();
    }
    ReportFilter f = march();
    f.supplierID = accra->id();
    // The search also finds the supplier's name. Of the 8 orders only PO-0009, which has no
    // supplier, drops out.
    f.search = "accra";
    EXPECT_EQ(firstCells(ReportsService::purchaseOrders(shop.store->fetch<PurchaseOrder>(), f, kNow)).size(), 7);
}

// Each cached table must equal the one built straight from fetched records, first with a new cache
// and then after changes to the filter, the clock and the store.
TEST(ReportCache, GivesTheBuildersTablesAndKeepsThemForTheDay) {
    InsightShop shop;
    ProductVariant* rice = shop.item({"Rice", "RICE", 10, 0, 2, 3});
    shop.movement(rice, MovementType::received, 4, 6, InsightShop::march(5));
    shop.movement(rice, MovementType::received, 6, 0, QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    shop.sale(InsightShop::march(6), 0, {{"Rice", "RICE", 1, 3, 2}});
    shop.order("PO-0001", "ordered", InsightShop::march(19), {{1, 0, 2}}, nullptr, InsightShop::march(2));
    shop.store->save();

    ReportsService::Cache cache;
    ReportFilter f(kNow);
    const auto variants = shop.store->fetch<ProductVariant>();
    EXPECT_EQ(cache.inventoryValuation(*shop.store, f, kNow), ReportsService::inventoryValuation(variants, f, kNow));
    EXPECT_EQ(cache.stockMovement(*shop.store, f),
              ReportsService::stockMovement(variants, shop.store->fetch<StockMovement>(), f));
    EXPECT_EQ(cache.sales(*shop.store, f), ReportsService::sales(shop.store->fetch<Sale>(), shop.store->fetch<SaleReturn>(),
                                                                 variants, std::nullopt, f));
    EXPECT_EQ(cache.purchaseOrders(*shop.store, f, kNow),
              ReportsService::purchaseOrders(shop.store->fetch<PurchaseOrder>(), f, kNow));

    ReportFilter early = march(1, 5);
    EXPECT_EQ(cache.sales(*shop.store, early), ReportsService::sales(shop.store->fetch<Sale>(), shop.store->fetch<SaleReturn>(),
                                                                     variants, std::nullopt, early));
    EXPECT_TRUE(cache.sales(*shop.store, early).rows.empty()) << "the sale of the 6th lies after the period";
    EXPECT_EQ(cache.purchaseOrders(*shop.store, march(3, 5), kNow).rows.size(), 0u);
    EXPECT_EQ(cache.purchaseOrders(*shop.store, march(2, 2), kNow).rows.size(), 1u);

    // A filter whose end moved on within the day is the same report; a new "As of" is only the heading.
    const ReportRow* rows = cache.stockMovement(*shop.store, f).rows.data();
    // The same address of the row data means that the table was kept and not built again. The end
    // moves by ten minutes within one day, and the report covers whole days anyway.
    ReportFilter later = f;
    later.to = kNow.addSecs(600);
    EXPECT_EQ(cache.stockMovement(*shop.store, later).rows.data(), rows);
    EXPECT_EQ(cache.inventoryValuation(*shop.store, later, kNow.addSecs(3600)).period,
              ReportsService::asOfText(kNow.addSecs(3600)));
    // The valuation reads no period: other dates in the shared filter keep its table.
    const ReportRow* valued = cache.inventoryValuation(*shop.store, f, kNow).rows.data();
    EXPECT_EQ(cache.inventoryValuation(*shop.store, march(1, 5), kNow).rows.data(), valued);
    // A new day must change the table although no order did, as the lateness grows from 1 to 2
    // days.
    EXPECT_EQ(cache.purchaseOrders(*shop.store, f, kNow.addDays(1)).rows[0].cells.value(4), date(3, 19) + " (2 days late)");

    // Neither this sale nor the new quantity is saved, yet both must reach the tables: the cache
    // has to notice changes made in memory.
    shop.movement(rice, MovementType::sale, -1, 10, kNow);
    rice->setQuantityOnHand(9);
    EXPECT_EQ(cache.stockMovement(*shop.store, later),
              ReportsService::stockMovement(shop.store->fetch<ProductVariant>(), shop.store->fetch<StockMovement>(), later));
    EXPECT_EQ(cache.inventoryValuation(*shop.store, later, kNow).rows[0].cells.value(4), "9");
}

// Letters typed into the valuation's search one by one go through the lines made for the rest of the
// filter: each table is the unsearched one narrowed by the search test of every report (name, SKU or
// barcode, case folded), with its total of those rows; a change to an item between letters is seen.
TEST(ReportCache, TheValuationSearchNarrowsTheLinesOfTheRestOfTheFilter) {
    InsightShop shop;
    Category* food = shop.category("Food");
    shop.item({"Rice", "RICE-5", 3, 0, 0.125, 2.5, food, nullptr, {}, "600100"});
    shop.item({"Brown rice", "BR-1", 2, 0, 1.5, 2, food});
    ProductVariant* cafe = shop.item({QString::fromUtf8("CAF\xC3\x89 au lait"), "CAF-1", 4, 0, 0.333, 1.1});
    shop.item({"Rice flour", "FLR-9", 0, 0, 1, 1});   // no stock: not valued
    shop.item({"Soap", "SP-600", 7, 0, 0.7, 1.25});
    shop.store->save();

    ReportsService::Cache cache;
    ReportFilter f(kNow);
    // A copy, so it stays the full table to compare with while the cache goes on to other
    // searches. Rice flour has no stock, which leaves 4 of the 5 items.
    const ReportTable all = cache.inventoryValuation(*shop.store, f, kNow);
    ASSERT_EQ(all.rows.size(), 4u);
    // A row does not carry its barcode, so the item is looked up by the row's id.
    auto barcodeOf = [&](const ReportRow& row) {
        for (ProductVariant* v : shop.store->fetch<ProductVariant>())
            if (v->id().toString(QUuid::WithoutBraces).toUpper() == row.id) return v->barcode();
        return QString();
    };
    auto narrowed = [&](const ReportTable& whole, const QString& search) {
        std::vector<ReportRow> rows;
        for (const ReportRow& row : whole.rows)
            if (ReportsService::matches(search, {row.cells[0], row.cells[1], barcodeOf(row)})) rows.push_back(row);
        return rows;
    };
    // The searches grow letter by letter, change case, gain spaces at the ends, find nothing and
    // go back to blank, all on one cache. Narrowing the previous result and not the full lines
    // would lose rows: after "rice " the search for 600 must still find Soap, by its SKU, next to
    // Rice, by its barcode.
    for (const char* typed : {"r", "ri", "ric", "RICE", "rice ", " 600", "caf\xC3\xA9", "CAF\xC3\x89 AU", "x", ""}) {
        f.search = QString::fromUtf8(typed);
        const ReportTable t = cache.inventoryValuation(*shop.store, f, kNow);
        EXPECT_EQ(t.rows, narrowed(all, f.search)) << typed;
        EXPECT_EQ(t, ReportsService::inventoryValuation(shop.store->fetch<ProductVariant>(), f, kNow)) << typed;
    }
    f.search = QStringLiteral("rice");
    EXPECT_EQ(cache.inventoryValuation(*shop.store, f, kNow).total->value(0), "Total (2 items)");
    // Rice is worth 0.38 and Brown rice 2 × 1.5 = 3.00. The literal is split in two because the
    // hex escape would otherwise take the 3 as one more digit.
    EXPECT_EQ(cache.inventoryValuation(*shop.store, f, kNow).total->value(6), QString::fromUtf8("\xE2\x82\xB5" "3.38"));
    // Renamed without a save: the lines kept for this filter have to be made again, or the search
    // would still go through the old name.
    cafe->product()->setName(QStringLiteral("Rice milk"));
    f.search = QStringLiteral("rice m");
    EXPECT_EQ(firstCells(cache.inventoryValuation(*shop.store, f, kNow)), QStringList{"Rice milk"});
}

// The rows are put together by hand so that each figure is known; at the end the service's own
// rows go through the same report.
TEST(ReorderReport, PrintsTheReorderLinesWithTheirWorkingAsTheLastColumn) {
    InsightShop shop;
    Category* food = shop.category("Food");
    Supplier* accra = shop.supplier("Accra Foods");
    ProductVariant* rice = shop.item({"Rice", "RICE", 2, 0, 2.5, 0, food, accra});
    ProductVariant* beans = shop.item({"Beans", "BEAN", 0, 0, 1.125});
    ProductVariant* salt = shop.item({"Salt", "SALT", 1, 0, 3, 0, food, accra});
    // An approval of 0 is not the same as no approval: the line must order 0 and be worth ₵0.00
    // although 12 is suggested.
    auto* zero = shop.store->create<ReorderApproval>(salt, 0.0, 12.0, QStringLiteral("Efua"));

    auto line = [](ProductVariant* v, const QString& supplier, double dailyRate, double suggested, ReorderApproval* approval) {
        ReorderService::Row row;
        row.variant = v;
        row.supplierName = supplier;
        row.onHand = v->quantityOnHand();
        row.onOrder = 1;
        row.result.dailyRate = dailyRate;
        row.result.quantity = suggested;
        row.result.working = "worked out for " + v->sku();
        row.approval = approval;
        row.unitCost = v->product()->costPrice();
        return row;
    };
    const std::vector<ReorderService::Row> rows{line(rice, "Accra Foods", 0.125, 10, nullptr),
                                                line(salt, "Accra Foods", 1, 12, zero), line(beans, "", 0.5, 3, nullptr)};
    ReportFilter f(kNow);
    const ReportTable t = ReportsService::reorder(rows, 14, f, kNow);
    expectRectangular(t);
    EXPECT_EQ(t.title, "Reorder");
    EXPECT_EQ(t.period, ReportsService::asOfText(kNow));
    EXPECT_EQ(t.headers, QStringList({"Supplier", "Item", "SKU", "On Hand", "On Order", "Daily Sales", "Suggested",
                                      "To Order", "Value at Cost", "Status", "Working"}));
    ASSERT_EQ(t.rows.size(), 3u);
    // The daily rate of 0.125 prints as 0.13. To Order repeats the suggestion because nothing was
    // approved, and 10 × 2.50 gives ₵25.00.
    EXPECT_EQ(t.rows[0].cells, QStringList({"Accra Foods", "Rice", "RICE", "2", "1", "0.13", "10", "10", "₵25.00",
                                            "Automatic", "worked out for RICE"}));
    EXPECT_EQ(t.rows[0].target, ReportTarget::product(rice->product()->id()));
    EXPECT_EQ(t.rows[1].cells.mid(6, 4), QStringList({"12", "0", "₵0.00", "Approved by Efua"}));
    EXPECT_EQ(t.rows[2].cells.mid(0, 1), QStringList({"No supplier"}));
    EXPECT_EQ(t.rows[2].cells.value(8), "₵3.38");   // 3 × 1.125, halves away from zero
    // Only the value is summed, 25.00 + 0.00 + 3.38; the quantity columns stay blank.
    EXPECT_EQ(*t.total, QStringList({"Total (3 lines)", "", "", "", "", "", "", "", "₵28.38", "", ""}));
    EXPECT_EQ(t.numeric, (std::set<int>{3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(t.tooltipColumn, 10);
    // The 14 is the number of cover days passed in. The divisor is 28 + 7 = 35, since the last
    // week is counted twice.
    EXPECT_EQ(t.note, "Daily sales = (sold in 28 days + sold in the last 7) ÷ 35. Suggested = daily sales × (lead time + 14 "
                      "days of cover) + target stock − on hand − on order, in whole packs.");

    f.search = "accra";
    EXPECT_EQ(ReportsService::reorder(rows, 14, f, kNow).rows.size(), 2u);
    f.search.clear();
    f.categoryID = food->id();
    // The first column is the supplier in this report, so the two food lines, rice and salt, both
    // read Accra Foods.
    EXPECT_EQ(firstCells(ReportsService::reorder(rows, 14, f, kNow)), QStringList({"Accra Foods", "Accra Foods"}));

    // The lines the reorder service itself computes print the same way.
    rice->setTargetStock(20);
    const auto computed = ReorderService(*shop.store).rows(14, kNow);
    const ReportTable fromService = ReportsService::reorder(computed, 14, ReportFilter(kNow), kNow);
    ASSERT_FALSE(fromService.rows.empty());
    for (size_t i = 0; i < computed.size(); ++i) EXPECT_EQ(fromService.rows[i].cells.last(), computed[i].result.working);
}

TEST(ReportCache, AStoreJustOpenedGivesTheSameTables) {
    InsightShop shop;
    ProductVariant* rice = shop.item({"Rice", "RICE", 10, 0, 2, 3});
    shop.movement(rice, MovementType::received, 4, 6, InsightShop::march(5));
    shop.movement(rice, MovementType::sale, -1, 11, InsightShop::march(25));
    shop.movement(rice, MovementType::received, 6, 0, QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    Sale* s = shop.sale(InsightShop::march(6), 0, {{"Rice", "RICE", 1, 3, 2}});
    shop.sale(InsightShop::march(12), 0, {{"Rice", "RICE", 2, 6, 2}});
    shop.giveBack(InsightShop::march(7), s, {{"Rice", "RICE", 1, 3, 2}});
    shop.order("PO-0001", "ordered", InsightShop::march(19), {{1, 0, 2}}, nullptr, InsightShop::march(2));
    shop.order("PO-0002", "draft", std::nullopt, {{1, 0, 2}}, nullptr, InsightShop::march(9));
    shop.store->save();
    // The path must be read before the store goes, and the store must go before the file is opened
    // again. rice and s belong to the old store and are not used after this.
    const QString path = shop.store->filePath();
    shop.store.reset();

    auto store = Store::open(path);
    ReportsService::Cache cache;
    const ReportFilter f = march(1, 8);
    // The cache is asked first, before the test fetches a record from the reopened store, so it
    // has to work from what was saved. The directly built reports follow for comparison.
    const ReportTable movement = cache.stockMovement(*store, f);
    const ReportTable sales = cache.sales(*store, f);
    const ReportTable orders = cache.purchaseOrders(*store, f, kNow);
    EXPECT_EQ(movement, ReportsService::stockMovement(store->fetch<ProductVariant>(), store->fetch<StockMovement>(), f));
    EXPECT_EQ(sales, ReportsService::sales(store->fetch<Sale>(), store->fetch<SaleReturn>(), store->fetch<ProductVariant>(),
                                           std::nullopt, f));
    EXPECT_EQ(orders, ReportsService::purchaseOrders(store->fetch<PurchaseOrder>(), f, kNow));
    // The 10 in stock now plus the 1 sold on the 25th is 11 at the end of the 8th; less the 4
    // received on the 5th it was 7 at the start.
    EXPECT_EQ(movement.rows.at(0).cells, QStringList({"Rice", "RICE", "7", "4", "0", "0", "0", "11"}));
    EXPECT_EQ(sales.rows.at(0).cells.value(2), "1");
    EXPECT_EQ(orders.rows.size(), 1u);
}

// Fractions put the sums to the test. For all of March rice goes from 10.35 back over the later
// −1.5 to 11.85, and taking off 0.25 − 0.1 − 0.2 + 0.1 + 2 + 3 = 5.05 gives a start of 6.8. The
// 0.1 and 0.2 sold must print as 0.3, although binary doubles do not add up to it exactly.
TEST(ReportCache, GivesTheStockMovementReportOfAStoreJustOpenedAsTheMovementsSumUp) {
    InsightShop shop;
    ProductVariant* rice = shop.item({"Rice", "RICE", 10.35});
    shop.movement(rice, MovementType::openingStock, 100, 0, QDateTime(QDate(2026, 2, 28), QTime(23, 59)));
    shop.movement(rice, MovementType::received, 0.25, 7, InsightShop::march(1, 0, 0));
    shop.movement(rice, MovementType::sale, -0.1, 11, InsightShop::march(2));
    shop.movement(rice, MovementType::sale, -0.2, 11, InsightShop::march(3));
    shop.movement(rice, MovementType::saleReturn, 0.1, 11, InsightShop::march(4));
    shop.movement(rice, MovementType::adjustment, 2, 11, InsightShop::march(5))->setTypeRaw("recount");
    // Opening stock booked within the period counts as Received: 0.25 + 3 = 3.25.
    shop.movement(rice, MovementType::openingStock, 3, 11, InsightShop::march(6));
    shop.movement(rice, MovementType::sale, -1.5, 11, QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
    ProductVariant* beans = shop.item({"Beans", "BEAN", 20});
    shop.movement(beans, MovementType::adjustment, -3, 27, InsightShop::march(11), std::nullopt, AdjustmentReason::damaged);
    ProductVariant* gone = shop.item({"Gone", "GONE", 0});
    gone->setIsArchived(true);
    shop.movement(gone, MovementType::sale, -1, 1, InsightShop::march(5));
    shop.item({"Still", "STL", 6});
    shop.movement(nullptr, MovementType::sale, -1, 1, InsightShop::march(6));
    shop.store->save();
    const QString path = shop.store->filePath();
    shop.store.reset();

    auto store = Store::open(path);
    ReportFilter unmoved = march(1, 31);
    unmoved.includeUnmoved = true;
    // The shorter ranges end inside March, so movements of the same month come after them and have
    // to be undone to reach their end stock.
    const std::vector<ReportFilter> filters{march(1, 31), march(3, 5), march(1, 3), unmoved};
    auto expectSame = [&](const char* when) {
        for (const ReportFilter& f : filters) {
            ReportsService::Cache cache;
            const ReportTable fromCache = cache.stockMovement(*store, f);
            EXPECT_EQ(fromCache, ReportsService::stockMovement(store->fetch<ProductVariant>(), store->fetch<StockMovement>(), f))
                << when << ", from March " << f.from.date().day() << " to " << f.to.date().day();
        }
    };
    expectSame("saved");
    ReportsService::Cache cache;
    EXPECT_EQ(rowNamed(cache.stockMovement(*store, march(1, 31)), "Rice")->cells,
              QStringList({"Rice", "RICE", "6.8", "3.25", "0.3", "0.1", "+2", "11.85"}));

    // Unsaved work counts as it stands in memory.
    ProductVariant* saved = store->first<ProductVariant>(Filter<ProductVariant>::eq(ProductVariant::F::sku, QStringLiteral("RICE")));
    // The earlier pointers went with the closed store, so the item is found again by its SKU.
    ASSERT_NE(saved, nullptr);
    auto* m = store->create<StockMovement>(saved, MovementType::sale, -0.05, 10.35, QStringLiteral("Ama"));
    // The 7th lies inside the two long ranges and after the two short ones, so this sale counts as
    // Sold in the first and is undone in the others.
    m->setTimestamp(InsightShop::march(7));
    store->insert(m);
    // The stock is set by hand to match the sale, 10.35 − 0.05 = 10.3, since the report works back
    // from it.
    saved->setQuantityOnHand(10.3);
    expectSame("with an unsaved sale");
}
