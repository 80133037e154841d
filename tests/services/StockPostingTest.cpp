/*
 * Posts sales, returns, receipts and counts through postStockMovement and checks that each one
 * gives a StockMovement, moves the variant's stock and stamps the product with the posting's time.
 * The fixture saves a variant with 4 on hand, and each turn ends in a rollback, so the next
 * posting starts from 4 again. A second test needs no store and checks the cost and sign
 * arithmetic of StockService on plain numbers.
 */
#include "services/StockPosting.h"

#include "models/Models.h"
#include "services/StockService.h"
#include "support/ShopFixture.h"

#include <gtest/gtest.h>

using namespace vl;

namespace {

class StockPostingTest : public vltest::ShopTest {
protected:
    StockPostingTest() {
        shirt = makeProductWithOptions("T-shirt", {"Size"});
        // An early fixed time, so that the posting's change to `at`, and the rollback's return to
        // 1000, both show.
        shirt->setUpdatedAt(Instant{1000});
        medium = makeVariant(shirt, "TSH-M", {"M"}, 4);
        store->save();
    }

    Product* shirt = nullptr;
    ProductVariant* medium = nullptr;
};

} // namespace

TEST_F(StockPostingTest, EveryKindOfPostingMovesTheStockToTheMovementsAfter) {
    const Instant at{1'742'000'000};
    const QString who = QStringLiteral("Ama Mensah");
    struct Case {
        const char* what;
        StockPosting posting;
        double after;
    };
    std::vector<Case> cases = {
        {"sale", StockPosting(medium, MovementType::sale, -1.5, who, at), 2.5},
        {"return", StockPosting(medium, MovementType::saleReturn, 2, who, at), 6},
        {"receipt with cost", StockPosting(medium, MovementType::received, 10, who, at), 14},
        // 4 + (0.3 - 4) is 0.2999999999999998 in binary; the count is stored as counted.
        {"count", StockPosting(medium, MovementType::adjustment, 0.3 - 4, who, at), 0.3},
    };
    cases[0].posting.reference = QStringLiteral("S-20250314-001");
    cases[1].posting.note = QStringLiteral("Returned");
    cases[2].posting.unitCost = 4.5;
    // Set by hand, this figure must win over before plus change: the exact comparison with 0.3
    // would fail on the binary sum.
    cases[3].posting.quantityAfter = 0.3;
    cases[3].posting.reason = AdjustmentReason::countCorrection;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StockPosting& posting = c.posting;
        StockMovement* m = postStockMovement(*store, posting);

        EXPECT_EQ(m->variant(), medium);
        EXPECT_EQ(m->type(), posting.type);
        EXPECT_EQ(m->productID(), shirt->id());
        EXPECT_EQ(m->productName(), "T-shirt");
        EXPECT_EQ(m->variantLabel(), "M");
        EXPECT_EQ(m->sku(), "TSH-M");
        EXPECT_EQ(m->quantityBefore(), 4);
        EXPECT_EQ(m->quantityChange(), posting.change);
        EXPECT_EQ(m->quantityAfter(), c.after);
        EXPECT_EQ(m->adjustmentReason(), posting.reason);
        EXPECT_EQ(m->unitCost(), posting.unitCost);
        EXPECT_EQ(m->note(), posting.note);
        EXPECT_EQ(m->reference(), posting.reference);
        EXPECT_EQ(m->userName(), "Ama Mensah");
        EXPECT_EQ(m->timestampInstant(), at);
        EXPECT_EQ(medium->quantityOnHand(), c.after);
        EXPECT_EQ(shirt->updatedAtInstant(), at);

        // Posting never saves: the caller's save or rollback decides.
        EXPECT_TRUE(store->hasChanges());
        store->rollback();
        EXPECT_EQ(medium->quantityOnHand(), 4);
        EXPECT_EQ(shirt->updatedAtInstant(), Instant{1000});
        EXPECT_TRUE(store->fetch<StockMovement>().empty());
    }
}

TEST(StockRules, CostAfterReceiptAndSignedChange) {
    // Stock below zero counts as none; the cost keeps four decimals.
    EXPECT_EQ(StockService::costAfterReceipt(30, 4.0, 10, 4.5), 4.125);
    // The old cost has no weight here: (0 × 4.0 + 10 × 4.5) / 10 = 4.5. Counting the -5 would give
    // 25 / 5 = 5.
    EXPECT_EQ(StockService::costAfterReceipt(-5, 4.0, 10, 4.5), 4.5);
    // (2 × 1.0 + 1 × 0.0) / 3 = 0.66666..., kept as 0.6667.
    EXPECT_EQ(StockService::costAfterReceipt(2, 1.0, 1, 0.0), 0.6667);

    struct Case {
        AdjustmentReason reason;
        double typed, change;
    };
    // Damaged makes a reduction of either sign typed, while other keeps the sign as it is.
    const Case cases[] = {
        {AdjustmentReason::damaged, 2, -2},    {AdjustmentReason::damaged, -2, -2},
        {AdjustmentReason::other, 3, 3},       {AdjustmentReason::other, -3, -3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StockService::signedChange(c.reason, c.typed), c.change) << rawValue(c.reason).toStdString();
}
