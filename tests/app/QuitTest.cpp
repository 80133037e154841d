#include "shell/CloseButtonGuard.h"
#include "app/ShellHarness.h"
#include "components/SheetHost.h"

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace vl;
using vltest::Shell;

namespace {

const QString kGuardMessage = QStringLiteral("Quit Velmora Inventory Manager?");
const QString kBackupFailed = QStringLiteral("The automatic backup didn't work");

class QuitTest : public ::testing::Test {
protected:
    void start(bool training = false) {
        if (training) shell.defaults->setValue("training.openOnNextLaunch", true);
        shell.startWithWindow();
        terminated = std::make_unique<QSignalSpy>(shell.app.get(), &VelmoraInventoryApp::terminated);
        ASSERT_EQ(shell.app->environment().isTraining(), training);
    }
    AppWindow* window() const { return shell.app->window(); }
    SheetHost* sheets() const { return window()->sheetHost(); }
    QWidget* presentSheet() {
        auto* sheet = new QLineEdit;
        sheets()->present(sheet);
        vltest::processEvents();
        return sheet;
    }
    // The close button, as the window system sends it.
    void clickClose() {
        window()->windowHandle()->close();
        vltest::processEvents();
    }

    Shell shell;
    Alerts::Script alerts;
    std::unique_ptr<QSignalSpy> terminated;
};

TEST_F(QuitTest, ClosingWithoutASheetRunsTheQuitBackupThenQuits) {
    start();
    clickClose();
    EXPECT_EQ(shell.files->count("backUpOnQuit"), 1);
    EXPECT_TRUE(alerts.asked().isEmpty());
    EXPECT_EQ(terminated->count(), 1);
    EXPECT_FALSE(window()->isVisible());
}

TEST_F(QuitTest, TheTrainingStoreQuitsAtOnceWithoutABackup) {
    start(true);
    shell.files->backupFails = true;
    clickClose();
    EXPECT_EQ(shell.files->count("backUpOnQuit"), 0);
    EXPECT_TRUE(alerts.asked().isEmpty());
    EXPECT_EQ(terminated->count(), 1);
}

TEST_F(QuitTest, KeepWorkingLeavesTheWindowAndItsSheet) {
    start();
    QWidget* sheet = presentSheet();
    alerts.answer("Keep Working");
    clickClose();
    ASSERT_EQ(alerts.messages(), QStringList{kGuardMessage});
    const AlertRequest& asked = alerts.asked().first().request;
    EXPECT_EQ(asked.style, AlertStyle::warning);
    EXPECT_EQ(asked.buttons, (QStringList{"Keep Working", "Quit"}));
    EXPECT_EQ(asked.defaultButton, 0);
    EXPECT_EQ(asked.informativeText, "A window is still open on the screen. Anything not yet saved or recorded in it "
                                     "will be lost. Everything already saved is safe.");
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(sheets()->currentSheet(), sheet);
    EXPECT_EQ(shell.files->count("backUpOnQuit"), 0);
    EXPECT_EQ(terminated->count(), 0);
}

TEST_F(QuitTest, QuitWithASheetEndsTheSheetsAndDontQuitAfterAFailedBackupKeepsTheWindow) {
    start();
    presentSheet();
    presentSheet();
    shell.files->backupFails = true;
    alerts.answer({"Quit", "Don't Quit"});
    clickClose();
    EXPECT_EQ(alerts.messages(), (QStringList{kGuardMessage, kBackupFailed}));
    EXPECT_FALSE(sheets()->isPresenting());
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(terminated->count(), 0);
    EXPECT_FALSE(shell.app->delegate().isTerminating());

    // The window is still fully there: the next close without a sheet asks about the backup only.
    alerts.clear();
    alerts.answer("Quit Anyway");
    clickClose();
    EXPECT_EQ(alerts.messages(), QStringList{kBackupFailed});
    EXPECT_EQ(terminated->count(), 1);
    EXPECT_FALSE(window()->isVisible());
}

TEST_F(QuitTest, FileQuitDecidesBeforeTheWindowCloses) {
    start();
    presentSheet();  // File › Quit asks about the sheet as the close button does
    shell.files->backupFails = true;
    alerts.answer({"Quit", "Don't Quit"});
    window()->quitAction()->trigger();
    vltest::processEvents();
    EXPECT_EQ(alerts.messages(), (QStringList{kGuardMessage, kBackupFailed}));
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(terminated->count(), 0);
    EXPECT_EQ(window()->quitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    alerts.answer("Quit Anyway");
    window()->quitAction()->trigger();
    vltest::processEvents();
    EXPECT_EQ(terminated->count(), 1);
    EXPECT_FALSE(window()->isVisible());
}

TEST_F(QuitTest, EveryWayOfQuittingAsksAsTheCloseButtonDoesWhileASaleIsBeingEntered) {
    start();
    shell.app->session().setCurrentUser(shell.setUp());
    vltest::processEvents();
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    shell.app->actions().bumpRecordSaleRequest();
    vltest::processEvents();
    QWidget* sale = sheets()->currentSheet();
    ASSERT_NE(sale, nullptr);
    ASSERT_STREQ(sale->metaObject()->className(), "vl::RecordSaleSheet");

    VelmoraInventoryApp* app = shell.app.get();
    const struct {
        const char* name;
        std::function<void()> quit;
    } ways[] = {
        {"the close button", [this] { window()->windowHandle()->close(); }},
        {"Ctrl+Q", [this] { QTest::keySequence(window(), QKeySequence(Qt::CTRL | Qt::Key_Q)); }},
        {"File › Quit", [this] { window()->quitAction()->trigger(); }},
        {"the session's end", [app] { EXPECT_FALSE(app->askToQuit()); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        alerts.clear();
        alerts.answer("Keep Working");
        way.quit();
        vltest::processEvents();
        EXPECT_EQ(alerts.messages(), QStringList{kGuardMessage});
        EXPECT_EQ(sheets()->currentSheet(), sale);
        EXPECT_TRUE(window()->isVisible());
        EXPECT_EQ(terminated->count(), 0);
        EXPECT_EQ(shell.files->count("backUpOnQuit"), 0);
    }
    alerts.clear();
    alerts.answer("Quit");
    QTest::keySequence(window(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    vltest::processEvents();
    EXPECT_EQ(alerts.messages(), QStringList{kGuardMessage});
    EXPECT_EQ(shell.files->count("backUpOnQuit"), 1);
    EXPECT_EQ(terminated->count(), 1);
    EXPECT_FALSE(window()->isVisible());
}

TEST_F(QuitTest, ARelaunchQuitsWithoutTheBackupAndWritesTheDefaultsOut) {
    start();
    shell.files->backupFails = true;
    shell.defaults->setValue("soundEffectsEnabled", false);
    shell.app->actions().runReturnToMainStore();
    vltest::processEvents();
    EXPECT_TRUE(shell.app->delegate().isRelaunching());
    EXPECT_EQ(shell.relauncher->started, 0);  // not while this store is open
    EXPECT_EQ(shell.files->count("backUpOnQuit"), 0);
    EXPECT_TRUE(alerts.asked().isEmpty());
    EXPECT_EQ(terminated->count(), 1);
    EXPECT_EQ(shell.app->delegate().environment(), nullptr);
    QSettings reread(shell.defaults->fileName(), QSettings::IniFormat);
    EXPECT_EQ(reread.value("soundEffectsEnabled"), QVariant(false));
    EXPECT_EQ(shell.endAndCountStarts(), 1);
}

TEST_F(QuitTest, InstallingTheGuardTwiceAsksOnce) {
    start();
    shell.app->closeGuard().install();
    EXPECT_TRUE(shell.app->closeGuard().isInstalled());
    presentSheet();
    alerts.answer("Keep Working");
    clickClose();
    EXPECT_EQ(alerts.asked().size(), 1);
}

} // namespace
