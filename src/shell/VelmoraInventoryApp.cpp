#include "shell/VelmoraInventoryApp.h"

#include "app/ActionBus.h"
#include "shell/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "shell/AppWindow.h"
#include "shell/CloseButtonGuard.h"
#include "shell/MainViewFactory.h"
#include "app/SessionStore.h"
#include "shell/StoreActions.h"
#include "shell/StoreFiles.h"
#include "components/SheetHost.h"
#include "models/Store.h"
#include "platform/Paths.h"

#include <QDir>
#include <QGuiApplication>
#include <QLockFile>
#include <QSessionManager>

namespace vl {

namespace {

const QString kOpenTrainingKey = QStringLiteral("training.openOnNextLaunch");
const QString kResetTrainingKey = QStringLiteral("training.resetOnNextLaunch");
const QString kRestoreRefusedNotice = QStringLiteral(
    "The restore couldn't be applied: the staged backup was damaged. The store was left as it was.");

QString describe(const std::exception& e) {
    if (const auto* app = dynamic_cast<const AppError*>(&e)) return app->message();
    return QString::fromUtf8(e.what());
}

} // namespace

StartupOptions StartupOptions::standard() {
    StartupOptions o;
    o.supportDirectory = AppProfile::standardSupportDirectory();
    o.defaults = std::make_shared<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velmora"),
                                             AppProfile::kFolderName);
    o.clock = [] { return QDateTime::currentDateTime(); };
    return o;
}

VelmoraInventoryApp::VelmoraInventoryApp(StartupOptions options) : options_(std::move(options)) {
    if (!options_.clock) options_.clock = [] { return QDateTime::currentDateTime(); };
    if (!options_.storeFiles) options_.storeFiles = std::make_shared<ProgramStoreFiles>();
    if (!options_.relauncher) options_.relauncher = std::make_shared<ProcessRelauncher>();
    if (!options_.mainView) options_.mainView = standardMainView();
    if (!options_.defaults) {
        options_.defaults = std::make_shared<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                        QStringLiteral("Velmora"), AppProfile::kFolderName);
    }
}

VelmoraInventoryApp::~VelmoraInventoryApp() {
    // The window and its screens go before the services and the store they use.
    delete window_.data();
    guard_.reset();
    if (delegate_) delegate_->setEnvironment(nullptr);
    if (actions_) {
        // The shell actions hold the environment: they go with it.
        actions_->setOpenTraining({});
        actions_->setReturnToMainStore({});
        actions_->setBackUpNow({});
        actions_->setRestore({});
    }
    environment_.reset();
    store_.reset();
    if (options_.defaults) options_.defaults->sync();
    // Only now, with this store closed, may the new instance of a relaunch start: its restore must not
    // find this connection still open (closing it would checkpoint into the restored files). It waits
    // for the lock, which goes last.
    if (delegate_) delegate_->startRelaunchedInstance();
}

std::unique_ptr<VelmoraInventoryApp> VelmoraInventoryApp::start(StartupOptions options) {
    std::unique_ptr<VelmoraInventoryApp> app(new VelmoraInventoryApp(std::move(options)));
    app->run();
    return app;
}

void VelmoraInventoryApp::run() {
    // Every later caller in this process finds the same folder and user defaults.
    AppProfile::setSupportDirectory(options_.supportDirectory);
    AppProfile::setDefaults(options_.defaults);

    delegate_ = std::make_unique<AppDelegate>(*options_.storeFiles, *options_.relauncher);
    session_ = std::make_unique<SessionStore>();
    actions_ = std::make_unique<ActionBus>();
    connect(delegate_.get(), &AppDelegate::terminating, this, [this] {
        if (window_) {
            // Agreed to end: the sheets go without asking again.
            window_->sheetHost()->dismissAll();
            window_->close();
        }
        emit terminated();
    });

    // One process per store. A relaunched instance starts while the old one is still ending, so it waits
    // a little for the old one to let go before it touches any store file.
    const QString support = AppProfile::supportDirectory();
    lock_ = std::make_unique<QLockFile>(AppProfile::lockFilePath());
    lock_->setStaleLockTime(0);  // only a lock whose process has gone is stale
    if (!lock_->tryLock(qMax(0, options_.lockWaitMilliseconds))) {
        if (lock_->error() == QLockFile::LockFailedError) {
            throw StartupError(StartupError::Kind::alreadyRunning,
                               QStringLiteral("Velmora Inventory Manager is already running with this store."));
        }
        // A folder that cannot hold the lock cannot hold the store either: opening it says why.
    }

    const QString storePath = AppProfile::storePath();
    const StoreBackupService::PendingRestore pending = options_.storeFiles->applyPendingRestore(storePath, options_.clock());
    const bool restored = pending.replacedFolder.has_value();

    QSettings& defaults = *options_.defaults;
    const bool openTraining = defaults.value(kOpenTrainingKey, false).toBool();
    const bool resetTraining = defaults.value(kResetTrainingKey, false).toBool();
    defaults.remove(kOpenTrainingKey);
    defaults.remove(kResetTrainingKey);
    defaults.sync();

    std::optional<QString> notice;
    if (pending.refused) notice = kRestoreRefusedNotice;
    bool isTraining = false;
    if (openTraining) {
        try {
            store_ = options_.storeFiles->prepareTraining(storePath, AppProfile::trainingStorePath(), resetTraining,
                                                          options_.clock());
            isTraining = store_ != nullptr;
        } catch (const std::exception& e) {
            store_.reset();
            const QString training = QStringLiteral("The training store couldn't be opened, so this is your real store. ") + describe(e);
            notice = notice ? *notice + QLatin1Char(' ') + training : training;
        }
    }
    // Whatever a store file makes go wrong while it opens and its first records load (a crafted
    // file included) ends the start with its reason, never with an uncaught exception.
    const auto unavailable = [](const QString& why) {
        return StartupError(StartupError::Kind::storeUnavailable, QStringLiteral("Could not open the store: ") + why);
    };
    try {
        if (!store_) store_ = Store::open(storePath);
        environment_ = std::make_unique<AppEnvironment>(*store_, isTraining);
    } catch (const StartupError&) {
        throw;
    } catch (const std::bad_alloc&) {
        environment_.reset();
        store_.reset();
        throw unavailable(QStringLiteral("there is not enough memory to open it."));
    } catch (const std::exception& e) {
        environment_.reset();
        store_.reset();
        throw unavailable(describe(e));
    } catch (...) {
        environment_.reset();
        store_.reset();
        throw unavailable(QStringLiteral("an unexpected error occurred."));
    }
    environment_->setRestoredFromBackup(restored);
    environment_->setLaunchNotice(notice);
    session_->watch(store_.get());
    delegate_->setEnvironment(environment_.get());
    guard_ = std::make_unique<CloseButtonGuard>();
}

AppContext VelmoraInventoryApp::context() const { return AppContext{*session_, *environment_, *actions_, *store_}; }

void VelmoraInventoryApp::showWindow() {
    if (!window_) {
        auto* root = new RootView(
            context(), [this] { installStoreActions(context(), *delegate_); }, options_.mainView);
        window_ = new AppWindow(*delegate_, root);
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    window_->show();
    guard_->install();
#if QT_CONFIG(sessionmanager)
    if (!sessionWatched_) {
        sessionWatched_ = true;
        // The desktop's session end quits as the close button does: the same question before a sheet's
        // work is lost, the same backup on quitting; an answer to stay cancels the session's end.
        connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
            if (!window_ || !window_->isVisible() || delegate_->isTerminating()) return;
            if (!manager.allowsInteraction()) return;
            if (!askToQuit()) manager.cancel();
            manager.release();
        });
    }
#endif
}

bool VelmoraInventoryApp::askToQuit() {
    if (window_ && window_->isVisible()) window_->close();
    else delegate_->requestTermination();
    return delegate_->isTerminating();
}

} // namespace vl
