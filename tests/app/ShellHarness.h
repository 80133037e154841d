#pragma once
// A started application on a private folder, with store files and a relauncher that tests steer.
#include "app/ActionBus.h"
#include "shell/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "shell/AppWindow.h"
#include "app/SessionStore.h"
#include "shell/StoreFiles.h"
#include "shell/VelmoraInventoryApp.h"
#include "models/Models.h"
#include "models/Store.h"
#include "platform/Alerts.h"
#include "platform/Paths.h"
#include "services/AuthService.h"
#include "services/StoreSetup.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace vltest {

// Store files whose answers a test sets, and which note every call in order.
class ScriptedStoreFiles final : public vl::StoreFiles {
public:
    QStringList calls;
    std::optional<QString> restoreFolder;        // what applyPendingRestore answers
    bool restoreRefused = false;                 // and whether it refused a damaged staged restore
    bool storeExistedAtRestore = false;          // whether the store file was there when it was asked
    std::optional<QString> trainingError;        // prepareTraining throws this sentence
    std::optional<bool> lastReset;
    bool backupFails = false;                    // backUpOnQuit asks as a failed backup does
    const vl::User* lastUser = nullptr;

    vl::StoreBackupService::PendingRestore applyPendingRestore(const QString& storePath, const QDateTime&) override {
        calls << QStringLiteral("applyPendingRestore");
        storeExistedAtRestore = QFileInfo::exists(storePath);
        return {restoreFolder, restoreRefused};
    }
    std::unique_ptr<vl::Store> prepareTraining(const QString&, const QString& trainingPath, bool reset,
                                               const QDateTime&) override {
        calls << QStringLiteral("prepareTraining");
        lastReset = reset;
        if (trainingError) throw vl::AppError(*trainingError);
        QDir().mkpath(QFileInfo(trainingPath).path());
        return vl::Store::open(trainingPath);
    }
    bool backUpOnQuit(vl::AppEnvironment&) override {
        calls << QStringLiteral("backUpOnQuit");
        if (!backupFails) return true;
        const QString answer = vl::Alerts::ask(
            vl::AlertStyle::warning, QStringLiteral("The automatic backup didn't work"), QStringLiteral("Disk full"),
            {QStringLiteral("Don't Quit"), QStringLiteral("Quit Anyway")});
        return answer == QStringLiteral("Quit Anyway");
    }
    void backUpNow(vl::AppEnvironment&, const vl::User* user) override {
        calls << QStringLiteral("backUpNow");
        lastUser = user;
    }
    void restore(vl::AppEnvironment&, const vl::User* user) override {
        calls << QStringLiteral("restore");
        lastUser = user;
    }
    int count(const QString& call) const { return int(calls.count(call)); }
};

class CountingRelauncher final : public vl::Relauncher {
public:
    int started = 0;
    QString storePath;             // the store whose connection must be closed by then
    bool storeOpenAtStart = false;  // its write-ahead log was still there (an open connection keeps one)
    bool startNewInstance() override {
        ++started;
        storeOpenAtStart = !storePath.isEmpty() && QFileInfo::exists(storePath + QStringLiteral("-wal"));
        return true;
    }
};

class Shell {
public:
    TempFolder folder;
    QString support = folder.file(QStringLiteral("Velmora Inventory Manager"));
    std::shared_ptr<QSettings> defaults =
        std::make_shared<QSettings>(folder.file(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    std::shared_ptr<ScriptedStoreFiles> files = std::make_shared<ScriptedStoreFiles>();
    std::shared_ptr<CountingRelauncher> relauncher = std::make_shared<CountingRelauncher>();
    // The program's own store files instead of the scripted ones, when set before start().
    std::shared_ptr<vl::StoreFiles> programFiles;
    std::unique_ptr<vl::VelmoraInventoryApp> app;
    QDateTime now = QDateTime(QDate(2024, 3, 14), QTime(10, 30));

    vl::StartupOptions options() {
        vl::StartupOptions o;
        o.supportDirectory = support;
        o.defaults = defaults;
        o.clock = [this] { return now; };
        o.storeFiles = programFiles ? programFiles : std::shared_ptr<vl::StoreFiles>(files);
        o.relauncher = relauncher;
        o.lockWaitMilliseconds = 0;
        return o;
    }
    vl::VelmoraInventoryApp& start() {
        app = vl::VelmoraInventoryApp::start(options());
        relauncher->storePath = app->store().filePath();
        return *app;
    }
    // Ends the application as main() does after its event loop, and tells how many new instances were
    // started (a relaunch starts its new instance only once this one's store is closed).
    int endAndCountStarts() {
        app.reset();
        EXPECT_FALSE(relauncher->storeOpenAtStart);
        return relauncher->started;
    }
    vl::VelmoraInventoryApp& startWithWindow() {
        start();
        app->showWindow();
        processEvents();
        return *app;
    }
    QString storePath() const { return support + QStringLiteral("/Store/inventory.store"); }

    // A store set up with its first admin, and a second login of the given role.
    vl::User* setUp(const QString& business = QStringLiteral("Corner Mart")) {
        vl::User* admin = vl::StoreSetup::create(app->store(), business, QStringLiteral("Ama Owner"),
                                                 QStringLiteral("owner"), QStringLiteral("secret1"));
        processEvents();
        return admin;
    }
    vl::User* addUser(const QString& username, vl::UserRole role) {
        vl::Store& store = app->store();
        vl::User* user = store.create<vl::User>(username + QStringLiteral(" Person"), username, role);
        vl::AuthService::setPassword(QStringLiteral("secret1"), user);
        store.insert(user);
        store.save();
        processEvents();
        return user;
    }
    ~Shell() {
        app.reset();
        vl::AppProfile::setDefaults(nullptr);
        vl::AppProfile::setSupportDirectory({});
    }
};

} // namespace vltest
