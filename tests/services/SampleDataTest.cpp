// The sample shop seeded into a real store at a fixed moment (Accra time): the catalogue and its stock
// history, the sales computed as recorded ones are, the return, the purchase orders, and the seeding's
// behaviour on stores that already hold some of it.
#include "services/SampleData.h"

#include "models/Models.h"
#include "models/Purchasing.h"
#include "models/Sales.h"
#include "models/Store.h"
#include "services/SaleCalculator.h"
#include "services/StockPosting.h"
#include "services/StoreSetup.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace vl;

// GoogleTest finds PrintTo through the namespace of the printed type. QString lives in the global
// one, so this overload must stay outside the unnamed namespace below, and static keeps it to this
// translation unit. Failed comparisons then show the text itself.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The expected dates are counted back from this moment: 13 days earlier is 18 January, the first
// day with sales. Moving it means changing the dates written out below.
const QDateTime kNow(QDate(2025, 1, 31), QTime(14, 5));
// The minute defaults to 15 because the seeded movements, sales and orders fall at a quarter past;
// midnight needs both zeros spelled out.
QDateTime at(int y, int m, int d, int h, int min = 15) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// Opens a store for each test and runs first-time setup on it, which supplies the admin, the
// settings and the tax groups the seeding builds on. Calling seed is left to the test, so that it
// can first add records of its own or take one out.
class SampleDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = Store::open(dir.file("inventory.store"));
        admin = StoreSetup::create(*store, "Corner Mart", "Ama Owner", "owner", "secret1");
    }
    // The settings are fetched on each call and passed on with the fixed moment, so the expected
    // dates do not depend on the machine's clock.
    void seed() { SampleData::seed(*store, store->first<AppSettings>(), admin, kNow); }
    // Null when no variant has this SKU, which is why the stock check asserts on the result before
    // reading from it.
    ProductVariant* variant(const QString& sku) {
        return store->first<ProductVariant>(Filter<ProductVariant>::eq(ProductVariant::F::sku, sku));
    }
    // In the order they were made (the seeding writes the catalogue's history before the sales).
    std::vector<StockMovement*> movementsOf(const QString& sku) {
        return store->fetch<StockMovement>(Filter<StockMovement>::eq(StockMovement::F::sku, sku));
    }
    Sale* sale(const QString& number) { return store->first<Sale>(Filter<Sale>::eq(Sale::F::number, number)); }
    // The newest entry is the last one fetched, as records come in the order they were made. There
    // has to be at least one, since back on an empty vector is undefined.
    ActivityEntry* lastEntry() { return store->fetch<ActivityEntry>().back(); }

    vltest::TempFolder dir;
    std::unique_ptr<Store> store;
    User* admin = nullptr;
};

// Checks the seeded stock from two sides: the level each SKU ends at, and the movements that lead
// there. BEV-001 opens with 120, gets 60 delivered and sells 84, so it ends at 120 + 60 - 84 = 96.
TEST_F(SampleDataTest, TheCatalogueAndItsStockHistory) {
    seed();
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(store->count<Category>(Filter<Category>::eq(Category::F::isSample, true)), 5);
    EXPECT_EQ(store->count<Supplier>(Filter<Supplier>::eq(Supplier::F::isSample, true)), 4);
    EXPECT_EQ(store->count<StorageLocation>(Filter<StorageLocation>::eq(StorageLocation::F::isSample, true)), 8);
    EXPECT_EQ(store->count<Product>(Filter<Product>::eq(Product::F::isSample, true)), 20);
    EXPECT_EQ(store->count<ProductVariant>(), 30);
    // Counts movements without the sample flag. The seeding is the only source of movements here,
    // so there must be none.
    EXPECT_EQ(store->count<StockMovement>(Filter<StockMovement>::eq(StockMovement::F::isSample, false)), 0);

    // Every SKU ends at its stock.
    const std::map<QString, double> stock = {
        {"BEV-001", 96}, {"BEV-002", 60}, {"BEV-003", 20}, {"BEV-004", 14}, {"BEV-005", 0},  {"BEV-006", 48},
        {"GRO-001", 22}, {"GRO-002", 30}, {"GRO-003", 140}, {"GRO-004", 4}, {"GRO-005", 40}, {"GRO-006", 12},
        {"HOU-001", 26}, {"HOU-002", 80}, {"HOU-003", 3},  {"HOU-004", 0},  {"PER-001", 35}, {"PER-002", 20},
        {"TSH-S-WHI", 6}, {"TSH-S-BLA", 4}, {"TSH-M-WHI", 10}, {"TSH-M-BLA", 8}, {"TSH-L-WHI", 7}, {"TSH-L-BLA", 2},
        {"TSH-XL-WHI", 3}, {"TSH-XL-BLA", 0}, {"SLP-38", 5}, {"SLP-39", 7}, {"SLP-40", 6}, {"SLP-41", 1}};
    // The table names all 30 variants counted above, so no SKU goes unchecked.
    for (const auto& [sku, expected] : stock) {
        ASSERT_NE(variant(sku), nullptr) << sku.toStdString();
        EXPECT_EQ(variant(sku)->quantityOnHand(), expected) << sku.toStdString();
        // Every movement chains from the one made before it, ending at the stock on hand.
        double level = 0;
        // The level starts at 0 because the opening stock is itself a movement. Comparing each
        // before with the previous after finds a gap or a wrong order that the final figure alone
        // would hide.
        for (StockMovement* m : movementsOf(sku)) {
            EXPECT_EQ(m->quantityBefore(), level) << sku.toStdString();
            level = m->quantityAfter();
        }
        EXPECT_EQ(level, expected) << sku.toStdString();
    }

    // The history table: opening, delivery, adjustment and units sold per catalogue row.
    struct History {
        const char* sku;
        double opening, delivery, adjustment, sold;
    };
    // T-shirts and slippers are not in this table. The adjustment is signed and added like a
    // delivery: BEV-002 runs 96 - 2 - 34 = 60, and GRO-001 runs 30 + 15 - 2 - 21 = 22.
    const History history[] = {
        {"BEV-001", 120, 60, 0, 84}, {"BEV-002", 96, 0, -2, 34}, {"BEV-003", 72, 0, 0, 52}, {"BEV-004", 24, 12, 0, 22},
        {"BEV-005", 20, 0, 0, 20},   {"BEV-006", 80, 0, 0, 32},  {"GRO-001", 30, 15, -2, 21}, {"GRO-002", 40, 0, 0, 10},
        {"GRO-003", 200, 0, 0, 60},  {"GRO-004", 15, 0, 0, 11},  {"GRO-005", 60, 0, 0, 20}, {"GRO-006", 24, 0, -2, 10},
        {"HOU-001", 40, 20, 0, 34},  {"HOU-002", 120, 0, 0, 40}, {"HOU-003", 40, 0, 0, 37}, {"HOU-004", 24, 0, 0, 24},
        {"PER-001", 48, 0, -2, 11},  {"PER-002", 30, 0, 0, 10},
    };
    // Movements are summed by type, so several sales of one SKU come together: HOU-004 sells 6
    // four times, 24 in all.
    for (const History& h : history) {
        double opening = 0, delivery = 0, adjustment = 0, sold = 0;
        for (StockMovement* m : movementsOf(h.sku)) {
            if (m->typeRaw() == "openingStock") {
                opening += m->quantityChange();
                EXPECT_EQ(m->timestamp(), at(2025, 1, 1, 8));
            } else if (m->typeRaw() == "received") {
                delivery += m->quantityChange();
            } else if (m->typeRaw() == "sale") {
                // Sale movements are negative changes, so subtracting them gives the units sold as
                // a positive number.
                sold -= m->quantityChange();
            } else if (m->typeRaw() == "adjustment" && m->note() == "Found at the back of the shelf") {
                // Only adjustments with this note belong in the table's column; the month-end
                // count is checked on its own further down.
                adjustment += m->quantityChange();
                EXPECT_EQ(m->timestamp(), at(2025, 1, 29, 16));
            }
        }
        EXPECT_EQ(opening, h.opening) << h.sku;
        EXPECT_EQ(delivery, h.delivery) << h.sku;
        EXPECT_EQ(adjustment, h.adjustment) << h.sku;
        EXPECT_EQ(sold, h.sold) << h.sku;
    }
    // BEV-002 has no delivery, so its adjustment comes right after the opening stock at index 1.
    // GRO-001 was delivered to, which moves its adjustment to index 2.
    EXPECT_EQ(movementsOf("BEV-002")[1]->adjustmentReasonRaw(), std::optional<QString>("damaged"));
    EXPECT_EQ(movementsOf("GRO-001")[2]->adjustmentReasonRaw(), std::optional<QString>("expired"));
    // The return puts one Malta back, so the month-end count takes it off again: the only count correction.
    const auto counts = store->fetch<StockMovement>(Filter<StockMovement>::eq(StockMovement::F::note, QStringLiteral("Month-end count")));
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts.front()->sku(), "BEV-003");
    EXPECT_EQ(counts.front()->quantityChange(), -1);
    EXPECT_EQ(counts.front()->timestamp(), at(2025, 1, 30, 17));

    Product* coke = variant("BEV-001")->product();
    EXPECT_EQ(coke->name(), "Coca-Cola 500ml");
    EXPECT_EQ(coke->supplier()->name(), "Accra Beverage Distributors");
    EXPECT_EQ(coke->supplier()->leadTimeDays(), 3);
    EXPECT_EQ(coke->packSize(), 24);
    EXPECT_EQ(coke->createdAt(), at(2025, 1, 1, 9));
    // This product takes the default group from the settings, whereas GRO-001 is given the group
    // named Exempt.
    EXPECT_EQ(coke->taxGroup()->id(), *store->first<AppSettings>()->defaultTaxGroupID());
    EXPECT_EQ(variant("GRO-001")->product()->taxGroup()->name(), "Exempt");
    EXPECT_EQ(variant("TSH-XL-BLA")->priceOverride(), std::optional(50.0));
    EXPECT_EQ(variant("TSH-M-BLA")->optionValues(), (QStringList{"M", "Black"}));
    EXPECT_EQ(variant("SLP-41")->product()->optionNames(), QStringList{"Size"});
    EXPECT_EQ(variant("BEV-001")->barcode(), "5449000000996");

    EXPECT_EQ(lastEntry()->kind(), ActivityKind::sampleData);
    EXPECT_EQ(lastEntry()->summary(), "Added sample data");
    EXPECT_EQ(lastEntry()->details(), "20 products, 32 sales, 4 purchase orders, 5 categories, 4 suppliers, 8 locations");
    EXPECT_EQ(lastEntry()->userName(), "Ama Owner");
}

// Each sale is worked out again from its own lines with the calculator and has to match exactly,
// which holds only if the seeding computes and rounds in the same way. Discounts are 0 throughout.
// The written-out table further down then fixes which sales there are and what they contain.
TEST_F(SampleDataTest, TheSalesAndTheReturnAreComputedAsRecordedOnes) {
    seed();
    // Sorting by sale date gives the order that the table below indexes by n; no two sales share a
    // moment, so the order is definite.
    const auto sales = store->fetch<Sale>({}, {ascending<Sale>(Sale::F::saleDate)});
    ASSERT_EQ(sales.size(), 32u);
    std::map<QString, int> channels;
    int lines = 0;
    for (Sale* s : sales) {
        ++channels[s->channelRaw()];
        EXPECT_TRUE(s->isSample());
        EXPECT_EQ(s->saleDate(), s->recordedAt());
        EXPECT_EQ(s->userName(), "Ama Owner");
        std::vector<SaleCalculator::LineInput> inputs;
        for (SaleLine* l : s->sortedLines()) {
            const TaxGroup* group = l->variant()->product()->taxGroup();
            // A product without a tax group is computed at a rate of 0.
            inputs.push_back({l->quantity(), l->unitPrice(), 0, group ? group->effectiveRate() : 0});
            ++lines;
        }
        const SaleCalculator::Totals totals = SaleCalculator::calculate(inputs, 0);
        EXPECT_EQ(s->subtotal(), totals.subtotal) << s->number().toStdString();
        EXPECT_EQ(s->taxTotal(), totals.tax) << s->number().toStdString();
        EXPECT_EQ(s->total(), totals.total) << s->number().toStdString();
    }
    EXPECT_EQ(lines, 72);
    // The channels add up to 22 + 6 + 4 = 32 sales. The next check wants one stock movement for
    // each of the 72 lines.
    EXPECT_EQ(channels, (std::map<QString, int>{{"counter", 22}, {"phone", 6}, {"wholesale", 4}}));
    EXPECT_EQ(store->count<StockMovement>(Filter<StockMovement>::eq(StockMovement::F::typeRaw, QStringLiteral("sale"))), 72);
    EXPECT_EQ(store->count<Customer>(), 3);

    // Every sale, in the order recorded: the oldest day first.
    struct Row {
        // n is the place in date order, daysBack counts from kNow, and the sale is made at a
        // quarter past the hour. An empty customer stands for a sale with no customer record.
        int n, daysBack, hour;
        const char* suffix;
        const char* channel;
        const char* customer;
        const char* payment;
        std::vector<std::pair<const char*, double>> lines;
    };
    // The suffix restarts at -0001 each day and follows the hours 9, 11 and 13. Row 3, with 12
    // days back, is therefore S-20250119-0001 at 09:15 on 19 January.
    const Row rows[] = {
        {0, 13, 9, "-0001", "counter", "", "cash", {{"BEV-003", 13}}},
        {1, 13, 11, "-0002", "counter", "", "mobileMoney", {{"GRO-001", 6}, {"GRO-004", 3}, {"HOU-001", 9}}},
        {2, 13, 13, "-0003", "counter", "", "cash", {{"HOU-004", 6}}},
        {3, 12, 9, "-0001", "phone", "Kojo Danso", "card", {{"BEV-003", 13}, {"BEV-006", 8}, {"GRO-003", 15}}},
        {4, 12, 11, "-0002", "counter", "", "cash", {{"HOU-001", 9}, {"HOU-004", 6}}},
        {5, 11, 9, "-0001", "wholesale", "Golden Tulip Canteen", "bankTransfer", {{"BEV-002", 7}, {"BEV-006", 8}}},
        {6, 11, 11, "-0002", "counter", "", "cash", {{"GRO-003", 15}, {"GRO-006", 3}, {"HOU-003", 7}}},
        {7, 10, 9, "-0001", "counter", "", "card", {{"BEV-002", 9}}},
        {8, 10, 11, "-0002", "phone", "Mrs Larbi", "cash", {{"BEV-005", 5}, {"GRO-002", 1}, {"GRO-006", 3}}},
        {9, 10, 13, "-0003", "counter", "", "mobileMoney", {{"HOU-003", 10}, {"PER-002", 3}}},
        {10, 9, 9, "-0001", "counter", "", "cash", {{"BEV-001", 21}, {"BEV-005", 5}, {"GRO-002", 3}}},
        {11, 9, 11, "-0002", "counter", "", "card", {{"GRO-005", 5}, {"HOU-002", 10}, {"PER-002", 3}}},
        {12, 8, 9, "-0001", "wholesale", "Golden Tulip Canteen", "bankTransfer", {{"BEV-001", 21}, {"BEV-004", 6}}},
        {13, 8, 11, "-0002", "phone", "Kojo Danso", "mobileMoney", {{"GRO-001", 3}, {"GRO-005", 5}, {"HOU-002", 10}}},
        {14, 8, 13, "-0003", "counter", "", "cash", {{"PER-001", 3}}},
        {15, 7, 9, "-0001", "counter", "", "card", {{"BEV-004", 6}, {"GRO-001", 6}, {"GRO-004", 3}}},
        {16, 7, 11, "-0002", "counter", "", "cash", {{"HOU-001", 7}, {"PER-001", 3}}},
        {17, 6, 9, "-0001", "counter", "", "mobileMoney", {{"BEV-003", 13}, {"BEV-006", 8}}},
        {18, 6, 11, "-0002", "phone", "Mrs Larbi", "cash", {{"GRO-004", 3}, {"HOU-001", 9}, {"HOU-004", 6}}},
        {19, 5, 9, "-0001", "wholesale", "Golden Tulip Canteen", "bankTransfer", {{"BEV-003", 13}}},
        {20, 5, 11, "-0002", "counter", "", "cash", {{"BEV-006", 8}, {"GRO-003", 15}, {"GRO-006", 1}}},
        {21, 5, 13, "-0003", "counter", "", "mobileMoney", {{"HOU-004", 6}}},
        {22, 4, 9, "-0001", "counter", "", "cash", {{"BEV-002", 9}, {"BEV-005", 5}, {"GRO-003", 15}}},
        {23, 4, 11, "-0002", "phone", "Kojo Danso", "card", {{"GRO-006", 3}, {"HOU-003", 10}, {"PER-002", 1}}},
        {24, 3, 9, "-0001", "counter", "", "cash", {{"BEV-002", 9}, {"BEV-005", 5}}},
        {25, 3, 11, "-0002", "counter", "", "mobileMoney", {{"GRO-002", 3}, {"GRO-005", 5}, {"HOU-003", 10}}},
        {26, 3, 13, "-0003", "wholesale", "Golden Tulip Canteen", "bankTransfer", {{"PER-002", 3}}},
        {27, 2, 9, "-0001", "counter", "", "card", {{"BEV-001", 21}}},
        {28, 2, 11, "-0002", "phone", "Mrs Larbi", "cash", {{"BEV-004", 4}, {"GRO-002", 3}, {"GRO-005", 5}}},
        {29, 2, 13, "-0003", "counter", "", "mobileMoney", {{"HOU-002", 10}, {"PER-001", 2}}},
        {30, 1, 9, "-0001", "counter", "", "cash", {{"BEV-001", 21}, {"BEV-004", 6}, {"GRO-001", 6}}},
        {31, 1, 11, "-0002", "counter", "", "card", {{"GRO-004", 2}, {"HOU-002", 10}, {"PER-001", 3}}},
    };
    for (const Row& r : rows) {
        Sale* s = sales[size_t(r.n)];
        const QDateTime date(kNow.date().addDays(-r.daysBack), QTime(r.hour, 15));
        EXPECT_EQ(s->number(), "S-" + date.toString("yyyyMMdd") + r.suffix) << r.n;
        EXPECT_EQ(s->saleDate(), date) << r.n;
        EXPECT_EQ(s->channelRaw(), r.channel) << r.n;
        EXPECT_EQ(s->customerName(), r.customer) << r.n;
        // The first character tells an empty name from a filled one: without a name no customer
        // record may be linked, and with one it must be.
        EXPECT_EQ(s->customer() != nullptr, *r.customer != 0) << r.n;
        EXPECT_EQ(s->paymentMethodRaw(), r.payment) << r.n;
        // SKU and quantity pairs are compared as whole lists, so a missing, extra or reordered
        // line fails too.
        std::vector<std::pair<QString, double>> got, want;
        for (SaleLine* l : s->sortedLines()) got.emplace_back(l->sku(), l->quantity());
        for (const auto& [sku, q] : r.lines) want.emplace_back(sku, q);
        EXPECT_EQ(got, want) << r.n;
    }
    // 13 units at 10 make 130 net. This is the sale that the return below takes one unit from.
    SaleLine* malta = sale("S-20250118-0001")->sortedLines().front();
    EXPECT_EQ(malta->unitPrice(), 10);
    EXPECT_EQ(malta->netAmount(), 130);
    EXPECT_EQ(malta->categoryName(), "Beverages");
    EXPECT_EQ(malta->unitCost(), 6.8);
    EXPECT_FALSE(malta->taxComponentsRaw().isEmpty());
    EXPECT_EQ(sale("S-20250118-0002")->sortedLines().front()->taxComponentsRaw(), "");  // rice is exempt
    EXPECT_EQ(sale("S-20250119-0001")->customerPhone(), "020 555 0187");

    const auto returns = store->fetch<SaleReturn>();
    ASSERT_EQ(returns.size(), 1u);
    SaleReturn* ret = returns.front();
    // Returns have a number series of their own, dated by the day the goods came back: 19 January,
    // against 18 January for the sale.
    EXPECT_EQ(ret->number(), "R-20250119-0001");
    EXPECT_EQ(ret->recordedAt(), at(2025, 1, 19, 11));
    EXPECT_EQ(ret->sale(), sale("S-20250118-0001"));
    EXPECT_EQ(ret->reason(), "Customer bought the wrong item");
    EXPECT_EQ(ret->netTotal(), 10);
    // One of 13 units came back, so the return carries a thirteenth of the line's tax, rounded to
    // cents, beside a net of 10.
    EXPECT_EQ(ret->taxTotal(), std::round(malta->taxAmount() / 13 * 100) / 100);
    ASSERT_EQ(ret->sortedLines().size(), 1u);
    EXPECT_EQ(ret->sortedLines().front()->quantity(), 1);
    const auto back = store->fetch<StockMovement>(Filter<StockMovement>::eq(StockMovement::F::typeRaw, QStringLiteral("saleReturn")));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back.front()->note(), "Returned from S-20250118-0001. Customer bought the wrong item");
    EXPECT_EQ(back.front()->reference(), "R-20250119-0001");
}

// Three orders are received in full and closed, one is still open and has no closing date. The
// received value is quantity times cost, such as 60 x 5.5 = 330 or 15 x 115 = 1725, and 0 for
// goods that have not come.
TEST_F(SampleDataTest, ThePurchaseOrders) {
    seed();
    const auto orders = store->fetch<PurchaseOrder>({}, {ascending<PurchaseOrder>(PurchaseOrder::F::number)});
    ASSERT_EQ(orders.size(), 4u);
    struct Row {
        const char* number;
        const char* supplier;
        const char* status;
        QDateTime created;
        QDateTime expected;
        std::optional<QDateTime> closed;
        std::vector<std::tuple<const char*, double, double, double>> lines;  // sku, ordered, cost, received value
    };
    const Row rows[] = {
        {"PO-0001", "Accra Beverage Distributors", "received", at(2025, 1, 22, 10), at(2025, 1, 25, 0, 0), at(2025, 1, 25, 10),
         {{"BEV-001", 60, 5.5, 330}}},
        {"PO-0002", "Kumasi Wholesale Foods", "received", at(2025, 1, 23, 10), at(2025, 1, 28, 0, 0), at(2025, 1, 28, 10),
         {{"BEV-004", 12, 38, 456}, {"GRO-001", 15, 115, 1725}}},
        {"PO-0003", "Tema Household Supplies", "received", at(2025, 1, 23, 10), at(2025, 1, 27, 0, 0), at(2025, 1, 27, 10),
         {{"HOU-001", 20, 24, 480}}},
        {"PO-0004", "Kumasi Wholesale Foods", "ordered", at(2025, 1, 25, 11), at(2025, 1, 30, 0, 0), std::nullopt,
         {{"BEV-005", 24, 32, 0}, {"GRO-004", 12, 95, 0}}},
    };
    // The orders are sorted by number and the assertion above fixes their count at four, so i is a
    // valid index in both lists.
    for (size_t i = 0; i < orders.size(); ++i) {
        const Row& r = rows[i];
        PurchaseOrder* o = orders[i];
        EXPECT_EQ(o->number(), r.number);
        EXPECT_TRUE(o->isSample());
        EXPECT_EQ(o->supplierName(), r.supplier) << r.number;
        EXPECT_EQ(o->statusRaw(), r.status) << r.number;
        EXPECT_EQ(o->createdAt(), r.created) << r.number;
        EXPECT_EQ(o->orderedAt(), std::optional(r.created)) << r.number;
        EXPECT_EQ(o->expectedDate(), std::optional(r.expected)) << r.number;
        EXPECT_EQ(o->closedAt(), r.closed) << r.number;
        EXPECT_EQ(o->createdBy(), "Ama Owner");
        std::vector<PurchaseOrderLine*> lines = o->lines();
        // The table lists the lines by position, so they are put in sort order before the
        // comparison.
        std::sort(lines.begin(), lines.end(), [](auto* a, auto* b) { return a->sortOrder() < b->sortOrder(); });
        ASSERT_EQ(lines.size(), r.lines.size()) << r.number;
        for (size_t k = 0; k < lines.size(); ++k) {
            const auto& [sku, ordered, cost, value] = r.lines[k];
            EXPECT_EQ(lines[k]->sku(), sku) << r.number;
            EXPECT_EQ(lines[k]->quantityOrdered(), ordered) << r.number;
            // A value above 0 marks a line as received, and then in full; the table has no part
            // deliveries.
            EXPECT_EQ(lines[k]->quantityReceived(), value > 0 ? ordered : 0) << r.number;
            EXPECT_EQ(lines[k]->unitCost(), cost) << r.number;
            EXPECT_EQ(lines[k]->receivedValue(), value) << r.number;
        }
    }
    EXPECT_EQ(orders[3]->notes(), "Deliver to the back door before noon.");
    // Expected on 30 January and still open on the 31st.
    EXPECT_TRUE(orders[3]->isOverdue(kNow));
    // Each delivery is tied to its order.
    const std::pair<const char*, const char*> ties[] = {{"BEV-001", "PO-0001"}, {"BEV-004", "PO-0002"}, {"GRO-001", "PO-0002"}, {"HOU-001", "PO-0003"}};
    for (const auto& [sku, number] : ties) {
        // Each of these SKUs has exactly one delivery movement. It names the order both as its
        // reference and at the start of its note; whatever follows the 41 is not checked.
        const auto received = store->fetch<StockMovement>(Filter<StockMovement>::eq(StockMovement::F::sku, QString(sku)) &&
                                                          Filter<StockMovement>::eq(StockMovement::F::typeRaw, QStringLiteral("received")));
        ASSERT_EQ(received.size(), 1u) << sku;
        EXPECT_EQ(received.front()->reference(), number) << sku;
        EXPECT_TRUE(received.front()->note().startsWith(QStringLiteral("Received on ") + number + ". Delivery note 41")) << sku;
    }
}

// Seeds a store that already has two clashing SKUs, then seeds it again. bev-001 keeps the
// Coca-Cola out though its case differs, and Tsh-Custom, which equals none of the sample SKUs,
// still keeps out the T-shirt and the slippers: 20 - 1 - 2 = 17 sample products.
TEST_F(SampleDataTest, ASecondRunOrExistingSkusSkipWhatIsThere) {
    // An own product with a sample SKU in other letters, and an own T-shirt SKU.
    Product* own = store->create<Product>(QStringLiteral("Our Coke"));
    store->insert(own);
    for (const char* sku : {"bev-001", "Tsh-Custom"}) {
        ProductVariant* v = store->create<ProductVariant>(QString(sku), QStringList{}, qint64(0));
        v->setProduct(own);
        store->insert(v);
    }
    store->save();
    seed();
    EXPECT_EQ(store->count<Product>(Filter<Product>::eq(Product::F::name, QStringLiteral("Coca-Cola 500ml"))), 0);
    EXPECT_EQ(store->count<Product>(Filter<Product>::eq(Product::F::isSample, true)), 17);  // no option products either
    EXPECT_EQ(movementsOf("BEV-004")[1]->timestamp(), at(2025, 1, 28, 10));  // the other rows keep their dates
    // Without the Coca-Cola delivery the beverage supplier gets no order, and without the option products
    // there is no clothing or textile supplier.
    EXPECT_EQ(store->count<PurchaseOrder>(), 3);
    // How many sales remain without these products is read from the store, not written out, and
    // then compared with the text of the entry.
    const int sales = store->count<Sale>();
    EXPECT_EQ(lastEntry()->details(), QStringLiteral("20 products, %1 sales, 3 purchase orders, 4 categories, 3 suppliers, 8 locations").arg(sales));

    const int products = store->count<Product>();
    const int movements = store->count<StockMovement>();
    // The second run finds its rows in place: products, movements, categories and sales keep their
    // counts, and the entry reports 0 new sales.
    seed();
    EXPECT_EQ(store->count<Product>(), products);
    EXPECT_EQ(store->count<StockMovement>(), movements);
    EXPECT_EQ(store->count<Category>(), 4);
    EXPECT_EQ(store->count<Sale>(), sales);
    EXPECT_EQ(lastEntry()->details(), "20 products, 0 sales, 1 purchase orders, 0 categories, 0 suppliers, 0 locations");
}

// First a save that fails, which has to leave the store as it was, then the same seeding again
// without the failure. Both run with no user and with the Exempt group deleted.
TEST_F(SampleDataTest, WithoutAnExemptGroupOrAUserAndAFailedSave) {
    store->remove(store->first<TaxGroup>(Filter<TaxGroup>::eq(TaxGroup::F::name, QStringLiteral("Exempt"))));
    store->save();
    store->setFailStatement([] { return true; });
    EXPECT_THROW(SampleData::seed(*store, store->first<AppSettings>(), nullptr, kNow), StoreError);
    store->setFailStatement({});
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(store->count<Product>(), 0);
    EXPECT_EQ(store->count<Customer>(), 0);
    EXPECT_EQ(store->count<StockMovement>(), 0);

    // The failed attempt left nothing behind that could make this run skip rows.
    SampleData::seed(*store, store->first<AppSettings>(), nullptr, kNow);
    // With Exempt gone these two products get no group at all, rather than falling back to the
    // default that BEV-001 has.
    EXPECT_EQ(variant("GRO-001")->product()->taxGroup(), nullptr);
    EXPECT_EQ(variant("GRO-005")->product()->taxGroup(), nullptr);
    EXPECT_NE(variant("BEV-001")->product()->taxGroup(), nullptr);
    // With no user given, the entry and the sales are signed System.
    EXPECT_EQ(lastEntry()->userName(), "System");
    EXPECT_EQ(sale("S-20250118-0001")->userName(), "System");
}

} // namespace

namespace {

// Each test here starts from a seeded store. The base SetUp must run first, because seed needs the
// store and the admin it makes.
class SampleRemovalTest : public SampleDataTest {
protected:
    void SetUp() override {
        SampleDataTest::SetUp();
        seed();
    }
    // Adds up the flagged records of eight types, so 0 means that none of them is flagged any
    // more. It does not tell removed records from kept ones whose flag was cleared.
    int sampleCount() {
        return store->count<Product>(Filter<Product>::eq(Product::F::isSample, true)) +
               store->count<StockMovement>(Filter<StockMovement>::eq(StockMovement::F::isSample, true)) +
               store->count<Sale>(Filter<Sale>::eq(Sale::F::isSample, true)) +
               store->count<Customer>(Filter<Customer>::eq(Customer::F::isSample, true)) +
               store->count<PurchaseOrder>(Filter<PurchaseOrder>::eq(PurchaseOrder::F::isSample, true)) +
               store->count<Category>(Filter<Category>::eq(Category::F::isSample, true)) +
               store->count<Supplier>(Filter<Supplier>::eq(Supplier::F::isSample, true)) +
               store->count<StorageLocation>(Filter<StorageLocation>::eq(StorageLocation::F::isSample, true));
    }
};

// The summary lists products, movements, sales, customers and orders, then lookups removed and
// lookups kept. The 17 lookups are 5 categories, 4 suppliers and 8 locations.
TEST_F(SampleRemovalTest, AFreshSampleStoreIsEmptiedAndLogged) {
    const int movements = store->count<StockMovement>();
    const int entries = store->count<ActivityEntry>();
    const SampleData::RemovalSummary summary = SampleData::remove(*store, admin);
    EXPECT_EQ(summary, (SampleData::RemovalSummary{20, movements, 32, 3, 4, 17, 0}));
    EXPECT_EQ(sampleCount(), 0);
    // sampleCount sees flagged records only. Counting whole types here also covers those it leaves
    // out, such as variants, sale lines, returns and order lines.
    for (int n : {store->count<Product>(), store->count<ProductVariant>(), store->count<StockMovement>(), store->count<Sale>(),
                  store->count<SaleLine>(), store->count<SaleReturn>(), store->count<Customer>(), store->count<PurchaseOrder>(),
                  store->count<PurchaseOrderLine>(), store->count<Category>(), store->count<Supplier>(), store->count<StorageLocation>()})
        EXPECT_EQ(n, 0);
    // The tax groups come from setup, not from the seeding, and stay.
    EXPECT_EQ(store->count<TaxGroup>(), 2);
    EXPECT_EQ(store->count<ActivityEntry>(), entries + 1);  // the log stays
    EXPECT_EQ(lastEntry()->summary(), "Removed sample data");
    EXPECT_EQ(lastEntry()->details(), QStringLiteral("20 products, 32 sales, 4 purchase orders, 3 customers, %1 stock movements, "
                                                     "17 categories/suppliers/locations").arg(movements));
    EXPECT_FALSE(store->hasChanges());

    // Again: nothing left, all zeros, still logged.
    EXPECT_EQ(SampleData::remove(*store, admin), SampleData::RemovalSummary{});
    EXPECT_EQ(lastEntry()->details(), "0 products, 0 sales, 0 purchase orders, 0 customers, 0 stock movements, "
                                      "0 categories/suppliers/locations");
}

// The own product hangs on the Beverages category and the own sale on Mrs Larbi, both of them
// sample records. These two are kept: of 3 customers 2 go, and of 17 lookups 16.
TEST_F(SampleRemovalTest, OwnRecordsStayAndKeepTheSampleRecordsTheyUse) {
    // An own product in a sample category; an own sale of a sample product to a sample customer.
    Category* beverages = variant("BEV-001")->product()->category();
    Product* own = store->create<Product>(QStringLiteral("Our Juice"));
    store->insert(own);
    own->setCategory(beverages);
    ProductVariant* ownVariant = store->create<ProductVariant>(QStringLiteral("OWN-1"), QStringList{}, qint64(0));
    ownVariant->setProduct(own);
    store->insert(ownVariant);
    Customer* larbi = store->first<Customer>(Filter<Customer>::eq(Customer::F::name, QStringLiteral("Mrs Larbi")));
    Sale* ownSale = store->create<Sale>(QStringLiteral("S-20250131-0001"));
    store->insert(ownSale);
    ownSale->setCustomer(larbi);
    SaleLine* line = store->create<SaleLine>(qint64(0));
    store->insert(line);
    line->setSale(ownSale);
    ProductVariant* coke = variant("BEV-001");
    // The line holds a link to the variant and also the SKU and name as text. The removal deletes
    // the variant and clears the link, so the text is what remains to say which item was sold.
    line->setVariant(coke);
    line->setProductID(coke->product()->id());
    line->setSku(coke->sku());
    line->setProductName(coke->product()->name());
    line->setQuantity(2);
    store->save();

    const SampleData::RemovalSummary summary = SampleData::remove(*store, admin);
    EXPECT_EQ(summary.products, 20);
    EXPECT_EQ(summary.customers, 2);
    EXPECT_EQ(summary.lookupsKept, 2);  // Mrs Larbi and Beverages
    EXPECT_EQ(summary.lookupsRemoved, 16);
    EXPECT_TRUE(lastEntry()->details().endsWith("; 2 kept because your products use them"));
    EXPECT_TRUE(own->isLive());
    EXPECT_EQ(own->category(), beverages);
    // A kept record loses its flag and so no longer counts as sample data.
    EXPECT_FALSE(beverages->isSample());
    EXPECT_TRUE(larbi->isLive());
    EXPECT_FALSE(larbi->isSample());
    EXPECT_TRUE(line->isLive());
    EXPECT_EQ(line->variant(), nullptr);
    EXPECT_EQ(line->sku(), "BEV-001");
    EXPECT_EQ(store->count<Sale>(), 1);
}

// The removal finds the same records on a store just opened as on one that holds them in memory: own
// movements of sample products, an own order's line of a sample item, approvals, and flagged records
// that no sample product leads to. What it leaves is read back from the file.
TEST_F(SampleRemovalTest, FindsWhatItMustOnAStoreJustOpenedOrInMemory) {
    // The second round closes and reopens the store between seeding and removal, so the removal
    // cannot rely on objects already in memory; both rounds must give the same summary.
    for (const bool reopen : {false, true}) {
        SCOPED_TRACE(reopen ? "just opened" : "in memory");
        vltest::TempFolder folder;
        const QString path = folder.file("inventory.store");
        store = Store::open(path);
        admin = StoreSetup::create(*store, "Corner Mart", "Ama Owner", "owner", "secret1");
        seed();
        const int sampleMovements = store->count<StockMovement>();
        const Instant at = Instant::from(kNow);

        Product* own = store->create<Product>(QStringLiteral("Our Juice"));
        store->insert(own);
        ProductVariant* ownVariant = store->create<ProductVariant>(QStringLiteral("OWN-1"), QStringList{}, qint64(0));
        ownVariant->setProduct(own);
        store->insert(ownVariant);
        ProductVariant* malta = variant("BEV-003");
        // Three movements tell the rules apart: an unflagged one on a sample product goes with the
        // product, an unflagged one on the own product stays, and a flagged one on the own product
        // goes.
        StockMovement* ownReceipt = postStockMovement(*store, StockPosting(malta, MovementType::received, 5, "Ama Owner", at));
        StockMovement* ownMove = postStockMovement(*store, StockPosting(ownVariant, MovementType::received, 3, "Ama Owner", at));
        StockMovement* strayMove = postStockMovement(*store, StockPosting(ownVariant, MovementType::adjustment, -1, "Ama Owner", at));
        strayMove->setIsSample(true);
        // A flagged sale whose only line is for the own product: no sample product leads to it, so
        // its flag has to, and its line goes with it.
        Sale* straySale = store->create<Sale>(QStringLiteral("S-20250131-0009"));
        store->insert(straySale);
        straySale->setIsSample(true);
        SaleLine* strayLine = store->create<SaleLine>(qint64(0));
        store->insert(strayLine);
        strayLine->setSale(straySale);
        strayLine->setVariant(ownVariant);
        PurchaseOrder* order = store->create<PurchaseOrder>(QStringLiteral("PO-9001"));
        store->insert(order);
        // The order is the shop's own, so both of its lines stay. The line for the sample item
        // loses its variant and keeps the copied SKU, BEV-003.
        PurchaseOrderLine* sampleLine = store->create<PurchaseOrderLine>(qint64(0));
        store->insert(sampleLine);
        sampleLine->setOrder(order);
        sampleLine->copyItem(malta);
        PurchaseOrderLine* ownLine = store->create<PurchaseOrderLine>(qint64(1));
        store->insert(ownLine);
        ownLine->setOrder(order);
        ownLine->copyItem(ownVariant);
        // An approval for a variant that stays is kept; one with no variant is cleared away.
        ReorderApproval* kept = store->create<ReorderApproval>(ownVariant, 4.0, 4.0, QStringLiteral("Ama Owner"));
        ReorderApproval* orphan = store->create<ReorderApproval>(nullptr, 2.0, 2.0, QStringLiteral("Ama Owner"));
        store->insert(orphan);
        store->save();

        // The ids are noted before the store is closed, since the pointers end with it. gone holds
        // the two extra movements, hence sampleMovements + 2 in the summary, and the stray sale
        // makes 32 + 1 = 33.
        const QUuid gone[] = {ownReceipt->id(), strayMove->id()};
        const QUuid stays = ownMove->id();
        const QUuid sale = straySale->id(), orderId = order->id(), keptId = kept->id(), orphanId = orphan->id();
        const QUuid sampleLineId = sampleLine->id(), ownLineId = ownLine->id(), ownVariantId = ownVariant->id();
        if (reopen) {
            store.reset();
            store = Store::open(path);
            // The old admin object belonged to the closed store. Setup made the only user here, so
            // the first one found is the admin.
            admin = store->first<User>();
        }
        const SampleData::RemovalSummary summary = SampleData::remove(*store, admin);
        EXPECT_EQ(summary, (SampleData::RemovalSummary{20, sampleMovements + 2, 33, 3, 4, 17, 0}));

        store.reset();
        store = Store::open(path);
        for (const QUuid& id : gone) EXPECT_EQ(store->byId<StockMovement>(id), nullptr);
        EXPECT_NE(store->byId<StockMovement>(stays), nullptr);
        EXPECT_EQ(store->byId<Sale>(sale), nullptr);
        // All 33 sales were flagged and are gone, so no sale line may be left over.
        EXPECT_EQ(store->count<SaleLine>(), 0);
        EXPECT_EQ(store->count<Product>(), 1);
        ASSERT_NE(store->byId<PurchaseOrder>(orderId), nullptr);
        EXPECT_EQ(store->byId<PurchaseOrderLine>(sampleLineId)->variant(), nullptr);
        EXPECT_EQ(store->byId<PurchaseOrderLine>(sampleLineId)->sku(), "BEV-003");
        EXPECT_EQ(store->byId<PurchaseOrderLine>(ownLineId)->variant(), store->byId<ProductVariant>(ownVariantId));
        EXPECT_NE(store->byId<ReorderApproval>(keptId), nullptr);
        EXPECT_EQ(store->byId<ReorderApproval>(orphanId), nullptr);
    }
}

// When the save fails, the records, their links and the log must be as before. A manager, or no
// user at all, is turned away with a different error type, and again nothing is removed.
TEST_F(SampleRemovalTest, AFailedSaveOrAManagerChangesNothing) {
    const int before = sampleCount();
    const int entries = store->count<ActivityEntry>();
    store->setFailStatement([] { return true; });
    EXPECT_THROW(SampleData::remove(*store, admin), StoreError);
    store->setFailStatement({});
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(sampleCount(), before);
    EXPECT_EQ(store->count<ActivityEntry>(), entries);
    // Walks from variant to product to category, to show that the links came back along with the
    // records.
    EXPECT_EQ(variant("BEV-001")->product()->category()->name(), "Beverages");

    User* manager = store->create<User>(QStringLiteral("Kwame"), QStringLiteral("kwame"), UserRole::manager);
    store->insert(manager);
    store->save();
    // A try block rather than EXPECT_THROW, because the message is checked as well. FAIL is
    // reached only if the removal returns normally.
    try {
        SampleData::remove(*store, manager);
        FAIL() << "a manager removed the sample data";
    } catch (const SampleDataError& e) {
        EXPECT_EQ(e.message(), "Only an admin can remove the sample data.");
    }
    EXPECT_THROW(SampleData::remove(*store, nullptr), SampleDataError);
    EXPECT_EQ(sampleCount(), before);
}

} // namespace

namespace {

// Setup takes the seeding as a function to run, and the store is already saved when it returns. No
// fixed moment is passed in, so only counts and the user's name are checked, not dates.
TEST(SampleDataSetupTest, FirstRunSetupCanStartWithTheSampleShop) {
    vltest::TempFolder dir;
    auto store = Store::open(dir.file("inventory.store"));
    User* admin = StoreSetup::create(*store, "Corner Mart", "Ama Owner", "owner", "secret1", SampleData::seed);
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(store->count<Product>(), 20);
    EXPECT_EQ(store->count<Sale>(), 32);
    const auto entries = store->fetch<ActivityEntry>(Filter<ActivityEntry>::eq(ActivityEntry::F::summary, QStringLiteral("Added sample data")));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front()->userName(), admin->name());
}

} // namespace
