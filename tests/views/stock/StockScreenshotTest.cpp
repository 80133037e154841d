// The stock sheets and the journal at the window's starting size, each picture checked for cut-off texts,
// overlaps, column titles and anything beyond the window.
#include "views/stock/StockFixture.h"
#include "views/stock/StockChangeSheet.h"
#include "views/stock/StockMovementsView.h"

#include "services/StockService.h"
#include "app/AppEnvironment.h"
#include "support/Screenshot.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace vl;

namespace {

using vltest::shot;

// Adds nothing to the fixture; it gives the picture tests a suite name of their own.
class StockScreenshotTest : public vltest::StockFixture {};

TEST_F(StockScreenshotTest, ReceiveAndAdjustSheets) {
    // The three items differ in what the sheets must fit: one has a barcode, one a low stock of 2
    // and one a variant label.
    addItem("Milk 1L", "MLK-1", 30, 4.0, "6001234500017");
    addItem("Bread", "BRD-1", 2, 1.5);
    addItem("T-Shirt", "TS-M", 8, 12.0, {}, {"M"});
    {
        vltest::SheetWindow window;
        window.window.resize(1100, 700);
        auto* sheet = window.present(new StockChangeSheet(context(), StockChangeSheet::Mode::receive, std::nullopt));
        auto* search = sheet->findChild<QLineEdit*>("searchField");
        // The typed digits are the barcode given to "Milk 1L" above, so the search text belongs to
        // one item only.
        QTest::keyClicks(search, "6001234500017");
        QTest::keyClick(search, Qt::Key_Return);
        QTest::keyClicks(sheet->findChild<QLineEdit*>("quantityField"), "5");
        QTest::keyClick(sheet->findChild<QLineEdit*>("quantityField"), Qt::Key_Return);
        vltest::processEvents();
        QTest::keyClick(search, Qt::Key_Return);
        auto* list = sheet->findChild<QTableView*>("matchList");
        // Item views take mouse events on their viewport, and visualRect is in viewport
        // coordinates, so the click is sent there and not to the table itself. The row must exist
        // and be scrolled into view for the click to land on it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(2, 0)).center());
        // Return is not pressed after these fields, so the picture is taken with an entry still
        // being filled in.
        QTest::keyClicks(sheet->findChild<QLineEdit*>("quantityField"), "10");
        QTest::keyClicks(sheet->findChild<QLineEdit*>("unitCostField"), "5");
        vltest::processEvents();
        shot(&window.window, "shot-receive-sheet.png");
    }
    {
        // The block ends the life of the first window before this one is made, so each picture has
        // a window of its own.
        vltest::SheetWindow window;
        window.window.resize(1100, 700);
        auto* sheet = window.present(new StockChangeSheet(context(), StockChangeSheet::Mode::adjust, std::nullopt));
        auto* list = sheet->findChild<QTableView*>("matchList");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
        QTest::keyClicks(sheet->findChild<QLineEdit*>("quantityField"), "5");
        // click() does nothing on a disabled button, so the row and the quantity have to be filled
        // in first.
        sheet->findChild<QPushButton*>("recordButton")->click();
        vltest::processEvents();
        // The same row is chosen again and a second quantity is typed but not recorded, so the
        // picture shows the sheet in the middle of an entry that follows a first one.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
        QTest::keyClicks(sheet->findChild<QLineEdit*>("quantityField"), "9");
        vltest::processEvents();
        shot(&window.window, "shot-adjust-sheet.png");
    }
}

TEST_F(StockScreenshotTest, Journal) {
    ProductVariant* milk = addItem("Milk 1L", "MLK-1", 30, 4.0);
    ProductVariant* shirt = addItem("T-Shirt", "TS-M", 8, 12.0, {}, {"M"});
    StockService& stock = shell.app->environment().stock();
    const QDateTime now = QDateTime::currentDateTime();
    // The movements go through the stock service and run oldest first, from three days to ten
    // minutes ago. All lie within the journal's default window, so no dates need setting. Between
    // them they cover items with and without a label, a fractional quantity, a missing unit cost
    // and an empty text.
    stock.receive(milk, 24, 4.5, "INV-2231", admin, now.addDays(-3));
    stock.adjust(milk, -2, AdjustmentReason::damaged, "Dropped crate", admin, now.addDays(-2));
    stock.count(shirt, 6, "Shelf count", admin, now.addDays(-1));
    stock.receive(shirt, 12.5, std::nullopt, "", admin, now.addSecs(-600));
    // On the stack, so the view is gone before the fixture takes down the shell it depends on.
    StockMovementsView view(context());
    view.resize(1100, 700);
    view.show();
    vltest::processEvents();
    shot(&view, "shot-journal.png");
}

} // namespace
