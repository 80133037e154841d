// The start screens at the window's starting size, each picture checked for cut-off texts, overlaps and
// anything beyond the window.
#include "app/ShellHarness.h"
#include "views/start/RootView.h"

#include "support/Screenshot.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace vl;

namespace {

using vltest::shot;

// The first-run picture comes before any login is stored. The test then fills the same window's
// store, so the second picture shows the screen change as well as the sign-in form.
TEST(StartScreenshotTest, FirstRunAndSignIn) {
    vltest::Shell shell;
    shell.startWithWindow();
    AppWindow* window = shell.app->window();
    window->resize(1100, 700);
    vltest::processEvents();
    ASSERT_EQ(window->rootView()->screen(), RootView::Screen::firstRun);
    shot(window, "shot-firstrun.png");

    // Storing a login moves the window from first run to sign-in. The two notices are set
    // afterwards, so the screen already shown has to take them up.
    shell.setUp();
    shell.app->environment().setLaunchNotice(
        QStringLiteral("The training store couldn't be opened, so this is your real store. Disk full."));
    shell.app->environment().setRestoredFromBackup(true);
    vltest::processEvents();
    auto* password = window->rootView()->currentScreen()->findChild<QLineEdit*>("passwordField");
    // The username stays empty and the password is wrong, so Return can't sign in and the form
    // stays up for the picture.
    QTest::keyClicks(password, "wrong");
    QTest::keyClick(password, Qt::Key_Return);
    vltest::processEvents();
    shot(window, "shot-signin.png");
}

TEST(StartScreenshotTest, TrainingSignIn) {
    vltest::Shell shell;
    // The flag has to be in the defaults before the start, because it is the launch that picks the
    // store.
    shell.defaults->setValue("training.openOnNextLaunch", true);
    shell.startWithWindow();
    AppWindow* window = shell.app->window();
    window->resize(1100, 700);
    shell.setUp();
    vltest::processEvents();
    ASSERT_EQ(window->rootView()->screen(), RootView::Screen::signIn);
    shot(window, "shot-training-signin.png");
}

TEST(StartScreenshotTest, ALongLaunchNoticeWraps) {
    vltest::Shell shell;
    // Both the failure and the wish for training must be in place before the start; together they
    // make the launch fall back with a notice.
    shell.files->trainingError = QStringLiteral(
        "The sample mart could not be built because the training folder could not be written: permission denied.");
    shell.defaults->setValue("training.openOnNextLaunch", true);
    shell.startWithWindow();
    AppWindow* window = shell.app->window();
    window->resize(1100, 700);
    shell.setUp();
    vltest::processEvents();
    auto* notice = window->rootView()->currentScreen()->findChild<QWidget*>("launchNotice");
    ASSERT_NE(notice, nullptr);
    // The sentence has 103 characters, so on a single line it would push the notice past this
    // width.
    EXPECT_LE(notice->width(), 460);
    shot(window, "shot-signin-notice.png");
}

} // namespace
