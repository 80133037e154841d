// The alerts panel: its groups in kind order, four rows before "Show all", the buttons each role sees,
// where each row and header leads, and the review of an unusual change on the real dashboard (its
// banner, the row and the sidebar badge gone, a failed save, a movement deleted meanwhile).
#include "views/dashboard/AlertsPanel.h"
#include "views/dashboard/DashboardView.h"

#include "DashboardFixture.h"
#include "app/ActionBus.h"
#include "components/Badges.h"
#include "support/Screenshot.h"

#include <QLabel>
#include <QPushButton>

using namespace vl;
using vltest::child;
using vltest::click;

namespace {

// The number makes title and id predictable: overdueOrder with 3 gives the title "overdueOrder3"
// and the id "overdueOrder-3". It must differ within a kind for the ids to stay distinct. The
// default target is evaluated at each call, so each such alert concerns a product id of its own.
StockAlert alert(AlertKind kind, int n, StockAlert::Target target = StockAlert::Target::product(QUuid::createUuid())) {
    StockAlert a;
    a.kind = kind;
    a.title = rawValue(kind) + QString::number(n);
    a.detail = QStringLiteral("detail");
    a.target = target;
    a.id = rawValue(kind) + QStringLiteral("-") + QString::number(n);
    return a;
}

// Numbers run from 0 to count - 1, so a second call with a larger count gives the same ids and
// some more.
std::vector<StockAlert> alerts(AlertKind kind, int count) {
    std::vector<StockAlert> out;
    for (int i = 0; i < count; ++i) out.push_back(alert(kind, i));
    return out;
}

// Finds the first button of that name at any depth; an empty text accepts any caption. Buttons
// marked "leaving" are passed over, so one on its way out is not taken for a current one. Returns
// null when there is none, which the tests use to show that a button is absent. The parent itself
// must not be null.
QPushButton* buttonIn(QWidget* parent, const char* name, const QString& text = {}) {
    for (QPushButton* b : parent->findChildren<QPushButton*>(QString::fromLatin1(name)))
        if (!b->property("leaving").toBool() && (text.isEmpty() || b->text() == text)) return b;
    return nullptr;
}

// Tests the panel on its own: alerts are handed to it directly, and what its buttons ask for is
// read from the context's ActionBus.
class AlertsPanelTest : public vltest::DashboardFixture {
protected:
    // Replaces any earlier panel, so pointers to the old one's widgets must not be used
    // afterwards.
    AlertsPanel* panel(const std::vector<StockAlert>& list, const UnusualChangeRule& rule = {}) {
        shown = std::make_unique<AlertsPanel>(context());
        shown->setAlerts(list, rule);
        shown->show();
        vltest::processEvents();
        return shown.get();
    }
    // Null when the panel has no group for that kind. The tests look a group up again after a
    // change instead of keeping the pointer.
    QWidget* group(AlertKind kind) { return shown->findChild<QWidget*>(QStringLiteral("group:") + rawValue(kind)); }
    ActionBus& bus() { return context().actions; }
    std::unique_ptr<AlertsPanel> shown;
};

TEST_F(AlertsPanelTest, GroupsInKindOrderWithFourRowsBeforeShowAll) {
    // Handed in the other way round, with a group of four and a group of five.
    std::vector<StockAlert> list = alerts(AlertKind::unusualChange, 1);
    for (const auto& a : alerts(AlertKind::overdueOrder, 5)) list.push_back(a);
    for (const auto& a : alerts(AlertKind::lowStock, 4)) list.push_back(a);
    list.push_back(alert(AlertKind::outOfStock, 0));
    panel(list);
    // Equal to the full list of kinds, so one alert of a kind is enough for its group and the
    // order handed in has no effect.
    EXPECT_EQ(shown->shownKinds(), std::vector<AlertKind>(allAlertKinds.begin(), allAlertKinds.end()));
    auto* badge = shown->findChild<Badge*>("alertsBadge");
    EXPECT_TRUE(badge->isVisible());
    // 1 unusual, 5 overdue, 4 low and 1 out of stock make 11, while only ten rows are drawn.
    EXPECT_EQ(badge->text(), "11");   // hidden rows count too
    EXPECT_TRUE(shown->findChild<QWidget*>("alertsEmpty")->isHidden());

    // Four rows just fit, so this group has no button; the fifth alert is what brings it.
    EXPECT_EQ(buttonIn(group(AlertKind::lowStock), "showAllButton"), nullptr);
    EXPECT_EQ(group(AlertKind::lowStock)->findChildren<AlertRowButton*>().size(), 4);
    EXPECT_EQ(group(AlertKind::overdueOrder)->findChild<QLabel*>("groupCount")->text(), "5");
    const QStringList firstFour{"overdueOrder-0", "overdueOrder-1", "overdueOrder-2", "overdueOrder-3"};
    QStringList rows = shown->shownRowIDs();
    // One out-of-stock row and four low-stock rows come first, so the overdue orders start at
    // index 5.
    EXPECT_EQ(rows.mid(5, 4), firstFour);
    EXPECT_FALSE(rows.contains("overdueOrder-4"));
    QPushButton* more = buttonIn(group(AlertKind::overdueOrder), "showAllButton");
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), "Show all 5");
    click(more);
    EXPECT_TRUE(shown->isExpanded(AlertKind::overdueOrder));
    EXPECT_TRUE(shown->shownRowIDs().contains("overdueOrder-4"));
    // Looked up afresh, since the button found before the click may be one that is leaving.
    more = buttonIn(group(AlertKind::overdueOrder), "showAllButton");
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), "Show fewer");
    // The kind stays open while its alerts change.
    shown->setAlerts(alerts(AlertKind::overdueOrder, 6), {});
    EXPECT_EQ(shown->shownRowIDs().size(), 6);
    // The button now reads "Show fewer", so this click closes the group: six rows become four.
    click(buttonIn(group(AlertKind::overdueOrder), "showAllButton"));
    EXPECT_EQ(shown->shownRowIDs().size(), 4);

    // The unusual changes have no header button; the others lead to their lists.
    EXPECT_EQ(buttonIn(group(AlertKind::unusualChange), "groupButton"), nullptr);
}

TEST_F(AlertsPanelTest, NothingToShowKeepsTheRuleAndTheLimitsLink) {
    panel({});
    EXPECT_TRUE(shown->findChild<Badge*>("alertsBadge")->isHidden());
    EXPECT_TRUE(shown->findChild<QWidget*>("alertsEmpty")->isVisible());
    EXPECT_EQ(shown->findChild<QLabel*>("alertsEmptyText")->text(),
              "Nothing needs attention. Stock is above every reorder point, no deliveries are late and no unusual "
              "changes are waiting.");
    EXPECT_TRUE(shown->shownKinds().empty());
    EXPECT_TRUE(shown->findChild<QLabel*>("ruleText")->isVisible());
    EXPECT_TRUE(child<QPushButton>(shown.get(), "alertLimitsButton")->isVisible());
    // Always 30 days, whatever the limits.
    struct Case {
        UnusualChangeRule rule;
        QString text;
    };
    // The share is kept as a fraction and told as a percentage: 0.5, 12 and 2000 read as 50%, 12
    // units and ₵2,000.00. An empty rule gives the defaults of 20%, 5 units and ₵500.00.
    for (const Case& c : {Case{{}, "Unusual change: one adjustment of 20% of the stock on hand and at least 5 units, or worth "
                                   "\u20B5500.00 or more at cost. Looked for over the last 30 days."},
                          Case{{0.5, 12, 2000}, "Unusual change: one adjustment of 50% of the stock on hand and at least 12 "
                                                "units, or worth \u20B52,000.00 or more at cost. Looked for over the last 30 days."}})
        EXPECT_EQ(AlertsPanel::ruleSentence(c.rule), c.text);

    click(child<QPushButton>(shown.get(), "alertLimitsButton"));
    EXPECT_EQ(bus().section(), AppSection::settings);
    EXPECT_EQ(bus().settingsScrollRequest(), "alerts");
}

TEST_F(AlertsPanelTest, EachRoleSeesItsButtons) {
    const std::vector<StockAlert> list{alert(AlertKind::lowStock, 0), alert(AlertKind::unusualChange, 0)};
    struct Case {
        const char* user;
        UserRole role;
        bool reviewed, limits;
    };
    // A manager may review a change but not reach the limits; a clerk may do neither. The
    // administrator, signed in below, gets both.
    for (const Case& c : {Case{"efua", UserRole::manager, true, false}, Case{"abena", UserRole::clerk, false, false}}) {
        SCOPED_TRACE(c.user);
        signInAs(c.user, c.role);
        panel(list);
        // The Reviewed button is judged by whether it exists, the limits button by whether it is
        // visible.
        EXPECT_EQ(buttonIn(shown.get(), "reviewedButton") != nullptr, c.reviewed);
        EXPECT_EQ(child<QPushButton>(shown.get(), "alertLimitsButton")->isVisible(), c.limits);
    }
    // The same panel follows a change of user.
    shell.app->session().setCurrentUser(admin);
    vltest::processEvents();
    ASSERT_NE(buttonIn(shown.get(), "reviewedButton"), nullptr);
    EXPECT_EQ(buttonIn(shown.get(), "reviewedButton")->toolTip(),
              "Mark this change as checked; it leaves the alerts (logged in Activity)");
    EXPECT_TRUE(child<QPushButton>(shown.get(), "alertLimitsButton")->isVisible());
}

TEST_F(AlertsPanelTest, RowsAndHeadersLeadToWhatTheyConcern) {
    // Ids made here, so that the request each click leaves can be compared with the target it came
    // from.
    const QUuid product = QUuid::createUuid(), order = QUuid::createUuid(), movement = QUuid::createUuid();
    panel({alert(AlertKind::outOfStock, 0, StockAlert::Target::product(product)),
           alert(AlertKind::lowStock, 0), alert(AlertKind::overdueOrder, 0, StockAlert::Target::purchaseOrder(order)),
           alert(AlertKind::unusualChange, 0, StockAlert::Target::movement(movement, "MLK-1"))});
    auto rowOf = [&](AlertKind kind) { return group(kind)->findChild<AlertRowButton*>(); };
    EXPECT_EQ(rowOf(AlertKind::outOfStock)->toolTip(), "Open");
    // A title too long for the row ends in "…"; the tooltip then has it whole.
    StockAlert longName = alert(AlertKind::lowStock, 9);
    longName.title = QStringLiteral("Malt Drink 330 ml Can, Pack of Twenty-Four, Imported from the Coast");
    // A second panel of its own, so the long title does not disturb the rows clicked below.
    AlertsPanel wide(context());
    wide.setAlerts({longName}, {});
    wide.show();
    vltest::processEvents();
    auto* longRow = wide.findChild<AlertRowButton*>();
    EXPECT_EQ(longRow->toolTip(), "Open\n" + longName.title + "\ndetail");
    click(rowOf(AlertKind::outOfStock));
    EXPECT_EQ(bus().showProductID(), product);
    click(rowOf(AlertKind::overdueOrder));
    EXPECT_EQ(bus().showPurchaseOrderID(), order);
    click(rowOf(AlertKind::unusualChange));
    // A movement's row leads to a search for the text its target carries, not to the movement's
    // id.
    EXPECT_EQ(bus().movementSearchRequest(), "MLK-1");
    EXPECT_EQ(bus().section(), AppSection::stock);

    struct Header {
        AlertKind kind;
        QString text;
        std::optional<ProductFilter> filter;
    };
    for (const Header& h : {Header{AlertKind::outOfStock, "Show", ProductFilter::out}, Header{AlertKind::lowStock, "Show", ProductFilter::low},
                            Header{AlertKind::overdueOrder, "Orders", std::nullopt}}) {
        // Cleared before each click, so that no filter left by the header before can pass for this
        // one's. For "Orders" it shows that the click sets none.
        bus().setProductFilterRequest(std::nullopt);
        QPushButton* b = buttonIn(group(h.kind), "groupButton");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), h.text);
        click(b);
        EXPECT_EQ(bus().productFilterRequest(), h.filter);
    }
    // Holds because the orders header is the last in the table.
    EXPECT_EQ(bus().section(), AppSection::purchasing);
    EXPECT_EQ(bus().purchasingTab(), PurchasingTab::orders);
}

// Runs the review on the real dashboard, with the sidebar label beside it on the same context. The
// alert comes from a stored movement here, not from a list handed in, so a review has to reach the
// store and come back to both.
class ReviewTest : public AlertsPanelTest {
protected:
    void SetUp() override {
        AlertsPanelTest::SetUp();
        milk = stocked("Fresh Milk", "MLK-1", 4, 5);
        // Taking 16 from 20 leaves the 4 in stock. That is 80% and 16 units, past the default rule
        // of 20% and 5 units.
        change = writeOff(milk, -16, 20);
        label = std::make_unique<DashboardSidebarLabel>(context());
        label->show();
        view = std::make_unique<DashboardView>(context());
        view->resize(1100, 700);
        view->show();
        vltest::processEvents();
        // A fatal failure in SetUp keeps the test body from running, so each test can count on
        // exactly one alert and a badge of 1.
        ASSERT_EQ(view->alertsPanel()->shownKinds(), std::vector<AlertKind>{AlertKind::unusualChange});
        ASSERT_EQ(label->count(), 1);
    }
    // Refers into the panel's own list, which must not be empty; copy the alert if it has to
    // outlast a change of that list.
    const StockAlert& theAlert() { return view->alertsPanel()->alerts().front(); }
    // Searched for at each call, and null once no row offers a review.
    QPushButton* reviewed() { return buttonIn(view->alertsPanel(), "reviewedButton"); }

    vl::ProductVariant* milk = nullptr;
    vl::StockMovement* change = nullptr;
    std::unique_ptr<DashboardSidebarLabel> label;
    std::unique_ptr<DashboardView> view;
};

TEST_F(ReviewTest, ReviewedTellsSoAndTheRowAndBadgeGo) {
    ASSERT_NE(reviewed(), nullptr);
    click(reviewed());
    ASSERT_TRUE(view->banner()->banner());
    EXPECT_FALSE(view->banner()->banner()->isError);
    EXPECT_EQ(view->banner()->banner()->text, "Marked the change to Fresh Milk as reviewed.");
    // The list and the badge are checked after pending events have run, as they follow the change
    // in the store.
    vltest::processEvents();
    EXPECT_TRUE(view->alertsPanel()->alerts().empty());
    EXPECT_TRUE(view->alertsPanel()->shownRowIDs().isEmpty());
    EXPECT_EQ(change->reviewedBy(), admin->name());
    EXPECT_EQ(label->count(), 0);
    EXPECT_FALSE(label->showsBadge());
}

TEST_F(ReviewTest, AFailedSaveIsToldAndTheRowStays) {
    // Makes the store's statements fail during the click only; the hook is taken off at once so
    // that the checks below can use the store normally.
    store().setFailStatement([] { return true; });
    click(reviewed());
    store().setFailStatement({});
    ASSERT_TRUE(view->banner()->banner());
    EXPECT_TRUE(view->banner()->banner()->isError);
    EXPECT_TRUE(view->banner()->banner()->text.startsWith("Couldn't save: ")) << view->banner()->banner()->text.toStdString();
    vltest::processEvents();
    // The mark must be undone as well as unsaved: left pending, it would be written by the next
    // save that succeeds.
    EXPECT_FALSE(store().hasChanges());
    EXPECT_TRUE(change->reviewedBy().isEmpty());
    EXPECT_EQ(view->alertsPanel()->shownRowIDs().size(), 1);
    EXPECT_EQ(label->count(), 1);
}

TEST_F(ReviewTest, AMovementDeletedMeanwhileEndsItWithoutAWord) {
    // A copy, because removing the movement may take the alert out of the panel's list.
    const StockAlert stale = theAlert();
    store().remove(change);
    store().save();
    // Counted after the removal, so that a difference could only come from the review.
    const int entries = store().count<ActivityEntry>();
    // Called directly, since the row and its button may already be gone.
    view->alertsPanel()->review(stale);
    EXPECT_FALSE(view->banner()->banner());
    EXPECT_EQ(store().count<ActivityEntry>(), entries);
    // An alert that is not about a movement does nothing either.
    view->alertsPanel()->review(alert(AlertKind::lowStock, 0));
    EXPECT_FALSE(view->banner()->banner());
}

} // namespace
