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

#include <optional>

namespace vl {

class Store;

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
    enum class Kind : uint8_t { madeByNewerVersion, couldNotSave, couldNotRestore, notABackup, posBackup, madeOnWindows };

    static BackupError madeByNewerVersion(const QString& version);
    static BackupError couldNotSave(const QString& folder, const QString& reason);
    static BackupError couldNotRestore(const QString& message);
    static BackupError notABackup();
    static BackupError posBackup();
    static BackupError madeOnWindows();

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
// A manifest is a few hundred bytes; a larger one is not read at all.
inline constexpr qint64 kMaxManifestBytes = qint64(1) << 20;

// "Velmora Inventory Manager Backups" in the user's Documents folder; not created.
QString defaultFolder();

// Writes a new backup of the store into folder and returns its path; now stamps the manifest and the
// name, the note (when given) goes into the name. Throws BackupError only.
QString createBackup(Store& store, const QString& folder, const QDateTime& now, const std::optional<QString>& note);

// Checks that the file is a backup of this program that this computer can restore, and returns its
// manifest. Throws BackupError only (couldNotRestore, notABackup, posBackup, madeOnWindows).
BackupInfo read(const QString& path);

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

// Checks the backup and unpacks its database as "restore-pending.store" beside the store at storePath,
// replacing an earlier staged one, and proves that it opens as a store of this program. Returns the
// manifest. Throws BackupError only; on a failure after the unpacking began the staged files are gone.
BackupInfo stageRestore(const QString& backupPath, const QString& storePath);

// Before the store is opened: when a restore is staged beside storePath, moves the store's files into a
// new folder "Replaced yyyy-MM-dd HHmmss" and the staged files onto the store's names, and returns that
// folder. Nothing when nothing was staged or a file could not be moved; then every move made is undone,
// so the old store stays in place and the staged one waits for the next launch. Never throws.
std::optional<QString> applyPendingRestore(const QString& storePath, const QDateTime& now);

} // namespace StoreBackupService

} // namespace vl
