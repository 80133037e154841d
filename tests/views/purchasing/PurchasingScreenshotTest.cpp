// The purchase orders in the main window at its starting size: the list with the pane of a partly
// received order, and the receive sheet over it; each picture checked for cut-off texts, overlaps and
// anything beyond the window.
#include "views/purchasing/PurchasingFixture.h"

#include "app/ActionBus.h"
#include "shell/AppWindow.h"
#include "support/Screenshot.h"
#include "views/purchasing/PurchaseOrderDetailView.h"
#include "views/purchasing/ReceivePurchaseOrderSheet.h"
#include "views/purchasing/ReorderListView.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

using namespace vl;

namespace {

using vltest::shot;

class PurchasingScreenshotTest : public vltest::PurchasingFixture {};

TEST_F(PurchasingScreenshotTest, ListWithAPartlyReceivedOrderAndTheReceiveSheet) {
    shell.app->showWindow();
    AppWindow* window = shell.app->window();
    window->resize(1100, 700);
    Supplier* acme = addSupplier("Accra Wholesale Provisions Ltd", 5, "orders@acme.test");
    Supplier* volta = addSupplier("Volta Traders");
    ProductVariant* milk = addItem("Fresh Milk 1L", "DAIRY-MLK-1", 6, 4.2);
    ProductVariant* rice = addItem("Jasmine Rice 5kg", "GRN-RC-5", 2, 48);
    ProductVariant* shirt = addItem("Cotton T-Shirt", "TS-M", 3, 35, {}, {"Medium", "Blue"});
    const QDateTime today = QDate::currentDate().startOfDay();
    addOrder("PO-0001", PurchaseOrderStatus::received, volta, {{rice, 4, 4, 48}}, today.addDays(-20), today.addDays(-30));
    addOrder("PO-0002", PurchaseOrderStatus::ordered, volta, {{milk, 24, 0, 4.2}}, today.addDays(-2), today.addDays(-9));
    PurchaseOrder* partly = addOrder("PO-0003", PurchaseOrderStatus::partiallyReceived, acme,
                                     {{milk, 48, 24, 4.2}, {rice, 10, 4, 48}, {shirt, 12, 0, 35}}, today.addDays(3), today.addDays(-4));
    partly->setOrderedAt(today.addDays(-3).addSecs(9 * 3600));
    partly->setOrderedBy(QStringLiteral("Ama Owner"));
    partly->setNotes(QStringLiteral("Deliver to the back door"));
    auto* m = store().create<StockMovement>(milk, MovementType::received, 24, 0, QStringLiteral("Ama Owner"));
    m->setReference(QStringLiteral("PO-0003"));
    m->setUnitCost(4.2);
    store().insert(m);
    store().save();
    addOrder("PO-0004", PurchaseOrderStatus::draft, nullptr, {}, std::nullopt, today);

    context().actions.showPurchaseOrder(partly->id());
    vltest::processEvents();
    auto* list = window->findChild<PurchaseOrdersView*>();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->detail(), nullptr);
    EXPECT_EQ(list->detail()->order(), partly);
    shot(window, "shot-purchase-orders.png");

    list->detail()->findChild<QPushButton*>("receiveDeliveryButton")->click();
    vltest::processEvents();
    auto* sheet = window->findChild<ReceivePurchaseOrderSheet*>();
    ASSERT_NE(sheet, nullptr);
    sheet->arrivedField(sheet->lines()[1])->setText("8");
    vltest::processEvents();
    shot(window, "shot-receive-delivery.png");
}

TEST_F(PurchasingScreenshotTest, ReorderListWithApprovedAndAutomaticLines) {
    shell.app->showWindow();
    AppWindow* window = shell.app->window();
    window->resize(1100, 700);
    Supplier* acme = addSupplier("Accra Wholesale Provisions Ltd", 5);
    ProductVariant* milk = addItem("Fresh Milk 1L", "DAIRY-MLK-1", 2, 4.2);
    ProductVariant* rice = addItem("Jasmine Rice 5kg", "GRN-RC-5", 0, 48);
    ProductVariant* soap = addItem("Bar Soap", "SP-1", 1, 1.5);
    for (ProductVariant* v : {milk, rice, soap}) v->setTargetStock(12);
    milk->product()->setSupplier(acme);
    rice->product()->setSupplier(acme);
    rice->product()->setPackSize(4);
    store().save();
    context().actions.setPurchasingTab(PurchasingTab::reorder);
    context().actions.setSection(AppSection::purchasing);
    vltest::processEvents();
    auto* view = window->findChild<ReorderListView*>();
    ASSERT_NE(view, nullptr);
    view->approveButton(milk->id())->click();
    vltest::processEvents();
    shot(window, "shot-reorder-list.png");
}

} // namespace
