// The menu commands on a started application: what each item enables per role, what it writes on the
// action bus, the order and shortcuts of the menus, and the shortcuts typed into the window.
#include "app/AppCommands.h"
#include "app/ShellHarness.h"
#include "components/SheetHost.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <set>

using namespace vl;
using Command = AppCommands::Command;

namespace {

// Keeps the order of commands.actions(), so a comparison with an expected list checks the order of
// the items as well as which are enabled.
QStringList enabledItems(const AppCommands& commands) {
    QStringList names;
    for (QAction* a : commands.actions()) {
        if (a->isEnabled()) names << a->objectName();
    }
    return names;
}

// The items as the menu shows them: "&&" is a shown "&", a lone "&" marks the mnemonic.
QString shownText(QString text) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        // Skips the "&" and copies what follows: "&File" gives "File" and "A && B" gives "A & B".
        // The bound keeps a "&" at the very end from reading past the text.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// A separator becomes a dash in the list, so the grouping of a menu is compared along with its
// items.
QStringList menuTexts(const QMenu* menu) {
    QStringList texts;
    for (QAction* a : menu->actions()) {
        texts << (a->isSeparator() ? QStringLiteral("—") : shownText(a->text()));
    }
    return texts;
}

// The sections open to a clerk, a manager and an admin alike, in menu order; the expected lists
// below put the role's further sections after them.
const QStringList kFirstNineGo = {"goDashboardAction", "goProductsAction",   "goSalesAction",
                                  "goCustomersAction", "goStockAction",      "goPurchasingAction",
                                  "goReportsAction",   "goSuppliersAction",  "goListsAction"};

// Starts one application per test. commands(), bus() and session() reach through shell.app, so
// start() has to come first.
class AppCommandsTest : public ::testing::Test {
protected:
    void start(bool training = false) {
        // Has to be set before the application starts, since the choice of store is made at
        // launch.
        if (training) shell.defaults->setValue("training.openOnNextLaunch", true);
        shell.startWithWindow();
        // Creates the first admin but leaves nobody signed in; a test that needs a user calls
        // signIn().
        admin = shell.setUp();
    }
    AppCommands& commands() const { return *shell.app->window()->commands(); }
    ActionBus& bus() const { return shell.app->actions(); }
    SessionStore& session() const { return shell.app->session(); }
    void signIn(User* user) {
        session().setCurrentUser(user);
        // Lets the queued events run, so the enabled state of the items is up to date when the
        // test looks at it.
        vltest::processEvents();
    }

    vltest::Shell shell;
    User* admin = nullptr;
};

// Compares the full list of enabled items for each role, in the main store and in the training
// store, so an item enabled by mistake fails just as a missing one does.
TEST_F(AppCommandsTest, EachItemIsEnabledByTheSignedInUsersRole) {
    struct Case {
        bool training;
        std::optional<UserRole> role;
        const char* roleRaw;  // overrides the role's text when set
        QStringList enabled;
    };
    // The expected lists are compared with ==, so they must stay in the order of the menus.
    const QStringList clerk = QStringList{"purchaseOrdersAction", "recordSaleAction", "salesHistoryAction",
                                          "customersAction", "receiveStockAction"} +
                              kFirstNineGo + QStringList{"signOutAction"};
    const QStringList manager = QStringList{"newProductAction", "importProductsAction", "exportProductsAction",
                                            "openTrainingStoreAction", "reorderListAction", "purchaseOrdersAction",
                                            "newPurchaseOrderAction", "recordSaleAction", "salesHistoryAction",
                                            "customersAction", "receiveStockAction", "adjustStockAction"} +
                                kFirstNineGo + QStringList{"goActivityAction", "signOutAction"};
    const QStringList admin = QStringList{"newProductAction", "importProductsAction", "exportProductsAction",
                                          "backUpNowAction", "restoreAction", "openTrainingStoreAction",
                                          "reorderListAction", "purchaseOrdersAction", "newPurchaseOrderAction",
                                          "recordSaleAction", "salesHistoryAction", "customersAction",
                                          "receiveStockAction", "adjustStockAction"} +
                              kFirstNineGo +
                              QStringList{"goActivityAction", "goUsersAction", "goSettingsAction", "signOutAction"};
    // In the training store the same menu place holds the way back, so for a manager or admin
    // swapping the name is enough. The list is taken by value, which leaves the original for the
    // main store cases.
    auto training = [](QStringList names) {
        names.replaceInStrings("openTrainingStoreAction", "returnToMainStoreAction");
        return names;
    };
    // A clerk's list has no training item to rename, so the way back has to be put in.
    auto withReturn = [](const QStringList& names) {
        // Return to Main Store is always enabled; it sits after Restore in menu order.
        QStringList out = names;
        // Steps over the items that come before it in the File menu. A clerk's list starts with
        // purchaseOrdersAction, so at stays 0 and the new name goes first.
        int at = 0;
        while (at < out.size() && (out[at] == "newProductAction" || out[at] == "importProductsAction" ||
                                   out[at] == "exportProductsAction" || out[at] == "backUpNowAction" ||
                                   out[at] == "restoreAction")) {
            ++at;
        }
        out.insert(at, "returnToMainStoreAction");
        return out;
    };
    const Case cases[] = {
        {false, std::nullopt, nullptr, {"restoreAction"}},
        {false, UserRole::clerk, nullptr, clerk},
        {false, UserRole::clerk, "owner", clerk},  // an unknown role holds what a clerk does
        {false, UserRole::manager, nullptr, manager},
        {false, UserRole::admin, nullptr, admin},
        {true, std::nullopt, nullptr, {"restoreAction", "returnToMainStoreAction"}},
        {true, UserRole::clerk, nullptr, withReturn(clerk)},
        {true, UserRole::manager, nullptr, training(manager)},
        {true, UserRole::admin, nullptr, training(admin)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("training %1, role %2")
                         .arg(c.training)
                         .arg(c.roleRaw ? QString::fromLatin1(c.roleRaw)
                                        : c.role ? rawValue(*c.role) : QStringLiteral("nobody"))
                         .toStdString());
        // A fresh application for each case, because the kind of store is fixed at launch; the
        // fixture's own shell is never started in this test.
        vltest::Shell local;
        if (c.training) local.defaults->setValue("training.openOnNextLaunch", true);
        local.startWithWindow();
        local.setUp();
        // Fatal, because the expected lists mean nothing if the wrong store was opened.
        ASSERT_EQ(local.app->environment().isTraining(), c.training);
        // Without a role nobody is signed in, and only Restore, plus the way back in training, is
        // expected.
        if (c.role) {
            User* user = local.addUser("someone", *c.role);
            if (c.roleRaw) {
                // Writes the text past the enum, as "owner" is no UserRole. The user was added as
                // a clerk, and the outcome must stay that of a clerk.
                user->setRoleRaw(QString::fromLatin1(c.roleRaw));
                local.app->store().save();
            }
            local.app->session().setCurrentUser(user);
            vltest::processEvents();
        }
        EXPECT_EQ(enabledItems(*local.app->window()->commands()), c.enabled);
    }
}

// The items must follow two things: a change to the signed-in user's own record, and a change of
// who is signed in.
TEST_F(AppCommandsTest, EnablingFollowsTheUserFromMomentToMoment) {
    start();
    User* user = shell.addUser("kofi", UserRole::clerk);
    signIn(user);
    EXPECT_FALSE(commands().action(Command::newProduct)->isEnabled());
    // The session still holds the same user, so only the saved record can tell the items to
    // change.
    user->setRole(UserRole::admin);
    shell.app->store().save();
    vltest::processEvents();
    EXPECT_TRUE(commands().action(Command::newProduct)->isEnabled());
    EXPECT_TRUE(commands().goAction(AppSection::settings)->isEnabled());
    session().signOut();
    vltest::processEvents();
    EXPECT_EQ(enabledItems(commands()), QStringList{"restoreAction"});
}

TEST_F(AppCommandsTest, EachItemWritesTheBus) {
    start();
    signIn(admin);
    // The shell actions are replaced by counters, so triggering an item records the call and does
    // not back up, restore or switch stores.
    int openTraining = 0, rebuilt = 0, backUps = 0, restores = 0, returns = 0;
    // openTraining counts the calls and rebuilt only those that ask for a reset.
    bus().setOpenTraining([&](bool reset) {
        ++openTraining;
        rebuilt += reset ? 1 : 0;
    });
    bus().setBackUpNow([&] { ++backUps; });
    bus().setRestore([&] { ++restores; });
    bus().setReturnToMainStore([&] { ++returns; });

    // A snapshot of all a command may touch. The test compares one taken before the trigger with
    // one taken after it.
    struct State {
        AppSection section;
        PurchasingTab tab;
        qint64 newProduct, import, exportRequest, receive, adjust, recordSale, newOrder;
        int training, backUps, restores;
    };
    auto now = [&] {
        return State{bus().section(), bus().purchasingTab(), bus().newProductRequest(), bus().importRequest(),
                     bus().exportRequest(), bus().receiveRequest(), bus().adjustRequest(), bus().recordSaleRequest(),
                     bus().newPurchaseOrderRequest(), openTraining, backUps, restores};
    };
    struct Case {
        Command command;
        std::optional<AppSection> section;  // absent: unchanged
        std::optional<PurchasingTab> tab;
        const char* bumped;                 // the one counter or action that moves by one
    };
    const Case cases[] = {
        {Command::newProduct, AppSection::products, std::nullopt, "newProduct"},
        {Command::importProducts, AppSection::products, std::nullopt, "import"},
        {Command::exportProducts, AppSection::products, std::nullopt, "export"},
        {Command::backUpNow, std::nullopt, std::nullopt, "backUp"},
        {Command::restore, std::nullopt, std::nullopt, "restore"},
        {Command::training, std::nullopt, std::nullopt, "training"},
        {Command::reorderList, AppSection::purchasing, PurchasingTab::reorder, nullptr},
        {Command::purchaseOrders, AppSection::purchasing, PurchasingTab::orders, nullptr},
        {Command::newPurchaseOrder, AppSection::purchasing, PurchasingTab::orders, "newOrder"},
        {Command::recordSale, std::nullopt, std::nullopt, "recordSale"},
        {Command::salesHistory, AppSection::sales, std::nullopt, nullptr},
        {Command::customers, AppSection::customers, std::nullopt, nullptr},
        {Command::receiveStock, std::nullopt, std::nullopt, "receive"},
        {Command::adjustStock, std::nullopt, std::nullopt, "adjust"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commands().action(c.command)->objectName().toStdString());
        // From another section and the other tab, so every write shows.
        shell.app->window()->sheetHost()->dismissAll();
        bus().setSection(AppSection::suppliers);
        // Starts on the tab the case does not expect. A case without a tab compares unequal to
        // reorder and so starts on reorder, where it must stay.
        bus().setPurchasingTab(c.tab == PurchasingTab::reorder ? PurchasingTab::orders : PurchasingTab::reorder);
        vltest::processEvents();
        // Taken after the events of the set-up have run, so only the trigger can account for a
        // difference.
        const State before = now();
        commands().action(c.command)->trigger();
        vltest::processEvents();
        const State after = now();
        EXPECT_EQ(after.section, c.section.value_or(AppSection::suppliers));
        EXPECT_EQ(after.tab, c.tab.value_or(before.tab));
        // A string, so that == below compares the text and not the pointers. Null becomes "",
        // which matches no counter, so none may move.
        const std::string bumped = c.bumped ? c.bumped : "";
        // Each counter must move by exactly 1 if it is the one named and by 0 if not, so a command
        // that also raises another counter fails.
        auto moved = [&](const char* name, qint64 b, qint64 a) {
            EXPECT_EQ(a - b, bumped == name ? 1 : 0) << name;
        };
        moved("newProduct", before.newProduct, after.newProduct);
        moved("import", before.import, after.import);
        moved("export", before.exportRequest, after.exportRequest);
        moved("receive", before.receive, after.receive);
        moved("adjust", before.adjust, after.adjust);
        moved("recordSale", before.recordSale, after.recordSale);
        moved("newOrder", before.newOrder, after.newOrder);
        moved("training", before.training, after.training);
        moved("backUp", before.backUps, after.backUps);
        moved("restore", before.restores, after.restores);
    }
    EXPECT_EQ(rebuilt, 0);  // Open Training Store… never rebuilds the training store
    EXPECT_EQ(returns, 0);

    // The admin is still signed in, so the Go items are all enabled; trigger() on a disabled
    // action would do nothing. The section is checked at once, without waiting for events.
    for (AppSection section : allCases<AppSection>()) {
        commands().goAction(section)->trigger();
        EXPECT_EQ(bus().section(), section) << rawValue(section).toStdString();
    }
}

// In the training store the training command runs the return action. Nobody is signed in here, and
// the item has to work all the same.
TEST_F(AppCommandsTest, ReturnToMainStoreCallsItsAction) {
    start(true);
    int returns = 0;
    bus().setReturnToMainStore([&] { ++returns; });
    commands().action(Command::training)->trigger();
    EXPECT_EQ(returns, 1);
}

// Spells out the menus in full, so adding, renaming or moving an item means changing these lists
// as well.
TEST_F(AppCommandsTest, TheMenusTheirOrderAndTheirShortcuts) {
    start();
    AppWindow* window = shell.app->window();
    QStringList titles;
    for (QAction* a : window->menuBar()->actions()) titles << shownText(a->text());
    EXPECT_EQ(titles, QStringList({"File", "Purchasing", "Sales", "Stock", "Go"}));
    EXPECT_EQ(menuTexts(window->fileMenu()),
              QStringList({"New Product", "—", "Import Products…", "Export Products…", "—", "Back Up Now",
                           "Restore from Backup…", "—", "Open Training Store…", "—", "Quit"}));
    EXPECT_EQ(menuTexts(commands().purchasingMenu()),
              QStringList({"Reorder List", "Purchase Orders", "New Purchase Order"}));
    EXPECT_EQ(menuTexts(commands().salesMenu()), QStringList({"Record Sale…", "Sales History", "Customers"}));
    EXPECT_EQ(menuTexts(commands().stockMenu()), QStringList({"Receive Stock…", "Adjust Stock…"}));
    EXPECT_EQ(menuTexts(commands().goMenu()),
              QStringList({"Dashboard", "Products", "Sales", "Customers", "Stock Movements",
                           "Reorder & Purchase Orders", "Reports", "Suppliers", "Categories & Locations", "Activity",
                           "Users", "Settings", "—", "Sign Out"}));

    // Empty text stands for an item without a shortcut.
    const std::pair<Command, const char*> shortcuts[] = {
        {Command::newProduct, "Ctrl+N"},         {Command::importProducts, "Ctrl+Shift+I"},
        {Command::exportProducts, "Ctrl+Shift+E"}, {Command::backUpNow, "Ctrl+Shift+B"},
        {Command::restore, ""},                  {Command::training, ""},
        {Command::reorderList, "Ctrl+Shift+R"},  {Command::purchaseOrders, ""},
        {Command::newPurchaseOrder, "Ctrl+Shift+P"}, {Command::recordSale, "Ctrl+Shift+S"},
        {Command::salesHistory, ""},             {Command::customers, ""},
        {Command::receiveStock, "Ctrl+R"},       {Command::adjustStock, "Ctrl+J"},
        {Command::signOut, "Ctrl+Shift+L"},
    };
    for (const auto& [command, keys] : shortcuts) {
        EXPECT_EQ(commands().action(command)->shortcut().toString(QKeySequence::NativeText), keys)
            << commands().action(command)->objectName().toStdString();
    }
    // Follows the order of the sections: 1 to 9, then 0 for Activity, nothing for Users and the
    // comma for Settings.
    QStringList goKeys;
    for (AppSection s : allCases<AppSection>()) {
        goKeys << commands().goAction(s)->shortcut().toString(QKeySequence::NativeText);
    }
    EXPECT_EQ(goKeys, QStringList({"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4", "Ctrl+5", "Ctrl+6", "Ctrl+7", "Ctrl+8",
                                   "Ctrl+9", "Ctrl+0", "", "Ctrl+,"}));
    // No two items share a shortcut, Quit included.
    std::set<QString> seen;
    // Quit belongs to the window and not to the commands, so it is added by hand.
    for (QAction* a : commands().actions() + QList<QAction*>{window->quitAction()}) {
        // Items without a shortcut are passed over, or the second of them would count as a clash.
        if (a->shortcut().isEmpty()) continue;
        EXPECT_TRUE(seen.insert(a->shortcut().toString()).second) << a->objectName().toStdString();
    }
}

// The place in the File menu is the same in both stores; only the text of the item differs.
TEST_F(AppCommandsTest, TheTrainingStoreOffersTheWayBack) {
    start(true);
    QStringList texts = menuTexts(shell.app->window()->fileMenu());
    EXPECT_TRUE(texts.contains("Return to Main Store"));
    EXPECT_FALSE(texts.contains("Open Training Store…"));
}

TEST_F(AppCommandsTest, ShortcutsTypedIntoTheWindow) {
    start();
    AppWindow* window = shell.app->window();
    window->activateWindow();
    // Shortcuts typed into a window that is not active would not reach the actions, so the test
    // stops here if activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // A clerk is used because New Product and Settings are disabled for that role, which the last
    // steps rely on.
    User* clerk = shell.addUser("esi", UserRole::clerk);
    signIn(clerk);

    // Ctrl+2 while Products is shown changes nothing.
    bus().setSection(AppSection::products);
    QSignalSpy sections(&bus(), &ActionBus::sectionChanged);
    // Go to Products is enabled, but it writes the section already held, so the bus signals
    // nothing.
    QTest::keySequence(window, QKeySequence(QStringLiteral("Ctrl+2")));
    vltest::processEvents();
    EXPECT_EQ(sections.count(), 0);

    // Ctrl+R raises the receive request and leaves the section alone.
    const qint64 receive = bus().receiveRequest();
    QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::Key_R));
    vltest::processEvents();
    EXPECT_EQ(bus().receiveRequest(), receive + 1);
    EXPECT_EQ(bus().section(), AppSection::products);
    EXPECT_EQ(sections.count(), 0);
    // Fatal, because the steps below are about shortcuts typed while a sheet is up.
    ASSERT_TRUE(window->sheetHost()->isPresenting());

    // With the receive sheet up, the menus still reach the window; a disabled item's shortcut does nothing.
    QTest::keySequence(window, QKeySequence(QStringLiteral("Ctrl+4")));
    vltest::processEvents();
    EXPECT_EQ(bus().section(), AppSection::customers);
    // Ctrl+N and Ctrl+, belong to items a clerk may not use: the counter must stay as it is and
    // the section must stay on customers, where Ctrl+4 put it.
    const qint64 newProduct = bus().newProductRequest();
    QTest::keySequence(window, QKeySequence(Qt::CTRL | Qt::Key_N));
    QTest::keySequence(window, QKeySequence(QStringLiteral("Ctrl+,")));
    vltest::processEvents();
    EXPECT_EQ(bus().newProductRequest(), newProduct);
    EXPECT_EQ(bus().section(), AppSection::customers);
}

TEST_F(AppCommandsTest, SignOutClearsTheUserOnceAndTouchesNothingElse) {
    start();
    // Nobody is signed in after start(), so there is nobody to sign out.
    EXPECT_FALSE(commands().action(Command::signOut)->isEnabled());
    signIn(admin);
    // A section other than the starting dashboard, so a sign-out that reset it would show.
    bus().setSection(AppSection::reports);
    vltest::processEvents();
    // Counted after signing in, so an entry written by the sign-out alone would make the
    // difference.
    const int activities = shell.app->store().count<ActivityEntry>();
    QSignalSpy users(&session(), &SessionStore::currentUserChanged);
    commands().action(Command::signOut)->trigger();
    vltest::processEvents();
    // One signal for the whole sign-out; the spy was attached after signIn(), so that change is
    // not counted.
    EXPECT_EQ(users.count(), 1);
    EXPECT_EQ(session().currentUser(), nullptr);
    EXPECT_EQ(bus().section(), AppSection::reports);
    EXPECT_EQ(shell.app->store().count<ActivityEntry>(), activities);
    EXPECT_FALSE(commands().action(Command::signOut)->isEnabled());
    commands().action(Command::signOut)->trigger();  // disabled: nothing happens
    EXPECT_EQ(users.count(), 1);
}

} // namespace
