/*
 * Checks the recording of a sale from a draft: the sale with its lines, the stock movements, the
 * new stock levels and the activity entry come out of one call and are saved together or not at
 * all. The fixture saves two users, a taxed shirt with 4 in stock, an untaxed rice with 5 and one
 * customer. The tests then pass drafts to the service together with a fixed moment, so that
 * numbers and dates can be compared exactly. Numbering per day, approval for selling beyond stock
 * and backdating have tests of their own.
 */
#include "services/SalesService.h"

#include "models/Models.h"
#include "models/Sales.h"
#include "services/ReceiptDocument.h"
#include "support/ShopFixture.h"

#include <gtest/gtest.h>

using namespace vl;

namespace {

// The service works on the base fixture's store, which exists by the time this constructor runs.
// Everything is saved at the end, so that a rollback in a test or a failed recording does not take
// the fixture's own records away.
class SalesServiceTest : public vltest::ShopTest {
protected:
    SalesServiceTest() : sales(*store) {
        manager = makeUser("Esi Owusu", "manager");
        clerk = makeUser("Kofi Boateng", "clerk");

        // The three rates add up to 0.2, the rate behind the shirt's tax: 18.05 x 0.2 = 3.61.
        auto* standard = makeTaxGroup("Standard", 0, {{"VAT", 0.15}, {"NHIL", 0.025}, {"GETFund", 0.025}});
        auto* clothing = makeCategory("Clothing");

        shirt = makeProduct("T-shirt", 10, 6.25);
        shirt->setCategory(clothing);
        shirt->setTaxGroup(standard);
        shirtM = makeVariant(shirt, "TSH-M-RED", {"M", "Red"}, 4);

        rice = makeProduct("Rice 5kg", 5);
        riceBag = makeVariant(rice, "RICE", {}, 5);

        regular = store->create<Customer>("Adwoa Asante", false);
        regular->setPhone("024 555 0101");
        store->insert(regular);
        store->save();
    }

    SaleDraft draftOf(std::vector<SaleDraft::Line> lines) const {
        SaleDraft d;
        d.saleDate = now;
        d.lines = std::move(lines);
        return d;
    }
    // Puts in a bare sale and leaves it unsaved, so a rollback takes it out again.
    void addSaleNumbered(const QString& number) {
        store->insert(store->create<Sale>(number));
    }
    std::vector<StockMovement*> movements() { return store->fetch<StockMovement>(); }
    std::vector<ActivityEntry*> entries() { return store->fetch<ActivityEntry>(); }

    const QDateTime now{QDate(2025, 3, 5), QTime(14, 30, 15)};
    SalesService sales;
    User* manager = nullptr;
    User* clerk = nullptr;
    Product* shirt = nullptr;
    ProductVariant* shirtM = nullptr;
    Product* rice = nullptr;
    ProductVariant* riceBag = nullptr;
    Customer* regular = nullptr;
};

} // namespace

// Shirts come to 2 x 10 - 1 = 19 and rice to 5. The sale discount of 1.2 is split in that
// proportion: 1.2 x 19 / 24 = 0.95, and 0.25. The total is 18.05 + 4.75 net plus 3.61 tax = 26.41,
// while the subtotal of 25 is taken before both discounts.
TEST_F(SalesServiceTest, RecordsTheSaleWithItsLinesMovementsAndEntry) {
    SaleDraft draft = draftOf({saleLine(shirtM, 2, 10, 1), saleLine(riceBag, 1, 5)});
    draft.channel = SaleChannel::phone;
    draft.paymentMethod = PaymentMethod::mobileMoney;
    draft.customerID = regular->id();
    // The linked customer's stored name replaces this typed one, and with no phone typed the
    // customer's own is used.
    draft.customerName = "adwoa";
    draft.note = "  Deliver on Friday \n";
    draft.saleDiscount = 1.2;
    // A minute after the draft's own time: the sale must carry the moment of recording.
    const QDateTime later = now.addSecs(60);

    Sale* sale = sales.record(draft, clerk, nullptr, later);
    ASSERT_NE(sale, nullptr);
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(sale->number(), "S-20250305-0001");
    EXPECT_EQ(sale->saleDate(), later);
    EXPECT_EQ(sale->recordedAt(), later);
    EXPECT_EQ(sale->channelRaw(), "phone");
    EXPECT_EQ(sale->paymentMethodRaw(), "mobileMoney");
    EXPECT_EQ(sale->customer(), regular);
    EXPECT_EQ(sale->customerName(), "Adwoa Asante");
    EXPECT_EQ(sale->customerPhone(), "024 555 0101");
    EXPECT_EQ(sale->note(), "Deliver on Friday");
    EXPECT_DOUBLE_EQ(sale->subtotal(), 25);
    EXPECT_DOUBLE_EQ(sale->lineDiscountTotal(), 1);
    EXPECT_DOUBLE_EQ(sale->saleDiscount(), 1.2);
    EXPECT_DOUBLE_EQ(sale->taxTotal(), 3.61);
    EXPECT_DOUBLE_EQ(sale->total(), 26.41);
    EXPECT_EQ(sale->userName(), "Kofi Boateng");
    EXPECT_EQ(sale->overrideApprovedBy(), "");

    const auto lines = sale->sortedLines();
    ASSERT_EQ(lines.size(), 2u);
    const SaleLine* first = lines[0];
    EXPECT_EQ(first->variant(), shirtM);
    EXPECT_EQ(first->productID(), shirt->id());
    EXPECT_EQ(first->variantID(), shirtM->id());
    EXPECT_EQ(first->productName(), "T-shirt");
    EXPECT_EQ(first->variantLabel(), "M / Red");
    EXPECT_EQ(first->sku(), "TSH-M-RED");
    EXPECT_EQ(first->categoryName(), "Clothing");
    EXPECT_DOUBLE_EQ(first->quantity(), 2);
    EXPECT_DOUBLE_EQ(first->unitPrice(), 10);
    EXPECT_DOUBLE_EQ(first->lineDiscount(), 1);
    EXPECT_DOUBLE_EQ(first->saleDiscountShare(), 0.95);
    EXPECT_DOUBLE_EQ(first->netAmount(), 18.05);
    EXPECT_DOUBLE_EQ(first->taxAmount(), 3.61);
    EXPECT_DOUBLE_EQ(first->lineTotal(), 21.66);
    EXPECT_EQ(first->taxComponentsRaw(), "VAT|0.15;NHIL|0.025;GETFund|0.025");
    EXPECT_DOUBLE_EQ(first->unitCost(), 6.25);
    EXPECT_EQ(lines[1]->sortOrder(), 1);
    EXPECT_EQ(lines[1]->categoryName(), "");
    EXPECT_EQ(lines[1]->taxComponentsRaw(), "");
    EXPECT_DOUBLE_EQ(lines[1]->taxAmount(), 0);
    EXPECT_DOUBLE_EQ(lines[1]->saleDiscountShare(), 0.25);

    EXPECT_DOUBLE_EQ(shirtM->quantityOnHand(), 2);
    EXPECT_DOUBLE_EQ(riceBag->quantityOnHand(), 4);
    EXPECT_EQ(shirt->updatedAt(), later);

    const auto moved = movements();
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0]->type(), MovementType::sale);
    EXPECT_EQ(moved[0]->variant(), shirtM);
    // Stock leaves as a negative change, and before plus change gives after: 4 - 2 = 2.
    EXPECT_DOUBLE_EQ(moved[0]->quantityChange(), -2);
    EXPECT_DOUBLE_EQ(moved[0]->quantityBefore(), 4);
    EXPECT_DOUBLE_EQ(moved[0]->quantityAfter(), 2);
    EXPECT_EQ(moved[0]->timestamp(), later);
    EXPECT_EQ(moved[0]->reference(), "S-20250305-0001");
    EXPECT_EQ(moved[0]->note(), "");
    EXPECT_EQ(moved[0]->userName(), "Kofi Boateng");
    EXPECT_FALSE(moved[0]->adjustmentReasonRaw().has_value());
    EXPECT_FALSE(moved[0]->unitCost().has_value());
    EXPECT_EQ(moved[0]->sku(), "TSH-M-RED");

    const auto logged = entries();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]->kind(), ActivityKind::sales);
    EXPECT_EQ(logged[0]->userName(), "Kofi Boateng");
    EXPECT_EQ(logged[0]->timestamp(), later);
    EXPECT_EQ(logged[0]->summary(), "Recorded sale S-20250305-0001 \u2014 \u20B526.41");
    // Items are the quantities added up, 2 + 1, not the number of lines.
    EXPECT_EQ(logged[0]->details(), "2 lines, 3 item(s), Mobile Money, Phone Order, customer Adwoa Asante");

    // Saved for real: the file reads the same.
    store.reset();
    // The old store is closed first. Objects fetched from it, and the service built on it, are not
    // used from here on.
    store = Store::open(dir.file("inventory.store"));
    const auto reread = store->fetch<Sale>();
    ASSERT_EQ(reread.size(), 1u);
    EXPECT_EQ(reread[0]->lines().size(), 2u);
    EXPECT_EQ(store->count<StockMovement>(), 2);
}

// The counter runs apart for each prefix and each day. A return that is inserted but not yet saved
// already moves the next R number on, and leaves the S numbers alone.
TEST_F(SalesServiceTest, NumbersCountPerPrefixAndDay) {
    const QDateTime march5 = now;
    const QDateTime march6 = now.addDays(1);
    EXPECT_EQ(sales.record(draftOf({saleLine(riceBag, 1, 5)}), clerk, nullptr, march5)->number(), "S-20250305-0001");
    EXPECT_EQ(sales.record(draftOf({saleLine(riceBag, 1, 5)}), clerk, nullptr, march5)->number(), "S-20250305-0002");
    EXPECT_EQ(sales.nextNumber("R", march5), "R-20250305-0001");
    EXPECT_EQ(sales.nextNumber("S", march6), "S-20250306-0001");
    auto* saleReturn = store->create<SaleReturn>("R-20250305-0001");
    store->insert(saleReturn);
    EXPECT_EQ(sales.nextNumber("R", march5), "R-20250305-0002");
    EXPECT_EQ(sales.nextNumber("S", march5), "S-20250305-0003");
    // The service remembers the day's largest counter only while nothing else changes the sales.
    addSaleNumbered("S-20250305-0040");
    // Sale 40 went in without the service, so a remembered counter of 2 must be dropped: the next
    // number is 41, and the one after it 42.
    EXPECT_EQ(sales.record(draftOf({saleLine(riceBag, 1, 5)}), clerk, nullptr, march5)->number(), "S-20250305-0041");
    EXPECT_EQ(sales.record(draftOf({saleLine(riceBag, 1, 5)}), clerk, nullptr, march5)->number(), "S-20250305-0042");

    struct Case {
        const char* what;
        QStringList stored;
        QString next;
    };
    // The next number is the largest readable counter after prefix and day, plus one, padded to
    // four digits: 9 and 12 give 0013, and 9999 gives 10000.
    const std::vector<Case> cases = {
        {"the largest decides, not the count", {"S-20250307-0009", "S-20250307-0012"}, "S-20250307-0013"},
        {"a rest that is no number is passed over", {"S-20250307-0003", "S-20250307-12a", "S-20250307-", "S-20250307- 7"},
         "S-20250307-0004"},
        {"past 9999 the counter grows", {"S-20250307-9999"}, "S-20250307-10000"},
        {"and keeps following the largest", {"S-20250307-10000", "S-20250307-0005"}, "S-20250307-10001"},
        {"a signed rest reads as a number", {"S-20250307-+0041"}, "S-20250307-0042"},
        {"a rest too long for a counter is passed over", {"S-20250307-0002", "S-20250307-99999999999999999999"},
         "S-20250307-0003"},
        {"eighteen digits still count", {"S-20250307-100000000000000000"}, "S-20250307-100000000000000001"},
        {"counters below 1 start again from 1", {"S-20250307--0005"}, "S-20250307-0001"},
        {"other days and prefixes do not count", {"S-20250306-0050", "X-20250307-0050", "S-202503070-0050"},
         "S-20250307-0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& n : c.stored) addSaleNumbered(n);
        EXPECT_EQ(sales.nextNumber("S", QDateTime(QDate(2025, 3, 7), QTime(9, 0))), c.next);
        // Takes out this case's sales, so that the next case starts with none on 7 March.
        store->rollback();
    }
}

// Each line of 3 fits the 4 in stock, but together they sell 6, so the check has to add up the
// lines of one variant. Refused, the draft leaves no trace; approved, the stock goes from 4 to 1
// to -2.
TEST_F(SalesServiceTest, SellingBeyondStockNeedsAnApproverAndLogsThem) {
    const SaleDraft draft = draftOf({saleLine(shirtM, 3, 10), saleLine(shirtM, 3, 10)});
    EXPECT_THROW(sales.record(draft, clerk, nullptr, now), SaleError);
    EXPECT_EQ(store->count<Sale>(), 0);
    EXPECT_FALSE(store->hasChanges());

    Sale* sale = sales.record(draft, clerk, manager, now);
    EXPECT_EQ(sale->overrideApprovedBy(), "Esi Owusu");
    EXPECT_EQ(sale->userName(), "Kofi Boateng");
    EXPECT_DOUBLE_EQ(shirtM->quantityOnHand(), -2);
    const auto moved = movements();
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_DOUBLE_EQ(moved[1]->quantityBefore(), 1);
    EXPECT_DOUBLE_EQ(moved[1]->quantityAfter(), -2);
    // Both movements carry the note, also the first, which on its own stayed within stock.
    for (const StockMovement* m : moved) EXPECT_EQ(m->note(), "Beyond stock, approved by Esi Owusu");

    const auto logged = entries();
    // The override gets an entry of its own after the sale's. Its user is still the clerk; the
    // approver is named in the text.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_TRUE(logged[0]->summary().startsWith("Recorded sale S-20250305-0001"));
    EXPECT_EQ(logged[1]->summary(), "Sold beyond stock on S-20250305-0001, approved by Esi Owusu");
    EXPECT_EQ(logged[1]->details(), "T-shirt (M / Red): selling 6, 4 on hand");
    EXPECT_EQ(logged[1]->userName(), "Kofi Boateng");
    EXPECT_EQ(logged[1]->kind(), ActivityKind::sales);

    // Within stock, an approver passed along is not recorded.
    EXPECT_EQ(sales.record(draftOf({saleLine(riceBag, 1, 5)}), clerk, manager, now)->overrideApprovedBy(), "");
}

// The day comes from the draft and the time of day from the moment of recording, so 08:00 gives
// way to 14:30:15. The number, recordedAt and the movement use the recording day. Selling 5 shirts
// with 4 in stock adds the approval, so both parts of the note appear, the date first.
TEST_F(SalesServiceTest, ABackdatedSaleIsNumberedAndMovedOnTheRecordingDay) {
    SaleDraft draft = draftOf({saleLine(shirtM, 5, 10)});
    const QDate threeDaysBack = now.date().addDays(-3);
    draft.saleDate = QDateTime(threeDaysBack, QTime(8, 0));
    // With no customer ID the typed name and phone are used, trimmed, and no customer record is
    // linked.
    draft.customerName = "  Walk-in Ama ";
    draft.customerPhone = " 020 111 2222 ";
    draft.paymentMethod = PaymentMethod::cheque;
    draft.channel = SaleChannel::wholesale;

    Sale* sale = sales.record(draft, clerk, manager, now);
    EXPECT_EQ(sale->number(), "S-20250305-0001");
    EXPECT_EQ(sale->saleDate(), QDateTime(threeDaysBack, now.time()));
    EXPECT_EQ(sale->recordedAt(), now);
    EXPECT_TRUE(sale->isBackdated());
    EXPECT_EQ(sale->customer(), nullptr);
    EXPECT_EQ(sale->customerName(), "Walk-in Ama");
    EXPECT_EQ(sale->customerPhone(), "020 111 2222");

    const QString dated = ReceiptDocument::dateText(threeDaysBack);
    const auto moved = movements();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0]->timestamp(), now);
    EXPECT_EQ(moved[0]->note(), "Sale dated " + dated + ". Beyond stock, approved by Esi Owusu");
    EXPECT_EQ(entries()[0]->details(), "1 line, 5 item(s), Cheque, Wholesale, dated " + dated + ", customer Walk-in Ama");
}

// Name and phone are settled separately: the name comes from the linked customer, the phone from
// the draft because one was typed.
TEST_F(SalesServiceTest, ATypedPhoneWinsOverTheCustomersOwn) {
    SaleDraft draft = draftOf({saleLine(riceBag, 1.5, 5)});
    draft.customerID = regular->id();
    draft.customerPhone = "055 000 1111";
    Sale* sale = sales.record(draft, clerk, nullptr, now);
    EXPECT_EQ(sale->customerName(), "Adwoa Asante");
    EXPECT_EQ(sale->customerPhone(), "055 000 1111");
    EXPECT_EQ(entries()[0]->details(), "1 line, 1.5 item(s), Cash, Counter, customer Adwoa Asante");
}

// Components are stored as name|rate joined by semicolons, so those two characters inside a name
// would break reading them back. They become a slash and a comma, and the tax is unaffected: 5 x
// 0.05 = 0.25.
TEST_F(SalesServiceTest, TaxNamesKeepTheirEncodingSafe) {
    auto* odd = store->create<TaxGroup>("Odd", 1);
    store->insert(odd);
    auto* tax = store->create<Tax>("Levy|A;B", 0.05, 0);
    store->insert(tax);
    store->addToMany(odd, int(TaxGroup::F::taxes), tax);
    rice->setTaxGroup(odd);
    store->save();

    Sale* sale = sales.record(draftOf({saleLine(riceBag, 1, 5)}), clerk, nullptr, now);
    const SaleLine* saved = sale->sortedLines()[0];
    EXPECT_EQ(saved->taxComponentsRaw(), "Levy/A,B|0.05");
    EXPECT_EQ(saved->taxComponents(), (std::vector<TaxComponent>{{"Levy/A,B", 0.05}}));
    EXPECT_DOUBLE_EQ(saved->taxAmount(), 0.25);
}

// The hook makes statements fail, so the save cannot go through. The sale, its lines, the
// movements, the entries and the changed stock levels must all be undone by the time the error
// reaches the caller.
TEST_F(SalesServiceTest, AFailedSaveLeavesTheStoreAsSaved) {
    const quint64 before = store->generation(Entity::Sale);
    store->setFailStatement([] { return true; });
    EXPECT_THROW(sales.record(draftOf({saleLine(shirtM, 5, 10), saleLine(riceBag, 1, 5)}), clerk, manager, now), StoreError);
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(store->count<Sale>(), 0);
    EXPECT_EQ(store->count<SaleLine>(), 0);
    EXPECT_EQ(store->count<StockMovement>(), 0);
    EXPECT_EQ(store->count<ActivityEntry>(), 0);
    EXPECT_DOUBLE_EQ(shirtM->quantityOnHand(), 4);
    EXPECT_DOUBLE_EQ(riceBag->quantityOnHand(), 5);
    // The contents are as before but the generation has moved on, so equal data does not mean an
    // equal generation.
    EXPECT_NE(store->generation(Entity::Sale), before);

    store->setFailStatement({});
    // The failed sale used up no number.
    EXPECT_EQ(sales.record(draftOf({saleLine(riceBag, 1, 5)}), clerk, nullptr, now)->number(), "S-20250305-0001");
}
