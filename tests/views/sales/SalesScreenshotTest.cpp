// The Sales section in the window at its starting size: the history with the inspector on a part-
// returned sale, the return sheet over it, and the analytics tab; each picture checked for cut-off
// texts, overlaps and anything beyond the window.
#include "views/sales/SalesHistoryFixture.h"
#include "views/sales/ReturnSheet.h"
#include "views/sales/SaleDetailView.h"
#include "views/sales/SalesAnalyticsView.h"
#include "views/sales/SalesHistoryView.h"
#include "views/sales/SalesView.h"

#include "app/ActionBus.h"
#include "components/SheetHost.h"
#include "shell/AppWindow.h"
#include "support/Keyboard.h"
#include "support/Screenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableView>

using namespace vl;
using vltest::shot;

namespace {

class SalesScreenshotTest : public vltest::SalesHistoryFixture {
protected:
    void SetUp() override {
        shell.startWithWindow();
        admin = shell.setUp();
        shell.app->session().setCurrentUser(admin);
        vltest::processEvents();
    }
};

TEST_F(SalesScreenshotTest, HistoryReturnSheetAndAnalytics) {
    AppWindow* window = shell.app->window();
    window->resize(1100, 700);
    ProductVariant* milk = addItem("Fresh Full Cream Milk 1L", "MLK-1", 80, 4);
    ProductVariant* bread = addItem("Sliced Wholemeal Bread", "BRD-1", 60, 2);
    ProductVariant* rice = addItem("Jasmine Rice 5kg", "RIC-5", 40, 30);
    tax(milk, {{"VAT", 0.15}, {"NHIL", 0.025}, {"GETFund", 0.025}});
    bread->product()->setTaxGroup(milk->product()->taxGroup());
    store().save();
    record({{rice, 1, 45}}, 0, PaymentMethod::card, "Akosua Asante");
    record({{bread, 3, 6}}, 0, PaymentMethod::cash);
    Sale* sale = record({{milk, 4, 6.5, 1}, {bread, 2, 6}, {rice, 1, 45}}, 2, PaymentMethod::mobileMoney,
                        "Kwame Mensah");
    giveBack(sale, {{0, 1}});
    shell.app->actions().setSection(AppSection::sales);
    vltest::processEvents();
    shell.app->actions().showSale(sale->id());
    vltest::processEvents();
    auto* screen = window->findChild<SalesView*>();
    ASSERT_NE(screen, nullptr);
    auto* history = qobject_cast<SalesHistoryView*>(screen->current());
    ASSERT_NE(history, nullptr);
    ASSERT_NE(history->detail(), nullptr);
    EXPECT_TRUE(shot(window, "shot-sales-history.png").isEmpty());
    // Beside the receipt the list keeps to its view; with the receipt closed every column is back.
    auto* table = history->findChild<QTableView*>(QStringLiteral("salesTable"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(vltest::columnFaults(table), QStringList());
    for (int c : {int(SaleListModel::receipt), int(SaleListModel::date), int(SaleListModel::customer), int(SaleListModel::total)})
        EXPECT_FALSE(table->isColumnHidden(c)) << c;
    history->setSelection(std::nullopt);
    vltest::processEvents();
    EXPECT_EQ(vltest::columnFaults(table), QStringList());
    for (int c = 0; c < SaleListModel::columnCount_; ++c) EXPECT_FALSE(table->isColumnHidden(c)) << c;
    EXPECT_TRUE(shot(window, "shot-sales-history-list.png").isEmpty());
    history->setSelection(sale->id());
    vltest::processEvents();
    ASSERT_NE(history->detail(), nullptr);

    history->detail()->openReturnSheet();
    vltest::processEvents();
    auto* sheet = qobject_cast<ReturnSheet*>(SheetHost::find(window)->currentSheet());
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(sheet->findChildren<QLineEdit*>("returningField")[0], "2");
    QTest::keyClicks(sheet->findChild<QLineEdit*>("reasonField"), "Past its date");
    vltest::processEvents();
    EXPECT_TRUE(shot(window, "shot-return-sheet.png").isEmpty());
    SheetHost::find(window)->dismissAll();
    vltest::processEvents();

    screen->setTab(SalesView::Tab::analytics);
    vltest::processEvents();
    EXPECT_TRUE(shot(window, "shot-sales-analytics.png").isEmpty());
}

// The analytics controls keep their spacing at every width from the starting one up: the From and
// To labels by their pickers, the grouping picker and the Period menu apart; where the row is too
// narrow (a pane of 760) the dates and the menu go to a line of their own rather than touch.
TEST_F(SalesScreenshotTest, TheAnalyticsControlsKeepTheirSpacingOrWrap) {
    AppWindow* window = shell.app->window();
    shell.app->actions().setSection(AppSection::sales);
    vltest::processEvents();
    auto* screen = window->findChild<SalesView*>();
    ASSERT_NE(screen, nullptr);
    screen->setTab(SalesView::Tab::analytics);
    vltest::processEvents();
    auto* analytics = window->findChild<SalesAnalyticsView*>();
    ASSERT_NE(analytics, nullptr);
    auto controls = [&] {
        QList<QWidget*> list;
        for (const char* name : {"group:product", "group:category", "group:customer", "group:day", "fromDate", "toDate",
                                 "periodMenu", "exportButton"})
            list << analytics->findChild<QWidget*>(QString::fromLatin1(name));
        for (QLabel* l : analytics->rangeControls()->findChildren<QLabel*>()) list << l;
        return list;
    };
    auto gapFaults = [&] {
        QStringList faults;
        const QList<QWidget*> all = controls();
        for (QWidget* a : all)
            for (QWidget* b : all) {
                if (a == b || !a || !b || !a->isVisible() || !b->isVisible()) continue;
                const QRect ra(a->mapTo(analytics, QPoint(0, 0)), a->size());
                const QRect rb(b->mapTo(analytics, QPoint(0, 0)), b->size());
                const bool sameLine = ra.top() < rb.bottom() && rb.top() < ra.bottom();
                const bool segments = a->objectName().startsWith("group:") && b->objectName().startsWith("group:");
                if (!sameLine || segments || rb.left() < ra.left()) continue;
                if (rb.left() - ra.right() - 1 < 6)
                    faults << vltest::spokenName(a) + " and " + vltest::spokenName(b) + " are " +
                                  QString::number(rb.left() - ra.right() - 1) + " px apart";
            }
        return faults;
    };
    for (int width : {1100, 1400}) {
        window->resize(width, 700);
        vltest::processEvents();
        EXPECT_EQ(gapFaults().join(QLatin1Char('\n')).toStdString(), "") << width;
        EXPECT_EQ(vltest::layoutFaults(window).join(QLatin1Char('\n')).toStdString(), "") << width;
        // Room enough: one line.
        EXPECT_EQ(analytics->rangeControls()->mapTo(analytics, QPoint(0, 0)).y(),
                  analytics->findChild<QWidget*>("groupPicker")->mapTo(analytics, QPoint(0, 0)).y()) << width;
    }
    window->resize(1100, 700);
    vltest::processEvents();
    shot(window, "shot-sales-analytics-controls.png");

    // A narrower pane: the dates and the menu under the picker, still apart, nothing cut.
    SalesAnalyticsView narrow(context());
    narrow.resize(760, 600);
    narrow.show();
    vltest::processEvents();
    analytics = &narrow;
    EXPECT_GT(narrow.rangeControls()->mapTo(&narrow, QPoint(0, 0)).y(),
              narrow.findChild<QWidget*>("groupPicker")->mapTo(&narrow, QPoint(0, 0)).y());
    EXPECT_EQ(gapFaults().join(QLatin1Char('\n')).toStdString(), "");
    shot(&narrow, "shot-sales-analytics-narrow.png");
}

} // namespace
