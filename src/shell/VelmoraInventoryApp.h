#pragma once
// The application: it owns the process's one store, environment, session and action bus, and its one
// window. start() runs the start-up: it takes the support folder's lock, lets the store files apply a
// restore staged by the previous run, reads and removes the two training flags, opens the training store
// or the real one, and builds the environment on it. The store is chosen once per process; switching
// stores or restoring relaunches the application.
//
// Tests call start() with their own folder, user defaults, clock and store files; main() gives it the
// desktop's.
#include "app/AppContext.h"
#include "shell/AppWindow.h"
#include "utilities/AppError.h"
#include "views/start/RootView.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSettings>

#include <functional>
#include <memory>

class QLockFile;

namespace vl {

class ActionBus;
class AppDelegate;
class AppEnvironment;
class CloseButtonGuard;
class Relauncher;
class SessionStore;
class Store;
class StoreFiles;

struct StartupOptions {
    // The folder "Velmora Inventory Manager" that holds the stores and the lock.
    QString supportDirectory;
    // The user defaults of this computer.
    std::shared_ptr<QSettings> defaults;
    std::function<QDateTime()> clock;
    // The store files; without them nothing is staged and there is no training store.
    std::shared_ptr<StoreFiles> storeFiles;
    // Starts the new instance of a relaunch; without one, the program's own executable is started.
    std::shared_ptr<Relauncher> relauncher;
    // The screen shown while someone is signed in; without one, the standard main view.
    MainViewFactory mainView;
    // How long to wait for a previous instance (one that is relaunching us) to let go of the stores.
    int lockWaitMilliseconds = 5000;

    // The desktop's: the user's data folder, the program's QSettings and the current time.
    static StartupOptions standard();
};

class StartupError : public AppError {
public:
    enum class Kind : uint8_t { storeUnavailable, alreadyRunning };
    StartupError(Kind kind, QString message) : AppError(std::move(message)), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class VelmoraInventoryApp : public QObject {
    Q_OBJECT
public:
    // Runs the start-up. Throws StartupError: alreadyRunning when another process has the stores open,
    // storeUnavailable ("Could not open the store: " and the reason) when the store cannot be opened.
    static std::unique_ptr<VelmoraInventoryApp> start(StartupOptions options);
    ~VelmoraInventoryApp() override;

    // Builds and shows the window, then installs the close-button guard.
    void showWindow();
    AppWindow* window() const { return window_.data(); }
    // Asks to quit as the window's close button does (the desktop's session end comes here); true when
    // the application is ending.
    bool askToQuit();

    Store& store() const { return *store_; }
    SessionStore& session() const { return *session_; }
    AppEnvironment& environment() const { return *environment_; }
    ActionBus& actions() const { return *actions_; }
    AppDelegate& delegate() const { return *delegate_; }
    CloseButtonGuard& closeGuard() const { return *guard_; }
    AppContext context() const;
    const StartupOptions& options() const { return options_; }

signals:
    // The application has agreed to end: leave the event loop.
    void terminated();

private:
    explicit VelmoraInventoryApp(StartupOptions options);
    void run();

    StartupOptions options_;
    std::unique_ptr<QLockFile> lock_;  // first in, last out: held until everything else is gone
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<SessionStore> session_;
    std::unique_ptr<ActionBus> actions_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<AppEnvironment> environment_;
    std::unique_ptr<CloseButtonGuard> guard_;
    QPointer<AppWindow> window_;
    bool sessionWatched_ = false;
};

} // namespace vl
