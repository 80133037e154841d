// The sale detail beside the history and the return sheet it opens: what a sale with discounts, taxes
// and returns shows, the Return Items button by right and by what is left, the refund preview, and a
// return recorded through the sheet reaching the history's banner.
#include "views/sales/SalesHistoryFixture.h"
#include "views/sales/ReturnSheet.h"
#include "views/sales/SaleDetailView.h"
#include "views/sales/SalesHistoryView.h"

#include "components/BannerView.h"
#include "components/ElidedLabel.h"
#include "components/ReceiptPreviewSheet.h"
#include "components/Rows.h"
#include "components/SheetHost.h"
#include "support/Keyboard.h"
#include "utilities/Formatting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QPushButton>

using namespace vl;
using vltest::child;

namespace {

// Works on a real history window: open() builds it and selects a sale, and detail(), texts(),
// row() and openReturn() then read from it, so a test calls open() before any of them. The goods
// and taxes come from SetUp(), the sales from each test.
class SaleDetailTest : public vltest::SalesHistoryFixture {
protected:
    void SetUp() override {
        SalesHistoryFixture::SetUp();
        milk = addItem("Milk", "MLK-1", 50, 1);
        bread = addItem("Bread", "BRD-1", 50, 2);
        // Three rates that add up to 20%. A sale of these goods therefore shows three tax rows and
        // a total row.
        tax(milk, {{"VAT", 0.15}, {"NHIL", 0.025}, {"GETFund", 0.025}});
        // Bread shares Milk's group instead of getting one of its own, so both lines fall under
        // the same three taxes. tax() saved before this assignment, hence the second save below.
        bread->product()->setTaxGroup(milk->product()->taxGroup());
        store().save();
    }
    // Selects the sale through the action bus, as other screens do, with the window already shown.
    // Events run once to let the window settle and once more so that the request is served before
    // the detail is read.
    SaleDetailView* open(Sale* sale) {
        history = std::make_unique<SalesHistoryView>(context());
        history->resize(1100, 700);
        history->show();
        vltest::processEvents();
        context().actions.showSale(sale->id());
        vltest::processEvents();
        return history->detail();
    }
    // Lets pending events finish, then asks the history for its current detail. Tests call this
    // again after each change to the sale instead of keeping the pointer.
    SaleDetailView* detail() {
        vltest::processEvents();
        return history->detail();
    }
    // Collects what the widgets of one object name show, whatever their class. An ElidedLabel
    // gives its full text, so the result does not depend on the window's width, and a ValueRow
    // gives "label=value". Widgets of other classes are passed over, so a test that indexes the
    // result checks its size first.
    QStringList texts(const char* name) {
        QStringList out;
        for (QWidget* w : detail()->findChildren<QWidget*>(QString::fromLatin1(name))) {
            if (auto* e = qobject_cast<ElidedLabel*>(w)) out << e->fullText();
            else if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
            else if (auto* v = qobject_cast<ValueRow*>(w)) out << v->label() + "=" + v->value();
            else if (auto* b = qobject_cast<QAbstractButton*>(w)) out << b->text();
        }
        return out;
    }
    // A missing row gives a null string, which compares equal to "", so this cannot tell an absent
    // row from an empty one.
    QString row(const QString& label) {
        auto* r = detail()->findChild<ValueRow*>("row:" + label);
        return r ? r->value() : QString();
    }
    // click() does nothing on a disabled button, and the cast gives null when the current sheet is
    // of another kind, so a failed opening shows up as a null result.
    ReturnSheet* openReturn() {
        detail()->findChild<QPushButton*>("returnItemsButton")->click();
        vltest::processEvents();
        return qobject_cast<ReturnSheet*>(SheetHost::find(history.get())->currentSheet());
    }
    // Types key by key, as a user would, so the field's own input handling runs. The field is
    // emptied first, or the new text would be added to the old. The line number is the place among
    // the sheet's fields, where lines that are closed count too.
    static void type(ReturnSheet* sheet, int line, const QString& text) {
        auto fields = sheet->findChildren<QLineEdit*>("returningField");
        fields[line]->clear();
        QTest::keyClicks(fields[line], text);
        vltest::processEvents();
    }

    ProductVariant* milk = nullptr;
    ProductVariant* bread = nullptr;
    std::unique_ptr<SalesHistoryView> history;
};

TEST_F(SaleDetailTest, ShowsDiscountsTaxesAndReturns) {
    // Milk is 3 × 2.50 less 1.00, which is 6.50; bread is 2 × 4.00, which is 8.00. A further 1.00
    // comes off the sale as a whole.
    Sale* sale = record({{milk, 3, 2.5, 1.0}, {bread, 2, 4.0}}, 1.0, PaymentMethod::mobileMoney, "Kofi");
    // One milk in good order, then one bread damaged, as two separate returns. Their order matters
    // below, where index 1 means the bread's return.
    giveBack(sale, {{0, 1}});
    giveBack(sale, {{1, 1}}, true);
    open(sale);
    ASSERT_NE(detail(), nullptr);

    QStringList tags;
    for (auto* b : detail()->findChildren<QLabel*>("tag")) tags << b->text();
    EXPECT_EQ(tags, QStringList({"Counter", "Part Returned"}));
    EXPECT_EQ(texts("itemCaption"), QStringList({"MLK-1 \u00B7 3 \u00D7 " + Currency::format(2.5) + " \u2212 " +
                                                     Currency::format(1.0),
                                                 "BRD-1 \u00B7 2 \u00D7 " + Currency::format(4.0)}));
    // The amounts stay those of the sale: neither the 1.00 off the whole sale nor the units
    // brought back lower them.
    EXPECT_EQ(texts("itemAmount"), QStringList({Currency::format(6.5), Currency::format(8.0)}));
    EXPECT_EQ(texts("itemReturned"), QStringList({"1 returned", "1 returned"}));
    // The items add up to the subtotal less the line discounts shown under them.
    EXPECT_DOUBLE_EQ(6.5 + 8.0, roundToCents(sale->subtotal() - sale->lineDiscountTotal()));
    EXPECT_EQ(row("Subtotal"), Currency::format(sale->subtotal()));
    EXPECT_EQ(row("Line Discounts"), "-" + Currency::format(1.0));
    EXPECT_EQ(row("Sale Discount"), "-" + Currency::format(1.0));
    const QStringList taxes = texts("taxRow");
    // Three taxes and the total, which comes last. The test stops here on another count, since the
    // next lines index up to 3.
    ASSERT_EQ(taxes.size(), 4);
    EXPECT_TRUE(taxes[0].startsWith("VAT (15%)="));
    EXPECT_TRUE(taxes[3].startsWith("Total Tax=" + Currency::format(sale->taxTotal())));
    EXPECT_EQ(row("Refunded"), "-" + Currency::format(sale->returnedTotal()));
    EXPECT_EQ(row("Payment"), "Mobile Money");

    const QStringList returnItems = texts("returnItems");
    ASSERT_EQ(returnItems.size(), 2);
    EXPECT_EQ(returnItems[0], "1 \u00D7 Milk");
    EXPECT_EQ(returnItems[1], "1 \u00D7 Bread (damaged)");
    // Reason, method and user are those giveBack() fills in. The refund reads Cash although the
    // sale was paid by mobile money, so the line shows the return's own method.
    EXPECT_EQ(texts("returnReason")[0], "Faulty \u00B7 Cash \u00B7 Ama Owner");

    // The sale's receipt, and a return's receipt from its link.
    detail()->findChild<QPushButton*>("receiptButton")->click();
    vltest::processEvents();
    auto* receipt = qobject_cast<ReceiptPreviewSheet*>(SheetHost::find(history.get())->currentSheet());
    ASSERT_NE(receipt, nullptr);
    EXPECT_EQ(receipt->preview().title, "Receipt " + sale->number());
    // The sale's receipt is closed first, so that the next currentSheet() can be the return's
    // receipt.
    receipt->doneButton()->click();
    vltest::processEvents();
    detail()->findChildren<QPushButton*>("returnReceiptButton")[1]->click();
    vltest::processEvents();
    auto* preview = qobject_cast<ReceiptPreviewSheet*>(SheetHost::find(history.get())->currentSheet());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->preview().title, "Return " + sale->sortedReturns()[1]->number());
    EXPECT_FALSE(preview->preview().data.isEmpty());
    preview->doneButton()->click();
    vltest::processEvents();

    auto* button = detail()->findChild<QPushButton*>("returnItemsButton");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), "Goods brought back against this sale");
    // After one of each came back, 3 - 1 = 2 milk and 2 - 1 = 1 bread were left. This takes them
    // all, and the button goes from enabled to disabled.
    giveBack(sale, {{0, 2}, {1, 1}});
    button = detail()->findChild<QPushButton*>("returnItemsButton");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), "Everything on this sale has been returned");

    // For a clerk the button is absent, not disabled: a disabled button means nothing is left to
    // return, a missing one means the user has no right to it.
    signInAs("yaw", UserRole::clerk);
    EXPECT_EQ(detail()->findChild<QPushButton*>("returnItemsButton"), nullptr);
}

// The return sheet opens on the first line that can still come back, and Tab goes through the
// lines' fields, the reason, the refund method and the buttons as they read, never stopping on the
// area that scrolls the lines.
TEST_F(SaleDetailTest, ReturnSheetOpensOnTheFirstLineThatCanComeBackAndTabsAsItReads) {
    Sale* sale = record({{milk, 2, 2.5}, {bread, 2, 4.0}}, 0, PaymentMethod::cash);
    giveBack(sale, {{0, 2}});   // the milk is all back: its line is closed
    open(sale);
    ReturnSheet* sheet = openReturn();
    ASSERT_NE(sheet, nullptr);
    vltest::processEvents();
    const QList<QLineEdit*> fields = sheet->findChildren<QLineEdit*>("returningField");
    // The closed line keeps its disabled field, so positions among the fields still match the
    // sale's lines.
    ASSERT_EQ(fields.size(), 2);
    EXPECT_FALSE(fields[0]->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), fields[1]);
    // The walk starts at the bread's field. The milk's field and switch are missing from the names
    // below because a disabled widget takes no focus, and so is Process Return until a quantity is
    // typed.
    const QList<QWidget*> order = vltest::tabWalk(fields[1], sheet);
    QStringList names;
    for (QWidget* w : order) names << w->objectName();
    // Process Return waits, disabled, for a quantity.
    EXPECT_FALSE(sheet->findChild<QPushButton*>("processReturnButton")->isEnabled());
    EXPECT_EQ(names.join(QLatin1Char(' ')).toStdString(), "returningField damagedSwitch reasonField refundMethodPicker cancelButton");
    EXPECT_EQ(vltest::readingOrderFaults(order, sheet).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(sheet->findChild<QScrollArea*>("returnLinesScroll")->focusPolicy(), Qt::NoFocus);
}

TEST_F(SaleDetailTest, ReturnSheetPreviewsWhatCanComeBackAndRecordsIntoTheBanner) {
    // Created before the return is recorded, so that the sound played with the banner is caught.
    vltest::SoundRecorder sounds;
    Sale* sale = record({{milk, 5, 2.5}, {bread, 2, 4.0}}, 0, PaymentMethod::mobileMoney);
    giveBack(sale, {{0, 2}});
    open(sale);
    ReturnSheet* sheet = openReturn();
    ASSERT_NE(sheet, nullptr);
    // The picker starts on the sale's own payment method, even though the earlier return was
    // refunded in cash.
    EXPECT_EQ(sheet->findChild<QComboBox*>("refundMethodPicker")->currentText(), "Mobile Money");
    // 5 sold less the 2 already back.
    EXPECT_EQ(sheet->findChildren<QLabel*>("canReturnCell")[0]->text(), "3");
    auto* process = sheet->findChild<QPushButton*>("processReturnButton");
    EXPECT_FALSE(process->isEnabled());

    // 5 typed where 3 can come back: the preview refunds 3, the service refuses 5.
    type(sheet, 0, "5");
    // The expected refund is worked out by the service on the same line, before the new return is
    // stored, because what has already come back is part of the line's state.
    const SalesService::LineRefund three = SalesService::refundFor(*sale->sortedLines()[0], 3);
    EXPECT_DOUBLE_EQ(sheet->refundTotal(), three.net + three.tax);
    const QString preview = sheet->findChild<QLabel*>("refundTotal")->text();
    EXPECT_EQ(preview, Currency::format(three.net + three.tax));
    sheet->findChildren<QCheckBox*>("damagedSwitch")[0]->click();
    vltest::processEvents();
    // Marking goods as damaged leaves the money alone; it decides whether they go back into stock,
    // which is checked on the recorded line further down.
    EXPECT_EQ(sheet->findChild<QLabel*>("refundTotal")->text(), preview);
    QTest::keyClicks(sheet->findChild<QLineEdit*>("reasonField"), "Sour");
    process->click();
    vltest::processEvents();
    EXPECT_EQ(sheet->errorMessage(), ReturnError::tooMany("Milk", 3).message());
    EXPECT_EQ(sheet->errorMessage(), "Only 3 of Milk can still be returned on this sale.");
    // A refused return leaves the sheet open with its entries, so the correction below types a new
    // quantity and nothing else. The reason and the damaged mark carry over.
    EXPECT_EQ(SheetHost::find(history.get())->currentSheet(), sheet);

    type(sheet, 0, "3");
    process->click();
    vltest::processEvents();
    EXPECT_FALSE(SheetHost::find(history.get())->isPresenting());
    // The cash return made at the start and the new one. The refused attempt recorded nothing.
    ASSERT_EQ(sale->sortedReturns().size(), 2u);
    const SaleReturn* recorded = sale->sortedReturns()[1];
    EXPECT_FALSE(recorded->sortedLines()[0]->restocked());
    ASSERT_TRUE(history->banner()->banner().has_value());
    EXPECT_EQ(history->banner()->banner()->text, "Return " + recorded->number() + ": " +
                                                     Currency::format(recorded->total()) + " refunded by Mobile Money.");
    EXPECT_EQ(history->banner()->banner()->sound, SoundEffect::returned);
    EXPECT_TRUE(sounds.played().contains(SoundEffects::soundName(SoundEffect::returned)));

    // Everything of the milk has come back: its row is closed on the next sheet.
    sheet = openReturn();
    EXPECT_FALSE(sheet->findChildren<QLineEdit*>("returningField")[0]->isEnabled());
    EXPECT_FALSE(sheet->findChildren<QCheckBox*>("damagedSwitch")[0]->isEnabled());
    EXPECT_TRUE(sheet->findChildren<QLineEdit*>("returningField")[1]->isEnabled());
    // Cancel closes the sheet without recording: the sale still has its two returns.
    sheet->findChild<QPushButton*>("cancelButton")->click();
    vltest::processEvents();
    EXPECT_FALSE(SheetHost::find(history.get())->isPresenting());
    EXPECT_EQ(sale->sortedReturns().size(), 2u);
}

// The price is chosen to need rounding: 0.8 × 12.34 is 9.872 before tax. Refunds rounded part by
// part could drift a cent from the total, and the test demands that they add up to what was paid.
TEST_F(SaleDetailTest, AWeighedItemReturnedInPartsCompletesWithExactlyWhatWasPaid) {
    ProductVariant* beef = addItem("Beef", "BF-1", 10, 5);
    beef->product()->setTaxGroup(milk->product()->taxGroup());
    store().save();
    Sale* sale = record({{beef, 0.8, 12.34}});
    open(sale);
    // As doubles, 0.1 + 0.7 gives 0.7999999999999999 and not 0.8, so an exact comparison would
    // leave a sliver of beef unreturned. The sale must still end as Returned.
    for (const char* part : {"0.1", "0.7"}) {
        // The sheet may be deleted once it closes, and a QPointer then turns null where a plain
        // pointer would dangle.
        QPointer<ReturnSheet> sheet = openReturn();
        ASSERT_NE(sheet.data(), nullptr) << part;
        type(sheet, 0, QString::fromLatin1(part));
        QTest::keyClicks(sheet->findChild<QLineEdit*>("reasonField"), "Off");
        sheet->findChild<QPushButton*>("processReturnButton")->click();
        vltest::processEvents();
        // Deleted or hidden both count as closed. The error text is read when the check fails, and
        // in that case the sheet still exists.
        EXPECT_TRUE(!sheet || !sheet->isVisible()) << part << sheet->errorMessage().toStdString();
    }
    EXPECT_EQ(sale->returnStatus(), "Returned");
    double refunded = 0;
    for (const SaleReturn* r : sale->sortedReturns()) refunded += r->total();
    // Adding doubles leaves tiny errors, so the sum is rounded to cents before it is compared.
    EXPECT_DOUBLE_EQ(roundToCents(refunded), sale->total());
    QStringList tags;
    for (auto* b : detail()->findChildren<QLabel*>("tag")) tags << b->text();
    EXPECT_TRUE(tags.contains("Returned"));
    auto* button = detail()->findChild<QPushButton*>("returnItemsButton");
    EXPECT_FALSE(button->isEnabled());
}

} // namespace
