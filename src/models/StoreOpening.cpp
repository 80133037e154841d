// Opening the store: the file made private or checked as ours, SQLite's connection and its guards,
// the schema made, checked or brought up to date, the row keys read, and every sentence a failed
// open says (describeOpenFailure). Also the store's construction and teardown, and the slots by
// which a record finds its open store. Relies on the SQL helpers in Store.cpp.
#define VL_STORE_INTERIOR
#include "models/StoreInterior.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl {

using namespace interior;

std::unique_ptr<EntityTableBase> makeTable(Entity e);   // in Models.cpp, which knows every record type

namespace {

constexpr int kApplicationId = 0x564C5354;   // 'VLST'
constexpr int kUserVersion = 10000;          // 1.0.0
constexpr const char* kSchemaVersion = "1.0.0";

// The types that grow with the shop's history: read by what a fetch, count or link asks for.
bool isLarge(Entity e) {
    switch (e) {
    case Entity::StockMovement:
    case Entity::ActivityEntry:
    case Entity::Sale:
    case Entity::SaleLine:
    case Entity::SaleReturn:
    case Entity::SaleReturnLine:
    case Entity::PurchaseOrderLine:
        return true;
    default:
        return false;
    }
}

// Says why the store file could not be opened or first read, from SQLite's code and the system's.
StoreError openFailure(int extended, int sysErrno, const QString& message) {
    const int primary = extended & 0xff;
    if (sysErrno == ENOSPC || sysErrno == EDQUOT || primary == SQLITE_FULL)
        return StoreError(StoreError::Kind::Open, QStringLiteral("The disk that holds the store is full. Free some space on it and start the program again."));
    if (extended == SQLITE_READONLY_DIRECTORY)
        return StoreError(StoreError::Kind::Open, QStringLiteral("The store's folder cannot be written, so the store cannot be opened. Check the folder's permissions."));
    if (primary == SQLITE_READONLY || sysErrno == EROFS || sysErrno == EACCES || sysErrno == EPERM)
        return StoreError(StoreError::Kind::Open, QStringLiteral("The store file cannot be written, so the store cannot be opened. Check the file's permissions."));
    switch (primary) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return StoreError(StoreError::Kind::Incompatible, QStringLiteral("%1: %2").arg(kNotOurs, message));
    case SQLITE_IOERR:
        return StoreError(StoreError::Kind::Open, QStringLiteral("The store file could not be read from the disk: %1").arg(message));
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return StoreError(StoreError::Kind::Open, QStringLiteral("The store is in use by another program."));
    case SQLITE_NOMEM:
        return StoreError(StoreError::Kind::Open, QStringLiteral("There is not enough memory to open the store."));
    case SQLITE_CANTOPEN:
    default:
        return StoreError(StoreError::Kind::Open, QStringLiteral("The store file could not be opened: %1").arg(message));
    }
}

} // namespace

// The device and inode of the file at `path` ({0, 0} when there is none).
std::pair<quint64, quint64> interior::fileIdentity(const QByteArray& path) {
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) return {0, 0};
    return {quint64(info.st_dev), quint64(info.st_ino)};
}

// The open stores that records may follow a pending link into, by their slot (0: none).
std::array<Store*, 256>& interior::linkSlots() {
    static std::array<Store*, 256> stores{};
    return stores;
}

// ---- opening ----------------------------------------------------------------

Store::Store(QString path, Options options)
    : path_(std::move(path)), options_(std::move(options)), texts_(std::make_unique<TextArena>()) {
    for (int i = 0; i < kEntityCount; ++i) {
        tables_[size_t(i)] = makeTable(Entity(i));
        tables_[size_t(i)]->large = isLarge(Entity(i));
    }
    for (unsigned i = 1; i < linkSlots().size(); ++i) {
        if (!linkSlots()[i]) {
            linkSlots()[i] = this;
            linkSlot_ = i;
            break;
        }
    }
    signalTimer_.setSingleShot(true);
    signalTimer_.setInterval(0);
    connect(&signalTimer_, &QTimer::timeout, this, [this] {
        ChangeSet c = std::move(pending_);
        pending_ = ChangeSet{};
        emit changed(c);
    });
}

Store::~Store() {
    // The log's sync ends before the connection closes (closing checkpoints and syncs anyway).
    logSync_.reset();
    aheads_.clear();
    if (linkSlot_) linkSlots()[linkSlot_] = nullptr;
    for (sqlite3* reader : readers_)
        if (reader) sqlite3_close_v2(reader);
    for (sqlite3_stmt* st : std::as_const(statements_)) sqlite3_finalize(st);
    if (db_) sqlite3_close_v2(db_);
}

std::unique_ptr<Store> Store::open(const QString& path, Options options) {
    std::unique_ptr<Store> s(new Store(path, std::move(options)));
    s->openFile();
    return s;
}

StoreError Store::describeOpenFailure(int extendedCode, int systemErrno, const QString& message) {
    return openFailure(extendedCode, systemErrno, message);
}

void Store::failOpen() {
    throw openFailure(sqlite3_extended_errcode(db_), sqlite3_system_errno(db_), sqliteMessage(db_));
}

void Store::openFile() {
    const QFileInfo info(path_);
    const bool exists = info.exists();
    if (!exists && options_.readOnly) throw StoreError(StoreError::Kind::Open, QStringLiteral("The store file does not exist."));
    bool created = false;
    try {
        if (!exists) {
            // The store holds password and PIN hashes: its folder is private and the file is ours alone.
            // Every folder made on the way is private too, not only the last one.
            QStringList missing;
            for (QString folder = info.absolutePath(); !QFileInfo::exists(folder);) {
                missing.prepend(folder);
                const QString up = QFileInfo(folder).absolutePath();
                if (up == folder) break;
                folder = up;
            }
            for (const QString& folder : std::as_const(missing)) {
                if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
                    throw StoreError(StoreError::Kind::Open, errno == ENOSPC
                        ? openFailure(SQLITE_FULL, ENOSPC, {}).message()
                        : QStringLiteral("The store folder could not be created."));
            }
            const int fd = ::open(QFile::encodeName(path_).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno == ENOSPC || errno == EROFS || errno == EDQUOT) throw openFailure(SQLITE_CANTOPEN, errno, {});
                throw StoreError(StoreError::Kind::Open, QStringLiteral("The store file could not be created."));
            }
            ::close(fd);
            created = true;
        }
        openDatabase();
    } catch (...) {
        // A store this call made and could not finish is not left behind half made.
        if (created) {
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(path_ + QLatin1String(suffix));
        }
        throw;
    }
}

void Store::openDatabase() {
    // The journal lives beside the file: a folder the store cannot write is said so before SQLite
    // finds out at some later write.
    if (!options_.readOnly && ::access(QFile::encodeName(QFileInfo(path_).absolutePath()).constData(), W_OK) != 0)
        throw openFailure(SQLITE_READONLY_DIRECTORY, 0, {});
    const int flags = (options_.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(QFile::encodeName(path_).constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        if (!db_) throw openFailure(SQLITE_NOMEM, 0, {});
        failOpen();
    }
    sqlite3_extended_result_codes(db_, 1);
    fileIdentity_ = fileIdentity(QFile::encodeName(path_));
    auto config = [this](int option, int value, const char* what) {
        int applied = -1;
        if (sqlite3_db_config(db_, option, value, &applied) != SQLITE_OK || applied != value)
            throw StoreError(StoreError::Kind::Open, QStringLiteral("The store's safety setting \"%1\" could not be applied: %2")
                                                         .arg(QLatin1String(what), sqliteMessage(db_)));
    };
    config(SQLITE_DBCONFIG_DEFENSIVE, 1, "defensive");
    config(SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, "untrusted schema");
    config(SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, "no extensions");
    config(SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, "no triggers");
    config(SQLITE_DBCONFIG_ENABLE_VIEW, 0, "no views");
    // Double quotes name identifiers only: a misspelt column is an error, never a text constant.
    config(SQLITE_DBCONFIG_DQS_DML, 0, "identifiers in double quotes");
    config(SQLITE_DBCONFIG_DQS_DDL, 0, "identifiers in double quotes in the schema");
    if (sqlite3_busy_timeout(db_, 5000) != SQLITE_OK) failOpen();

    auto pragmaInt = [this](const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) failOpen();
        const int rc = sqlite3_step(st);
        const qint64 v = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
        if (rc != SQLITE_ROW) {
            // Not a database at all, or not readable: never written over.
            const StoreError e = openFailure(sqlite3_extended_errcode(db_), sqlite3_system_errno(db_), sqliteMessage(db_));
            sqlite3_finalize(st);
            throw e;
        }
        sqlite3_finalize(st);
        return v;
    };
    const qint64 appId = pragmaInt("PRAGMA application_id");
    const qint64 userVersion = pragmaInt("PRAGMA user_version");
    const qint64 objects = pragmaInt("SELECT count(*) FROM sqlite_schema");
    // A file the user may read but not write is said so now, not at the first save.
    if (!options_.readOnly && sqlite3_db_readonly(db_, "main") == 1) throw openFailure(SQLITE_READONLY, 0, {});
    if (appId == 0 && userVersion == 0 && objects == 0) {
        if (options_.readOnly) throw StoreError(StoreError::Kind::Incompatible, QStringLiteral("This file is an empty database, not a Velmora store."));
        createSchema();
    } else {
        if (appId != kApplicationId) throw StoreError(StoreError::Kind::Incompatible, kNotOurs + QLatin1Char('.'));
        if (userVersion != kUserVersion) throw StoreError(StoreError::Kind::Incompatible, QStringLiteral("This store was made by another version of the program."));
        validateSchema();
    }
    if (!options_.readOnly) {
        openExec("PRAGMA journal_mode=WAL");
        openExec("PRAGMA synchronous=FULL");
        if (earlierIndexSet_ >= 0) upgradeIndexes();
    }
    openExec("PRAGMA foreign_keys=OFF");
    readRowKeys();
}

void Store::upgradeIndexes() {
    // Once per store of an earlier version, all in one transaction: a failure leaves the file with
    // the index set it had. A further store open for reading does without the new ones.
    const std::vector<IndexDDL>& from = schemaEarlierIndexSets()[size_t(earlierIndexSet_)];
    const std::vector<IndexDDL>& to = schemaIndexes();
    auto holds = [](const std::vector<IndexDDL>& set, const IndexDDL& i) {
        return std::any_of(set.begin(), set.end(), [&](const IndexDDL& x) { return x.sql == i.sql; });
    };
    std::vector<std::string> statements;
    for (const IndexDDL& i : from)
        if (!holds(to, i)) statements.push_back("DROP INDEX \"" + i.name + "\"");
    for (const IndexDDL& i : to)
        if (!holds(from, i)) statements.push_back(i.sql);
    auto failed = [this](bool inTransaction) {
        const StoreError cause = openFailure(sqlite3_extended_errcode(db_), sqlite3_system_errno(db_), sqliteMessage(db_));
        if (inTransaction) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return StoreError(cause.kind(), QStringLiteral("This store could not be brought up to this version of the program, so it "
                                                       "was left as it was. %1").arg(cause.message()));
    };
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) throw failed(false);
    for (const std::string& sql : statements) {
        if (options_.failStatement && options_.failStatement()) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw StoreError(StoreError::Kind::Open, QStringLiteral("This store could not be brought up to this version of "
                                                                    "the program, so it was left as it was."));
        }
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) throw failed(true);
    }
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) throw failed(true);
    earlierIndexSet_ = -1;
}

void Store::openExec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) failOpen();
}

void Store::readRowKeys() {
    const QString outOfRange = QStringLiteral("%1: its row keys are outside the range this program makes.").arg(kNotOurs);
    // The next row keys, so keys are never reused even after deleting the newest row.
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, value FROM \"_vl_meta\" WHERE key LIKE 'nextPk.%'", -1, &st, nullptr) != SQLITE_OK) failOpen();
    int rc;
    bool bad = false;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const QString key = QString::fromUtf8(k ? k : "");
        if (sqlite3_column_type(st, 1) != SQLITE_INTEGER) { bad = true; continue; }
        const qint64 next = sqlite3_column_int64(st, 1);
        if (next < 1 || next > kMaxRowKey + 1) { bad = true; continue; }
        for (auto& t : tables_) {
            if (key == QLatin1String("nextPk.") + QLatin1String(t->schema.name)) t->nextPk = t->savedNextPk = next;
        }
    }
    if (rc != SQLITE_DONE) {
        const StoreError e = openFailure(sqlite3_extended_errcode(db_), sqlite3_system_errno(db_), sqliteMessage(db_));
        sqlite3_finalize(st);
        throw e;
    }
    sqlite3_finalize(st);
    if (bad) throw StoreError(StoreError::Kind::Incompatible, outOfRange);
    // Never below a key in the file: a type that is not loaded yet would otherwise hand out a key
    // that a row already has. Both ends come from the row-key order, without a scan.
    for (auto& t : tables_) {
        sqlite3_stmt* mx = nullptr;
        // Two sub-queries: SQLite reads a lone min() or max() from the end of the key order, but
        // both in one select would scan the table.
        const std::string table = std::string("\"") + t->schema.name + "\"";
        const std::string sql = "SELECT (SELECT min(pk) FROM " + table + "), (SELECT max(pk) FROM " + table + ")";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &mx, nullptr) != SQLITE_OK) failOpen();
        const int step = sqlite3_step(mx);
        const bool empty = step == SQLITE_ROW && sqlite3_column_type(mx, 0) == SQLITE_NULL;
        const qint64 low = step == SQLITE_ROW ? sqlite3_column_int64(mx, 0) : 0;
        const qint64 top = step == SQLITE_ROW ? sqlite3_column_int64(mx, 1) : 0;
        if (step != SQLITE_ROW) {
            const StoreError e = openFailure(sqlite3_extended_errcode(db_), sqlite3_system_errno(db_), sqliteMessage(db_));
            sqlite3_finalize(mx);
            throw e;
        }
        sqlite3_finalize(mx);
        if (empty) continue;
        if (low < 1 || top > kMaxRowKey) throw StoreError(StoreError::Kind::Incompatible, outOfRange);
        t->nextPk = std::max(t->nextPk, top + 1);
    }
}

void Store::createSchema() {
    try {
        exec("BEGIN IMMEDIATE");
        exec(("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
        exec(("PRAGMA user_version=" + std::to_string(kUserVersion)).c_str());
        for (const std::string& ddl : schemaDDL()) exec(ddl.c_str());
        sqlite3_stmt* st = prepare("INSERT INTO \"_vl_meta\"(key, value) VALUES(?1, ?2)", Doing::Saving);
        auto put = [&](const QString& k, const QString& v) {
            bound(detail::bindText(st, 1, k), Doing::Saving);
            bound(detail::bindText(st, 2, v), Doing::Saving);
            step(st);
        };
        put(QStringLiteral("schema"), QStringLiteral("VLSchema"));
        put(QStringLiteral("version"), QString::fromLatin1(kSchemaVersion));
        exec("COMMIT");
    } catch (const StoreError&) {
        // A full disk or a file that cannot be written is told as such, not as a failed change.
        const int code = sqlite3_extended_errcode(db_), sys = sqlite3_system_errno(db_);
        const QString msg = sqliteMessage(db_);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        if (code != SQLITE_OK) throw openFailure(code, sys, msg);
        throw;
    }
}

void Store::validateSchema() {
    // A store file must hold exactly our tables and indexes, written exactly as we write them:
    // anything else (a trigger, a view, a missing or extra column) is not opened on trust.
    QSet<QString> expected;
    for (const std::string& ddl : schemaDDL()) expected.insert(QString::fromStdString(ddl));
    QSet<QString> found;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT type, sql FROM sqlite_schema", -1, &st, nullptr) != SQLITE_OK) failOpen();
    bool foreign = false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        const QString t = QString::fromUtf8(type ? type : "");
        if (t != QLatin1String("table") && t != QLatin1String("index")) foreign = true;
        if (!sql) { foreign = true; continue; }
        found.insert(QString::fromUtf8(sql));
    }
    if (rc != SQLITE_DONE) {
        const StoreError e = openFailure(sqlite3_extended_errcode(db_), sqlite3_system_errno(db_), sqliteMessage(db_));
        sqlite3_finalize(st);
        throw e;
    }
    sqlite3_finalize(st);
    // A store written by an earlier version holds that version's index set instead of this one's;
    // everything else must be exactly ours.
    earlierIndexSet_ = -1;
    if (!foreign && found != expected) {
        QSet<QString> tables = expected;
        for (const IndexDDL& i : schemaIndexes()) tables.remove(QString::fromStdString(i.sql));
        const auto& sets = schemaEarlierIndexSets();
        for (size_t k = 0; k < sets.size() && earlierIndexSet_ < 0; ++k) {
            QSet<QString> earlier = tables;
            for (const IndexDDL& i : sets[k]) earlier.insert(QString::fromStdString(i.sql));
            if (found == earlier) earlierIndexSet_ = int(k);
        }
    }
    if (foreign || (found != expected && earlierIndexSet_ < 0))
        throw StoreError(StoreError::Kind::Incompatible, QStringLiteral("This file is not a Velmora store of this version: its tables differ."));
    sqlite3_stmt* meta = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT value FROM \"_vl_meta\" WHERE key = 'version'", -1, &meta, nullptr) != SQLITE_OK) failOpen();
    QString version;
    const int step = sqlite3_step(meta);
    if (step == SQLITE_ROW) {
        const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(meta, 0));
        version = QString::fromUtf8(v ? v : "");
    }
    if (step != SQLITE_ROW && step != SQLITE_DONE) {
        // A read that failed says why; only a version that was read and differs is another version's.
        const StoreError e = openFailure(sqlite3_extended_errcode(db_), sqlite3_system_errno(db_), sqliteMessage(db_));
        sqlite3_finalize(meta);
        throw e;
    }
    sqlite3_finalize(meta);
    if (version != QLatin1String(kSchemaVersion))
        throw StoreError(StoreError::Kind::Incompatible, QStringLiteral("This store was made by another version of the program."));
}

} // namespace vl
