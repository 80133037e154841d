#include "services/StoreBackupService.h"

#include "models/Models.h"
#include "models/Store.h"
#include "platform/Paths.h"
#include "services/BackupFolder.h"
#include "services/Permission.h"
#include "services/StoreFiles.h"
#include "utilities/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl {

// ---- BackupError ---------------------------------------------------------------

BackupError BackupError::madeByNewerVersion(const QString& version) {
    return BackupError(Kind::madeByNewerVersion,
                       QStringLiteral("This backup was made by a newer version of Velmora Inventory Manager (") + version +
                           QStringLiteral("). Update the app on this computer, then restore it again."),
                       version);
}

BackupError BackupError::couldNotSave(const QString& folder, const QString& reason) {
    return BackupError(Kind::couldNotSave,
                       QStringLiteral("Couldn't save the backup to \"") + folder + QStringLiteral("\": ") + reason, folder,
                       reason);
}

BackupError BackupError::couldNotRestore(const QString& message) {
    return BackupError(Kind::couldNotRestore, QStringLiteral("Couldn't restore the backup: ") + message, message);
}

BackupError BackupError::notABackup() {
    return BackupError(Kind::notABackup,
                       QStringLiteral("That file isn't a Velmora Inventory Manager backup, or it's damaged."));
}

BackupError BackupError::posBackup() {
    return BackupError(Kind::posBackup, QStringLiteral("That's a Velmora POS backup. Velmora Inventory Manager can only "
                                                       "restore its own backups (.vlxbackup files)."));
}

BackupError BackupError::madeOnWindows() {
    return BackupError(Kind::madeOnWindows,
                       QStringLiteral("This backup was made by Velmora Inventory Manager for Windows. Windows backups can "
                                      "only be restored on a Windows PC — on this computer, choose a backup made by "
                                      "the Mac app."));
}

BackupError BackupError::notAllowed() {
    return BackupError(Kind::notAllowed, QStringLiteral("Only an admin can back up or restore the store."));
}

namespace StoreBackupService {

namespace {

const QString kExtension = QStringLiteral(".vlxbackup");
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString sqliteMessage(sqlite3* db, const char* fallback) {
    const char* m = db ? sqlite3_errmsg(db) : nullptr;
    return QString::fromUtf8(m ? m : fallback);
}

// A connection of the backup's own, with the same defensive settings as the store's.
sqlite3* openConnection(const QString& path, int flags) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (db) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        sqlite3_busy_timeout(db, 5000);
    }
    if (rc != SQLITE_OK) {
        const QString reason = sqliteMessage(db, "can't open the store");
        sqlite3_close(db);
        throw BackupError::couldNotSave(QString(), reason);  // the caller names the folder
    }
    return db;
}

bool isFileNameBreak(QChar c) {
    static const QString forbidden = QStringLiteral("/:\\?%*|\"<>");
    if (forbidden.contains(c)) return true;
    const QChar::Category cat = c.category();
    if (cat == QChar::Other_Control || cat == QChar::Other_Format) return true;
    return c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029);
}

QString displayPath(const QString& path) { return QDir::toNativeSeparators(QDir::cleanPath(path)); }

std::optional<qint64> integerValue(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9007199254740992.0) return std::nullopt;
    return qint64(d);
}

// An internet date-time: "2025-01-31T14:05:09Z" or with an offset, no fractional seconds.
std::optional<QDateTime> internetDate(const QJsonValue& v) {
    if (!v.isString()) return std::nullopt;
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    const QString text = v.toString();
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid()) return std::nullopt;
    return parsed.toUTC();
}

// Moves a file or folder without replacing anything and without falling back to a copy.
bool moveItem(const QString& from, const QString& to) {
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) return false;
    return QDir().rename(from, to);
}

bool itemExists(const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

// When this process started, near enough (the library is loaded before main): nothing changed before
// then can be in use by this process.
const std::chrono::system_clock::time_point kProcessStart = std::chrono::system_clock::now();
// Beyond this, an unlocked leftover of another run is taken to be abandoned even if it is younger than
// this process: its writer held the lock from a moment after making it.
constexpr auto kAbandonedAfter = std::chrono::seconds(60);

// A folder held locked (flock, exclusive) for as long as this lives, and made private to its owner.
class LockedFolder {
public:
    explicit LockedFolder(const QString& path) {
        if (path.isEmpty()) return;
        const QByteArray native = QFile::encodeName(path);
        fd_ = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd_ < 0) return;
        if (::fchmod(fd_, 0700) != 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~LockedFolder() {
        if (fd_ >= 0) ::close(fd_);
    }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;
    bool isLocked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// An empty file readable by its owner only, made where nothing is.
bool createPrivateFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

// So that the rename that gave a backup its name outlives a power cut.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Removes a temporary copy or a partial backup of ours that nothing is writing: it belongs to this
// user, is a folder or file itself (a link is never followed), was last changed before this process
// started or over a minute ago, and its lock can be taken (it is held while removing). Anything else is
// left alone.
void removeIfLeftover(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat named {};
    if (::lstat(native.constData(), &named) != 0 || named.st_uid != ::geteuid()) return;
    const bool folder = S_ISDIR(named.st_mode);
    if (!folder && !S_ISREG(named.st_mode)) return;
    using namespace std::chrono;
    const system_clock::time_point changed(duration_cast<system_clock::duration>(
        seconds(named.st_mtim.tv_sec) + nanoseconds(named.st_mtim.tv_nsec)));
    if (changed >= kProcessStart && changed >= system_clock::now() - kAbandonedAfter) return;
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | (folder ? O_DIRECTORY : 0));
    if (fd < 0) return;
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (folder) QDir(path).removeRecursively();
        else ::unlink(native.constData());
    }
    ::close(fd);
}

} // namespace

QString defaultFolder() {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) documents = QDir::homePath() + QStringLiteral("/Documents");
    return QDir(documents).filePath(QStringLiteral("Velmora Inventory Manager Backups"));
}

QString fileName(const QString& businessName, const QDateTime& at, const std::optional<QString>& note) {
    QStringList pieces;
    QString piece;
    for (QChar c : businessName) {
        if (isFileNameBreak(c)) {
            if (!piece.isEmpty()) pieces << piece;
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.isEmpty()) pieces << piece;
    QString safe = pieces.join(QLatin1Char('_')).trimmed();
    if (safe.isEmpty()) safe = QStringLiteral("Store");
    QString name = safe + QLatin1Char(' ') + QLocale::c().toString(at.toLocalTime(), QStringLiteral("yyyy-MM-dd HHmm"));
    if (note) name += QStringLiteral(" (") + *note + QLatin1Char(')');
    return name + kExtension;
}

QString uniquePath(const QString& proposed) {
    if (!itemExists(proposed)) return proposed;
    const QFileInfo info(proposed);
    const QDir folder = info.absoluteDir();
    const QString base = info.completeBaseName();
    for (int n = 2;; ++n) {
        const QString candidate = folder.filePath(base + QStringLiteral(" (%1)").arg(n) + kExtension);
        if (!itemExists(candidate)) return candidate;
    }
}

void vacuum(const QString& source, const QString& destination, const std::function<void(double)>& progress) {
    const QString folder = displayPath(QFileInfo(destination).absolutePath());
    sqlite3* db = nullptr;
    try {
        // Read-write, never created: a missing store is an error, not a new empty file.
        db = openConnection(source, SQLITE_OPEN_READWRITE);
    } catch (const BackupError& e) {
        throw BackupError::couldNotSave(folder, e.second());
    }
    // How far the copy has come: its file's length against the pages of the store in use, looked at
    // a few times a second from SQLite's progress callback.
    struct Watch {
        const std::function<void(double)>* progress = nullptr;
        QByteArray path;
        double expected = 0;
        std::chrono::steady_clock::time_point next{};
    } watch;
    if (progress) {
        watch.progress = &progress;
        watch.path = QFile::encodeName(destination);
        const auto pragma = [&](const char* sql) -> qint64 {
            sqlite3_stmt* st = nullptr;
            qint64 value = 0;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
                value = sqlite3_column_int64(st, 0);
            }
            sqlite3_finalize(st);
            return value;
        };
        watch.expected = double(std::max<qint64>(1, pragma("PRAGMA page_count") - pragma("PRAGMA freelist_count")) *
                                pragma("PRAGMA page_size"));
        progress(0.0);
        sqlite3_progress_handler(db, 20000, [](void* context) -> int {
            Watch& w = *static_cast<Watch*>(context);
            const auto now = std::chrono::steady_clock::now();
            if (now < w.next) return 0;
            w.next = now + std::chrono::milliseconds(100);
            struct stat st {};
            if (::stat(w.path.constData(), &st) == 0) (*w.progress)(std::min(0.99, double(st.st_size) / w.expected));
            return 0;
        }, &watch);
    }
    // The destination is a bound value, never SQL text.
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "VACUUM INTO ?1", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray path = QFile::encodeName(destination);
        rc = sqlite3_bind_text(st, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        if (rc == SQLITE_OK) rc = sqlite3_step(st);
    }
    const QString reason = (rc == SQLITE_OK || rc == SQLITE_DONE) ? QString() : sqliteMessage(db, "the copy failed");
    sqlite3_finalize(st);
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    sqlite3_close(db);
    if (!reason.isEmpty()) throw BackupError::couldNotSave(folder, reason);
    if (progress) progress(1.0);
}

QByteArray encodeManifest(const BackupInfo& info) {
    // QJsonObject keeps its keys sorted, which is the order every backup has had.
    QJsonObject o;
    o.insert(QStringLiteral("App"), info.app);
    o.insert(QStringLiteral("BusinessName"), info.businessName);
    o.insert(QStringLiteral("CreatedAt"), info.createdAt.toUTC().toString(Qt::ISODate));
    o.insert(QStringLiteral("AppVersion"), info.appVersion);
    o.insert(QStringLiteral("SchemaVersion"), info.schemaVersion);
    o.insert(QStringLiteral("ProductCount"), info.productCount);
    o.insert(QStringLiteral("VariantCount"), info.variantCount);
    o.insert(QStringLiteral("MovementCount"), info.movementCount);
    o.insert(QStringLiteral("Platform"), info.platform);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

namespace {

BackupJob takeJob(Store& store, const QString& folder, const QDateTime& now, const std::optional<QString>& note) {
    try {
        store.save();
    } catch (const std::exception&) {
        // Whatever is on disk is backed up.
    }
    BackupJob job;
    job.storePath = store.filePath();
    job.folder = folder;
    job.now = now;
    job.note = note;

    QString businessName = QStringLiteral("Store");
    try {
        if (AppSettings* settings = store.first<AppSettings>()) {
            if (!settings->businessName().trimmed().isEmpty()) businessName = settings->businessName();
        }
    } catch (const std::exception&) {
    }
    auto countOf = [&](auto counter) -> qint64 {
        try {
            return counter();
        } catch (const std::exception&) {
            return 0;
        }
    };
    BackupInfo& info = job.info;
    info.app = kAppName;
    info.businessName = businessName;
    info.createdAt = QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch(), Qt::UTC);
    info.appVersion = kAppVersion;
    info.schemaVersion = kSchemaVersion;
    info.productCount = countOf([&] { return store.count<Product>(); });
    info.variantCount = countOf([&] { return store.count<ProductVariant>(); });
    info.movementCount = countOf([&] { return store.count<StockMovement>(); });
    info.platform = kPlatform;
    return job;
}

} // namespace

BackupJob prepareBackup(Store& store, const User* by, const QString& folder, const QDateTime& now,
                        const std::optional<QString>& note) {
    if (!userCan(by, Permission::backUpAndRestore)) throw BackupError::notAllowed();
    return takeJob(store, folder, now, note);
}

BackupJob prepareAutomaticBackup(Store& store, const QString& folder, const QDateTime& now) {
    return takeJob(store, folder, now, std::nullopt);
}

QString createBackup(Store& store, const User* by, const QString& folder, const QDateTime& now,
                     const std::optional<QString>& note) {
    return writeBackup(prepareBackup(store, by, folder, now, note));
}

QString writeBackup(const BackupJob& job, const BackupProgress& progress) {
    const QString& folder = job.folder;
    const QString shownFolder = displayPath(folder);
    const QString& storePath = job.storePath;
    if (storePath.isEmpty()) throw BackupError::couldNotSave(shownFolder, QStringLiteral("the store's file couldn't be located."));
    removeLeftovers(folder);

    // The copy holds password and PIN hashes: it goes into a folder of our own (0700), never loose into
    // the shared temporary folder, and is readable by us alone (0600) from the moment it exists. The
    // folder is locked while this runs, so that a sweep of leftovers by another run leaves it alone; it
    // and the copy go when this ends, whatever happens, and a kill leaves them to the next sweep.
    const QString shownTemporary = displayPath(QDir::tempPath());
    QTemporaryDir temporary(QDir(QDir::tempPath()).filePath(QStringLiteral("vlx-backup-XXXXXX")));
    const QString copy = temporary.filePath(QStringLiteral("vlx-backup-") +
                                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                            QStringLiteral(".sqlite"));
    const LockedFolder locked(temporary.isValid() ? temporary.path() : QString());
    if (!temporary.isValid() || !locked.isLocked() || !createPrivateFile(copy)) {
        throw BackupError::couldNotSave(shownTemporary, QStringLiteral("a private temporary folder couldn't be made."));
    }
    vacuum(storePath, copy, [&](double f) {
        if (progress) progress(BackupStage::copying, f);
    });

    const BackupInfo& info = job.info;
    if (!QDir().mkpath(folder)) throw BackupError::couldNotSave(shownFolder, QStringLiteral("the folder couldn't be created."));
    const QString final = uniquePath(QDir(folder).filePath(fileName(info.businessName, job.now, job.note)));
    const QString partial = final + QStringLiteral(".partial");

    // Streamed from the copy, deflated on several threads, synced, looked at again, and only then given
    // its name: a backup under its final name is always whole. A failure takes the partial file away.
    try {
        ZipArchive::write({ZipArchive::Entry::fromFile(kStoreMember, copy), {kManifestMember, encodeManifest(info)}}, partial, [&](double f) {
            if (progress) progress(BackupStage::compressing, f);
        });
        if (ZipArchive::entryNames(partial) != QStringList{kStoreMember, kManifestMember} ||
            ZipArchive::read(kManifestMember, partial, kMaxManifestBytes) != encodeManifest(info)) {
            throw BackupError::couldNotSave(shownFolder, QStringLiteral("the file \"%1\" didn't read back as it was written.")
                                                             .arg(QFileInfo(partial).fileName()));
        }
    } catch (const BackupError&) {
        QFile::remove(partial);
        throw;
    } catch (const AppError& e) {
        QFile::remove(partial);
        throw BackupError::couldNotSave(shownFolder, e.message());
    } catch (const std::exception&) {
        QFile::remove(partial);
        throw BackupError::couldNotSave(shownFolder, QStringLiteral("the file \"%1\" didn't read back as it was written.")
                                                         .arg(QFileInfo(partial).fileName()));
    }
    if (!moveItem(partial, final)) {
        QFile::remove(partial);
        throw BackupError::couldNotSave(shownFolder, QStringLiteral("the file \"%1\" couldn't be moved into place.").arg(QFileInfo(final).fileName()));
    }
    syncFolder(folder);
    return final;
}

void removeLeftovers(const QString& backupFolder) {
    try {
        const QDir temporary(QDir::tempPath());
        for (const QString& name : temporary.entryList({QStringLiteral("vlx-backup-*")}, QDir::AllEntries | QDir::Hidden | QDir::System)) {
            removeIfLeftover(temporary.filePath(name));
        }
        if (!backupFolder.isEmpty()) {
            const QDir backups(backupFolder);
            for (const QString& name : backups.entryList({QStringLiteral("*") + kExtension + QStringLiteral(".partial")},
                                                         QDir::Files | QDir::Hidden | QDir::System)) {
                removeIfLeftover(backups.filePath(name));
            }
        }
    } catch (const std::exception&) {
        // A sweep that fails leaves the files for the next one.
    }
}

void removeLeftovers(Store& store) noexcept {
    QString folder = defaultFolder();
    try {
        folder = BackupFolder::folder(store.first<AppSettings>());
    } catch (const std::exception&) {
    }
    removeLeftovers(folder);
    if (folder != defaultFolder()) removeLeftovers(defaultFolder());
}

BackupInfo checkManifest(const QStringList& memberNames, const std::optional<QByteArray>& manifest) {
    if (!manifest) throw BackupError::notABackup();
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(*manifest, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) throw BackupError::notABackup();
    const QJsonObject o = doc.object();

    const QJsonValue app = o.value(QStringLiteral("App"));
    if (!app.isString()) {
        if (o.contains(QStringLiteral("SaleCount"))) throw BackupError::posBackup();
        throw BackupError::notABackup();
    }
    if (app.toString() != kAppName) throw BackupError::notABackup();
    // A text longer than this program ever writes is damage, not a backup of ours (nor of Windows).
    const auto overLong = [&](const char* key, qsizetype most) {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isString() && v.toString().size() > most;
    };
    if (overLong("BusinessName", kMaxBusinessNameLength) || overLong("AppVersion", kMaxManifestTextLength) ||
        overLong("SchemaVersion", kMaxManifestTextLength) || overLong("Platform", kMaxManifestTextLength) ||
        overLong("CreatedAt", kMaxManifestTextLength)) {
        throw BackupError::notABackup();
    }
    const QJsonValue platform = o.value(QStringLiteral("Platform"));
    const QString platformText = platform.isString() ? platform.toString() : QString();
    if (platformText.compare(kPlatform, Qt::CaseInsensitive) != 0) throw BackupError::madeOnWindows();
    if (!memberNames.contains(kStoreMember)) throw BackupError::notABackup();

    auto text = [&](const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString()) throw BackupError::notABackup();
        return v.toString();
    };
    auto integer = [&](const char* key) {
        const std::optional<qint64> n = integerValue(o.value(QLatin1String(key)));
        // The counts are of records in one store: never below 0, never beyond what a count of ours holds.
        if (!n || *n < 0 || *n > kMaxManifestCount) throw BackupError::notABackup();
        return *n;
    };
    BackupInfo info;
    info.app = text("App");
    info.businessName = text("BusinessName");
    const std::optional<QDateTime> created = internetDate(o.value(QStringLiteral("CreatedAt")));
    if (!created) throw BackupError::notABackup();
    info.createdAt = *created;
    info.appVersion = text("AppVersion");
    info.schemaVersion = text("SchemaVersion");
    info.productCount = integer("ProductCount");
    info.variantCount = integer("VariantCount");
    info.movementCount = integer("MovementCount");
    info.platform = text("Platform");
    return info;
}

BackupInfo read(const QString& path, const BackupProgress& progress) {
    // Only the end record, the directory and the manifest are read, however large the file.
    if (progress) progress(BackupStage::reading, 0.0);
    QStringList names;
    std::optional<QByteArray> manifest;
    try {
        names = ZipArchive::entryNames(path);
        manifest = ZipArchive::read(kManifestMember, path, kMaxManifestBytes);
    } catch (const ZipFileError& e) {
        throw BackupError::couldNotRestore(e.message());
    } catch (const ZipArchiveError&) {
        throw BackupError::notABackup();
    } catch (const std::exception&) {
        throw BackupError::notABackup();
    }
    const BackupInfo info = checkManifest(names, manifest);
    if (progress) progress(BackupStage::reading, 1.0);
    return info;
}

bool isSQLiteFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(16);
    return head == QByteArray("SQLite format 3\0", 16);
}

namespace {

// A read-only connection of the check's own, with the store's defensive settings: nothing that the file
// brings is run, and nothing is written to it.
sqlite3* openForCheck(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    return db;
}

// True when the check answers "ok" and nothing more.
bool saysOk(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    bool ok = false;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        ok = first && qstrcmp(first, "ok") == 0 && sqlite3_step(st) == SQLITE_DONE;
    }
    sqlite3_finalize(st);
    return ok;
}

// Quoted for SQL, in the given quote (' for a text, " for a name).
std::string sqlQuoted(const std::string& text, char quote) {
    std::string out(1, quote);
    for (const char c : text) {
        out += c;
        if (c == quote) out += c;
    }
    return out + quote;
}

// One part of the check: a table's rows against each of its indexes, or, with no table, the pass over
// every page of the file.
struct CheckTask {
    std::string table;
    qint64 cost = 0;
    std::string sql() const {
        return table.empty() ? std::string("PRAGMA quick_check") : "PRAGMA integrity_check(" + sqlQuoted(table, '\'') + ")";
    }
};

// SQLite's full integrity check, split so that the cores share it: one pass over every page of the file
// (each tree's structure, the free list, no page lost or in two trees: what a check of one table leaves
// out) and, for each table, the check of its rows against every index of it (entries, counts, unique
// and not-null columns, types). Together they are the same checks as the whole file's; on the five-year
// store its index look-ups alone take one core several seconds.
std::vector<CheckTask> checkTasks(sqlite3* db) {
    std::vector<CheckTask> tasks{{std::string(), 0}};
    sqlite3_stmt* st = nullptr;
    const char* sql = "SELECT name, (SELECT count(*) FROM sqlite_schema i WHERE i.type = 'index' AND i.tbl_name = t.name) "
                      "FROM sqlite_schema t WHERE t.type = 'table'";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return {};
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (!name) break;
        tasks.push_back({name, sqlite3_column_int64(st, 1) + 1});
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return {};
    // The longest first, so that none is left to start last: rows (the span of row keys) times trees.
    for (CheckTask& task : tasks) {
        if (task.table.empty()) continue;
        sqlite3_stmt* span = nullptr;
        const std::string count = "SELECT max(rowid) - min(rowid) FROM " + sqlQuoted(task.table, '"');
        qint64 rows = 0;
        if (sqlite3_prepare_v2(db, count.c_str(), -1, &span, nullptr) == SQLITE_OK && sqlite3_step(span) == SQLITE_ROW)
            rows = sqlite3_column_int64(span, 0);
        sqlite3_finalize(span);
        task.cost *= std::max<qint64>(rows, 1);
    }
    std::stable_sort(tasks.begin() + 1, tasks.end(), [](const CheckTask& a, const CheckTask& b) { return a.cost > b.cost; });
    return tasks;
}

// Runs the checks on connections of their own, on a few threads beside this one; false at the first
// that finds anything.
bool everyPageAndIndexIntact(const QString& path) {
    sqlite3* db = openForCheck(path);
    if (!db) return false;
    const std::vector<CheckTask> tasks = checkTasks(db);
    sqlite3_close(db);
    if (tasks.empty()) return false;
    // A map of the file spares each look-up a copy into the page cache. Each table's connection maps
    // only the pages of its own trees, so the maps together stay within the file's size.
    const qint64 fileSize = QFileInfo(path).size();
    std::atomic<size_t> next{0};
    std::atomic<bool> intact{true};
    const auto work = [&] {
        for (size_t i; intact.load() && (i = next.fetch_add(1)) < tasks.size();) {
            sqlite3* own = openForCheck(path);
            bool ok = own != nullptr;
            if (ok && !tasks[i].table.empty())
                sqlite3_exec(own, ("PRAGMA mmap_size=" + std::to_string(fileSize)).c_str(), nullptr, nullptr, nullptr);
            ok = ok && saysOk(own, tasks[i].sql());
            sqlite3_close(own);
            if (!ok) intact.store(false);
        }
    };
    std::vector<std::thread> helpers;
    const size_t wanted = std::min<size_t>(tasks.size(), size_t(std::clamp(QThread::idealThreadCount(), 1, 8))) - 1;
    for (size_t i = 0; i < wanted; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the threads there are, and this one, share the rest
        }
    }
    work();
    for (std::thread& t : helpers) t.join();
    return intact.load();
}

} // namespace

void verifyStore(const QString& path) {
    if (!isSQLiteFile(path)) throw BackupError::notABackup();
    // The store's own refusal first: our application id and version, exactly our tables and indexes,
    // no trigger or view, and the defensive settings. A crafted file brings no SQL that we would run.
    std::unique_ptr<Store> store;
    try {
        Store::Options options;
        options.readOnly = true;
        store = Store::open(path, options);
    } catch (const std::exception&) {
        throw BackupError::notABackup();
    }
    // Then every page and index: a damaged copy is not put in place of a working store.
    if (!everyPageAndIndexIntact(path)) throw BackupError::notABackup();

    int settings = 0;
    try {
        settings = store->count<AppSettings>();
    } catch (const std::exception&) {
        settings = 0;
    }
    int users = 0;
    try {
        users = store->count<User>();
    } catch (const std::exception&) {
        throw BackupError::notABackup();
    }
    if (settings < 1 || users < 1) throw BackupError::notABackup();
}

RestoreJob prepareRestore(Store& store, const User* by, const QString& backupPath, const QString& storePath) {
    if (!userCan(by, Permission::backUpAndRestore)) {
        // A store without users is the first-run screen's: whoever is at it may restore into it. A
        // count that fails counts as users.
        bool hasUsers = true;
        try {
            hasUsers = store.count<User>() > 0;
        } catch (const std::exception&) {
            hasUsers = true;
        }
        if (hasUsers) throw BackupError::notAllowed();
    }
    return RestoreJob{backupPath, storePath};
}

namespace {

// Makes what was written to the file, or the names changed in the folder, survive a power cut.
bool syncToDisk(const QString& path, bool isFolder) {
    const int fd = ::open(QFile::encodeName(path).constData(), (isFolder ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;  // the caller's sentence names why the sync failed, not the close
    return synced;
}

// The log, index and support folder of a store file, without the database itself.
void removeCompanions(const QString& storePath) {
    const QDir folder = QFileInfo(storePath).absoluteDir();
    const QStringList names = StoreFiles::names(storePath);
    for (qsizetype i = 1; i < names.size(); ++i) {
        const QString path = folder.filePath(names[i]);
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink()) {
            QDir(path).removeRecursively();
        } else {
            QFile::remove(path);
        }
    }
}

} // namespace

BackupInfo stageRestore(const RestoreJob& job, const BackupProgress& progress) {
    const auto tell = [&](BackupStage stage, double fraction) {
        if (progress) progress(stage, fraction);
    };
    const QString& backupPath = job.backupPath;
    const QString& storePath = job.storePath;
    // The reading and the unpacking tell how far they are, their ends included.
    const BackupInfo info = read(backupPath, progress);
    if (AppInfo::isVersion(info.appVersion, kAppVersion)) throw BackupError::madeByNewerVersion(info.appVersion);

    const QString folder = QFileInfo(storePath).absolutePath();
    const QString pending = QDir(folder).filePath(kPendingName);
    const QString staging = QDir(folder).filePath(kStagingName);
    // The earlier staged restore goes first: were this one to fail, the earlier one must not be applied
    // in its place at the next launch.
    StoreFiles::remove(pending);
    StoreFiles::remove(staging);
    const auto cannotSave = [](const QString& reason) {
        return BackupError::couldNotRestore(QStringLiteral("the file \"%1\" couldn't be saved (%2).").arg(kPendingName, reason));
    };
    try {
        tell(BackupStage::unpacking, 0);
        // Inflated straight into the file and checked as it goes: the member is never held whole.
        const auto unpacking = [&](double f) { tell(BackupStage::unpacking, f); };
        if (!ZipArchive::extract(kStoreMember, backupPath, staging, unpacking)) throw BackupError::notABackup();

        tell(BackupStage::checking, 0);
        verifyStore(staging);
        // Whole on the disk before it is named: the next launch takes the pending name for a good restore.
        if (!syncToDisk(staging, false)) throw cannotSave(QString::fromLocal8Bit(std::strerror(errno)));
        // The check's read-only connection may have left an empty log and index: nothing of the store.
        removeCompanions(staging);
        if (!moveItem(staging, pending)) throw cannotSave(QStringLiteral("it couldn't be moved into place"));
        if (!syncToDisk(folder, true)) throw cannotSave(QString::fromLocal8Bit(std::strerror(errno)));
        tell(BackupStage::checking, 1);
    } catch (const BackupError&) {
        StoreFiles::remove(staging);
        StoreFiles::remove(pending);
        throw;
    } catch (const ZipArchiveError&) {
        StoreFiles::remove(staging);
        StoreFiles::remove(pending);
        throw BackupError::notABackup();
    } catch (const AppError& e) {
        StoreFiles::remove(staging);
        StoreFiles::remove(pending);
        throw BackupError::couldNotRestore(e.message());
    } catch (const std::exception& e) {
        StoreFiles::remove(staging);
        StoreFiles::remove(pending);
        throw BackupError::couldNotRestore(QString::fromUtf8(e.what()));
    }
    return info;
}

namespace {

QString timeStamp(const QDateTime& now) {
    return QLocale::c().toString(now.toLocalTime(), QStringLiteral("yyyy-MM-dd HHmmss"));
}

// Writes the journal under another name, syncs it and renames it: it is there whole or not at all.
bool writeJournal(const QString& folder, const QString& replacedName) {
    const QString journal = QDir(folder).filePath(kMoveJournalName);
    const QString temporary = journal + QStringLiteral(".tmp");
    QFile::remove(temporary);
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, kOwnerOnly)) return false;
    const QByteArray bytes = replacedName.toUtf8() + '\n';
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written || !syncToDisk(temporary, false) || !QDir().rename(temporary, journal)) {
        QFile::remove(temporary);
        return false;
    }
    return syncToDisk(folder, true);
}

// The "Replaced …" folder a launch cut short was moving into; nothing when the journal is not one of ours.
std::optional<QString> readJournal(const QString& folder) {
    QFile file(QDir(folder).filePath(kMoveJournalName));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.read(4096);
    if (!bytes.endsWith('\n')) return std::nullopt;
    const QString name = QString::fromUtf8(bytes.chopped(1));
    static const QRegularExpression pattern(QStringLiteral("^Replaced \\d{4}-\\d{2}-\\d{2} \\d{6}$"));
    if (!pattern.match(name).hasMatch()) return std::nullopt;
    return name;
}

void removeJournal(const QString& folder) {
    QFile::remove(QDir(folder).filePath(kMoveJournalName));
    syncToDisk(folder, true);
}

// Folds the old store's log into its database on a connection of its own, so that the database kept in
// the "Replaced …" folder holds every committed change by itself. Nothing else has the store open at
// launch; a store that is not a database, or that refuses, is moved as it is.
void checkpoint(const QString& storePath) {
    if (!isSQLiteFile(storePath)) return;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
}

// The empty log and index a read-only check leaves beside a database: nothing of the store, and not to
// be moved onto the store's names. A log that holds anything stays with its database.
void dropEmptyLog(const QString& storePath) {
    const QString log = storePath + QStringLiteral("-wal");
    const QFileInfo info(log);
    if (info.exists() && (info.isSymLink() || !info.isFile() || info.size() != 0)) return;
    QFile::remove(log);
    QFile::remove(storePath + QStringLiteral("-shm"));
}

// A staged store that fails its checks goes into a folder of its own, never onto the store's names.
void setAside(const QString& folder, const QString& pending, const QDateTime& now) {
    const QString aside = QDir(folder).filePath(QStringLiteral("Damaged Restore ") + timeStamp(now));
    if (!QDir().mkpath(aside)) return;
    for (const QString& name : StoreFiles::names(pending)) {
        const QString from = QDir(folder).filePath(name);
        if (itemExists(from)) moveItem(from, QDir(aside).filePath(name));
    }
    syncToDisk(folder, true);
}

// The moves of a restore into replaced, from wherever an earlier launch left them: the store's files
// while the staged database has not moved yet, then the staged files onto the store's names. On a
// failure every move of this call is undone.
PendingRestore moveFiles(const QString& storePath, const QString& replaced, bool madeFolder, bool resumed) {
    const QString folder = QFileInfo(storePath).absolutePath();
    const QString pending = QDir(folder).filePath(kPendingName);
    std::vector<std::pair<QString, QString>> moved;
    auto undo = [&] {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) QDir().rename(it->second, it->first);
        syncToDisk(folder, true);
        if (madeFolder) QDir().rmdir(replaced);
        // A launch resumed part-way cannot go back to before it; the next launch tries again.
        if (!resumed) removeJournal(folder);
        return PendingRestore{};
    };
    const QStringList storeNames = StoreFiles::names(storePath);
    if (itemExists(pending)) {
        for (const QString& name : storeNames) {
            const QString from = QDir(folder).filePath(name);
            if (!itemExists(from)) continue;
            const QString to = QDir(replaced).filePath(name);
            if (!moveItem(from, to)) return undo();
            moved.emplace_back(from, to);
        }
    }
    const QStringList pendingNames = StoreFiles::names(pending);
    for (qsizetype i = 0; i < storeNames.size(); ++i) {
        const QString from = QDir(folder).filePath(pendingNames[i]);
        if (!itemExists(from)) continue;
        const QString to = QDir(folder).filePath(storeNames[i]);
        if (!moveItem(from, to)) return undo();
        moved.emplace_back(from, to);
    }
    syncToDisk(replaced, true);
    syncToDisk(folder, true);
    removeJournal(folder);
    return PendingRestore{replaced, false};
}

} // namespace

PendingRestore applyPendingRestore(const QString& storePath, const QDateTime& now) {
    const QString folder = QFileInfo(storePath).absolutePath();
    const QString pending = QDir(folder).filePath(kPendingName);
    // What a staging cut short left is never applied; the restore it was making did not happen.
    const QString staging = QDir(folder).filePath(kStagingName);
    const bool stagingCutShort = itemExists(staging);
    StoreFiles::remove(staging);
    QFile::remove(QDir(folder).filePath(kMoveJournalName) + QStringLiteral(".tmp"));

    if (const std::optional<QString> interrupted = readJournal(folder)) {
        const QString replaced = QDir(folder).filePath(*interrupted);
        if (QDir().mkpath(replaced)) return moveFiles(storePath, replaced, false, true);
        return {};
    }
    QFile::remove(QDir(folder).filePath(kMoveJournalName));
    if (!itemExists(pending)) return PendingRestore{std::nullopt, stagingCutShort};

    // Checked again: the store is never moved aside for a staged file that would not open.
    try {
        verifyStore(pending);
    } catch (const std::exception&) {
        setAside(folder, pending, now);
        return PendingRestore{std::nullopt, true};
    }
    dropEmptyLog(pending);

    const QString replaced = QDir(folder).filePath(QStringLiteral("Replaced ") + timeStamp(now));
    const bool madeFolder = !QFileInfo::exists(replaced);
    checkpoint(storePath);
    // The journal names the folder before it exists: a launch cut short after this point finishes the
    // moves into it, never into a second one.
    if (!writeJournal(folder, QFileInfo(replaced).fileName())) return {};
    if (!QDir().mkpath(replaced)) {
        removeJournal(folder);
        return {};
    }
    return moveFiles(storePath, replaced, madeFolder, false);
}

} // namespace StoreBackupService

} // namespace vl
