/*
 * Checks how a delivery is booked against an order. The receive method takes line ids with
 * quantities and unit costs, a note, a user and a time; it raises the variants' stock, moves the
 * product's cost to a weighted average, updates the order's lines and status, and writes a stock
 * movement per item received plus one log entry. These changes stand or fall together, so refusals
 * and failed saves must leave the store as it was. The last test reads the movements back as an
 * order's deliveries.
 */
#include "services/PurchaseOrderService.h"

#include "PurchasingFixture.h"
#include "services/StockPosting.h"

#include <limits>

using namespace vl;

namespace {

// T-shirts start at a cost of 10 with 20 M and 0 L in stock, soap at 2 with 4 in stock. The order
// asks for 10 M and 4 L at 12, and for 12 soaps at 2. The agreed shirt cost differs from the
// product's, so a test can tell which of the two a figure came from.
class PurchaseOrderReceivingTest : public vltest::PurchasingFixture {
protected:
    PurchaseOrderReceivingTest() {
        shirt = makeProduct("T-shirt", 10, akuma);
        shirt->setOptionNames({"Size"});
        shirtM = makeVariant(shirt, "TSH-M", {"M"}, 20);
        shirtL = makeVariant(shirt, "TSH-L", {"L"}, 0);
        soap = makeProduct("Bar soap", 2, akuma);
        soapBar = makeVariant(soap, "SOAP", {}, 4);
        store->save();
        order = makeOrder("PO-0007", "ordered", akuma);
        mLine = makeLine(order, shirtM, 10, 12);
        lLine = makeLine(order, shirtL, 4, 12);
        soapLine = makeLine(order, soapBar, 12, 2);
    }

    static QDateTime now() { return QDateTime(QDate(2026, 3, 10), QTime(14, 30)); }
    // Fetched without a sort order, yet the tests index the result by the order of booking, with
    // the newest movement at the back.
    std::vector<StockMovement*> movements() { return store->fetch<StockMovement>(); }

    Product* shirt = nullptr;
    ProductVariant* shirtM = nullptr;
    ProductVariant* shirtL = nullptr;
    Product* soap = nullptr;
    ProductVariant* soapBar = nullptr;
    PurchaseOrder* order = nullptr;
    PurchaseOrderLine* mLine = nullptr;
    PurchaseOrderLine* lLine = nullptr;
    PurchaseOrderLine* soapLine = nullptr;
};

} // namespace

// The new cost is (old cost × on hand + unit cost × quantity) / (on hand + quantity), rounded to 4
// decimals, with negative stock taken as 0. First case: (10 × 20 + 13 × 10) / 30 = 11. Second: (10
// × 2 + 11 × 1) / 3 = 10.3333. Fourth: (50 + 80.22) / 10 = 13.022. In the fifth, 1.00005 / 2 =
// 0.500025 drops to 0.5.
TEST_F(PurchaseOrderReceivingTest, CostMovesToTheWeightedAverage) {
    struct Case {
        double oldCost, onHand, quantity, unitCost, expected;
    };
    const Case cases[] = {
        {10, 20, 10, 13, 11},
        {10, 2, 1, 11, 10.3333},
        {10, -5, 4, 13, 13},   // nothing on hand when the total is negative
        {12.5, 4, 6, 13.37, 13.022},
        {1, 1, 1, 0.00005, 0.5},
        {0, 3, 1, 0.0002, 0.0001},   // 0.00005 rounds away from zero
    };
    for (const Case& c : cases) {
        soap->setCostPrice(c.oldCost);
        soapBar->setQuantityOnHand(c.onHand);
        // The cases share one order line, so status and received quantity go back to the start;
        // otherwise earlier deliveries would pile up on it.
        order->setStatusRaw("ordered");
        soapLine->setQuantityReceived(0);
        store->save();
        orders.receive(order, {{soapLine->id(), c.quantity, c.unitCost}}, "", clerk, now());
        EXPECT_DOUBLE_EQ(soap->costPrice(), c.expected) << c.oldCost << " " << c.onHand << " " << c.quantity;
        // The stock itself isn't cut off at zero: −5 plus 4 gives −1, although the average counted
        // the −5 as nothing.
        EXPECT_EQ(soapBar->quantityOnHand(), c.onHand + c.quantity);
        // The receive sheet's preview works it out alike.
        EXPECT_DOUBLE_EQ(PurchaseOrderService::averagedCost(c.oldCost, c.onHand, c.quantity, c.unitCost), c.expected);
    }
    // The divisor would be 0 here, so the old cost comes back unchanged.
    EXPECT_EQ(PurchaseOrderService::averagedCost(5, -3, 0, 1), 5);   // nothing on hand, nothing arriving
}

TEST_F(PurchaseOrderReceivingTest, ADeliveryBooksStockMovementsLinesStatusAndOneEntry) {
    // The L line is listed with 0 received: it is accepted, but gets no movement and isn't counted
    // in the log entry.
    orders.receive(order,
                   {{mLine->id(), 10, 13}, {lLine->id(), 0, 12}, {soapLine->id(), 2, 2.5}},
                   "  Driver was late \n", clerk, now());

    const auto moved = movements();
    ASSERT_EQ(moved.size(), 2u);
    const StockMovement* m = moved[0];
    EXPECT_EQ(m->typeRaw(), "received");
    EXPECT_EQ(m->variant(), shirtM);
    EXPECT_EQ(m->productName(), "T-shirt");
    EXPECT_EQ(m->variantLabel(), "M");
    EXPECT_EQ(m->sku(), "TSH-M");
    EXPECT_EQ(m->quantityChange(), 10);
    EXPECT_EQ(m->quantityBefore(), 20);
    EXPECT_EQ(m->quantityAfter(), 30);
    // The cost of this delivery, neither the line's agreed 12 nor the new average of 11.
    EXPECT_EQ(m->unitCost(), 13);
    // The user's note is trimmed and put behind a sentence naming the order, while the reference
    // holds the bare number.
    EXPECT_EQ(m->note(), "Received on PO-0007. Driver was late");
    EXPECT_EQ(m->reference(), "PO-0007");
    EXPECT_EQ(m->userName(), "Kofi Boateng");
    EXPECT_EQ(m->timestamp(), now());
    EXPECT_FALSE(m->adjustmentReasonRaw());
    EXPECT_EQ(moved[1]->variant(), soapBar);
    EXPECT_EQ(moved[1]->quantityBefore(), 4);

    EXPECT_EQ(shirtM->quantityOnHand(), 30);
    EXPECT_EQ(shirtL->quantityOnHand(), 0);
    // (10 × 20 + 13 × 10) / 30 = 11.
    EXPECT_EQ(shirt->costPrice(), 11);
    EXPECT_EQ(shirt->updatedAt(), now());
    EXPECT_EQ(soap->costPrice(), 2.1667);   // (2 × 4 + 2.5 × 2) / 6
    EXPECT_EQ(mLine->quantityReceived(), 10);
    EXPECT_EQ(mLine->receivedValue(), 130);
    EXPECT_EQ(mLine->unitCost(), 12);   // the agreed cost stays
    EXPECT_EQ(soapLine->receivedValue(), 5);
    // M is complete with 10 of 10, but L has 0 of 4 and soap 2 of 12, so the order stays open
    // without a closing time.
    EXPECT_EQ(order->statusRaw(), "partiallyReceived");
    EXPECT_FALSE(order->closedAt());
    EXPECT_FALSE(store->hasChanges());

    ASSERT_EQ(log().size(), 1u);
    // Units add up to 10 + 2, and the value in the details uses the delivered costs: 10 × 13 + 2 ×
    // 2.5 = 135.
    EXPECT_EQ(log()[0]->summary(), "Received 12 unit(s) on PO-0007");
    EXPECT_EQ(log()[0]->details(), QString::fromUtf8("2 line(s), \u20b5135.00. Order now Partially Received"));
    EXPECT_EQ(log()[0]->userName(), "Kofi Boateng");

    // The rest, more than ordered on one line, a blank note: received, closed now.
    const QDateTime later = now().addDays(2);
    // L gets 5 against 4 ordered, which is accepted, and soap reaches 2 + 10 = 12. With all three
    // lines at or above their ordered quantity the order is received. The value is 5 × 12 + 10 × 2
    // = 80.
    orders.receive(order, {{lLine->id(), 5, 12}, {soapLine->id(), 10, 2}}, "   ", manager, later);
    EXPECT_EQ(order->statusRaw(), "received");
    EXPECT_EQ(order->closedAt(), later);
    EXPECT_EQ(movements().back()->note(), "Received on PO-0007");
    EXPECT_EQ(shirtL->quantityOnHand(), 5);
    EXPECT_EQ(log().back()->details(), QString::fromUtf8("2 line(s), \u20b580.00. Order now Received"));
}

TEST_F(PurchaseOrderReceivingTest, TwoVariantsOfOneProductAverageOneAfterTheOther) {
    // An archived third variant holds 100 units that take no part in the average.
    auto* retired = makeVariant(shirt, "TSH-XL", {"XL"}, 100);
    // Were its 100 units counted, the first step would give (10 × 120 + 13 × 10) / 130 = 10.2308
    // instead of 11.
    retired->setIsArchived(true);
    store->save();
    orders.receive(order, {{mLine->id(), 10, 13}, {lLine->id(), 10, 7}}, "", clerk, now());
    // First: (10 × 20 + 13 × 10) / 30 = 11. Then onto 30 units at 11: (11 × 30 + 7 × 10) / 40 = 10.
    EXPECT_EQ(shirt->costPrice(), 10);
    // The movement records the variant's own stock, 0 for L, while the average for the same line
    // worked from the product's 30.
    EXPECT_EQ(movements()[1]->quantityBefore(), 0);
}

TEST_F(PurchaseOrderReceivingTest, ReceivedValuesRoundToCentsAtEveryDelivery) {
    // 3 × 1.125 = 3.375 on top of this 10 makes 13.375, which is kept as 13.38.
    soapLine->setReceivedValue(10);
    soapLine->setQuantityReceived(1);
    store->save();
    orders.receive(order, {{soapLine->id(), 3, 1.125}}, "", clerk, now());
    EXPECT_EQ(soapLine->receivedValue(), 13.38);
    EXPECT_EQ(soapLine->quantityReceived(), 4);
}

TEST_F(PurchaseOrderReceivingTest, RefusalsChangeNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    PurchaseOrder* other = makeOrder("PO-0008", "ordered", akuma);
    PurchaseOrderLine* otherLine = makeLine(other, soapBar, 5, 2);
    auto* gone = makeProduct("Lamp", 5, akuma);
    auto* lamp = makeVariant(gone, "LAMP", {}, 0);
    store->save();
    // The line has to be made while the lamp exists. It stays on the order after the product is
    // removed, and the refusal can still name the item.
    PurchaseOrderLine* lampLine = makeLine(order, lamp, 1, 5);
    store->remove(gone);
    store->save();

    struct Case {
        const char* what;
        std::vector<PurchaseOrderService::ReceiptLine> lines;
        QString sentence;
    };
    const QString nothing = "Enter how many arrived of at least one item.";
    const QString quantity = "Enter a quantity greater than zero.";
    const QString cost = "The unit cost can't be negative.";
    // Lines of another order are dropped before the figures are checked, so their bad values don't
    // matter; if nothing above 0 remains, the delivery is refused as empty. On this order's lines
    // the cost is checked even when 0 arrived. NaN and infinity get the same sentences as negative
    // figures. In the last case a good line comes first and still isn't booked.
    const Case cases[] = {
        {"no lines", {}, nothing},
        {"all zero", {{mLine->id(), 0, 12}, {soapLine->id(), 0, 2}}, nothing},
        {"only lines of another order", {{otherLine->id(), 5, 2}}, nothing},
        {"another order's bad line is not looked at", {{otherLine->id(), -1, -1}, {mLine->id(), 0, 1}}, nothing},
        {"zero with a negative cost", {{mLine->id(), 0, -1}, {soapLine->id(), 2, 2}}, cost},
        {"a negative quantity decides before a later cost", {{mLine->id(), -1, 12}, {soapLine->id(), 1, -1}}, quantity},
        {"a NaN quantity", {{mLine->id(), nan, 12}}, quantity},
        {"an infinite quantity", {{mLine->id(), inf, 12}}, quantity},
        {"a NaN cost", {{mLine->id(), 1, nan}}, cost},
        {"an infinite cost", {{mLine->id(), 1, inf}}, cost},
        {"a deleted item", {{mLine->id(), 1, 12}, {lampLine->id(), 1, 5}},
         "Lamp has been deleted from Products, so it can't be received. Receive 0 of it."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal<PurchaseOrderError>([&] { orders.receive(order, c.lines, "", clerk, now()); }), c.sentence)
            << c.what;
        // An unsaved leftover would be written by the next save, whoever makes it.
        EXPECT_FALSE(store->hasChanges()) << c.what;
    }
    // A deleted item that is received 0 of lets the rest through.
    orders.receive(order, {{lampLine->id(), 0, 5}, {soapLine->id(), 1, 2}}, "", clerk, now());
    // 4 + 1 = 5, so the soap listed in the refused deliveries above was not added.
    EXPECT_EQ(soapBar->quantityOnHand(), 5);

    // Archiving the product blocks its variants as well, though shirtM itself isn't archived.
    shirt->setIsArchived(true);
    store->save();
    EXPECT_EQ(refusal<PurchaseOrderError>([&] { orders.receive(order, {{mLine->id(), 1, 12}}, "", clerk, now()); }),
              "T-shirt (M) is archived. Restore it before ordering or receiving it.");
    EXPECT_EQ(shirtM->quantityOnHand(), 20);
    EXPECT_EQ(store->count<StockMovement>(), 1);
}

TEST_F(PurchaseOrderReceivingTest, LinesOfOtherOrdersAreLeftOutOfTheBookingAndTheEntry) {
    PurchaseOrder* other = makeOrder("PO-0008", "ordered", akuma);
    PurchaseOrderLine* otherLine = makeLine(other, soapBar, 5, 2);
    // The other order's line is skipped without a refusal because a line of this order remains.
    // Soap is on this order too, and that line must not pick up the 5. The entry counts one line
    // worth 2 × 12 = 24.
    orders.receive(order, {{otherLine->id(), 5, 2}, {mLine->id(), 2, 12}}, "", clerk, now());
    EXPECT_EQ(soapBar->quantityOnHand(), 4);
    EXPECT_EQ(otherLine->quantityReceived(), 0);
    EXPECT_EQ(other->statusRaw(), "ordered");
    EXPECT_EQ(store->count<StockMovement>(), 1);
    EXPECT_EQ(log().back()->summary(), "Received 2 unit(s) on PO-0007");
    EXPECT_EQ(log().back()->details(), QString::fromUtf8("1 line(s), \u20b524.00. Order now Partially Received"));
}

TEST_F(PurchaseOrderReceivingTest, AFailedSaveRollsBackTheWholeDeliveryAndEveryUnsavedChange) {
    soapBar->setQuantityOnHand(-3);
    store->save();
    shirtL->setSku("TSH-L-TYPED");   // unsaved, made elsewhere
    failEverySave();
    // The rollback covers the whole store, so the SKU typed elsewhere is lost along with the
    // delivery. Edits meant to survive a failed delivery have to be saved before receiving.
    EXPECT_THROW(orders.receive(order, {{mLine->id(), 10, 13}, {soapLine->id(), 12, 3}}, "", clerk, now()), StoreError);
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(shirtL->sku(), "TSH-L");
    EXPECT_EQ(shirtM->quantityOnHand(), 20);
    EXPECT_EQ(soapBar->quantityOnHand(), -3);
    EXPECT_EQ(shirt->costPrice(), 10);
    EXPECT_EQ(soap->costPrice(), 2);
    EXPECT_EQ(mLine->quantityReceived(), 0);
    EXPECT_EQ(mLine->receivedValue(), 0);
    EXPECT_EQ(order->statusRaw(), "ordered");
    EXPECT_EQ(store->count<StockMovement>(), 0);
    EXPECT_TRUE(log().empty());

    // Negative stock counts as nothing on hand: the new cost is the delivery's.
    store->setFailStatement({});
    // For the cost, −3 on hand counts as 0, giving 3 × 12 / 12 = 3, but the stock goes to −3 + 12
    // = 9. Soap is now complete; M and L aren't.
    orders.receive(order, {{soapLine->id(), 12, 3}}, "", clerk, now());
    EXPECT_EQ(soap->costPrice(), 3);
    EXPECT_EQ(soapBar->quantityOnHand(), 9);
    EXPECT_EQ(order->statusRaw(), "partiallyReceived");
}

// An order's deliveries are its received movements with its number, oldest first, however they are
// found: after one delivery and after the one that completes the order, when it is closed short, with
// a delivery dated before the order was placed (as the sample shop writes them), and on the store
// opened again, where nothing is in memory yet. A movement of another order or of another type is
// never one.
TEST_F(PurchaseOrderReceivingTest, DeliveriesAreTheOrdersReceivedMovementsFoundWhereverTheyLie) {
    // Works the answer out the long way, reading all movements and filtering them, as an
    // independent check on deliveries().
    auto expected = [&](Store& s, const QString& number) {
        std::vector<QUuid> ids;
        std::vector<StockMovement*> all = s.fetch<StockMovement>({}, {ascending<StockMovement>(StockMovement::F::timestamp)});
        for (const StockMovement* m : all)
            if (m->reference() == number && m->typeRaw() == "received") ids.push_back(m->id());
        return ids;
    };
    // The two stores hold separate objects for the same records, so ids are compared and not
    // pointers.
    auto ids = [](const std::vector<StockMovement*>& found) {
        std::vector<QUuid> out;
        for (const StockMovement* m : found) out.push_back(m->id());
        return out;
    };
    auto check = [&](const char* when, size_t count) {
        SCOPED_TRACE(when);
        EXPECT_EQ(ids(orders.deliveries(*order)), expected(*store, "PO-0007"));
        // The count guards against both lists being wrong alike, for instance both empty.
        EXPECT_EQ(orders.deliveries(*order).size(), count);
        // The same from a store opened afresh, with nothing of the journal in memory.
        Store::Options reading;
        reading.readOnly = true;
        // Sees what has been saved to the file and nothing else, so changes made by hand below
        // need a save before the next check.
        auto reopened = Store::open(store->filePath(), reading);
        PurchaseOrderService service(*reopened);
        PurchaseOrder* again = reopened->first<PurchaseOrder>(Filter<PurchaseOrder>::eq(PurchaseOrder::F::number, QStringLiteral("PO-0007")));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(ids(service.deliveries(*again)), expected(*store, "PO-0007"));
    };

    PurchaseOrder* other = makeOrder("PO-0008", "ordered", akuma);
    PurchaseOrderLine* otherLine = makeLine(other, soapBar, 5, 2);
    orders.receive(other, {{otherLine->id(), 5, 2}}, "", clerk, now().addDays(-1));
    check("nothing received", 0);

    orders.receive(order, {{mLine->id(), 4, 12}, {soapLine->id(), 12, 2}}, "", clerk, now());
    // Carries the order's number but is an adjustment, so the count must stay at 2.
    StockMovement* adjusted = postStockMovement(*store, StockPosting(soapBar, MovementType::adjustment, -1, "Kofi", Instant::from(now())));
    adjusted->setReference("PO-0007");
    store->save();
    check("one delivery", 2);

    // 4 + 6 of M, 4 of L and the 12 soaps from before complete the order; two movements from each
    // delivery make 4.
    orders.receive(order, {{mLine->id(), 6, 12}, {lLine->id(), 4, 11}}, "", clerk, now().addDays(2));
    ASSERT_EQ(order->statusRaw(), "received");
    check("completed by a second delivery", 4);

    // The first delivery moved to before the order was made; the order is closed short instead.
    for (StockMovement* m : orders.deliveries(*order))
        if (m->timestampInstant().secs == Instant::from(now()).secs) m->setTimestamp(now().addDays(-30));
    // Set by hand, because closeShort refuses an order that is already received.
    order->setStatusRaw("closedShort");
    order->setClosedAt(now().addDays(9));
    store->save();
    check("dated before the order, closed short later", 4);
    // A search limited to the time between placing and closing the order would miss these
    // movements.
    EXPECT_EQ(orders.deliveries(*order).front()->timestamp(), now().addDays(-30));
}
