// The record-sale sheet in the real main window, driven through its widgets: scanning and search,
// recording with both approval paths, refusals, customers, lines and totals, the clock, receipts.
#include "views/sales/RecordSaleFixture.h"

#include "app/AppEnvironment.h"
#include "components/ApprovalSheet.h"
#include "components/ElidedLabel.h"
#include "components/ReceiptPreviewSheet.h"
#include "platform/Alerts.h"
#include "services/CustomerService.h"
#include "views/sales/CustomerFormSheet.h"

#include <QAccessible>
#include <QComboBox>
#include <QDateEdit>
#include <QPdfDocument>
#include <QStackedWidget>
#include <QToolButton>

using namespace vl;

namespace {

// Each test works the open sheet through the fixture's helpers, then checks three places that must
// agree: the sheet's draft, the text on its widgets and what reached the store. Widgets are looked
// up by object name, so renaming one in the sheet breaks these tests.
class RecordSaleSheetTest : public vltest::RecordSaleFixture {
protected:
    QString textOf(const char* name) { return child<QLabel>(name)->text(); }
    // isVisible() is true only when the parents are visible too, so this tells whether the widget
    // is on screen, not merely whether it was hidden itself. It needs an open sheet.
    bool shown(const char* name) { return child<QWidget>(name)->isVisible(); }
    // Takes the end of an unsorted fetch as the newest sale, so it leans on the store handing
    // sales back in the order they were recorded. It returns null when there are none, which is
    // why the tests assert saleCount() before they use the result.
    Sale* lastSale() {
        std::vector<Sale*> all = store().fetch<Sale>();
        return all.empty() ? nullptr : all.back();
    }
};

TEST_F(RecordSaleSheetTest, ScanningAddsALineCountsUpAndStartsANewLineAfterAChange) {
    // The arguments are name, SKU, price, stock and barcode: here a price of 4 with 20 in stock.
    // The barcode may be left out.
    ProductVariant* milk = addItem("Milk 1L", "MLK-1", 4, 20, "6001234500017");
    open();
    // A scanner types like a keyboard, so the search field must have the focus from the start and
    // again after every scan, or the next code would land elsewhere.
    ASSERT_TRUE(search()->hasFocus());

    scan("6001234500017");
    // ASSERT rather than EXPECT, because the following checks index into the lines and would read
    // past the end if the scan had added nothing.
    ASSERT_EQ(sheet->draft().lines.size(), 1u);
    EXPECT_EQ(sheet->draft().lines[0].variantID, milk->id());
    EXPECT_EQ(sheet->draft().lines[0].quantity, 1);
    EXPECT_TRUE(search()->text().isEmpty());
    EXPECT_TRUE(search()->hasFocus());
    EXPECT_FALSE(shown("matchList"));

    scan("6001234500017");
    ASSERT_EQ(sheet->draft().lines.size(), 1u);
    EXPECT_EQ(sheet->draft().lines[0].quantity, 2);
    EXPECT_EQ(lineField(0, "quantityField")->text(), "2");

    // A changed price, then a line discount, each make the next scan a line of its own.
    type(lineField(0, "priceField"), "3.5");
    EXPECT_EQ(lineField(0, "priceField")->text(), "3.50");
    scan("6001234500017");
    ASSERT_EQ(sheet->draft().lines.size(), 2u);
    EXPECT_EQ(sheet->draft().lines[1].quantity, 1);
    EXPECT_EQ(sheet->draft().lines[1].unitPrice, 4);
    type(lineField(1, "discountField"), "1");
    scan("6001234500017");
    ASSERT_EQ(sheet->draft().lines.size(), 3u);
    EXPECT_EQ(sheet->draft().lines[1].quantity, 1);
}

TEST_F(RecordSaleSheetTest, ReturnAddsOnlyAnExactCodeOrTheOneMatch) {
    addItem("Cola 1L", "COLA-1", 5, 10);
    addItem("Cola 2L", "COLA-2", 8, 10);
    // Nine items whose names sort before the one whose SKU is "AP": it is the ninth candidate.
    for (int i = 1; i <= 8; ++i) addItem(QStringLiteral("Apple %1").arg(i), QStringLiteral("APL-%1").arg(i), 1, 5);
    ProductVariant* zebra = addItem("Zebra Apricot", "AP", 2, 5);
    ProductVariant* tea = addItem("Green Tea", "TEA-1", 3, 5, "TEA-CODE");
    ProductVariant* archived = addItem("Old Soap", "SOAP-1", 1, 5, "111222");
    // An item can be out of sale in two ways: through its own flag, as here, or through its
    // product's flag, as with the candle below. Search has to respect both, and both are saved
    // before the sheet opens.
    archived->setIsArchived(true);
    ProductVariant* gone = addItem("Old Candle", "CNDL-1", 1, 5, "333444");
    gone->product()->setIsArchived(true);
    store().save();
    vltest::processEvents();
    open();

    struct Case {
        const char* typed;
        ProductVariant* added;  // nullptr: Return adds nothing
    };
    const Case cases[] = {
        {"cola", nullptr},        // two matches, no exact code
        {"   ", nullptr},         // blank
        {"cola-2", nullptr},      // an exact SKU in other case …
        {"ap", zebra},            // … adds even as the ninth candidate
        {"tea-code", nullptr},    // a barcode is matched case-sensitively only
        {"green", tea},           // the one match
        {"111222", nullptr},      // archived item
        {"333444", nullptr},      // item of an archived product
    };
    for (const Case& c : cases) {
        // Lines pile up over the cases, so each one is measured against the count just before it.
        // By the end there are three: Cola 2L, Zebra Apricot and Green Tea, in that order.
        const size_t before = sheet->draft().lines.size();
        typeSearch(QString::fromLatin1(c.typed));
        QTest::keyClick(search(), Qt::Key_Return);
        vltest::processEvents();
        if (!c.added) {
            // The table holds no pointer for this row, since the item returned for Cola 2L was not
            // kept. The row is recognised by its text and checked by price instead: 8 belongs to
            // Cola 2L, while 5 would mean Cola 1L was added.
            if (QString::fromLatin1(c.typed) == "cola-2") {
                EXPECT_EQ(sheet->draft().lines.size(), before + 1) << c.typed;
                EXPECT_EQ(sheet->draft().lines.back().unitPrice, 8);
                continue;
            }
            EXPECT_EQ(sheet->draft().lines.size(), before) << c.typed;
            // When Return adds nothing the text stays as typed, so the user can correct it or pick
            // from the list. After a successful add the field is emptied for the next code.
            EXPECT_EQ(search()->text(), QString::fromLatin1(c.typed)) << c.typed;
        } else {
            ASSERT_EQ(sheet->draft().lines.size(), before + 1) << c.typed;
            EXPECT_EQ(sheet->draft().lines.back().variantID, c.added->id()) << c.typed;
            EXPECT_TRUE(search()->text().isEmpty());
        }
    }

    // Zebra Apricot matches "ap" but not "apple", which leaves exactly the eight Apple items, in
    // name order.
    typeSearch("apple");
    EXPECT_EQ(listed().size(), 8);
    EXPECT_EQ(listed().front(), "Apple 1");
    // The spaces around the code are dropped before matching and do not appear in the message. A
    // query of nothing but spaces, further down, counts as no query at all: neither the list nor
    // the message shows.
    typeSearch(" 111222 ");
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_TRUE(shown("noMatch"));
    EXPECT_EQ(textOf("noMatch"), "No active product matches \"111222\".");
    typeSearch("   ");
    EXPECT_FALSE(shown("noMatch"));
    EXPECT_FALSE(shown("matchList"));

    // Clicking one of several rows adds it: one more unit on the line the exact SKU made.
    typeSearch("cola");
    auto* list = child<QTableView>("matchList");
    ASSERT_EQ(listed(), (QStringList{"Cola 1L", "Cola 2L"}));
    // Item views take mouse events on their viewport, and visualRect() is in viewport coordinates,
    // so the click must go there and not to the view. Row 1 is Cola 2L.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    vltest::processEvents();
    const auto& lines = sheet->draft().lines;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].unitPrice, 8);
    EXPECT_EQ(lines[0].quantity, 2);
    EXPECT_TRUE(search()->text().isEmpty());
}

TEST_F(RecordSaleSheetTest, ADiscountStillBeingTypedIsRecordedByCtrlReturn) {
    addItem("Rice 5kg", "RICE", 50, 10, "R5");
    open();
    // Without lines Ctrl+Return does nothing.
    QTest::keyClick(search(), Qt::Key_Return, Qt::ControlModifier);
    vltest::processEvents();
    EXPECT_FALSE(child<QPushButton>("recordButton")->isEnabled());
    EXPECT_EQ(saleCount(), 0);

    scan("R5");
    scan("R5");
    // Return alone records nothing, wherever it is pressed: no button of the sheet is a default one.
    for (const char* name : {"searchField", "noteField", "customerField", "saleDiscountField"}) {
        child<QLineEdit>(name)->setFocus();
        QTest::keyClick(child<QLineEdit>(name), Qt::Key_Return);
        vltest::processEvents();
    }
    QTest::keyClick(lineField(0, "quantityField"), Qt::Key_Return);
    vltest::processEvents();
    EXPECT_EQ(saleCount(), 0);
    EXPECT_EQ(sheets()->currentSheet(), sheet);
    // The last argument leaves the edit unfinished: 7.5 is in the field, but the focus has not
    // left it. The shortcut must still count it, giving 2 × 50 − 7.50 = 92.50 rather than 100.00.
    type(child<QLineEdit>("saleDiscountField"), "7.5", false);
    QTest::keyClick(child<QLineEdit>("saleDiscountField"), Qt::Key_Return, Qt::ControlModifier);
    vltest::processEvents();
    ASSERT_EQ(saleCount(), 1);
    Sale* sale = lastSale();
    EXPECT_EQ(sale->saleDiscount(), 7.5);
    EXPECT_EQ(sale->total(), 92.5);
    EXPECT_EQ(recordedTexts(), QStringList{sale->number() + QStringLiteral(" \u00B7 \u20B592.50")});
    EXPECT_EQ(sounds.played(), QStringList{"Cash Register"});
}

// What is typed counts at once: the line's amount and the totals follow each keystroke of a readable
// number, text that is none shows the field's last value, and Ctrl+Return records what was shown.
TEST_F(RecordSaleSheetTest, AmountsAndTotalsFollowEachKeystroke) {
    // 10.2 has no exact binary form, so the amounts are compared as displayed text and the stored
    // total, at the end, with EXPECT_DOUBLE_EQ.
    addItem("Rice 5kg", "RICE", 10.2, 10, "R5");
    open();
    for (int i = 0; i < 3; ++i) scan("R5");
    // Both lambdas look their widgets up afresh on each call, so they hold no pointer that would
    // go stale if the sheet rebuilt its rows.
    auto amount = [&] { return child<QLabel>("lineAmount", lineRows().value(0))->text(); };
    auto total = [&] { return totalsRows().value(totalsRows().size() - 1); };
    ASSERT_EQ(amount(), "\u20B530.60");

    struct Step {
        const char* field;
        const char* typed;
        const char* amount;
        const char* total;
    };
    // The steps build on one another. 3 × 10.20 is 30.60, less 1.20 is 29.40; the unreadable text
    // falls back to a discount of 0 and so to 30.60. With four units, 40.80 − 1.20 = 39.60. The
    // sale discount of 0.60 then lowers the total to 39.00 but leaves the line's amount alone.
    const Step steps[] = {
        {"discountField", "1.2", "\u20B529.40", "Total \u20B529.40"},
        {"discountField", "1.2x", "\u20B530.60", "Total \u20B530.60"},  // no number: the field's last value, 0
        {"discountField", "1.2", "\u20B529.40", "Total \u20B529.40"},
        {"quantityField", "4", "\u20B539.60", "Total \u20B539.60"},
        {"saleDiscountField", "0.6", "\u20B539.60", "Total \u20B539.00"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.field) + " " + step.typed);
        // The sale discount belongs to the sheet as a whole, while the other two fields belong to
        // a line and are reached through row 0.
        QLineEdit* f = std::string(step.field) == "saleDiscountField" ? child<QLineEdit>(step.field)
                                                                       : lineField(0, step.field);
        type(f, QString::fromUtf8(step.typed), false);
        // Recalculating must not disturb the typing: the focus stays, and the text is not
        // reformatted to two decimals while the user is still in the field.
        EXPECT_TRUE(f->hasFocus());
        EXPECT_EQ(f->text(), QString::fromUtf8(step.typed));
        EXPECT_EQ(amount(), QString::fromUtf8(step.amount));
        EXPECT_EQ(total(), QString::fromUtf8(step.total));
    }
    // The focus is still in the sale discount field from the last step, so the shortcut again
    // arrives in the middle of an edit.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    vltest::processEvents();
    ASSERT_EQ(saleCount(), 1);
    EXPECT_DOUBLE_EQ(lastSale()->total(), 39.0);
}

// A button whose row goes with it hands the keyboard to what takes its place, never out of the sheet.
TEST_F(RecordSaleSheetTest, RemovingALineOrTheCustomerKeepsTheKeyboardWhereTheUserWorks) {
    addItem("Rice 5kg", "RICE", 50, 10, "R5");
    addItem("Milk 1L", "MILK", 4, 10, "M1");
    CustomerDraft ama;
    ama.name = QStringLiteral("Ama Mensah");
    Customer* customer = context().environment.customers().save(ama, admin);
    open();
    scan("R5");
    scan("M1");
    // Space presses the focused button, so the keyboard focus sits on the very widget that is
    // about to disappear. Qt would otherwise choose where it goes next.
    auto pressRemove = [&](QWidget* button) {
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        vltest::processEvents();
    };
    // With two lines, removing the first moves the milk line up to row 0, and its own remove
    // button takes the focus. Pressing that one leaves no lines, so the focus falls back to the
    // search field.
    pressRemove(child<QToolButton>("removeLineButton", lineRows().value(0)));
    ASSERT_EQ(lineRows().size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), child<QToolButton>("removeLineButton", lineRows().value(0)));
    pressRemove(QApplication::focusWidget());
    EXPECT_TRUE(lineRows().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), search());

    // choose() sets the customer directly, without going through the suggestions, because only the
    // removal matters here.
    sheet->choose(*customer);
    vltest::processEvents();
    pressRemove(child<QToolButton>("removeCustomerButton"));
    EXPECT_FALSE(sheet->draft().customerID);
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>("customerField"));
}

TEST_F(RecordSaleSheetTest, BeyondStockAnAdminConfirmsInTheAlert) {
    // One in stock and two scanned: the warning shows already while the sale is being put
    // together, but the question comes only on recording.
    ProductVariant* shirt = addItem("Kente Shirt", "KS-1", 20, 1, "KS");
    open();
    scan("KS");
    scan("KS");
    EXPECT_TRUE(shown("stockWarning"));
    EXPECT_TRUE(textOf("stockWarning").endsWith("Selling more than is in stock \u2014 you'll be asked to confirm."));

    // The script answers alerts in the user's place and keeps every request, so that wording,
    // buttons and answers can be checked afterwards.
    Alerts::Script script;
    pressRecord();  // nothing queued: Return takes the default button
    ASSERT_EQ(script.asked().size(), 1);
    const AlertRequest& asked = script.asked()[0].request;
    EXPECT_EQ(asked.message, "Sell more than is in stock?");
    EXPECT_EQ(asked.informativeText, "Kente Shirt: selling 2, 1 on hand\n\nStock will go below zero until it's received "
                                     "or counted. You'll be recorded as approving it.");
    EXPECT_EQ(asked.buttons, (QStringList{"Cancel", "Sell Anyway"}));
    // The default must be the harmless answer, so that a stray Return does not sell beyond stock.
    // Escape leads to the same button, index 0.
    EXPECT_EQ(script.asked()[0].answer, "Cancel");
    EXPECT_EQ(Alerts::effectiveEscapeButton(asked), 0);
    EXPECT_EQ(saleCount(), 0);
    // Cancelling keeps the draft as it was, and the second press of Record below works on that
    // same line.
    EXPECT_EQ(sheet->draft().lines.size(), 1u);

    // The answer has to be queued before Record is pressed, because the alert takes it as soon as
    // it is asked.
    script.answer("Sell Anyway");
    pressRecord();
    ASSERT_EQ(saleCount(), 1);
    EXPECT_TRUE(recordedTexts().value(0).endsWith(" \u00B7 beyond stock, approved by Ama Owner"));
    // 1 on hand − 2 sold = −1. An approved sale may take the stock below zero.
    EXPECT_EQ(shirt->quantityOnHand(), -1);
}

TEST_F(RecordSaleSheetTest, BeyondStockAClerkNeedsAManagersPIN) {
    addItem("Kente Shirt", "KS-1", 20, 0, "KS");
    User* manager = shell.addUser("esi", UserRole::manager);
    context().environment.auth().setPin("2468", manager, manager);
    store().save();
    // The role has to be in place before the sheet opens. For a clerk both the warning and the way
    // to approval differ from an admin's: a PIN sheet instead of an alert.
    signInAs("kofi", UserRole::clerk);
    open();
    scan("KS");
    EXPECT_TRUE(textOf("stockWarning").endsWith("Selling more than is in stock needs an admin's or manager's PIN."));
    pressRecord();
    auto* approval = qobject_cast<ApprovalSheet*>(sheets()->currentSheet());
    ASSERT_NE(approval, nullptr);
    EXPECT_EQ(approval->shortfallLines().value(0)->text(), "Kente Shirt: selling 1, 0 on hand");
    // A wrong PIN leaves the approval sheet on top with a message and records nothing, so another
    // try is possible without starting the sale again.
    QTest::keyClicks(approval->pinField(), "1111");
    QTest::keyClick(approval->pinField(), Qt::Key_Return);
    vltest::processEvents();
    EXPECT_FALSE(approval->errorMessage().isEmpty());
    EXPECT_EQ(sheets()->currentSheet(), approval);
    EXPECT_EQ(saleCount(), 0);

    // keyClicks() adds to whatever is in the field, so it is cleared first; otherwise leftover
    // digits would come before the right PIN.
    approval->pinField()->clear();
    QTest::keyClicks(approval->pinField(), "2468");
    QTest::keyClick(approval->pinField(), Qt::Key_Return);
    vltest::processEvents();
    // The right PIN closes the approval sheet and records the sale in one go, with no second press
    // of Record. The sale keeps the manager's name as the approver, although a clerk is signed in.
    EXPECT_EQ(sheets()->currentSheet(), sheet);
    ASSERT_EQ(saleCount(), 1);
    EXPECT_EQ(lastSale()->overrideApprovedBy(), "esi Person");
    EXPECT_TRUE(recordedTexts().value(0).endsWith("approved by esi Person"));
}

TEST_F(RecordSaleSheetTest, ARefusalShowsInRedUntilTheNextChangeAndASaleKeepsDateTypeAndPayment) {
    addItem("Rice 5kg", "RICE", 50, 10, "R5");
    open();
    scan("R5");
    // The field accepts −1 as a readable number; the refusal comes only when the sale is recorded.
    type(lineField(0, "quantityField"), "-1");
    // Drops the sounds made so far, so that the check below sees only the one for the refusal.
    sounds.clear();
    pressRecord();
    EXPECT_FALSE(sheet->errorMessage().isEmpty());
    EXPECT_TRUE(shown("errorLine"));
    EXPECT_EQ(sounds.played(), QStringList{"Funk"});
    EXPECT_EQ(saleCount(), 0);
    type(lineField(0, "quantityField"), "2");
    EXPECT_TRUE(sheet->errorMessage().isEmpty());
    EXPECT_FALSE(shown("errorLine"));

    // A day back, phone order, mobile money, with a note.
    child<QDateEdit>("datePicker")->setDate(shell.now.date().addDays(-1));
    child<QComboBox>("typePicker")->setCurrentIndex(1);
    child<QComboBox>("paymentPicker")->setCurrentIndex(1);
    type(child<QLineEdit>("noteField"), "Order 12");
    // A name that is typed but not chosen from the suggestions is stored as plain text: the sale
    // has a customerName but no Customer.
    type(child<QLineEdit>("customerField"), "Walk-in Ama");
    EXPECT_EQ(child<QPushButton>("cancelButton")->text(), "Cancel");
    pressRecord();
    ASSERT_EQ(saleCount(), 1);
    Sale* sale = lastSale();
    EXPECT_EQ(sale->saleDate().date(), shell.now.date().addDays(-1));
    EXPECT_EQ(sale->channel(), SaleChannel::phone);
    EXPECT_EQ(sale->paymentMethod(), PaymentMethod::mobileMoney);
    EXPECT_EQ(sale->customer(), nullptr);
    EXPECT_EQ(sale->customerName(), "Walk-in Ama");

    // After recording, the sheet stays open with a new draft. Date, type and payment carry over,
    // so a batch of similar sales can be entered in a row, while lines, note and customer start
    // empty so that nothing leaks into the next sale.
    const SaleDraft& next = sheet->draft();
    EXPECT_EQ(next.saleDate.date(), shell.now.date().addDays(-1));
    EXPECT_EQ(next.channel, SaleChannel::phone);
    EXPECT_EQ(next.paymentMethod, PaymentMethod::mobileMoney);
    EXPECT_TRUE(next.lines.empty());
    EXPECT_TRUE(next.note.isEmpty());
    EXPECT_TRUE(next.customerName.isEmpty());
    EXPECT_TRUE(child<QLineEdit>("noteField")->text().isEmpty());
    EXPECT_TRUE(child<QLineEdit>("customerField")->text().isEmpty());
    EXPECT_TRUE(search()->hasFocus());
    // The button reads Done once a sale has been recorded, since closing the sheet no longer
    // abandons everything.
    EXPECT_EQ(child<QPushButton>("cancelButton")->text(), "Done");
    EXPECT_FALSE(child<QPushButton>("recordButton")->isEnabled());
}

TEST_F(RecordSaleSheetTest, NumberFieldsKeepTheLastValueForUnreadableText) {
    addItem("Rice 5kg", "RICE", 50, 10, "R5");
    open();
    scan("R5");
    type(lineField(0, "quantityField"), "3");
    // Parsers of floating-point numbers often accept nan and inf, and 1e999 is beyond the range of
    // a double. One of these in the quantity would spoil every total computed from it, so the
    // field must go back to 3, and the total stays at 3 × 50 = 150.
    for (const char* bad : {"nan", "inf", "-inf", "abc", "1e999"}) {
        type(lineField(0, "quantityField"), QString::fromLatin1(bad));
        EXPECT_EQ(sheet->draft().lines[0].quantity, 3) << bad;
        EXPECT_EQ(lineField(0, "quantityField")->text(), "3") << bad;
    }
    EXPECT_EQ(sheet->totals().total, 150);
}

TEST_F(RecordSaleSheetTest, CustomersAreSuggestedChosenRemovedAndAdded) {
    CustomerService& customers = context().environment.customers();
    // Records the wanted number of sales through the service, not the sheet, to give the customer
    // a sales count for the suggestions to show.
    auto addCustomer = [&](const QString& name, const QString& phone, int sales) {
        CustomerDraft d;
        d.name = name;
        d.phone = phone;
        Customer* c = customers.save(d, admin);
        for (int i = 0; i < sales; ++i) {
            SaleDraft s;
            s.saleDate = shell.now;
            s.customerID = c->id();
            // The front variant is the rice, the one item in the store. It must therefore be added
            // before the first customer who is given sales.
            ProductVariant* v = context().environment.sales().variant(store().fetch<ProductVariant>().front()->id());
            context().environment.sales().add(*v, s);
            context().environment.sales().record(s, admin, nullptr, shell.now);
        }
        return c;
    };
    addItem("Rice 5kg", "RICE", 50, 100, "R5");
    Customer* ama = addCustomer("Ama Mensah", "024 111 2222", 1);
    addCustomer("Ama Boateng", "024 333 4444", 2);
    for (int i = 0; i < 6; ++i) addCustomer(QStringLiteral("Amanda %1").arg(i), {}, 0);
    addCustomer("Kofi Ama", "024 555 6666", 0)->setIsArchived(true);
    store().save();
    vltest::processEvents();
    open();

    auto* field = child<QLineEdit>("customerField");
    field->setFocus();
    QTest::keyClicks(field, "ama");
    vltest::processEvents();
    auto* list = child<QTableView>("suggestionList");
    ASSERT_TRUE(shown("customerSuggestions"));
    // Eight active customers match "ama", but the list stops at six: the two Amas and then Amanda
    // 0 to 3, which puts Amanda 3 in the last row.
    ASSERT_EQ(list->model()->rowCount(), 6);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "Ama Boateng");
    EXPECT_EQ(list->model()->index(0, 2).data().toString(), "2 sales");
    EXPECT_EQ(list->model()->index(1, 0).data().toString(), "Ama Mensah");
    EXPECT_EQ(list->model()->index(1, 2).data().toString(), "1 sale");
    EXPECT_EQ(list->model()->index(5, 0).data().toString(), "Amanda 3");
    EXPECT_TRUE(child<ElidedLabel>("addTypedText")->fullText().endsWith("Add \u201Cama\u201D as a new customer\u2026"));
    EXPECT_EQ(child<QLabel>("addTypedCaption")->text(), "or leave it as a name on this sale only");

    // Leaving the field hides the box; the typed name stays.
    search()->setFocus();
    vltest::processEvents();
    EXPECT_FALSE(shown("customerSuggestions"));
    EXPECT_EQ(sheet->draft().customerName, "ama");

    // Coming back to the field shows the suggestions again for the text still in it. The box hides
    // when the field loses the focus, yet it must last long enough to take the click, or no
    // customer would be chosen.
    field->setFocus();
    vltest::processEvents();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    vltest::processEvents();
    EXPECT_EQ(sheet->draft().customerID, ama->id());
    EXPECT_EQ(sheet->draft().customerPhone, "024 111 2222");
    // Page 1 of the stack shows the chosen customer, page 0 the fields for typing one.
    EXPECT_EQ(child<QStackedWidget>("customerStack")->currentIndex(), 1);
    EXPECT_EQ(child<ElidedLabel>("chipText")->fullText(), "Ama Mensah \u00B7 024 111 2222");
    EXPECT_TRUE(search()->hasFocus());
    EXPECT_FALSE(shown("customerSuggestions"));

    QTest::mouseClick(child<QToolButton>("removeCustomerButton"), Qt::LeftButton);
    vltest::processEvents();
    EXPECT_FALSE(sheet->draft().customerID);
    // Removing the customer clears the name as well, so it does not stay behind as a typed name on
    // the sale.
    EXPECT_TRUE(sheet->draft().customerName.isEmpty());
    EXPECT_EQ(child<QStackedWidget>("customerStack")->currentIndex(), 0);
    EXPECT_TRUE(field->text().isEmpty());

    // The new-customer sheet opens with the typed texts trimmed; Cancel changes nothing.
    type(field, "  Yaw Darko ");
    type(child<QLineEdit>("phoneField"), " 020 999 8888 ");
    QTest::mouseClick(child<QToolButton>("addCustomerButton"), Qt::LeftButton);
    vltest::processEvents();
    auto* form = qobject_cast<CustomerFormSheet*>(sheets()->currentSheet());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->draft().name, "Yaw Darko");
    EXPECT_EQ(form->draft().phone, "020 999 8888");
    QTest::mouseClick(form->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    vltest::processEvents();
    EXPECT_EQ(sheets()->currentSheet(), sheet);
    EXPECT_EQ(sheet->draft().customerName, "  Yaw Darko ");
    EXPECT_FALSE(sheet->draft().customerID);

    // A phone another customer has is refused inside the sheet, which stays open; a free one is saved
    // and becomes the sale's customer.
    QTest::mouseClick(child<QToolButton>("addCustomerButton"), Qt::LeftButton);
    vltest::processEvents();
    // The button opened a new form, so the pointer is fetched again; the earlier one belonged to
    // the sheet that was cancelled.
    form = qobject_cast<CustomerFormSheet*>(sheets()->currentSheet());
    ASSERT_NE(form, nullptr);
    auto* phone = form->findChild<QLineEdit*>("phoneField");
    phone->selectAll();
    // This is Ama Mensah's 024 111 2222 in international form, with +233 in place of the leading
    // 0. Phones must be compared as numbers and not as text for the clash to be found.
    QTest::keyClicks(phone, "+233 24 111 2222");
    sounds.clear();
    QTest::mouseClick(form->findChild<QPushButton*>("addButton"), Qt::LeftButton);
    vltest::processEvents();
    EXPECT_EQ(sheets()->currentSheet(), form);
    EXPECT_TRUE(form->errorMessage().contains("Ama Mensah"));
    EXPECT_EQ(sounds.played(), QStringList{"Funk"});
    phone->selectAll();
    QTest::keyClicks(phone, "020 999 8888");
    QTest::keyClick(phone, Qt::Key_Return);
    vltest::processEvents();
    EXPECT_EQ(sheets()->currentSheet(), sheet);
    // Asserted first because the optional ID is dereferenced on the next line.
    ASSERT_TRUE(sheet->draft().customerID);
    Customer* yaw = customers.customer(*sheet->draft().customerID);
    ASSERT_NE(yaw, nullptr);
    EXPECT_EQ(yaw->name(), "Yaw Darko");
    EXPECT_EQ(child<ElidedLabel>("chipText")->fullText(), "Yaw Darko \u00B7 020 999 8888");
}

TEST_F(RecordSaleSheetTest, ASavedCustomerIsChosenFromTheKeyboardAndEachSuggestionIsAnnounced) {
    CustomerService& customers = context().environment.customers();
    ProductVariant* rice = addItem("Rice 5kg", "RICE", 50, 100, "R5");
    auto addCustomer = [&](const QString& name, const QString& phone, int sales) {
        CustomerDraft d;
        d.name = name;
        d.phone = phone;
        Customer* c = customers.save(d, admin);
        for (int i = 0; i < sales; ++i) {
            SaleDraft s;
            s.saleDate = shell.now;
            s.customerID = c->id();
            context().environment.sales().add(*rice, s);
            context().environment.sales().record(s, admin, nullptr, shell.now);
        }
        return c;
    };
    Customer* boateng = addCustomer("Ama Boateng", "024 333 4444", 2);
    // Without a phone, the spoken description must be just "1 sale", with no separator left
    // dangling in front of it.
    addCustomer("Ama Mensah", "", 1);
    vltest::processEvents();
    open();

    auto* field = child<QLineEdit>("customerField");
    auto* list = child<QTableView>("suggestionList");
    field->setFocus();
    QTest::keyClicks(field, "ama");
    vltest::processEvents();
    ASSERT_TRUE(shown("customerSuggestions"));
    ASSERT_EQ(list->model()->rowCount(), 2);

    // Each suggestion is named by the customer and described by the phone and the sales.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(table && table->tableInterface());
    const std::pair<const char*, const char*> read[] = {{"Ama Boateng", "024 333 4444 \u00B7 2 sales"}, {"Ama Mensah", "1 sale"}};
    for (int r = 0; r < 2; ++r) {
        QAccessibleInterface* cell = table->tableInterface()->cellAt(r, 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text(QAccessible::Name), QString::fromUtf8(read[r].first));
        EXPECT_EQ(cell->text(QAccessible::Description), QString::fromUtf8(read[r].second));
    }

    // Down and Up move the mark with the focus kept in the field, which describes the one marked; the
    // list reports it as its selected item.
    auto marked = [&] { return list->selectionModel()->selectedRows().value(0).row(); };
    QAccessibleInterface* typed = QAccessible::queryAccessibleInterface(field);
    // Asks the accessibility layer and not the selection model, because the two could disagree and
    // a screen reader hears only this one.
    auto selectedName = [&]() -> QString {
        const QList<QAccessibleInterface*> cells = table->tableInterface()->selectedCells();
        return cells.isEmpty() ? QString() : cells.front()->text(QAccessible::Name);
    };
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(marked(), 0);
    EXPECT_EQ(selectedName(), "Ama Boateng");
    EXPECT_EQ(typed->text(QAccessible::Description), "Ama Boateng \u00B7 024 333 4444 \u00B7 2 sales");
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(marked(), 1);
    EXPECT_EQ(typed->text(QAccessible::Description), "Ama Mensah \u00B7 1 sale");
    // The add row is not part of the table, so moving onto it leaves the table with no selection
    // while the field's description names the action.
    QTest::keyClick(field, Qt::Key_Down);  // the last row: add the typed name as a new customer
    EXPECT_TRUE(list->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(typed->text(QAccessible::Description), "Add \u201Cama\u201D as a new customer\u2026");
    // If Down wrapped round to the top, the two Ups would not end on row 0. From the add row they
    // go to row 1 and then row 0.
    QTest::keyClick(field, Qt::Key_Down);  // stays on the last row
    QTest::keyClick(field, Qt::Key_Up);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(marked(), 0);
    EXPECT_TRUE(field->hasFocus());

    // Return chooses the one marked.
    QTest::keyClick(field, Qt::Key_Return);
    vltest::processEvents();
    EXPECT_EQ(sheet->draft().customerID, boateng->id());
    EXPECT_EQ(child<ElidedLabel>("chipText")->fullText(), "Ama Boateng \u00B7 024 333 4444");
    EXPECT_TRUE(search()->hasFocus());
    EXPECT_FALSE(shown("customerSuggestions"));

    // With none marked Return leaves the typed name as it is; Escape closes the suggestions and only
    // the next Escape cancels the sheet; typing opens them again.
    QTest::mouseClick(child<QToolButton>("removeCustomerButton"), Qt::LeftButton);
    vltest::processEvents();
    field->setFocus();
    QTest::keyClicks(field, "ama");
    vltest::processEvents();
    QTest::keyClick(field, Qt::Key_Return);
    vltest::processEvents();
    EXPECT_FALSE(sheet->draft().customerID);
    EXPECT_EQ(sheet->draft().customerName, "ama");
    EXPECT_TRUE(shown("customerSuggestions"));
    QTest::keyClick(field, Qt::Key_Escape);
    vltest::processEvents();
    EXPECT_FALSE(shown("customerSuggestions"));
    EXPECT_EQ(sheets()->currentSheet(), sheet);
    EXPECT_EQ(sheet->draft().customerName, "ama");
    // This leaves "am", which still matches both customers. An edit must bring the suggestions
    // back after Escape closed them.
    QTest::keyClick(field, Qt::Key_Backspace);
    vltest::processEvents();
    EXPECT_TRUE(shown("customerSuggestions"));

    // Return on the last row opens the new-customer form with the typed name.
    for (int i = 0; i < 3; ++i) QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Return);
    vltest::processEvents();
    auto* form = qobject_cast<CustomerFormSheet*>(sheets()->currentSheet());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->draft().name, "am");
    QTest::mouseClick(form->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    vltest::processEvents();
    EXPECT_EQ(sheets()->currentSheet(), sheet);
}

TEST_F(RecordSaleSheetTest, LinesAndTotalsShowDiscountsTaxesAndShortItems) {
    // The last argument sets the shirt apart from the other items here: the tax rows further down
    // are expected on its account.
    addItem("Kente Shirt", "KS-1", 10, 3, "KS", true);
    addItem("Rice 5kg", "RICE", 50, 10, "R5");
    open();
    EXPECT_TRUE(shown("noLines"));
    EXPECT_EQ(textOf("noLines"), "No items yet. Search or scan above to add them.");
    EXPECT_EQ(totalsRows(), (QStringList{"Subtotal \u20B50.00", "Tax \u20B50.00", "Total \u20B50.00"}));

    scan("KS");
    type(lineField(0, "quantityField"), "3");
    // The discount applies to the line, not to each unit: 3 × 10.00 − 2.50 = 27.50.
    type(lineField(0, "discountField"), "2.5");
    EXPECT_EQ(child<QLabel>("lineAmount", lineRows()[0])->text(), "\u20B527.50");
    // The 500 is cut to the 27.50 that the lines are worth, so the total stops at zero instead of
    // turning negative, and the taxes on nothing are zero too.
    type(child<QLineEdit>("saleDiscountField"), "500");  // beyond the lines' value: the applied amount shows
    EXPECT_EQ(totalsRows(), (QStringList{"Subtotal \u20B530.00", "Line Discounts -\u20B52.50",
                                         "Sale Discount -\u20B527.50", "VAT (15%) \u20B50.00", "NHIL (2.5%) \u20B50.00",
                                         "GETFund (2.5%) \u20B50.00", "Total \u20B50.00"}));
    // Every tax is taken on the same net amount and none on another tax: 20.00 + 3.00 + 0.50 +
    // 0.50 = 24.00.
    type(child<QLineEdit>("saleDiscountField"), "7.5");
    // 27.50 − 7.50 = 20.00 net; taxes 15%, 2.5%, 2.5%.
    EXPECT_EQ(totalsRows(), (QStringList{"Subtotal \u20B530.00", "Line Discounts -\u20B52.50",
                                         "Sale Discount -\u20B57.50", "VAT (15%) \u20B53.00", "NHIL (2.5%) \u20B50.50",
                                         "GETFund (2.5%) \u20B50.50", "Total \u20B524.00"}));

    // A second line of the same item takes the two over the stock: both are marked.
    scan("KS");
    ASSERT_EQ(lineRows().size(), 2);
    EXPECT_EQ(sheet->shortfalls().size(), 1u);
    for (QWidget* row : lineRows()) {
        auto* stock = child<QLabel>("lineStock", row);
        EXPECT_EQ(stock->toolTip(), "Not enough in stock for this sale");
        EXPECT_EQ(stock->text(), "3");
        // The expected tint is 7% opaque: 0.07 × 255 = 17.85, which rounds to an alpha of 18.
        EXPECT_EQ(row->palette().color(QPalette::Window).alpha(), qRound(0.07 * 255));
    }

    // Removing a line while a quantity is still being typed in another keeps what was typed.
    scan("R5");
    // The 4 is typed in row 2 without ending the edit. Removing row 1 moves the rice to index 1,
    // so the typed value must reach its own line before the indexes shift, or it would be lost or
    // land on the wrong line.
    type(lineField(2, "quantityField"), "4", false);
    QTest::mouseClick(child<QToolButton>("removeLineButton", lineRows()[1]), Qt::LeftButton);
    vltest::processEvents();
    ASSERT_EQ(sheet->draft().lines.size(), 2u);
    EXPECT_EQ(sheet->draft().lines[1].quantity, 4);
    EXPECT_EQ(lineField(1, "quantityField")->text(), "4");
    // With the extra shirt gone, 3 are sold against 3 on hand. Selling exactly what is in stock is
    // no shortfall.
    EXPECT_TRUE(sheet->shortfalls().empty());
    EXPECT_EQ(child<QLabel>("lineStock", lineRows()[0])->toolTip(), QString());

    // The price field per role.
    EXPECT_TRUE(lineField(0, "priceField")->isEnabled());
    EXPECT_EQ(lineField(0, "priceField")->toolTip(), "Change the price for this sale only");
    signInAs("kofi", UserRole::clerk);
    open();  // the sheet of the signed-in clerk
    scan("R5");
    EXPECT_FALSE(lineField(0, "priceField")->isEnabled());
    EXPECT_EQ(lineField(0, "priceField")->toolTip(), "Only an admin or manager can change a price");
}

TEST_F(RecordSaleSheetTest, NamesEqualButForCaseKeepTheStoresOrderAndADeletedItemStaysAsMissing) {
    ProductVariant* first = addItem("tea bags", "TB-1", 2, 5);
    ProductVariant* second = addItem("Tea Bags", "TB-2", 3, 5);
    open();
    typeSearch("tea");
    const std::vector<ProductVariant*> listed = sheet->matches();
    ASSERT_EQ(listed.size(), 2u);
    // Compares two truths instead of fixing an order: whichever of the two the store returns
    // first, the sheet must list them the same way. The local listed hides the fixture's helper of
    // that name in this test.
    EXPECT_EQ(listed[0] == first && listed[1] == second,
              store().fetch<ProductVariant>().front() == first);

    search()->clear();
    scan("TB-2");
    store().remove(second);
    store().save();
    // Lets the sheet hear of the deletion. The line is not dropped behind the user's back; it
    // stays with a placeholder name, an empty SKU and a stock of 0.
    vltest::processEvents();
    ASSERT_EQ(lineRows().size(), 1);
    EXPECT_EQ(child<ElidedLabel>("lineName", lineRows()[0])->fullText(), "Missing item");
    EXPECT_EQ(child<ElidedLabel>("lineSku", lineRows()[0])->fullText(), QString());
    EXPECT_EQ(child<QLabel>("lineStock", lineRows()[0])->text(), "0");
    // Recording is refused while such a line remains, because there is no item left to sell.
    pressRecord();
    EXPECT_EQ(sheet->errorMessage(), SaleError::missingItem().message());
    EXPECT_EQ(saleCount(), 0);
}

TEST_F(RecordSaleSheetTest, AnUntouchedDateFollowsTheClockPastMidnight) {
    addItem("Rice 5kg", "RICE", 50, 100, "R5");
    // The test sets the clock itself, and does so before opening, so the sheet starts on 14 March,
    // two minutes before midnight.
    shell.now = QDateTime(QDate(2024, 3, 14), QTime(23, 58));
    open();
    scan("R5");
    pressRecord();
    // The same sheet is still open after midnight. As nobody touched the date, the new sale must
    // take the new day, and the picker's upper limit must move with it.
    shell.now = QDateTime(QDate(2024, 3, 15), QTime(0, 2));
    scan("R5");
    pressRecord();
    ASSERT_EQ(saleCount(), 2);
    EXPECT_TRUE(recordedTexts()[0].startsWith("S-20240314-"));
    EXPECT_TRUE(recordedTexts()[1].startsWith("S-20240315-"));
    EXPECT_EQ(lastSale()->saleDate().date(), QDate(2024, 3, 15));
    EXPECT_EQ(child<QDateEdit>("datePicker")->date(), QDate(2024, 3, 15));
    EXPECT_EQ(child<QDateEdit>("datePicker")->maximumDate(), QDate(2024, 3, 15));

    // A day picked is kept, whatever the clock does.
    child<QDateEdit>("datePicker")->setDate(QDate(2024, 3, 14));
    shell.now = QDateTime(QDate(2024, 3, 16), QTime(0, 5));
    scan("R5");
    pressRecord();
    EXPECT_EQ(lastSale()->saleDate().date(), QDate(2024, 3, 14));
    // The number takes its day from the clock at recording, not from the sale's date: a sale dated
    // 14 March but entered on the 16th is numbered S-20240316.
    EXPECT_TRUE(recordedTexts()[2].startsWith("S-20240316-"));
}

TEST_F(RecordSaleSheetTest, TheReceiptButtonPreviewsTheSalesReceipt) {
    addItem("Rice 5kg", "RICE", 50, 100, "R5");
    open();
    scan("R5");
    pressRecord();
    // The second sale has two units, and there are now two receipt buttons, so opening the wrong
    // receipt would show up in the number.
    scan("R5");
    scan("R5");
    pressRecord();
    ASSERT_EQ(sheet->recorded().size(), 2u);
    Sale* first = store().byId<Sale>(sheet->recorded()[0].id);
    auto buttons = sheet->findChildren<QPushButton*>("receiptButton");
    ASSERT_EQ(buttons.size(), 2);
    // findChildren() follows the object tree, not the position on screen, so the buttons are
    // sorted by the height of their rows. The topmost then belongs to the sale recorded first.
    std::sort(buttons.begin(), buttons.end(), [](QWidget* a, QWidget* b) { return a->parentWidget()->y() < b->parentWidget()->y(); });
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    vltest::processEvents();
    auto* preview = qobject_cast<ReceiptPreviewSheet*>(sheets()->currentSheet());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->preview().title, QStringLiteral("Receipt ") + first->number());
    QPdfDocument* pdf = preview->pdfPreview()->pdf();
    ASSERT_NE(pdf, nullptr);
    // Reads the text back out of the finished PDF's first page, which proves that the number and
    // the item were really printed and not just passed to the preview.
    const QString text = pdf->getAllText(0).text();
    EXPECT_TRUE(text.contains(first->number())) << text.toStdString();
    EXPECT_TRUE(text.contains("Rice 5kg")) << text.toStdString();
    QTest::mouseClick(preview->doneButton(), Qt::LeftButton);
    vltest::processEvents();
    // Closing the preview returns to the same sheet with its list of recorded sales intact.
    EXPECT_EQ(sheets()->currentSheet(), sheet);
    EXPECT_EQ(sheet->recorded().size(), 2u);
}

} // namespace
