/*
 * Exercises SalesService on unsaved drafts: pricing, stock shortfalls, adding items, choosing the
 * stored date and the checks before a sale is recorded. The fixture fills a small shop with users,
 * two products and a customer, and each test builds a SaleDraft that refers to variants and
 * customers by ID, so a draft can outlive what it points to. The service looks those IDs up in the
 * store when it prices or validates. Validation reports the first problem it meets as a SaleError
 * with a kind, a sentence and, for missing stock, the shortfalls.
 */
#include "services/SaleDraft.h"

#include "models/Models.h"
#include "models/Sales.h"
#include "services/SalesService.h"
#include "support/ShopFixture.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>

using namespace vl;

namespace {

// GoogleTest builds a new fixture object for each test, so a test may change stock, prices or
// archive flags without affecting the others.
class SaleDraftTest : public vltest::ShopTest {
protected:
    // The service works on the same store the fixture fills, so changes made through the model
    // pointers are what it sees.
    SaleDraftTest() : sales(*store) {
        admin = makeUser("Ama Mensah", "admin");
        manager = makeUser("Esi Owusu", "manager");
        clerk = makeUser("Kofi Boateng", "clerk");
        // A role that is neither admin, manager nor clerk, used to show that an unknown role gets
        // no right to change prices.
        oddRole = makeUser("Yaw Odd", "cashier");
        retiredManager = makeUser("Kwame Old", "manager");
        // The role stays manager while the account is inactive, so a refusal of this approver can
        // only come from the inactive flag.
        retiredManager->setIsActive(false);

        // The 0% tax sits between two real ones, so leaving it out must not disturb the order of
        // the rest. The other rates add up to 20%.
        standard = makeTaxGroup("Standard", 0, {{"VAT", 0.15}, {"Tourism", 0.0}, {"NHIL", 0.025}, {"GETFund", 0.025}});
        auto* clothing = makeCategory("Clothing");

        shirt = makeProduct("T-shirt", 10, 6);
        shirt->setCategory(clothing);
        shirt->setTaxGroup(standard);
        // Four on hand at a price of 10; the stock and price cases below are built around these
        // two numbers.
        shirtM = makeVariant(shirt, "TSH-M", {"M"}, 4);

        // Rice gets no tax group, which makes it the untaxed item in the pricing test.
        rice = makeProduct("Rice 5kg", 5);
        // With no option values the item is named by its product alone, \"Rice 5kg\", whereas the
        // shirt reads \"T-shirt (M)\".
        riceBag = makeVariant(rice, "RICE", {}, 5);

        regular = store->create<Customer>("Adwoa Asante", false);
        store->insert(regular);
        // Saved here so that a test starts with no pending changes; the validation test relies on
        // that when it asks hasChanges at its end.
        store->save();
    }

    // Dates the draft at the fixture's now, so the future-date check passes unless a test changes
    // the date. Discounts and customer keep the defaults of SaleDraft.
    SaleDraft draftOf(std::vector<SaleDraft::Line> lines) const {
        SaleDraft d;
        d.saleDate = now;
        d.lines = std::move(lines);
        return d;
    }

    // A fixed clock in mid-afternoon, with days and hours free on both sides. The 250 milliseconds
    // let the date test tell a value passed through whole from one rebuilt to the second.
    const QDateTime now{QDate(2025, 3, 5), QTime(14, 30, 15, 250)};
    SalesService sales;
    User* admin = nullptr;
    User* manager = nullptr;
    User* clerk = nullptr;
    User* oddRole = nullptr;
    User* retiredManager = nullptr;
    TaxGroup* standard = nullptr;
    Product* shirt = nullptr;
    ProductVariant* shirtM = nullptr;
    Product* rice = nullptr;
    ProductVariant* riceBag = nullptr;
    Customer* regular = nullptr;
};

} // namespace

TEST_F(SaleDraftTest, PricesTheDraftWithEachProductsTaxGroup) {
    // Components come back in the tax group's order, with rates as fractions. A product without a
    // group and a null product both give an empty list.
    const std::vector<TaxComponent> taxes = SalesService::components(shirt);
    ASSERT_EQ(taxes.size(), 3u);   // the 0% tax is left out
    EXPECT_EQ(taxes[0], (TaxComponent{"VAT", 0.15}));
    EXPECT_EQ(taxes[2], (TaxComponent{"GETFund", 0.025}));
    EXPECT_TRUE(SalesService::components(rice).empty());
    EXPECT_TRUE(SalesService::components(nullptr).empty());

    SaleDraft::Line gone;
    // A fresh ID matches no variant in the store, as if the item had been deleted after it was put
    // on the draft.
    gone.variantID = QUuid::createUuid();
    gone.quantity = 1;
    gone.unitPrice = 3;
    SaleDraft draft = draftOf({saleLine(shirtM, 2, 10), saleLine(riceBag, 1, 5), gone});
    // The lines are worth 20, 5 and 3, so 2.8 is a tenth of the sale and the shares are 2, 0.5 and
    // 0.3. The total is then 28 - 2.8 + 3.6 = 28.8.
    draft.saleDiscount = 2.8;

    const SaleCalculator::Totals t = sales.totals(draft);
    ASSERT_EQ(t.lines.size(), 3u);
    EXPECT_DOUBLE_EQ(t.subtotal, 28);
    EXPECT_DOUBLE_EQ(t.lines[0].saleDiscountShare, 2);
    EXPECT_DOUBLE_EQ(t.lines[0].tax, 3.6);   // 20% on 18.00
    EXPECT_DOUBLE_EQ(t.lines[1].tax, 0);     // no tax group
    EXPECT_DOUBLE_EQ(t.lines[2].tax, 0);     // variant gone: untaxed
    EXPECT_DOUBLE_EQ(t.tax, 3.6);
    EXPECT_DOUBLE_EQ(t.total, 28.8);

    // Only the shirt is taxed, so its 3.6 is split by rate: 3.6 * 0.15 / 0.2 is 2.7, and the two
    // 2.5% taxes get 0.45 each.
    const auto pieces = sales.taxBreakdown(draft);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], (SaleCalculator::TaxPiece{"VAT (15%)", 2.7}));
    EXPECT_EQ(pieces[1], (SaleCalculator::TaxPiece{"NHIL (2.5%)", 0.45}));
    EXPECT_EQ(pieces[2], (SaleCalculator::TaxPiece{"GETFund (2.5%)", 0.45}));
    EXPECT_TRUE(sales.taxBreakdown(draftOf({saleLine(riceBag, 1, 5)})).empty());
}

TEST_F(SaleDraftTest, ShortfallsAddUpTheLinesOfOneVariant) {
    SaleDraft::Line gone;
    gone.variantID = QUuid::createUuid();
    gone.quantity = 100;
    // The shirt's lines are summed although their prices differ, 3 + 2 against 4 on hand. Rice
    // asks for exactly its 5 and is not short, and the unknown variant is left out despite its
    // quantity of 100.
    const auto shortBy = sales.shortfalls(draftOf({saleLine(shirtM, 3, 10), gone, saleLine(riceBag, 5, 5), saleLine(shirtM, 2, 9)}));
    ASSERT_EQ(shortBy.size(), 1u);
    EXPECT_EQ(shortBy[0].variantID, shirtM->id());
    EXPECT_DOUBLE_EQ(shortBy[0].wanted, 5);
    EXPECT_DOUBLE_EQ(shortBy[0].onHand, 4);
    EXPECT_EQ(shortBy[0].text(), "T-shirt (M): selling 5, 4 on hand");

    // Stock and quantities may be fractional, and the text shows the decimals without padding.
    shirtM->setQuantityOnHand(2.5);
    EXPECT_EQ(sales.shortfalls(draftOf({saleLine(shirtM, 3.25, 10)}))[0].text(), "T-shirt (M): selling 3.25, 2.5 on hand");
}

TEST_F(SaleDraftTest, AddingRaisesTheUntouchedLineOrAppendsOne) {
    SaleDraft draft = draftOf({});
    sales.add(*shirtM, draft);
    sales.add(*shirtM, draft);
    ASSERT_EQ(draft.lines.size(), 1u);
    EXPECT_DOUBLE_EQ(draft.lines[0].quantity, 2);
    EXPECT_DOUBLE_EQ(draft.lines[0].unitPrice, 10);
    EXPECT_EQ(draft.lines[0].variantID, shirtM->id());

    // An edited price no longer matches the product's 10, so the next add must start a new line
    // instead of selling another unit at 9.
    draft.lines[0].unitPrice = 9;
    sales.add(*shirtM, draft);
    ASSERT_EQ(draft.lines.size(), 2u);
    EXPECT_DOUBLE_EQ(draft.lines[1].quantity, 1);
    EXPECT_DOUBLE_EQ(draft.lines[1].unitPrice, 10);
    // Two lines may hold the same variant, so the line's own ID is what tells them apart.
    EXPECT_NE(draft.lines[1].id, draft.lines[0].id);

    // The second line now differs in two ways, by its discount and by the new price of 12.5, so
    // neither existing line can take the unit.
    draft.lines[1].lineDiscount = 1;
    shirtM->setPriceOverride(12.5);
    sales.add(*shirtM, draft);
    ASSERT_EQ(draft.lines.size(), 3u);
    EXPECT_DOUBLE_EQ(draft.lines[2].unitPrice, 12.5);
}

TEST_F(SaleDraftTest, ASaleDayIsStoredAtTheRecordingTimeOfDay) {
    // For the current day the result is now itself, milliseconds included, whatever time the
    // chosen value carries, even one later than now.
    EXPECT_EQ(SalesService::saleDate(QDateTime(now.date(), QTime(0, 0)), now), now);
    EXPECT_EQ(SalesService::saleDate(QDateTime(now.date(), QTime(23, 59, 59)), now), now);
    // An earlier day keeps its date and takes the time of day from now, cut to whole seconds:
    // 09:00 becomes 14:30:15, without the 250 milliseconds.
    EXPECT_EQ(SalesService::saleDate(QDateTime(QDate(2025, 2, 26), QTime(9, 0)), now),
              QDateTime(QDate(2025, 2, 26), QTime(14, 30, 15)));
    // An invalid date stays invalid and is not replaced by now.
    EXPECT_EQ(SalesService::saleDate(QDateTime(), now), QDateTime());
}

// Runs where the time zone changes its clocks (VELMORA_TEST_TZ=America/New_York, for one).
TEST_F(SaleDraftTest, ASaleDayAcrossAClockChange) {
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // One calendar year is enough to meet both the forward and the backward change in zones that
    // have them.
    const auto changes = zone.transitions(QDate(2025, 1, 1).startOfDay(), QDate(2026, 1, 1).startOfDay());
    if (changes.isEmpty()) GTEST_SKIP() << "no clock changes in this time zone";
    for (const QTimeZone::OffsetData& change : changes) {
        const int before = zone.offsetFromUtc(change.atUtc.addSecs(-1));
        // Positive when clocks jump forward and an hour is skipped, negative when they go back and
        // an hour is repeated.
        const int shift = change.offsetFromUtc - before;
        const QDate day = change.atUtc.toLocalTime().date();
        // A wall-clock time halfway through the hour that is skipped or repeated.
        const QTime wall = change.atUtc.toUTC().addSecs(shift > 0 ? before : change.offsetFromUtc).time();
        // In New York in 2025 the March jump starts at 02:00 and gives 02:30, which does not exist
        // that day. The November change repeats the hour from 01:00 and gives 01:30, which occurs
        // twice.
        const QTime wanted = wall.addSecs(std::abs(shift) / 2);
        // Recording happens three days later so that the chosen day counts as a past one; on the
        // same day saleDate would simply return now. The noon passed below is discarded in favour
        // of this time.
        const QDateTime now(day.addDays(3), wanted);
        const QDateTime got = SalesService::saleDate(QDateTime(day, QTime(12, 0)), now);
        SCOPED_TRACE(qPrintable(day.toString(Qt::ISODate)));
        if (shift > 0) EXPECT_EQ(got, change.atUtc);                         // the first moment after the jump
        else EXPECT_EQ(got, change.atUtc.addSecs(shift / 2));                // the first of the two
    }
}

// Several drafts are wrong in two ways at once, and the expected kind then fixes which check comes
// first. Reordering the checks in validate can therefore fail a case even when each check still
// works alone.
TEST_F(SaleDraftTest, ChecksRefuseInOrderWithTheirSentence) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto* archivedShirt = makeVariant(shirt, "TSH-OLD", {"XS"}, 10);
    archivedShirt->setIsArchived(true);
    auto* oldSoap = store->create<Product>("Old soap");
    store->insert(oldSoap);
    // The variant itself is not archived, only its product, and that alone must block the sale.
    auto* oldSoapBar = makeVariant(oldSoap, "SOAP", {}, 10);
    oldSoap->setIsArchived(true);
    auto* gone = store->create<Customer>("Gone", false);
    store->insert(gone);
    auto* archivedCustomer = store->create<Customer>("Yaa Archived", false);
    archivedCustomer->setIsArchived(true);
    store->insert(archivedCustomer);
    store->save();
    // The ID is read before the removal, since the object must not be used once it has been
    // removed and saved.
    const QUuid goneID = gone->id();
    store->remove(gone);
    store->save();

    using Edit = std::function<void(SaleDraft&)>;
    struct Case {
        const char* what;
        // Changes a draft that would pass as it stands, so the refusal comes from the edit or from
        // the people named in the case.
        Edit edit;
        const User* by;
        const User* approver;
        // Empty braces in the table mean no error is expected, and the sentence is then not looked
        // at.
        std::optional<SaleError::Kind> kind;   // none: the draft passes
        QString sentence;
    };
    const QString tee = "T-shirt (M)";
    // Dates are compared by day: with now at 14:30, 23:59 today passes and midnight tomorrow does
    // not. A clerk's price may be off by a fraction of a cent, so 10.003 passes and 10.01 is
    // refused. Missing stock needs a named approver even when an admin sells, and the approver's
    // role and active flag matter only when stock is short. Shortfalls are listed in the order the
    // variants first appear on the draft.
    const std::vector<Case> cases = {
        {"nobody signed in", [](SaleDraft& d) { d.lines.clear(); }, nullptr, nullptr, SaleError::Kind::notAllowed,
         "Your role can't do that. Ask an admin or manager."},
        {"no lines", [](SaleDraft& d) { d.lines.clear(); }, clerk, nullptr, SaleError::Kind::noLines,
         "Add at least one item to the sale."},
        {"tomorrow at midnight", [&](SaleDraft& d) { d.saleDate = QDateTime(now.date().addDays(1), QTime(0, 0)); }, clerk,
         nullptr, SaleError::Kind::futureDate, "A sale can't be dated in the future. Choose today or an earlier day."},
        {"later today", [&](SaleDraft& d) { d.saleDate = QDateTime(now.date(), QTime(23, 59)); }, clerk, nullptr, {}, {}},
        {"yesterday", [&](SaleDraft& d) { d.saleDate = now.addDays(-1); }, clerk, nullptr, {}, {}},
        {"a customer deleted since", [&](SaleDraft& d) { d.customerID = goneID; }, clerk, nullptr,
         SaleError::Kind::missingCustomer, "The customer on this sale no longer exists. Choose them again."},
        {"an archived customer", [&](SaleDraft& d) { d.customerID = archivedCustomer->id(); }, clerk, nullptr,
         SaleError::Kind::customerArchived, "Yaa Archived is archived. Restore them in Customers before selling to them."},
        {"a saved customer", [&](SaleDraft& d) { d.customerID = regular->id(); }, clerk, nullptr, {}, {}},
        {"an item deleted since",
         [](SaleDraft& d) {
             d.lines[0].variantID = QUuid::createUuid();
             // The quantity is bad as well, to show that a missing item is reported before its
             // quantity is looked at.
             d.lines[0].quantity = 0;
         },
         clerk, nullptr, SaleError::Kind::missingItem, "An item on this sale no longer exists. Remove it and add it again."},
        {"an archived variant", [&](SaleDraft& d) { d.lines[0] = saleLine(archivedShirt, 0, 10); }, clerk, nullptr,
         SaleError::Kind::archived, "T-shirt (XS) is archived. Restore it before selling it."},
        {"a variant of an archived product, before a later bad line",
         [&](SaleDraft& d) { d.lines = {saleLine(oldSoapBar, 1, 0), saleLine(shirtM, 0, 10)}; }, clerk, nullptr,
         SaleError::Kind::archived, "Old soap is archived. Restore it before selling it."},
        {"quantity 0", [](SaleDraft& d) { d.lines[0].quantity = 0; }, clerk, nullptr, SaleError::Kind::badQuantity,
         "Enter a quantity greater than zero for " + tee + "."},
        {"negative quantity", [](SaleDraft& d) { d.lines[0].quantity = -1; }, clerk, nullptr, SaleError::Kind::badQuantity,
         "Enter a quantity greater than zero for " + tee + "."},
        {"quantity not a number", [&](SaleDraft& d) { d.lines[0].quantity = nan; }, clerk, nullptr,
         SaleError::Kind::badQuantity, "Enter a quantity greater than zero for " + tee + "."},
        {"infinite quantity", [&](SaleDraft& d) { d.lines[0].quantity = inf; }, admin, admin, SaleError::Kind::badQuantity,
         "Enter a quantity greater than zero for " + tee + "."},
        {"negative price", [](SaleDraft& d) { d.lines[0].unitPrice = -1; }, manager, nullptr, SaleError::Kind::badPrice,
         "The price of " + tee + " can't be negative."},
        {"price not a number", [&](SaleDraft& d) { d.lines[0].unitPrice = nan; }, manager, nullptr,
         SaleError::Kind::badPrice, "The price of " + tee + " can't be negative."},
        {"infinite price", [&](SaleDraft& d) { d.lines[0].unitPrice = inf; }, manager, nullptr, SaleError::Kind::badPrice,
         "The price of " + tee + " can't be negative."},
        {"a clerk within the price tolerance", [](SaleDraft& d) { d.lines[0].unitPrice = 10.003; }, clerk, nullptr, {}, {}},
        {"a clerk changing the price", [](SaleDraft& d) { d.lines[0].unitPrice = 10.01; }, clerk, nullptr,
         SaleError::Kind::priceChangeNotAllowed,
         "Only an admin or manager can change the price of " + tee +
             ". Put it back to the product's price, or ask them to record the sale."},
        {"an unknown role changing the price", [](SaleDraft& d) { d.lines[0].unitPrice = 0; }, oddRole, nullptr,
         SaleError::Kind::priceChangeNotAllowed,
         "Only an admin or manager can change the price of " + tee +
             ". Put it back to the product's price, or ask them to record the sale."},
        {"a manager changing the price", [](SaleDraft& d) { d.lines[0].unitPrice = 0; }, manager, nullptr, {}, {}},
        {"a line discount of the whole line", [](SaleDraft& d) { d.lines[0] = {d.lines[0].id, d.lines[0].variantID, 2, 5, 10}; },
         manager, nullptr, {}, {}},
        {"a line discount above the line", [](SaleDraft& d) { d.lines[0] = {d.lines[0].id, d.lines[0].variantID, 2, 5, 10.01}; },
         manager, nullptr, SaleError::Kind::lineDiscountTooBig, "The discount on " + tee + " is more than the line is worth."},
        {"a negative line discount", [](SaleDraft& d) { d.lines[0].lineDiscount = -0.01; }, clerk, nullptr,
         SaleError::Kind::lineDiscountTooBig, "The discount on " + tee + " is more than the line is worth."},
        {"a line discount not a number", [&](SaleDraft& d) { d.lines[0].lineDiscount = nan; }, clerk, nullptr,
         SaleError::Kind::lineDiscountTooBig, "The discount on " + tee + " is more than the line is worth."},
        {"a sale discount of the whole sale",
         [](SaleDraft& d) {
             d.lines[0].lineDiscount = 2;
             // The shirt at 10 less its own discount of 2 is worth 8, and the extra 0.0005 falls
             // within the tolerance.
             d.saleDiscount = 8.0005;
         },
         clerk, nullptr, {}, {}},
        {"a sale discount above the sale",
         [](SaleDraft& d) {
             d.lines[0].lineDiscount = 2;
             // A whole cent above the remaining 8 is past the tolerance and is refused.
             d.saleDiscount = 8.01;
         },
         clerk, nullptr, SaleError::Kind::saleDiscountTooBig, "The sale discount is more than the sale is worth."},
        {"a negative sale discount", [](SaleDraft& d) { d.saleDiscount = -1; }, clerk, nullptr,
         SaleError::Kind::saleDiscountTooBig, "The sale discount is more than the sale is worth."},
        {"an infinite sale discount", [&](SaleDraft& d) { d.saleDiscount = inf; }, clerk, nullptr,
         SaleError::Kind::saleDiscountTooBig, "The sale discount is more than the sale is worth."},
        {"as much as is on hand", [&](SaleDraft& d) { d.lines = {saleLine(shirtM, 4, 10), saleLine(riceBag, 5, 5)}; }, clerk,
         nullptr, {}, {}},
        {"beyond stock without approval",
         [&](SaleDraft& d) { d.lines = {saleLine(riceBag, 6, 5), saleLine(shirtM, 3, 10), saleLine(shirtM, 2, 10)}; }, admin, nullptr,
         SaleError::Kind::needsApproval,
         "There isn't enough stock for this sale \u2014 Rice 5kg: selling 6, 5 on hand; T-shirt (M): selling 5, 4 on "
         "hand. An admin or manager must approve with their PIN."},
        {"beyond stock approved by an inactive manager", [&](SaleDraft& d) { d.lines[0].quantity = 5; }, clerk,
         retiredManager, SaleError::Kind::approverNotAllowed, "Only an admin or manager can approve selling beyond stock."},
        {"beyond stock approved by a clerk", [&](SaleDraft& d) { d.lines[0].quantity = 5; }, clerk, clerk,
         SaleError::Kind::approverNotAllowed, "Only an admin or manager can approve selling beyond stock."},
        {"beyond stock approved by a manager", [&](SaleDraft& d) { d.lines[0].quantity = 5; }, clerk, manager, {}, {}},
        {"an inactive approver is not asked for within stock", [](SaleDraft&) {}, clerk, retiredManager, {}, {}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new draft of one shirt at its list price, within stock, so no
        // edit carries over to the next case.
        SaleDraft draft = draftOf({saleLine(shirtM, 1, 10)});
        c.edit(draft);
        if (!c.kind) {
            EXPECT_NO_THROW(sales.validate(draft, c.by, c.approver, now));
            continue;
        }
        try {
            sales.validate(draft, c.by, c.approver, now);
            // Reached only if validate did not throw. It records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "passed";
        } catch (const SaleError& e) {
            EXPECT_EQ(e.kind(), *c.kind);
            EXPECT_EQ(e.message(), c.sentence);
        }
    }
    // Validation must only read: after all the cases, passed or refused, the store has nothing
    // waiting to be saved.
    EXPECT_FALSE(store->hasChanges());
}

TEST_F(SaleDraftTest, NeedsApprovalCarriesTheShortfalls) {
    try {
        sales.validate(draftOf({saleLine(shirtM, 6, 10)}), clerk, nullptr, now);
        FAIL();
    } catch (const SaleError& e) {
        ASSERT_EQ(e.shortfalls().size(), 1u);
        // The initializer gives the amount on hand before the amount wanted, 4 and then 6, the
        // reverse of the sentence shown to the user.
        EXPECT_EQ(e.shortfalls()[0], (StockShortfall{shirtM->id(), "T-shirt (M)", 4, 6}));
        // Equality with an error built from the same shortfalls lets callers compare whole errors
        // instead of picking out fields.
        EXPECT_EQ(e, SaleError::needsApproval({{shirtM->id(), "T-shirt (M)", 4, 6}}));
    }
}
