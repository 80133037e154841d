// The purchase orders in the main window at its starting size: the list with the pane of a partly
// received order, and the receive sheet over it; each picture checked for cut-off texts, overlaps and
// anything beyond the window.
#include "views/purchasing/PurchasingFixture.h"

#include "app/ActionBus.h"
#include "components/ElidedLabel.h"
#include "shell/AppWindow.h"
#include "support/Keyboard.h"
#include "support/Screenshot.h"
#include "views/purchasing/PurchaseOrderDetailView.h"
#include "views/purchasing/ReceivePurchaseOrderSheet.h"
#include "views/purchasing/ReorderListView.h"
#include "views/purchasing/StatusBadge.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

using namespace vl;

namespace {

using vltest::shot;

class PurchasingScreenshotTest : public vltest::PurchasingFixture {};

// Every status capsule of the list lies whole inside its cell and the list's view, so its text reads in full.
void expectCapsulesWhole(const QTableView* table) {
    const QRect view = table->viewport()->rect();
    for (int r = 0; r < table->model()->rowCount(); ++r) {
        const QModelIndex index = table->model()->index(r, PurchaseOrderTableModel::status);
        const QString text = index.data().toString();
        const QRect cell = table->visualRect(index);
        const QRect capsule = StatusBadge::cellCapsule(cell, text);
        EXPECT_EQ(capsule & cell & view, capsule) << text.toStdString() << " in a cell " << cell.width() << " px wide";
    }
}

std::vector<int> shownColumns(const QTableView* table) {
    std::vector<int> shown;
    for (int c = 0; c < table->model()->columnCount(); ++c)
        if (!table->isColumnHidden(c)) shown.push_back(c);
    return shown;
}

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
    // Beside the pane the list keeps to its view: the columns that matter least make way, and the
    // supplier's long name is cut short with the whole of it in the tooltip.
    using T = PurchaseOrderTableModel;
    auto* table = list->findChild<QTableView*>(QStringLiteral("ordersTable"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(vltest::columnFaults(table), QStringList());
    expectCapsulesWhole(table);
    const std::vector<int> beside = shownColumns(table);
    for (int c : {int(T::number), int(T::supplier), int(T::status)}) EXPECT_NE(std::find(beside.begin(), beside.end(), c), beside.end()) << c;
    auto* orders = dynamic_cast<PurchaseOrderTableModel*>(table->model());
    ASSERT_NE(orders, nullptr);
    const QModelIndex acmeName = orders->index(orders->rowOfId(partly->id()), T::supplier);
    EXPECT_LT(table->columnWidth(T::supplier), table->fontMetrics().horizontalAdvance(acme->name()));
    EXPECT_EQ(table->textElideMode(), Qt::ElideRight);
    EXPECT_EQ(acmeName.data(Qt::ToolTipRole).toString(), acme->name());

    // With the pane closed every column comes back, still inside the view.
    list->select(std::nullopt);
    vltest::processEvents();
    EXPECT_EQ(shownColumns(table), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(vltest::columnFaults(table), QStringList());
    expectCapsulesWhole(table);
    shot(window, "shot-purchase-orders-list.png");
    list->select(partly->id());
    vltest::processEvents();

    list->detail()->findChild<QPushButton*>("receiveDeliveryButton")->click();
    vltest::processEvents();
    auto* sheet = window->findChild<ReceivePurchaseOrderSheet*>();
    ASSERT_NE(sheet, nullptr);
    sheet->arrivedField(sheet->lines()[1])->setText("8");
    vltest::processEvents();
    shot(window, "shot-receive-delivery.png");
}

// An ordered order of long item names in the real window at its starting size: every line shows
// at least 20 letters of its item before the "…", the add-item prompt shows whole, and the actions
// stay in view below the lines however far they scroll.
TEST_F(PurchasingScreenshotTest, AnOrderOfLongItemNamesAtTheStartingSize) {
    shell.app->showWindow();
    AppWindow* window = shell.app->window();
    window->resize(1100, 700);
    Supplier* acme = addSupplier("Accra Wholesale Provisions Ltd", 5);
    const QStringList names = {QStringLiteral("Canned Sardines in Tomato Sauce, Family Pack 425g"),
                               QStringLiteral("Evaporated Full Cream Milk Tin 410g (Case of 48)"),
                               QStringLiteral("Long Grain Parboiled Rice, Premium Export 25kg Sack"),
                               QStringLiteral("Refined Vegetable Cooking Oil, Pure Sunflower 5 Litres"),
                               QStringLiteral("Laundry Bar Soap, Blue Marble Extra Strength x12"),
                               QStringLiteral("Instant Noodles Chicken Flavour, Carton of Forty 70g"),
                               QStringLiteral("Tomato Paste Double Concentrate Sachets 70g x50")};
    std::vector<ProductVariant*> items;
    for (int i = 0; i < names.size(); ++i)
        items.push_back(addItem(names[i], QStringLiteral("WHS-%1-LONG").arg(i), 3, 1234.5 + i));
    PurchaseOrder* order = addOrder("PO-0042", PurchaseOrderStatus::ordered, acme, {}, std::nullopt,
                                    QDate::currentDate().startOfDay());
    for (ProductVariant* v : items) purchasing().addLine(order, v, 1200, std::nullopt, admin);
    vltest::processEvents();

    context().actions.showPurchaseOrder(order->id());
    vltest::processEvents();
    auto* list = window->findChild<PurchaseOrdersView*>();
    ASSERT_NE(list, nullptr);
    PurchaseOrderDetailView* detail = list->detail();
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(detail->editable());
    const std::vector<PurchaseOrderLineRow*> rows = detail->lineRows();
    ASSERT_EQ(rows.size(), items.size());
    ASSERT_NE(rows.front()->receivedLabel(), nullptr);   // the widest row: typed figures and what came in
    shot(window, "shot-purchase-order-long-names.png");

    for (PurchaseOrderLineRow* row : rows) {
        auto* name = row->findChild<ElidedLabel*>(QStringLiteral("lineName"));
        ASSERT_NE(name, nullptr);
        const QString full = row->line()->itemName();
        EXPECT_GE(full.size(), 40);
        EXPECT_TRUE(name->isElided()) << full.toStdString();
        EXPECT_TRUE(name->text().endsWith(QStringLiteral("\u2026"))) << name->text().toStdString();
        EXPECT_GE(name->text().size() - 1, 20) << name->text().toStdString();
        EXPECT_EQ(name->toolTip(), full);
        // Every line has a remove button: its name says which line it takes away.
        auto* remove = row->findChild<QToolButton*>(QStringLiteral("removeLineButton"));
        ASSERT_NE(remove, nullptr);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(remove)->text(QAccessible::Name),
                  QStringLiteral("Remove ") + full + QStringLiteral(" from the order"));
        // The figures gave way first, but each still shows whole.
        for (const char* field : {"lineQuantity", "lineCost"}) {
            auto* edit = row->findChild<QLineEdit*>(QString::fromLatin1(field));
            ASSERT_NE(edit, nullptr);
            EXPECT_GE(edit->width(), edit->fontMetrics().horizontalAdvance(edit->text())) << field;
        }
    }
    EXPECT_EQ(detail->searchField()->placeholderText(), QStringLiteral("Add an item: search by name or SKU, or scan a barcode"));

    // The actions lie inside the pane and the window, below the part that scrolls, wherever it is scrolled.
    QScrollBar* scroll = detail->body()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0) << "the order is long enough to scroll";
    const QRect windowRect = window->rect();
    for (int at : {scroll->minimum(), scroll->maximum()}) {
        scroll->setValue(at);
        vltest::processEvents();
        for (const char* name : {"saveButton", "receiveDeliveryButton", "pdfButton", "messageButton", "cancelOrderButton"}) {
            auto* button = detail->findChild<QPushButton*>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            EXPECT_TRUE(button->isVisible()) << name;
            const QRect r(button->mapTo(window, QPoint(0, 0)), button->size());
            EXPECT_TRUE(windowRect.contains(r)) << name;
            EXPECT_TRUE(detail->actionBar()->isAncestorOf(button)) << name;
        }
        const QRect body(detail->body()->mapTo(window, QPoint(0, 0)), detail->body()->size());
        EXPECT_TRUE(windowRect.contains(body));
    }
    shot(window, "shot-purchase-order-long-names-scrolled.png");

    // Tab reads the order top to bottom, its lines' fields in their rows, then the actions below.
    const QList<QWidget*> walk = vltest::tabWalk(detail->findChild<QWidget*>("closeButton"), detail);
    QList<QWidget*> inOrder, inBar;
    for (QWidget* w : walk) (detail->actionBar()->isAncestorOf(w) ? inBar : inOrder) << w;
    EXPECT_EQ(walk, inOrder + inBar) << "the actions come after everything of the order";
    EXPECT_EQ(vltest::readingOrderFaults(inOrder, detail->body()->widget()).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(vltest::readingOrderFaults(inBar, detail->actionBar()).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(inOrder.count(rows.back()->quantityField()), 1);
    EXPECT_TRUE(inOrder.contains(detail->searchField()));
    EXPECT_TRUE(inBar.contains(detail->findChild<QPushButton*>("saveButton")));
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
