// Backups under hostile conditions, through real files: who may back up, what a backup tells while it
// works and keeps private, files offered for a restore that are not regular files, crafted manifests, a
// disk too small for the store, and what killed backups leave behind (swept at the next start).
#include "services/StoreBackupService.h"

#include "models/Models.h"
#include "models/Store.h"
#include "services/ActivityLog.h"
#include "services/StoreFiles.h"
#include "services/StoreSetup.h"
#include "support/TestSupport.h"
#include "utilities/ZipArchive.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vl;
namespace Backup = vl::StoreBackupService;
using Backup::BackupStage;

namespace {

using vltest::writeFile;

// One moment for the backups made in this process, so that they don't depend on the clock. The
// helper process further down uses the current time instead.
const QDateTime kNow(QDate(2025, 1, 31), QTime(14, 5, 9));

// Hidden and system entries are included so that dot files, pipes and broken links would show up
// as leftovers too. Sorting by name lets the result be compared with a written list.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Uses lstat, so a link reports its own mode. On failure the result is mode_t(-1), which no mode
// masked with 07777 can equal, so a missing file fails the comparison.
mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

// Sets the last change of a file or folder (not of what a link names) that many seconds back.
void age(const QString& path, int seconds) {
    const timespec when{::time(nullptr) - seconds, 0};
    const timespec times[2] = {when, when};
    // An ASSERT leaves only this helper. The calling test runs on with the failure recorded.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0) << path.toStdString();
}

// Words enough that the store's copy is deflated in several blocks.
void fill(Store& store, int entries) {
    // A fixed seed gives the same text on each run, so the size of the store doesn't vary between
    // runs.
    std::mt19937 rng(11);
    static const char* words[] = {"rice ", "sugar ", "palm oil ", "soap ", "milk ", "salt ", "tea ", "bread "};
    for (int i = 0; i < entries; ++i) {
        // Each entry gets at least 20,000 characters, so 300 entries make about 6 MB. The random
        // numbers between the words keep the text from shrinking to almost nothing when
        // compressed.
        QString details;
        while (details.size() < 20000) details += QString::fromLatin1(words[rng() % 8]) + QString::number(rng() % 1000);
        logActivity(store, ActivityKind::settings, QStringLiteral("Counted the shelf"), details, nullptr);
    }
    store.save();
}

// TMPDIR pointed at a folder of the test's own while it lives, so that what a backup leaves is seen.
class PrivateTemp {
public:
    // The old value is read in the initializer list, before the body replaces it. TMPDIR belongs
    // to the whole process, so two of these must not overlap unless they are nested.
    explicit PrivateTemp(const QString& path) : path_(path), saved_(qgetenv("TMPDIR")) {
        QDir().mkpath(path);
        qputenv("TMPDIR", QFile::encodeName(path));
    }
    ~PrivateTemp() {
        // qgetenv gives a null array for a variable that was not set and an empty one for a
        // variable set to nothing, so isNull() restores either state exactly.
        if (saved_.isNull()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", saved_);
    }
    const QString& path() const { return path_; }

private:
    QString path_;
    QByteArray saved_;
};

class StoreBackupSafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = Store::open(storePath());
        admin = StoreSetup::create(*store, "Corner Mart", "Ama Owner", "owner", "secret1");
    }
    QString storePath() const { return dir.file("Store/inventory.store"); }
    QString backups() const { return dir.file("Backups"); }
    User* addUser(const char* username, UserRole role) {
        User* user = store->create<User>(QString::fromLatin1(username), QString::fromLatin1(username), role);
        store->insert(user);
        store->save();
        return user;
    }
    // A backup of this store whose manifest is the given one.
    QString withManifest(const QString& name, const QJsonObject& manifest) {
        // Starts from a real backup and keeps its store.sqlite, so that a refusal can only be
        // about the manifest. The real file is removed afterwards and the crafted one lies outside
        // the backup folder.
        const QString real = Backup::createBackup(*store, admin, backups(), kNow, std::nullopt);
        const QString path = dir.file(name);
        ZipArchive::write({{"store.sqlite", *ZipArchive::read("store.sqlite", real)}, {"manifest.json", QJsonDocument(manifest).toJson()}}, path);
        QFile::remove(real);
        return path;
    }

    vltest::TempFolder dir;
    // The order of these members matters. The path comes from `dir`, which must therefore be built
    // first, and on the way out the store closes before TMPDIR is put back and before the folder
    // goes.
    PrivateTemp temp{dir.file("tmp")};
    std::unique_ptr<Store> store;
    User* admin = nullptr;
};

TEST_F(StoreBackupSafetyTest, OnlyAnAdminMayBackUpAndARefusalWritesNothing) {
    const struct {
        const char* name;
        User* user;
    } refused[] = {
        {"a clerk", addUser("kofi", UserRole::clerk)},
        {"a manager", addUser("efua", UserRole::manager)},
        {"nobody", nullptr},
    };
    for (const auto& c : refused) {
        try {
            Backup::createBackup(*store, c.user, backups(), kNow, std::nullopt);
            ADD_FAILURE() << c.name << " backed up";
        } catch (const BackupError& e) {
            EXPECT_EQ(e, BackupError::notAllowed()) << c.name;
            EXPECT_EQ(e.message(), "Only an admin can back up or restore the store.") << c.name;
        }
        // Not even the backup folder may be made for a refused user. It does not exist until the
        // admin's backup below creates it, so its absence shows that the check comes before any
        // work on disk.
        EXPECT_FALSE(QFileInfo::exists(backups())) << c.name;
        EXPECT_TRUE(entriesOf(temp.path()).isEmpty()) << c.name;
    }
    // The same store and folder work for the admin, which shows that the refusals above were about
    // the user and nothing else.
    const QString file = Backup::createBackup(*store, admin, backups(), kNow, std::nullopt);
    EXPECT_EQ(entriesOf(backups()), QStringList{QFileInfo(file).fileName()});
    EXPECT_EQ(Backup::read(file).businessName, "Corner Mart");
}

TEST_F(StoreBackupSafetyTest, ABackupTellsWhereItIsAndKeepsItsCopyPrivateWhileItWorks) {
    fill(*store, 300);  // about 6 MB of store: several blocks to deflate
    std::vector<std::pair<BackupStage, double>> told;
    int looked = 0;
    // Preparing and writing are separate steps here so that the progress callback can look at the
    // disk in the middle of the work.
    const QString file = Backup::writeBackup(Backup::prepareBackup(*store, admin, backups(), kNow, std::nullopt),
                                             [&](BackupStage stage, double f) {
        told.emplace_back(stage, f);
        // Looks around once, at the first compressing report, and returns at once from the later
        // ones. `looked` counts compressing reports alone, because the test before it ends the
        // condition for other stages.
        if (stage != BackupStage::compressing || looked++ > 0) return;
        // Meanwhile: one folder of ours in the temporary folder, private and locked, and the copy in it private.
        const QStringList inTemp = entriesOf(temp.path());
        // A failed ASSERT in here ends this one callback, not the test, and the backup carries on.
        ASSERT_EQ(inTemp.size(), 1);
        const QString folder = temp.path() + "/" + inTemp.front();
        EXPECT_TRUE(inTemp.front().startsWith("vlx-backup-"));
        EXPECT_EQ(modeOf(folder), mode_t(0700));
        const QStringList inFolder = entriesOf(folder);
        ASSERT_EQ(inFolder.size(), 1);
        EXPECT_EQ(modeOf(folder + "/" + inFolder.front()), mode_t(0600));
        // flock belongs to the open file description, not to the process. Opening the folder again
        // therefore makes a rival to the backup's own lock, although both are in the same process,
        // and the non-blocking attempt has to fail.
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "a sweep cannot take it";
        ::close(fd);
        // The partial file is being written, and locked too.
        const QStringList partial = QDir(backups()).entryList({"*.partial"}, QDir::Files);
        ASSERT_EQ(partial.size(), 1);
        const int pfd = ::open(QFile::encodeName(backups() + "/" + partial.front()).constData(), O_RDONLY);
        EXPECT_NE(::flock(pfd, LOCK_EX | LOCK_NB), 0);
        ::close(pfd);
    });
    // Without a compressing report the checks in the callback would never have run, and the test
    // would pass without having looked.
    EXPECT_GT(looked, 0);
    // Copying, then compressing, each rising to its end.
    ASSERT_GE(told.size(), 4u);
    EXPECT_EQ(told.front(), std::make_pair(BackupStage::copying, 0.0));
    const auto firstCompressing = std::find_if(told.begin(), told.end(), [](const auto& t) { return t.first == BackupStage::compressing; });
    ASSERT_NE(firstCompressing, told.end());
    // The report just before the first compressing one must be copying at exactly 1.0, so the
    // first stage is told to its end before the next begins.
    EXPECT_EQ(*(firstCompressing - 1), std::make_pair(BackupStage::copying, 1.0));
    EXPECT_TRUE(std::all_of(firstCompressing, told.end(), [](const auto& t) { return t.first == BackupStage::compressing; }));
    for (auto it = told.begin() + 1; it != told.end(); ++it) {
        // Only neighbours of the same stage are compared, because the fraction may fall back when
        // copying at 1.0 gives way to compressing.
        if (it->first == (it - 1)->first) {
            EXPECT_GE(it->second, (it - 1)->second);
        }
    }
    EXPECT_EQ(told.back(), std::make_pair(BackupStage::compressing, 1.0));
    // After: nothing in the temporary folder, no partial file, the backup private.
    EXPECT_TRUE(entriesOf(temp.path()).isEmpty());
    EXPECT_EQ(entriesOf(backups()), QStringList{QFileInfo(file).fileName()});
    EXPECT_EQ(modeOf(file), mode_t(0600));

    // Reading and staging it tell their stages too, and the staged copy is the store.
    std::vector<std::pair<BackupStage, double>> read;
    Backup::read(file, [&](BackupStage stage, double f) { read.emplace_back(stage, f); });
    // Reading tells just its start and its end, with nothing in between.
    EXPECT_EQ(read, (std::vector<std::pair<BackupStage, double>>{{BackupStage::reading, 0.0}, {BackupStage::reading, 1.0}}));
    std::vector<double> unpacking;
    // Staging goes through other stages as well, so the unpacking reports are picked out before
    // the last one is checked.
    Backup::stageRestore({file, storePath()}, [&](BackupStage stage, double f) {
        if (stage == BackupStage::unpacking) unpacking.push_back(f);
    });
    ASSERT_FALSE(unpacking.empty());
    EXPECT_EQ(unpacking.back(), 1.0);
    // The staged copy waits beside the store under this name. It is opened read-only, so looking
    // at it doesn't change it.
    auto staged = Store::open(dir.file("Store/restore-pending.store"), Store::Options{true, {}});
    EXPECT_EQ(staged->count<ActivityEntry>(), store->count<ActivityEntry>());
}

TEST_F(StoreBackupSafetyTest, AFileThatIsNotARegularFileIsRefusedAtOnceWithASentence) {
    const QString fifo = dir.file("x.vlxbackup");
    // Opening a pipe for reading blocks until somebody opens it for writing, and nobody does here.
    // The kind of file has to be found out without such an open.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The link's target decides: the sentence expected calls it a device. Reading /dev/zero would
    // never reach an end.
    ASSERT_TRUE(QFile::link("/dev/zero", dir.file("zero.vlxbackup")));
    ASSERT_TRUE(QDir().mkpath(dir.file("folder.vlxbackup")));
    const struct {
        const char* name;
        const char* sentence;
    } cases[] = {
        {"x.vlxbackup", "Couldn't restore the backup: the item \"x.vlxbackup\" couldn't be opened because it's a pipe, not a file."},
        {"zero.vlxbackup", "Couldn't restore the backup: the item \"zero.vlxbackup\" couldn't be opened because it's a device, not a file."},
        {"folder.vlxbackup", "Couldn't restore the backup: the item \"folder.vlxbackup\" couldn't be opened because it's a folder, not "
                             "a file."},
    };
    for (const auto& c : cases) {
        // Reading a backup and staging a restore are separate ways in, and both must refuse with
        // the same sentence.
        for (const bool staging : {false, true}) {
            // On a thread of its own: a read that blocked on the pipe would fail here instead of hanging.
            auto done = std::async(std::launch::async, [&]() -> QString {
                try {
                    if (staging) Backup::stageRestore({dir.file(c.name), storePath()});
                    else Backup::read(dir.file(c.name));
                } catch (const BackupError& e) {
                    return e.message();
                }
                // Empty when nothing was thrown, which then fails the comparison with the expected
                // sentence.
                return QString();
            });
            if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
                ADD_FAILURE() << c.name << " blocked";
                // Opening the write end lets a reader stuck on the pipe go on, and closing it
                // gives that reader the end of the file. Otherwise done.get() below would wait for
                // ever. With O_NONBLOCK the open fails instead of waiting when nobody is reading,
                // hence the check of fd.
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            }
            EXPECT_EQ(done.get(), QString::fromUtf8(c.sentence)) << c.name << (staging ? " (staging)" : "");
        }
    }
    EXPECT_FALSE(QFileInfo::exists(dir.file("Store/restore-pending.store")));
}

TEST_F(StoreBackupSafetyTest, ManifestsWithCountsOrTextsBeyondWhatWeWriteAreRefusedAsDamaged) {
    // A real manifest, read and encoded again, is the base of the table, so the keys and remaining
    // values are the ones the service writes.
    const QJsonObject good = QJsonDocument::fromJson(Backup::encodeManifest(
        Backup::read(Backup::createBackup(*store, admin, backups(), kNow, std::nullopt)))).object();
    // Works on a copy and replaces one key, so each crafted manifest differs from the accepted one
    // in a single value.
    auto with = [&](const char* key, const QJsonValue& v) {
        QJsonObject o = good;
        o.insert(key, v);
        return o;
    };
    // The edges are tried from both sides: 2147483647 movements pass and 2147483648 do not, a name
    // of 32767 characters passes and one of 32768 does not. The accepted name uses a character of
    // three bytes in UTF-8, so it takes 98301 bytes, which shows that the limit counts characters
    // rather than bytes. The refused version, schema and platform are 65 characters each: 2 + 63,
    // 65 and 5 + 60.
    const struct {
        const char* name;
        QJsonObject manifest;
        bool accepted;
    } cases[] = {
        {"as written", good, true},
        {"the largest counts", with("MovementCount", 2147483647.0), true},
        {"the longest business name", with("BusinessName", QString(32767, QChar(0x20B5))), true},
        {"a negative product count", with("ProductCount", -1), false},
        {"a negative variant count", with("VariantCount", -5), false},
        {"a count beyond 32 bits", with("MovementCount", 2147483648.0), false},
        {"an absurd count", with("ProductCount", 1e15), false},
        {"a business name too long", with("BusinessName", QString(32768, 'x')), false},
        {"a version too long", with("AppVersion", "1." + QString(63, '0')), false},
        {"a schema too long", with("SchemaVersion", QString(65, 's')), false},
        {"a platform too long", with("Platform", "macOS" + QString(60, ' ')), false},
    };
    for (const auto& c : cases) {
        const QString path = withManifest("crafted.vlxbackup", c.manifest);
        try {
            Backup::read(path);
            EXPECT_TRUE(c.accepted) << c.name;
        } catch (const BackupError& e) {
            EXPECT_FALSE(c.accepted) << c.name;
            // The damage is reported in general terms, whichever value was out of range.
            EXPECT_EQ(e, BackupError::notABackup()) << c.name << ": " << e.message().toStdString();
        }
    }
}

TEST_F(StoreBackupSafetyTest, AStoreLargerThanTheFreeSpaceIsRefusedBeforeUnpacking) {
    const QString file = Backup::createBackup(*store, admin, backups(), kNow, std::nullopt);
    // The size of the unpacked store, not of the archive. Only the first tells how much room a
    // restore needs, as the compressed file may be far smaller.
    const qint64 size = qint64(ZipArchive::read("store.sqlite", file)->size());
    // Half the unpacked size is too little however large the store happens to be.
    const ZipArchive::FreeSpaceScript disk(size / 2);
    try {
        Backup::stageRestore({file, storePath()});
        FAIL() << "staged onto a full disk";
    } catch (const BackupError& e) {
        EXPECT_EQ(e.kind(), BackupError::Kind::couldNotRestore);
        // Only the beginning is compared, because the rest of the sentence depends on the size of
        // the store.
        EXPECT_TRUE(e.message().startsWith("Couldn't restore the backup: there isn't enough free space on the disk: unpacking needs "))
            << e.message().toStdString();
    }
    // The refusal has to come before the staged file is made, or a later start could find half a
    // store waiting.
    EXPECT_FALSE(QFileInfo::exists(dir.file("Store/restore-pending.store")));
}

TEST_F(StoreBackupSafetyTest, LeftoversOfKilledBackupsAreSweptAndLiveOnesLeftAlone) {
    const QString t = temp.path() + "/";
    const QString b = backups() + "/";
    QDir().mkpath(backups());
    // Left by a backup killed in an earlier run: removed.
    QDir().mkpath(t + "vlx-backup-Ab12Cd");
    writeFile(t + "vlx-backup-Ab12Cd/vlx-backup-0F1E2D3C-0000-4000-8000-000000000000.sqlite", "a copy of the store");
    // Comes after the file is written into the folder, because adding an entry sets the folder's
    // own time to now.
    age(t + "vlx-backup-Ab12Cd", 3600);
    writeFile(t + "vlx-backup-11111111-2222-4333-8444-555555555555.sqlite", "an older version's loose copy");
    age(t + "vlx-backup-11111111-2222-4333-8444-555555555555.sqlite", 3600);
    writeFile(b + "Corner Mart 2025-01-31 1405.vlxbackup.partial", "half an archive");
    age(b + "Corner Mart 2025-01-31 1405.vlxbackup.partial", 3600);
    // In use by a backup running now, elsewhere: kept.
    QDir().mkpath(t + "vlx-backup-Running");
    age(t + "vlx-backup-Running", 3600);
    // This descriptor plays the running backup and holds the lock until it is closed further down.
    // The folder has been aged an hour, so its age would allow removal and the lock alone protects
    // it.
    const int folderLock = ::open(QFile::encodeName(t + "vlx-backup-Running").constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(folderLock, LOCK_EX | LOCK_NB), 0);
    writeFile(b + "Corner Mart 2025-01-31 1406.vlxbackup.partial", "being written");
    age(b + "Corner Mart 2025-01-31 1406.vlxbackup.partial", 3600);
    // The partial file is the same case in the backup folder: an hour old, with its lock held
    // through this descriptor.
    const int fileLock = ::open(QFile::encodeName(b + "Corner Mart 2025-01-31 1406.vlxbackup.partial").constData(), O_RDONLY);
    ASSERT_EQ(::flock(fileLock, LOCK_EX | LOCK_NB), 0);
    // Made a moment ago by a backup that may not have taken its lock yet: kept.
    QDir().mkpath(t + "vlx-backup-JustNow");
    writeFile(b + "Corner Mart 2025-01-31 1407.vlxbackup.partial", "just begun");
    // Not ours to touch: a link (not followed, its target stays), a name of someone else's, a backup.
    QDir().mkpath(dir.file("elsewhere"));
    writeFile(dir.file("elsewhere/keep.txt"), "keep");
    ASSERT_TRUE(QFile::link(dir.file("elsewhere"), t + "vlx-backup-Link"));
    writeFile(t + "other-program.tmp", "x");
    // Aged like the leftovers, so that the name is what keeps it. The finished backup below is
    // aged for the same reason.
    age(t + "other-program.tmp", 3600);
    writeFile(b + "Corner Mart 2025-01-30 0900.vlxbackup", "a finished backup");
    age(b + "Corner Mart 2025-01-30 0900.vlxbackup", 3600);
    // Another user's leftover (only root can make one here).
    const bool root = ::geteuid() == 0;
    // Giving a folder to another user takes root. For other accounts the case is left out here and
    // in the expected list as well.
    if (root) {
        QDir().mkpath(t + "vlx-backup-Theirs");
        ASSERT_EQ(::chown(QFile::encodeName(t + "vlx-backup-Theirs").constData(), 65534, 65534), 0);
        age(t + "vlx-backup-Theirs", 3600);
    }

    // One call sweeps two places: the temporary folder and the backup folder it is given.
    Backup::removeLeftovers(backups());

    QStringList keptInTemp{"other-program.tmp", "vlx-backup-JustNow", "vlx-backup-Link", "vlx-backup-Running"};
    if (root) keptInTemp << "vlx-backup-Theirs";
    keptInTemp.sort();
    EXPECT_EQ(entriesOf(temp.path()), keptInTemp);
    // Of the three partial files the one of 1405 is gone, being old and unlocked. The one of 1406
    // stays for its lock and the one of 1407 for its age.
    EXPECT_EQ(entriesOf(backups()), (QStringList{"Corner Mart 2025-01-30 0900.vlxbackup", "Corner Mart 2025-01-31 1406.vlxbackup.partial",
                                                 "Corner Mart 2025-01-31 1407.vlxbackup.partial"}));
    EXPECT_TRUE(QFileInfo::exists(dir.file("elsewhere/keep.txt")));

    // Once their writers have gone (the locks are let go), the next backup sweeps them first.
    ::close(folderLock);
    ::close(fileLock);
    const QString made = Backup::createBackup(*store, admin, backups(), kNow, std::nullopt);
    // Only the folder whose lock was let go leaves the list. JustNow is still young, and the
    // others are kept for the same reasons as before.
    keptInTemp.removeAll("vlx-backup-Running");
    EXPECT_EQ(entriesOf(temp.path()), keptInTemp);
    // The partial file of 1406 is gone now that its lock is released, and the new backup stands in
    // its place in the sorted list.
    EXPECT_EQ(entriesOf(backups()), (QStringList{"Corner Mart 2025-01-30 0900.vlxbackup", QFileInfo(made).fileName(),
                                                 "Corner Mart 2025-01-31 1407.vlxbackup.partial"}));
}

// ---- Killed backups -------------------------------------------------------------------------------
// The test program run again as a helper: "backup" makes backups of the store until it is killed,
// "sweep" opens the store as a start does and sweeps.

const char* const kChildMode = "VL_BACKUP_CHILD_MODE";
const char* const kChildStore = "VL_BACKUP_CHILD_STORE";

// The DISABLED_ prefix keeps this out of ordinary runs, where it would find no store named in the
// environment. The kill test starts it by name, with the flag that runs disabled tests.
TEST(StoreBackupKillHelper, DISABLED_Child) {
    const QString mode = qEnvironmentVariable(kChildMode);
    auto store = Store::open(qEnvironmentVariable(kChildStore));
    if (mode == "sweep") {
        // Gets the store instead of a folder. The parent process has saved the backup folder in
        // this store's AppSettings.
        Backup::removeLeftovers(*store);
        return;
    }
    // Has to be the admin, since createBackup refuses other roles and the helper would end without
    // making a backup.
    const User* admin = store->first<User>();
    std::fprintf(stdout, "ready\n");
    // Output to a pipe is held in a buffer until it is full, so without the flush the parent would
    // wait for a line already printed.
    std::fflush(stdout);
    // No way out but the parent's kill or an exception from createBackup.
    for (;;) {
        const QString file = Backup::createBackup(*store, admin, store->first<AppSettings>()->backupFolderPath(),
                                                  QDateTime::currentDateTime(), std::nullopt);
        std::fprintf(stdout, "made %s\n", qPrintable(file));
        std::fflush(stdout);
    }
}

TEST_F(StoreBackupSafetyTest, AKilledBackupLeavesNothingBehindOnceTheNextStartHasSwept) {
    fill(*store, 250);
    // Saved in the store because the helper runs as a separate process and takes the folder from
    // there.
    store->first<AppSettings>()->setBackupFolderPath(backups());
    store->save();
    // Closes the store here, so that the helper processes have the file to themselves.
    store.reset();
    // Four kills unless the variable holds a number above zero. An unset or unreadable value
    // counts as 0 and so gives four as well.
    const int kills = qEnvironmentVariableIntValue("VL_BACKUP_KILLS") > 0 ? qEnvironmentVariableIntValue("VL_BACKUP_KILLS") : 4;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", temp.path());
    env.insert(kChildStore, storePath());
    auto helper = [&](const char* mode) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment e = env;
        e.insert(kChildMode, mode);
        p->setProcessEnvironment(e);
        // Starts this same test program again, limited to the helper test. The mode and the
        // store's path travel in the environment.
        p->start(QCoreApplication::applicationFilePath(),
                 {"--gtest_also_run_disabled_tests", "--gtest_filter=StoreBackupKillHelper.DISABLED_Child"});
        return p;
    };
    // Skips other lines, such as those the test framework prints, until one starts with the
    // prefix. Lines already received are used up before it waits for more. It gives false after a
    // minute, or earlier when the helper ends.
    auto waitForLine = [](QProcess& p, const QByteArray& prefix) {
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            while (p.canReadLine()) {
                if (p.readLine().startsWith(prefix)) return true;
            }
            // At least 1 ms is passed even when the deadline has just run out, and the wait is
            // given what is left of the minute, not a new minute each time.
            if (!p.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) break;
        }
        return false;
    };

    // Seeded from the clock, so each run of the test kills at other moments. A failure may
    // therefore need several runs to show again.
    std::mt19937 rng(unsigned(std::chrono::steady_clock::now().time_since_epoch().count()));
    qint64 oneBackupMs = 0;
    int survived = 0;
    int lost = 0;
    int leftBehind = 0;
    for (int i = 0; i < kills; ++i) {
        auto child = helper("backup");
        ASSERT_TRUE(waitForLine(*child, "ready"));
        const auto started = std::chrono::steady_clock::now();
        if (oneBackupMs == 0) {
            // The first run learns how long one backup takes; later ones are killed anywhere within two.
            ASSERT_TRUE(waitForLine(*child, "made "));
            // At least 1, so that the remainder below is never taken by zero.
            oneBackupMs = std::max<qint64>(1, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - started).count());
        }
        // If one backup takes 200 ms, the wait is between 0 and 399 ms, which can land in the
        // helper's first backup, its second, or between the two. SIGKILL can't be caught, so the
        // helper gets no chance to tidy up.
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % uint64_t(2 * oneBackupMs)));
        ::kill(pid_t(child->processId()), SIGKILL);
        // The system lets go of the helper's locks when the process ends. Sweeping before that
        // could find the leftovers still locked and keep them.
        child->waitForFinished();

        // Counted but not required, since a kill that falls between two backups may leave nothing.
        const bool leftSomething = !QDir(temp.path()).entryList({"vlx-backup-*"}, QDir::AllEntries | QDir::Hidden).isEmpty() ||
                                   !QDir(backups()).entryList({"*.partial"}, QDir::Files).isEmpty();
        if (leftSomething) ++leftBehind;
        // The sweep runs in a new process that opens the killed helper's store, as the next start
        // would. This also shows that the store still opens after the kill.
        auto sweep = helper("sweep");
        ASSERT_TRUE(sweep->waitForFinished(60000));
        ASSERT_EQ(sweep->exitCode(), 0) << sweep->readAllStandardError().toStdString();
        // (A killed helper also leaves the home the test harness made it, which is no copy of ours.)
        const QStringList leftInTemp = QDir(temp.path()).entryList({"vlx-backup-*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
        const QStringList partials = QDir(backups()).entryList({"*.partial"}, QDir::Files);
        bool whole = true;
        // The pattern must match the end of the name, so partial files are not in this list.
        // Backups finished in earlier turns are read again each time.
        for (const QString& name : QDir(backups()).entryList({"*.vlxbackup"}, QDir::Files)) {
            try {
                Backup::read(backups() + "/" + name);
                // Reading alone may not touch the whole store in the archive, so the copy is
                // unpacked in full as well. The same target is used for each backup.
                ZipArchive::extract("store.sqlite", backups() + "/" + name, dir.file("check.store"));
            } catch (const std::exception&) {
                whole = false;
                ADD_FAILURE() << name.toStdString() << " is not whole";
            }
        }
        // Not fatal, so the remaining kills are still tried and the totals at the end cover them.
        EXPECT_TRUE(leftInTemp.isEmpty()) << "kill " << i << ": " << leftInTemp.join(", ").toStdString();
        EXPECT_TRUE(partials.isEmpty()) << "kill " << i << ": " << partials.join(", ").toStdString();
        if (leftInTemp.isEmpty() && partials.isEmpty() && whole) ++survived;
        if (!whole) ++lost;
    }
    // The second figure tells how much the run has proved: at 0 no kill left anything behind, and
    // the sweeps had nothing to remove.
    std::fprintf(stderr, "kills tried %d, left a copy or partial file before the sweep %d, survived %d, lost %d (one backup %lld ms)\n",
                 kills, leftBehind, survived, lost, oneBackupMs);
}

} // namespace
