/*
 * Checks how the application starts: the lock on the store folder, then a staged restore, then the
 * launch flags that choose between the real and the training store. Most cases start it inside the
 * test process with scripted store files, which record the calls and their order. The others
 * launch the built program in a temporary home and judge it by its exit code, its error output,
 * the files it holds open and what it leaves on disk. Those cases poll with a time limit, because
 * the program gives no signal when it is ready.
 */
#include "app/ShellHarness.h"
#include "models/Sales.h"
#include "services/StoreBackupService.h"
#include "services/StoreSetup.h"
#include "shell/StoreFiles.h"

#include <QDeadlineTimer>
#include <QThread>

#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vl;
using vltest::Shell;

namespace {

TEST(StartupTest, FirstStartMakesPrivateFoldersAndAnEmptyRealStore) {
    Shell shell;
    VelmoraInventoryApp& app = shell.start();
    EXPECT_EQ(app.store().filePath(), shell.storePath());
    EXPECT_TRUE(QFileInfo::exists(shell.storePath()));
    EXPECT_FALSE(app.environment().isTraining());
    EXPECT_FALSE(app.environment().restoredFromBackup());
    EXPECT_FALSE(app.environment().launchNotice().has_value());
    EXPECT_EQ(app.store().count<User>(), 0);
    EXPECT_EQ(app.delegate().environment(), &app.environment());
    EXPECT_EQ(app.session().currentUser(), nullptr);
    // Only the group and other bits are masked in, so the test demands that nobody but the owner
    // has access and says nothing about the owner's own bits.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const QString& folder : {shell.support, shell.support + "/Store"}) {
        EXPECT_EQ(QFileInfo(folder).permissions() & others, QFileDevice::Permissions()) << folder.toStdString();
    }
    // Every later caller of the process sees the same folder and defaults.
    EXPECT_EQ(AppProfile::storePath(), shell.storePath());
    // Compares addresses: the profile must hand out the very object given at the start, not a
    // second one on the same file.
    EXPECT_EQ(&AppProfile::defaults(), shell.defaults.get());
}

// An empty optional leaves the key out of the settings, which is a different case from a stored
// false. expectPrepare stands apart from expectTraining because a failing preparation is called
// and still ends in the real store.
struct FlagCase {
    const char* name;
    std::optional<bool> open, reset;
    bool trainingFails;
    bool expectTraining;
    bool expectPrepare;
    bool expectNotice;
};

class TrainingFlagsTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(TrainingFlagsTest, FlagsAreReadOnceAndRemoved) {
    const FlagCase& c = GetParam();
    Shell shell;
    if (c.open) shell.defaults->setValue("training.openOnNextLaunch", *c.open);
    if (c.reset) shell.defaults->setValue("training.resetOnNextLaunch", *c.reset);
    // Makes the scripted prepareTraining throw this sentence, which has to reappear at the end of
    // the launch notice.
    if (c.trainingFails) shell.files->trainingError = QStringLiteral("The sample mart could not be built.");
    VelmoraInventoryApp& app = shell.start();

    EXPECT_EQ(app.environment().isTraining(), c.expectTraining);
    EXPECT_EQ(shell.files->count("prepareTraining"), c.expectPrepare ? 1 : 0);
    if (c.expectPrepare) {
        // A missing reset flag must arrive as false. lastReset is itself optional, so it would not
        // match if the call had never been made.
        EXPECT_EQ(shell.files->lastReset, c.reset.value_or(false));
    }
    EXPECT_EQ(app.store().filePath(), c.expectTraining ? shell.support + "/Training/training.store" : shell.storePath());
    if (c.expectNotice) {
        EXPECT_EQ(app.environment().launchNotice(),
                  QStringLiteral("The training store couldn't be opened, so this is your real store. "
                                 "The sample mart could not be built."));
    } else {
        EXPECT_FALSE(app.environment().launchNotice().has_value());
    }
    // Consumed, also on disk: the start after this one opens the real store.
    QSettings reread(shell.defaults->fileName(), QSettings::IniFormat);
    EXPECT_FALSE(reread.contains("training.openOnNextLaunch"));
    EXPECT_FALSE(reread.contains("training.resetOnNextLaunch"));
    // The restore is tried first, whichever store opens.
    ASSERT_FALSE(shell.files->calls.isEmpty());
    EXPECT_EQ(shell.files->calls.first(), "applyPendingRestore");
}

// A reset flag alone opens the real store and is still removed. In the trainingFails row both
// flags are true: prepareTraining is called with reset, throws, the real store opens, and the
// notice carries the reason.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrainingFlagsTest,
    ::testing::Values(FlagCase{"noFlags", {}, {}, false, false, false, false},
                      FlagCase{"openFalse", false, false, false, false, false, false},
                      FlagCase{"open", true, {}, false, true, true, false},
                      FlagCase{"openAndReset", true, true, false, true, true, false},
                      FlagCase{"resetAlone", {}, true, false, false, false, false},
                      FlagCase{"trainingFails", true, true, true, false, true, true}),
    [](const ::testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

TEST(StartupTest, AStagedRestoreIsAppliedBeforeAnyStoreIsOpened) {
    for (bool training : {false, true}) {
        Shell shell;
        // The scripted files merely report this folder as the place of the replaced store; nothing
        // is moved here.
        shell.files->restoreFolder = shell.support + "/Store/Replaced 2024-03-14 103000";
        if (training) shell.defaults->setValue("training.openOnNextLaunch", true);
        VelmoraInventoryApp& app = shell.start();
        EXPECT_TRUE(app.environment().restoredFromBackup()) << training;
        // Recorded at the moment of the call. The support folder is new, so a store file already
        // there would mean that a store had been opened before the restore was tried.
        EXPECT_FALSE(shell.files->storeExistedAtRestore) << training;
        EXPECT_EQ(shell.files->calls.first(), "applyPendingRestore");
        EXPECT_EQ(app.environment().isTraining(), training);
    }
}

TEST(StartupTest, AStagedRestoreThatFailsItsChecksLeavesTheStoreAsItWasAndSaysSo) {
    const QString refused = QStringLiteral(
        "The restore couldn't be applied: the staged backup was damaged. The store was left as it was.");
    // A whole backup of another shop, staged as a restore would stage it.
    vltest::TempFolder made;
    QByteArray whole;
    {
        // The scope closes the store before its bytes are read, so that what was committed is in
        // the database file itself and not in a log beside it.
        auto other = Store::open(made.file("other.store"));
        StoreSetup::create(*other, "Harbour Shop", "Kofi Other", "kofi", "secret1");
    }
    {
        QFile f(made.file("other.store"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        whole = f.readAll();
    }
    // Each row plants one file in the store folder. The last row uses the staging name instead of
    // the pending one and lacks a single byte, as if the process had died while writing; it must
    // be refused with the same notice as a damaged pending file.
    const struct {
        const char* name;
        const char* file;
        QByteArray bytes;
        bool applied;
    } cases[] = {
        {"staged whole", "restore-pending.store", whole, true},
        {"staged cut short", "restore-pending.store", whole.left(whole.size() / 2), false},
        {"staged empty", "restore-pending.store", QByteArray(""), false},
        {"staging killed", "restore-staging.store", whole.left(whole.size() - 1), false},
    };
    for (const auto& c : cases) {
        Shell shell;
        vl::StartupOptions options = shell.options();
        // The program's own store files are needed here, since the scripted ones do not look at
        // the planted file.
        options.storeFiles = std::make_shared<ProgramStoreFiles>();
        shell.app = VelmoraInventoryApp::start(options);
        shell.setUp("Corner Mart");
        // The first run exists to make the Corner Mart store. It has to end before the file is
        // planted and the second start begins, because a folder takes one running instance at a
        // time.
        shell.app.reset();
        {
            QFile f(shell.support + "/Store/" + c.file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }

        shell.app = VelmoraInventoryApp::start(options);
        AppEnvironment& environment = shell.app->environment();
        EXPECT_EQ(environment.restoredFromBackup(), c.applied) << c.name;
        EXPECT_EQ(environment.launchNotice(), c.applied ? std::nullopt : std::optional(refused)) << c.name;
        // The shop's name tells which store was opened: the backup's after an applied restore, the
        // one from the first run otherwise.
        EXPECT_EQ(shell.app->store().first<AppSettings>()->businessName(), c.applied ? "Harbour Shop" : "Corner Mart") << c.name;
        // An applied restore keeps the previous store in one "Replaced" folder; a refused one must
        // not create any.
        EXPECT_EQ(QDir(shell.support + "/Store").entryList({"Replaced *"}, QDir::Dirs).size(), c.applied ? 1 : 0) << c.name;
    }
}

TEST(StartupTest, AStoreThatCannotBeOpenedEndsTheStartWithItsReason) {
    Shell shell;
    QDir().mkpath(shell.storePath());  // a folder where the store file should be
    try {
        shell.start();
        FAIL() << "started";
    } catch (const StartupError& e) {
        EXPECT_EQ(e.kind(), StartupError::Kind::storeUnavailable);
        EXPECT_TRUE(e.message().startsWith("Could not open the store: ")) << e.message().toStdString();
        // The message has to be longer than its prefix, so an empty reason fails.
        EXPECT_GT(e.message().size(), QStringLiteral("Could not open the store: ").size());
    }
}

TEST(StartupTest, TheProgramSaysWhyAndExitsWhenTheStoreCannotBeOpened) {
    QTemporaryDir xdg;
    ASSERT_TRUE(xdg.isValid());
    const QString storeFile = xdg.filePath("data/Velmora Inventory Manager/Store/inventory.store");
    // A folder at the store's own path cannot be opened as a database, whatever rights the test
    // runs with.
    ASSERT_TRUE(QDir().mkpath(storeFile));
    QDir().mkpath(xdg.filePath("config"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", xdg.filePath("data"));
    env.insert("XDG_CONFIG_HOME", xdg.filePath("config"));
    env.insert("HOME", xdg.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VELMORA_BINARY), {});
    ASSERT_TRUE(program.waitForFinished(60000));
    // A crash would also give a failure, so the normal exit is checked apart from the code.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(program.exitCode(), 0);
    const QString err = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(err.contains("Could not open the store: ")) << err.toStdString();
}

// Polls until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    // The condition is tried before the clock is looked at, so it runs at least once even with no
    // time given. A wait can overrun by one sleep and the time the condition itself takes.
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

TEST(StartupTest, TheProgramAppliesAStagedRestoreOnceTheOldProcessIsGone) {
    QTemporaryDir xdg;
    ASSERT_TRUE(xdg.isValid());
    QDir().mkpath(xdg.filePath("config"));
    const QString storeFolder = xdg.filePath("data/Velmora Inventory Manager/Store");
    const QString storeFile = storeFolder + "/inventory.store";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", xdg.filePath("data"));
    env.insert("XDG_CONFIG_HOME", xdg.filePath("config"));
    env.insert("HOME", xdg.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    auto launch = [&](QProcess& p) {
        p.setProcessEnvironment(env);
        // Passes the program's error output on to the test's own, where it helps to explain a
        // failure.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(VELMORA_BINARY), {});
        return p.waitForStarted(10000);
    };
    auto replacedFolders = [&] { return QDir(storeFolder).entryList({"Replaced *"}, QDir::Dirs); };

    // The running program, with its store open.
    QProcess old;
    ASSERT_TRUE(launch(old));
    // The log file beside the store appears when the program has its database open, which makes it
    // the sign that the program is up.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(storeFile + "-wal"); }, 60000));
    // Its shop and a sale, committed into the log it holds open, as a running program leaves them.
    {
        // A second connection to the store of the running program. Closing it does not fold the
        // log into the database, because the program's own connection is still open.
        auto live = Store::open(storeFile);
        StoreSetup::create(*live, "Corner Mart", "Ama Owner", "owner", "secret1");
        live->insert(live->create<Sale>(QStringLiteral("S-1")));
        live->save();
    }
    // Without content in the log, the later check that the log was folded in would prove nothing.
    ASSERT_GT(QFileInfo(storeFile + "-wal").size(), 0);

    // What its restore stages: a backup of another shop, checked and unpacked beside the store.
    const QString otherPath = xdg.filePath("other/shop.store");
    {
        auto other = Store::open(otherPath);
        StoreSetup::create(*other, "Harbour Shop", "Kofi Other", "kofi", "secret1");
    }
    std::unique_ptr<Store> other = Store::open(otherPath);
    const QString backup = StoreBackupService::createBackup(*other, other->first<User>(), xdg.filePath("backups"), QDateTime::currentDateTime(), {});
    // Closes the other shop's store; the backup file is all that the staging below needs from it.
    other.reset();
    StoreBackupService::stageRestore({backup, storeFile});
    ASSERT_TRUE(QFileInfo::exists(storeFolder + "/restore-pending.store"));

    // The new instance waits while the old one holds the store ...
    QProcess relaunched;
    ASSERT_TRUE(launch(relaunched));
    // Long enough for the new instance to act if it did not wait. It must neither exit nor touch
    // the staged file, unlike the starts inside the test process, which are given a lock wait of 0
    // and fail at once.
    QThread::msleep(1500);
    EXPECT_EQ(relaunched.state(), QProcess::Running);
    EXPECT_TRUE(replacedFolders().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(storeFolder + "/restore-pending.store"));

    // ... and restores once it is gone.
    old.kill();
    ASSERT_TRUE(old.waitForFinished(10000));
    // The set-aside folder is awaited before the log, since the killed program leaves a log of its
    // own under the same name.
    EXPECT_TRUE(waitFor([&] { return !replacedFolders().isEmpty(); }, 30000));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(storeFile + "-wal"); }, 30000));
    EXPECT_EQ(relaunched.state(), QProcess::Running);
    const QStringList replaced = replacedFolders();
    ASSERT_EQ(replaced.size(), 1);
    // The old store went aside whole, its log folded into the kept database, which opens by itself; the
    // restored one opens with the backup's shop.
    const QDir aside(storeFolder + "/" + replaced.first());
    EXPECT_TRUE(aside.exists("inventory.store"));
    // The size of a missing file is 0, so this accepts a log that is gone as well as an empty one.
    EXPECT_FALSE(QFileInfo(aside.filePath("inventory.store-wal")).size() > 0);
    {
        // The database alone, without anything beside it, holds what was committed before the kill.
        QDir().mkpath(xdg.filePath("alone"));
        // Copied to a folder of its own, so that no log can supply rows the database itself lacks.
        ASSERT_TRUE(QFile::copy(aside.filePath("inventory.store"), xdg.filePath("alone/inventory.store")));
        auto kept = Store::open(xdg.filePath("alone/inventory.store"));
        ASSERT_NE(kept->first<AppSettings>(), nullptr);
        EXPECT_EQ(kept->first<AppSettings>()->businessName(), "Corner Mart");
        // The one sale was committed while the old program ran, so it is here only if the log's
        // content reached the database.
        EXPECT_EQ(kept->count<Sale>(), 1);
    }
    EXPECT_FALSE(QFileInfo::exists(storeFolder + "/restore-pending.store"));
    {
        Store::Options readOnly;
        // The relaunched program still has this store open, so the test just reads.
        readOnly.readOnly = true;
        auto restored = Store::open(storeFile, readOnly);
        ASSERT_NE(restored->first<AppSettings>(), nullptr);
        EXPECT_EQ(restored->first<AppSettings>()->businessName(), "Harbour Shop");
    }
    relaunched.kill();
    relaunched.waitForFinished(10000);
}

// The files a running process holds open.
QStringList openFiles(qint64 pid) {
    // Each entry in this folder is a link to something the process has open. QDir::System also
    // lists links to pipes and sockets, which do not lead to ordinary files. A process that has
    // ended gives an empty list.
    QStringList out;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        out << QFile::symLinkTarget(fds.filePath(fd));
    return out;
}

TEST(StartupTest, TheProgramOpensTheTrainingStoreForOneRunWhenTheFlagsAskForIt) {
    QTemporaryDir xdg;
    ASSERT_TRUE(xdg.isValid());
    const QString support = xdg.filePath("data/Velmora Inventory Manager");
    const QString mainStore = support + "/Store/inventory.store";
    const QString training = support + "/Training/training.store";
    {
        // The main store has to exist first, because the training store takes its logins and shop
        // name from it.
        auto main = Store::open(mainStore);
        StoreSetup::create(*main, "Corner Mart", "Ama Owner", "owner", "secret1");
    }
    const QString config = xdg.filePath("config/Velmora/Velmora Inventory Manager.conf");
    {
        // The scope writes the flags to disk when the settings object is destroyed, before the
        // program reads them.
        QSettings defaults(config, QSettings::IniFormat);
        defaults.setValue("training.openOnNextLaunch", true);
        defaults.setValue("training.resetOnNextLaunch", true);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", xdg.filePath("data"));
    env.insert("XDG_CONFIG_HOME", xdg.filePath("config"));
    env.insert("HOME", xdg.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    // What a store file holds, read beside the running program; nothing while it is not ready.
    auto trainingShop = [&]() -> std::optional<std::pair<QString, int>> {
        try {
            Store::Options readOnly;
            readOnly.readOnly = true;
            auto store = Store::open(training, readOnly);
            const int products = store->count<Product>();
            // No products or no settings row means that the filling is not finished, so the poll
            // goes on.
            if (products == 0 || !store->first<AppSettings>()) return std::nullopt;
            return std::pair(store->first<AppSettings>()->businessName(), products);
        } catch (const std::exception&) {
            // A store that is not there yet or cannot be read at this moment counts as not ready
            // instead of failing the test.
            return std::nullopt;
        }
    };
    // Runs the program until it holds the given store open and ready agrees, then kills it and
    // returns its open files. The list is read before the kill, since it disappears with the
    // process. The checks inside are EXPECT because ASSERT returns without a value, which a lambda
    // returning a list cannot do.
    auto runUntilOpen = [&](const QString& store, const std::function<bool()>& ready) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(VELMORA_BINARY), {});
        EXPECT_TRUE(p.waitForStarted(10000));
        const bool opened = waitFor([&] { return openFiles(p.processId()).contains(store) && ready(); }, 30000);
        const QStringList files = openFiles(p.processId());
        p.kill();
        p.waitForFinished(10000);
        EXPECT_TRUE(opened) << store.toStdString() << " among " << files.join(", ").toStdString();
        return files;
    };

    // With the flags: the training store, made from the main store's logins and filled with the sample shop.
    std::optional<std::pair<QString, int>> shop;
    // The assignment inside the condition keeps the reading that ended the poll, so the checks
    // below need not open the store again after the program is gone.
    QStringList files = runUntilOpen(training, [&] { return (shop = trainingShop()).has_value(); });
    EXPECT_FALSE(files.contains(mainStore));
    ASSERT_TRUE(shop.has_value());
    EXPECT_EQ(shop->first, "Corner Mart (Training)");
    EXPECT_EQ(shop->second, 20);
    {
        QSettings reread(config, QSettings::IniFormat);
        EXPECT_FALSE(reread.contains("training.openOnNextLaunch"));
        EXPECT_FALSE(reread.contains("training.resetOnNextLaunch"));
    }
    // The next launch, without the flags, is the real store again.
    files = runUntilOpen(mainStore, [] { return true; });
    EXPECT_FALSE(files.contains(training));
}

TEST(StartupTest, OneProcessPerStore) {
    Shell shell;
    shell.start();
    {
        // The same folder again, while the first one holds it.
        vltest::Shell second;
        // Only the support folder is shared; settings, scripted files and relauncher stay the
        // second shell's own. It is set before start, which builds its options from it.
        second.support = shell.support;
        try {
            second.start();
            FAIL() << "second instance started";
        } catch (const StartupError& e) {
            EXPECT_EQ(e.kind(), StartupError::Kind::alreadyRunning);
            EXPECT_EQ(e.message(), "Velmora Inventory Manager is already running with this store.");
        }
        // The lock is taken before the restore is tried, so a refused instance has not even called
        // applyPendingRestore.
        EXPECT_TRUE(second.files->calls.isEmpty());  // it touched no store file
    }
    // Once the first one has ended, the folder is free.
    shell.app.reset();
    vltest::Shell third;
    third.support = shell.support;
    EXPECT_NO_THROW(third.start());
}

TEST(AppInfoTest, VersionComparison) {
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    };
    // Parts compare as numbers: 1.10 is newer than 1.9 because 10 is more than 9, though as text
    // it would sort lower. A missing part counts as zero, so 1.2 and 1.2.0 are equal and neither
    // is newer. An empty part between dots is skipped: 1..2 reads as 1.2 and beats 1.1, which
    // 1.0.2 would not. A beta suffix makes no difference in either direction.
    const Case cases[] = {
        {"1.10", "1.9", true},   {"1.9", "1.10", false},  {"2", "1.9.9", true},   {"1.2", "1.2.0", false},
        {"1.2.0", "1.2", false}, {"1.0", "1.0.0", false}, {"1.0.0", "1.0", false}, {"1.0.1", "1.0", true},
        {"1.0-beta", "1.0", false}, {"1..2", "1.1", true}, {"1.0", "1.0-beta", false}, {"", "0", false},
        {"1", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(AppInfo::isVersion(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

} // namespace
