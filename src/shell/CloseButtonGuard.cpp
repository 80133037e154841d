#include "shell/CloseButtonGuard.h"

#include "components/SheetHost.h"
#include "shell/AppDelegate.h"
#include "platform/Alerts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QWidget>

namespace vl {

CloseButtonGuard::CloseButtonGuard(QObject* parent) : QObject(parent) {}

CloseButtonGuard::~CloseButtonGuard() {
    if (installed_ && qApp) qApp->removeEventFilter(this);
}

void CloseButtonGuard::install() {
    if (installed_) return;
    installed_ = true;
    qApp->installEventFilter(this);
}

bool CloseButtonGuard::confirmQuitWithSheetOpen() {
    const QString answer = Alerts::ask(
        AlertStyle::warning, QStringLiteral("Quit Velmora Inventory Manager?"),
        QStringLiteral("A window is still open on the screen. Anything not yet saved or recorded in it will be "
                       "lost. Everything already saved is safe."),
        {QStringLiteral("Keep Working"), QStringLiteral("Quit")});
    return answer == QStringLiteral("Quit");
}

bool CloseButtonGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Close || !watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    // Only the application's own windows; dialogs and the alerts themselves close as they like.
    if (!window->isWindow() || window->windowType() != Qt::Window) return false;
    // A backup or a restore under way shows its own sheet: nothing is lost by waiting for it, and the
    // window's close waits (AppDelegate), then closes again through here.
    if (AppDelegate* delegate = AppDelegate::current(); delegate && delegate->isWorking()) return false;
    SheetHost* host = SheetHost::find(window);
    if (!host || !host->isPresenting()) return false;
    if (!confirmQuitWithSheetOpen()) {
        event->ignore();
        return true;
    }
    host->dismissAll();
    return false;  // the window's own close decides about quitting
}

} // namespace vl
