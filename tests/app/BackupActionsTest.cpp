// The backup and restore actions on a started application, with scripted alerts, panels and file
// manager: Back Up Now, the quit rule, the backup folder, and the restore flow up to its relaunch.
#include "shell/BackupActions.h"
#include "app/ShellHarness.h"
#include "components/SoundRecorder.h"
#include "platform/FilePanels.h"
#include "platform/Workspace.h"
#include "services/ActivityLog.h"
#include "services/StoreBackupService.h"
#include "utilities/ZipArchive.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace vl;
using vltest::Shell;

// GoogleTest finds this overload by argument-dependent lookup in the namespace of QString, the
// global one, so it has to stay outside the unnamed namespace below. With it a failed comparison
// prints the text in quotes instead of a list of characters.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The fixed end of the failure alert. The system's reason for the failure stands before it and
// varies, so the test matches the start and this end rather than the whole text.
const QString kCheckFolder =
    QStringLiteral("\n\nCheck that the backup folder is available (Settings > Backup & Restore), then use Back Up Now.");

// Leaves out subfolders and hidden files. A folder that does not exist gives an empty list too, so
// an empty result does not prove that the folder is there.
QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

class BackupActionsTest : public ::testing::Test {
protected:
    // The training preference has to be written before the shell starts, because it is a choice
    // for the next launch. Every test calls this first; the accessors below go through the running
    // application.
    void start(bool training = false) {
        if (training) shell.defaults->setValue("training.openOnNextLaunch", true);
        shell.start();
    }
    AppEnvironment& env() { return shell.app->environment(); }
    Store& store() { return shell.app->store(); }
    AppSettings* settings() { return env().settings(); }
    // Sets the store up with an admin, and points the backups at a folder of this test.
    User* setUp() {
        // Not the framework's SetUp, which differs by its capital letter: nothing calls this by
        // itself. A test calls it after start(), or leaves it out to have a store without users.
        User* admin = shell.setUp();
        QDir().mkpath(folder());
        settings()->setBackupFolderPath(folder());
        // Saved here so that a later hasChanges() tells about the action under test and not about
        // this preparation.
        store().save();
        return admin;
    }
    QString folder() const { return shell.folder.file("Backups"); }
    // Takes the last element of the fetch as the newest entry. It is null for an empty log, and
    // the tests use the result unchecked, so they call it after something has been logged.
    ActivityEntry* lastEntry() {
        auto all = store().fetch<ActivityEntry>();
        return all.empty() ? nullptr : all.back();
    }
    // The default folder made unusable: a file where the folder would be.
    void blockDefaultFolder() {
        // Remembered before the disk is touched, so TearDown removes the file even when a later
        // step here fails.
        blocked = StoreBackupService::defaultFolder();
        QDir().mkpath(QFileInfo(blocked).path());
        // A folder of that name has to go first, since a file cannot be opened for writing where a
        // folder stands. The line above makes the parent, which QFile would not create.
        QDir(blocked).removeRecursively();
        QFile f(blocked);
        // A failed ASSERT returns from this helper only; the calling test would go on with its
        // next line.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A backup of another shop, optionally claiming another version.
    QString otherShopBackup(const QString& business, const QString& version = {}) {
        // The store file is named after the business, so two different shops made in one test do
        // not share a file.
        auto other = Store::open(shell.folder.file("other/" + business + ".store"));
        StoreSetup::create(*other, business, "Kofi Other", "kofi", "secret1");
        // The backup goes to "offered" and not to folder(), so the tests that count files in
        // folder() see just what the action itself wrote there.
        QString file = StoreBackupService::createBackup(*other, other->first<User>(), shell.folder.file("offered"), QDateTime::currentDateTime(), {});
        if (!version.isEmpty()) {
            // Only AppVersion is replaced; the other manifest values and the database go back as
            // they were read. With "2.0" the archive is still a readable backup, so a refusal can
            // be put down to its version.
            QJsonObject manifest = QJsonDocument::fromJson(*ZipArchive::read("manifest.json", file)).object();
            manifest.insert("AppVersion", version);
            // Read before the write below, which puts the new archive at the same path.
            const QByteArray database = *ZipArchive::read("store.sqlite", file);
            ZipArchive::write({{"store.sqlite", database}, {"manifest.json", QJsonDocument(manifest).toJson()}}, file);
        }
        return file;
    }
    // Where a restore leaves the store it has staged for the next start. The tests take this
    // file's existence as the sign that staging was reached, and its absence as the sign that the
    // restore stopped earlier.
    QString pending() const { return shell.support + "/Store/restore-pending.store"; }
    // Takes the blocking file away again, so that the default folder can be made at this path
    // afterwards.
    void TearDown() override {
        if (!blocked.isEmpty()) QFile::remove(blocked);
    }

    // Members are built in this order and destroyed in reverse, so the scripts and the recorder
    // are in place before a test calls start() and are gone before the shell is.
    Shell shell;
    Alerts::Script alerts;
    FilePanels::Script panels;
    Workspace::Script workspace;
    vltest::SoundRecorder sounds;
    // Empty as long as the test has blocked nothing, which TearDown reads as nothing to remove.
    QString blocked;
};

// Three calls in one test: announced, quiet with a note, and without a user. The second and third
// build on the files and log entries left by the first.
TEST_F(BackupActionsTest, BackUpNowTellsTheFileLogsItAndShowsItInItsFolder) {
    start();
    User* admin = setUp();
    // Queued before the call, because the alert is asked and answered inside backUpNow().
    alerts.answer("Show in Folder");
    const std::optional<QString> file = BackupActions::backUpNow(env(), admin, true, std::nullopt);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(QFileInfo(*file).path(), folder());
    EXPECT_TRUE(QFileInfo::exists(*file));

    ASSERT_EQ(alerts.messages(), QStringList{"Backup complete"});
    const AlertRequest& asked = alerts.asked().first().request;
    EXPECT_EQ(asked.informativeText, "Backup saved:\n" + *file);
    EXPECT_EQ(asked.buttons, (QStringList{"OK", "Show in Folder"}));
    EXPECT_EQ(workspace.requests(), (QList<Workspace::Request>{{Workspace::Action::revealFile, *file}}));
    EXPECT_EQ(sounds.played(), QStringList{SoundEffects::soundName(SoundEffect::done)});

    // The action has to save its own log entry and backup date; nothing is left for the caller to
    // save.
    EXPECT_FALSE(store().hasChanges());
    ASSERT_TRUE(settings()->lastBackupAt().has_value());
    // The clock is read again after the backup, so the two times may differ a little; five seconds
    // either way are accepted.
    EXPECT_LE(qAbs(settings()->lastBackupAt()->secsTo(QDateTime::currentDateTime())), 5);
    ActivityEntry* entry = lastEntry();
    EXPECT_EQ(entry->kind(), ActivityKind::backup);
    EXPECT_EQ(entry->summary(), "Backed up the store");
    EXPECT_EQ(entry->details(), *file);
    EXPECT_EQ(entry->userName(), "Ama Owner");

    // Quietly, with a note.
    alerts.clear();
    const std::optional<QString> quiet = BackupActions::backUpNow(env(), admin, false, QStringLiteral("before restore"));
    ASSERT_TRUE(quiet.has_value());
    // The note goes into the file name between the name and the extension, which is how a backup
    // made before a restore can be told from the others.
    EXPECT_TRUE(quiet->endsWith(" (before restore).vlxbackup")) << quiet->toStdString();
    EXPECT_TRUE(alerts.asked().isEmpty());
    EXPECT_EQ(lastEntry()->userName(), "Ama Owner");

    // Nobody signed in may not back up: refused, nothing written.
    const QStringList before = QDir(folder()).entryList(QDir::Files);
    alerts.clear();
    // The listing is compared before and after because the folder already holds the two earlier
    // backups, so an empty folder cannot be the test for nothing written.
    EXPECT_FALSE(BackupActions::backUpNow(env(), nullptr, false, std::nullopt).has_value());
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), before);
}

// The backup file and its record in the store are separate results. When the record cannot be
// saved, the file is still returned and announced, while the entry and the backup date are dropped
// instead of waiting for the next save.
TEST_F(BackupActionsTest, ANoteOfTheBackupThatCannotBeSavedLeavesNothingPending) {
    start();
    User* admin = setUp();
    const int entries = store().count<ActivityEntry>();
    // Answers yes for every statement it is asked about, so the save of the log entry fails
    // whichever statement comes first.
    store().setFailStatement([] { return true; });
    const std::optional<QString> file = BackupActions::backUpNow(env(), admin, true, std::nullopt);
    // Lifted before the checks, which query the same store themselves.
    store().setFailStatement({});
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(QFileInfo::exists(*file));
    EXPECT_EQ(alerts.messages(), QStringList{"Backup complete"});
    EXPECT_FALSE(store().hasChanges());
    EXPECT_EQ(store().count<ActivityEntry>(), entries);
    EXPECT_FALSE(settings()->lastBackupAt().has_value());
}

// Each unusable folder goes through the same loop: not reachable, default folder used, backup made
// there, the alert extended by a note, and the user's setting left alone.
TEST_F(BackupActionsTest, FoldersThatCannotBeUsedFallBackToTheDefaultWithTheNote) {
    start();
    User* admin = setUp();
    shell.folder.file("a file");
    QFile plain(shell.folder.file("a file"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QString readOnly = shell.folder.file("read-only");
    QDir().mkpath(readOnly);
    // The owner may still list and enter the folder but not write to it, so this case tells a
    // check for writing from one for mere existence.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The superuser may write into any folder of a writable disk; a read-only file system still stops it.
    if (::access(QFile::encodeName(readOnly).constData(), W_OK) == 0) readOnly = QStringLiteral("/proc/sys");
    // Asked again because the path may have changed to the fallback on the line above. If that can
    // be written too, the loop leaves the read-only case out.
    const bool haveReadOnly = ::access(QFile::encodeName(readOnly).constData(), W_OK) != 0;

    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"a disconnected drive", QStringLiteral("/media/usb-that-is-gone/Backups")},
        {"a file", shell.folder.file("a file")},
        {"read-only", readOnly},
    };
    for (const auto& c : cases) {
        if (c.path == readOnly && !haveReadOnly) continue;
        alerts.clear();
        // Blanks and a line break are put around the path on purpose. The alert below has to quote
        // the bare path, while the stored setting has to keep them, so trimming happens on use and
        // not on saving.
        settings()->setBackupFolderPath("  " + c.path + "\n");
        store().save();
        EXPECT_FALSE(BackupActions::isReachable(c.path)) << c.name;
        EXPECT_EQ(BackupActions::folder(settings()), StoreBackupService::defaultFolder()) << c.name;
        const std::optional<QString> file = BackupActions::backUpNow(env(), admin, true, std::nullopt);
        ASSERT_TRUE(file.has_value()) << c.name;
        EXPECT_EQ(QFileInfo(*file).path(), StoreBackupService::defaultFolder()) << c.name;
        ASSERT_EQ(alerts.asked().size(), 1);
        EXPECT_EQ(alerts.asked().first().request.informativeText,
                  "Backup saved:\n" + *file + "\n\nYour backup folder \"" + c.path +
                      "\" can't be reached, so this backup was saved in the default folder instead.")
            << c.name;
        EXPECT_EQ(settings()->backupFolderPath(), "  " + c.path + "\n") << c.name;  // the choice stays
        // Each case starts without the backup of the one before it in the default folder.
        QFile::remove(*file);
    }
    // The path is spelled out because readOnly may by now name another folder. Without the write
    // permission back, the contents of this one could not be changed.
    QFile::setPermissions(shell.folder.file("read-only"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    settings()->setBackupFolderPath(folder());
    QDir().mkpath(folder());
    EXPECT_TRUE(BackupActions::isReachable(folder()));
    EXPECT_EQ(BackupActions::fallbackNote(settings()), std::nullopt);
    // A path of blanks counts as no choice at all: the default folder is then the expected place
    // and needs no note. The null settings below lead to the default folder as well.
    settings()->setBackupFolderPath("  ");
    EXPECT_EQ(BackupActions::fallbackNote(settings()), std::nullopt);
    EXPECT_EQ(BackupActions::folder(nullptr), StoreBackupService::defaultFolder());
}

// With the default folder blocked there is nothing left to fall back to. The test checks the
// alert, the sound, the log and the backup date.
TEST_F(BackupActionsTest, AFailedBackupIsToldWithTheErrorSoundAndChangesNothing) {
    start();
    User* admin = setUp();
    // An empty path means the default folder, the one that is blocked two lines below.
    settings()->setBackupFolderPath({});
    store().save();
    blockDefaultFolder();
    const int entries = store().count<ActivityEntry>();
    // The announce flag silences success only. A failure raises the same critical alert and error
    // sound with true and with false, so a quiet caller need not report it again.
    for (bool announce : {true, false}) {
        alerts.clear();
        sounds.clear();
        EXPECT_EQ(BackupActions::backUpNow(env(), admin, announce, std::nullopt), std::nullopt);
        ASSERT_EQ(alerts.messages(), QStringList{"Backup failed"});
        const AlertRequest& asked = alerts.asked().first().request;
        EXPECT_EQ(asked.style, AlertStyle::critical);
        EXPECT_EQ(asked.buttons, QStringList{"OK"});
        EXPECT_TRUE(asked.informativeText.startsWith("Couldn't save the backup to \"" + blocked + "\": "))
            << asked.informativeText.toStdString();
        EXPECT_TRUE(asked.informativeText.endsWith(kCheckFolder));
        EXPECT_EQ(sounds.played(), QStringList{SoundEffects::soundName(SoundEffect::error)});
    }
    EXPECT_EQ(store().count<ActivityEntry>(), entries);
    EXPECT_FALSE(settings()->lastBackupAt().has_value());
}

// Both entry points leave the training store alone without a word. The manual one returns no file,
// while the one on quitting returns true, since a skipped backup must not hold up the quit.
TEST_F(BackupActionsTest, TheTrainingStoreIsNeverBackedUp) {
    start(true);
    User* admin = setUp();
    EXPECT_EQ(BackupActions::backUpNow(env(), admin, true, std::nullopt), std::nullopt);
    EXPECT_TRUE(BackupActions::backUpOnQuit(env()));
    EXPECT_TRUE(alerts.asked().isEmpty());
    EXPECT_TRUE(filesIn(folder()).isEmpty());
    EXPECT_TRUE(sounds.played().isEmpty());
}

// One row of the quit rule: the state before quitting, the answer to a possible failure alert, and
// the two results expected.
struct QuitCase {
    const char* name;
    bool users;
    bool autoBackup;
    bool backedUpBefore;            // lastBackupAt set after the store was set up
    std::vector<ActivityKind> since;  // logged after that
    bool fails;
    // Without a value nothing is queued and the alert gets its default answer, which the
    // failsAlertClosed row expects to mean staying open.
    std::optional<QString> answer;  // to the failure alert
    // Kept apart from expectQuit because a quit without a backup is normal: signInsAndBackupsOnly
    // and failsQuitAnyway both expect false here and true there.
    bool expectBackup;
    bool expectQuit;
};

// A class of its own, because TEST_P needs the parameter interface while the TEST_F tests on the
// base fixture run without a parameter.
class QuitRuleTest : public BackupActionsTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitRuleTest, BacksUpOnlyWhenSomethingWorthItChanged) {
    const QuitCase& c = GetParam();
    start();
    if (c.users) setUp();
    AppSettings* s = settings();
    // Repeated from setUp(), which the row without users skips. The folder has to be there so that
    // an unexpected backup would land where the test looks.
    QDir().mkpath(folder());
    s->setBackupFolderPath(folder());
    s->setAutoBackupOnQuit(c.autoBackup);
    // Set after the store's own set-up and before the entries of the row, so that just those
    // entries count as later than the last backup.
    if (c.backedUpBefore) s->setLastBackupAt(QDateTime::currentDateTime());
    for (ActivityKind kind : c.since) logActivity(store(), kind, "Something", {}, nullptr);
    store().save();
    // Comes after the common settings and overrides them: the path is emptied and the default
    // folder blocked. folder() then stays empty, which agrees with expectBackup being false in
    // these rows.
    if (c.fails) {
        s->setBackupFolderPath({});
        store().save();
        blockDefaultFolder();
    }
    if (c.answer) alerts.answer(*c.answer);
    // Counted after all preparation, so the failing rows can show that a failed backup logs
    // nothing.
    const int entries = store().count<ActivityEntry>();

    EXPECT_EQ(BackupActions::backUpOnQuit(env()), c.expectQuit);
    const bool backedUp = filesIn(folder()).size() == 1;
    EXPECT_EQ(backedUp, c.expectBackup);
    if (c.fails) {
        ASSERT_EQ(alerts.messages(), QStringList{"The automatic backup didn't work"});
        const AlertRequest& asked = alerts.asked().first().request;
        EXPECT_EQ(asked.style, AlertStyle::warning);
        EXPECT_EQ(asked.buttons, (QStringList{"Don't Quit", "Quit Anyway"}));
        EXPECT_TRUE(asked.informativeText.endsWith(
            "\n\nQuit without a backup? Your data is safe on this computer either way; the backup is the copy you'd "
            "need if this computer failed."));
        EXPECT_EQ(store().count<ActivityEntry>(), entries);
    } else {
        EXPECT_TRUE(alerts.asked().isEmpty());
        EXPECT_TRUE(sounds.played().isEmpty());
    }
    if (c.expectBackup) {
        EXPECT_EQ(lastEntry()->summary(), "Backed up the store on quitting");
        // The backup on quitting is booked to the system and not to a user, unlike Back Up Now,
        // which carries the name of the user passed in.
        EXPECT_EQ(lastEntry()->userName(), "System");
        EXPECT_EQ(lastEntry()->details(), folder() + "/" + filesIn(folder()).first());
        // Its own entry does not make the next quit back up again.
        EXPECT_FALSE(BackupActions::hasChangesSinceLastBackup(env()));
    }
}

// The first two rows differ in one entry: sign-in and backup entries alone are not worth a backup,
// while a product entry in place of the backup entry is. The names become parts of the test names,
// where GoogleTest takes no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuitRuleTest,
    ::testing::Values(
        QuitCase{"signInsAndBackupsOnly", true, true, true, {ActivityKind::signIn, ActivityKind::backup}, false, {}, false, true},
        QuitCase{"aProductEdit", true, true, true, {ActivityKind::signIn, ActivityKind::product}, false, {}, true, true},
        QuitCase{"neverBackedUp", true, true, false, {}, false, {}, true, true},
        QuitCase{"noUsers", false, true, false, {ActivityKind::product}, false, {}, false, true},
        QuitCase{"switchedOff", true, false, false, {ActivityKind::product}, false, {}, false, true},
        QuitCase{"failsDontQuit", true, true, false, {}, true, QStringLiteral("Don't Quit"), false, false},
        QuitCase{"failsQuitAnyway", true, true, false, {}, true, QStringLiteral("Quit Anyway"), false, true},
        QuitCase{"failsAlertClosed", true, true, false, {}, true, {}, false, false}),
    [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

// Cancels first and chooses second, so one test shows that a cancelled panel leaves the setting
// and that a chosen folder is saved and logged.
TEST_F(BackupActionsTest, ChoosingAndShowingTheFolder) {
    start();
    User* admin = setUp();
    const QString chosen = shell.folder.file("USB/Backups");
    QDir().mkpath(chosen);
    panels.cancel();
    BackupActions::chooseFolder(*settings(), store(), admin);
    EXPECT_EQ(settings()->backupFolderPath(), folder());
    panels.choose(chosen);
    BackupActions::chooseFolder(*settings(), store(), admin);
    ASSERT_EQ(panels.openPanels().size(), 2);
    // The first panel is the cancelled one. It was opened while folder() was still the setting,
    // which is why that is the directory expected below.
    const OpenPanelRequest& asked = panels.openPanels().first();
    EXPECT_EQ(asked.title, "Choose Backup Folder");
    EXPECT_EQ(asked.prompt, "Use This Folder");
    EXPECT_TRUE(asked.chooseFolders);
    EXPECT_TRUE(asked.canCreateFolders);
    EXPECT_EQ(asked.directory, folder());
    EXPECT_EQ(settings()->backupFolderPath(), chosen);
    EXPECT_FALSE(store().hasChanges());
    EXPECT_EQ(lastEntry()->kind(), ActivityKind::settings);
    EXPECT_EQ(lastEntry()->summary(), "Changed the backup folder");
    EXPECT_EQ(lastEntry()->details(), chosen);
    EXPECT_EQ(lastEntry()->userName(), "Ama Owner");

    QDir(chosen).removeRecursively();
    BackupActions::showFolder(settings());  // unreachable now: the default folder, made when missing
    EXPECT_TRUE(QFileInfo(StoreBackupService::defaultFolder()).isDir());
    EXPECT_EQ(workspace.requests(),
              (QList<Workspace::Request>{{Workspace::Action::openFolder, StoreBackupService::defaultFolder()}}));
}

TEST_F(BackupActionsTest, RestoreAsksWithReturnOnCancel) {
    start();
    User* admin = setUp();
    // Made before the panel is scripted, since the panel hands back this path as the user's
    // choice.
    const QString offered = otherShopBackup("Harbour Shop");
    panels.choose(offered);
    BackupActions::restore(env(), admin);  // nothing queued: Return

    ASSERT_EQ(panels.openPanels().size(), 1);
    const OpenPanelRequest& panel = panels.openPanels().first();
    EXPECT_EQ(panel.title, "Restore from Backup");
    EXPECT_EQ(panel.prompt, "Restore");
    EXPECT_EQ(panel.types, QList<FileType>{FileType::backup});
    // The panel opens in the default folder, although setUp() pointed the backups at another one.
    EXPECT_EQ(panel.directory, StoreBackupService::defaultFolder());

    ASSERT_EQ(alerts.messages(), QStringList{"Restore \"Harbour Shop\"?"});
    const AskedAlert& asked = alerts.asked().first();
    EXPECT_EQ(asked.answer, "Cancel");
    EXPECT_EQ(asked.request.buttons, (QStringList{"Restore", "Cancel"}));
    // An index into the buttons above: 0 is Restore and 1 is Cancel, so pressing Return without
    // reading gives up the restore.
    EXPECT_EQ(asked.request.defaultButton, 1);
    // The date comes from the file itself, because the moment of the backup is not known to the
    // test in advance.
    const BackupInfo info = StoreBackupService::read(offered);
    EXPECT_EQ(asked.request.informativeText,
              "Backed up " + BackupActions::backupDateText(info.createdAt) +
                  " by version 1.5.0 — 0 product(s), 0 SKU(s), 0 stock movement(s).\n\nIt replaces the store open now. "
                  "That store is backed up first, and its files are kept, so nothing is lost. The app restarts; sign in "
                  "with the logins from the backup.");
    EXPECT_TRUE(filesIn(folder()).isEmpty());  // no safety backup
    EXPECT_FALSE(QFileInfo::exists(pending()));
    EXPECT_FALSE(shell.app->delegate().isRelaunching());
}

// Follows the whole order: question, backup of the open store, staging, relaunch. The open store
// is not replaced here; the offered one waits in the pending file for the next start.
TEST_F(BackupActionsTest, RestoreBacksUpFirstStagesAndRelaunches) {
    start();
    User* admin = setUp();
    panels.choose(otherShopBackup("Harbour Shop"));
    alerts.answer("Restore");
    BackupActions::restore(env(), admin);
    EXPECT_EQ(alerts.messages(), QStringList{"Restore \"Harbour Shop\"?"});  // the safety backup asks nothing
    ASSERT_EQ(filesIn(folder()).size(), 1);
    EXPECT_TRUE(filesIn(folder()).first().endsWith(" (before restore).vlxbackup"));
    EXPECT_EQ(lastEntry()->summary(), "Backed up the store");
    EXPECT_TRUE(settings()->lastBackupAt().has_value());
    ASSERT_TRUE(QFileInfo::exists(pending()));
    EXPECT_EQ(Store::open(pending(), Store::Options{true, {}})->first<AppSettings>()->businessName(), "Harbour Shop");
    EXPECT_TRUE(shell.app->delegate().isRelaunching());
    EXPECT_EQ(shell.files->count("backUpOnQuit"), 0);  // the relaunch skips the quit backup
    // Ending the application leads to exactly one new start.
    EXPECT_EQ(shell.endAndCountStarts(), 1);
}

// Neither setUp() nor a signed-in user here. A store without users has nothing to keep, so the
// question has a different ending and the restore goes straight to staging.
TEST_F(BackupActionsTest, RestoringIntoAStoreWithoutUsersNeedsNoSafetyBackup) {
    start();
    panels.choose(otherShopBackup("Harbour Shop"));
    alerts.answer("Restore");
    // Without setUp() no backup folder was chosen, so an unwanted backup would appear in the
    // default folder. Earlier files may lie there, hence the comparison with a listing.
    const QStringList before = filesIn(StoreBackupService::defaultFolder());
    BackupActions::restore(env(), nullptr);
    ASSERT_EQ(alerts.asked().size(), 1);
    EXPECT_TRUE(alerts.asked().first().request.informativeText.endsWith(
        "\n\nIt becomes this computer's store and the app restarts to open it. Sign in with the same usernames and "
        "passwords as before."));
    EXPECT_EQ(filesIn(StoreBackupService::defaultFolder()), before);
    EXPECT_TRUE(QFileInfo::exists(pending()));
    EXPECT_TRUE(shell.app->delegate().isRelaunching());
}

// The version is refused after the question and the safety backup, not before. One file therefore
// remains in folder(), although the open store stays as it was and nothing is staged.
TEST_F(BackupActionsTest, ANewerBackupIsRefusedAfterTheSafetyBackup) {
    start();
    User* admin = setUp();
    panels.choose(otherShopBackup("Harbour Shop", "2.0"));
    alerts.answer("Restore");
    BackupActions::restore(env(), admin);
    ASSERT_EQ(alerts.messages(), (QStringList{"Restore \"Harbour Shop\"?", "Restore from Backup"}));
    const AlertRequest& error = alerts.asked().at(1).request;
    EXPECT_EQ(error.style, AlertStyle::warning);
    EXPECT_EQ(error.buttons, QStringList{"OK"});
    EXPECT_EQ(error.informativeText, BackupError::madeByNewerVersion("2.0").message());
    EXPECT_EQ(filesIn(folder()).size(), 1);  // the safety backup stays
    EXPECT_FALSE(QFileInfo::exists(pending()));
    EXPECT_FALSE(shell.app->delegate().isRelaunching());
    EXPECT_EQ(store().first<AppSettings>()->businessName(), "Corner Mart");
}

// Two ways to stop early. A wrong file is refused before the question is asked; a failed safety
// backup comes after it and has to prevent the staging.
TEST_F(BackupActionsTest, AFileThatIsNoBackupOrAFailedSafetyBackupStopsTheRestore) {
    start();
    User* admin = setUp();
    const QString fake = shell.folder.file("Report.vlxbackup");
    QFile f(fake);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The extension fits a backup but the content does not, so the refusal has to come from
    // reading the file and not from its name.
    f.write("%PDF-1.4\n");
    f.close();
    panels.choose(fake);
    BackupActions::restore(env(), admin);
    ASSERT_EQ(alerts.messages(), QStringList{"Restore from Backup"});
    EXPECT_EQ(alerts.asked().first().request.informativeText, BackupError::notABackup().message());

    // The safety backup fails: its own alert, and no restore.
    alerts.clear();
    settings()->setBackupFolderPath({});
    store().save();
    blockDefaultFolder();
    panels.choose(otherShopBackup("Harbour Shop"));
    // One answer for two alerts: it goes to the question, and the failure alert that follows takes
    // its default.
    alerts.answer("Restore");
    BackupActions::restore(env(), admin);
    EXPECT_EQ(alerts.messages(), (QStringList{"Restore \"Harbour Shop\"?", "Backup failed"}));
    EXPECT_FALSE(QFileInfo::exists(pending()));
    EXPECT_FALSE(shell.app->delegate().isRelaunching());
}

// 14:05:09 on 31 January 2025 becomes "31 Jan 2025 14:05": the month is shortened and the seconds
// are dropped. The British locale is set because the order of the parts depends on it.
TEST(BackupDateTextTest, AbbreviatedDateAndShortTimeInTheUsersLocale) {
    // A default-constructed QLocale is a copy of the current default. EXPECT does not leave the
    // test on a mismatch, so the last line puts the locale back either way.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(BackupActions::backupDateText(QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9), Qt::UTC)), "31 Jan 2025 14:05");
    QLocale::setDefault(saved);
}

} // namespace
