// The main window on a started application: the sidebar, the detail, the toolbar and the footer by
// role, the sections a user may not see, the sheets that the bus's counters open, and signing out.
#include "app/AppCommands.h"
#include "app/ShellHarness.h"
#include "components/SheetHost.h"
#include "views/main/MainView.h"
#include "views/main/SectionPlaceholderView.h"
#include "views/main/SectionViews.h"
#include "views/start/RootView.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vl;

namespace {

// Runs the event loop and deletes what was left for deletion, as the next turn of the loop would.
void settle() {
    vltest::processEvents();
    // deleteLater() only posts a DeferredDelete event, which processEvents() called by hand may
    // leave waiting. Here it is sent for all receivers. The call before lets the window drop its
    // old screens, and the call after handles whatever the deletions posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    vltest::processEvents();
}

// Stand-ins for every section's screen and every sheet while a test runs, so that what these tests
// see is the window's own doing, whichever screens have joined the table.
struct StandIns {
    // Fills the table that SectionViews shares across the whole program, so an instance has to
    // exist before the window makes its first screen.
    StandIns() {
        for (AppSection s : allCases<AppSection>()) {
            // The section is captured by copy, because the factory stays in the table long after
            // the loop variable is gone.
            SectionViews::registerSection(
                s, [s](const AppContext&, QWidget* parent) { return new SectionPlaceholderView(s, parent); });
        }
        for (MainSheet m : {MainSheet::recordSale, MainSheet::receiveStock, MainSheet::adjustStock}) {
            // The done member goes to the host together with the widget, and a press on the
            // placeholder's doneButton is then expected to take the sheet down.
            SectionViews::registerSheet(m, [](const AppContext&, SheetHost& host) {
                return host.present(new SheetPlaceholderView(QStringLiteral("Stand-in")), &SheetPlaceholderView::done);
            });
        }
    }
    ~StandIns() {
        for (AppSection s : allCases<AppSection>()) SectionViews::registerSection(s, {});
        for (MainSheet m : {MainSheet::recordSale, MainSheet::receiveStock, MainSheet::adjustStock}) {
            SectionViews::registerSheet(m, {});
        }
    }
};

// The rows that each role sees, in the order of the sidebar; the lists are compared whole, so the
// order counts. Rows for higher roles come after these nine.
const QStringList kNineSections = {"Dashboard", "Products", "Sales", "Customers", "Stock Movements",
                                   "Reorder & Purchase Orders", "Reports", "Suppliers", "Categories & Locations"};

// Each test gets a started application with a window and an admin, and signs in whom it needs. The
// helpers look up the main view anew on each call, because it is replaced from one session to the
// next and is absent while the sign-in screen is up.
class MainViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell.startWithWindow();
        shell.app->window()->resize(1100, 700);
        admin = shell.setUp();
    }
    // Puts the user straight into the session without the sign-in form, then runs the events so
    // that the window has its new main view when this returns.
    void signIn(User* user) {
        shell.app->session().setCurrentUser(user);
        vltest::processEvents();
    }
    // The user is made as a clerk and the stored role is then overwritten as text, since the enum
    // has no value for a role such as "owner".
    User* userWithRole(const QString& username, const QString& roleRaw) {
        User* user = shell.addUser(username, UserRole::clerk);
        user->setRoleRaw(roleRaw);
        shell.app->store().save();
        vltest::processEvents();
        return user;
    }
    ActionBus& bus() const { return shell.app->actions(); }
    RootView* root() const { return shell.app->window()->rootView(); }
    SheetHost* sheets() const { return shell.app->window()->sheetHost(); }
    // Null whenever the root view shows something other than the main view, for instance after a
    // sign-out.
    MainView* main() const { return qobject_cast<MainView*>(root()->currentScreen()); }
    template <class T>
    T* find(const char* name) const {
        // A missing widget is recorded as a failure and returned as null. ASSERT_NE cannot be used
        // here, as it needs a function that returns nothing.
        T* w = main() ? main()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QStringList sidebarTitles() const {
        QStringList titles;
        QListWidget* list = main()->sidebar();
        // Rows are known by their accessible text, not by the text drawn; row() and selectedRow()
        // go by the same role.
        for (int i = 0; i < list->count(); ++i) titles << list->item(i)->data(Qt::AccessibleTextRole).toString();
        return titles;
    }
    QStringList toolbarButtons() const {
        QStringList shown;
        for (const char* name : {"recordSaleButton", "receiveStockButton", "adjustStockButton"}) {
            // isVisibleTo() asks whether the button itself has been hidden within the main view,
            // so the answer does not depend on the window being on the screen.
            if (find<QToolButton>(name)->isVisibleTo(main())) shown << QString::fromLatin1(name);
        }
        return shown;
    }
    QListWidgetItem* row(const QString& title) const {
        QListWidget* list = main()->sidebar();
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->data(Qt::AccessibleTextRole).toString() == title) return list->item(i);
        }
        ADD_FAILURE() << "no row " << title.toStdString();
        return nullptr;
    }
    QString selectedRow() const {
        const auto selected = main()->sidebar()->selectedItems();
        // Empty unless exactly one row is selected, so comparing the result with a title also
        // proves that no second row is selected.
        return selected.size() == 1 ? selected.first()->data(Qt::AccessibleTextRole).toString() : QString();
    }
    // Clicks as a user would, so the list's own selection rules apply, including those for Ctrl.
    // visualItemRect() is in the viewport's coordinates, which is why the click goes to the
    // viewport and not to the list.
    void clickRow(const QString& title, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QListWidget* list = main()->sidebar();
        const QRect r = list->visualItemRect(row(title));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, r.center());
        vltest::processEvents();
    }
    AppSection detailSection() const {
        auto* placeholder = qobject_cast<SectionPlaceholderView*>(main()->currentScreen());
        EXPECT_EQ(placeholder ? placeholder->section() : main()->shownSection(), main()->shownSection());
        return main()->shownSection();
    }

    StandIns standIns;
    vltest::Shell shell;
    User* admin = nullptr;
};

TEST_F(MainViewTest, SidebarToolbarAndFooterFollowTheRole) {
    struct Case {
        const char* roleRaw;
        QStringList extraSections;
        QStringList buttons;
        const char* roleTitle;
    };
    const QStringList all = {"recordSaleButton", "receiveStockButton", "adjustStockButton"};
    const QStringList clerkButtons = {"recordSaleButton", "receiveStockButton"};
    const Case cases[] = {
        {"clerk", {}, clerkButtons, "Clerk"},
        {"manager", {"Activity"}, all, "Manager"},
        {"admin", {"Activity", "Users", "Settings"}, all, "Admin"},
        // A stored role that is none of the three reads as a clerk.
        {"owner", {}, clerkButtons, "Clerk"},
        {"Admin", {}, clerkButtons, "Clerk"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roleRaw);
        // The counter gives each case a username of its own, user0 to user4.
        User* user = userWithRole(QStringLiteral("user%1").arg(n++), QString::fromLatin1(c.roleRaw));
        signIn(user);
        ASSERT_NE(main(), nullptr);
        // For the admin this is the nine common rows followed by Activity, Users and Settings,
        // twelve in all.
        EXPECT_EQ(sidebarTitles(), kNineSections + c.extraSections);
        EXPECT_EQ(toolbarButtons(), c.buttons);
        EXPECT_EQ(find<QLabel>("signedInUserName")->text(), user->name());
        EXPECT_EQ(find<QLabel>("signedInUserRole")->text(), c.roleTitle);
        // Signing out ends the case, so that the next user's rows and buttons are not left over
        // from this one.
        shell.app->session().signOut();
        vltest::processEvents();
    }
}

TEST_F(MainViewTest, TooltipsNameTheMenuShortcutsInTheDesktopsText) {
    signIn(admin);
    EXPECT_EQ(find<QToolButton>("recordSaleButton")->toolTip(),
              "Record Sale (Ctrl+Shift+S) — counter sales, phone orders, wholesale");
    EXPECT_EQ(find<QToolButton>("receiveStockButton")->toolTip(), "Receive Stock (Ctrl+R) — record a delivery");
    EXPECT_EQ(find<QToolButton>("adjustStockButton")->toolTip(),
              "Adjust Stock (Ctrl+J) — damaged, expired, theft, count correction");
    // The shortcut and the hint belong to the tooltip; the button's text stays the bare name.
    EXPECT_EQ(find<QToolButton>("recordSaleButton")->text(), "Record Sale");
    EXPECT_EQ(find<QPushButton>("signOutButton")->toolTip(), "Sign Out (Ctrl+Shift+L)");
    EXPECT_EQ(find<QPushButton>("signOutButton")->accessibleName(), "Sign Out");
}

TEST_F(MainViewTest, ASectionTheUserMayNotSeeShowsTheDashboard) {
    User* clerk = shell.addUser("esi", UserRole::clerk);
    signIn(clerk);
    // A section that a clerk may see comes first, to show that the dashboard below is due to the
    // missing permission and not to a bus that is ignored.
    bus().setSection(AppSection::products);
    vltest::processEvents();
    EXPECT_EQ(detailSection(), AppSection::products);

    // An alert's link to the settings, followed by a clerk.
    bus().setSettingsScrollRequest(QStringLiteral("alerts"));
    bus().setSection(AppSection::settings);
    vltest::processEvents();
    // The bus and the main view may differ: the bus keeps the section asked for, while
    // shownSection() tells what this user really gets.
    EXPECT_EQ(main()->shownSection(), AppSection::dashboard);
    EXPECT_EQ(detailSection(), AppSection::dashboard);
    EXPECT_EQ(selectedRow(), "Dashboard");
    EXPECT_EQ(bus().section(), AppSection::settings);  // the request is not rewritten
    EXPECT_EQ(bus().settingsScrollRequest(), QStringLiteral("alerts"));

    for (AppSection s : {AppSection::activity, AppSection::users}) {
        bus().setSection(s);
        vltest::processEvents();
        EXPECT_EQ(detailSection(), AppSection::dashboard) << rawValue(s).toStdString();
    }
    // The bus still holds the users section here. A click on a permitted row writes the new
    // section to it and leaves the dashboard.
    clickRow("Suppliers");
    EXPECT_EQ(bus().section(), AppSection::suppliers);
    EXPECT_EQ(detailSection(), AppSection::suppliers);
}

TEST_F(MainViewTest, ADemotedUserLosesTheRowsAndTheScreenAtOnce) {
    User* boss = shell.addUser("kwame", UserRole::admin);
    signIn(boss);
    bus().setSection(AppSection::settings);
    vltest::processEvents();
    EXPECT_EQ(detailSection(), AppSection::settings);
    EXPECT_EQ(toolbarButtons().size(), 3);

    // The signed-in user's record is changed and saved with no new sign-in, so the window has to
    // follow the store and not just the session.
    boss->setRole(UserRole::clerk);
    shell.app->store().save();
    vltest::processEvents();
    EXPECT_EQ(sidebarTitles(), kNineSections);
    EXPECT_EQ(detailSection(), AppSection::dashboard);
    EXPECT_EQ(toolbarButtons(), QStringList({"recordSaleButton", "receiveStockButton"}));
    EXPECT_EQ(find<QLabel>("signedInUserRole")->text(), "Clerk");

    // Role and name change in one save, and both have to reach the footer. A manager gains
    // Activity but still not Settings.
    boss->setRole(UserRole::manager);
    boss->setName(QStringLiteral("Kwame Mensah"));
    shell.app->store().save();
    vltest::processEvents();
    EXPECT_EQ(sidebarTitles(), kNineSections + QStringList{"Activity"});
    EXPECT_EQ(find<QLabel>("signedInUserName")->text(), "Kwame Mensah");
    EXPECT_EQ(find<QLabel>("signedInUserRole")->text(), "Manager");
}

TEST_F(MainViewTest, EverySessionStartsOnTheDashboard) {
    signIn(admin);
    bus().setSection(AppSection::settings);
    vltest::processEvents();
    EXPECT_EQ(detailSection(), AppSection::settings);

    // Signing out leaves the section on the bus; the next user starts on the dashboard all the same.
    shell.app->session().signOut();
    vltest::processEvents();
    EXPECT_EQ(bus().section(), AppSection::settings);
    User* clerk = shell.addUser("esi", UserRole::clerk);
    signIn(clerk);
    // The section is reset when the session begins, not when the last one ends: the bus still said
    // settings just before this sign-in.
    EXPECT_EQ(bus().section(), AppSection::dashboard);
    EXPECT_EQ(detailSection(), AppSection::dashboard);
    EXPECT_EQ(sidebarTitles(), kNineSections);

    // Another user signed in over this one, without the sign-in screen between them.
    bus().setSection(AppSection::reports);
    vltest::processEvents();
    signIn(admin);
    EXPECT_EQ(bus().section(), AppSection::dashboard);
    // Nine common rows and the admin's three.
    EXPECT_EQ(sidebarTitles().size(), 12);
}

TEST_F(MainViewTest, TheSidebarSelectionIsTheBussSection) {
    signIn(admin);
    EXPECT_EQ(selectedRow(), "Dashboard");
    clickRow("Customers");
    EXPECT_EQ(bus().section(), AppSection::customers);
    EXPECT_EQ(detailSection(), AppSection::customers);

    // Whoever writes the bus moves the selection.
    bus().showReorderList();
    vltest::processEvents();
    EXPECT_EQ(selectedRow(), "Reorder & Purchase Orders");
    EXPECT_EQ(detailSection(), AppSection::purchasing);

    // The spies are made after the moves above, so they count only what the two clicks below
    // cause.
    QSignalSpy sectionWrites(&bus(), &ActionBus::sectionChanged);
    QSignalSpy screens(main(), &MainView::screenChanged);
    // Deselecting the selected row changes nothing, and neither does choosing it again.
    clickRow("Reorder & Purchase Orders", Qt::ControlModifier);
    // In a plain list a Ctrl-click takes the selection off the row. Here the row must remain
    // selected, so that the sidebar goes on naming the section shown.
    EXPECT_EQ(selectedRow(), "Reorder & Purchase Orders");
    clickRow("Reorder & Purchase Orders");
    EXPECT_EQ(sectionWrites.count(), 0);
    EXPECT_EQ(screens.count(), 0);
    EXPECT_EQ(bus().section(), AppSection::purchasing);
}

TEST_F(MainViewTest, TheHeaderIsTheBusinessName) {
    signIn(admin);
    EXPECT_EQ(find<QLabel>("sidebarHeader")->text(), "Corner Mart");
    AppSettings* settings = shell.app->store().first<AppSettings>();
    // An empty name in an existing record is shown as it is; the fallback "Store" is for when
    // there is no settings record at all, as after the removal below.
    settings->setBusinessName(QString());
    shell.app->store().save();
    vltest::processEvents();
    EXPECT_EQ(find<QLabel>("sidebarHeader")->text(), "");  // empty, not "Store"

    shell.app->store().remove(settings);
    shell.app->store().save();
    vltest::processEvents();
    EXPECT_EQ(find<QLabel>("sidebarHeader")->text(), "Store");
}

TEST_F(MainViewTest, TheStatusLineTellsOfSampleData) {
    signIn(admin);
    EXPECT_FALSE(find<QWidget>("sidebarStatus")->isVisibleTo(main()));
    Store& store = shell.app->store();
    Product* sample = store.create<Product>(QStringLiteral("Sample Soap"));
    // This flag on a single product is enough to bring the status line up. The line follows each
    // save, so it goes again once that product is removed.
    sample->setIsSample(true);
    store.insert(sample);
    store.save();
    vltest::processEvents();
    EXPECT_TRUE(find<QWidget>("sidebarStatus")->isVisibleTo(main()));
    EXPECT_EQ(find<QLabel>("sidebarStatusText")->text(), "Sample data is loaded");

    store.remove(sample);
    store.save();
    vltest::processEvents();
    EXPECT_FALSE(find<QWidget>("sidebarStatus")->isVisibleTo(main()));
}

TEST(MainViewTrainingTest, TheTrainingStoreSaysSoEvenWithSampleData) {
    StandIns standIns;
    vltest::Shell shell;
    shell.defaults->setValue("training.openOnNextLaunch", true);
    shell.startWithWindow();
    ASSERT_TRUE(shell.app->environment().isTraining());
    User* admin = shell.setUp();
    Store& store = shell.app->store();
    // With a sample product in the training store both messages apply, and the test shows which of
    // them takes the one line.
    Product* sample = store.create<Product>(QStringLiteral("Sample Soap"));
    sample->setIsSample(true);
    store.insert(sample);
    store.save();
    shell.app->session().setCurrentUser(admin);
    vltest::processEvents();
    auto* main = qobject_cast<MainView*>(shell.app->window()->rootView()->currentScreen());
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->findChild<QWidget*>("sidebarStatus")->isVisibleTo(main));
    EXPECT_EQ(main->findChild<QLabel*>("sidebarStatusText")->text(), "Training store");
}

TEST_F(MainViewTest, CountersOpenTheirSheetOnlyWithThePermission) {
    // What the counters hold when the window appears opens nothing.
    bus().bumpRecordSaleRequest();
    User* clerk = shell.addUser("esi", UserRole::clerk);
    signIn(clerk);
    EXPECT_FALSE(sheets()->isPresenting());

    bus().bumpRecordSaleRequest();
    vltest::processEvents();
    // The main view keeps track of its open sheets by kind; sheet() gives null when that kind is
    // not up.
    QWidget* sale = main()->sheet(MainSheet::recordSale);
    ASSERT_NE(sale, nullptr);
    EXPECT_EQ(sheets()->currentSheet(), sale);
    // A second request while it is up changes nothing.
    bus().bumpRecordSaleRequest();
    vltest::processEvents();
    // Still one, since a request for a kind that is already open does not stack another.
    EXPECT_EQ(sheets()->sheets().size(), 1);
    QTest::mouseClick(sale->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
    vltest::processEvents();
    EXPECT_EQ(main()->sheet(MainSheet::recordSale), nullptr);
    EXPECT_FALSE(sheets()->isPresenting());

    // A clerk may not adjust: the request is dropped, and not kept for the next user.
    bus().bumpAdjustRequest();
    vltest::processEvents();
    EXPECT_FALSE(sheets()->isPresenting());
    shell.app->session().signOut();
    vltest::processEvents();
    // The counter moved during the clerk's session, but a new main view acts only on changes made
    // after it appears, so even a manager, who may adjust, sees no sheet.
    signIn(shell.addUser("kofi", UserRole::manager));
    EXPECT_FALSE(sheets()->isPresenting());

    bus().bumpAdjustRequest();
    vltest::processEvents();
    EXPECT_NE(main()->sheet(MainSheet::adjustStock), nullptr);
    bus().bumpReceiveRequest();
    vltest::processEvents();
    EXPECT_NE(main()->sheet(MainSheet::receiveStock), nullptr);
    // Only the same kind is held back: the delivery sheet opens over the adjustment sheet, which
    // gives two.
    EXPECT_EQ(sheets()->sheets().size(), 2);
}

TEST_F(MainViewTest, ToolbarButtonsOpenTheirSheets) {
    signIn(admin);
    const std::pair<const char*, MainSheet> buttons[] = {{"recordSaleButton", MainSheet::recordSale},
                                                         {"receiveStockButton", MainSheet::receiveStock},
                                                         {"adjustStockButton", MainSheet::adjustStock}};
    for (const auto& [name, which] : buttons) {
        SCOPED_TRACE(name);
        QTest::mouseClick(find<QToolButton>(name), Qt::LeftButton);
        vltest::processEvents();
        QWidget* sheet = main()->sheet(which);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheets()->currentSheet(), sheet);
        // Each sheet is closed before the next round, which is why nothing may be left presenting
        // at the end of a round.
        QTest::keyClick(sheet, Qt::Key_Escape);
        vltest::processEvents();
        EXPECT_EQ(main()->sheet(which), nullptr);
        EXPECT_FALSE(sheets()->isPresenting());
    }
}

TEST_F(MainViewTest, SignOutFromTheWindowLeavesTheBusAsItIs) {
    signIn(admin);
    bus().setSection(AppSection::reports);
    // A made-up id that belongs to no product; the test only needs a value that it can recognise
    // on the bus after the sign-out.
    const QUuid product = QUuid::createUuid();
    bus().setShowProductID(product);
    vltest::processEvents();

    QSignalSpy users(&shell.app->session(), &SessionStore::currentUserChanged);
    QTest::mouseClick(find<QPushButton>("signOutButton"), Qt::LeftButton);
    vltest::processEvents();
    EXPECT_EQ(users.count(), 1);
    EXPECT_EQ(shell.app->session().currentUser(), nullptr);
    EXPECT_EQ(root()->screen(), RootView::Screen::signIn);
    EXPECT_EQ(bus().section(), AppSection::reports);
    EXPECT_EQ(bus().showProductID(), product);
}

TEST_F(MainViewTest, AnOpenSheetGoesWithTheWindowAtSignOut) {
    signIn(admin);
    // A QPointer turns null when its object is deleted, which is how the end of the main view is
    // seen below.
    QPointer<MainView> window = main();
    QTest::mouseClick(find<QToolButton>("receiveStockButton"), Qt::LeftButton);
    vltest::processEvents();
    ASSERT_TRUE(sheets()->isPresenting());
    // The sheet covers the window's content; the Go menu still reaches the window.
    shell.app->window()->commands()->action(AppCommands::Command::signOut)->trigger();
    // Plain event processing might leave the old main view waiting for its deferred deletion, and
    // the isNull() check would then fail.
    settle();
    EXPECT_EQ(root()->screen(), RootView::Screen::signIn);
    EXPECT_FALSE(sheets()->isPresenting());
    EXPECT_TRUE(window.isNull());

    // The next session's window opens nothing that the last one was asked for.
    bus().bumpReceiveRequest();
    // The request above was counted while no main view existed, so the new one takes that count as
    // its starting point and opens nothing.
    signIn(admin);
    EXPECT_FALSE(sheets()->isPresenting());
}

// A screen registered for a section is shown there, made afresh each time the section is chosen.
class CountingScreen : public QLabel {
public:
    // One counter for the whole program, which outlives the test; whoever reads it sets it to zero
    // first.
    static inline int made = 0;
    // The parameters are those that the screen<> factory passes on, the context and the parent,
    // though this class has no use for the context.
    CountingScreen(const AppContext&, QWidget* parent) : QLabel(parent) {
        setObjectName(QStringLiteral("countingScreen"));
        ++made;
    }
};

TEST_F(MainViewTest, ARegisteredScreenIsMadeAfreshEachTimeItsSectionIsChosen) {
    SectionViews::registerSection(AppSection::products, screen<CountingScreen>);
    CountingScreen::made = 0;
    signIn(admin);
    EXPECT_TRUE(SectionViews::hasScreen(AppSection::products));
    // The session starts on the dashboard, so this request also moves the window to the products
    // section.
    bus().newProduct();
    vltest::processEvents();
    QPointer<QWidget> first = main()->currentScreen();
    EXPECT_EQ(first->objectName(), "countingScreen");
    EXPECT_EQ(CountingScreen::made, 1);
    bus().newProduct();  // the section is already shown: the same screen takes the request
    vltest::processEvents();
    EXPECT_EQ(main()->currentScreen(), first.data());

    clickRow("Sales");
    clickRow("Products");
    settle();
    // One screen for the first visit and one for the return from Sales. The repeated request in
    // between made none, as the section was already up.
    EXPECT_EQ(CountingScreen::made, 2);
    EXPECT_TRUE(first.isNull());  // the old one is gone, with whatever was typed into it
}

// A screen that takes the New Product request as the products screen does: when it appears and on
// each change of the counter.
class TakingScreen : public QLabel {
public:
    static inline int taken = 0;
    // The lambda holds the bus as a plain pointer, because the connection keeps it after the
    // constructor and its context argument are gone.
    TakingScreen(const AppContext& context, QWidget* parent) : QLabel(parent) {
        ActionBus* bus = &context.actions;
        auto take = [bus] {
            // The counter goes up only when a request was really waiting, so a request cannot be
            // counted twice if both the constructor and the signal ask for it.
            if (bus->takeNewProductRequest()) ++taken;
        };
        // The request that brought this screen up was made before the screen existed, so its
        // signal has been missed and the bus has to be asked once by hand.
        take();
        // Passing this as the receiver ends the connection with the screen, so a deleted screen
        // takes no later request.
        connect(bus, &ActionBus::newProductRequestChanged, this, take);
    }
};

TEST_F(MainViewTest, NewProductFromAnySectionReachesTheProductsScreen) {
    SectionViews::registerSection(AppSection::products, screen<TakingScreen>);
    TakingScreen::taken = 0;
    signIn(admin);
    // Covers both ways to the screen: from the dashboard and the settings it is made new and takes
    // the request in its constructor, while from products it is already up and hears the signal.
    for (AppSection from : {AppSection::dashboard, AppSection::products, AppSection::settings}) {
        bus().setSection(from);
        vltest::processEvents();
        shell.app->window()->commands()->action(AppCommands::Command::newProduct)->trigger();
        // Replaced screens are really deleted before the next round, so that an old one cannot
        // take the next request.
        settle();
        EXPECT_EQ(detailSection(), AppSection::products) << rawValue(from).toStdString();
    }
    // One for each starting section: fewer would mean a lost request, more a request taken twice.
    EXPECT_EQ(TakingScreen::taken, 3);
}

TEST(SectionViewsTest, ASectionWithoutAScreenShowsItsPlaceholder) {
    // The factory is present but returns null, which is a different case from an entry that was
    // never filled.
    SectionViews::registerSection(AppSection::users, [](const AppContext&, QWidget*) -> QWidget* { return nullptr; });
    vltest::Shell shell;
    // The window is not needed, only the context that create() hands to the factory.
    shell.start();
    QWidget parent;
    // A factory that makes nothing counts as none.
    QWidget* made = SectionViews::create(AppSection::users, shell.app->context(), &parent);
    auto* placeholder = qobject_cast<SectionPlaceholderView*>(made);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->section(), AppSection::users);
    EXPECT_EQ(placeholder->findChild<QLabel*>("sectionPlaceholderTitle")->text(), "Users");
    // The placeholder has to get the parent given to create(). That parent is a local declared
    // after the shell, so it deletes the placeholder while the application still exists.
    EXPECT_EQ(made->parent(), &parent);
    // The table outlives the test, and without a StandIns object here the entry has to be cleared
    // by hand.
    SectionViews::registerSection(AppSection::users, {});
}

} // namespace
