// Every sheet the program presents, in the window at its starting size (1100 × 700) with its longest
// content: the sheet's frame lies inside the window, the sheet inside its frame, and none of its controls
// lies beyond what holds it, so nothing is out of reach below the bottom edge; and Tab goes round the
// sheet's controls rather than stopping at the last one.
#include "app/ShellHarness.h"
#include "components/ApprovalSheet.h"
#include "components/NameSheet.h"
#include "components/ReceiptPreviewSheet.h"
#include "components/SheetHost.h"
#include "models/Purchasing.h"
#include "models/Sales.h"
#include "services/CatalogService.h"
#include "services/PurchaseOrderService.h"
#include "services/SalesService.h"
#include "shell/MessageBoxAlerts.h"
#include "support/Screenshot.h"
#include "views/ai/ExplainTrendSheet.h"
#include "views/lists/RenameSheet.h"
#include "views/purchasing/NewPurchaseOrderSheet.h"
#include "views/purchasing/PurchaseOrderMessageSheet.h"
#include "views/purchasing/ReceivePurchaseOrderSheet.h"
#include "views/sales/CustomerFormSheet.h"
#include "views/sales/RecordSaleSheet.h"
#include "views/sales/ReturnSheet.h"
#include "views/stock/ProductCSVSheet.h"
#include "views/stock/StockChangeSheet.h"
#include "views/users/NewUserSheet.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace vl;

namespace {

// In the real store, and in the training store, whose banner leaves the sheets less height.
class SheetsFitTest : public ::testing::TestWithParam<bool> {};

// Fills a fresh shell with a shop, then puts up the sheets one at a time. Each has its place
// checked from the outside in, window to frame to sheet to controls, and is then tabbed through
// until the focus is back where it began.
TEST_P(SheetsFitTest, EverySheetStaysInsideTheWindowAndTabGoesRoundIt) {
    vltest::Shell shell;
    // Has to be set before startWithWindow(), because it is the launch that picks the store.
    if (GetParam()) shell.defaults->setValue("training.openOnNextLaunch", true);
    shell.startWithWindow();
    AppWindow* window = shell.app->window();
    window->resize(1100, 700);
    User* admin = shell.setUp();
    shell.app->session().setCurrentUser(admin);
    // Without an active window QApplication::focusWidget() is null, and the focus check in the
    // loop below would stop the test.
    QApplication::setActiveWindow(window);
    vltest::processEvents();
    Store& store = shell.app->store();
    AppContext context = shell.app->context();

    // A shop with enough of everything to fill the longest lists the sheets show.
    auto* supplier = store.create<Supplier>(QStringLiteral("Accra Wholesale Provisions and General Trading"), false);
    supplier->setEmail(QStringLiteral("orders@accra-wholesale.example"));
    store.insert(supplier);
    store.save();
    std::vector<ProductVariant*> items;
    for (int i = 0; i < 24; ++i) {
        // The number keeps the SKUs apart, ITEM-0 to ITEM-23, since each must be unique. front()
        // relies on a new draft already having one variant.
        ProductDraft d;
        d.name = QStringLiteral("Item with a rather long name for the column %1").arg(i);
        d.retailPrice = 10 + i;
        d.costPrice = 5;
        d.variants.front().sku = QStringLiteral("ITEM-%1").arg(i);
        d.variants.front().openingStock = 100;
        context.environment.catalog().save(d, admin);
    }
    // save() was given drafts, so the stored variants are fetched here for the order and the sale.
    // The fetch has no filter, so anything else in the store comes along too.
    for (ProductVariant* v : store.fetch<ProductVariant>()) items.push_back(v);
    PurchaseOrderService& purchasing = context.environment.purchasing();
    PurchaseOrder* order = purchasing.create(supplier, admin, shell.now);
    for (ProductVariant* v : items) purchasing.addLine(order, v, 12, 5, admin);
    // Comes after the lines are added, so the order is marked as ordered with its full list, ready
    // for the receiving sheet.
    purchasing.markOrdered(order, admin, shell.now);
    SaleDraft draft;
    draft.saleDate = shell.now;
    for (ProductVariant* v : items) context.environment.sales().add(*v, draft);
    // The return sheet works from a recorded sale, not a draft; with every item on it, its list is
    // as long as this shop allows.
    Sale* sale = context.environment.sales().record(draft, admin, nullptr, shell.now);
    vltest::processEvents();

    QStringList shortfalls;
    for (int i = 0; i < 30; ++i) shortfalls << QStringLiteral("Item %1: selling 5, 1 on hand").arg(i);
    ImportSession import;
    import.fileName = QStringLiteral("products.csv");
    for (int i = 0; i < 40; ++i) {
        ProductCSVService::PreviewRow row;
        row.line = i + 2;
        row.sku = QStringLiteral("SKU-%1").arg(i);
        row.name = QStringLiteral("Imported item %1").arg(i);
        row.message = QStringLiteral("Price 10.00 \u2192 12.00");
        import.preview.rows.push_back(row);
    }
    QString message;
    // Sixty lines at even 12 pixels each take 720, more than the window's 700, so a sheet that
    // simply grew with its text would not fit.
    for (int i = 0; i < 60; ++i) message += QStringLiteral("Line %1 of the message\n").arg(i);

    // Holds functions, not sheets, so each sheet is built only when its turn comes. They capture
    // by reference, so the order, the sale and the lists above have to outlive the loop.
    const std::vector<std::pair<const char*, std::function<QWidget*()>>> sheets = {
        {"record sale", [&] { return new RecordSaleSheet(context); }},
        {"receipt preview", [&] { return new ReceiptPreviewSheet(ReceiptPreview::make(QStringLiteral("Receipt S-1"), {})); }},
        {"approval", [&] { return new ApprovalSheet(shortfalls, context.environment.auth()); }},
        {"name", [&] { return new NameSheet(QStringLiteral("New Category"), QStringLiteral("Name"), {}); }},
        {"rename", [&] { return new RenameSheet(QStringLiteral("Rename Category"), QStringLiteral("Drinks")); }},
        {"customer form", [&] { return new CustomerFormSheet(context, QStringLiteral("Ama"), QStringLiteral("024")); }},
        {"new user", [&] { return new NewUserSheet(context); }},
        {"receive stock", [&] { return new StockChangeSheet(context, StockChangeSheet::Mode::receive, std::nullopt); }},
        {"adjust stock", [&] { return new StockChangeSheet(context, StockChangeSheet::Mode::adjust, std::nullopt); }},
        {"import preview", [&] { return new ImportPreviewSheet(context, import); }},
        {"new order", [&] { return new NewPurchaseOrderSheet({supplier}); }},
        {"order message", [&] { return new PurchaseOrderMessageSheet(order, message); }},
        {"receive order", [&] { return new ReceivePurchaseOrderSheet(context, order); }},
        {"return", [&] { return new ReturnSheet(context, *sale); }},
        {"explain trend", [&] { return new ExplainTrendSheet(context, AIFigures::Trend{}); }},
    };
    SheetHost* host = window->sheetHost();
    const QRect bounds = window->rect();
    for (const auto& [name, make] : sheets) {
        SCOPED_TRACE(name);
        QWidget* sheet = make();
        host->present(sheet);
        vltest::processEvents();
        // The sheets are made without a parent; the host gives them one, so the frame can be asked
        // for only after present().
        QWidget* frame = sheet->parentWidget();
        ASSERT_NE(frame, nullptr);
        // The frame's corner is mapped into the window's coordinates, which bounds uses. Its own
        // geometry() would be relative to its parent instead.
        EXPECT_TRUE(bounds.contains(QRect(frame->mapTo(window, QPoint(0, 0)), frame->size())));
        // No mapping is needed here: geometry() is already in the parent's coordinates, the same
        // as the frame's rect().
        EXPECT_TRUE(frame->rect().contains(sheet->geometry()))
            << sheet->width() << "x" << sheet->height() << " in " << frame->width() << "x" << frame->height();
        QStringList beyond = vltest::layoutFaults(frame);
        // Keeps only the faults about controls lying outside their holder. The match is on the
        // text, so this phrase has to stay the same as the one layoutFaults() writes.
        beyond.removeIf([](const QString& fault) { return !fault.contains(QStringLiteral(" lies beyond ")); });
        EXPECT_TRUE(beyond.isEmpty()) << beyond.join(QStringLiteral("\n")).toStdString();
        // Tab goes round the sheet's controls and back to the first one focused, never leaving the sheet.
        QWidget* start = QApplication::focusWidget();
        // The sheet must have taken the focus by itself when presented; the round starts from
        // there.
        ASSERT_TRUE(start && sheet->isAncestorOf(start));
        int presses = 0;
        QWidget* now = start;
        // The press comes before the test because now equals start at first. With two controls,
        // the first Tab reaches the other and the second returns, so presses ends at 2. The limit
        // of 400 ends a round that never gets back to start, such as one circling among later
        // controls.
        do {
            QTest::keyClick(now, Qt::Key_Tab);
            now = QApplication::focusWidget();
            ASSERT_TRUE(now && sheet->isAncestorOf(now)) << "after " << presses << " presses";
        } while (++presses < 400 && now != start);
        EXPECT_EQ(now, start) << "Tab did not come round in " << presses << " presses";
        // Taken down before the next one is presented, so that each sheet is measured and tabbed
        // through on its own.
        host->dismiss(sheet);
        vltest::processEvents();
    }
}

// The function after the values ends the test names in Real and Training instead of GoogleTest's
// plain index.
INSTANTIATE_TEST_SUITE_P(Stores, SheetsFitTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Training" : "Real"; });

// Alerts are windows of their own, over the window: the longest the program asks (a sale of thirty items
// beyond their stock, the training store's explanation) is no taller or wider than the window.
TEST(AlertsFitTest, TheLongestAlertsAreNoLargerThanTheWindow) {
    // A bare window of the same size is enough here, as the presenter is used directly and no
    // shell or store is involved.
    QWidget window;
    window.resize(1100, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    QStringList lines;
    for (int i = 0; i < 30; ++i) lines << QStringLiteral("Item with a rather long name %1: selling 5, 1 on hand").arg(i);
    const std::vector<AlertRequest> alerts = {
        {AlertStyle::warning, QStringLiteral("Sell more than is in stock?"),
         lines.join(QLatin1Char('\n')) + QStringLiteral("\n\nStock will go below zero until it's received or counted. "
                                                        "You'll be recorded as approving it."),
         {QStringLiteral("Cancel"), QStringLiteral("Sell Anyway")}},
        {AlertStyle::informational, QStringLiteral("Open the training store?"),
         QStringLiteral("The app restarts into a separate practice store with the sample mart: products, sales, "
                        "customers, suppliers and purchase orders. Everyone signs in with their usual username and "
                        "password.\n\nNothing done there changes your real stock, sales or backups. To come back, press "
                        "Return to Main Store \u2014 or just quit; the app always opens your real store next time."),
         {QStringLiteral("Open Training Store"), QStringLiteral("Cancel")}},
    };
    MessageBoxAlerts presenter;
    for (const AlertRequest& alert : alerts) {
        SCOPED_TRACE(alert.message.toStdString());
        QSize seen;
        // Set before present(), which doesn't return until the alert is closed. The callback then
        // runs inside the alert's own event loop, where it measures the box and rejects it so that
        // present() can return.
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box) return;
            seen = box->size();
            qobject_cast<QMessageBox*>(box)->reject();
        });
        presenter.present(alert);
        // If no box was found, seen is still the default QSize of -1 by -1. That would pass both
        // limits below, so it is ruled out first.
        EXPECT_TRUE(seen.isValid());
        EXPECT_LE(seen.width(), 1100);
        EXPECT_LE(seen.height(), 700);
    }
}

} // namespace
