/*
 * Runs the whole app in a test shell and follows its window from first run through sign-in to the
 * main window and back. The tests act as a user would, typing and clicking widgets found by object
 * name on whatever screen is current, then check the screen, the session and the store. A few
 * change the store, session or environment directly instead, to see the window follow. start() has
 * to come before the other helpers, because they reach the window through the running app. Each
 * test gets its own shell, so nothing carries over between tests.
 */
#include "app/ShellHarness.h"
#include "components/ErrorLine.h"
#include "views/start/FirstRunView.h"
#include "views/start/LoginView.h"
#include "views/start/RootView.h"
#include "views/start/TrainingBanner.h"

#include "models/Models.h"
#include "services/ActivityLog.h"
#include "views/ai/AIViews.h"
#include "views/dashboard/DashboardCharts.h"
#include "views/dashboard/DashboardView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace vl;
using vltest::Shell;

namespace {

class StartScreensTest : public ::testing::Test {
protected:
    // The training flag is written before the launch reads it. The spy is attached once the window
    // exists, so the screen shown at launch is not counted, only later changes.
    void start(bool training = false) {
        if (training) shell.defaults->setValue("training.openOnNextLaunch", true);
        shell.startWithWindow();
        screens = std::make_unique<QSignalSpy>(root(), &RootView::screenChanged);
    }
    RootView* root() const { return shell.app->window()->rootView(); }
    // Asked for afresh on each use: a screen change replaces this widget, so a pointer kept from
    // before may no longer be valid.
    QWidget* screen() const { return root()->currentScreen(); }
    template <class T>
    T* find(const char* name) const {
        // A fatal assertion can't be used in a function that returns a value, so a miss is
        // recorded as a plain failure with the widget's name.
        T* w = screen()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void type(const char* field, const QString& text) {
        QLineEdit* f = find<QLineEdit>(field);
        // The old text is cleared first, since keyClicks adds to what is there. Real key events
        // make the field react as it would to a user.
        f->clear();
        QTest::keyClicks(f, text);
    }
    QString errorShown() const {
        // Looks the line up directly instead of through find(), because a missing line is a valid
        // answer here. An absent line and a hidden one both give an empty string.
        auto* line = screen()->findChild<ErrorLine*>("errorLine");
        return line && line->isVisible() ? line->textLabel()->text() : QString();
    }
    void click(const char* button) {
        QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton);
        vltest::processEvents();
    }
    void fillFirstRun(const QString& business, const QString& password, const QString& confirm) {
        type("businessNameField", business);
        type("adminNameField", "Ama Owner");
        // Spaces and a capital are typed on purpose: the setup must store this as "owner.a", which
        // the test of the first admin checks.
        type("usernameField", "  Owner.A ");
        type("passwordField", password);
        type("confirmField", confirm);
    }

    Shell shell;
    // Declared after the shell, so it is destroyed first, while the root view it listens to still
    // exists.
    std::unique_ptr<QSignalSpy> screens;
};

TEST_F(StartScreensTest, AnEmptyStoreShowsTheFirstRunScreen) {
    start();
    EXPECT_EQ(root()->screen(), RootView::Screen::firstRun);
    EXPECT_NE(qobject_cast<FirstRunView*>(screen()), nullptr);
    // The real store has no banner object at all, not merely a hidden one.
    EXPECT_EQ(root()->trainingBanner(), nullptr);
    EXPECT_GE(shell.app->window()->minimumWidth(), 1100);
    EXPECT_GE(shell.app->window()->minimumHeight(), 700);
}

TEST_F(StartScreensTest, DifferentPasswordsStopBeforeTheSetupWhateverElseIsMissing) {
    start();
    // Two things are wrong at once, an empty business name and unequal passwords. The sentence
    // about the passwords must win, and the zero counts below show that the setup wrote nothing.
    fillFirstRun("", "secret1", "secret2");
    click("createStoreButton");
    EXPECT_EQ(errorShown(), "The two passwords don't match.");
    EXPECT_EQ(shell.app->store().count<User>(), 0);
    EXPECT_EQ(shell.app->store().count<AppSettings>(), 0);

    // Now the setup runs and tells its own sentence; what was typed stays.
    type("confirmField", "secret1");
    // With the passwords equal the only fault left is the business name, so the sentence changes.
    // The refusal must neither empty the fields nor sign anyone in.
    click("createStoreButton");
    EXPECT_EQ(errorShown(), "Enter the business name.");
    EXPECT_EQ(find<QLineEdit>("adminNameField")->text(), "Ama Owner");
    EXPECT_EQ(find<QLineEdit>("passwordField")->text(), "secret1");
    EXPECT_EQ(root()->screen(), RootView::Screen::firstRun);
    EXPECT_EQ(shell.app->session().currentUser(), nullptr);
}

TEST_F(StartScreensTest, CreatingTheFirstAdminSignsInAtOnce) {
    start();
    fillFirstRun("  Corner Mart  ", "secret1", "secret1");
    // Return in the last field does the work of the create button, so the form can be finished
    // without the mouse.
    QTest::keyClick(find<QLineEdit>("confirmField"), Qt::Key_Return);
    vltest::processEvents();

    User* admin = shell.app->session().currentUser();
    ASSERT_NE(admin, nullptr);
    EXPECT_EQ(admin->username(), "owner.a");
    EXPECT_EQ(admin->roleRaw(), "admin");
    EXPECT_EQ(root()->screen(), RootView::Screen::main);
    EXPECT_EQ(screens->count(), 1);  // straight to the main window, never the sign-in screen
    EXPECT_EQ(find<QLabel>("signedInUserName")->text(), "Ama Owner");
}

TEST_F(StartScreensTest, SignOutThenWrongAndRightPasswords) {
    start();
    // Both notices are set while the first-run screen is still up, so the sign-in screen has to
    // show them from the moment it appears.
    shell.app->environment().setRestoredFromBackup(true);
    shell.app->environment().setLaunchNotice(QStringLiteral("The training store couldn't be opened, so this is your "
                                                            "real store. The sample mart could not be built."));
    shell.setUp();
    EXPECT_EQ(root()->screen(), RootView::Screen::signIn);
    EXPECT_TRUE(find<QWidget>("restoredNotice")->isVisible());
    EXPECT_EQ(find<QLabel>("restoredNoticeText")->text(),
              "Store restored from backup. Sign in with the logins from the backup.");
    EXPECT_TRUE(find<QWidget>("launchNotice")->isVisible());
    EXPECT_EQ(find<QLabel>("launchNoticeText")->text(),
              "The training store couldn't be opened, so this is your real store. The sample mart could not be built.");
    EXPECT_EQ(find<QLabel>("businessNameLabel")->text(), "Corner Mart");

    type("usernameField", "owner");
    type("passwordField", "secret2");
    click("signInButton");
    EXPECT_EQ(errorShown(), "Incorrect username or password.");
    // A refused sign-in keeps both fields as typed, so a slip can be corrected without starting
    // again.
    EXPECT_EQ(find<QLineEdit>("usernameField")->text(), "owner");
    EXPECT_EQ(find<QLineEdit>("passwordField")->text(), "secret2");
    EXPECT_EQ(shell.app->session().currentUser(), nullptr);

    // The stored username is "owner"; the spaces and the capital must not stop the sign-in.
    type("usernameField", " Owner ");
    type("passwordField", "secret1");
    // The main window replaces this screen, which may be deleted in the process. A QPointer turns
    // null in that case, and the checks on its fields are then skipped instead of reading a dead
    // widget.
    QPointer<LoginView> login = qobject_cast<LoginView*>(screen());
    QTest::keyClick(find<QLineEdit>("usernameField"), Qt::Key_Return);  // Return from either field
    vltest::processEvents();
    ASSERT_NE(shell.app->session().currentUser(), nullptr);
    EXPECT_EQ(root()->screen(), RootView::Screen::main);
    // The screen that signed in emptied the password and kept the username before it went.
    if (login) {
        EXPECT_EQ(login->findChild<QLineEdit*>("passwordField")->text(), "");
        EXPECT_EQ(login->findChild<QLineEdit*>("usernameField")->text(), " Owner ");
    }
    // A successful sign-in clears the notices in the environment itself, not just on the screen.
    // That is why the sign-in screen made after signing out has nothing to show.
    EXPECT_FALSE(shell.app->environment().restoredFromBackup());
    EXPECT_FALSE(shell.app->environment().launchNotice().has_value());

    // Signing out shows the sign-in screen again, without the notices of this start, and empty.
    click("signOutButton");
    EXPECT_EQ(root()->screen(), RootView::Screen::signIn);
    EXPECT_FALSE(find<QWidget>("restoredNotice")->isVisible());
    EXPECT_FALSE(find<QWidget>("launchNotice")->isVisible());
    EXPECT_EQ(find<QLineEdit>("usernameField")->text(), "");
    EXPECT_EQ(errorShown(), "");
}

// The window a sign-in brings up is whole when the click returns (the assistant's button in the
// sales card too: the sign-in screen asked the keyring while it waited), and the sign-in's own log
// entry, or any other change of the log alone, redraws nothing of the dashboard or its sidebar row.
TEST_F(StartScreensTest, TheWindowAfterSignInIsWholeAndALogEntryRedrawsNothingOfIt) {
    start();
    shell.setUp();
    type("usernameField", "owner");
    type("passwordField", "secret1");
    QTest::keyClick(find<QLineEdit>("passwordField"), Qt::Key_Return);
    // Checked before any events are processed: the main window and the button in its sales card
    // must be there as soon as the key press returns, not after a later pass of the event loop.
    ASSERT_EQ(root()->screen(), RootView::Screen::main);
    auto* dashboard = screen()->findChild<DashboardView*>();
    ASSERT_NE(dashboard, nullptr);
    EXPECT_NE(dashboard->salesCard()->findChild<ExplainTrendButton*>(), nullptr) << "made with the window";
    vltest::processEvents();

    // Counts paint events on the widgets it is installed on. Returning false lets each event go on
    // to its widget, so the watching doesn't change what is drawn.
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++count;
            return false;
        }
    } paints;
    auto* badgeRow = screen()->findChild<QWidget*>("dashboardSidebarLabel");
    ASSERT_NE(badgeRow, nullptr);
    std::vector<QWidget*> watched{dashboard->tile(DashboardView::inventoryValue), badgeRow};
    // Qt sends a paint event to each widget by itself, so a redraw of one label inside the row
    // would not show up on the row alone.
    for (QLabel* l : badgeRow->findChildren<QLabel*>()) watched.push_back(l);
    for (QWidget* w : watched) w->installEventFilter(&paints);
    Store& store = shell.app->store();
    // The first entry lets any work still waiting from the sign-in finish. Only the second entry
    // is measured, against the count taken after the forced repaint.
    logActivity(store, ActivityKind::user, QStringLiteral("Looked around"), QString(), shell.app->session().currentUser());
    store.save();
    vltest::processEvents();
    // repaint() draws at once instead of queueing, so these paints are in the count before the
    // baseline is read.
    for (QWidget* w : watched) w->repaint();   // what a redraw of the window would draw anyway
    const int drawnOnce = paints.count;
    logActivity(store, ActivityKind::user, QStringLiteral("Looked again"), QString(), shell.app->session().currentUser());
    store.save();
    vltest::processEvents();
    // An equal count means that the second entry, its save and the events after it painted none of
    // the watched widgets.
    EXPECT_EQ(paints.count, drawnOnce);
}

TEST_F(StartScreensTest, ASwitchedOffAccountIsToldSo) {
    start();
    shell.setUp();
    User* clerk = shell.addUser("esi", UserRole::clerk);
    // The change is saved before the sign-in, so the login exists but is off. The message must
    // name that reason and not blame the password.
    clerk->setIsActive(false);
    shell.app->store().save();
    type("usernameField", "esi");
    type("passwordField", "secret1");
    click("signInButton");
    EXPECT_EQ(errorShown(), "This account has been switched off. Ask an admin to turn it back on.");
}

TEST_F(StartScreensTest, TheTitleIsTheStoredBusinessNameEvenWhenEmpty) {
    start();
    shell.setUp();
    AppSettings* settings = shell.app->store().first<AppSettings>();
    // The settings record exists but its name is empty. The title must follow the record; the
    // product name is for a store with no record at all, as the next test shows.
    settings->setBusinessName(QString());
    shell.app->store().save();
    vltest::processEvents();
    EXPECT_EQ(find<QLabel>("businessNameLabel")->text(), "");
    EXPECT_GT(find<QLabel>("businessNameLabel")->height(), 0);  // the line stays
}

TEST_F(StartScreensTest, WithoutASettingsRecordTheTitleIsTheProductName) {
    start();
    // The user is put in directly, without the setup, which gives a store with a login but no
    // settings record.
    User* user = shell.app->store().create<User>(QStringLiteral("Kofi"), QStringLiteral("kofi"), UserRole::admin);
    shell.app->store().insert(user);
    shell.app->store().save();
    vltest::processEvents();
    ASSERT_EQ(root()->screen(), RootView::Screen::signIn);
    EXPECT_EQ(find<QLabel>("businessNameLabel")->text(), "Velmora Inventory Manager");
}

TEST_F(StartScreensTest, AStoreWithoutLoginsShowsTheFirstRunScreenEvenWithASessionUser) {
    start();
    User* stray = shell.app->store().create<User>(QStringLiteral("Kofi"), QStringLiteral("kofi"), UserRole::admin);
    shell.app->session().setCurrentUser(stray);  // never inserted
    vltest::processEvents();
    // The logins in the store decide before the session does: with none stored, even a current
    // user doesn't lead to the main window.
    EXPECT_EQ(root()->screen(), RootView::Screen::firstRun);
}

TEST_F(StartScreensTest, TheTrainingBannerIsAboveEveryScreenOfTheTrainingStore) {
    start(true);
    ASSERT_NE(root()->trainingBanner(), nullptr);
    // Reads the banner and the screen anew on each call, because the screen is replaced between
    // the checks. QRect's bottom() is top plus height minus one, so a banner 40 high at the top
    // gives 39 and a screen starting at 40 passes.
    auto bannerAbove = [&] {
        TrainingBanner* banner = root()->trainingBanner();
        return banner->isVisible() && banner->geometry().bottom() <= screen()->geometry().top();
    };
    EXPECT_EQ(root()->screen(), RootView::Screen::firstRun);
    EXPECT_TRUE(bannerAbove());
    User* admin = shell.setUp();
    EXPECT_EQ(root()->screen(), RootView::Screen::signIn);
    EXPECT_TRUE(bannerAbove());
    EXPECT_EQ(find<QLabel>("trainingNoticeText")->text(),
              "Training store. Sign in with your usual username and password.");
    // Sets the user directly and skips the form, since only the place of the banner over the main
    // window matters here.
    shell.app->session().setCurrentUser(admin);
    vltest::processEvents();
    EXPECT_EQ(root()->screen(), RootView::Screen::main);
    EXPECT_TRUE(bannerAbove());

    // Its button is the way back.
    QTest::mouseClick(root()->trainingBanner()->findChild<QPushButton*>("returnToMainStoreButton"), Qt::LeftButton);
    EXPECT_TRUE(shell.app->delegate().isRelaunching());
    // The click only marks the app as relaunching; ending it must then start the app once, not
    // twice or not at all.
    EXPECT_EQ(shell.endAndCountStarts(), 1);
}

TEST_F(StartScreensTest, RestoreFromTheFirstRunScreenCallsTheRestore) {
    start();
    click("restoreFromBackupButton");
    // filter() keeps the recorded calls that contain the word, so one match means the button asked
    // for a single restore.
    EXPECT_EQ(shell.files->calls.filter("restore").size(), 1);
}

} // namespace
