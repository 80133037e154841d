// Renders the main window offscreen for an admin and a clerk. With VELMORA_SHOT_DIR set, the pictures
// are saved there for a look at their layout.
#include "app/AppCommands.h"
#include "app/ShellHarness.h"
#include "views/main/MainView.h"
#include "views/start/RootView.h"

#include <QListWidget>
#include <QMenu>
#include <gtest/gtest.h>

using namespace vl;

namespace {

void shot(QWidget* window, const char* name) {
    const QImage image = window->grab().toImage();
    EXPECT_FALSE(image.isNull());
    const QString folder = qEnvironmentVariable("VELMORA_SHOT_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(image.save(folder + "/" + name));
    }
}

TEST(MainScreenshotTest, AdminAndClerk) {
    vltest::Shell shell;
    shell.startWithWindow();
    AppWindow* window = shell.app->window();
    window->resize(1100, 700);
    User* admin = shell.setUp();
    User* clerk = shell.addUser("kofi", UserRole::clerk);

    shell.app->session().setCurrentUser(admin);
    vltest::processEvents();
    ASSERT_EQ(window->rootView()->screen(), RootView::Screen::main);
    shell.app->actions().setSection(AppSection::products);
    vltest::processEvents();
    shot(window, "shot-main-admin.png");
    for (QMenu* menu : {window->fileMenu(), window->commands()->goMenu()}) {
        menu->adjustSize();
        shot(menu, menu == window->fileMenu() ? "shot-menu-file.png" : "shot-menu-go.png");
    }

    shell.app->session().signOut();
    vltest::processEvents();
    shell.app->session().setCurrentUser(clerk);
    vltest::processEvents();
    shot(window, "shot-main-clerk.png");
}

TEST(MainScreenshotTest, TrainingStoreWithASheet) {
    vltest::Shell shell;
    shell.defaults->setValue("training.openOnNextLaunch", true);
    shell.startWithWindow();
    AppWindow* window = shell.app->window();
    window->resize(1100, 700);
    User* admin = shell.setUp(QStringLiteral("Velmora Training Shop"));
    shell.app->session().setCurrentUser(admin);
    vltest::processEvents();
    shell.app->actions().bumpReceiveRequest();
    vltest::processEvents();
    shot(window, "shot-main-training.png");
}

} // namespace
