#include "shell/AppWindow.h"

#include "app/AppCommands.h"
#include "shell/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "components/SheetHost.h"
#include "views/start/RootView.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>

namespace vl {

AppWindow::AppWindow(AppDelegate& delegate, RootView* root, QWidget* parent)
    : QMainWindow(parent), delegate_(delegate), root_(root) {
    setObjectName(QStringLiteral("appWindow"));
    setWindowTitle(QStringLiteral("Velmora Inventory Manager"));
    setMinimumSize(1100, 700);
    setCentralWidget(root_);
    sheets_ = new SheetHost(root_);

    fileMenu_ = menuBar()->addMenu(QStringLiteral("&File"));
    fileMenu_->setObjectName(QStringLiteral("fileMenu"));
    quit_ = fileMenu_->addAction(QStringLiteral("Quit"));
    quit_->setObjectName(QStringLiteral("quitAction"));
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit_->setShortcutContext(Qt::ApplicationShortcut);
    quit_->setMenuRole(QAction::QuitRole);
    // Quit closes the window as its close button does, so it asks the same before a sheet's work is
    // lost; the window's close then decides about quitting. The window carries the action too, so its
    // shortcut works while the menu bar is disabled under a progress sheet.
    connect(quit_, &QAction::triggered, this, &QWidget::close);
    addAction(quit_);
    connect(&delegate_, &AppDelegate::quitAgain, this, &QWidget::close);

    const AppContext& context = root_->context();
    commands_ = new AppCommands(context.session, context.actions, context.environment.isTraining(), this);
    commands_->install(menuBar(), fileMenu_, quit_);
}

void AppWindow::closeEvent(QCloseEvent* event) {
    if (delegate_.requestTermination()) {
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace vl
