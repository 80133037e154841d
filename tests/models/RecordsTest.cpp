// Derived values and sorted views of the records, the enumerations' fallbacks and the tax-component text.
// Checks the store's own tables and schema, so it looks inside.
#define VL_STORE_INTERIOR
#include "models/StoreInterior.h"
#include "models/Models.h"
#include "models/Purchasing.h"
#include "models/Sales.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vl;

namespace {

// Fixture with a store in a temporary folder and builders for linked records. dir must stay above
// store: the store's path comes from it, and the store is destroyed before the folder.
class Records : public ::testing::Test {
protected:
    vltest::TempFolder dir;
    std::unique_ptr<Store> store = Store::open(dir.file("s.store"));

    Product* product(const QString& name) {
        auto* p = store->create<Product>(name);
        store->insert(p);
        return p;
    }
    // A variant with a product joins the store through the link, so p must already be inserted;
    // one without a product is inserted directly. The stock and the archived flag are set before
    // either step.
    ProductVariant* variant(Product* p, const QString& sku, qint64 sortOrder, double onHand = 0,
                            bool archived = false, QStringList values = {}) {
        auto* v = store->create<ProductVariant>(sku, values, sortOrder);
        v->setQuantityOnHand(onHand);
        v->setIsArchived(archived);
        if (p) v->setProduct(p); else store->insert(v);
        return v;
    }
    static QStringList skus(const std::vector<ProductVariant*>& vs) {
        QStringList out;
        for (auto* v : vs) out << v->sku();
        return out;
    }
    // Every sale gets the same number, so tests tell sales apart by pointer. Only the sale date is
    // set here; the recorded time keeps the value it got at creation unless a test changes it.
    Sale* sale(double total, const QDateTime& date = QDateTime::currentDateTime()) {
        auto* s = store->create<Sale>(QStringLiteral("S-1"));
        s->setTotal(total);
        s->setSaleDate(date);
        store->insert(s);
        return s;
    }
    SaleLine* line(Sale* s, qint64 sortOrder, double quantity) {
        auto* l = store->create<SaleLine>(sortOrder);
        l->setQuantity(quantity);
        l->setSale(s);
        return l;
    }
    // The total is given, not added up from return lines, so a test can have a return with money
    // and no lines, or the reverse.
    SaleReturn* saleReturn(Sale* s, double total) {
        auto* r = store->create<SaleReturn>(QStringLiteral("R-1"));
        r->setTotal(total);
        r->setSale(s);
        return r;
    }
    // The link to the sale line is what counts towards that line's quantityReturned. With of null
    // the line belongs to the return alone.
    SaleReturnLine* returnLine(SaleReturn* r, SaleLine* of, double quantity, qint64 sortOrder = 0) {
        auto* rl = store->create<SaleReturnLine>(sortOrder);
        rl->setQuantity(quantity);
        rl->setSaleReturn(r);
        if (of) rl->setSaleLine(of);
        return rl;
    }
    // The received value is passed in and not worked out from quantity and cost, so a line can
    // hold a received value with nothing received.
    PurchaseOrderLine* orderLine(PurchaseOrder* o, double ordered, double cost, double received = 0,
                                 double receivedValue = 0, qint64 sortOrder = 0) {
        auto* l = store->create<PurchaseOrderLine>(sortOrder);
        l->setQuantityOrdered(ordered);
        l->setUnitCost(cost);
        l->setQuantityReceived(received);
        l->setReceivedValue(receivedValue);
        l->setOrder(o);
        return l;
    }
};

// Local times counted in days from one fixed date, so that the day comparisons below do not depend
// on when the tests run.
QDateTime at(int dayOffset, int h, int m) {
    return QDateTime(QDate(2024, 5, 15).addDays(dayOffset), QTime(h, m));
}

} // namespace

// --- enumerations ----------------------------------------------------------------------------

TEST(Enumerations, RawValuesRoundTripInDeclarationOrder) {
    // Pins the count and both ends of an enumeration, then sends each case through its raw text
    // and back. The count is asserted first because front and back need a non-empty list. A failed
    // assert leaves just this lambda, so the other enumerations are still checked.
    auto check = [](auto cases, const char* first, const char* last, size_t count) {
        using E = typename decltype(cases)::value_type;
        ASSERT_EQ(cases.size(), count);
        EXPECT_EQ(rawValue(cases.front()), first);
        EXPECT_EQ(rawValue(cases.back()), last);
        for (E e : cases) EXPECT_EQ(fromRaw<E>(rawValue(e)), e) << rawValue(e).toStdString();
    };
    check(allCases<UserRole>(), "admin", "clerk", 3);
    check(allCases<StockStatus>(), "ok", "out", 3);
    check(allCases<MovementType>(), "openingStock", "saleReturn", 5);
    check(allCases<AdjustmentReason>(), "damaged", "other", 5);
    check(allCases<ActivityKind>(), "product", "signIn", 16);
    check(allCases<SaleChannel>(), "counter", "wholesale", 3);
    check(allCases<PaymentMethod>(), "cash", "other", 6);
    check(allCases<PurchaseOrderStatus>(), "draft", "closedShort", 6);
    // Shown names are separate from the raw texts: the raw text of this kind is "list", and that
    // of the status below is "out".
    EXPECT_EQ(displayName(ActivityKind::list), "Categories & Locations");
    EXPECT_EQ(title(MovementType::saleReturn), "Return");
    EXPECT_EQ(title(StockStatus::out), "Out of Stock");
}

TEST_F(Records, TypedAccessorsReadUnknownTextAsTheFallbackAndNeverRewriteIt) {
    auto* u = store->create<User>(QString(), QString(), UserRole::admin);
    auto* m = store->create<StockMovement>(nullptr, MovementType::sale, 0.0, 0.0, QString());
    auto* e = store->create<ActivityEntry>(ActivityKind::list, QString(), QString(), QString());
    auto* s = store->create<Sale>(QString());
    auto* r = store->create<SaleReturn>(QString());
    auto* o = store->create<PurchaseOrder>(QString());

    // Pairs a raw setter with a reader of the typed value, both as functions, so one loop can run
    // over records of different types. The functions hold references to the local pointers above
    // and must not outlive this test.
    struct Case { QString raw; std::function<void(const QString&)> set; std::function<QString()> readTitle; QString expected; };
    // A raw text has to match exactly: a capital or a leading space makes it unknown. The fallback
    // depends on the enumeration, such as Clerk for a role, Adjustment for a movement and Draft
    // for an order. The last row leaves "Ordered" in the order's status, which the check after the
    // loop relies on.
    const std::vector<Case> cases = {
        {"manager", [&](auto& t) { u->setRoleRaw(t); }, [&] { return title(u->role()); }, "Manager"},
        {"Admin", [&](auto& t) { u->setRoleRaw(t); }, [&] { return title(u->role()); }, "Clerk"},
        {" admin", [&](auto& t) { u->setRoleRaw(t); }, [&] { return title(u->role()); }, "Clerk"},
        {"", [&](auto& t) { u->setRoleRaw(t); }, [&] { return title(u->role()); }, "Clerk"},
        {"saleReturn", [&](auto& t) { m->setTypeRaw(t); }, [&] { return title(m->type()); }, "Return"},
        {"return", [&](auto& t) { m->setTypeRaw(t); }, [&] { return title(m->type()); }, "Adjustment"},
        {"Sale", [&](auto& t) { m->setTypeRaw(t); }, [&] { return title(m->type()); }, "Adjustment"},
        {"", [&](auto& t) { m->setTypeRaw(t); }, [&] { return title(m->type()); }, "Adjustment"},
        {"signIn", [&](auto& t) { e->setKindRaw(t); }, [&] { return displayName(e->kind()); }, "Sign In"},
        {"SignIn", [&](auto& t) { e->setKindRaw(t); }, [&] { return displayName(e->kind()); }, "Product"},
        {"Sign In", [&](auto& t) { e->setKindRaw(t); }, [&] { return displayName(e->kind()); }, "Product"},
        {"", [&](auto& t) { e->setKindRaw(t); }, [&] { return displayName(e->kind()); }, "Product"},
        {"online", [&](auto& t) { s->setChannelRaw(t); }, [&] { return title(s->channel()); }, "Counter"},
        {"wholesale", [&](auto& t) { s->setChannelRaw(t); }, [&] { return title(s->channel()); }, "Wholesale"},
        {"Mobile Money", [&](auto& t) { s->setPaymentMethodRaw(t); }, [&] { return title(s->paymentMethod()); }, "Cash"},
        {"card", [&](auto& t) { s->setPaymentMethodRaw(t); }, [&] { return title(s->paymentMethod()); }, "Card"},
        {"mobileMoney", [&](auto& t) { r->setRefundMethodRaw(t); }, [&] { return title(r->refundMethod()); }, "Mobile Money"},
        {"MobileMoney", [&](auto& t) { r->setRefundMethodRaw(t); }, [&] { return title(r->refundMethod()); }, "Cash"},
        {"", [&](auto& t) { r->setRefundMethodRaw(t); }, [&] { return title(r->refundMethod()); }, "Cash"},
        {"partiallyReceived", [&](auto& t) { o->setStatusRaw(t); }, [&] { return title(o->status()); }, "Partially Received"},
        {"Ordered", [&](auto& t) { o->setStatusRaw(t); }, [&] { return title(o->status()); }, "Draft"},
    };
    for (const Case& c : cases) {
        c.set(c.raw);
        EXPECT_EQ(c.readTitle(), c.expected) << "raw '" << c.raw.toStdString() << "'";
    }
    // Reading left the stored text alone.
    EXPECT_EQ(o->statusRaw(), "Ordered");
    o->setStatus(PurchaseOrderStatus::closedShort);
    EXPECT_EQ(o->statusRaw(), "closedShort");

    // A reason is optional, so unknown text reads as no reason where the other enumerations have a
    // fallback. "Damaged" is unknown because the raw text is "damaged".
    m->setAdjustmentReasonRaw(QStringLiteral("Damaged"));
    EXPECT_FALSE(m->adjustmentReason().has_value());
    m->setAdjustmentReason(AdjustmentReason::countCorrection);
    EXPECT_EQ(m->adjustmentReasonRaw(), QStringLiteral("countCorrection"));
    // Setting no reason clears the stored text too; it does not leave an empty string.
    m->setAdjustmentReason(std::nullopt);
    EXPECT_FALSE(m->adjustmentReasonRaw().has_value());
}

// --- initializers and defaults ---------------------------------------------------------------

TEST_F(Records, InitializersSetTheirArgumentsOverTheDefaults) {
    auto* settings = store->create<AppSettings>(QString());
    EXPECT_TRUE(settings->businessName().isEmpty());
    EXPECT_TRUE(settings->autoBackupOnQuit());
    EXPECT_FALSE(settings->lastBackupAt().has_value());
    EXPECT_FALSE(settings->defaultTaxGroupID().has_value());
    EXPECT_EQ(settings->receiptFooter(), "Thank you for your business.");
    EXPECT_EQ(settings->reorderDaysOfCover(), 14);
    EXPECT_EQ(settings->unusualPercent(), 0.2);
    EXPECT_EQ(settings->unusualMinUnits(), 5.0);
    EXPECT_EQ(settings->unusualMinValue(), 500.0);
    EXPECT_EQ(settings->aiModel(), "claude-sonnet-5");
    EXPECT_TRUE(settings->aiEnabled());

    auto* supplier = store->create<Supplier>(QStringLiteral("Kofi Ltd"), false);
    EXPECT_EQ(supplier->name(), "Kofi Ltd");
    EXPECT_EQ(supplier->leadTimeDays(), 7);
    EXPECT_FALSE(supplier->isArchived());
    EXPECT_TRUE(supplier->contactName().isEmpty());
    // The second argument is the sample flag, here and for the supplier and the customer.
    EXPECT_TRUE(store->create<Category>(QStringLiteral("Drinks"), true)->isSample());
    EXPECT_TRUE(store->create<StorageLocation>(QStringLiteral("Shelf"), true)->isSample());
    EXPECT_FALSE(store->create<Customer>(QStringLiteral("Hill"), false)->isSample());

    auto* tax = store->create<Tax>(QStringLiteral("VAT"), 0.15, qint64(1));
    EXPECT_EQ(tax->name(), "VAT");
    EXPECT_EQ(tax->rate(), 0.15);
    EXPECT_EQ(tax->sortOrder(), 1);
    auto* group = store->create<TaxGroup>(QStringLiteral("Standard"), qint64(0));
    EXPECT_EQ(group->name(), "Standard");

    auto* entry = store->create<ActivityEntry>(ActivityKind::list, QStringLiteral("Added"), QString(), QStringLiteral("System"));
    EXPECT_EQ(entry->kindRaw(), "list");
    EXPECT_EQ(entry->summary(), "Added");
    EXPECT_TRUE(entry->details().isEmpty());
    EXPECT_EQ(entry->userName(), "System");
    // Two entries made with the same kind still get ids of their own.
    EXPECT_NE(entry->id(), store->create<ActivityEntry>(ActivityKind::list, QString(), QString(), QString())->id());

    auto* sale = store->create<Sale>(QStringLiteral("S-20240515-0001"));
    EXPECT_EQ(sale->number(), "S-20240515-0001");
    EXPECT_EQ(sale->channelRaw(), "counter");
    EXPECT_EQ(sale->paymentMethodRaw(), "cash");
    EXPECT_EQ(sale->customer(), nullptr);
    // Both times are taken while the record is made and may differ slightly, so the test asks for
    // order, not equality. A new sale is thus not dated after its own recording.
    EXPECT_LE(sale->saleDateInstant(), sale->recordedAtInstant());

    auto* ret = store->create<SaleReturn>(QStringLiteral("R-1"));
    EXPECT_EQ(ret->refundMethodRaw(), "cash");
    // The sorted views work on a record that is not in the store; here the list is simply empty.
    EXPECT_TRUE(ret->sortedLines().empty());
    auto* retLine = store->create<SaleReturnLine>(qint64(3));
    EXPECT_EQ(retLine->sortOrder(), 3);
    EXPECT_TRUE(retLine->restocked());

    auto* order = store->create<PurchaseOrder>(QStringLiteral("PO-0001"));
    EXPECT_EQ(order->statusRaw(), "draft");
    EXPECT_FALSE(order->fromReorderList());
    EXPECT_FALSE(order->orderedAt().has_value());

    auto* poLine = store->create<PurchaseOrderLine>(qint64(3));
    EXPECT_EQ(poLine->sortOrder(), 3);
    // With nothing but a sort order set, quantity and cost are zero, and so are the figures
    // derived from them.
    EXPECT_EQ(poLine->orderedValue(), 0);
    EXPECT_EQ(poLine->quantityOutstanding(), 0);
    EXPECT_TRUE(poLine->itemName().isEmpty());

    // The records have different types, so the list names their common base for the loop to have
    // one pointer type.
    for (auto* r : std::initializer_list<const RecordBase*>{settings, supplier, tax, group, entry, sale, order})
        EXPECT_EQ(r->state(), State::New);
    EXPECT_EQ(store->count<Sale>(), 0);
}

TEST(Schema, ListsTheNineteenTypesInOrder) {
    const auto& models = VLSchema::models();
    // Asserted before the indexing below. The index counts from zero, so models[9] is the tenth
    // type.
    ASSERT_EQ(models.size(), 19u);
    EXPECT_STREQ(models.front()->name, "AppSettings");
    EXPECT_STREQ(models[9]->name, "StockMovement");
    EXPECT_STREQ(models.back()->name, "ReorderApproval");
}

// --- products and variants -------------------------------------------------------------------

TEST_F(Records, VariantStockStatus) {
    // Zero or less is out, whatever the reorder point: -3 is out although it lies above -10. Above
    // zero, stock equal to the reorder point is already low, so 5 against 5 is low and 5.01 is ok.
    // A reorder point of zero or below therefore gives no low state.
    struct Case { double onHand, reorderPoint; StockStatus expected; };
    const Case cases[] = {
        {0, 0, StockStatus::out},   {0.5, 0, StockStatus::ok},  {5, 5, StockStatus::low},
        {5.01, 5, StockStatus::ok}, {-3, -10, StockStatus::out}, {2, -1, StockStatus::ok},
    };
    auto* v = variant(nullptr, QStringLiteral("A"), 0);
    for (const Case& c : cases) {
        v->setQuantityOnHand(c.onHand);
        v->setReorderPoint(c.reorderPoint);
        EXPECT_EQ(v->stockStatus(), c.expected) << c.onHand << " on hand, reorder point " << c.reorderPoint;
    }
}

TEST_F(Records, VariantDisplayNameAndRetailPrice) {
    auto* shirt = product(QStringLiteral("Shirt"));
    shirt->setRetailPrice(25);
    struct Case { bool withProduct; QStringList values; QString expected; };
    // The brackets depend on the joined text, not on the number of values. One empty value joins
    // to nothing and gives "Shirt", while two empty values join to " / " and give "Shirt ( / )". A
    // variant without a product uses the word Product as its name.
    const Case cases[] = {
        {true, {"Red", "M"}, "Shirt (Red / M)"},
        {true, {}, "Shirt"},
        {true, {""}, "Shirt"},
        {true, {"", ""}, "Shirt ( / )"},
        {false, {}, "Product"},
        {false, {"Red", "M"}, "Product (Red / M)"},
    };
    for (const Case& c : cases) {
        auto* v = variant(c.withProduct ? shirt : nullptr, QStringLiteral("X"), 0, 0, false, c.values);
        EXPECT_EQ(v->displayName(), c.expected);
    }

    auto* v = variant(shirt, QStringLiteral("P"), 0);
    EXPECT_EQ(v->retailPrice(), 25);
    // An override of zero is a price, not a missing one, so the product's 25 must not come back.
    v->setPriceOverride(0.0);
    EXPECT_EQ(v->retailPrice(), 0);
    v->setPriceOverride(30.0);
    EXPECT_EQ(v->retailPrice(), 30);
    // This variant has neither a product nor an override, so there is no price to fall back on and
    // the result is 0.
    auto* orphan = store->create<ProductVariant>(QStringLiteral("O"), QStringList{}, qint64(0));
    EXPECT_EQ(orphan->retailPrice(), 0);
    EXPECT_EQ(orphan->stockStatus(), StockStatus::out);
}

TEST_F(Records, ProductSummariesOverItsVariants) {
    auto* p = product(QStringLiteral("Shirt"));
    EXPECT_TRUE(p->allVariants().empty());
    EXPECT_EQ(p->quantityOnHand(), 0);
    // A product with no variants at all counts as ok, although its quantity is 0.
    EXPECT_EQ(p->stockStatus(), StockStatus::ok);
    EXPECT_EQ(p->skuSummary(), "");
    // Having option names switches the summary from a SKU to a count, even when the count is 0.
    p->setOptionNames({"Size"});
    EXPECT_EQ(p->skuSummary(), "0 variants");

    variant(p, "C", 2, 5);
    variant(p, "A", 0, -2);
    variant(p, "B1", 1, 0, true);   // archived and out: does not count
    variant(p, "B2", 1, 4, true);
    // Sort order decides, not the order of adding: C was added first and comes last.
    EXPECT_EQ(skus(p->allVariants()), (QStringList{"A", "B1", "B2", "C"}));
    EXPECT_EQ(skus(p->activeVariants()), (QStringList{"A", "C"}));
    // The active variants give 5 - 2 = 3: a negative stock is subtracted, and the archived 4 is
    // left out.
    EXPECT_EQ(p->quantityOnHand(), 3);
    EXPECT_EQ(p->skuSummary(), "2 variants");
    // The product takes the worst status of its active variants, not one from the total: A is at
    // -2, so the product is out with 3 on hand.
    EXPECT_EQ(p->stockStatus(), StockStatus::out);
    // Index 0 is A. With it archived just C is active, with 5 on hand, so the status recovers and
    // the count takes the singular.
    p->allVariants()[0]->setIsArchived(true);
    EXPECT_EQ(p->skuSummary(), "1 variant");
    EXPECT_EQ(p->stockStatus(), StockStatus::ok);
    // Index 3 is C, as allVariants still lists the archived ones. Its 5 on hand now equals the
    // reorder point, which is low.
    p->allVariants()[3]->setReorderPoint(5);
    EXPECT_EQ(p->stockStatus(), StockStatus::low);
    p->setIsArchived(true);   // the product's own flag plays no part
    EXPECT_EQ(p->stockStatus(), StockStatus::low);

    // Without options the first variant's SKU shows, even when it is archived.
    auto* plain = product(QStringLiteral("Rice"));
    variant(plain, "R-2", 1, 10);
    // R-1 comes first by sort order and gives the summary, but its 4 stay out of the quantity
    // because it is archived.
    variant(plain, "R-1", 0, 4, true);
    EXPECT_EQ(plain->skuSummary(), "R-1");
    EXPECT_EQ(plain->quantityOnHand(), 10);
}

// --- stock movements -------------------------------------------------------------------------

TEST_F(Records, MovementReasonTextAndItemName) {
    auto* m = store->create<StockMovement>(nullptr, MovementType::adjustment, 0.0, 0.0, QString());
    struct Case { QString type; std::optional<QString> reason; QString reference; QString expected; };
    const QString dash = QStringLiteral(" \u2014 ");
    // A known reason wins over the reference, so REF-1 is not shown. An unknown reason such as
    // "broken" is treated as none, and the reference follows the type instead. A reference of one
    // space is not empty, so "Return" is followed by the separating space and that space.
    const Case cases[] = {
        {"adjustment", "damaged", "", "Adjustment" + dash + "Damaged"},
        {"adjustment", "countCorrection", "REF-1", "Adjustment" + dash + "Count Correction"},
        {"received", "other", "", "Received" + dash + "Other"},
        {"sale", std::nullopt, "S-20240515-0001", "Sale S-20240515-0001"},
        {"received", std::nullopt, "", "Received"},
        {"adjustment", "broken", "PO-7", "Adjustment PO-7"},
        {"adjustment", "broken", "", "Adjustment"},
        {"nonsense", std::nullopt, "", "Adjustment"},
        {"saleReturn", std::nullopt, " ", "Return  "},
    };
    for (const Case& c : cases) {
        m->setTypeRaw(c.type);
        m->setAdjustmentReasonRaw(c.reason);
        m->setReference(c.reference);
        EXPECT_EQ(m->reasonText(), c.expected) << c.type.toStdString();
    }

    struct Name { QString product, label, expected; };
    // The name is built even when the product name is empty, which leaves the space in front of
    // the bracket.
    const Name names[] = {{"Shirt", "Red / L", "Shirt (Red / L)"}, {"Shirt", "", "Shirt"}, {"", "Red", " (Red)"}};
    for (const Name& n : names) {
        m->setProductName(n.product);
        m->setVariantLabel(n.label);
        EXPECT_EQ(m->itemName(), n.expected);
    }
}

TEST_F(Records, MovementKeepsItsCopiesAfterTheProductIsGone) {
    auto* p = product(QStringLiteral("Shirt"));
    auto* v = variant(p, QStringLiteral("SH-1"), 0, 0, false, {"Red"});
    auto* orphanVariant = variant(nullptr, QStringLiteral("OR-1"), 0, 0, false, {"Red"});
    auto* m = store->create<StockMovement>(v, MovementType::openingStock, 3.0, 0.0, QStringLiteral("Ama"));
    // A change of 0 on a quantity of 2 leaves 2. The variant has no product, so the copied product
    // id stays unset.
    auto* orphan = store->create<StockMovement>(orphanVariant, MovementType::adjustment, 0.0, 2.0, QString());
    store->insert(m);
    store->insert(orphan);
    EXPECT_FALSE(orphan->productID().has_value());
    // The copied product name is empty here, so the text differs from the variant's displayName,
    // which would say "Product (Red)".
    EXPECT_EQ(orphan->itemName(), " (Red)");
    EXPECT_EQ(orphan->quantityAfter(), 2);
    store->save();

    // Renaming after the movement was made must not reach its copies, so the checks below expect
    // the old name and SKU.
    p->setName(QStringLiteral("Tee"));
    v->setSku(QStringLiteral("T-1"));
    // Removing the product takes its variant along, which empties the movement's link. The
    // movement itself stays, with the item described by its copies.
    store->remove(p);
    store->save();
    EXPECT_EQ(m->variant(), nullptr);
    EXPECT_EQ(m->productName(), "Shirt");
    EXPECT_EQ(m->sku(), "SH-1");
    EXPECT_EQ(m->itemName(), "Shirt (Red)");
    EXPECT_EQ(m->reasonText(), "Opening Stock");
}

// --- taxes -----------------------------------------------------------------------------------

TEST_F(Records, TaxGroupSortsTaxesStablyAndAddsRatesInListOrder) {
    auto* g = store->create<TaxGroup>(QStringLiteral("Standard"), qint64(0));
    store->insert(g);
    EXPECT_TRUE(g->sortedTaxes().empty());
    EXPECT_EQ(g->effectiveRate(), 0);
    // Links through the store's general call for many-to-many fields, which takes the field as a
    // number. The tax is returned so that it can be put in a second group.
    auto addTax = [&](TaxGroup* group, const char* name, double rate, qint64 order) {
        auto* t = store->create<Tax>(QString::fromLatin1(name), rate, order);
        store->addToMany(group, int(TaxGroup::F::taxes), t);
        return t;
    };
    addTax(g, "NHIL", 0.025, 2);
    addTax(g, "GETFund", 0.025, 0);
    auto* vat = addTax(g, "VAT", 0.15, 0);
    addTax(g, "Levy", 0.0, -1);
    QStringList names;
    for (auto* t : g->sortedTaxes()) names << t->name();
    // GETFund and VAT share sort order 0 and keep the order in which they were added. A negative
    // sort order goes in front.
    EXPECT_EQ(names, (QStringList{"Levy", "GETFund", "VAT", "NHIL"}));
    // Added in list order: 0.025 + 0.025 + 0.15 + 0.0 gives exactly 0.2.
    EXPECT_EQ(g->effectiveRate(), 0.2);

    auto* other = store->create<TaxGroup>(QStringLiteral("Other"), qint64(1));
    store->insert(other);
    // The same tax now belongs to two groups. Here 0.15 is added first, and 0.15 + 0.025 + 0.025
    // ends one rounding step below 0.2.
    store->addToMany(other, int(TaxGroup::F::taxes), vat);
    addTax(other, "A", 0.025, 1);
    addTax(other, "B", 0.025, 2);
    EXPECT_EQ(other->effectiveRate(), 0.19999999999999998);   // not rounded, not sorted
    store->remove(other);
    // Removing a group drops its link and keeps the tax, so the first group's rate does not
    // change.
    EXPECT_EQ(vat->groups().size(), 1u);
    EXPECT_EQ(g->effectiveRate(), 0.2);
}

TEST(TaxComponentText, EncodesNamesAndRates) {
    struct Case { std::vector<TaxComponent> components; QString text; };
    // The bar and the semicolon separate fields and pieces, so in a name they become a slash and a
    // comma. Whole rates keep a ".0", and minus zero loses its sign. Rates below 0.0001 are
    // written with an exponent, so 0.00005 becomes "5e-05" and 0.0001 stays as it is, while 1e20
    // is written out in full.
    const Case cases[] = {
        {{}, ""},
        {{{"VAT", 0.15}, {"NHIL", 0.025}}, "VAT|0.15;NHIL|0.025"},
        {{{"A|B;C", 0.05}}, "A/B,C|0.05"},
        {{{"Zero", 0.0}, {"MinusZero", -0.0}}, "Zero|0.0;MinusZero|0.0"},
        {{{"One", 1.0}, {"Tiny", 0.00005}, {"Edge", 0.0001}}, "One|1.0;Tiny|5e-05;Edge|0.0001"},
        {{{"Neg", -0.15}, {"NegTiny", -0.000015}, {"Third", 1.0 / 3}}, "Neg|-0.15;NegTiny|-1.5e-05;Third|0.3333333333333333"},
        {{{"Big", 12.5}, {"Huge", 1e20}}, "Big|12.5;Huge|100000000000000000000.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TaxComponent::encode(c.components), c.text);
        // Every written text reads back as the same list, the names made safe.
        const auto back = TaxComponent::decode(c.text);
        // Asserted so that the loop below cannot index past either list.
        ASSERT_EQ(back.size(), c.components.size()) << c.text.toStdString();
        for (size_t i = 0; i < back.size(); ++i) {
            // The expected name goes through the same two replacements as the encoder's: "A|B;C"
            // comes back as "A/B,C". The rate must come back exactly, including the digits of 1.0
            // / 3.
            QString safe = c.components[i].name;
            safe.replace('|', '/').replace(';', ',');
            EXPECT_EQ(back[i], (TaxComponent{safe, c.components[i].rate})) << c.text.toStdString();
        }
    }
}

TEST(TaxComponentText, DecodeSkipsUnreadablePieces) {
    struct Case { QString text; std::vector<TaxComponent> expected; };
    // A piece needs exactly one bar and a rate that is a plain finite decimal; otherwise it is
    // skipped and the next one is still read. Spaces spoil a rate but are kept in a name, and an
    // empty name is allowed. "1e999" is too large and is dropped, while ".5", "2." and "-1E+2" are
    // read as 0.5, 2 and -100. Repeated pieces are both kept.
    const Case cases[] = {
        {"", {}},
        {";;", {}},
        {"VAT|0.15;;NHIL|0.025;", {{"VAT", 0.15}, {"NHIL", 0.025}}},
        {"VAT;X|0.1", {{"X", 0.1}}},
        {"VAT|0.15|x;X|0.1", {{"X", 0.1}}},
        {"VAT|;X|0.1", {{"X", 0.1}}},
        {"VAT|abc;VAT| 0.15;VAT|0.15 ;VAT|0,15;X|0.1", {{"X", 0.1}}},
        {"VAT|inf;VAT|nan;VAT|0x1p3;VAT|1e999;VAT|.;VAT|1e;X|0.1", {{"X", 0.1}}},
        {"|0.05", {{"", 0.05}}},
        {" VAT|0.15", {{" VAT", 0.15}}},
        {"A|.5;B|2;C|1e-05;D|+0.5;E|2.;F|-1E+2", {{"A", 0.5}, {"B", 2}, {"C", 0.00001}, {"D", 0.5}, {"E", 2}, {"F", -100}}},
        {"A|0.1;A|0.1", {{"A", 0.1}, {"A", 0.1}}},
        {"|", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(TaxComponent::decode(c.text), c.expected) << c.text.toStdString();
}

// --- customers, sales and returns ------------------------------------------------------------

TEST_F(Records, CustomerFigures) {
    auto* c = store->create<Customer>(QStringLiteral("Hill Stores"), false);
    store->insert(c);
    EXPECT_TRUE(c->sortedSales().empty());
    EXPECT_EQ(c->saleCount(), 0);
    EXPECT_EQ(c->totalSpent(), 0);
    EXPECT_FALSE(c->lastPurchase().has_value());

    auto* monday = sale(100, at(0, 10, 0));
    auto* wednesday = sale(50, at(2, 9, 0));
    auto* tuesday = sale(10.125, at(1, 9, 0));
    auto* tuesdayToo = sale(0, at(1, 9, 0));
    // Gives the newest sale the earliest recorded time, so the order expected below can come only
    // from the sale date, newest first.
    wednesday->setRecordedAt(at(0, 8, 0));   // recorded earlier than the others
    for (auto* s : {monday, wednesday, tuesday, tuesdayToo}) s->setCustomer(c);
    saleReturn(monday, 30);
    const auto sorted = c->sortedSales();
    // The two sales with the same date stay in the order in which they were linked to the
    // customer.
    EXPECT_EQ(sorted, (std::vector<Sale*>{wednesday, tuesday, tuesdayToo, monday}));
    // The sale with a total of 0 counts as a sale like the others.
    EXPECT_EQ(c->saleCount(), 4);
    EXPECT_EQ(c->totalSpent(), 130.13);   // 100 - 30 + 50 + 10.125, rounded once
    EXPECT_EQ(c->lastPurchase(), at(2, 9, 0));

    struct Spent { double saleTotal; std::vector<double> returns; double expected; };
    // Halves are rounded away from zero: 10.125 gives 10.13, and 10 - 10.125 = -0.125 gives -0.13.
    // A return larger than its sale therefore takes the figure below zero.
    const Spent spent[] = {{10.125, {}, 10.13}, {10, {10.125}, -0.13}, {40, {40}, 0}, {0.1, {}, 0.1}};
    for (const Spent& s : spent) {
        // A new customer for each row, or the totals of earlier rows would add up.
        auto* k = store->create<Customer>(QStringLiteral("K"), false);
        store->insert(k);
        auto* x = sale(s.saleTotal);
        x->setCustomer(k);
        for (double r : s.returns) saleReturn(x, r);
        EXPECT_EQ(k->totalSpent(), s.expected) << s.saleTotal;
    }

    struct Summary { QString name, phone, expected; };
    // The dot appears only between two non-empty parts. A name of one space is not empty and is
    // kept as it is.
    const Summary summaries[] = {
        {"Hill Stores", "0200 000 000", QStringLiteral("Hill Stores \u00B7 0200 000 000")},
        {"Hill Stores", "", "Hill Stores"}, {"", "0200", "0200"}, {"", "", ""}, {" ", "", " "},
    };
    for (const Summary& s : summaries) {
        c->setName(s.name);
        c->setPhone(s.phone);
        EXPECT_EQ(c->summary(), s.expected);
    }

    // Deleting a customer leaves the sales in place and empties their link.
    store->remove(c);
    EXPECT_EQ(monday->customer(), nullptr);
}

TEST_F(Records, SaleLinesItemCountAndBackdating) {
    auto* s = sale(0);
    EXPECT_EQ(s->itemCount(), 0);
    auto* a = line(s, 2, 1.5);
    auto* b = line(s, 0, 2);
    auto* c = line(s, 1, 1);
    auto* c2 = line(s, 1, 0.25);
    // Lines with the same sort order stay in the order of adding, so c comes before c2.
    EXPECT_EQ(s->sortedLines(), (std::vector<SaleLine*>{b, c, c2, a}));
    // The count adds quantities, not lines: 1.5 + 2 + 1 + 0.25 = 4.75 from four lines.
    EXPECT_EQ(s->itemCount(), 4.75);

    struct Case { QDateTime saleDate, recordedAt; bool backdated; };
    // Calendar days are compared, not elapsed time. Two minutes across midnight count as
    // backdated, while almost 24 hours within one day do not. A sale dated after its recording is
    // not backdated either.
    const Case cases[] = {
        {at(-1, 23, 59), at(0, 0, 1), true},
        {at(0, 0, 0), at(0, 23, 59), false},
        {at(1, 8, 0), at(0, 9, 0), false},
        {at(-30, 12, 0), at(0, 12, 0), true},
    };
    for (const Case& k : cases) {
        s->setSaleDate(k.saleDate);
        s->setRecordedAt(k.recordedAt);
        EXPECT_EQ(s->isBackdated(), k.backdated) << k.saleDate.toString().toStdString();
    }
}

TEST_F(Records, SaleLineNamesAndCost) {
    auto* l = store->create<SaleLine>(qint64(0));
    l->setQuantity(3);
    l->setUnitCost(0.1);
    // The product 3 x 0.1 is kept unrounded, so the exact floating-point result is expected.
    EXPECT_EQ(l->costTotal(), 0.30000000000000004);
    auto* rl = store->create<SaleReturnLine>(qint64(0));
    struct Name { QString product, label, expected; };
    // Sale lines and return lines follow the same naming rule. Only an empty label drops the
    // brackets; a label of one space keeps them.
    const Name names[] = {
        {"Rice 5kg", "", "Rice 5kg"}, {"Rice 5kg", "Large / Red", "Rice 5kg (Large / Red)"},
        {"Rice", " ", "Rice ( )"}, {"", "L", " (L)"},
    };
    for (const Name& n : names) {
        l->setProductName(n.product);
        l->setVariantLabel(n.label);
        rl->setProductName(n.product);
        rl->setVariantLabel(n.label);
        EXPECT_EQ(l->itemName(), n.expected);
        EXPECT_EQ(rl->itemName(), n.expected);
    }
    // The unreadable piece is skipped and the rest of the text is still used. The return line
    // below has no tax text, which gives an empty list.
    l->setTaxComponentsRaw(QStringLiteral("VAT|0.15;bad"));
    EXPECT_EQ(l->taxComponents(), (std::vector<TaxComponent>{{"VAT", 0.15}}));
    EXPECT_TRUE(rl->taxComponents().empty());
}

TEST_F(Records, ReturnFiguresOfASale) {
    struct Case { std::vector<double> sold; std::vector<double> returned; QString status; };
    // The status looks at quantities. Returned quantities of 0 leave it empty, and one of two
    // lines returned is a part return. Returning 4 of 3 still counts as a full return, and a sale
    // without lines has nothing to call returned.
    const Case cases[] = {
        {{2, 3}, {}, ""},
        {{2, 3}, {0, 0}, ""},
        {{2, 3}, {2}, "Part Returned"},
        {{2, 3}, {2, 3}, "Returned"},
        {{2, 3}, {2, 4}, "Returned"},
        {{0.1, 0.2}, {0.1, 0.2}, "Returned"},
        {{}, {}, ""},
    };
    for (const Case& c : cases) {
        auto* s = sale(0);
        // Made in every case, even when no return line follows, so a return's mere existence is
        // shown not to set the status.
        auto* r = saleReturn(s, 0);
        std::vector<SaleLine*> lines;
        for (size_t i = 0; i < c.sold.size(); ++i) lines.push_back(line(s, qint64(i), c.sold[i]));
        // Return lines are matched to sale lines by position, so a case must not list more
        // returned quantities than sold ones.
        for (size_t i = 0; i < c.returned.size(); ++i) returnLine(r, lines[i], c.returned[i]);
        EXPECT_EQ(s->returnStatus(), c.status) << c.sold.size() << " lines, " << c.returned.size() << " returned";
    }
    // A line returned in parts whose sum falls a rounding error short still counts as returned in full.
    auto* whole = sale(0);
    auto* inParts = saleReturn(whole, 0);
    auto* one = line(whole, 0, 1);
    // As doubles, 0.7 + 0.2 + 0.1 comes to 0.9999999999999999. A plain comparison with 1 would
    // call this a part return, so the status has to allow a small difference.
    for (double q : {0.7, 0.2, 0.1}) returnLine(inParts, one, q);
    EXPECT_LT(one->quantityReturned(), 1.0);
    EXPECT_EQ(whole->returnStatus(), "Returned");
    // One more line with nothing returned turns a full return back into a part return.
    line(whole, 1, 1);
    EXPECT_EQ(whole->returnStatus(), "Part Returned");
    // A return without return lines leaves the status empty.
    auto* empty = sale(0);
    saleReturn(empty, 5);
    EXPECT_EQ(empty->returnStatus(), "");

    auto* s = sale(100);
    EXPECT_EQ(s->returnedTotal(), 0);
    // Made first but recorded an hour later, so the sorted order must come from the recorded time
    // and not from creation.
    auto* late = saleReturn(s, 10.1);
    late->setRecordedAt(at(0, 10, 0));
    auto* early = saleReturn(s, 20.2);
    early->setRecordedAt(at(0, 9, 0));
    EXPECT_EQ(s->sortedReturns(), (std::vector<SaleReturn*>{early, late}));
    // The sum of 20.2 and 10.1 is kept unrounded, unlike a customer's totalSpent.
    EXPECT_EQ(s->returnedTotal(), 30.299999999999997);

    auto* l = line(s, 0, 5);
    EXPECT_EQ(l->quantityReturned(), 0);
    // Both return lines point at one sale line, so its returned quantity is their sum, 0.1 + 0.2.
    // They are added in reverse sort order to show that sortedLines sorts.
    returnLine(early, l, 0.1, 2);
    returnLine(early, l, 0.2, 0);
    EXPECT_EQ(l->quantityReturned(), 0.30000000000000004);
    QList<qint64> orders;
    for (auto* x : early->sortedLines()) orders << x->sortOrder();
    EXPECT_EQ(orders, (QList<qint64>{0, 2}));

    // Deleting the return takes its lines out of the sale line's list.
    store->remove(early);
    // Without this the sale line would still report the deleted return's 0.1 and 0.2 as returned.
    EXPECT_EQ(l->quantityReturned(), 0);
}

// --- purchasing ------------------------------------------------------------------------------

TEST_F(Records, PurchaseOrderValuesAndCompletion) {
    auto* o = store->create<PurchaseOrder>(QStringLiteral("PO-0001"));
    store->insert(o);
    EXPECT_TRUE(o->sortedLines().empty());
    EXPECT_EQ(o->orderedValue(), 0);
    EXPECT_EQ(o->receivedValue(), 0);
    EXPECT_FALSE(o->hasReceivedAnything());
    // An order without lines is not fully received, although no line of it is waiting for
    // anything.
    EXPECT_FALSE(o->isFullyReceived());

    auto* a = orderLine(o, 1, 0.125, 0, 0.125, 2);
    auto* b = orderLine(o, 1, 0.125, 0, 0.125, 0);
    // The ordered value rounds per line: 0.125 becomes 0.13, twice, which makes 0.26. The received
    // value adds the stored 0.125 amounts as they are and gives 0.25.
    EXPECT_EQ(o->orderedValue(), 0.26);
    EXPECT_EQ(o->receivedValue(), 0.25);
    EXPECT_EQ(o->sortedLines(), (std::vector<PurchaseOrderLine*>{b, a}));

    struct Case { std::vector<std::pair<double, double>> orderedReceived; bool full, any; };
    // Every line has to be complete: 10 of 10 beside 0 of 5 is not full. Receiving 12 of 10 is
    // full, and lines that ordered 0 are full with nothing received. The sum 0.7 + 0.2 + 0.1 falls
    // just short of 1 and is still accepted, while 9.999 of 10 is not.
    const Case cases[] = {
        {{{10, 9.999}}, false, true},
        {{{10, 12}}, true, true},
        {{{0, 0}, {0, 0}}, true, false},
        {{{10, 0.5}}, false, true},
        {{{1, 0.7 + 0.2 + 0.1}}, true, true},
        {{{10, 10}, {5, 0}}, false, true},
    };
    for (const Case& c : cases) {
        auto* order = store->create<PurchaseOrder>(QStringLiteral("PO"));
        store->insert(order);
        for (auto [ordered, received] : c.orderedReceived) orderLine(order, ordered, 1, received);
        EXPECT_EQ(order->isFullyReceived(), c.full) << c.orderedReceived.front().second;
        EXPECT_EQ(order->hasReceivedAnything(), c.any) << c.orderedReceived.front().second;
    }

    struct LineCase { double ordered, cost, received, value, outstanding; };
    // The value is ordered quantity times cost, rounded to two places away from zero: 3 x 0.125 =
    // 0.375 gives 0.38. What has been received does not change it. The outstanding quantity stops
    // at 0, both for 12 received of 10 and for an ordered quantity of -1.
    const LineCase lines[] = {
        {1, 0.125, 0, 0.13, 1}, {3, 0.125, 0, 0.38, 3}, {-1, 0.125, 0, -0.13, 0}, {10, 1, 4, 10, 6}, {10, 1, 12, 10, 0},
    };
    // One line serves all rows, so the loop sets all three inputs each time and nothing carries
    // over from the row before.
    auto* l = store->create<PurchaseOrderLine>(qint64(0));
    for (const LineCase& c : lines) {
        l->setQuantityOrdered(c.ordered);
        l->setUnitCost(c.cost);
        l->setQuantityReceived(c.received);
        EXPECT_EQ(l->orderedValue(), c.value) << c.ordered << " x " << c.cost;
        EXPECT_EQ(l->quantityOutstanding(), c.outstanding);
    }
}

TEST_F(Records, PurchaseOrderOverdueByLocalDays) {
    auto* o = store->create<PurchaseOrder>(QStringLiteral("PO-0001"));
    // The time is handed to isOverdue, so the result does not depend on the clock.
    const QDateTime now = at(0, 9, 0);
    struct Case { PurchaseOrderStatus status; std::optional<QDateTime> expected; bool overdue; };
    // An order is late from the day after its expected day. At 9:00, an order expected at 23:30
    // the evening before is overdue, and one expected at midnight today is not. Orders that are
    // draft, received, cancelled or closed short are not overdue even a week past the date.
    const Case cases[] = {
        {PurchaseOrderStatus::ordered, at(-1, 23, 30), true},
        {PurchaseOrderStatus::partiallyReceived, at(-1, 23, 30), true},
        {PurchaseOrderStatus::ordered, at(0, 0, 0), false},
        {PurchaseOrderStatus::ordered, at(0, 23, 59), false},
        {PurchaseOrderStatus::ordered, std::nullopt, false},
        {PurchaseOrderStatus::draft, at(-7, 9, 0), false},
        {PurchaseOrderStatus::received, at(-7, 9, 0), false},
        {PurchaseOrderStatus::cancelled, at(-7, 9, 0), false},
        {PurchaseOrderStatus::closedShort, at(-7, 9, 0), false},
    };
    for (const Case& c : cases) {
        o->setStatus(c.status);
        o->setExpectedDate(c.expected);
        EXPECT_EQ(o->isOverdue(now), c.overdue) << rawValue(c.status).toStdString();
    }
    // Unknown status text reads as draft, and a draft cannot be overdue.
    o->setStatusRaw(QStringLiteral("Ordered"));   // names no status
    o->setExpectedDate(at(-7, 9, 0));
    EXPECT_FALSE(o->isOverdue(now));
}

TEST_F(Records, OrderLineCopiesTheItemAndKeepsItsCopies) {
    auto* p = product(QStringLiteral("Shirt"));
    auto* v = variant(p, QStringLiteral("SH-A-B"), 0, 0, false, {"A", "B"});
    auto* o = store->create<PurchaseOrder>(QStringLiteral("PO-0001"));
    store->insert(o);
    auto* l = orderLine(o, 4, 2.5);
    // Copies the item's ids and texts and sets the link, but leaves the quantity of 4 and the cost
    // of 2.5 from the builder alone.
    l->copyItem(v);
    EXPECT_EQ(l->variant(), v);
    // The link can be read from the variant's side as well.
    EXPECT_EQ(v->purchaseOrderLines(), (std::vector<PurchaseOrderLine*>{l}));
    EXPECT_EQ(l->productID(), p->id());
    EXPECT_EQ(l->variantID(), v->id());
    EXPECT_EQ(l->productName(), "Shirt");
    EXPECT_EQ(l->variantLabel(), "A / B");
    EXPECT_EQ(l->sku(), "SH-A-B");
    EXPECT_EQ(l->itemName(), "Shirt (A / B)");
    EXPECT_EQ(l->quantityOrdered(), 4);
    EXPECT_EQ(l->unitCost(), 2.5);

    auto* bare = variant(nullptr, QStringLiteral("BARE"), 0);
    auto* l2 = orderLine(o, 1, 1);
    // Without a product the copied name is left empty; the word Product from displayName is not
    // stored.
    l2->copyItem(bare);
    EXPECT_FALSE(l2->productID().has_value());
    EXPECT_TRUE(l2->productName().isEmpty());
    EXPECT_TRUE(l2->variantLabel().isEmpty());

    store->save();
    // Takes the variant along with the product. The line then loses its link but keeps the copied
    // ids and texts, so an old order can still be read.
    store->remove(p);
    store->save();
    EXPECT_EQ(l->variant(), nullptr);
    EXPECT_EQ(l->productName(), "Shirt");
    EXPECT_EQ(l->sku(), "SH-A-B");
    EXPECT_EQ(l->variantID(), v->id());
}

TEST_F(Records, ReorderApprovals) {
    auto* p = product(QStringLiteral("Shirt"));
    auto* v = variant(p, QStringLiteral("SH-1"), 0);
    auto* a = store->create<ReorderApproval>(v, 12.0, 12.0, QStringLiteral("Ama"));
    EXPECT_EQ(a->variant(), v);
    EXPECT_EQ(a->variantID(), v->id());
    EXPECT_EQ(a->approvedBy(), "Ama");
    EXPECT_TRUE(a->aiReason().isEmpty());
    // Making the approval with a variant is enough for the variant to list it.
    EXPECT_EQ(v->reorderApprovals(), (std::vector<ReorderApproval*>{a}));

    struct Case { double quantity, suggested; bool edited; };
    // A difference of up to 0.0001 either way does not count as an edit: 0.0001 against 0 is
    // unedited, 0.00011 is edited. Lowering the quantity counts like raising it, as 11.9 against
    // 12 shows.
    const Case cases[] = {
        {12, 12, false}, {12.5, 12, true}, {11.9, 12, true}, {0.0001, 0, false},
        {0.00011, 0, true}, {12.0001, 12, false}, {12.0002, 12, true},
    };
    for (const Case& c : cases) {
        a->setQuantity(c.quantity);
        a->setSuggestedQuantity(c.suggested);
        EXPECT_EQ(a->wasEdited(), c.edited) << c.quantity << " against " << c.suggested;
    }

    // The removal passes from the product to its variant and on to the approval. The count shows
    // it at once, before any save.
    store->remove(p);
    EXPECT_EQ(store->count<ReorderApproval>(), 0);
}
