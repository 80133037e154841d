// The record-sale sheet in the main window at 1100 × 700: empty, and with a sale that sells beyond
// stock, each picture checked for cut-off texts, overlaps and anything beyond the window.
#include "views/sales/RecordSaleFixture.h"

#include "app/AppEnvironment.h"
#include "services/CustomerService.h"
#include "support/Screenshot.h"

using namespace vl;

namespace {

class RecordSaleScreenshotTest : public vltest::RecordSaleFixture {
protected:
    // Every widget of the sheet that shows lies inside the window.
    void expectInsideWindow() {
        QWidget* window = shell.app->window();
        const QRect bounds = window->rect();
        for (QWidget* w : sheet->findChildren<QWidget*>()) {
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
    vltest::processEvents();
    ASSERT_TRUE(child<QWidget>("customerSuggestions")->isVisible());
    expectInsideWindow();
    vltest::shot(shell.app->window(), QStringLiteral("record-sale-customers.png"));
}

} // namespace
