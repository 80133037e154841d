#pragma once
// Backups of the whole store: one ".vlxbackup" file, a ZIP archive with exactly two members in this
// order, "store.sqlite" (a self-contained copy of the database made with VACUUM INTO) and
// "manifest.json" (a BackupInfo). The service writes one from the open store, reads and checks one
// before anything is restored, stages a restore beside the store and applies it at the next launch.
//
// The format is a promise to every later version: the layout, the members, the manifest's keys and
// literal values (version, schema and platform texts included) and the file names stay as they are.
#include "utilities/AppError.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vl {

class Store;
class User;

// The manifest.
struct BackupInfo {
    QString app;
    QString businessName;
    QDateTime createdAt;  // UTC, whole seconds
    QString appVersion;
    QString schemaVersion;
    qint64 productCount = 0;
    qint64 variantCount = 0;
    qint64 movementCount = 0;
    QString platform;
    friend bool operator==(const BackupInfo&, const BackupInfo&) = default;
};

// The failures of backing up and restoring; message() is the sentence shown to the user.
class BackupError : public AppError {
public:
    enum class Kind : uint8_t { madeByNewerVersion, couldNotSave, couldNotRestore, notABackup, posBackup, madeOnWindows, notAllowed };

    static BackupError madeByNewerVersion(const QString& version);
    static BackupError couldNotSave(const QString& folder, const QString& reason);
    static BackupError couldNotRestore(const QString& message);
    static BackupError notABackup();
    static BackupError posBackup();
    static BackupError madeOnWindows();
    static BackupError notAllowed();

    Kind kind() const { return kind_; }
    // The version, the folder and reason, or the message the error was made with; empty for the rest.
    const QString& first() const { return first_; }
    const QString& second() const { return second_; }
    friend bool operator==(const BackupError& a, const BackupError& b) {
        return a.kind_ == b.kind_ && a.first_ == b.first_ && a.second_ == b.second_;
    }

private:
    BackupError(Kind kind, QString message, QString first = {}, QString second = {})
        : AppError(std::move(message)), kind_(kind), first_(std::move(first)), second_(std::move(second)) {}
    Kind kind_;
    QString first_;
    QString second_;
};

namespace StoreBackupService {

inline const QString kAppName = QStringLiteral("Velmora Inventory Manager");
// The version this program writes into its backups and compares a restored one with.
inline const QString kAppVersion = QStringLiteral("1.5.0");
inline const QString kSchemaVersion = QStringLiteral("swiftdata-1");
inline const QString kPlatform = QStringLiteral("macOS");
inline const QString kStoreMember = QStringLiteral("store.sqlite");
inline const QString kManifestMember = QStringLiteral("manifest.json");
inline const QString kPendingName = QStringLiteral("restore-pending.store");
// Where a staging writes and checks the database before it takes the pending name.
inline const QString kStagingName = QStringLiteral("restore-staging.store");
// Written before the first file moves at launch, with the name of the "Replaced …" folder: a launch
// cut short part-way is finished into that same folder by the next one.
inline const QString kMoveJournalName = QStringLiteral("restore-pending.moving");
// A manifest is a few hundred bytes; a larger one is not read at all.
inline constexpr qint64 kMaxManifestBytes = qint64(1) << 20;

// What a long backup or restore step is doing, for the sheet that shows it.
enum class BackupStage : uint8_t { copying, compressing, reading, unpacking, checking };
// Told on the thread doing the work, from time to time, with the fraction (0 to 1) of the stage done.
// It must not throw, and touches no record and no widget (a sheet posts it to its own thread).
using BackupProgress = std::function<void(BackupStage stage, double fraction)>;

// What writing a backup needs of the open store, taken on the store's thread, so that writeBackup can
// run on any thread without touching a record.
struct BackupJob {
    QString storePath;
    QString folder;
    QDateTime now;
    std::optional<QString> note;
    BackupInfo info;
};

// What staging a restore needs, checked on the store's thread.
struct RestoreJob {
    QString backupPath;
    QString storePath;
};

// "Velmora Inventory Manager Backups" in the user's Documents folder; not created.
QString defaultFolder();

// On the store's thread: refuses a user who may not back up (notAllowed, nothing written), saves what
// is pending and takes the manifest's figures. Throws BackupError only.
BackupJob prepareBackup(Store& store, const User* by, const QString& folder, const QDateTime& now,
                        const std::optional<QString>& note);
// On any thread: writes a new backup of the job's store into its folder and returns its path; now
// stamps the manifest and the name, the note (when given) goes into the name. Throws BackupError only.
QString writeBackup(const BackupJob& job, const BackupProgress& progress = {});
// The backup the program makes by itself when quitting: no user asks for it, so none is checked.
BackupJob prepareAutomaticBackup(Store& store, const QString& folder, const QDateTime& now);
// Both on the store's thread.
QString createBackup(Store& store, const User* by, const QString& folder, const QDateTime& now,
                     const std::optional<QString>& note);

// Checks that the file is a backup of this program that this computer can restore, and returns its
// manifest. Throws BackupError only (couldNotRestore, notABackup, posBackup, madeOnWindows).
// Any thread.
BackupInfo read(const QString& path, const BackupProgress& progress = {});

// The checks of read() on the archive's member names and its manifest's bytes (nothing when there is
// no manifest member). Throws BackupError.
BackupInfo checkManifest(const QStringList& memberNames, const std::optional<QByteArray>& manifest);

// The manifest's JSON: UTF-8, indented, keys sorted.
QByteArray encodeManifest(const BackupInfo& info);

// Whether the file begins with the 16 bytes of the SQLite 3 header.
bool isSQLiteFile(const QString& path);

// Succeeds when the file is a store of this program that passes SQLite's integrity check and holds at
// least one settings record and one user; throws BackupError::notABackup otherwise. The file is opened
// read-only through the store's own refusal of foreign files.
void verifyStore(const QString& path);

// The name of a backup: the business name made safe for a file name, the time as "yyyy-MM-dd HHmm",
// the note in round brackets, ".vlxbackup".
QString fileName(const QString& businessName, const QDateTime& at, const std::optional<QString>& note);

// The proposed path when nothing is there, else the first free "… (2).vlxbackup", "… (3).vlxbackup", ….
QString uniquePath(const QString& proposed);

// Copies the database at source into destination (which must not exist) with VACUUM INTO, on a
// connection of its own. Throws BackupError::couldNotSave naming destination's folder.
void vacuum(const QString& source, const QString& destination);

// On the store's thread: refuses (notAllowed) a user who may not restore, unless the store holds no
// user at all (the first-run screen restores before anyone exists).
RestoreJob prepareRestore(Store& store, const User* by, const QString& backupPath, const QString& storePath);
// On any thread: checks the backup and unpacks its database beside the job's store, discarding an
// earlier staged restore first. The database is written and checked under a name of its own, synced,
// and only then named "restore-pending.store", so a kill at any point leaves either no staged restore
// or a whole, checked one. Returns the manifest. Throws BackupError only; on a failure after the
// unpacking began no staged file is left. progress is told reading, unpacking and checking.
BackupInfo stageRestore(const RestoreJob& job, const BackupProgress& progress = {});

// What the launch did with a staged restore.
struct PendingRestore {
    // The folder that now holds the replaced files: a restore was applied.
    std::optional<QString> replacedFolder;
    // The staged store failed the checks of verifyStore (cut short, damaged, empty): it was moved into a
    // "Damaged Restore …" folder (or, when it could not be moved, left where it was) and the store was not
    // touched.
    bool refused = false;
    friend bool operator==(const PendingRestore&, const PendingRestore&) = default;
};

// Before the store is opened: when a restore is staged beside storePath and passes the checks of
// verifyStore, moves the store's files into a new folder "Replaced yyyy-MM-dd HHmmss" (its log checkpointed
// into it first) and the staged files onto the store's names. The moves are recorded beforehand, so a
// launch cut short part-way is finished into the same folder by the next launch. When a file cannot be
// moved, every move made is undone, so the old store stays in place and the staged one waits for the next
// launch. Never throws.
PendingRestore applyPendingRestore(const QString& storePath, const QDateTime& now);

} // namespace StoreBackupService

} // namespace vl
