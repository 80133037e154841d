/*
 * Runs the window's four store actions (open training, return to the main store, back up, restore)
 * on a started application whose store files, relauncher and alerts are scripted. A test starts
 * the shell, signs somebody in, queues answers and calls the action bus; it then checks which
 * alerts were asked, which store file calls were made, which launch flags were written and whether
 * the application is ending. Answers have to be queued before the action runs, because the alert
 * is asked and answered inside that call.
 */
#include "app/ShellHarness.h"
#include "shell/TrainingActions.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vl;
using vltest::Shell;

namespace {

const QString kOpenTraining = QStringLiteral("Open the training store?");
const QString kResetTraining = QStringLiteral("Reset the training store?");
const QString kNoBackups = QStringLiteral("Backups are off in the training store");

class ShellActionsTest : public ::testing::Test {
protected:
    // The flag has to be set before the start, which reads and removes it. The calls made while
    // starting, such as applyPendingRestore, are cleared so that later comparisons see just what
    // the action did.
    void start(bool training = false) {
        if (training) shell.defaults->setValue("training.openOnNextLaunch", true);
        shell.startWithWindow();
        shell.files->calls.clear();
    }
    // Puts the user into the session directly, with no password check, so a test can switch roles
    // in one step.
    void signIn(User* user) { shell.app->session().setCurrentUser(user); }
    ActionBus& bus() { return shell.app->actions(); }
    // Asks whether the key exists, not what it holds, so a stored false would count as written
    // too.
    bool flagWritten() {
        QSettings reread(shell.defaults->fileName(), QSettings::IniFormat);
        return reread.contains("training.openOnNextLaunch");
    }

    Shell shell;
    // Holds the queued answers and records each alert with its request and the answer it got.
    Alerts::Script alerts;
};

TEST_F(ShellActionsTest, TheRootViewInstallsAllFourActions) {
    start();
    EXPECT_TRUE(bool(bus().openTraining()));
    EXPECT_TRUE(bool(bus().returnToMainStore()));
    EXPECT_TRUE(bus().backUpNow() != nullptr);
    EXPECT_TRUE(bus().restore() != nullptr);
}

TEST_F(ShellActionsTest, OpeningTheTrainingStoreBacksUpWritesTheFlagsAndRelaunches) {
    start();
    signIn(shell.setUp());
    alerts.answer("Open Training Store");
    bus().runOpenTraining(false);

    ASSERT_EQ(alerts.messages(), QStringList{kOpenTraining});
    const AlertRequest& asked = alerts.asked().first().request;
    EXPECT_EQ(asked.style, AlertStyle::informational);
    EXPECT_EQ(asked.buttons, (QStringList{"Open Training Store", "Cancel"}));
    EXPECT_EQ(asked.defaultButton, 0);
    EXPECT_EQ(asked.informativeText,
              "The app restarts into a separate practice store with the sample mart: products, sales, customers, "
              "suppliers and purchase orders. Everyone signs in with their usual username and password.\n\nNothing "
              "done there changes your real stock, sales or backups. To come back, press Return to Main Store — or "
              "just quit; the app always opens your real store next time.");
    // The quit backup is the one store file call: the relaunch is an ordinary quit with flags
    // written for the next start.
    EXPECT_EQ(shell.files->calls, QStringList{"backUpOnQuit"});
    QSettings reread(shell.defaults->fileName(), QSettings::IniFormat);
    EXPECT_EQ(reread.value("training.openOnNextLaunch").toBool(), true);
    EXPECT_EQ(reread.value("training.resetOnNextLaunch").toBool(), false);
    EXPECT_TRUE(shell.app->delegate().isTerminating());
    // This destroys the application, since the new instance starts once the store is closed. It
    // therefore comes after the last use of shell.app.
    EXPECT_EQ(shell.endAndCountStarts(), 1);
}

TEST_F(ShellActionsTest, CancelOrAFailedBackupAnsweredDontQuitStaysInTheRealStore) {
    start();
    signIn(shell.setUp());
    alerts.answer("Cancel");
    bus().runOpenTraining(false);
    // Cancel at the question stops everything before the backup is tried.
    EXPECT_TRUE(shell.files->calls.isEmpty());

    shell.files->backupFails = true;
    // The answers are used in order: the first accepts the question, the second goes to the failed
    // backup's alert. The scripted backUpOnQuit returns true there for "Quit Anyway" alone, so
    // "Don't Quit" makes it false and the switch is dropped.
    alerts.answer({"Open Training Store", "Don't Quit"});
    bus().runOpenTraining(false);
    EXPECT_EQ(shell.files->calls, QStringList{"backUpOnQuit"});
    EXPECT_FALSE(flagWritten());
    EXPECT_EQ(shell.relauncher->started, 0);
    EXPECT_FALSE(shell.app->delegate().isTerminating());
}

TEST_F(ShellActionsTest, ResettingAsksWithCancelOnReturnAndSkipsTheBackupFromTheTrainingStore) {
    start(true);
    signIn(shell.setUp());
    bus().runOpenTraining(true);  // nothing queued: Return
    ASSERT_EQ(alerts.messages(), QStringList{kResetTraining});
    const AlertRequest& asked = alerts.asked().first().request;
    EXPECT_EQ(asked.style, AlertStyle::warning);
    EXPECT_EQ(asked.buttons, (QStringList{"Reset and Open", "Cancel"}));
    // Cancel is the second button and still the one Return picks, unlike the opening question,
    // whose default is button 0. A stray Return cannot wipe the practice data.
    EXPECT_EQ(alerts.asked().first().answer, "Cancel");
    EXPECT_EQ(shell.relauncher->started, 0);

    alerts.answer("Reset and Open");
    bus().runOpenTraining(true);
    EXPECT_TRUE(shell.files->calls.isEmpty());  // no quit backup from the training store
    QSettings reread(shell.defaults->fileName(), QSettings::IniFormat);
    EXPECT_EQ(reread.value("training.resetOnNextLaunch").toBool(), true);
    EXPECT_EQ(shell.endAndCountStarts(), 1);
}

TEST_F(ShellActionsTest, ManagersMayOpenButNotResetAndClerksNeither) {
    start();
    shell.setUp();
    signIn(shell.addUser("kofi", UserRole::manager));
    // The bus drops a manager's reset without asking anything; the same user's plain opening below
    // does reach its question.
    bus().runOpenTraining(true);
    EXPECT_TRUE(alerts.asked().isEmpty());
    alerts.answer("Cancel");
    bus().runOpenTraining(false);
    EXPECT_EQ(alerts.messages(), QStringList{kOpenTraining});

    // Forgets the manager's question, so the empty list below speaks for the clerk alone.
    alerts.clear();
    signIn(shell.addUser("esi", UserRole::clerk));
    bus().runOpenTraining(false);
    bus().runOpenTraining(true);
    bus().runBackUpNow();
    bus().runRestore();
    EXPECT_TRUE(alerts.asked().isEmpty());
    EXPECT_TRUE(shell.files->calls.isEmpty());
}

TEST_F(ShellActionsTest, TheTrainingSwitchItselfRefusesWhoeverLacksTheRightAndWritesNothing) {
    start();
    shell.setUp();
    User* manager = shell.addUser("kofi", UserRole::manager);
    User* clerk = shell.addUser("esi", UserRole::clerk);
    // The title follows what was requested and the sentence follows the right that is missing. A
    // clerk who resets gets the reset title with the opening sentence, because the right to open
    // is what he lacks first; a manager, who may open, gets the sentence about resetting.
    const struct {
        const char* name;
        const User* by;
        bool reset;
        const char* title;
        const char* sentence;
    } cases[] = {
        {"a manager resetting", manager, true, "Reset Training Store", "Only an admin can reset the training store."},
        {"a clerk opening", clerk, false, "Open Training Store", "Only an admin or manager can open the training store."},
        {"a clerk resetting", clerk, true, "Reset Training Store", "Only an admin or manager can open the training store."},
        {"nobody", nullptr, false, "Open Training Store", "Only an admin or manager can open the training store."},
    };
    for (const auto& c : cases) {
        // Only the alerts are cleared between rows. Flags, calls and starts carry over, so a
        // refusal that wrote something would also fail the rows after it.
        alerts.clear();
        // Past the window's disabled commands and the bus's gate: called as any future path might.
        TrainingActions::open(shell.app->delegate(), shell.app->environment(), c.reset, c.by);
        ASSERT_EQ(alerts.messages(), QStringList{c.title}) << c.name;
        EXPECT_EQ(alerts.asked().first().request.informativeText, c.sentence) << c.name;
        EXPECT_TRUE(shell.files->calls.isEmpty()) << c.name;
        EXPECT_FALSE(flagWritten()) << c.name;
        EXPECT_EQ(shell.relauncher->started, 0) << c.name;
        EXPECT_FALSE(shell.app->delegate().isTerminating()) << c.name;
    }
}

TEST_F(ShellActionsTest, RestoringIsOpenOnAStoreWithoutLoginsOnly) {
    start();
    bus().runRestore();  // first run: nobody, no users
    EXPECT_EQ(shell.files->calls, QStringList{"restore"});
    EXPECT_EQ(shell.files->lastUser, nullptr);

    // Creates the admin without signing in, so the store now has a login while the session is
    // still empty. That alone turns the restore allowed above into one that is refused.
    User* admin = shell.setUp();
    shell.files->calls.clear();
    bus().runRestore();  // signed out, with users
    EXPECT_TRUE(shell.files->calls.isEmpty());

    signIn(admin);
    bus().runRestore();
    bus().runBackUpNow();
    EXPECT_EQ(shell.files->calls, (QStringList{"restore", "backUpNow"}));
    // The signed-in user is handed on to the store files, where the first run passed null.
    EXPECT_EQ(shell.files->lastUser, admin);
}

TEST_F(ShellActionsTest, TheTrainingStoreExplainsThatItHasNoBackups) {
    start(true);
    signIn(shell.setUp());
    bus().runBackUpNow();
    bus().runRestore();
    // One alert for each of the two actions, even for an admin: here the kind of store decides,
    // not the role.
    EXPECT_EQ(alerts.messages(), (QStringList{kNoBackups, kNoBackups}));
    EXPECT_EQ(alerts.asked().first().request.informativeText,
              "The training store is for practice, so it's never backed up and nothing can be restored into it. "
              "Return to your main store to back up or restore.");
    EXPECT_EQ(alerts.asked().first().request.buttons, QStringList{"OK"});
    EXPECT_TRUE(shell.files->calls.isEmpty());
}

} // namespace
