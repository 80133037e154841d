// The dashboard's header and tiles and its sidebar row: values, notes, colours, the request each
// click leaves, the presets, the Reports button, and the alert badge with its tooltip.
#include "views/dashboard/DashboardView.h"
#include "views/ai/AIViews.h"
#include "views/ai/ExplainTrendSheet.h"
#include "views/dashboard/AlertsPanel.h"
#include "views/dashboard/DashboardCharts.h"
#include "views/main/MainView.h"
#include "views/start/RootView.h"

#include "DashboardFixture.h"

#include "app/ActionBus.h"
#include "components/Badges.h"
#include "components/ElidedLabel.h"
#include "components/Style.h"
#include "services/AlertService.h"
#include "services/SampleData.h"
#include "support/Keyboard.h"
#include "support/Screenshot.h"

#include <QAccessible>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>

using namespace vl;
using vltest::child;
using vltest::click;

namespace {

// Tests the dashboard against a live store and the request bus. A test puts records in the store,
// builds the view with show() or opens the whole application window, lets the event loop run, then
// reads figures off the tiles, charts and alerts panel. Clicks are judged by what they leave on
// the bus, which the view and the fixture share through context(). Store changes and layout reach
// the widgets through the event loop, so processEvents() comes between a change and the check on
// it.
class DashboardViewTest : public vltest::DashboardFixture {
protected:
    // Builds the view at a fixed size and runs the event loop, so tiles and charts are laid out
    // before a test reads them. Records made before this call are there for the first drawing;
    // later ones need a save and another processEvents(). The fixture owns the view, and a second
    // call replaces it, which leaves older pointers dangling.
    DashboardView* show() {
        view = std::make_unique<DashboardView>(context());
        view->resize(1100, 700);
        view->show();
        vltest::processEvents();
        return view.get();
    }
    ActionBus& bus() { return context().actions; }
    std::unique_ptr<DashboardView> view;
};

// Milk is 2 at 4.00 and Bread 10 at 1.50, so the stock is worth 8 + 15 = 23.00 over 12 units.
// Milk's 2 is under its reorder point of 5 and makes the one low item.
TEST_F(DashboardViewTest, TilesShowTheFiguresWithTheirNotesAndColours) {
    ProductVariant* low = addItem("Milk", "MLK-1", 2, 4.0);
    low->setReorderPoint(5);
    store().save();
    addItem("Bread", "BRD-1", 10, 1.5);
    show();
    struct Case { DashboardView::Tile tile; QString title, value, note; };
    const Case cases[] = {
        {DashboardView::inventoryValue, "Inventory Value", "\u20B523.00", "at cost \u00B7 12 units"},
        {DashboardView::products, "Products", "2", "2 SKUs"},
        {DashboardView::lowStock, "Low Stock", "1", "at or below reorder point"},
        {DashboardView::outOfStock, "Out of Stock", "0", "nothing left to sell"},
        {DashboardView::salesToday, "Sales Today", "\u20B50.00", "0 sales incl. tax"},
        {DashboardView::netSales, "Net Sales", "\u20B50.00", "this period, before tax"},
    };
    for (const Case& c : cases) {
        DashboardTile* t = view->tile(c.tile);
        EXPECT_EQ(t->title(), c.title);
        EXPECT_EQ(t->value(), c.value) << c.title.toStdString();
        EXPECT_EQ(t->note(), c.note) << c.title.toStdString();
    }
    // A tile takes its warning colour while its count is above zero and the plain secondary colour
    // at zero, so here low stock is orange and out of stock is grey.
    EXPECT_EQ(view->tile(DashboardView::lowStock)->iconColor(), Style::color(Style::Color::orange));
    EXPECT_EQ(view->tile(DashboardView::outOfStock)->iconColor(), Style::secondaryText(view.get()));

    // A change elsewhere redraws the figures: the low item sold out.
    low->setQuantityOnHand(0);
    // Saving and running the event loop is enough; the test doesn't ask the view to refresh. At 0
    // on hand Milk moves from the low count to the out count, as an item isn't in both, and so the
    // two colours change places.
    store().save();
    vltest::processEvents();
    EXPECT_EQ(view->tile(DashboardView::outOfStock)->value(), "1");
    EXPECT_EQ(view->tile(DashboardView::outOfStock)->iconColor(), Style::color(Style::Color::red));
    EXPECT_EQ(view->tile(DashboardView::lowStock)->iconColor(), Style::secondaryText(view.get()));

    struct Note { qint64 count; QString text; };
    // The count of 1 is the one that drops the plural, so zero, one and two cover both wordings.
    for (const Note& n : {Note{0, "0 sales incl. tax"}, Note{1, "1 sale incl. tax"}, Note{2, "2 sales incl. tax"}})
        EXPECT_EQ(DashboardView::salesTodayNote(n.count), n.text);
    vltest::shot(view.get(), "dashboard-tiles.png");
}

// The tiles don't open anything themselves here: the section, filter or date range they leave on
// the bus is the whole result, so that is what the test reads after a click.
TEST_F(DashboardViewTest, EachTileLeavesItsRequest) {
    show();
    click(view->tile(DashboardView::inventoryValue));
    EXPECT_EQ(bus().reportRequest(), ReportKind::inventoryValuation);
    EXPECT_EQ(bus().section(), AppSection::reports);
    struct Case { DashboardView::Tile tile; ProductFilter filter; };
    for (const Case& c : {Case{DashboardView::products, ProductFilter::active}, Case{DashboardView::lowStock, ProductFilter::low},
                          Case{DashboardView::outOfStock, ProductFilter::out}}) {
        // Cleared before the click, so a filter left by the tile before can't pass for this one's.
        // The category request must stay empty too, or the products list would open narrowed to a
        // category.
        bus().setProductFilterRequest(std::nullopt);
        click(view->tile(c.tile));
        EXPECT_EQ(bus().productFilterRequest(), c.filter);
        EXPECT_EQ(bus().productCategoryRequest(), std::nullopt);
    }
    // Taken before the click, so the upper end of the range must be the moment of the click or
    // later, while the lower end is the start of today.
    const QDateTime before = QDateTime::currentDateTime();
    click(view->tile(DashboardView::salesToday));
    ASSERT_TRUE(bus().salesRangeRequest());
    EXPECT_EQ(bus().salesRangeRequest()->lower, QDate::currentDate().startOfDay());
    EXPECT_GE(bus().salesRangeRequest()->upper, before);
    // Unlike today's sales, this tile passes on the period chosen in the header, both ends
    // unchanged while From is before To.
    click(view->tile(DashboardView::netSales));
    EXPECT_EQ(bus().salesRangeRequest()->lower, view->from());
    EXPECT_EQ(bus().salesRangeRequest()->upper, view->to());

    // From set past To: the tile asks for the two dates swapped, and nothing fails.
    const auto [a, b] = DashboardView::netSalesRange(QDateTime(QDate(2026, 3, 10), QTime(0, 0)), QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    // The ends trade places whole, with their times: 10 March 00:00 to 2 March 09:00 becomes 2
    // March 09:00 to 10 March 00:00.
    EXPECT_EQ(a, QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    EXPECT_EQ(b, QDateTime(QDate(2026, 3, 10), QTime(0, 0)));
    // The same through the view itself: From is five days ahead and To is left alone, so the range
    // on the bus is in order only if the click swaps them.
    view->setFrom(QDateTime(QDate::currentDate().addDays(5), QTime(0, 0)));
    click(view->tile(DashboardView::netSales));
    EXPECT_LE(bus().salesRangeRequest()->lower, bus().salesRangeRequest()->upper);
}

// A period counts today as one of its days, so the starting one of 30 days begins 29 days back,
// and the 7-day and 90-day presets begin 6 and 89 days back.
TEST_F(DashboardViewTest, PresetsAndTheReportsButton) {
    show();
    EXPECT_EQ(view->from(), QDate::currentDate().addDays(-29).startOfDay());
    auto* menu = child<QPushButton>(view.get(), "periodMenu")->menu();
    ASSERT_EQ(menu->actions().size(), 6);
    struct Case { int preset; QDate from; };
    const QDate today = QDate::currentDate();
    // The number is the action's place in the menu, so reordering the menu means reordering these
    // cases. The last two start on the first of this month and on 1 January.
    for (const Case& c : {Case{0, today}, Case{1, today.addDays(-6)}, Case{2, today.addDays(-29)}, Case{3, today.addDays(-89)},
                          Case{4, QDate(today.year(), today.month(), 1)}, Case{5, QDate(today.year(), 1, 1)}}) {
        // Choosing a preset must also move To up to the present; a To kept from when the view was
        // built would be earlier than this moment.
        const QDateTime before = QDateTime::currentDateTime();
        menu->actions()[c.preset]->trigger();
        EXPECT_EQ(view->from(), c.from.startOfDay()) << c.preset;
        EXPECT_GE(view->to(), before);
    }
    // Set back to the dashboard first, so the section found after the click is the button's doing.
    // The button opens the reports without naming one, hence the empty report request, where the
    // inventory tile names the valuation.
    bus().setSection(AppSection::dashboard);
    click(child<QPushButton>(view.get(), "reportsButton"));
    EXPECT_EQ(bus().section(), AppSection::reports);
    EXPECT_EQ(bus().reportRequest(), std::nullopt);
}

// The wording is checked apart from the store, with counts of 0, 1 and 3, and then the label is
// checked against a real store, first with no alerts and then with some.
TEST_F(DashboardViewTest, SidebarBadgeCountsTheAlerts) {
    struct Case { int count; QString tip; };
    for (const Case& c : {Case{0, "No alerts"}, Case{1, "1 alert on the dashboard"}, Case{3, "3 alerts on the dashboard"}})
        EXPECT_EQ(DashboardSidebarLabel::tooltipText(c.count), c.tip);

    DashboardSidebarLabel label(context());
    label.show();
    vltest::processEvents();
    EXPECT_EQ(label.count(), 0);
    EXPECT_FALSE(label.showsBadge());
    EXPECT_EQ(label.toolTip(), "No alerts");

    // An item running out, while another section is shown: the badge follows the store.
    bus().setSection(AppSection::products);
    // With none on hand the item is out of stock from the moment it is saved, which raises an
    // alert without any sale or adjustment.
    addItem("Milk", "MLK-1", 0, 4.0);
    vltest::processEvents();
    // The expected number comes from the alert service itself, under the rule in the stored
    // settings, so the test holds whichever number of alerts one empty item raises.
    const int alerts = int(AlertService::Cache::shared()
                               .alerts(store(), UnusualChangeRule(store().first<AppSettings>()), QDateTime::currentDateTime())
                               .size());
    // Without this a count of zero on both sides would satisfy the comparison below, and the badge
    // would not be tested at all.
    ASSERT_GT(alerts, 0);
    EXPECT_EQ(label.count(), alerts);
    EXPECT_TRUE(label.showsBadge());
    EXPECT_EQ(label.findChild<Badge*>("alertBadge")->text(), QString::number(alerts));
    EXPECT_EQ(label.toolTip(), DashboardSidebarLabel::tooltipText(alerts));
}

} // namespace

namespace {

// A shop with something for every part of the screen: sales over the month and a return, items in
// categories, and an alert of every kind.
TEST_F(DashboardViewTest, TheWholeScreenInTheWindowAtTheStartingSize) {
    vl::Category* drinks = category("Drinks");
    vl::Category* bakery = category("Bakery");
    vl::Category* household = category("Household Cleaning and Laundry");
    vl::ProductVariant* water = stocked("Voltic Mineral Water 1.5 L", "VOL-15", 240, 4.5, drinks, 24);
    // Bread at 3 against a reorder point of 10 is the low item, and the washing powder at 0 is the
    // one out of stock. The late order and the two write-offs below bring the remaining alerts.
    vl::ProductVariant* bread = stocked("Butter Bread Large Loaf", "BRD-L", 3, 9, bakery, 10);
    stocked("Sunlight Washing Powder 900 g", "SUN-900", 0, 22, household, 6);
    stocked("Malt Drink 330 ml Can, Pack of Twenty-Four", "MLT-24", 30, 120, drinks);
    stocked("Loose Kenkey", "KEN-1", 40, 2);
    // One sale a day for 30 days, today included. Water sells 2 to 8 at 6.00 each and bread one at
    // 12.50, while the malt pack brings 150 to 190, which puts the item with the longest name at
    // the top of the best sellers.
    for (int d = 0; d < 30; ++d)
        sell(daysAgo(d), {{"Voltic Mineral Water 1.5 L", "VOL-15", double(d % 7 + 2), 6.0 * (d % 7 + 2)},
                          {"Butter Bread Large Loaf", "BRD-L", 1, 12.5},
                          {"Malt Drink 330 ml Can, Pack of Twenty-Four", "MLT-24", 1, double(150 + 10 * (d % 5))}});
    vl::Sale* returned = sell(daysAgo(3), {{"Loose Kenkey", "KEN-1", 4, 8}});
    giveBack(daysAgo(2), returned, {{"Loose Kenkey", "KEN-1", 1, 2}});
    lateOrder("PO-0042", 4, "Kasapreko Distributors");
    writeOff(water, -120, 270);
    writeOff(bread, -9, 12);

    shell.app->showWindow();
    vl::AppWindow* window = shell.app->window();
    window->resize(1100, 700);
    bus().setSection(AppSection::dashboard);
    vltest::processEvents();
    auto* main = qobject_cast<MainView*>(window->rootView()->currentScreen());
    ASSERT_NE(main, nullptr);
    auto* dashboard = qobject_cast<DashboardView*>(main->currentScreen());
    ASSERT_NE(dashboard, nullptr);

    // A card with no data shows its empty text instead of a chart, and the measurements further
    // down would then say nothing.
    for (ChartCard* card : {dashboard->salesCard(), dashboard->bestSellersCard(), dashboard->stockCard()})
        EXPECT_FALSE(card->showsEmpty()) << card->title().toStdString();
    AlertsPanel* panel = dashboard->alertsPanel();
    // Compared as whole lists, so a missing kind fails and so does a different order.
    EXPECT_EQ(panel->shownKinds(), std::vector<AlertKind>(allAlertKinds.begin(), allAlertKinds.end()));
    EXPECT_EQ(panel->width(), AlertsPanel::kWidth);

    // Nothing beyond the screen's width: the tiles, the charts and the panel side by side, each card
    // within the chart column and each figure beside a bar within its chart.
    const QRect screen = dashboard->rect();
    // The cards and tiles sit inside nested widgets with coordinates of their own, so everything
    // is mapped to the dashboard before it is compared.
    auto inScreen = [&](QWidget* w) { return QRect(w->mapTo(dashboard, QPoint(0, 0)), w->size()); };
    EXPECT_LE(inScreen(panel).right(), screen.right() - 13);
    // Goes through the tiles by number, so a tile added to the enum and its count is measured as
    // well. The note must show in full, not merely fit by being shortened.
    for (int t = 0; t < DashboardView::tileCount_; ++t) {
        DashboardTile* tile = dashboard->tile(DashboardView::Tile(t));
        EXPECT_LE(inScreen(tile).right(), screen.right()) << tile->title().toStdString();
        EXPECT_FALSE(tile->findChild<ElidedLabel*>("tileNote")->isElided()) << tile->title().toStdString();
    }
    for (ChartCard* card : {dashboard->salesCard(), dashboard->bestSellersCard(), dashboard->stockCard()})
        EXPECT_LT(inScreen(card).right(), inScreen(panel).left()) << card->title().toStdString();
    // The trend button over the sales card's top-trailing corner, 10 points in.
    auto* trend = dashboard->salesCard()->findChild<ExplainTrendButton*>();
    ASSERT_NE(trend, nullptr);
    EXPECT_TRUE(trend->isVisible());
    EXPECT_EQ(trend->geometry().top(), 10);
    // QRect::right() is the last column inside the rectangle, one less than left plus width, hence
    // the extra 1. In a card 600 wide a button whose right() is 589 leaves columns 590 to 599, a
    // margin of 10.
    EXPECT_EQ(dashboard->salesCard()->width() - trend->geometry().right() - 1, 10);
    for (BarChartView* chart : {dashboard->bestSellersChart(), dashboard->stockChart()}) {
        const QRectF bounds(QPointF(0, 0), QSizeF(chart->size()));
        for (const QRectF& figure : chart->figureRects()) EXPECT_TRUE(bounds.contains(figure)) << chart->objectName().toStdString();
    }
    // A name too long for its row ends in "…", and the row's tooltip has it whole with its figure.
    BarChartView* best = dashboard->bestSellersChart();
    const QStringList rows = best->rowLabels();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_TRUE(rows.front().endsWith(QChar(0x2026))) << rows.front().toStdString();
    const QRectF firstRow = best->rowLabelRects().front();
    // Asked in the middle of the plot at the height of the first label, so the row answers there
    // too. The figure is the malt pack's 30 sales: 150 + 160 + 170 + 180 + 190 = 850, six times
    // over, 5,100.
    EXPECT_EQ(best->toolTipAt(QPointF(best->plotRect().center().x(), firstRow.center().y())),
              "Malt Drink 330 ml Can, Pack of Twenty-Four: \u20B55,100.00");
    vltest::shot(window, "dashboard-window.png");
    // The whole of the scrolled content, the stock chart at its foot included.
    QWidget* content = dashboard->findChild<QScrollArea*>("dashboardScroll")->widget();
    EXPECT_TRUE(dashboard->stockChart()->isVisible());
    // The stock card may lie below what the window shows, so it is held against the scrolled
    // content and not against the screen.
    EXPECT_LE(inScreen(dashboard->stockCard()).bottom(), inScreen(content).bottom());
    vltest::shot(content, "dashboard-content.png");
}

// A money tile's figure is never cut: seven and nine figures in each money tile, in the main window
// at its starting width and a wider one, show whole, at 0.6 of their size at the least.
TEST_F(DashboardViewTest, MoneyFiguresShowWholeInTheWindowAtEveryWidth) {
    shell.app->showWindow();
    vl::AppWindow* window = shell.app->window();
    struct Amount {
        double value;
        const char* text;
    };
    const Amount amounts[] = {{1234567.89, "\u20B51,234,567.89"}, {987654321.09, "\u20B5987,654,321.09"}};
    // What the stock and the sales already come to. Records from the first round stay in the
    // store, so the second adds only the difference: 987,654,321.09 - 1,234,567.89 =
    // 986,419,753.20.
    double stocked = 0, sold = 0;
    for (const Amount& a : amounts) {
        // Each money tile comes to the amount: the stock at cost, today's sales and the period's.
        addItem(QStringLiteral("Gold Bar"), QStringLiteral("GLD-%1").arg(a.text), 1, a.value - stocked);
        stocked = a.value;
        // Dated midnight today, so the sale already lies in the past at whatever hour the test
        // runs, and counts both for today and for the period. Its total equals its net amount, so
        // both sales tiles show the same figure.
        sell(daysAgo(0, 0), {{"Gold Bar", "GLD-1", 1, a.value - sold}});
        sold = a.value;
        for (int width : {1100, 1400}) {
            window->resize(width, 700);
            bus().setSection(AppSection::dashboard);
            vltest::processEvents();
            auto* main = qobject_cast<MainView*>(window->rootView()->currentScreen());
            ASSERT_NE(main, nullptr);
            auto* dashboard = qobject_cast<DashboardView*>(main->currentScreen());
            ASSERT_NE(dashboard, nullptr);
            // The figures are brought up to date before measuring, and the event loop then lets
            // the labels settle at the new width.
            dashboard->refresh();
            vltest::processEvents();
            const QRect screen = dashboard->rect();
            for (DashboardView::Tile t : {DashboardView::inventoryValue, DashboardView::salesToday, DashboardView::netSales}) {
                DashboardTile* tile = dashboard->tile(t);
                const std::string where = tile->title().toStdString() + " at " + std::to_string(width) + ": " + a.text;
                EXPECT_EQ(tile->value(), QString::fromUtf8(a.text)) << where;
                auto* label = tile->findChild<QLabel*>("tileValue");
                ASSERT_NE(label, nullptr);
                // The label must hold the same text as the tile's value, so a figure shortened to
                // fit fails here even though it would pass the width check that follows.
                EXPECT_EQ(label->text(), tile->value()) << where;
                EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width()) << where;
                // The figure may shrink to fit, but not below 0.6 of the title size. The 0.01
                // allows for rounding in the point size.
                EXPECT_GE(label->font().pointSizeF(),
                          0.6 * Style::font(Style::TextStyle::title2).pointSizeF() - 0.01) << where;
                EXPECT_LE(QRect(tile->mapTo(dashboard, QPoint(0, 0)), tile->size()).right(), screen.right()) << where;
            }
            const QString name = QStringLiteral("dashboard-tiles-%1-%2.png").arg(width).arg(qint64(a.value));
            vltest::shot(window, name);
        }
    }
}

// From the keyboard the screen reads as it lies: the tiles, the sales chart and right after it its
// trend button (made last), the other charts, then the alerts; each stop has a name a screen reader
// says, a row's or a group's buttons say which one, and the scroll area is no stop.
TEST_F(DashboardViewTest, TabGoesFromTheSalesChartToItsTrendButtonThenOnToTheAlerts) {
    vl::Category* bakery = category("Bakery");
    // Bread is low, the powder is out, and the write-off of 9 from 12 is unusual, so the panel has
    // group buttons as well as a Reviewed button to walk through.
    vl::ProductVariant* bread = stocked("Butter Bread Large Loaf", "BRD-L", 3, 9, bakery, 10);
    stocked("Sunlight Washing Powder 900 g", "SUN-900", 0, 22, bakery, 6);
    for (int d = 0; d < 5; ++d) sell(daysAgo(d), {{"Butter Bread Large Loaf", "BRD-L", 1, 12.5}});
    writeOff(bread, -9, 12);
    show();
    auto* trend = view->salesCard()->findChild<ExplainTrendButton*>();
    ASSERT_NE(trend, nullptr);
    // A hidden button takes no focus, so without this the order below would fail for a reason that
    // has nothing to do with tabbing.
    ASSERT_TRUE(trend->isVisible());
    auto* scroll = view->findChild<QScrollArea*>("dashboardScroll");
    QWidget* content = scroll->widget();
    const QList<QWidget*> order = vltest::tabWalk(view->tile(DashboardView::inventoryValue), content);
    QStringList spoken;
    for (QWidget* w : order) spoken << vltest::spokenName(w);
    // The whole walk as text, added to the failure messages so that a wrong order can be read at
    // once.
    const std::string walk = spoken.join(QStringLiteral(" / ")).toStdString();

    // A scroll area that took focus would be one more stop, with nothing in it to say or press.
    EXPECT_EQ(scroll->focusPolicy(), Qt::NoFocus);
    const qsizetype chart = order.indexOf(view->salesChart());
    ASSERT_GE(chart, 0) << walk;
    ASSERT_LT(chart + 1, order.size()) << walk;
    EXPECT_EQ(order[chart + 1], trend->button()) << walk;
    EXPECT_EQ(order.indexOf(view->bestSellersChart()), chart + 2) << walk;
    EXPECT_EQ(order.indexOf(view->stockChart()), chart + 3) << walk;
    // The sales chart, its trend button, the best sellers and the stock chart take four places in
    // a row, so the alerts begin at the fifth.
    const qsizetype firstAlert = chart + 4;
    ASSERT_LT(firstAlert, order.size()) << walk;
    for (qsizetype i = 0; i < order.size(); ++i) {
        // Holds both ways: no stop before this place may lie in the panel, and none from it on may
        // lie outside.
        EXPECT_EQ(view->alertsPanel()->isAncestorOf(order[i]), i >= firstAlert) << spoken[i].toStdString();
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(order[i])->text(QAccessible::Name).isEmpty()) << spoken[i].toStdString();
    }
    EXPECT_TRUE(spoken.contains(QStringLiteral("QPushButton \"Show Low Stock\""))) << walk;
    EXPECT_TRUE(spoken.contains(QStringLiteral("QPushButton \"Show Out of Stock\""))) << walk;
    auto* reviewed = view->alertsPanel()->findChild<QPushButton*>("reviewedButton");
    ASSERT_NE(reviewed, nullptr);
    EXPECT_TRUE(order.contains(reviewed));
    // Rows share the same visible button text, so the accessible name has to carry the item. Bread
    // has the one adjustment in the store, so the button found must be its own.
    EXPECT_TRUE(reviewed->accessibleName().startsWith(QStringLiteral("Reviewed: "))) << reviewed->accessibleName().toStdString();
    EXPECT_TRUE(reviewed->accessibleName().contains(QStringLiteral("Butter Bread Large Loaf"))) << reviewed->accessibleName().toStdString();
}

} // namespace
