// The record-sale sheet in the main window at 1100 × 700: empty, and with a sale that sells beyond
// stock, each picture checked for cut-off texts, overlaps and anything beyond the window.
#include "views/sales/RecordSaleFixture.h"

#include "app/AppEnvironment.h"
#include "services/CustomerService.h"
#include "components/ReceiptPreviewSheet.h"
#include "support/Screenshot.h"

#include <QComboBox>
#include <QPdfDocument>

using namespace vl;

namespace {

class RecordSaleScreenshotTest : public vltest::RecordSaleFixture {
protected:
    // Every widget of the sheet that shows lies inside the window.
    void expectInsideWindow(QWidget* shown = nullptr) {
        QWidget* window = shell.app->window();
        const QRect bounds = window->rect();
        for (QWidget* w : (shown ? shown : sheet)->findChildren<QWidget*>()) {
            if (!w->isVisible()) continue;
            const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
            EXPECT_TRUE(bounds.contains(r)) << w->objectName().toStdString() << " at " << r.x() << "," << r.y() << " "
                                            << r.width() << "x" << r.height();
        }
    }
};

TEST_F(RecordSaleScreenshotTest, AnEmptySheet) {
    open();
    expectInsideWindow();
    EXPECT_TRUE(vltest::layoutFaults(shell.app->window()).isEmpty());
    vltest::shot(shell.app->window(), QStringLiteral("record-sale-empty.png"));
    // Every choice of the two pickers shows whole.
    for (const char* name : {"typePicker", "paymentPicker"}) {
        auto* picker = child<QComboBox>(name);
        for (int i = 0; i < picker->count(); ++i) {
            picker->setCurrentIndex(i);
            vltest::processEvents();
            const QStringList faults = vltest::layoutFaults(picker->parentWidget());
            EXPECT_TRUE(faults.isEmpty()) << picker->currentText().toStdString() << ": " << faults.join("; ").toStdString();
        }
    }
}

TEST_F(RecordSaleScreenshotTest, ASaleBeyondStockWithACustomerAndTaxes) {
    addItem("Kente Shirt, hand-woven, extra long name for the column", "KS-L-GOLD", 120, 1, "KS", true);
    addItem("Rice 5kg", "RICE-5", 50, 10, "R5");
    addItem("Milk 1L", "MLK-1", 4, 0, "M1");
    context().environment.auth().setPin("2468", admin, admin);
    open();
    scan("KS");
    scan("KS");
    scan("R5");
    scan("M1");
    type(lineField(1, "discountField"), "5");
    type(child<QLineEdit>("saleDiscountField"), "10");
    type(child<QLineEdit>("noteField"), "Deliver to the market stall");
    type(child<QLineEdit>("customerField"), "Akosua Frimpong");
    type(child<QLineEdit>("phoneField"), "024 555 0101");
    search()->setFocus();
    QTest::keyClicks(search(), "ri");
    vltest::processEvents();
    ASSERT_TRUE(child<QWidget>("stockWarning")->isVisible());
    expectInsideWindow();
    vltest::shot(shell.app->window(), QStringLiteral("record-sale-beyond-stock.png"));
}

TEST_F(RecordSaleScreenshotTest, CustomerSuggestionsUnderTheDetails) {
    for (auto [name, phone] : {std::pair{"Ama Mensah", "024 111 2222"}, {"Ama Boateng", ""}}) {
        CustomerDraft d;
        d.name = QString::fromUtf8(name);
        d.phone = QString::fromUtf8(phone);
        context().environment.customers().save(d, admin);
    }
    open();
    auto* field = child<QLineEdit>("customerField");
    field->setFocus();
    QTest::keyClicks(field, "Ama");
    QTest::keyClick(field, Qt::Key_Down);  // the first one marked from the keyboard
    vltest::processEvents();
    ASSERT_TRUE(child<QWidget>("customerSuggestions")->isVisible());
    expectInsideWindow();
    vltest::shot(shell.app->window(), QStringLiteral("record-sale-customers.png"));
}

// After a sale the receipt opens over the sheet: it takes the height the window leaves, the receipt
// scrolls inside it, its three buttons are in view, and Tab goes round its controls.
TEST_F(RecordSaleScreenshotTest, TheReceiptPreviewFitsTheWindowAndTabGoesRound) {
    addItem("Rice 5kg", "RICE-5", 50, 10, "R5");
    open();
    scan("R5");
    QTest::mouseClick(child<QPushButton>("recordButton"), Qt::LeftButton);
    vltest::processEvents();
    QTest::mouseClick(child<QPushButton>("receiptButton"), Qt::LeftButton);
    vltest::processEvents();
    auto* preview = qobject_cast<ReceiptPreviewSheet*>(sheets()->currentSheet());
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(preview->pdfPreview()->pdf(), nullptr);

    QWidget* window = shell.app->window();
    EXPECT_LE(preview->height(), 690);
    EXPECT_EQ(preview->width(), 640);
    expectInsideWindow(preview);
    for (QPushButton* b : {preview->saveButton(), preview->doneButton(), preview->printButton()}) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_TRUE(b->isVisible());
        EXPECT_TRUE(window->rect().contains(QRect(b->mapTo(window, QPoint(0, 0)), b->size())));
    }
    EXPECT_GE(preview->pdfPreview()->height(), 160);
    QTest::qWait(300);  // the pages are drawn on a thread of the view's own
    vltest::shot(window, QStringLiteral("receipt-preview.png"));

    // The focus starts on Print…; Tab goes on to the pages and round, Shift+Tab back the same way.
    ASSERT_EQ(QApplication::focusWidget(), preview->printButton());
    auto walk = [](Qt::KeyboardModifiers modifiers) {
        QStringList seen;
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
            vltest::processEvents();
            seen << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        }
        return seen;
    };
    EXPECT_EQ(walk(Qt::NoModifier), (QStringList{"pdfPreview", "savePDFButton", "doneButton", "printButton"}));
    EXPECT_EQ(walk(Qt::ShiftModifier), (QStringList{"doneButton", "savePDFButton", "pdfPreview", "printButton"}));
    EXPECT_EQ(sheets()->currentSheet(), preview);
}

} // namespace
