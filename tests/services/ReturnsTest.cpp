/*
 * Exercises the return side of the sales service against a real recorded sale: who may return
 * goods, which requests are refused, how much is refunded and what goes back into stock. The
 * fixture builds three products with stock, records one sale and keeps its lines, and the tests
 * pass those line ids to processReturn. They then read the outcome from the returned object, the
 * store's stock movements, the variants' quantities and the activity log. Refunds for one sale
 * line build on earlier ones, so the order of returns within a test matters.
 */
#include "services/SalesService.h"

#include "models/Models.h"
#include "models/Sales.h"
#include "support/ShopFixture.h"
#include "utilities/Formatting.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vl;

namespace {

// A sale of three lines recorded through the service: 3 shirts for 100.00 + 15.00 VAT, 4 pens at
// 0.125 (0.50, untaxed) and 2 bags of rice.
class ReturnsTest : public vltest::ShopTest {
protected:
    // The base class supplies the store, so it exists before the service is bound to it. The body
    // then works in dependency order: users and stocked variants first, a save, and then the sale
    // that uses them.
    ReturnsTest() : sales(*store) {
        admin = makeUser("Ama Mensah", "admin");
        manager = makeUser("Esi Owusu", "manager");
        clerk = makeUser("Kofi Boateng", "clerk");

        auto* vatOnly = makeTaxGroup("VAT only", 0, {{"VAT", 0.15}});

        shirt = makeProduct("T-shirt", 40, 22);
        shirt->setTaxGroup(vatOnly);
        shirtM = makeVariant(shirt, "TSH-M", {"M"}, 10);
        pen = makeProduct("Pen", 0.125, 0.05);
        penBlue = makeVariant(pen, "PEN", {}, 10);
        rice = makeProduct("Rice 5kg", 5, 3);
        riceBag = makeVariant(rice, "RICE", {}, 10);
        store->save();

        SaleDraft draft;
        draft.saleDate = saleDay;
        draft.paymentMethod = PaymentMethod::mobileMoney;
        // Shirts: 3 x 40 less a discount of 20 is 100 net, and 15% VAT adds 15. Each variant
        // starts with 10 in stock, so the sale leaves 7 shirts, 6 pens and 8 bags of rice, the
        // figures the later stock checks start from.
        draft.lines = {saleLine(shirtM, 3, 40, 20), saleLine(penBlue, 4, 0.125), saleLine(riceBag, 2, 5)};
        sale = sales.record(draft, clerk, nullptr, saleDay);
        // The sorted lines come back in draft order, which is what lets the three pointers be
        // picked by index.
        const auto lines = sale->sortedLines();
        shirtLine = lines[0];
        penLine = lines[1];
        riceLine = lines[2];
    }

    // Returns against the fixture's sale as the manager at the fixed time, so user name, timestamp
    // and return number are predictable. Tests that need another sale or user call processReturn
    // directly.
    SaleReturn* returnOf(std::vector<ReturnRequestLine> request, const QString& reason = "Wrong size",
                         PaymentMethod refund = PaymentMethod::cash) {
        return sales.processReturn(*sale, request, reason, refund, manager, now);
    }
    std::vector<StockMovement*> returnMovements() {
        // Filtering on the type leaves out the movements that recording the sale produced, so the
        // list holds return movements alone.
        return store->fetch<StockMovement>(Filter<StockMovement>::eq(StockMovement::F::typeRaw, "saleReturn"));
    }
    // Takes the last entry fetched, so call it straight after the action under test. The list must
    // not be empty, because back() on an empty vector is undefined.
    ActivityEntry* lastEntry() { return store->fetch<ActivityEntry>().back(); }

    // The sale and return days differ on purpose: the return number R-20250305-0001 carries the
    // day of the return, not of the sale.
    const QDateTime saleDay{QDate(2025, 2, 20), QTime(10, 0)};
    const QDateTime now{QDate(2025, 3, 5), QTime(16, 45)};
    SalesService sales;
    User* admin = nullptr;
    User* manager = nullptr;
    User* clerk = nullptr;
    Product* shirt = nullptr;
    ProductVariant* shirtM = nullptr;
    Product* pen = nullptr;
    ProductVariant* penBlue = nullptr;
    Product* rice = nullptr;
    ProductVariant* riceBag = nullptr;
    Sale* sale = nullptr;
    SaleLine* shirtLine = nullptr;
    SaleLine* penLine = nullptr;
    SaleLine* riceLine = nullptr;
};

} // namespace

TEST_F(ReturnsTest, RefusalsComeInOrderWithTheirSentence) {
    ASSERT_DOUBLE_EQ(shirtLine->netAmount(), 100);
    ASSERT_DOUBLE_EQ(shirtLine->taxAmount(), 15);
    // Uses up the rice line before the cases run, so that the last case has a line with nothing
    // left. This is also the single return counted at the end.
    returnOf({{riceLine->id(), 2, false}});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case {
        const char* what;
        std::vector<ReturnRequestLine> request;
        QString reason;
        const User* by;
        ReturnError::Kind kind;
        QString sentence;
    };
    const QString onlyAdmins = "Only an admin or manager can process returns.";
    const QString howMany = "Enter how many of each item came back.";
    // Several cases break more than one rule to pin which check wins: permission before
    // quantities, quantities before the reason. NaN counts as nothing entered, while infinity
    // counts as too many. Repeated ids are added up even when their damaged flags differ, so 2 + 2
    // shirts exceeds the 3 sold.
    const std::vector<Case> cases = {
        {"nobody signed in, nothing entered", {}, "", nullptr, ReturnError::Kind::notAllowed, onlyAdmins},
        {"a clerk", {{shirtLine->id(), 1, false}}, "Faulty", clerk, ReturnError::Kind::notAllowed, onlyAdmins},
        {"every quantity 0 or below, no reason either", {{shirtLine->id(), 0, false}, {penLine->id(), -1, false}}, "",
         admin, ReturnError::Kind::nothingToReturn, howMany},
        {"a quantity that is not a number", {{shirtLine->id(), nan, false}}, "Faulty", admin,
         ReturnError::Kind::nothingToReturn, howMany},
        {"a reason of white space only", {{shirtLine->id(), 1, false}}, "  \n\t ", admin,
         ReturnError::Kind::reasonRequired, "Enter why the goods came back."},
        {"a line of another sale", {{QUuid::createUuid(), 1, false}}, "Faulty", admin, ReturnError::Kind::nothingToReturn,
         howMany},
        {"more than was sold", {{shirtLine->id(), 3.001, false}}, "Faulty", admin, ReturnError::Kind::tooMany,
         "Only 3 of T-shirt (M) can still be returned on this sale."},
        {"an infinite quantity", {{penLine->id(), inf, false}}, "Faulty", admin, ReturnError::Kind::tooMany,
         "Only 4 of Pen can still be returned on this sale."},
        {"one line named twice, together too many", {{shirtLine->id(), 2, false}, {shirtLine->id(), 2, true}}, "Faulty",
         admin, ReturnError::Kind::tooMany, "Only 3 of T-shirt (M) can still be returned on this sale."},
        {"a line returned in full", {{shirtLine->id(), 1, false}, {riceLine->id(), 0.001, false}}, "Faulty", admin,
         ReturnError::Kind::tooMany, "Rice 5kg has already been returned in full."},
    };
    // Counted after the rice return, so any difference later could come only from a refused
    // request.
    const int movementsBefore = store->count<StockMovement>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            sales.processReturn(*sale, c.request, c.reason, PaymentMethod::cash, c.by, now);
            ADD_FAILURE() << "accepted";
        } catch (const ReturnError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.message(), c.sentence);
        }
    }
    // The last case pairs a valid shirt line with a refused rice line, so an unchanged count also
    // shows that a request is accepted or refused as a whole.
    EXPECT_EQ(store->count<SaleReturn>(), 1);
    EXPECT_EQ(store->count<StockMovement>(), movementsBefore);
    EXPECT_FALSE(store->hasChanges());
}

TEST_F(ReturnsTest, PartialReturnsTakeTheirShareAndTheLastTakesTheRest) {
    // The padded reason checks trimming: the stored reason, the movement note and the log entry
    // below all expect it without the spaces and newline.
    SaleReturn* first = returnOf({{shirtLine->id(), 1, false}, {penLine->id(), 1, false}}, "  Wrong size\n",
                                 PaymentMethod::mobileMoney);
    EXPECT_EQ(first->number(), "R-20250305-0001");
    EXPECT_EQ(first->sale(), sale);
    EXPECT_EQ(first->saleNumber(), sale->number());
    EXPECT_EQ(first->recordedAt(), now);
    EXPECT_EQ(first->reason(), "Wrong size");
    EXPECT_EQ(first->refundMethodRaw(), "mobileMoney");
    EXPECT_EQ(first->userName(), "Esi Owusu");
    const auto firstLines = first->sortedLines();
    ASSERT_EQ(firstLines.size(), 2u);
    // One shirt of three is 100 / 3 = 33.33 net and 15 / 3 = 5 tax. Net and tax are rounded
    // separately and then added, giving 38.33.
    EXPECT_DOUBLE_EQ(firstLines[0]->netAmount(), 33.33);
    EXPECT_DOUBLE_EQ(firstLines[0]->taxAmount(), 5);
    EXPECT_DOUBLE_EQ(firstLines[0]->total(), 38.33);
    EXPECT_EQ(firstLines[0]->taxComponentsRaw(), "VAT|0.15");
    EXPECT_DOUBLE_EQ(firstLines[0]->unitCost(), 22);
    EXPECT_EQ(firstLines[0]->sku(), "TSH-M");
    EXPECT_EQ(firstLines[0]->itemName(), "T-shirt (M)");
    EXPECT_TRUE(firstLines[0]->restocked());
    EXPECT_DOUBLE_EQ(firstLines[1]->netAmount(), 0.13);   // a share of 0.125 rounds away from zero
    EXPECT_DOUBLE_EQ(first->netTotal(), 33.46);
    EXPECT_DOUBLE_EQ(first->taxTotal(), 5);
    EXPECT_DOUBLE_EQ(first->total(), 38.46);
    EXPECT_EQ(sale->returnStatus(), "Part Returned");

    EXPECT_DOUBLE_EQ(shirtM->quantityOnHand(), 8);
    EXPECT_EQ(shirt->updatedAt(), now);
    const auto moved = returnMovements();
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_DOUBLE_EQ(moved[0]->quantityChange(), 1);
    EXPECT_DOUBLE_EQ(moved[0]->quantityBefore(), 7);
    EXPECT_DOUBLE_EQ(moved[0]->quantityAfter(), 8);
    EXPECT_EQ(moved[0]->timestamp(), now);
    EXPECT_EQ(moved[0]->note(), "Returned from " + sale->number() + ". Wrong size");
    EXPECT_EQ(moved[0]->reference(), "R-20250305-0001");
    EXPECT_EQ(moved[0]->userName(), "Esi Owusu");

    const ActivityEntry* entry = lastEntry();
    EXPECT_EQ(entry->kind(), ActivityKind::sales);
    EXPECT_EQ(entry->userName(), "Esi Owusu");
    EXPECT_EQ(entry->summary(), "Return R-20250305-0001 on sale " + sale->number() + " \u2014 \u20B538.46 refunded");
    // The counts are units, not lines: one shirt and one pen make 2.
    EXPECT_EQ(entry->details(), "2 item(s), 2 back in stock. Mobile Money. Wrong size");

    SaleReturn* second = returnOf({{shirtLine->id(), 2, false}, {penLine->id(), 3, false}});
    EXPECT_EQ(second->number(), "R-20250305-0002");
    const auto secondLines = second->sortedLines();
    // This return completes both lines, so each gets what is left instead of a rounded share: 100
    // - 33.33 = 66.67 for the shirts and 0.50 - 0.13 = 0.37 for the pens. Three pens by share
    // would be 0.375, and the parts could miss the amount paid.
    EXPECT_DOUBLE_EQ(secondLines[0]->netAmount(), 66.67);
    EXPECT_DOUBLE_EQ(secondLines[0]->taxAmount(), 10);
    EXPECT_DOUBLE_EQ(secondLines[0]->total(), 76.67);
    EXPECT_DOUBLE_EQ(secondLines[1]->netAmount(), 0.37);
    EXPECT_DOUBLE_EQ(firstLines[0]->total() + secondLines[0]->total(), shirtLine->lineTotal());
}

TEST_F(ReturnsTest, DamagedGoodsAndRemovedItemsAreRefundedButNotRestocked) {
    // Removing the variant clears the sale line's link to it, but the line itself stays and can
    // still be refunded.
    store->remove(riceBag);
    store->save();
    ASSERT_EQ(riceLine->variant(), nullptr);

    // The two shirt entries differ in their damaged flag, so they stay separate return lines, and
    // only the undamaged one reaches stock.
    SaleReturn* back = returnOf({{shirtLine->id(), 2, false}, {shirtLine->id(), 1, true}, {riceLine->id(), 2, false}},
                                "Torn seams", PaymentMethod::other);
    const auto lines = back->sortedLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0]->restocked());
    EXPECT_FALSE(lines[1]->restocked());
    EXPECT_FALSE(lines[2]->restocked());
    // The damaged unit completes the shirt line, so the shirts add up to what was paid for them.
    EXPECT_DOUBLE_EQ(lines[0]->total() + lines[1]->total(), 115);
    EXPECT_DOUBLE_EQ(lines[2]->total(), 10);
    EXPECT_DOUBLE_EQ(shirtM->quantityOnHand(), 9);
    EXPECT_EQ(returnMovements().size(), 1u);
    // The 3 damaged are one torn shirt plus the two bags of rice: units whose variant is gone are
    // counted with the damaged ones.
    EXPECT_EQ(lastEntry()->details(), "5 item(s), 2 back in stock, 3 damaged. Other. Torn seams");
}

TEST_F(ReturnsTest, ReturnLinesFollowTheRequestAndMergeRepeats) {
    // The zero entry is dropped without leaving a gap in the sort order, and the two pen entries
    // merge at the position of the first, ahead of the rice.
    SaleReturn* back = returnOf({{shirtLine->id(), 0, false},
                                 {penLine->id(), 2, false},
                                 {riceLine->id(), 1, false},
                                 {penLine->id(), 2, false}});
    const auto lines = back->sortedLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->saleLine(), penLine);
    EXPECT_EQ(lines[0]->sortOrder(), 0);
    EXPECT_DOUBLE_EQ(lines[0]->quantity(), 4);
    EXPECT_DOUBLE_EQ(lines[0]->netAmount(), 0.5);
    EXPECT_EQ(lines[1]->saleLine(), riceLine);
    EXPECT_EQ(lines[1]->sortOrder(), 1);
    EXPECT_DOUBLE_EQ(penBlue->quantityOnHand(), 10);
}

TEST_F(ReturnsTest, CompletingAReturnToleratesRoundingInTheQuantities) {
    // 3.00005 of the 3 left is within the tolerance: it completes the line and goes back into stock as typed.
    returnOf({{shirtLine->id(), 2, false}});
    SaleReturn* rest = returnOf({{shirtLine->id(), 1.00005, false}});
    EXPECT_DOUBLE_EQ(rest->sortedLines()[0]->quantity(), 1.00005);
    // Works out to 115 - 66.67 - 10 = 38.33. The outer rounding removes the floating-point residue
    // of the subtraction.
    EXPECT_DOUBLE_EQ(rest->total(), roundToCents(115 - roundToCents(100 * (2.0 / 3)) - 10));
    EXPECT_DOUBLE_EQ(shirtM->quantityOnHand(), 7 + 3.00005);

    // 0.8 sold, returned as 0.1 and then 0.7: the second completes the line and refunds exactly the rest.
    SaleDraft draft;
    draft.saleDate = now;
    draft.lines = {saleLine(riceBag, 0.8, 5)};
    Sale* loose = sales.record(draft, clerk, nullptr, now);
    SaleLine* sold = loose->sortedLines()[0];
    ASSERT_DOUBLE_EQ(sold->netAmount(), 4);
    const auto first = sales.processReturn(*loose, {{sold->id(), 0.1, false}}, "Spilled", PaymentMethod::cash, admin, now);
    // In binary floating point 0.1 + 0.7 falls just short of 0.8, so an exact comparison would
    // leave a tiny remainder and the sale would not count as fully returned.
    const auto second = sales.processReturn(*loose, {{sold->id(), 0.7, false}}, "Spilled", PaymentMethod::cash, admin, now);
    EXPECT_DOUBLE_EQ(first->total(), 0.5);
    EXPECT_DOUBLE_EQ(second->total(), 3.5);
    EXPECT_EQ(loose->returnStatus(), "Returned");
    try {
        sales.processReturn(*loose, {{sold->id(), 0.01, false}}, "Again", PaymentMethod::cash, admin, now);
        ADD_FAILURE() << "accepted";
    } catch (const ReturnError& e) {
        EXPECT_EQ(e.message(), "Rice 5kg has already been returned in full.");
    }
}

TEST_F(ReturnsTest, RefundsNeverExceedWhatWasPaid) {
    // 0.02 over 4 units: a quarter is 0.005, which rounds up to a cent each time.
    auto* gum = makeProduct("Gum", 0.005, 0);
    auto* gumPack = makeVariant(gum, "GUM", {}, 10);
    store->save();
    SaleDraft draft;
    draft.saleDate = now;
    draft.lines = {saleLine(gumPack, 4, 0.005)};
    Sale* tiny = sales.record(draft, clerk, nullptr, now);
    SaleLine* sold = tiny->sortedLines()[0];
    ASSERT_DOUBLE_EQ(sold->netAmount(), 0.02);
    double refunded = 0;
    for (int i = 0; i < 4; ++i)
        refunded += sales.processReturn(*tiny, {{sold->id(), 1, false}}, "Stale", PaymentMethod::cash, admin, now)->total();
    // Without a cap the four returns would give 0.04. Two cents use up the 0.02 paid, so the last
    // two returns refund 0.
    EXPECT_DOUBLE_EQ(refunded, 0.02);
    // The sum alone is not enough: 0.01 three times followed by -0.01 would also reach 0.02.
    for (const SaleReturn* r : tiny->returns()) EXPECT_GE(r->total(), 0);
}

TEST_F(ReturnsTest, AFailedSaveLeavesNoReturnBehind) {
    // Set after the fixture has saved its sale, so only the return's own writes fail.
    store->setFailStatement([] { return true; });
    EXPECT_THROW(returnOf({{shirtLine->id(), 1, false}}), StoreError);
    // The hook must be cleared before the return at the end of the test, which has to save
    // normally.
    store->setFailStatement({});
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(store->count<SaleReturn>(), 0);
    EXPECT_EQ(store->count<SaleReturnLine>(), 0);
    EXPECT_TRUE(returnMovements().empty());
    // The objects already in memory must be rolled back too: a leftover link or a raised quantity
    // would distort what can still be returned.
    EXPECT_TRUE(sale->returns().empty());
    EXPECT_TRUE(shirtLine->returnLines().empty());
    EXPECT_DOUBLE_EQ(shirtM->quantityOnHand(), 7);
    // The failed attempt used up no number, and the same request now goes through as the first
    // return of the day.
    EXPECT_EQ(returnOf({{shirtLine->id(), 1, false}})->number(), "R-20250305-0001");
}
