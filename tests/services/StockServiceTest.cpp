/*
 * Drives StockService's receive, adjust and count against a real store and checks both what they
 * write and what they refuse. An accepted call changes the variant's stock, adds one movement and
 * one activity entry and saves them together; a receipt with a unit cost also moves the product's
 * average cost. A refused call throws StockError with a kind and a sentence, and a failed save
 * throws StoreError, and in both cases the store must be left without pending changes. The
 * fixture's products and stock levels are the starting point of the figures expected below.
 */
#include "services/StockService.h"

#include "models/Models.h"
#include "support/ShopFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace vl;

namespace {

class StockServiceTest : public vltest::ShopTest {
protected:
    // The base class has already made the store by the time `stock` is bound to it. The final save
    // matters because several tests expect hasChanges() to be false, or a rollback to return to
    // these values.
    StockServiceTest() : stock(*store) {
        admin = makeUser("Ama Mensah", "admin");
        clerk = makeUser("Kofi Boateng", "clerk");
        rice = makeProduct("Rice 5kg", 0, 2.0);
        riceBag = makeVariant(rice, "RICE", {}, 10);
        shirt = makeProduct("T-shirt", 0, 4.0);
        shirt->setOptionNames({"Size", "Colour"});
        shirtMRed = makeVariant(shirt, "TSH-M-RED", {"M", "Red"}, 10);
        shirtLRed = makeVariant(shirt, "TSH-L-RED", {"L", "Red"}, 6);
        store->save();
    }

    // A fixed time passed to the service, so that timestamps can be compared exactly.
    static QDateTime when() { return QDateTime(QDate(2025, 3, 14), QTime(10, 30)); }

    StockService stock;
    User* admin = nullptr;
    User* clerk = nullptr;
    Product* rice = nullptr;
    ProductVariant* riceBag = nullptr;
    Product* shirt = nullptr;
    ProductVariant* shirtMRed = nullptr;
    ProductVariant* shirtLRed = nullptr;
};

} // namespace

TEST_F(StockServiceTest, RefusalsComeInOrderWithTheirSentence) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Archived on its own while its product stays active; the soap below is the opposite case, an
    // active variant in an archived product. Both must be refused, and the sentence names the
    // option values only where the variant has some.
    auto* archivedVariant = makeVariant(shirt, "TSH-S-RED", {"S", "Red"}, 1);
    archivedVariant->setIsArchived(true);
    auto* archivedProduct = makeProduct("Old soap", 0, 1);
    auto* oldSoap = makeVariant(archivedProduct, "OLD", {}, 3);
    archivedProduct->setIsArchived(true);
    // Starts at -5, so receiving 2 would still leave -3 and is refused. Receiving 5 into such
    // stock reaches 0 and is accepted, as a later test shows.
    auto* shortRice = makeVariant(rice, "RICE-S", {}, -5);
    // Without this save the hasChanges() check after each refusal would see the setup's own
    // changes.
    store->save();
    const QDateTime t = when();

    struct Case {
        const char* what;
        std::function<void()> call;
        StockError::Kind kind;
        QString sentence;
    };
    // Several rows break two rules at once to fix which one is reported. Nobody adjusting by 0
    // gets notAllowed, so permission comes before the quantity; receiving -1 at a cost of -3 gets
    // notPositive, so the quantity comes before the cost. NaN and infinity are refused along with
    // the ordinary bad numbers, since a NaN fails every ordered comparison and could slip past a
    // plain `<= 0` test.
    const Case cases[] = {
        {"receive nothing", [&] { stock.receive(riceBag, 0, 2.0, "", admin, t); }, StockError::Kind::notPositive,
         "Enter a quantity greater than zero."},
        {"receive negative before a bad cost", [&] { stock.receive(riceBag, -1, -3.0, "", admin, t); },
         StockError::Kind::notPositive, "Enter a quantity greater than zero."},
        {"receive NaN", [&] { stock.receive(riceBag, nan, std::nullopt, "", admin, t); }, StockError::Kind::notPositive,
         "Enter a quantity greater than zero."},
        {"receive infinity", [&] { stock.receive(riceBag, inf, std::nullopt, "", admin, t); },
         StockError::Kind::notPositive, "Enter a quantity greater than zero."},
        {"negative cost", [&] { stock.receive(riceBag, 1, -0.01, "", admin, t); }, StockError::Kind::negativeCost,
         "The unit cost can't be negative."},
        {"NaN cost", [&] { stock.receive(riceBag, 1, nan, "", admin, t); }, StockError::Kind::negativeCost,
         "The unit cost can't be negative."},
        {"receive into an archived variant", [&] { stock.receive(archivedVariant, 1, 1.0, "", admin, t); },
         StockError::Kind::archived, "T-shirt (S / Red) is archived. Restore it before changing its stock."},
        {"receive into an archived product", [&] { stock.receive(oldSoap, 1, std::nullopt, "", admin, t); },
         StockError::Kind::archived, "Old soap is archived. Restore it before changing its stock."},
        {"receive too little into negative stock", [&] { stock.receive(shortRice, 2, std::nullopt, "", admin, t); },
         StockError::Kind::wouldGoNegative,
         "Rice 5kg has -5 on hand, so stock can't go below zero. Check the quantity, or count the shelf and use Count "
         "Correction."},
        {"adjust by zero", [&] { stock.adjust(riceBag, 0, AdjustmentReason::other, "", admin, t); },
         StockError::Kind::zeroChange, "Enter how much to add or take away (for example 5 or -3)."},
        {"adjust by NaN", [&] { stock.adjust(riceBag, nan, AdjustmentReason::other, "", admin, t); },
         StockError::Kind::zeroChange, "Enter how much to add or take away (for example 5 or -3)."},
        {"damage adds", [&] { stock.adjust(riceBag, 3, AdjustmentReason::damaged, "", admin, t); },
         StockError::Kind::reasonOnlyReduces, "Damaged can only take stock away. Enter a negative quantity (for example -2)."},
        {"theft adds", [&] { stock.adjust(riceBag, 1, AdjustmentReason::theft, "", admin, t); },
         StockError::Kind::reasonOnlyReduces, "Theft can only take stock away. Enter a negative quantity (for example -2)."},
        {"adjust an archived variant", [&] { stock.adjust(archivedVariant, -1, AdjustmentReason::expired, "", admin, t); },
         StockError::Kind::archived, "T-shirt (S / Red) is archived. Restore it before changing its stock."},
        {"adjust below zero", [&] { stock.adjust(shirtLRed, -7, AdjustmentReason::other, "", admin, t); },
         StockError::Kind::wouldGoNegative,
         "T-shirt (L / Red) has 6 on hand, so stock can't go below zero. Check the quantity, or count the shelf and use "
         "Count Correction."},
        {"count below zero", [&] { stock.count(riceBag, -1, "", admin, t); }, StockError::Kind::wouldGoNegative,
         "Rice 5kg has 10 on hand, so stock can't go below zero. Check the quantity, or count the shelf and use Count "
         "Correction."},
        {"count infinity", [&] { stock.count(riceBag, inf, "", admin, t); }, StockError::Kind::wouldGoNegative,
         "Rice 5kg has 10 on hand, so stock can't go below zero. Check the quantity, or count the shelf and use Count "
         "Correction."},
        {"count what is there", [&] { stock.count(riceBag, 10, "", admin, t); }, StockError::Kind::countMatches,
         "The count matches the stock on hand, so there's nothing to correct."},
        {"count an archived product", [&] { stock.count(oldSoap, 1, "", admin, t); }, StockError::Kind::archived,
         "Old soap is archived. Restore it before changing its stock."},
        {"clerk adjusts", [&] { stock.adjust(riceBag, -1, AdjustmentReason::damaged, "", clerk, t); },
         StockError::Kind::notAllowed, "Only an admin or manager can adjust stock."},
        {"clerk counts", [&] { stock.count(riceBag, 0, "", clerk, t); }, StockError::Kind::notAllowed,
         "Only an admin or manager can adjust stock."},
        {"nobody adjusts", [&] { stock.adjust(riceBag, 0, AdjustmentReason::other, "", nullptr, t); },
         StockError::Kind::notAllowed, "Only an admin or manager can adjust stock."},
        {"nobody receives", [&] { stock.receive(riceBag, 0, std::nullopt, "", nullptr, t); },
         StockError::Kind::notAllowed, "Sign in to receive stock."},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            // Reached only when the call did not throw. The loop goes on, so one wrongly accepted
            // row doesn't hide the rows after it.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const StockError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.what;
            EXPECT_EQ(e.message(), c.sentence) << c.what;
        }
        // A refusal must come before anything is changed, or be undone: a change left pending here
        // would be written by the next save.
        EXPECT_FALSE(store->hasChanges()) << c.what;
    }
    // Counted after the whole table, so no row stored a movement or an activity entry on its way
    // to the refusal. The opening stock given to makeVariant leaves no movement either.
    EXPECT_EQ(store->count<StockMovement>(), 0);
    EXPECT_EQ(store->count<ActivityEntry>(), 0);
}

TEST_F(StockServiceTest, ReceiveWritesMovementStockCostAndActivity) {
    riceBag->setQuantityOnHand(3);
    store->save();
    // A clerk may receive although adjusting and counting are refused to that role. The note has
    // blanks and a line break around it to show that it is trimmed before it is stored and logged.
    StockMovement* m = stock.receive(riceBag, 5, 12.5, "  Supplier delivered early \n", clerk, when());

    // The service has saved by the time it returns, unlike postStockMovement, which leaves the
    // save to its caller.
    EXPECT_EQ(m->state(), State::Stored);
    EXPECT_EQ(m->variant(), riceBag);
    EXPECT_EQ(m->productID(), rice->id());
    EXPECT_EQ(m->productName(), "Rice 5kg");
    EXPECT_EQ(m->sku(), "RICE");
    EXPECT_EQ(m->typeRaw(), "received");
    // A receipt has no adjustment reason, and that is stored as no value rather than as an empty
    // text.
    EXPECT_FALSE(m->adjustmentReasonRaw().has_value());
    EXPECT_EQ(m->quantityChange(), 5);
    EXPECT_EQ(m->quantityBefore(), 3);
    EXPECT_EQ(m->quantityAfter(), 8);
    EXPECT_EQ(m->unitCost(), 12.5);
    EXPECT_EQ(m->note(), "Supplier delivered early");
    EXPECT_EQ(m->reference(), "");
    EXPECT_EQ(m->timestamp(), when());
    EXPECT_EQ(m->userName(), "Kofi Boateng");
    EXPECT_EQ(riceBag->quantityOnHand(), 8);
    EXPECT_EQ(rice->updatedAt(), when());

    const auto log = store->fetch<ActivityEntry>();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]->kindRaw(), "stock");
    // The cost is printed with two decimals, 12.5 as 12.50, while the quantity is printed without
    // padding, as +5.
    EXPECT_EQ(log[0]->summary(), QString::fromUtf8("Received: +5 Rice 5kg at \u20b512.50"));
    // The note follows the stock figures after a full stop; with an empty note the text ends at
    // the figures.
    EXPECT_EQ(log[0]->details(), QString::fromUtf8("Stock 3 \u2192 8. Supplier delivered early"));
    EXPECT_EQ(log[0]->userName(), "Kofi Boateng");
}

TEST_F(StockServiceTest, ReceivingMovesTheCostToTheWeightedAverage) {
    struct Case {
        const char* what;
        double onHand;      // of the received variant; the product's other variant holds `other`
        // The cost belongs to the product, not the variant, so the stock of both variants weighs
        // in the average.
        double other;
        double cost;
        double quantity;
        std::optional<double> unitCost;
        double expected;
    };
    // The new cost is (stock × old cost + received × unit cost) / (stock + received), to four
    // decimals. The first row gives (10 × 2.0 + 5 × 2.6) / 15 = 33 / 15 = 2.2, and the second
    // reaches the same 10 as 4 + 6. With -4 on hand the stock weighs 0, so the unit cost 2.6 is
    // taken as it is. A unit cost of 0 is a real price and lowers the average: 3 / 4 = 0.75. No
    // unit cost at all leaves the cost alone.
    const Case cases[] = {
        {"the example", 10, 0, 2.0, 5, 2.6, 2.2},
        {"other variants count", 4, 6, 2.0, 5, 2.6, 2.2},
        {"negative stock counts as none", -4, 0, 2.0, 5, 2.6, 2.6},
        {"a free delivery pulls the average down", 3, 0, 1.0, 1, 0.0, 0.75},
        {"kept to four decimals", 2, 0, 1.0, 1, 0.0, 0.6667},
        {"halves away from zero", 1, 0, 0.0, 1, 0.0005, 0.0003},   // 0.00025
        {"nothing on hand takes the unit cost, rounded", 0, 0, 9.0, 1, 2.00005, 2.0001},
        {"no unit cost leaves the cost", 10, 0, 2.0, 5, std::nullopt, 2.0},
    };
    for (const Case& c : cases) {
        // Stock and cost are set afresh and saved for each row, because the receipt of the row
        // before has changed both.
        shirtMRed->setQuantityOnHand(c.onHand);
        shirtLRed->setQuantityOnHand(c.other);
        shirt->setCostPrice(c.cost);
        store->save();
        StockMovement* m = stock.receive(shirtMRed, c.quantity, c.unitCost, "", admin, when());
        EXPECT_DOUBLE_EQ(shirt->costPrice(), c.expected) << c.what;
        // The movement keeps the cost of this delivery as it was entered, such as 2.00005, not the
        // rounded average.
        EXPECT_EQ(m->unitCost(), c.unitCost) << c.what;
    }
    // An archived variant's stock is not part of the average.
    shirtMRed->setQuantityOnHand(10);
    // Large enough to show if it were counted: (110 × 2 + 5 × 2.6) / 115 is about 2.03, not 2.2.
    shirtLRed->setQuantityOnHand(100);
    shirtLRed->setIsArchived(true);
    shirt->setCostPrice(2);
    store->save();
    stock.receive(shirtMRed, 5, 2.6, "", admin, when());
    EXPECT_DOUBLE_EQ(shirt->costPrice(), 2.2);
    EXPECT_EQ(store->fetch<ActivityEntry>().back()->summary(),
              QString::fromUtf8("Received: +5 T-shirt (M / Red) at \u20b52.60"));
}

TEST_F(StockServiceTest, ReceiveWithoutCostOrIntoNegativeStock) {
    riceBag->setQuantityOnHand(-5);
    store->save();
    StockMovement* m = stock.receive(riceBag, 5, std::nullopt, " ", clerk, when());
    EXPECT_EQ(riceBag->quantityOnHand(), 0);
    // No unit cost was given, so the cost stays where the fixture set it.
    EXPECT_EQ(rice->costPrice(), 2.0);
    EXPECT_FALSE(m->unitCost().has_value());
    // A note of blanks alone is trimmed to nothing, so the details below end without a full stop
    // and note.
    EXPECT_EQ(m->note(), "");
    const auto log = store->fetch<ActivityEntry>();
    EXPECT_EQ(log.back()->summary(), "Received: +5 Rice 5kg");
    EXPECT_EQ(log.back()->details(), QString::fromUtf8("Stock -5 \u2192 0"));
}

TEST_F(StockServiceTest, AdjustAndCountWriteAMovementEach) {
    StockMovement* damaged = stock.adjust(shirtMRed, -2, AdjustmentReason::damaged, "", admin, when());
    EXPECT_EQ(damaged->typeRaw(), "adjustment");
    EXPECT_EQ(damaged->adjustmentReasonRaw(), "damaged");
    EXPECT_EQ(damaged->variantLabel(), "M / Red");
    EXPECT_EQ(damaged->quantityAfter(), 8);
    EXPECT_FALSE(damaged->unitCost().has_value());
    EXPECT_EQ(shirtMRed->quantityOnHand(), 8);

    // Taking 6 from 6 is allowed; the refusal table takes 7 from the same stock and fails.
    stock.adjust(shirtLRed, -6, AdjustmentReason::other, "", admin, when());   // down to exactly zero
    EXPECT_EQ(shirtLRed->quantityOnHand(), 0);
    stock.adjust(shirtLRed, 2.5, AdjustmentReason::other, "found", admin, when());

    riceBag->setQuantityOnHand(0.2);
    store->save();
    StockMovement* counted = stock.count(riceBag, 0.9, "shelf count", admin, when());
    EXPECT_EQ(counted->adjustmentReasonRaw(), "countCorrection");
    EXPECT_EQ(counted->quantityBefore(), 0.2);
    EXPECT_EQ(counted->quantityAfter(), 0.9);   // exactly what was counted, though 0.2 + 0.7 is not 0.9
    EXPECT_EQ(riceBag->quantityOnHand(), 0.9);
    // Zero is a valid count, for an empty shelf, and writes a change of 0 - 0.9 = -0.9.
    StockMovement* none = stock.count(riceBag, 0, "", admin, when());
    EXPECT_EQ(none->quantityChange(), -0.9);
    EXPECT_EQ(riceBag->quantityOnHand(), 0);
    stock.count(riceBag, 1, "", admin, when());

    const auto log = store->fetch<ActivityEntry>();
    // Fatal, because the loop below uses the log's length to index the six expected pairs.
    ASSERT_EQ(log.size(), 6u);
    // In the order of the calls above. Positive changes carry a plus sign, and fractions appear as
    // short decimals, so the count from 0.2 to 0.9 reads +0.7.
    const QStringList expected[] = {
        {QString::fromUtf8("Adjustment \u2014 Damaged: -2 T-shirt (M / Red)"), QString::fromUtf8("Stock 10 \u2192 8")},
        {QString::fromUtf8("Adjustment \u2014 Other: -6 T-shirt (L / Red)"), QString::fromUtf8("Stock 6 \u2192 0")},
        {QString::fromUtf8("Adjustment \u2014 Other: +2.5 T-shirt (L / Red)"), QString::fromUtf8("Stock 0 \u2192 2.5. found")},
        {QString::fromUtf8("Adjustment \u2014 Count Correction: +0.7 Rice 5kg"), QString::fromUtf8("Stock 0.2 \u2192 0.9. shelf count")},
        {QString::fromUtf8("Adjustment \u2014 Count Correction: -0.9 Rice 5kg"), QString::fromUtf8("Stock 0.9 \u2192 0")},
        {QString::fromUtf8("Adjustment \u2014 Count Correction: +1 Rice 5kg"), QString::fromUtf8("Stock 0 \u2192 1")},
    };
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i]->summary(), expected[i][0]) << i;
        EXPECT_EQ(log[i]->details(), expected[i][1]) << i;
        EXPECT_EQ(log[i]->kindRaw(), "stock");
    }
    EXPECT_EQ(store->count<StockMovement>(), 6);
}

TEST_F(StockServiceTest, FailedSaveRollsEverythingBack) {
    riceBag->setQuantityOnHand(10);
    store->save();
    const Instant updated = rice->updatedAtInstant();
    // From here on the store's writes fail, so each call gets past its own checks and then throws
    // StoreError from the save.
    store->setFailStatement([] { return true; });
    // The receipt has a cost that would move the average, (10 × 2 + 5 × 9) / 15 = 4.3333, so
    // finding 2.0 afterwards shows that the product was rolled back as well as the variant.
    const std::function<void()> calls[] = {
        [&] { stock.receive(riceBag, 5, 9.0, "", admin, when()); },
        [&] { stock.adjust(riceBag, -3, AdjustmentReason::expired, "", admin, when()); },
        [&] { stock.count(riceBag, 4, "", admin, when()); },
    };
    for (const auto& call : calls) {
        EXPECT_THROW(call(), StoreError);
        // The service must roll back itself before the error leaves it: nothing here calls
        // rollback(), and the next call starts from the same objects.
        EXPECT_FALSE(store->hasChanges());
        EXPECT_EQ(riceBag->quantityOnHand(), 10);
        EXPECT_EQ(rice->costPrice(), 2.0);
        EXPECT_EQ(rice->updatedAtInstant(), updated);
        EXPECT_EQ(store->count<StockMovement>(), 0);
        EXPECT_EQ(store->count<ActivityEntry>(), 0);
    }
    store->setFailStatement({});
    // A second, read-only store on the same file shows what is on disk, apart from the objects
    // held in memory by the first.
    auto reopened = Store::open(store->filePath(), {.readOnly = true, .failStatement = {}});
    EXPECT_EQ(reopened->count<StockMovement>(), 0);
    EXPECT_EQ(reopened->byId<ProductVariant>(riceBag->id())->quantityOnHand(), 10);
}
