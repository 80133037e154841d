#define VL_STORE_INTERIOR
#include "models/StoreInterior.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl {

std::unique_ptr<EntityTableBase> makeTable(Entity e);   // in Models.cpp, which knows every record type

namespace {

constexpr int kApplicationId = 0x564C5354;   // 'VLST'
constexpr int kUserVersion = 10000;          // 1.0.0
constexpr const char* kSchemaVersion = "1.0.0";

QString sqliteMessage(sqlite3* db) { return QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"); }

// The device and inode of the file at `path` ({0, 0} when there is none).
std::pair<quint64, quint64> fileIdentity(const QByteArray& path) {
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) return {0, 0};
    return {quint64(info.st_dev), quint64(info.st_ino)};
}

// The open stores that records may follow a pending link into, by their slot (0: none).
std::array<Store*, 256>& linkSlots() {
    static std::array<Store*, 256> stores{};
    return stores;
}

class Loader final : public LoadContext {
public:
    Loader(Store& store, EntityTableBase& t, TextArena& texts, unsigned lazySlot,
           std::function<RecordBase*(Entity, qint64)> resolve)
        : store_(store), t_(t), texts_(texts), lazySlot_(lazySlot), resolve_(std::move(resolve)) {}
    RecordBase* resolve(Entity target, qint64 pk) override { return resolve_(target, pk); }
    RecordBase* known(Entity target, qint64 pk) override { return StoreInterior::table(store_, target).recordByPk(pk); }
    bool typeInMemory(Entity target) override { return StoreInterior::table(store_, target).loaded; }
    unsigned lazySlot() override { return lazySlot_; }
    // A pool per column, so the look-ups of one column stay in cache.
    QString intern(int col, const char* utf8, int bytes) override {
        if (bytes == 0) return {};
        return pool(t_.plainTexts, col).find(utf8, bytes, [&] { return QString::fromUtf8(utf8, bytes); });
    }
    QString intern(int col, const Cell& c) override {
        if (c.n == 0) return {};
        return pool(t_.plainTexts, col).find(c.p, c.n, [&] { return QString::fromUtf8(c.p, c.n); }, hashOf(c));
    }
    const QString* sharedText(int col, const Cell& c) override {
        const char* p = c.p;
        const int n = c.n;
        if (!p || n == 0) return &SharedText::none();
        return static_cast<const QString*>(referred(col, c, [&] {
            return pool(t_.sharedTexts, col).find(p, n, [&]() -> const void* {
                return &texts_.texts.emplace_back(QString::fromUtf8(p, n));
            }, hashOf(c));
        }));
    }
    const std::optional<QString>* sharedOptText(int col, const Cell& c) override {
        const char* p = c.p;
        const int n = c.n;
        return static_cast<const std::optional<QString>*>(referred(col, c, [&] {
            return pool(t_.sharedTexts, col).find(p ? p : "", n, [&]() -> const void* {
                return &texts_.optTexts.emplace_back(n == 0 ? QString() : QString::fromUtf8(p, n));
            }, hashOf(c));
        }));
    }
    void useTextRefs(TextRefs* refs) override { refs_ = refs; }

private:
    static std::optional<uint32_t> hashOf(const Cell& c) { return c.hashed ? std::optional<uint32_t>(c.hash) : std::nullopt; }
    // A text the reader numbered is looked up in the pool the first time only.
    template <class Find>
    const void* referred(int col, const Cell& c, Find&& find) {
        if (!c.ref || !refs_) return find();
        if (size_t(col) >= refs_->size()) refs_->resize(size_t(col) + 1);
        std::vector<const void*>& known = (*refs_)[size_t(col)];
        if (c.ref < known.size() && known[c.ref]) return known[c.ref];
        const void* v = find();
        if (c.ref >= known.size()) known.resize(size_t(c.ref) + 1, nullptr);
        known[c.ref] = v;
        return v;
    }
    TextRefs* refs_ = nullptr;
    // Each column's pool is found once per read (a deque keeps its elements where they are as it
    // grows), not on every cell.
    template <class V>
    TextPool<V>& pool(std::deque<TextPool<V>>& pools, int col) {
        auto& found = [&]() -> std::array<TextPool<V>*, kPoolColumns>& {
            if constexpr (std::is_pointer_v<V>) return sharedPools_;
            else return plainPools_;
        }();
        if (size_t(col) < found.size() && found[size_t(col)]) return *found[size_t(col)];
        if (size_t(col) >= pools.size()) pools.resize(size_t(col) + 1);
        TextPool<V>& p = pools[size_t(col)];
        if (size_t(col) < found.size()) found[size_t(col)] = &p;
        return p;
    }
    static constexpr size_t kPoolColumns = 64;
    std::array<TextPool<const void*>*, kPoolColumns> sharedPools_{};
    std::array<TextPool<QString>*, kPoolColumns> plainPools_{};
    Store& store_;
    EntityTableBase& t_;
    TextArena& texts_;
    unsigned lazySlot_;
    std::function<RecordBase*(Entity, qint64)> resolve_;
};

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

// Whether SQLite answers the term exactly as the in-memory filter does. Anything else (a constant
// of another type, text order, which differs between UTF-8 and UTF-16 past U+FFFF, links, lists)
// is counted in memory instead.
bool sqlAgreesWithMemory(const FieldDesc& fd, FilterOp op, const Value& v) {
    const FieldKind kind = fd.kind;
    const bool absent = std::holds_alternative<std::monostate>(v);
    const bool number = std::holds_alternative<qint64>(v)
        || (std::holds_alternative<double>(v) && !std::isnan(std::get<double>(v)));
    switch (kind) {
    case FieldKind::Text:
    case FieldKind::OptText:
        if (op == FilterOp::StartsWith) return std::holds_alternative<QString>(v);
        return (op == FilterOp::Eq || op == FilterOp::Ne) && (absent || std::holds_alternative<QString>(v));
    case FieldKind::Int:
    case FieldKind::Number:
    case FieldKind::OptNumber:
        return op != FilterOp::StartsWith && (absent || number);
    case FieldKind::Flag:
        return op != FilterOp::StartsWith && (absent || std::holds_alternative<bool>(v));
    case FieldKind::Date:
    case FieldKind::OptDate:
        return op != FilterOp::StartsWith
            && (absent || (std::holds_alternative<Instant>(v) && !std::isnan(std::get<Instant>(v).secs)));
    case FieldKind::Uuid:
    case FieldKind::OptUuid:
        return (op == FilterOp::Eq || op == FilterOp::Ne) && (absent || std::holds_alternative<QUuid>(v));
    case FieldKind::ToOne: {
        // A link to a live record: the column holds its row key. A link to nothing, or to a record
        // deleted since, reads as nothing in memory while the column may still hold the old key;
        // but a record whose type lists its members clears (and touches) each member's link when
        // it goes, so there an untouched row's column holds a key exactly when memory links it to
        // something ("sales of a customer"). Touched rows are corrected from memory.
        const auto* r = std::get_if<const RecordBase*>(&v);
        if (r && *r) return (op == FilterOp::Eq || op == FilterOp::Ne) && (*r)->isLive();
        return op == FilterOp::Ne && (absent || r) && fd.inverse >= 0
            && schemaOf(fd.target).fields[size_t(fd.inverse)].kind == FieldKind::ToMany;
    }
    case FieldKind::TextList:
    case FieldKind::ToMany:
        return false;
    }
    return false;
}

} // namespace

void* mapRecordBlock(bool populate) {
    // Mapped with room to spare, then cut down to the aligned block.
    const size_t size = kRecordBlockBytes, length = 2 * size;
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t block = (start + size - 1) & ~(size - 1);
    if (block > start) ::munmap(p, block - start);
    if (const uintptr_t end = start + length; end > block + size) ::munmap(reinterpret_cast<void*>(block + size), end - block - size);
    // Its pages are made at once rather than one fault at a time as records fill it (where the
    // system cannot, they still come on first touch).
    if (populate) populateRecordBlock(reinterpret_cast<void*>(block));
    return reinterpret_cast<void*>(block);
}

void populateRecordBlock(void* block) { ::madvise(block, kRecordBlockBytes, MADV_POPULATE_WRITE); }

void unmapRecordBlock(void* block) { ::munmap(block, kRecordBlockBytes); }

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

// The sync of the write-ahead log after a commit that did not wait for the disk: fsync of the log
// file, then of its folder (the log may be new since the store opened, and SQLite syncs the folder
// only with the log's first sync of its own). Touches nothing but the two files.
struct Store::LogSync {
    std::thread thread;
    ~LogSync() { wait(); }
    void wait() {
        if (thread.joinable()) thread.join();
    }
    void start(QByteArray walPath) {
        wait();
        thread = std::thread([path = std::move(walPath)] {
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::fsync(fd);
                ::close(fd);
            }
            const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
            const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
        });
    }
};

// A read of the file started ahead of the call that asks for it, on a connection and a thread of
// its own: what SQL answers, before the correction for unsaved work.
struct Store::Ahead {
    bool groups = false;
    Entity entity{};
    std::vector<FilterTerm> filter;
    int group = -1;
    std::vector<int> fields;
    std::vector<GroupSpec> specs;
    quint64 saves = 0;   // the store's saves when it started
    // Groups read with nothing touched: the generations of the types read when it started.
    std::vector<std::pair<Entity, quint64>> generations;
    std::thread thread;
    // Written by the thread, read once it is joined.
    bool failed = false;
    std::unordered_map<qint64, Sums> sums;   // by the group's row key (0: none)
    std::vector<std::vector<Group>> result;
    ~Ahead() {
        if (thread.joinable()) thread.join();
    }
};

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

namespace {

constexpr size_t kIndexedTypeSize = 512;   // below this a scan is as quick as a look-up
constexpr size_t kDateIndexSize = 512;
// Records mapped ahead for a window read along guessed keys, at most (the guess may be wide).
constexpr qint64 kGuessedRows = 65536;
constexpr size_t kFollowsBeforeWholeType = 64;
// The most columns a record type has; a row is read into cells on the stack.
constexpr size_t kMaxColumns = 48;

// The highest row key a store of this program holds. Keys are handed out one by one from 1, so a
// real shop never comes near it; a key beyond it (or below 1) means the file was made by something else.
constexpr qint64 kMaxRowKey = (qint64(1) << 31) - 1;

const QString kNotOurs = QStringLiteral("This file is not a Velmora store");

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

// ---- the public face of the interior ------------------------------------------------

RecordBase* Store::createRecord(Entity e) {
    EntityTableBase& t = table(e);
    RecordBase* r = t.construct(this);
    for (const FieldDesc& fd : t.schema.fields) fd.ops->setDefault(t.fields(r));
    // Nothing in the file links to a record made now: its lists are complete as they are.
    r->listsComplete_ = 0xff;
    return r;
}

RecordBase* Store::recordByPersistentId(const PersistentId& pid) {
    EntityTableBase& t = table(pid.type);
    if (!t.loaded && t.large) loadOne(pid.type, pid.pk);
    else ensureLoaded(pid.type);
    RecordBase* r = t.recordByPk(pid.pk);
    return r && r->isLive() ? r : nullptr;
}

bool Store::isLoaded(Entity e) const { return tables_[size_t(index(e))]->loaded; }

std::optional<Entity> Store::toOneTarget(Entity e, int field) {
    const EntitySchema& s = schemaOf(e);
    if (field < 0 || size_t(field) >= s.fields.size() || s.fields[size_t(field)].kind != FieldKind::ToOne) return std::nullopt;
    return s.fields[size_t(field)].target;
}

void Store::noteIdChanged(Entity e) {
    table(e).idChanged = true;
    table(e).idIndexValid = false;
}

// ---- SQL helpers --------------------------------------------------------------

void Store::fail(const QString& what) {
    throw StoreError(StoreError::Kind::Sql, QStringLiteral("%1: %2").arg(what, sqliteMessage(db_)));
}

void Store::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : "unknown error");
        sqlite3_free(err);
        throw StoreError(StoreError::Kind::Sql, QStringLiteral("The store could not be changed: %1").arg(msg));
    }
}

sqlite3_stmt* Store::prepare(const std::string& sql, Doing doing) {
    const QByteArray key = QByteArray::fromStdString(sql);
    if (auto it = statements_.find(key); it != statements_.end()) {
        // The previous run's outcome was already checked where it ran.
        sqlite3_reset(*it);
        sqlite3_clear_bindings(*it);
        return *it;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        fail(doing == Doing::Saving ? QStringLiteral("The store could not be saved: a statement could not be prepared")
                                    : QStringLiteral("The store could not be read: a statement could not be prepared"));
    statements_.insert(key, st);
    return st;
}

void Store::bound(int rc, Doing doing) {
    if (rc == SQLITE_OK) return;
    throw StoreError(StoreError::Kind::Sql, QStringLiteral("%1: a value could not be handed to SQLite: %2")
                                                .arg(doing == Doing::Saving ? QStringLiteral("The store could not be saved")
                                                                            : QStringLiteral("The store could not be read"),
                                                     QString::fromUtf8(sqlite3_errstr(rc))));
}

void Store::step(sqlite3_stmt* st) {
    if (options_.failStatement && options_.failStatement()) {
        sqlite3_reset(st);
        throw StoreError(StoreError::Kind::Sql, QStringLiteral("The store could not be saved: a write failed."));
    }
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        const QString msg = sqliteMessage(db_);
        sqlite3_reset(st);
        throw StoreError(StoreError::Kind::Sql, QStringLiteral("The store could not be saved: %1").arg(msg));
    }
    sqlite3_reset(st);
}

// ---- change tracking ----------------------------------------------------------

void Store::bump(Entity e, RecordBase* r, int what) {
    const quint64 g = ++generations_[size_t(index(e))];
    ChangeLog& log = changeLogs_[size_t(index(e))];
    if (!r) {
        log.entries.clear();
        log.floor = g;
    } else {
        // A long run of changes (an import, a generated shop) keeps only its latest ones.
        constexpr size_t kKept = 4096;
        if (log.entries.size() >= 2 * kKept) {
            log.floor = log.entries[log.entries.size() - kKept - 1].generation;
            log.entries.erase(log.entries.begin(), log.entries.end() - std::ptrdiff_t(kKept));
        }
        log.entries.push_back({g, r, what == 1});
    }
    if (what == 1) pending_.inserted.add(e);
    else if (what == 2) pending_.deleted.add(e);
    else pending_.updated.add(e);
    if (r) pending_.records.insert(r);
    scheduleSignal();
}

std::optional<std::vector<Store::Change>> Store::changesSince(Entity e, quint64 since) const {
    const ChangeLog& log = changeLogs_[size_t(index(e))];
    if (since < log.floor || since > generation(e)) return std::nullopt;
    const auto first = std::upper_bound(log.entries.begin(), log.entries.end(), since,
                                        [](quint64 g, const ChangeLog::Entry& x) { return g < x.generation; });
    std::vector<Change> out;
    std::unordered_map<const RecordBase*, size_t> at;
    for (auto it = first; it != log.entries.end(); ++it) {
        const auto [where, fresh] = at.emplace(it->record, out.size());
        if (fresh) out.push_back({it->record, it->inserted});
        else out[where->second].inserted = out[where->second].inserted || it->inserted;
    }
    return out;
}

void Store::scheduleSignal() {
    if (!signalTimer_.isActive()) signalTimer_.start();
}

void Store::touch(RecordBase* r) {
    EntityTableBase& t = table(r->entity());
    // A stored record that is touched already has its snapshot.
    if (r->state() == State::Stored && !r->touched_) t.takeSnapshot(r);
    if (!r->touched_ && r->state() != State::New) {
        r->touched_ = true;
        touched_.push_back(r);
    }
    if (r->state() != State::New) bump(r->entity(), r, 0);
}

void Store::noteChanged(RecordBase* r) { touch(r); }

void Store::insert(RecordBase* r) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (r->store() != this) throw StoreError(StoreError::Kind::Invalid, QStringLiteral("A record was inserted into another store."));
    if (r->state() != State::New) {
        if (r->isLive()) return;
        throw StoreError(StoreError::Kind::Invalid, QStringLiteral("A deleted or discarded record cannot be inserted again."));
    }
    if (options_.readOnly) throw StoreError(StoreError::Kind::Invalid, QStringLiteral("This store is open for reading only."));
    EntityTableBase& t = table(r->entity());
    if (t.nextPk > kMaxRowKey) throw StoreError(StoreError::Kind::Invalid, QStringLiteral("The store holds as many records of this kind as it can."));
    r->pk_ = qint32(t.nextPk++);
    r->state_ = State::Pending;
    t.list.push_back(r);
    t.byPk.set(r->pk_, r);
    if (t.idIndexValid && t.schema.idField >= 0)
        t.idIndex.insert(t.schema.fields[size_t(t.schema.idField)].ops->uuid(t.fields(r)), r);
    if (!t.fieldIndexes.empty()) indexRecord(t, r);
    for (auto& [field, index] : t.dateIndexes) index.add(t.schema.fields[size_t(field)].ops->number(t.fields(r)), r);
    r->touched_ = true;
    touched_.push_back(r);
    bump(r->entity(), r, 1);
    insertLinked(r);
}

void Store::insertLinked(RecordBase* r) {
    EntityTableBase& t = table(r->entity());
    for (const FieldDesc& fd : t.schema.fields) {
        if (fd.kind == FieldKind::ToOne) {
            if (RecordBase* o = fd.ops->one(t.fields(r)); o && o->state() == State::New) insert(o);
        } else if (fd.kind == FieldKind::ToMany) {
            for (RecordBase* o : fd.ops->many(t.fields(r)))
                if (o->state() == State::New) insert(o);
        }
    }
}

void Store::autoInsert(RecordBase* a, RecordBase* b) {
    // Linking a new record to a live one inserts it, so the to-many side is truthful at once.
    if (!a || !b) return;
    if (a->state() == State::New && b->isLive()) insert(a);
    else if (b->state() == State::New && a->isLive()) insert(b);
}

void Store::checkOwn(const RecordBase* r) const {
    if (r && r->store() != this) throw StoreError(StoreError::Kind::Invalid, QStringLiteral("A record of another store was used here."));
}

const FieldDesc& Store::linkField(const RecordBase* owner, int field, FieldKind kind) const {
    const EntitySchema& s = schemaOf(owner->entity());
    if (field < 0 || size_t(field) >= s.fields.size() || s.fields[size_t(field)].kind != kind)
        throw StoreError(StoreError::Kind::Invalid, QStringLiteral("This link cannot be changed from this side."));
    return s.fields[size_t(field)];
}

void Store::setToOne(RecordBase* r, int field, RecordBase* target) {
    Q_ASSERT(QThread::currentThread() == thread());
    checkOwn(r);
    r->checkWritable();
    EntityTableBase& t = table(r->entity());
    const FieldDesc& fd = linkField(r, field, FieldKind::ToOne);
    RecordBase* old = fd.ops->one(t.fields(r));
    if (old == target) return;
    if (target) {
        if (target->entity() != fd.target || target->store() != this)
            throw StoreError(StoreError::Kind::Invalid, QStringLiteral("A record was linked to a record of the wrong kind."));
        if (!target->isLive() && target->state() != State::New)
            throw StoreError(StoreError::Kind::Invalid, QStringLiteral("A record cannot be linked to a deleted record."));
    }
    // Both inverse lists must be complete before they change.
    if (fd.inverse >= 0) {
        if (old && (old->isLive() || old->state() == State::New)) ensureMembers(old, fd.inverse);
        if (target) ensureMembers(target, fd.inverse);
    }
    touch(r);
    if (fd.inverse >= 0) {
        const FieldDesc& inv = schemaOf(fd.target).fields[size_t(fd.inverse)];
        if (old && (old->isLive() || old->state() == State::New)) {
            touch(old);
            inv.ops->manyRemove(table(old->entity()).fields(old), r);
        }
        if (target) {
            touch(target);
            inv.ops->manyAdd(table(target->entity()).fields(target), r);
        }
    }
    fd.ops->setOne(t.fields(r), target);
    if (auto it = t.fieldIndexes.find(field); it != t.fieldIndexes.end() && r->state() != State::New)
        indexRecord(t, r, field, it->second);
    autoInsert(r, target);
}

void Store::addToMany(RecordBase* owner, int field, RecordBase* member) {
    Q_ASSERT(QThread::currentThread() == thread());
    checkOwn(owner);
    checkOwn(member);
    owner->checkWritable();
    EntityTableBase& t = table(owner->entity());
    const FieldDesc& fd = linkField(owner, field, FieldKind::ToMany);
    if (fd.inverse < 0 || !member || member->entity() != fd.target)
        throw StoreError(StoreError::Kind::Invalid, QStringLiteral("This link cannot be changed from this side."));
    const FieldDesc& inv = schemaOf(fd.target).fields[size_t(fd.inverse)];
    if (inv.kind == FieldKind::ToOne) {
        setToOne(member, fd.inverse, owner);
        return;
    }
    member->checkWritable();
    ensureLoaded(owner->entity());
    ensureLoaded(fd.target);
    touch(owner);
    touch(member);
    fd.ops->manyAdd(t.fields(owner), member);
    inv.ops->manyAdd(table(member->entity()).fields(member), owner);
    autoInsert(owner, member);
}

void Store::removeFromMany(RecordBase* owner, int field, RecordBase* member) {
    Q_ASSERT(QThread::currentThread() == thread());
    checkOwn(owner);
    checkOwn(member);
    owner->checkWritable();
    EntityTableBase& t = table(owner->entity());
    const FieldDesc& fd = linkField(owner, field, FieldKind::ToMany);
    if (fd.inverse < 0 || !member || member->entity() != fd.target)
        throw StoreError(StoreError::Kind::Invalid, QStringLiteral("This link cannot be changed from this side."));
    const FieldDesc& inv = schemaOf(fd.target).fields[size_t(fd.inverse)];
    if (inv.kind == FieldKind::ToOne) {
        if (inv.ops->one(table(member->entity()).fields(member)) == owner) setToOne(member, fd.inverse, nullptr);
        return;
    }
    member->checkWritable();
    ensureLoaded(owner->entity());
    ensureLoaded(fd.target);
    touch(owner);
    touch(member);
    fd.ops->manyRemove(t.fields(owner), member);
    inv.ops->manyRemove(table(member->entity()).fields(member), owner);
}

void Store::setToMany(RecordBase* owner, int field, const std::vector<RecordBase*>& given) {
    Q_ASSERT(QThread::currentThread() == thread());
    checkOwn(owner);
    owner->checkWritable();
    EntityTableBase& t = table(owner->entity());
    const FieldDesc& fd = linkField(owner, field, FieldKind::ToMany);
    if (fd.inverse < 0)
        throw StoreError(StoreError::Kind::Invalid, QStringLiteral("This link cannot be changed from this side."));
    // A list holds each record once, in the order first given. Every member is checked before
    // anything changes, so a refused list leaves the old one as it was.
    std::vector<RecordBase*> members;
    for (RecordBase* m : given) {
        checkOwn(m);
        if (!m || m->entity() != fd.target)
            throw StoreError(StoreError::Kind::Invalid, QStringLiteral("A record was linked to a record of the wrong kind."));
        if (!m->isLive() && m->state() != State::New)
            throw StoreError(StoreError::Kind::Invalid, QStringLiteral("A record cannot be linked to a deleted record."));
        if (std::find(members.begin(), members.end(), m) == members.end()) members.push_back(m);
    }
    ensureLoaded(fd.target);
    for (RecordBase* m : fd.ops->many(t.fields(owner)))
        if (std::find(members.begin(), members.end(), m) == members.end()) removeFromMany(owner, field, m);
    for (RecordBase* m : members) addToMany(owner, field, m);
    // Keep the order the caller gave (the many-to-many list is stored with its positions).
    if (fd.ops->many(t.fields(owner)) != members) {
        touch(owner);
        fd.ops->manyAssign(t.fields(owner), members);
    }
}

void Store::remove(RecordBase* r) {
    Q_ASSERT(QThread::currentThread() == thread());
    // A new record was never seen by anyone but the new records it is linked to: it is discarded
    // and leaves their links, with the same rules as a live one.
    checkOwn(r);
    const bool isNew = r->state() == State::New;
    if (!r->isLive() && !isNew) return;
    if (!isNew && options_.readOnly) throw StoreError(StoreError::Kind::Invalid, QStringLiteral("This store is open for reading only."));
    EntityTableBase& t = table(r->entity());
    if (!isNew) {
        for (size_t i = 0; i < t.schema.fields.size(); ++i)
            if (t.schema.fields[i].kind == FieldKind::ToMany) ensureMembers(r, int(i));
        touch(r);
        r->state_ = r->state_ == State::Pending ? State::Discarded : State::Deleted;
        ++t.deadCount;
        bump(r->entity(), r, 2);
    } else {
        r->state_ = State::Discarded;
    }

    void* f = t.fields(r);
    for (const FieldDesc& fd : t.schema.fields) {
        if (fd.kind == FieldKind::ToMany) {
            const std::vector<RecordBase*> members = fd.ops->many(f);
            const FieldDesc* inv = fd.inverse >= 0 ? &schemaOf(fd.target).fields[size_t(fd.inverse)] : nullptr;
            for (RecordBase* m : members) {
                if (!m->isLive() && m->state() != State::New) continue;
                if (fd.rule == DeleteRule::Cascade) {
                    remove(m);
                } else if (inv && inv->kind == FieldKind::ToOne) {
                    touch(m);
                    inv->ops->setOne(table(m->entity()).fields(m), nullptr);
                } else if (inv) {
                    touch(m);
                    inv->ops->manyRemove(table(m->entity()).fields(m), r);
                }
            }
            fd.ops->manyAssign(f, {});
        } else if (fd.kind == FieldKind::ToOne && fd.inverse >= 0) {
            RecordBase* target = fd.ops->one(f);
            if (target && target->state() != State::Gone && target->state() != State::Discarded) {
                touch(target);
                schemaOf(fd.target).fields[size_t(fd.inverse)].ops->manyRemove(table(target->entity()).fields(target), r);
            }
        }
    }
}

// ---- loading -------------------------------------------------------------------

void Store::ensureLoaded(Entity e) {
    if (table(e).loaded) return;
    if (e != Entity::Tax && e != Entity::TaxGroup) {
        loadRows(e);
        return;
    }
    // The many-to-many pair loads as one: both types' rows first, then the link table, so the
    // links are found whichever side is read first.
    std::vector<RecordBase*> groups;
    if (!table(Entity::Tax).loaded) loadRows(Entity::Tax);
    if (!table(Entity::TaxGroup).loaded) groups = loadRows(Entity::TaxGroup);
    loadTaxLinks(groups);
}

std::string Store::selectColumns(const EntitySchema& s, std::vector<const FieldDesc*>& cols) {
    std::string sql = "SELECT pk";
    for (const FieldDesc& fd : s.fields) {
        if (!fd.isColumn()) continue;
        sql += ", \"";
        sql += fd.name;
        sql += '"';
        cols.push_back(&fd);
    }
    if (cols.size() > kMaxColumns) qFatal("schema of %s: more than %zu columns", s.name, kMaxColumns);
    sql += " FROM \"";
    sql += s.name;
    sql += '"';
    return sql;
}

RecordBase* Store::readRow(EntityTableBase& t, sqlite3_stmt* st, const std::vector<const FieldDesc*>& cols,
                           LoadContext& loader, std::vector<RecordBase*>* owners) {
    Cell row[kMaxColumns + 1];
    row[0].i = sqlite3_column_int64(st, 0);
    for (size_t i = 0; i < cols.size(); ++i) row[i + 1] = cellOf(st, int(i + 1), cols[i]->kind);
    return readRow(t, row, cols, loader, owners);
}

RecordBase* Store::readRow(EntityTableBase& t, const Cell* row, const std::vector<const FieldDesc*>& cols,
                           LoadContext& loader, std::vector<RecordBase*>* owners) {
    const qint64 pk = row[0].i;
    if (pk < 1 || pk > kMaxRowKey)
        throw StoreError(StoreError::Kind::Incompatible, QStringLiteral("%1: its row keys are outside the range this program makes.").arg(kNotOurs));
    if (t.recordByPk(pk)) return nullptr;   // already in memory: what memory holds is the truth
    RecordBase* r = t.construct(this);
    r->pk_ = qint32(pk);
    r->state_ = State::Stored;
    void* f = t.fields(r);
    for (size_t i = 0; i < cols.size(); ++i) cols[i]->ops->read(row[i + 1], int(i + 1), f, loader);
    t.byPk.set(pk, r);
    t.list.push_back(r);
    if (t.idIndexValid && t.schema.idField >= 0)
        t.idIndex.insert(t.schema.fields[size_t(t.schema.idField)].ops->uuid(f), r);
    if (!t.fieldIndexes.empty()) indexRecord(t, r);
    for (auto& [field, index] : t.dateIndexes) index.add(t.schema.fields[size_t(field)].ops->number(f), r);
    for (const FieldDesc* fd : cols) {
        if (fd->kind != FieldKind::ToOne || fd->inverse < 0) continue;
        RecordBase* target = fd->ops->one(f);
        if (!target || !target->isLive()) continue;
        EntityTableBase& tt = table(target->entity());
        const FieldOps* inv = schemaOf(fd->target).fields[size_t(fd->inverse)].ops;
        inv->manyAppend(tt.fields(target), r);
        // A target changed since the last save gets the member in its saved state too, so a
        // roll back keeps it.
        if (void* snap = tt.snapshot(target)) inv->manyAppend(snap, r);
        if (owners) owners->push_back(target);
    }
    return r;
}

namespace {
// Taxes and tax groups load as one, with their link table; every other type may have single rows
// read for the links that reach them.
bool readsRowByRow(Entity e) { return e != Entity::Tax && e != Entity::TaxGroup; }
}

void Store::prepareTargets(Entity e, bool wholeTypes) {
    // A row read on its own brings the rows its links reach one by one as they are met; the pair
    // that loads as one is in memory before the first row is read. A read of many rows has the
    // types of the catalogue loaded whole first, which costs less than thousands of single rows.
    for (const FieldDesc& fd : table(e).schema.fields) {
        if (fd.kind != FieldKind::ToOne || fd.target == e) continue;
        // A one-sided link is followed when it is read, if ever.
        if (fd.lazy && linkSlot_) continue;
        if (!readsRowByRow(fd.target) || (wholeTypes && !table(fd.target).large)) ensureLoaded(fd.target);
        else prepareTargets(fd.target, wholeTypes);
    }
}

RecordBase* Store::resolveLink(Entity target, qint64 pk) {
    EntityTableBase& t = table(target);
    if (RecordBase* r = t.recordByPk(pk)) return r;
    if (t.loaded || !readsRowByRow(target)) return nullptr;
    return loadOne(target, pk);
}

RecordBase* Store::followLink(Entity target, qint64 pk) {
    EntityTableBase& t = table(target);
    if (RecordBase* r = t.recordByPk(pk)) return r;
    if (t.loaded) return nullptr;
    // A link or two is read as a row each; whoever goes on following links into a small type (the
    // catalogue) is walking many records, and has the type read whole.
    if (!t.large && ++t.linksFollowed > kFollowsBeforeWholeType) {
        ensureLoaded(target);
        return t.recordByPk(pk);
    }
    return loadOne(target, pk);
}

RecordBase* detail::followLink(unsigned slot, Entity target, qint64 pk) {
    Store* s = slot < linkSlots().size() ? linkSlots()[slot] : nullptr;
    return s ? s->followLink(target, pk) : nullptr;
}

RecordBase* Store::loadOne(Entity e, qint64 pk) {
    EntityTableBase& t = table(e);
    if (RecordBase* r = t.recordByPk(pk)) return r;
    if (t.loaded || pk < 1 || pk > kMaxRowKey) return nullptr;
    std::vector<const FieldDesc*> cols;
    const std::string sql = selectColumns(t.schema, cols) + " WHERE pk = ?1";
    prepareTargets(e);
    // One kept statement per type: a row read here leads only to rows of other types (no type
    // links to itself), so the statement is never in use twice at once.
    sqlite3_stmt* st = prepare(sql);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
    bound(sqlite3_bind_int64(st, 1, pk), Doing::Reading);
    Loader loader(*this, t, *texts_, linkSlot_, [this](Entity target, qint64 k) { return resolveLink(target, k); });
    std::vector<RecordBase*> owners;
    const int rc = sqlite3_step(st);
    RecordBase* r = nullptr;
    if (rc == SQLITE_ROW) r = readRow(t, st, cols, loader, &owners);
    else if (rc != SQLITE_DONE) fail(QStringLiteral("The store could not be read"));
    // A list the row joined stays in row-key order, as when its members come in one read.
    sortListsOf(owners, e);
    return r ? r : t.recordByPk(pk);
}

namespace {

// Rows read on a reader connection of their own, a batch at a time: each row's cells, with the
// bytes of its texts and blobs copied into blocks the batch owns.
struct RowBatch {
    static constexpr size_t kRows = 1024;
    std::vector<Cell> cells;
    size_t rows = 0;
    std::vector<std::unique_ptr<char[]>> blocks;
    size_t block = 0;   // the block being filled
    size_t used = 0;

    const char* keep(const char* p, int n) {
        constexpr size_t kBlock = 65536;
        const size_t bytes = size_t(n);
        if (bytes > kBlock) {
            // A long text gets a block of its own, dropped when the batch is used again.
            big.push_back(std::make_unique_for_overwrite<char[]>(bytes));
            std::memcpy(big.back().get(), p, bytes);
            return big.back().get();
        }
        if (blocks.empty() || used + bytes > kBlock) {
            if (!blocks.empty()) ++block;
            if (block == blocks.size()) blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
            used = 0;
        }
        char* out = blocks[block].get() + used;
        std::memcpy(out, p, bytes);
        used += bytes;
        return out;
    }
    void clear() {
        rows = 0;
        block = 0;
        used = 0;
        big.clear();
    }

private:
    std::vector<std::unique_ptr<char[]>> big;
};

// One stretch of row keys, read on a thread of its own and handed over batch by batch. The
// crew's one lock guards every part's batches, so the store's thread waits for whichever part
// has rows ready.
struct ReadPart {
    qint64 lo = 0, hi = 0;
    std::mutex* mutex = nullptr;
    std::condition_variable* ready = nullptr;
    std::deque<std::unique_ptr<RowBatch>> batches;
    std::vector<std::unique_ptr<RowBatch>> spare;   // made into records, for the reader to fill again
    size_t handed = 0;                               // batches made into records so far
    bool done = false;
    bool failed = false;
};

// The reader threads of one read; whatever happens to the read, they are stopped and joined
// before it returns.
struct ReadCrew {
    std::mutex mutex;
    std::condition_variable ready;
    // The window's probe, when one runs beside the readers.
    bool probing = false, probed = false, probeFailed = false;
    WindowKeys keys;
    std::vector<std::unique_ptr<ReadPart>> parts;
    std::vector<std::thread> threads;
    std::atomic<bool> stop{false};
    ~ReadCrew() {
        stop.store(true, std::memory_order_relaxed);
        for (std::thread& th : threads) th.join();
    }
};

// A reader opens the file by its name, so it reads only while that name still leads to the file
// the store opened (a file moved or put in its place is never read by a reader).
sqlite3* openReader(const QString& path, std::pair<quint64, quint64> identity) {
    const QByteArray name = QFile::encodeName(path);
    if (identity.second == 0 || fileIdentity(name) != identity) return nullptr;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK
        || fileIdentity(name) != identity) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    // The same guards as the store's own connection; this one only ever reads rows.
    for (const auto& [option, value] : {std::pair{SQLITE_DBCONFIG_DEFENSIVE, 1}, std::pair{SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                                        std::pair{SQLITE_DBCONFIG_ENABLE_TRIGGER, 0}, std::pair{SQLITE_DBCONFIG_ENABLE_VIEW, 0},
                                        std::pair{SQLITE_DBCONFIG_DQS_DML, 0}}) {
        int applied = -1;
        if (sqlite3_db_config(db, option, value, &applied) != SQLITE_OK || applied != value) {
            sqlite3_close_v2(db);
            return nullptr;
        }
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// The texts a reader met in one column, numbered as first met (see Cell::ref). A column whose
// texts rarely repeat stops being numbered.
class SeenTexts {
public:
    uint32_t number(const char* p, uint32_t n, uint32_t hash) {
        if (!on_) return 0;
        if (slots_.empty()) slots_.resize(256);
        ++lookups_;
        size_t i = hash & (slots_.size() - 1);
        for (;; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[i];
            if (!slot.key) break;
            if (slot.hash == hash && slot.length == n && std::memcmp(slot.key, p, n) == 0) {
                ++hits_;
                return slot.id;
            }
        }
        if (lookups_ >= 2048 && hits_ * 4 < lookups_) {
            on_ = false;
            std::vector<Slot>().swap(slots_);
            return 0;
        }
        if (count_ == kMost) return 0;
        slots_[i] = Slot{hash, n, ++count_, keep(p, n)};
        if (size_t(count_) * 2 > slots_.size()) grow();
        return count_;
    }

private:
    static constexpr uint32_t kMost = 1u << 16;
    struct Slot {
        uint32_t hash = 0, length = 0, id = 0;
        const char* key = nullptr;
    };
    const char* keep(const char* p, size_t n) {
        constexpr size_t kBlock = 16384;
        if (blocks_.empty() || used_ + n > kBlock) {
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
            used_ = 0;
        }
        char* out = blocks_.back().get() + used_;
        std::memcpy(out, p, n);
        used_ += n;
        return out;
    }
    void grow() {
        std::vector<Slot> bigger(slots_.size() * 2);
        for (const Slot& slot : slots_) {
            if (!slot.key) continue;
            size_t i = slot.hash & (bigger.size() - 1);
            while (bigger[i].key) i = (i + 1) & (bigger.size() - 1);
            bigger[i] = slot;
        }
        slots_ = std::move(bigger);
    }
    std::vector<Slot> slots_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = 0;
    uint32_t count_ = 0;
    size_t lookups_ = 0, hits_ = 0;
    bool on_ = true;
};

// Reads the part's rows into batches on the calling (reader) thread. Only SQLite is called here:
// no record, pool or table of the store is touched.
void readPart(sqlite3*& db, const QString& path, std::pair<quint64, quint64> identity, const std::string& sql, const std::vector<std::function<int(sqlite3_stmt*)>>& binds,
              const std::vector<FieldKind>& kinds, ReadPart& part, const std::atomic<bool>& stop) {
    auto finish = [&](bool failed) {
        std::lock_guard lock(*part.mutex);
        part.done = true;
        part.failed = failed;
        part.ready->notify_one();
    };
    if (!db) db = openReader(path, identity);
    sqlite3_stmt* st = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        finish(true);
        return;
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
    int n = 0;
    for (const auto& b : binds) {
        if (b(st) != SQLITE_OK) {
            finish(true);
            return;
        }
        ++n;
    }
    if (sqlite3_bind_int64(st, n + 1, part.lo) != SQLITE_OK || sqlite3_bind_int64(st, n + 2, part.hi) != SQLITE_OK) {
        finish(true);
        return;
    }
    const size_t width = kinds.size() + 1;
    std::unique_ptr<RowBatch> batch;
    auto fresh = [&] {
        {
            std::lock_guard lock(*part.mutex);
            if (!part.spare.empty()) {
                batch = std::move(part.spare.back());
                part.spare.pop_back();
            }
        }
        if (!batch) {
            batch = std::make_unique<RowBatch>();
            batch->cells.resize(RowBatch::kRows * width);
        }
        batch->clear();
    };
    fresh();
    auto handOver = [&] {
        std::lock_guard lock(*part.mutex);
        part.batches.push_back(std::move(batch));
        part.ready->notify_one();
    };
    std::vector<SeenTexts> seen(kinds.size());
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (stop.load(std::memory_order_relaxed)) break;
        Cell* row = batch->cells.data() + batch->rows * width;
        row[0].i = sqlite3_column_int64(st, 0);
        for (size_t i = 0; i < kinds.size(); ++i) {
            Cell c = cellOf(st, int(i + 1), kinds[i]);
            const FieldKind k = kinds[i];
            const bool bytes = k == FieldKind::Uuid || k == FieldKind::OptUuid || k == FieldKind::Text || k == FieldKind::OptText
                               || k == FieldKind::TextList;
            if (bytes && !c.null && c.p) {
                // Texts a column's pool may hold are hashed here, off the store's thread.
                if ((k == FieldKind::Text || k == FieldKind::OptText) && c.n > 0 && c.n <= 64) {
                    c.hash = textHash(c.p, size_t(c.n));
                    c.hashed = true;
                    c.ref = seen[i].number(c.p, uint32_t(c.n), c.hash);
                }
                c.p = c.n > 0 ? batch->keep(c.p, c.n) : "";
            }
            row[i + 1] = c;
        }
        if (++batch->rows == RowBatch::kRows) {
            handOver();
            fresh();
        }
    }
    if (batch->rows) handOver();
    finish(rc != SQLITE_DONE && rc != SQLITE_ROW);
}

// Runs a window's probe on the calling (reader) thread; only SQLite is called here.
void probePart(sqlite3*& db, const QString& path, std::pair<quint64, quint64> identity, const WindowProbe& probe, ReadCrew& crew) {
    WindowKeys keys;
    bool failed = true;
    if (!db) db = openReader(path, identity);
    sqlite3_stmt* st = nullptr;
    if (db && sqlite3_prepare_v2(db, probe.sql.c_str(), int(probe.sql.size()), &st, nullptr) == SQLITE_OK) {
        bool bound = true;
        for (const auto& b : probe.binds) bound = bound && b(st) == SQLITE_OK;
        if (bound && sqlite3_step(st) == SQLITE_ROW) {
            keys = {sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2)};
            failed = false;
        }
    }
    sqlite3_finalize(st);
    std::lock_guard lock(crew.mutex);
    crew.probed = true;
    crew.probeFailed = failed;
    crew.keys = keys;
    crew.ready.notify_one();
}

// Readers a large read is shared among, beside the store's own connection.
constexpr size_t kReaders = 4;

} // namespace

bool Store::loadWhere(EntityTableBase& t, const std::vector<FilterTerm>& terms, std::optional<std::pair<qint64, qint64>> keys,
                      qint64 rows, const WindowProbe* probe) {
    std::vector<const FieldDesc*> cols;
    std::string sql = selectColumns(t.schema, cols);
    std::vector<std::function<int(sqlite3_stmt*)>> binds;
    const bool inParts = keys && keys->second - keys->first + 1 >= qint64(parallelRows_) && sqlite3_get_autocommit(db_);
    if (probe && keys && !inParts) {
        // Nothing reads meanwhile: the keys are settled first.
        const std::optional<std::pair<qint64, qint64>> settled = probe->judge(probeHere(*probe));
        if (!settled) return false;
        keys = std::make_pair(std::min(keys->first, settled->first), std::max(keys->second, settled->second));
    }
    std::string where;
    // Rows whose keys lie close together are read in key order straight from the table, which is
    // quicker than a look-up per row through the index.
    if (keys) where += " NOT INDEXED";
    sqlWhere(t, terms, where, binds);
    const std::string termsOnly = where;
    bool manyRows = false;
    if (keys) {
        const qint64 lo = keys->first, hi = keys->second;
        manyRows = hi - lo > 2048;
        where += terms.empty() ? " WHERE " : " AND ";
        where += "pk BETWEEN " + std::to_string(lo) + " AND " + std::to_string(hi);
    }
    // Many rows: their link targets of the catalogue are loaded whole first; a few: the rows they
    // link to are read together.
    if (manyRows) prepareTargets(t.schema.entity, true);
    else prefetchTargets(t, where, [&](sqlite3_stmt* st) {
        for (auto& b : binds) bound(b(st), Doing::Reading);
    });
    prepareTargets(t.schema.entity);
    Loader loader(*this, t, *texts_, linkSlot_, [this](Entity target, qint64 k) { return resolveLink(target, k); });
    std::vector<RecordBase*> owners;
    if (inParts) {
        const bool read = loadInParts(t, sql + termsOnly + (terms.empty() ? " WHERE " : " AND ") + "pk BETWEEN ?" + std::to_string(binds.size() + 1)
                                              + " AND ?" + std::to_string(binds.size() + 2),
                                          binds, keys->first, keys->second, rows, cols, loader, owners, probe);
        sortListsOf(owners, t.schema.entity);
        return read;
    }
    sql += where;
    // Kept for the next read of the same shape (a list completed for each of a day's sales): the
    // rows read here lead only to single rows, never to another read like this one.
    sqlite3_stmt* st = prepare(sql);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
    for (auto& b : binds) bound(b(st), Doing::Reading);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) readRow(t, st, cols, loader, &owners);
    if (rc != SQLITE_DONE) fail(QStringLiteral("The store could not be read"));
    sortListsOf(owners, t.schema.entity);
    return true;
}

bool Store::loadInParts(EntityTableBase& t, const std::string& sql, const std::vector<std::function<int(sqlite3_stmt*)>>& binds,
                        qint64 lo, qint64 hi, qint64 rows, const std::vector<const FieldDesc*>& cols, LoadContext& loader,
                        std::vector<RecordBase*>& owners, const WindowProbe* probe) {
    // The readers read every stretch into plain cells while this thread makes the records of
    // whichever batch is ready first, so the records, the pools and the tables are only ever
    // touched on this thread, and it never waits on a stretch of its own. The type's list is put
    // back in row-key order at the end. A stretch whose reader failed is read again here: rows
    // already made are skipped.
    const qint64 span = hi - lo + 1;
    const size_t readers = size_t(std::clamp<qint64>(span / qint64(std::max<size_t>(parallelRows_ / 2, 1)), 1, qint64(kReaders)));
    // The probe, when there is one, has the slot after the readers' (resized before any thread
    // holds a slot).
    const size_t connections = probe ? kReaders + 1 : readers;
    if (readers_.size() < connections) readers_.resize(connections, nullptr);
    const qint64 each = (span + qint64(readers) - 1) / qint64(readers);
    std::vector<FieldKind> kinds;
    for (const FieldDesc* fd : cols) kinds.push_back(fd->kind);
    if (rows > 0) t.list.reserve(t.list.size() + size_t(std::min(rows, span)));
    auto readHere = [&](qint64 from, qint64 to) {
        sqlite3_stmt* st = prepare(sql);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
        for (auto& b : binds) bound(b(st), Doing::Reading);
        bound(sqlite3_bind_int64(st, int(binds.size() + 1), from), Doing::Reading);
        bound(sqlite3_bind_int64(st, int(binds.size() + 2), to), Doing::Reading);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) readRow(t, st, cols, loader, &owners);
        if (rc != SQLITE_DONE) fail(QStringLiteral("The store could not be read"));
    };
    ReadCrew crew;
    for (size_t i = 0; i < readers; ++i) {
        auto part = std::make_unique<ReadPart>();
        part->lo = lo + qint64(i) * each;
        part->hi = std::min(hi, part->lo + each - 1);
        if (part->lo > part->hi) break;
        part->mutex = &crew.mutex;
        part->ready = &crew.ready;
        crew.parts.push_back(std::move(part));
    }
    // Memory for the records to come is mapped now and made resident by the readers, so this
    // thread does not stop at each new page.
    const std::vector<void*> blocks = rows > 0 ? t.reserve(this, size_t(std::min(rows, span))) : std::vector<void*>();
    for (size_t i = 0; i < crew.parts.size(); ++i) {
        ReadPart& part = *crew.parts[i];
        sqlite3*& db = readers_[i];
        std::vector<void*> mine;
        for (size_t b = i; b < blocks.size(); b += crew.parts.size()) mine.push_back(blocks[b]);
        crew.threads.emplace_back([&db, &part, &crew, path = path_, identity = fileIdentity_, sql, binds, kinds, mine] {
            for (void* block : mine) populateRecordBlock(block);
            readPart(db, path, identity, sql, binds, kinds, part, crew.stop);
        });
    }
    if (probe) {
        crew.probing = true;
        crew.threads.emplace_back([&db = readers_[kReaders], &crew, probe, path = path_, identity = fileIdentity_] {
            probePart(db, path, identity, *probe, crew);
        });
    }
    // Where each batch's records went in the list, by the first key of its stretch and its place
    // there.
    struct Made {
        qint64 stretch;
        size_t batch, from, count;
    };
    std::vector<Made> made;
    std::vector<std::pair<qint64, qint64>> beyond;   // keys outside lo…hi the window turned out to hold
    bool judged = !probe, givenUp = false;
    // The probe's answer, as soon as it comes: rows beyond the guessed keys are read after the
    // readers', and a window found scattered is given up (records made from it so far stay).
    auto judge = [&](const WindowKeys& k) {
        judged = true;
        const std::optional<std::pair<qint64, qint64>> keys = probe->judge(k);
        if (!keys) {
            givenUp = true;
            crew.stop.store(true, std::memory_order_relaxed);
            return;
        }
        if (keys->first < lo) beyond.emplace_back(keys->first, lo - 1);
        if (keys->second > hi) beyond.emplace_back(hi + 1, keys->second);
    };
    const size_t base = t.list.size();
    const size_t width = cols.size() + 1;
    // Per reader, the strings its numbered texts were found to be.
    std::vector<LoadContext::TextRefs> textRefs(crew.parts.size());
    while (!givenUp) {
        std::unique_ptr<RowBatch> batch;
        size_t which = 0;
        std::optional<WindowKeys> answer;
        bool probeFailed = false;
        {
            std::unique_lock lock(crew.mutex);
            bool allDone = false;
            crew.ready.wait(lock, [&] {
                if (!judged && crew.probed) return true;
                allDone = true;
                for (size_t i = 0; i < crew.parts.size(); ++i) {
                    if (!crew.parts[i]->batches.empty()) {
                        which = i;
                        return true;
                    }
                    allDone = allDone && crew.parts[i]->done;
                }
                // The read ends once the probe is answered too.
                return allDone && judged;
            });
            if (!judged && crew.probed) {
                if (crew.probeFailed) probeFailed = true;
                else answer = crew.keys;
            } else {
                if (crew.parts[which]->batches.empty()) break;
                batch = std::move(crew.parts[which]->batches.front());
                crew.parts[which]->batches.pop_front();
            }
        }
        if (answer || probeFailed) {
            // A probe no reader could run is asked on this connection.
            judge(answer ? *answer : probeHere(*probe));
            continue;
        }
        const size_t before = t.list.size();
        loader.useTextRefs(&textRefs[which]);
        for (size_t r = 0; r < batch->rows; ++r) readRow(t, batch->cells.data() + r * width, cols, loader, &owners);
        loader.useTextRefs(nullptr);
        ReadPart& part = *crew.parts[which];
        made.push_back({part.lo, part.handed++, before, t.list.size() - before});
        std::lock_guard lock(crew.mutex);
        part.spare.push_back(std::move(batch));
    }
    if (givenUp) beyond.clear();
    else
        for (const auto& part : crew.parts)
            if (part->failed) beyond.emplace_back(part->lo, part->hi);
    for (const auto& [from, to] : beyond) {
        const size_t before = t.list.size();
        readHere(from, to);
        made.push_back({from, std::numeric_limits<size_t>::max(), before, t.list.size() - before});
    }
    auto inKeyOrder = [](const Made& a, const Made& b) { return a.stretch != b.stretch ? a.stretch < b.stretch : a.batch < b.batch; };
    if (!std::is_sorted(made.begin(), made.end(), inKeyOrder)) {
        std::sort(made.begin(), made.end(), inKeyOrder);
        std::vector<RecordBase*> ordered;
        ordered.reserve(t.list.size() - base);
        for (const Made& m : made) ordered.insert(ordered.end(), t.list.begin() + qint64(m.from), t.list.begin() + qint64(m.from + m.count));
        std::copy(ordered.begin(), ordered.end(), t.list.begin() + qint64(base));
    }
    return !givenUp;
}

WindowKeys Store::probeHere(const WindowProbe& probe) {
    sqlite3_stmt* st = prepare(probe.sql);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
    for (auto& b : probe.binds) bound(b(st), Doing::Reading);
    if (sqlite3_step(st) != SQLITE_ROW) fail(QStringLiteral("The store could not be read"));
    return {sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2)};
}

void Store::sortListsOf(std::vector<RecordBase*>& owners, Entity member) {
    // A list whose members came in several reads is kept in row-key order, as one read gives it.
    if (owners.empty()) return;
    std::sort(owners.begin(), owners.end());
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    auto byPk = [](RecordBase* a, RecordBase* b) { return a->pk() < b->pk(); };
    for (RecordBase* o : owners) {
        EntityTableBase& ot = table(o->entity());
        for (const FieldDesc& fd : ot.schema.fields) {
            if (fd.kind != FieldKind::ToMany || fd.target != member) continue;
            for (void* f : {ot.fields(o), ot.snapshot(o)}) {
                if (!f) continue;
                std::vector<RecordBase*> v = fd.ops->many(f);
                if (std::is_sorted(v.begin(), v.end(), byPk)) continue;
                std::stable_sort(v.begin(), v.end(), byPk);
                fd.ops->manyAssign(f, v);
            }
        }
    }
}

namespace {

int listOrdinal(const EntitySchema& s, int field) {
    int ordinal = 0;
    for (int i = 0; i < field; ++i)
        if (s.fields[size_t(i)].kind == FieldKind::ToMany) ++ordinal;
    return ordinal;
}

// Whether list `fd` of a type is completed from its members' side through the SQL index of their
// link back, rather than by loading the members' type whole.
bool completedByIndex(const FieldDesc& fd, bool membersLarge) {
    if (!membersLarge || fd.inverse < 0) return false;
    const FieldDesc& inv = schemaOf(fd.target).fields[size_t(fd.inverse)];
    const auto& indexed = indexedFields(fd.target);
    return inv.kind == FieldKind::ToOne && std::find(indexed.begin(), indexed.end(), fd.inverse) != indexed.end();
}

bool inFile(const RecordBase* r) { return r->state() == State::Stored || r->state() == State::Deleted; }

// Read-ahead grows from one owner to this many once a caller walks on to the next.
constexpr size_t kFirstSpan = 64;
// Cohorts kept, and the records they may hold between them.
constexpr size_t kCohorts = 16;
constexpr size_t kCohortRecords = size_t(1) << 21;

} // namespace

void Store::ensureMembers(RecordBase* owner, int field) {
    EntityTableBase& ot = table(owner->entity());
    const FieldDesc& fd = ot.schema.fields[size_t(field)];
    if (fd.kind != FieldKind::ToMany) return;
    const int ordinal = listOrdinal(ot.schema, field);
    const uint8_t bit = uint8_t(1u << ordinal);
    if (owner->listsComplete_ & bit) return;
    EntityTableBase& mt = table(fd.target);
    if (!mt.loaded) {
        if (!completedByIndex(fd, mt.large)) {
            ensureLoaded(fd.target);
        } else if (inFile(owner)) {
            // Only a row that is in the file can have members there; the records that came with
            // it are completed in the same query when the caller is walking them.
            completeMembers(readAhead(owner, ordinal), field);
        }
    }
    owner->listsComplete_ |= bit;
}

void Store::completeListsOf(Entity e, const std::vector<RecordBase*>& owners, int field) {
    EntityTableBase& ot = table(e);
    if (field < 0 || size_t(field) >= ot.schema.fields.size() || ot.schema.fields[size_t(field)].kind != FieldKind::ToMany)
        throw StoreError(StoreError::Kind::Invalid, QStringLiteral("Only a to-many list can be completed."));
    const FieldDesc& fd = ot.schema.fields[size_t(field)];
    const uint8_t bit = uint8_t(1u << listOrdinal(ot.schema, field));
    std::vector<RecordBase*> pending;
    for (RecordBase* r : owners) {
        checkOwn(r);
        if (!r || r->entity() != e)
            throw StoreError(StoreError::Kind::Invalid, QStringLiteral("A record of another kind was given."));
        if (!(r->listsComplete_ & bit)) pending.push_back(r);
    }
    if (pending.empty()) return;
    EntityTableBase& mt = table(fd.target);
    if (!mt.loaded) {
        if (!completedByIndex(fd, mt.large)) {
            ensureLoaded(fd.target);
        } else {
            std::vector<RecordBase*> chunk;
            for (size_t i = 0; i < pending.size(); ++i) {
                if (inFile(pending[i]) && !(pending[i]->listsComplete_ & bit)) chunk.push_back(pending[i]);
                if (chunk.size() == listBatch_ || (i + 1 == pending.size() && !chunk.empty())) {
                    completeMembers(chunk, field);
                    chunk.clear();
                }
            }
        }
    }
    for (RecordBase* r : pending) r->listsComplete_ |= bit;
}

std::vector<RecordBase*> Store::readAhead(RecordBase* owner, int ordinal) {
    std::vector<RecordBase*> out{owner};
    if (owner->cohort_ == 0 || cohorts_.empty() || owner->cohort_ < cohorts_.front().id) return out;
    Cohort& c = cohorts_[owner->cohort_ - cohorts_.front().id];
    // Where the owner stands: a caller walking the records finds it at or just after the last
    // look-up, since the ones in between were completed by it.
    const size_t n = c.records.size();
    size_t pos = n;
    for (size_t k = 0; k < n; ++k) {
        const size_t i = (c.cursor + k) % n;
        if (c.records[i] == owner) { pos = i; break; }
    }
    if (pos == n) return out;
    c.cursor = pos;
    const size_t o = size_t(ordinal);
    const uint8_t bit = uint8_t(1u << ordinal);
    // A read next to the last span walks on and takes twice as many; one elsewhere (a click on a
    // record of a long list) takes its owner alone.
    size_t& span = c.span[o];
    const bool walking = span > 0 && pos + span >= c.from[o] && pos < c.to[o] + span;
    span = walking ? std::min(listBatch_, std::max(kFirstSpan, 2 * span)) : 1;
    auto wanted = [&](RecordBase* r) { return r != owner && !(r->listsComplete_ & bit) && inFile(r); };
    if (walking && pos < c.from[o]) {
        size_t i = pos;
        while (i > 0 && out.size() < span)
            if (wanted(c.records[--i])) out.push_back(c.records[i]);
        c.from[o] = i;
        c.to[o] = pos + 1;
    } else {
        size_t i = pos + 1;
        for (; i < n && out.size() < span; ++i)
            if (wanted(c.records[i])) out.push_back(c.records[i]);
        c.from[o] = pos;
        c.to[o] = i;
    }
    return out;
}

void Store::stampCohort(std::vector<RecordBase*> records) {
    if (records.size() < 2) return;
    // Only types with lists completed through an index gain from knowing their company.
    const EntitySchema& s = table(records.front()->entity()).schema;
    bool gains = false;
    for (const FieldDesc& fd : s.fields)
        if (fd.kind == FieldKind::ToMany && completedByIndex(fd, table(fd.target).large)) gains = true;
    if (!gains) return;
    if (nextCohort_ == std::numeric_limits<uint32_t>::max()) {
        // Ids are about to wrap: every record forgets its cohort.
        for (Cohort& c : cohorts_)
            for (RecordBase* r : c.records) r->cohort_ = 0;
        cohorts_.clear();
        cohortRecords_ = 0;
        nextCohort_ = 1;
    }
    Cohort c;
    c.id = nextCohort_++;
    for (RecordBase* r : records) r->cohort_ = c.id;
    c.records = std::move(records);
    cohortRecords_ += c.records.size();
    cohorts_.push_back(std::move(c));
    while (cohorts_.size() > kCohorts || (cohorts_.size() > 1 && cohortRecords_ > kCohortRecords)) {
        cohortRecords_ -= cohorts_.front().records.size();
        cohorts_.pop_front();
    }
}

void Store::completeMembers(const std::vector<RecordBase*>& owners, int field) {
    if (owners.empty()) return;
    EntityTableBase& ot = table(owners.front()->entity());
    const FieldDesc& fd = ot.schema.fields[size_t(field)];
    EntityTableBase& mt = table(fd.target);
    const FieldDesc& inv = mt.schema.fields[size_t(fd.inverse)];
    const uint8_t bit = uint8_t(1u << listOrdinal(ot.schema, field));
    const std::string col = std::string("\"") + inv.name + "\"";
    std::vector<qint64> keys;
    keys.reserve(owners.size());
    for (RecordBase* r : owners) keys.push_back(r->pk());
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    const bool manyRows = keys.size() > 512;
    // Owners whose keys follow one another (a window of a shop's history is written in time
    // order) are read as one range of the index; every owner in between is in memory, so none
    // of their rows leads to a single read of an owner, and each has its list completed too.
    std::vector<qint64> scattered;
    std::vector<std::pair<qint64, qint64>> ranges;
    const size_t minRun = std::min<size_t>(32, std::max<size_t>(2, listBatch_ / 2));
    for (size_t i = 0; i < keys.size();) {
        size_t j = i;
        while (j + 1 < keys.size() && keys[j + 1] - keys[j] <= 16) {
            bool between = true;
            for (qint64 k = keys[j] + 1; k < keys[j + 1] && between; ++k) between = ot.recordByPk(k) != nullptr;
            if (!between) break;
            ++j;
        }
        if (j - i + 1 >= minRun) ranges.emplace_back(keys[i], keys[j]);
        else scattered.insert(scattered.end(), keys.begin() + std::ptrdiff_t(i), keys.begin() + std::ptrdiff_t(j + 1));
        i = j + 1;
    }
    for (const auto& [lo, hi] : ranges) {
        readMembersWhere(mt, fd.inverse, " WHERE " + col + " BETWEEN ?1 AND ?2", {lo, hi}, manyRows);
        for (qint64 k = lo; k <= hi; ++k)
            if (RecordBase* r = ot.recordByPk(k); r && inFile(r)) r->listsComplete_ |= bit;
    }
    // The rest as sets of keys.
    inKeySets(scattered, [&](const std::string& in, const std::vector<qint64>& part) {
        readMembersWhere(mt, fd.inverse, " WHERE " + col + in, part, manyRows);
    });
    // The members just completed walk together too (each line's returns, after a window's lines).
    std::vector<RecordBase*> members;
    for (RecordBase* r : owners) {
        r->listsComplete_ |= bit;
        if (r->isLive())
            for (RecordBase* m : fd.ops->many(ot.fields(r))) members.push_back(m);
    }
    stampCohort(std::move(members));
}

void Store::inKeySets(const std::vector<qint64>& keys, const std::function<void(const std::string&, const std::vector<qint64>&)>& read) {
    // A few sizes of statement (padded with the last key), so the kept statements stay few.
    const size_t most = std::min<size_t>(4096, size_t(std::max(1, sqlite3_limit(db_, SQLITE_LIMIT_VARIABLE_NUMBER, -1))));
    for (size_t i = 0; i < keys.size();) {
        const size_t left = keys.size() - i;
        size_t size = 1;
        while (size < left && size < most) size *= 2;
        size = std::min(size, most);
        std::vector<qint64> part(keys.begin() + std::ptrdiff_t(i), keys.begin() + std::ptrdiff_t(i + std::min(size, left)));
        part.resize(size, part.back());
        std::string in = size == 1 ? " = ?1" : " IN (";
        if (size > 1) {
            for (size_t k = 0; k < size; ++k) in += (k ? ",?" : "?") + std::to_string(k + 1);
            in += ')';
        }
        read(in, part);
        i += std::min(size, left);
    }
}

void Store::prefetchTargets(EntityTableBase& t, const std::string& where, const std::function<void(sqlite3_stmt*)>& bind,
                            int depth, int known) {
    if (depth > 3) return;
    for (size_t f = 0; f < t.schema.fields.size(); ++f) {
        const FieldDesc& fd = t.schema.fields[f];
        if (int(f) == known || fd.kind != FieldKind::ToOne || fd.target == t.schema.entity || !readsRowByRow(fd.target)) continue;
        // Members read to complete their owners' lists (a day's sale lines) leave their one-sided
        // links pending: a list is read for its members' own fields far more often than to follow them.
        if (known >= 0 && fd.lazy && linkSlot_) continue;
        EntityTableBase& tt = table(fd.target);
        if (tt.loaded) continue;
        const std::string sql = std::string("SELECT DISTINCT \"") + fd.name + "\" FROM \"" + t.schema.name + '"' + where;
        std::vector<qint64> keys;
        {
            sqlite3_stmt* st = prepare(sql);
            std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
            bind(st);
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                if (sqlite3_column_type(st, 0) != SQLITE_INTEGER) continue;
                const qint64 k = sqlite3_column_int64(st, 0);
                if (k >= 1 && k <= kMaxRowKey && !tt.recordByPk(k)) keys.push_back(k);
            }
            if (rc != SQLITE_DONE) fail(QStringLiteral("The store could not be read"));
        }
        // One missing row is read as it is met.
        if (keys.size() > 1) loadKeys(tt, std::move(keys), depth + 1);
    }
}

void Store::loadKeys(EntityTableBase& t, std::vector<qint64> keys, int depth) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<const FieldDesc*> cols;
    const std::string select = selectColumns(t.schema, cols);
    inKeySets(keys, [&](const std::string& in, const std::vector<qint64>& part) {
        auto bindKeys = [&](sqlite3_stmt* st) {
            for (size_t i = 0; i < part.size(); ++i) bound(sqlite3_bind_int64(st, int(i + 1), part[i]), Doing::Reading);
        };
        prefetchTargets(t, " WHERE pk" + in, bindKeys, depth);
        prepareTargets(t.schema.entity);
        sqlite3_stmt* st = prepare(select + " WHERE pk" + in);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
        bindKeys(st);
        Loader loader(*this, t, *texts_, linkSlot_, [this](Entity target, qint64 k) { return resolveLink(target, k); });
        std::vector<RecordBase*> owners;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) readRow(t, st, cols, loader, &owners);
        if (rc != SQLITE_DONE) fail(QStringLiteral("The store could not be read"));
        sortListsOf(owners, t.schema.entity);
    });
}

void Store::readMembersWhere(EntityTableBase& t, int link, const std::string& where, const std::vector<qint64>& keys, bool manyRows) {
    std::vector<const FieldDesc*> cols;
    const std::string sql = selectColumns(t.schema, cols) + where;
    // Many rows: their link targets of the catalogue are loaded whole first; the members of a
    // few owners: the rows they link to are read together. One owner's few members read theirs
    // as they are met, which costs no more than the query that would find them.
    const bool severalOwners = std::any_of(keys.begin(), keys.end(), [&](qint64 k) { return k != keys.front(); });
    if (manyRows) prepareTargets(t.schema.entity, true);
    else if (severalOwners) prefetchTargets(t, where, [&](sqlite3_stmt* st) {
        for (size_t i = 0; i < keys.size(); ++i) bound(sqlite3_bind_int64(st, int(i + 1), keys[i]), Doing::Reading);
    }, 0, link);
    prepareTargets(t.schema.entity);
    sqlite3_stmt* st = prepare(sql);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
    for (size_t i = 0; i < keys.size(); ++i) bound(sqlite3_bind_int64(st, int(i + 1), keys[i]), Doing::Reading);
    Loader loader(*this, t, *texts_, linkSlot_, [this](Entity target, qint64 k) { return resolveLink(target, k); });
    std::vector<RecordBase*> owners;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) readRow(t, st, cols, loader, &owners);
    if (rc != SQLITE_DONE) fail(QStringLiteral("The store could not be read"));
    sortListsOf(owners, t.schema.entity);
}

std::vector<RecordBase*> Store::loadRows(Entity e) {
    EntityTableBase& t = table(e);
    t.loaded = true;
    // Targets first: a row's to-one links resolve to records that already exist.
    for (const FieldDesc& fd : t.schema.fields)
        if (fd.kind == FieldKind::ToOne && fd.target != e) ensureLoaded(fd.target);
    std::vector<const FieldDesc*> cols;
    // A small type of thousands of row keys (the catalogue's variants, the customers), read whole
    // the first time anything asks, is shared among the reader connections as a long window is;
    // what is in memory already wins over the file either way. (A large type read whole keeps to
    // one connection: the readers' batches would add to the memory such a read holds.)
    if (!t.large && t.nextPk - 1 >= qint64(parallelRows_) && sqlite3_get_autocommit(db_)) {
        const size_t before = t.list.size();
        const bool hadResident = before > 0;
        Loader loader(*this, t, *texts_, linkSlot_, [this](Entity target, qint64 pk) { return table(target).recordByPk(pk); });
        std::vector<RecordBase*> owners;
        try {
            loadInParts(t, selectColumns(t.schema, cols) + " WHERE pk BETWEEN ?1 AND ?2", {}, 1, t.nextPk - 1, 0, cols,
                        loader, owners);
        } catch (...) {
            t.loaded = false;
            throw;
        }
        std::vector<RecordBase*> loaded(t.list.begin() + std::ptrdiff_t(before), t.list.end());
        if (hadResident) std::sort(t.list.begin(), t.list.end(), [](RecordBase* a, RecordBase* b) { return a->pk() < b->pk(); });
        sortListsOf(owners, e);
        t.idIndexValid = false;
        return loaded;
    }
    const std::string sql = selectColumns(t.schema, cols) + " ORDER BY pk";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        t.loaded = false;
        fail(QStringLiteral("The store could not be read"));
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
    Loader loader(*this, t, *texts_, linkSlot_, [this](Entity target, qint64 pk) { return table(target).recordByPk(pk); });
    const size_t before = t.list.size();
    const bool hadResident = before > 0;
    std::vector<RecordBase*> owners;
    int rc;
    qint64 maxPk = 0;
    try {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            maxPk = std::max(maxPk, sqlite3_column_int64(st, 0));
            readRow(t, st, cols, loader, hadResident ? &owners : nullptr);
        }
    } catch (...) {
        t.loaded = false;
        throw;
    }
    if (rc != SQLITE_DONE) {
        t.loaded = false;
        throw StoreError(StoreError::Kind::Sql, QStringLiteral("The store could not be read: %1").arg(sqliteMessage(db_)));
    }
    std::vector<RecordBase*> loaded(t.list.begin() + std::ptrdiff_t(before), t.list.end());
    // Row-key order, whatever was in memory before.
    if (hadResident) std::sort(t.list.begin(), t.list.end(), [](RecordBase* a, RecordBase* b) { return a->pk() < b->pk(); });
    sortListsOf(owners, e);
    t.nextPk = std::max(t.nextPk, maxPk + 1);
    t.idIndexValid = false;
    return loaded;
}

void Store::loadTaxLinks(const std::vector<RecordBase*>& groups) {
    if (groups.empty()) return;
    EntityTableBase& gt = table(Entity::TaxGroup);
    EntityTableBase& xt = table(Entity::Tax);
    const FieldDesc& fd = gt.schema.fields[size_t(gt.schema.fieldIndex("taxes"))];
    const FieldOps* inv = schemaOf(Entity::Tax).fields[size_t(fd.inverse)].ops;
    std::unordered_set<const RecordBase*> fresh(groups.begin(), groups.end());
    sqlite3_stmt* ls = prepare("SELECT group_pk, tax_pk FROM \"TaxGroup_taxes\" ORDER BY group_pk, position");
    int rc;
    while ((rc = sqlite3_step(ls)) == SQLITE_ROW) {
        RecordBase* g = gt.recordByPk(sqlite3_column_int64(ls, 0));
        RecordBase* x = xt.recordByPk(sqlite3_column_int64(ls, 1));
        if (!g || !x || !fresh.count(g) || !x->isLive()) continue;
        fd.ops->manyAdd(gt.fields(g), x);
        inv->manyAdd(xt.fields(x), g);
        if (void* snap = xt.snapshot(x)) inv->manyAdd(snap, g);
    }
    const QString err = rc == SQLITE_DONE ? QString() : sqliteMessage(db_);
    sqlite3_reset(ls);
    if (!err.isEmpty()) throw StoreError(StoreError::Kind::Sql, QStringLiteral("The store could not be read: %1").arg(err));
}

// ---- queries -------------------------------------------------------------------

bool Store::matches(EntityTableBase& t, const RecordBase* r, const std::vector<FilterTerm>& filter) const {
    return matchesFields(t, t.fields(r), filter);
}

bool Store::matchesFields(EntityTableBase& t, const void* f, const std::vector<FilterTerm>& filter) const {
    for (const FilterTerm& term : filter) {
        const FieldDesc& fd = t.schema.fields[size_t(term.field)];
        const FieldOps* ops = fd.ops;
        if (term.op == FilterOp::Through) {
            const RecordBase* owner = fd.kind == FieldKind::ToOne ? ops->one(f) : nullptr;
            if (!owner || !owner->isLive() || !term.through) return false;
            EntityTableBase& ot = *tables_[size_t(index(fd.target))];
            if (!matchesFields(ot, ot.fields(owner), *term.through)) return false;
            continue;
        }
        if (term.op == FilterOp::StartsWith) {
            const QString* prefix = std::get_if<QString>(&term.value);
            if (!prefix || !ops->startsWith(f, *prefix)) return false;
            continue;
        }
        const Cmp c = ops->compare(f, term.value);
        bool ok = false;
        switch (term.op) {
        case FilterOp::Eq: ok = c == Cmp::Equal; break;
        case FilterOp::Ne: ok = c != Cmp::Equal; break;
        // Nothing is greater than or equal to "absent", not even an absent value.
        case FilterOp::Gt: ok = c == Cmp::Greater && !std::holds_alternative<std::monostate>(term.value); break;
        case FilterOp::Ge: ok = (c == Cmp::Greater || c == Cmp::Equal) && !std::holds_alternative<std::monostate>(term.value); break;
        case FilterOp::Lt: ok = c == Cmp::Less && !std::holds_alternative<std::monostate>(term.value); break;
        case FilterOp::Le: ok = (c == Cmp::Less || c == Cmp::Equal) && !std::holds_alternative<std::monostate>(term.value); break;
        case FilterOp::StartsWith:
        case FilterOp::Through: break;
        }
        if (!ok) return false;
    }
    return true;
}

RecordBase* Store::recordById(Entity e, const QUuid& id) {
    EntityTableBase& t = table(e);
    if (t.schema.idField < 0) return nullptr;
    if (!t.loaded) {
        const std::vector<FilterTerm> byId{FilterTerm{t.schema.idField, FilterOp::Eq, id}};
        std::vector<FilterTerm> servable;
        if (t.large && servableTerms(t, byId, servable)) loadWhere(t, servable);
        else ensureLoaded(e);
    }
    const FieldOps* ops = t.schema.fields[size_t(t.schema.idField)].ops;
    if (!t.idIndexValid || t.idChanged) {
        t.idIndex.clear();
        t.idIndex.reserve(qsizetype(t.list.size()));
        for (RecordBase* r : t.list)
            if (r->isLive()) t.idIndex.insert(ops->uuid(t.fields(r)), r);
        t.idIndexValid = true;
        t.idChanged = false;
    }
    RecordBase* r = t.idIndex.value(id, nullptr);
    return r && r->isLive() && ops->uuid(t.fields(r)) == id ? r : nullptr;
}

// ---- reading by what is asked ---------------------------------------------------------

namespace {

bool isDateBound(FilterOp op) { return op == FilterOp::Gt || op == FilterOp::Ge || op == FilterOp::Lt || op == FilterOp::Le; }

bool sameTerms(const std::vector<FilterTerm>& a, const std::vector<FilterTerm>& b);
bool sameTerm(const FilterTerm& a, const FilterTerm& b) {
    return a.field == b.field && a.op == b.op && a.value == b.value
           && (a.through == b.through || (a.through && b.through && sameTerms(*a.through, *b.through)));
}
bool sameTerms(const std::vector<FilterTerm>& a, const std::vector<FilterTerm>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameTerm);
}

// A prefix's upper end in UTF-8 order when its last character is plain ASCII; empty when none.
QString prefixEnd(const QString& prefix) {
    if (prefix.isEmpty()) return {};
    const QChar last = prefix.back();
    if (last.unicode() >= 0x7f) return {};
    QString end = prefix;
    end.back() = QChar(last.unicode() + 1);
    return end;
}

} // namespace

bool Store::servableTerms(EntityTableBase& t, const std::vector<FilterTerm>& filter, std::vector<FilterTerm>& out) const {
    out.clear();
    const auto& indexed = indexedFields(t.schema.entity);
    for (const FilterTerm& term : filter) {
        if (std::find(indexed.begin(), indexed.end(), term.field) == indexed.end()) continue;
        const FieldDesc& fd = t.schema.fields[size_t(term.field)];
        bool ok = false;
        switch (fd.kind) {
        case FieldKind::ToOne:
            ok = term.op == FilterOp::Eq && std::holds_alternative<const RecordBase*>(term.value)
                 && std::get<const RecordBase*>(term.value) != nullptr;
            break;
        case FieldKind::Uuid:
        case FieldKind::OptUuid:
            ok = term.op == FilterOp::Eq && std::holds_alternative<QUuid>(term.value);
            break;
        case FieldKind::Date:
            ok = isDateBound(term.op) && sqlAgreesWithMemory(fd, term.op, term.value)
                 && std::holds_alternative<Instant>(term.value);
            break;
        case FieldKind::Text:
            ok = (term.op == FilterOp::Eq || term.op == FilterOp::StartsWith) && std::holds_alternative<QString>(term.value);
            break;
        default:
            break;
        }
        if (ok) out.push_back(term);
    }
    return !out.empty();
}

void Store::sqlWhere(EntityTableBase& t, const std::vector<FilterTerm>& terms, std::string& sql,
                     std::vector<std::function<int(sqlite3_stmt*)>>& binds, bool first) const {
    for (const FilterTerm& term : terms) {
        const FieldDesc& fd = t.schema.fields[size_t(term.field)];
        sql += first ? " WHERE " : " AND ";
        first = false;
        const std::string col = std::string("\"") + fd.name + "\"";
        const bool absent = std::holds_alternative<std::monostate>(term.value);
        auto param = [&](std::function<int(sqlite3_stmt*, int)> bind) {
            // Numbered after every parameter before it, those of an owner's terms included.
            const int i = int(binds.size()) + 1;
            binds.push_back([bind, i](sqlite3_stmt* st) { return bind(st, i); });
            std::string name(1, '?');
            name += std::to_string(i);
            return name;
        };
        auto valueParam = [&](const Value& value) {
            const FieldKind kind = fd.kind;
            return param([value, kind](sqlite3_stmt* st, int i) {
                return std::visit([&](const auto& v) {
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, std::monostate>) return sqlite3_bind_null(st, i);
                    else if constexpr (std::is_same_v<V, QString>) return detail::bindText(st, i, v);
                    else if constexpr (std::is_same_v<V, qint64>) {
                        if (kind == FieldKind::Number || kind == FieldKind::OptNumber || kind == FieldKind::Date || kind == FieldKind::OptDate)
                            return sqlite3_bind_double(st, i, double(v));
                        return sqlite3_bind_int64(st, i, v);
                    }
                    else if constexpr (std::is_same_v<V, double>) return sqlite3_bind_double(st, i, v);
                    else if constexpr (std::is_same_v<V, bool>) return sqlite3_bind_int(st, i, v ? 1 : 0);
                    else if constexpr (std::is_same_v<V, Instant>) return sqlite3_bind_double(st, i, v.secs);
                    else if constexpr (std::is_same_v<V, QUuid>) return detail::bindUuid(st, i, v);
                    else if constexpr (std::is_same_v<V, const RecordBase*>) return sqlite3_bind_int64(st, i, v ? v->pk() : 0);
                    else return sqlite3_bind_null(st, i);
                }, value);
            });
        };
        if (term.op == FilterOp::Through) {
            EntityTableBase& owner = *tables_[size_t(index(fd.target))];
            sql += col + " IN (SELECT pk FROM \"" + owner.schema.name + '"';
            sqlWhere(owner, *term.through, sql, binds, true);
            sql += ')';
            continue;
        }
        if (fd.kind == FieldKind::ToOne) {
            // Only "link = record", "link ≠ record" and "linked to something" reach here: the column
            // holds the record's row key, or NULL for nothing.
            const auto* r = std::get_if<const RecordBase*>(&term.value);
            if (absent || (r && !*r)) sql += col + (term.op == FilterOp::Ne ? " IS NOT NULL" : " IS NULL");
            else sql += col + (term.op == FilterOp::Ne ? " IS NOT " : " = ") + valueParam(term.value);
            continue;
        }
        switch (term.op) {
        case FilterOp::Eq: sql += col + (absent ? " IS NULL" : " IS " + valueParam(term.value)); break;
        case FilterOp::Ne: sql += col + (absent ? " IS NOT NULL" : " IS NOT " + valueParam(term.value)); break;
        case FilterOp::Gt: sql += col + " > " + valueParam(term.value); break;
        case FilterOp::Ge: sql += col + " >= " + valueParam(term.value); break;
        case FilterOp::Lt: sql += col + " < " + valueParam(term.value); break;
        case FilterOp::Le: sql += col + " <= " + valueParam(term.value); break;
        case FilterOp::Through: break;
        case FilterOp::StartsWith: {
            // A text that starts with the prefix sorts at or after it (and before its end), which
            // lets an index find the range; the exact test follows.
            const QString prefix = std::get<QString>(term.value);
            const std::string p = valueParam(term.value);
            sql += "(" + col + " >= " + p;
            const QString end = prefixEnd(prefix);
            if (!end.isEmpty()) sql += " AND " + col + " < " + valueParam(end);
            sql += " AND substr(" + col + ", 1, length(" + p + ")) = " + p + ")";
            break;
        }
        }
    }
}

bool Store::windowLoaded(EntityTableBase& t, int field, double lo, double hi) const {
    auto it = t.loadedWindows.find(field);
    if (it == t.loadedWindows.end()) return false;
    for (const auto& [from, to] : it->second)
        if (from <= lo && hi <= to) return true;
    return false;
}

std::optional<std::pair<qint64, qint64>> Store::windowEnds(EntityTableBase& t, int field, const std::vector<FilterTerm>& dates) {
    std::pair<qint64, qint64> keys;
    for (const bool last : {false, true}) {
        std::string sql = std::string("SELECT pk FROM \"") + t.schema.name + '"';
        std::vector<std::function<int(sqlite3_stmt*)>> binds;
        sqlWhere(t, dates, sql, binds);
        sql += std::string(" ORDER BY \"") + t.schema.fields[size_t(field)].name + (last ? "\" DESC LIMIT 1" : "\" LIMIT 1");
        sqlite3_stmt* st = prepare(sql);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
        for (auto& b : binds) bound(b(st), Doing::Reading);
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) return std::nullopt;
        if (rc != SQLITE_ROW) fail(QStringLiteral("The store could not be read"));
        (last ? keys.second : keys.first) = sqlite3_column_int64(st, 0);
    }
    if (keys.first > keys.second) std::swap(keys.first, keys.second);
    return keys;
}

namespace {

// Rows whose keys lie close together (a shop's history is written in time order) are read along
// the table's keys, which is quicker than a look-up per row through an index.
bool bunched(const WindowKeys& k) { return k.rows >= 64 && k.hi - k.lo < 2 * k.rows; }

} // namespace

void Store::loadFor(EntityTableBase& t, const std::vector<FilterTerm>& servable, const std::vector<FilterTerm>* whole) {
    // A window of one date field already read needs no second read: rows made since are in memory.
    std::map<int, std::pair<double, double>> windows;
    bool other = false;
    for (const FilterTerm& term : servable) {
        if (t.schema.fields[size_t(term.field)].kind != FieldKind::Date) {
            // A link whose list is complete has every member in memory already.
            if (const auto* target = std::get_if<const RecordBase*>(&term.value); target && *target) {
                const FieldDesc& fd = t.schema.fields[size_t(term.field)];
                if (fd.inverse >= 0) {
                    EntityTableBase& ot = table((*target)->entity());
                    int ordinal = 0;
                    for (int i = 0; i < fd.inverse; ++i)
                        if (ot.schema.fields[size_t(i)].kind == FieldKind::ToMany) ++ordinal;
                    if ((*target)->listsComplete_ & (1u << ordinal)) return;
                }
                if (!(*target)->isLive()) return;   // nothing links to it as far as a filter sees
            }
            other = true;
            continue;
        }
        auto& w = windows.try_emplace(term.field, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()).first->second;
        const double v = std::get<Instant>(term.value).secs;
        if (term.op == FilterOp::Gt || term.op == FilterOp::Ge) w.first = std::max(w.first, v);
        else w.second = std::min(w.second, v);
    }
    if (!other && windows.size() == 1) {
        const auto& [field, w] = *windows.begin();
        if (windowLoaded(t, field, w.first, w.second)) return;
        std::vector<FilterTerm> dates;
        for (const FilterTerm& term : servable)
            if (term.field == field) dates.push_back(term);
        // The filter's other terms narrow the window (its adjustments among a month of movements):
        // only the rows they select are read. A row not in memory is in memory as the file holds
        // it, so SQL leaves out no row memory would match; the fetch then tests what memory holds.
        std::vector<FilterTerm> rest;
        if (whole && sqlReadsAsMemory(t, *whole))
            for (const FilterTerm& term : *whole)
                if (std::none_of(dates.begin(), dates.end(), [&](const FilterTerm& d) { return sameTerm(d, term); })) rest.push_back(term);
        if (!rest.empty())
            for (const auto& n : t.narrowedWindows)
                if (n.field == field && n.from <= w.first && w.second <= n.to && sameTerms(n.rest, rest)) return;
        // The index tells how many rows the window holds and between which keys; when they are
        // bunched (a shop's history is written in time order) the table is read along its keys.
        WindowProbe probe;
        probe.sql = std::string("SELECT count(*), min(pk), max(pk) FROM \"") + t.schema.name + '"';
        sqlWhere(t, dates, probe.sql, probe.binds);
        // Only the date terms go to SQL when nothing narrows, so the window read is whole and can
        // be remembered.
        const std::vector<FilterTerm>& read = rest.empty() ? dates : *whole;
        // A long window is read along the keys of its first and last rows in the index (a look-up
        // each) while the count, which scans the whole window in the index, is taken on a reader
        // connection: rows outside those keys are read after, and a window found scattered after
        // all is read through the index instead.
        const std::optional<std::pair<qint64, qint64>> ends = windowEnds(t, field, dates);
        if (ends && ends->second - ends->first + 1 >= qint64(parallelRows_) && sqlite3_get_autocommit(db_)) {
            const qint64 span = ends->second - ends->first + 1;
            probe.judge = [&](const WindowKeys& k) -> std::optional<std::pair<qint64, qint64>> {
                if (k.rows == 0) return ends;
                if (!bunched(k)) return std::nullopt;
                return std::make_pair(k.lo, k.hi);
            };
            if (!loadWhere(t, read, ends, rest.empty() && span <= kGuessedRows ? span : 0, &probe)) loadWhere(t, read);
        } else if (ends) {
            const WindowKeys k = probeHere(probe);
            // A window read whole knows how many records it makes; a narrowed one does not.
            if (bunched(k)) loadWhere(t, read, std::make_pair(k.lo, k.hi), rest.empty() ? k.rows : 0);
            else loadWhere(t, read);
        }
        if (!rest.empty()) {
            t.narrowedWindows.push_back({field, w.first, w.second, std::move(rest)});
            return;
        }
        t.loadedWindows[field].emplace_back(w.first, w.second);
        return;
    }
    loadWhere(t, servable);
}

std::vector<RecordBase*> Store::candidates(EntityTableBase& t, const std::vector<FilterTerm>& filter, bool& inPkOrder) {
    inPkOrder = true;
    // A window of dates: from the ordered index of that field.
    for (const FilterTerm& term : filter) {
        const FieldDesc& fd = t.schema.fields[size_t(term.field)];
        if (fd.kind != FieldKind::Date || !isDateBound(term.op) || !std::holds_alternative<Instant>(term.value)) continue;
        if (std::isnan(std::get<Instant>(term.value).secs)) continue;
        double lo = -std::numeric_limits<double>::infinity(), hi = std::numeric_limits<double>::infinity();
        for (const FilterTerm& other : filter) {
            if (other.field != term.field || !std::holds_alternative<Instant>(other.value)) continue;
            const double v = std::get<Instant>(other.value).secs;
            if (std::isnan(v)) continue;
            if (other.op == FilterOp::Gt || other.op == FilterOp::Ge) lo = std::max(lo, v);
            else if (other.op == FilterOp::Lt || other.op == FilterOp::Le) hi = std::min(hi, v);
        }
        if (t.list.size() < kDateIndexSize && !t.dateIndexes.count(term.field)) break;
        auto [it, made] = t.dateIndexes.try_emplace(term.field);
        DateIndex& index = it->second;
        if (made) {
            index.sorted.reserve(t.list.size());
            for (RecordBase* r : t.list) index.sorted.emplace_back(fd.ops->number(t.fields(r)), r);
            // Ties in any order: every window's candidates are put in row-key order afterwards. A
            // history written as it happened is in date order already.
            auto byDate = [](const auto& a, const auto& b) { return a.first < b.first; };
            if (!std::is_sorted(index.sorted.begin(), index.sorted.end(), byDate)) std::sort(index.sorted.begin(), index.sorted.end(), byDate);
        }
        std::vector<RecordBase*> out;
        index.forRange(lo, hi, [&](RecordBase* r) { out.push_back(r); });
        auto byPk = [](const RecordBase* a, const RecordBase* b) { return a->pk() < b->pk(); };
        if (!std::is_sorted(out.begin(), out.end(), byPk)) std::sort(out.begin(), out.end(), byPk);
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }
    std::vector<RecordBase*> out;
    if (indexCandidates(t, filter, out)) return out;
    inPkOrder = t.loaded;
    return t.list;
}

std::vector<RecordBase*> Store::fetchRecords(Entity e, const std::vector<FilterTerm>& filter, const std::vector<SortTerm>& sort) {
    Q_ASSERT(QThread::currentThread() == thread());
    EntityTableBase& t = table(e);
    std::vector<RecordBase*> out;
    if (!t.loaded) {
        std::vector<FilterTerm> servable;
        if (t.large && servableTerms(t, filter, servable)) loadFor(t, servable, &filter);
        else ensureLoaded(e);
    }
    const FilterTerm* idTerm = nullptr;
    for (const FilterTerm& term : filter)
        if (term.field == t.schema.idField && term.op == FilterOp::Eq && std::holds_alternative<QUuid>(term.value)) idTerm = &term;
    if (idTerm) {
        if (RecordBase* r = recordById(e, std::get<QUuid>(idTerm->value)); r && matches(t, r, filter)) out.push_back(r);
        return out;
    }
    bool inPkOrder = true;
    // One date or number key (the journal's newest first): the keys are read beside the row keys,
    // which break ties, while each record is tested, so the order is the stable one without
    // sorting into row-key order first.
    const FieldDesc* keyField = nullptr;
    if (sort.size() == 1 && !sort[0].localized) {
        const FieldDesc& fd = t.schema.fields[size_t(sort[0].field)];
        if (fd.kind == FieldKind::Date || fd.kind == FieldKind::Number) keyField = &fd;
    }
    struct Keyed {
        double key;
        qint64 pk;
        RecordBase* r;
    };
    std::vector<Keyed> keyed;
    for (RecordBase* r : candidates(t, filter, inPkOrder)) {
        if (!r->isLive() || !matches(t, r, filter)) continue;
        if (keyField) keyed.push_back({keyField->ops->number(t.fields(r)), r->pk(), r});
        else out.push_back(r);
    }
    if (keyField) {
        out.resize(keyed.size());
        if (keyed.size() >= 2) {
            const bool desc = sort[0].descending;
            auto before = [desc](const Keyed& a, const Keyed& b) {
                if (a.key != b.key) return desc ? a.key > b.key : a.key < b.key;
                return a.pk < b.pk;
            };
            // Rows in row-key order are mostly in date order too: newest first is then the list
            // turned round, and either needs no sort.
            if (!std::is_sorted(keyed.begin(), keyed.end(), before)) {
                // Turned round, rows of one moment (a sale's lines) stay in row-key order.
                std::reverse(keyed.begin(), keyed.end());
                for (auto run = keyed.begin(); run != keyed.end();) {
                    auto end = std::find_if(run, keyed.end(), [&](const Keyed& k) { return k.key != run->key; });
                    std::reverse(run, end);
                    run = end;
                }
                if (!std::is_sorted(keyed.begin(), keyed.end(), before)) std::sort(keyed.begin(), keyed.end(), before);
            }
        }
        for (size_t i = 0; i < keyed.size(); ++i) out[i] = keyed[i].r;
        stampCohort(out);
        return out;
    }
    if (!inPkOrder) std::sort(out.begin(), out.end(), [](const RecordBase* a, const RecordBase* b) { return a->pk() < b->pk(); });
    if (sort.empty() || out.size() < 2) {
        stampCohort(out);
        return out;
    }

    // Localized text keys are turned into collation keys once when there are many records.
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::vector<QCollatorSortKey>> keys;
    // Always through sort keys, so a list sorts the same whatever its length.
    const bool precompute = true;
    // Dates and numbers that are always present are compared as plain doubles read once.
    std::vector<std::vector<double>> numbers;
    for (const SortTerm& s : sort) {
        keys.emplace_back();
        numbers.emplace_back();
        const FieldDesc& fd = t.schema.fields[size_t(s.field)];
        if (s.localized && precompute) {
            keys.back().reserve(out.size());
            for (RecordBase* r : out) keys.back().push_back(collator.sortKey(fd.ops->text(t.fields(r))));
        } else if (!s.localized && (fd.kind == FieldKind::Date || fd.kind == FieldKind::Number)) {
            numbers.back().reserve(out.size());
            for (RecordBase* r : out) numbers.back().push_back(fd.ops->number(t.fields(r)));
        }
    }
    std::vector<size_t> order(out.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        for (size_t k = 0; k < sort.size(); ++k) {
            const SortTerm& s = sort[k];
            const FieldOps* ops = t.schema.fields[size_t(s.field)].ops;
            int c;
            if (s.localized) {
                c = precompute ? keys[k][a].compare(keys[k][b])
                               : collator.compare(ops->text(t.fields(out[a])), ops->text(t.fields(out[b])));
            } else if (!numbers[k].empty()) {
                const double x = numbers[k][a], y = numbers[k][b];
                c = x < y ? -1 : (y < x ? 1 : 0);
            } else {
                c = ops->compareFields(t.fields(out[a]), t.fields(out[b]));
            }
            if (c != 0) return s.descending ? c > 0 : c < 0;
        }
        return false;
    });
    std::vector<RecordBase*> sorted;
    sorted.reserve(out.size());
    for (size_t i : order) sorted.push_back(out[i]);
    stampCohort(sorted);
    return sorted;
}

bool Store::sqlReadsAsMemory(EntityTableBase& t, const std::vector<FilterTerm>& filter) const {
    // Correcting for touched records alone misses records whose owner changed: only groups() handles
    // an owner's filter in SQL.
    for (const FilterTerm& term : filter)
        if (term.op == FilterOp::Through) return false;
    for (const FilterTerm& term : filter)
        if (!sqlAgreesWithMemory(t.schema.fields[size_t(term.field)], term.op, term.value)) return false;
    return true;
}

bool Store::coveredByIndex(const EntityTableBase& t, const std::vector<int>& columns) const {
    // A file of an earlier version opened for reading keeps its own indexes.
    if (earlierIndexSet_ >= 0) return false;
    for (const IndexDDL& i : schemaIndexes()) {
        if (i.entity != t.schema.entity) continue;
        if (std::all_of(columns.begin(), columns.end(), [&](int c) {
                return std::find(i.columns.begin(), i.columns.end(), c) != i.columns.end();
            }))
            return true;
    }
    return false;
}

void Store::forTouched(EntityTableBase& t, const std::vector<FilterTerm>& filter, const std::function<void(const void*, int)>& f) {
    // "Linked to something" is tested on the saved fields as the file reads them: a link to a
    // record deleted since reads as nothing in memory, but its row still holds that record's key.
    std::vector<FilterTerm> rest;
    std::vector<const FieldOps*> linked;
    for (const FilterTerm& term : filter) {
        const FieldDesc& fd = t.schema.fields[size_t(term.field)];
        const auto* r = std::get_if<const RecordBase*>(&term.value);
        const bool nothing = std::holds_alternative<std::monostate>(term.value) || (r && !*r);
        if (fd.kind == FieldKind::ToOne && term.op == FilterOp::Ne && nothing) linked.push_back(fd.ops);
        else rest.push_back(term);
    }
    auto savedMatches = [&](const void* fields) {
        for (const FieldOps* ops : linked)
            if (!ops->one(fields)) return false;
        return matchesFields(t, fields, rest);
    };
    // A record nobody touched since the last save reads in memory as its row in the file does, so
    // only touched ones can make memory's answer differ from the file's.
    for (RecordBase* r : touched_) {
        if (r->entity() != t.schema.entity) continue;
        if (r->state() == State::Stored || r->state() == State::Deleted) {
            const void* saved = t.snapshot(r);
            const void* fields = saved ? saved : t.fields(r);
            if (savedMatches(fields)) f(fields, -1);
        }
        if (r->isLive() && matches(t, r, filter)) f(t.fields(r), +1);
    }
}

int Store::countRecords(Entity e, const std::vector<FilterTerm>& filter) {
    Q_ASSERT(QThread::currentThread() == thread());
    EntityTableBase& t = table(e);
    if (!t.loaded) {
        if (sqlReadsAsMemory(t, filter)) {
            // SQLite counts the file; the records in memory are counted as memory holds them
            // instead of as the file does (unsaved inserts, changes and deletions).
            std::string sql = std::string("SELECT count(*) FROM \"") + t.schema.name + '"';
            std::vector<std::function<int(sqlite3_stmt*)>> binds;
            sqlWhere(t, filter, sql, binds);
            sqlite3_stmt* st = prepare(sql);
            for (auto& b : binds) bound(b(st), Doing::Reading);
            const int rc = sqlite3_step(st);
            qint64 n = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
            sqlite3_reset(st);
            if (rc != SQLITE_ROW) fail(QStringLiteral("The store could not be read"));
            forTouched(t, filter, [&n](const void*, int sign) { n += sign; });
            return int(n);
        }
        std::vector<FilterTerm> servable;
        if (t.large && servableTerms(t, filter, servable)) loadFor(t, servable);
        else ensureLoaded(e);
    }
    int n = 0;
    bool inPkOrder = true;
    for (RecordBase* r : candidates(t, filter, inPkOrder))
        if (r->isLive() && matches(t, r, filter)) ++n;
    return n;
}


namespace {

// Adds up the rows of a grouped sum's statement (the group's key, then the values; ungrouped: NULL,
// the count, then the sums) as SQLite hands them over.
bool addSumRows(sqlite3_stmt* st, bool grouped, size_t fields, std::unordered_map<qint64, Sums>& out) {
    const int first = grouped ? 1 : 2;
    qint64 lastKey = -1;
    Sums* last = nullptr;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const qint64 key = sqlite3_column_type(st, 0) == SQLITE_NULL ? 0 : sqlite3_column_int64(st, 0);
        if (!last || key != lastKey) {
            last = &out[key];
            if (last->values.empty()) last->values.assign(fields, 0.0);
            lastKey = key;
        }
        // NULL reads as 0, which leaves the sum as total() leaves it.
        last->count += grouped ? 1 : sqlite3_column_int64(st, 1);
        for (size_t i = 0; i < fields; ++i) last->values[i] += sqlite3_column_double(st, int(i) + first);
    }
    return rc == SQLITE_DONE;
}

// Runs a statement on a reader connection opened for it, then closes it.
bool readAlone(const QString& path, std::pair<quint64, quint64> identity, const std::string& sql,
               const std::vector<std::function<int(sqlite3_stmt*)>>& binds, const std::function<bool(sqlite3_stmt*)>& read) {
    sqlite3* db = openReader(path, identity);
    sqlite3_stmt* st = nullptr;
    bool ok = db && sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st, nullptr) == SQLITE_OK;
    for (const auto& b : binds) ok = ok && b(st) == SQLITE_OK;
    ok = ok && read(st);
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return ok;
}

} // namespace

void Store::startAhead(std::unique_ptr<Ahead> ahead, std::string sql, std::vector<std::function<int(sqlite3_stmt*)>> binds,
                       std::function<bool(sqlite3_stmt*, Ahead&)> read) {
    // Asking twice starts one read; a few are kept at most.
    for (const auto& a : aheads_)
        if (a->groups == ahead->groups && a->entity == ahead->entity && sameTerms(a->filter, ahead->filter) && a->group == ahead->group
            && a->fields == ahead->fields && a->specs == ahead->specs && a->saves == saves_)
            return;
    if (aheads_.size() >= 4) aheads_.erase(aheads_.begin());
    ahead->saves = saves_;
    Ahead* a = ahead.get();
    a->thread = std::thread([a, sql = std::move(sql), binds = std::move(binds), read = std::move(read), path = path_, identity = fileIdentity_] {
        a->failed = !readAlone(path, identity, sql, binds, [&](sqlite3_stmt* st) { return read(st, *a); });
    });
    aheads_.push_back(std::move(ahead));
}

std::unique_ptr<Store::Ahead> Store::takeAhead(bool groups, Entity e, const std::vector<FilterTerm>& filter, int group,
                                               const std::vector<int>& fields, const std::vector<GroupSpec>& specs) {
    for (auto it = aheads_.begin(); it != aheads_.end(); ++it) {
        Ahead& a = **it;
        if (a.groups != groups || a.entity != e || !sameTerms(a.filter, filter) || a.group != group || a.fields != fields || a.specs != specs)
            continue;
        std::unique_ptr<Ahead> taken = std::move(*it);
        aheads_.erase(it);
        taken->thread.join();
        if (taken->failed) return nullptr;
        // A save since may have changed the file under it, unless the read began with nothing
        // touched and no record of the types it read has changed since (a sign-in's log line).
        const bool untouchedTypes = !taken->generations.empty() && std::all_of(taken->generations.begin(), taken->generations.end(), [this](const auto& g) {
            return generation(g.first) == g.second;
        });
        if (taken->saves != saves_ && !untouchedTypes) return nullptr;
        return taken;
    }
    return nullptr;
}

GroupedSums Store::sumRecords(Entity e, const std::vector<FilterTerm>& filter, int group, const std::vector<int>& fields) {
    GroupedSums out;
    out.none_.values.assign(fields.size(), 0.0);
    for (auto& [key, sums] : sumRecords(e, filter, group, -1, fields)) out.groups_.emplace(key.first, std::move(sums));
    return out;
}

std::map<std::pair<qint64, QString>, Sums> Store::sumRecords(Entity e, const std::vector<FilterTerm>& filter, int group, int split,
                                                             const std::vector<int>& fields, bool ahead) {
    Q_ASSERT(QThread::currentThread() == thread());
    EntityTableBase& t = table(e);
    const auto& all = t.schema.fields;
    if (group >= 0 && (size_t(group) >= all.size() || all[size_t(group)].kind != FieldKind::ToOne))
        throw StoreError(StoreError::Kind::Invalid, QStringLiteral("Sums can only be grouped by a link to one record."));
    if (split >= 0 && (group < 0 || size_t(split) >= all.size() || all[size_t(split)].kind != FieldKind::Text))
        throw StoreError(StoreError::Kind::Invalid, QStringLiteral("Sums can only be split by a text field within a link's groups."));
    for (int f : fields) {
        const FieldKind k = f >= 0 && size_t(f) < all.size() ? all[size_t(f)].kind : FieldKind::Text;
        if (k != FieldKind::Int && k != FieldKind::Number && k != FieldKind::OptNumber)
            throw StoreError(StoreError::Kind::Invalid, QStringLiteral("Only number fields can be summed."));
    }
    // Groups are gathered under a small number for each text value met (a handful of movement
    // types), so a row costs one look-up of two integers, not a text's hash.
    struct PairHash {
        size_t operator()(const std::pair<qint64, int>& k) const { return std::hash<qint64>()(k.first * 1000003 + k.second); }
    };
    std::unordered_map<std::pair<qint64, int>, Sums, PairHash> sums;
    std::vector<QString> texts;
    std::vector<QByteArray> utf8;
    QHash<QString, int> numberOfText;
    QHash<QByteArray, int> numberOfBytes;
    auto textNumber = [&](const QString& v) {
        const auto it = numberOfText.constFind(v);
        if (it != numberOfText.constEnd()) return *it;
        texts.push_back(v);
        utf8.push_back(v.toUtf8());
        numberOfText.insert(v, int(texts.size() - 1));
        numberOfBytes.insert(utf8.back(), int(texts.size() - 1));
        return int(texts.size() - 1);
    };
    auto groupOf = [&](std::pair<qint64, int> key) -> Sums& {
        Sums& s = sums[key];
        if (s.values.empty()) s.values.assign(fields.size(), 0.0);
        return s;
    };
    const FieldOps* groupOps = group >= 0 ? all[size_t(group)].ops : nullptr;
    const FieldOps* splitOps = split >= 0 ? all[size_t(split)].ops : nullptr;
    // Keys as the file writes them: the linked record's row key, whatever has become of it since.
    auto add = [&](const void* f, int sign) {
        const RecordBase* g = groupOps ? groupOps->one(f) : nullptr;
        Sums& s = groupOf({g ? g->pk() : 0, splitOps ? textNumber(splitOps->text(f)) : 0});
        s.count += sign;
        for (size_t i = 0; i < fields.size(); ++i) {
            const double v = all[size_t(fields[i])].ops->number(f);
            if (!std::isnan(v)) s.values[i] += sign * v;
        }
    };
    bool answered = false;
    if (!t.loaded && sqlReadsAsMemory(t, filter)) {
        // Grouped sums are added up here as the rows come: SQLite's GROUP BY sorts every row first
        // unless an index already holds them in the group's order, and that sort costs more than
        // the reading.
        auto column = [&](int f) { return std::string("\"") + all[size_t(f)].name + "\""; };
        std::string sql = "SELECT ";
        sql += group >= 0 ? column(group) : std::string("NULL, count(*)");
        for (int f : fields) sql += group >= 0 ? ", " + column(f) : ", total(" + column(f) + ")";
        if (split >= 0) sql += ", " + column(split);
        sql += std::string(" FROM \"") + t.schema.name + '"';
        // Over every row, one pass along the table is quicker than a look-up of each row from the
        // link's index, unless an index holds every column asked for.
        if (filter.empty()) {
            std::vector<int> columns = fields;
            if (group >= 0) columns.push_back(group);
            if (split >= 0) columns.push_back(split);
            if (!coveredByIndex(t, columns)) sql += " NOT INDEXED";
        }
        std::vector<std::function<int(sqlite3_stmt*)>> binds;
        sqlWhere(t, filter, sql, binds);
        if (ahead) {
            if (split >= 0) return {};
            auto a = std::make_unique<Ahead>();
            a->entity = e;
            a->filter = filter;
            a->group = group;
            a->fields = fields;
            startAhead(std::move(a), sql, binds, [grouped = group >= 0, n = fields.size()](sqlite3_stmt* st, Ahead& into) {
                return addSumRows(st, grouped, n, into.sums);
            });
            return {};
        }
        if (split < 0) {
            std::unordered_map<qint64, Sums> rows;
            if (std::unique_ptr<Ahead> early = takeAhead(false, e, filter, group, fields, {})) {
                rows = std::move(early->sums);
            } else {
                sqlite3_stmt* st = prepare(sql);
                std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
                for (auto& b : binds) bound(b(st), Doing::Reading);
                if (!addSumRows(st, group >= 0, fields.size(), rows)) fail(QStringLiteral("The store could not be read"));
            }
            for (auto& [key, rowSums] : rows) sums.emplace(std::pair<qint64, int>{key, 0}, std::move(rowSums));
        } else {
            sqlite3_stmt* st = prepare(sql);
            std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
            for (auto& b : binds) bound(b(st), Doing::Reading);
            const int first = 1;
            const int splitColumn = first + int(fields.size());
            std::pair<qint64, int> lastKey{-1, -1};
            int lastText = -1;
            QByteArray lastBytes;
            Sums* last = nullptr;
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(st, splitColumn));
                const int n = sqlite3_column_bytes(st, splitColumn);
                const QByteArray raw = QByteArray::fromRawData(bytes ? bytes : "", n);
                // Neighbouring rows mostly share their text (a day of sales).
                int text;
                if (lastText >= 0 && lastBytes == raw) {
                    text = lastText;
                } else {
                    const auto it = numberOfBytes.constFind(raw);
                    text = it != numberOfBytes.constEnd() ? *it : textNumber(QString::fromUtf8(raw));
                    lastText = text;
                    lastBytes = utf8[size_t(text)];
                }
                const std::pair<qint64, int> key{sqlite3_column_type(st, 0) == SQLITE_NULL ? 0 : sqlite3_column_int64(st, 0), text};
                if (!last || key != lastKey) {
                    last = &groupOf(key);
                    lastKey = key;
                }
                last->count += 1;
                for (size_t i = 0; i < fields.size(); ++i) last->values[i] += sqlite3_column_double(st, int(i) + first);
            }
            if (rc != SQLITE_DONE) fail(QStringLiteral("The store could not be read"));
        }
        forTouched(t, filter, add);
        answered = true;
    }
    if (ahead) return {};
    if (!answered) {
        if (!t.loaded) {
            std::vector<FilterTerm> servable;
            if (t.large && servableTerms(t, filter, servable)) loadFor(t, servable);
            else ensureLoaded(e);
        }
        bool inPkOrder = true;
        for (RecordBase* r : candidates(t, filter, inPkOrder))
            if (r->isLive() && matches(t, r, filter)) add(t.fields(r), +1);
    }
    // As memory reads links: one to a record that is not live is a link to nothing. A key whose
    // row was never read is taken as a live row's (a link of this store is cleared when its
    // record goes).
    std::map<std::pair<qint64, QString>, Sums> out;
    EntityTableBase* target = group >= 0 ? &table(all[size_t(group)].target) : nullptr;
    for (auto& [key, s] : sums) {
        if (s.count == 0) continue;   // the one row of an ungrouped count over nothing, or all taken out
        qint64 pk = key.first;
        if (pk && target) {
            const RecordBase* g = target->recordByPk(pk);
            if (g ? !g->isLive() : target->loaded) pk = 0;
        }
        auto [at, added] = out.try_emplace({pk, split >= 0 ? texts[size_t(key.second)] : QString()});
        Sums& o = at->second;
        if (added) {
            o = std::move(s);
            continue;
        }
        o.count += s.count;
        for (size_t i = 0; i < fields.size(); ++i) o.values[i] += s.values[i];
    }
    std::erase_if(out, [](const auto& g) { return g.second.count == 0; });
    return out;
}

namespace {

// The groups of Store::groups as they are met, keyed by the bytes of their key (each text's length
// and UTF-8 bytes, each link's row key), so a row read from SQLite is placed without a QString.
class GroupTally {
public:
    // `owners`: the owner link's type, whose fields spec.byOwner names.
    GroupTally(const GroupSpec& spec, const std::vector<FieldDesc>& fields, const EntityTableBase* owners)
        : spec_(spec), fields_(fields), ownerTable_(owners) {
        for (int field : spec.by) keyFields_.push_back(&fields[size_t(field)]);
        for (int field : spec.byOwner) keyFields_.push_back(&owners->schema.fields[size_t(field)]);
        auto column = [&](int field) {
            const auto at = std::find(numbers_.begin(), numbers_.end(), field);
            if (at != numbers_.end()) return size_t(at - numbers_.begin());
            numbers_.push_back(field);
            return numbers_.size() - 1;
        };
        for (int field : spec.sums) sumAt_.push_back(column(field));
        for (auto [a, b] : spec.products) productAt_.emplace_back(column(a), column(b));
    }

    // The number fields a statement reads after the key fields, each once.
    const std::vector<int>& numberFields() const { return numbers_; }

    // rank orders the records: the owner's row key, then the record's own.
    static quint64 rank(qint64 owner, qint64 pk) { return (quint64(owner) << 32) | quint64(pk); }

    // Adds one record; `key` holds its key bytes, `value(i)` its i-th value (NaN: absent),
    // `makeKey` the key's values, asked for a new group only.
    template <class MakeKey>
    void add(std::string_view key, qint64 owner, const double* values, MakeKey makeKey) {
        const size_t g = groupOf(key, makeKey);
        const size_t w = width();
        counts_[g] += 1;
        double* sums = sums_.data() + g * w;
        for (size_t i = 0; i < w; ++i)
            if (!std::isnan(values[i])) sums[i] += values[i];
        // Records come in owner order, so an owner not seen last in this group is a new one.
        if (owner != 0 && lastOwner_[g] != owner) {
            lastOwner_[g] = owner;
            owners_[g] += 1;
        }
    }

    // Whether the groups are by the window of the owner's date too.
    bool byWindow() const { return spec_.ownerDate >= 0; }
    // The window of an owner's date (NaN: none), or -1.
    int windowOf(double date) const {
        const auto& w = spec_.windows;
        if (std::isnan(date)) return -1;
        const auto at = std::upper_bound(w.begin(), w.end(), date);
        if (at == w.begin() || at == w.end()) return -1;
        return int(at - w.begin()) - 1;
    }

    // A record in memory; `window` as windowOf gives it for its owner.
    void addRecord(const void* f, int window = -1) {
        if (byWindow() && window < 0) return;
        // As memory reads links, one to a deleted record leads to nothing.
        const RecordBase* owner = spec_.owner >= 0 ? fields_[size_t(spec_.owner)].ops->one(f) : nullptr;
        if (owner && !owner->isLive()) owner = nullptr;
        const void* of = owner && ownerTable_ ? ownerTable_->fields(owner) : nullptr;
        // The fields of the key, the owner's read as absent without an owner.
        auto source = [&](size_t i) { return i < spec_.by.size() ? f : of; };
        key_.clear();
        if (byWindow()) appendWindow(window);
        for (size_t i = 0; i < keyFields_.size(); ++i) {
            const FieldDesc& fd = *keyFields_[i];
            const void* from = source(i);
            if (fd.kind == FieldKind::ToOne) {
                const RecordBase* r = from ? fd.ops->one(from) : nullptr;
                appendLink(r ? r->pk() : 0);
            } else {
                const QByteArray text = from ? fd.ops->text(from).toUtf8() : QByteArray();
                appendText(std::string_view(text.constData(), size_t(text.size())));
            }
        }
        values_.clear();
        for (int field : spec_.sums) values_.push_back(fields_[size_t(field)].ops->number(f));
        for (auto [a, b] : spec_.products) values_.push_back(fields_[size_t(a)].ops->number(f) * fields_[size_t(b)].ops->number(f));
        add(key_, owner ? owner->pk() : 0, values_.data(), [&] {
            std::vector<Value> key;
            if (byWindow()) key.emplace_back(qint64(window));
            for (size_t i = 0; i < keyFields_.size(); ++i) {
                const FieldDesc& fd = *keyFields_[i];
                const void* from = source(i);
                if (fd.kind == FieldKind::ToOne) {
                    const RecordBase* r = from ? fd.ops->one(from) : nullptr;
                    key.emplace_back(qint64(r ? r->pk() : 0));
                } else {
                    key.emplace_back(from ? fd.ops->text(from) : QString());
                }
            }
            return key;
        });
    }

    // The current row of a statement whose columns are the owner, the pk, and then the key fields
    // and the values at the columns `cols` names (the key fields', then numberFields()'); `window`
    // as windowOf gives it for the row's owner.
    void addRow(sqlite3_stmt* st, const int* cols, int window = -1) {
        if (byWindow() && window < 0) return;
        key_.clear();
        if (byWindow()) appendWindow(window);
        const int n = int(keyFields_.size());
        for (int i = 0; i < n; ++i) {
            if (keyFields_[size_t(i)]->kind == FieldKind::ToOne) {
                appendLink(sqlite3_column_int64(st, cols[i]));
            } else {
                appendText(columnBytes(st, cols[i]));
            }
        }
        read_.clear();
        for (size_t i = 0; i < numbers_.size(); ++i) {
            const int col = cols[size_t(n) + i];
            // Only an optional number's column can hold NULL.
            const bool optional = fields_[size_t(numbers_[i])].kind == FieldKind::OptNumber;
            read_.push_back(optional && sqlite3_column_type(st, col) == SQLITE_NULL ? std::numeric_limits<double>::quiet_NaN()
                                                                                    : sqlite3_column_double(st, col));
        }
        // Products as memory works them out, in doubles.
        values_.clear();
        for (size_t i : sumAt_) values_.push_back(read_[i]);
        for (auto [a, b] : productAt_) values_.push_back(read_[a] * read_[b]);
        add(key_, sqlite3_column_int64(st, 0), values_.data(), [&] {
            std::vector<Value> key;
            if (byWindow()) key.emplace_back(qint64(window));
            for (int i = 0; i < n; ++i) {
                if (keyFields_[size_t(i)]->kind == FieldKind::ToOne) {
                    key.emplace_back(qint64(sqlite3_column_int64(st, cols[i])));
                } else {
                    const std::string_view text = columnBytes(st, cols[i]);
                    key.emplace_back(QString::fromUtf8(text.data(), qsizetype(text.size())));
                }
            }
            return key;
        });
    }

    // A text column's UTF-8 bytes as stored: read as a blob, SQLite neither copies nor terminates them.
    static std::string_view columnBytes(sqlite3_stmt* st, int col) {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(st, col));
        return p ? std::string_view(p, size_t(sqlite3_column_bytes(st, col))) : std::string_view();
    }

    std::vector<Group> take() {
        const size_t w = width();
        for (size_t g = 0; g < groups_.size(); ++g) {
            groups_[g].count = counts_[g];
            groups_[g].owners = owners_[g];
            groups_[g].values.assign(sums_.begin() + std::ptrdiff_t(g * w), sums_.begin() + std::ptrdiff_t((g + 1) * w));
        }
        return std::move(groups_);
    }

private:
    size_t width() const { return spec_.sums.size() + spec_.products.size(); }
    void appendLink(qint64 pk) {
        key_.push_back('L');
        key_.append(reinterpret_cast<const char*>(&pk), sizeof pk);
    }
    void appendWindow(int window) {
        key_.push_back('W');
        key_.append(reinterpret_cast<const char*>(&window), sizeof window);
    }
    void appendText(std::string_view text) {
        const auto length = uint32_t(text.size());
        key_.push_back('T');
        key_.append(reinterpret_cast<const char*>(&length), sizeof length);
        key_.append(text);
    }

    static uint64_t hashOf(std::string_view s) {
        uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
        size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            h = (h ^ w) * 0xff51afd7ed558ccdull;
            h ^= h >> 32;
        }
        uint64_t w = 0;
        std::memcpy(&w, s.data() + i, s.size() - i);
        h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
        return h ^ (h >> 29);
    }

    // An open-addressed table of the groups by their key bytes, kept in one buffer: a year of sale
    // lines is placed row by row, so the look-up is most of the work.
    template <class MakeKey>
    size_t groupOf(std::string_view key, MakeKey& makeKey) {
        const uint64_t h = hashOf(key);
        if (slots_.empty()) slots_.assign(64, Slot{});
        size_t mask = slots_.size() - 1;
        for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.group == kEmpty) break;
            if (slot.hash == h) {
                const auto [at, length] = keyAt_[slot.group];
                if (std::string_view(keys_.data() + at, length) == key) return slot.group;
            }
        }
        const size_t g = groups_.size();
        keyAt_.emplace_back(keys_.size(), key.size());
        keys_.append(key);
        Group fresh;
        fresh.key = makeKey();
        groups_.push_back(std::move(fresh));
        counts_.push_back(0);
        owners_.push_back(0);
        lastOwner_.push_back(0);
        sums_.resize(sums_.size() + width(), 0.0);
        if (2 * groups_.size() > slots_.size()) {
            std::vector<Slot> old(slots_.size() * 2, Slot{});
            old.swap(slots_);
            mask = slots_.size() - 1;
            for (const Slot& o : old)
                if (o.group != kEmpty) place(o, mask);
        }
        place(Slot{h, uint32_t(g)}, mask);
        return g;
    }

    static constexpr uint32_t kEmpty = ~0u;
    struct Slot {
        uint64_t hash = 0;
        uint32_t group = kEmpty;
    };
    void place(const Slot& s, size_t mask) {
        size_t i = size_t(s.hash) & mask;
        while (slots_[i].group != kEmpty) i = (i + 1) & mask;
        slots_[i] = s;
    }

    const GroupSpec spec_;   // a copy: a tally may outlive the call that made it (a read ahead)
    const std::vector<FieldDesc>& fields_;
    const EntityTableBase* ownerTable_;
    std::vector<const FieldDesc*> keyFields_;   // by, then byOwner
    std::vector<Slot> slots_;
    std::string keys_;
    std::vector<std::pair<size_t, size_t>> keyAt_;
    std::vector<Group> groups_;
    std::vector<qint64> counts_, owners_, lastOwner_;
    std::vector<double> sums_;
    std::string key_;
    std::vector<double> values_, read_;
    std::vector<int> numbers_;
    std::vector<size_t> sumAt_;
    std::vector<std::pair<size_t, size_t>> productAt_;
};

// The rows of a grouped read (the owner, the pk, then the columns each tally names), added to the
// tallies as a walk of the owners meets them: read along the keys, only the owners asked for; each
// row with the windows of its owner's date, worked out once per owner. `before(rank)` comes ahead
// of each row added (what memory holds merges in there).
struct RowWalk {
    enum class Walked { done, disorder, failed };
    // The owners asked for, by key from ownersFrom (read along the keys only), and their dates.
    qint64 ownersFrom = 0;
    std::vector<bool> isOwner;
    std::unordered_map<qint64, double> ownerDates;
    bool byDate = false;

    // `disorder`: a row came before the last, as when a record was moved to an earlier owner, and
    // the read is to be made owner by owner.
    template <class Before>
    Walked rows(sqlite3_stmt* st, std::vector<GroupTally>& tallies, const std::vector<std::vector<int>>& cols, bool alongKeys,
                Before&& before) const {
        quint64 last = 0;
        qint64 windowsOf = -1;
        std::vector<int> windows(tallies.size(), -1);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const qint64 o = sqlite3_column_int64(st, 0);
            if (alongKeys && (o < ownersFrom || o - ownersFrom >= qint64(isOwner.size()) || !isOwner[size_t(o - ownersFrom)])) continue;
            const quint64 rank = GroupTally::rank(o, sqlite3_column_int64(st, 1));
            if (rank < last) return Walked::disorder;
            last = rank;
            before(rank);
            if (byDate && o != windowsOf) {
                windowsOf = o;
                const auto at = ownerDates.find(o);
                const double date = at == ownerDates.end() ? std::nan("") : at->second;
                for (size_t i = 0; i < tallies.size(); ++i) windows[i] = tallies[i].byWindow() ? tallies[i].windowOf(date) : -1;
            }
            for (size_t i = 0; i < tallies.size(); ++i) tallies[i].addRow(st, cols[i].data(), windows[i]);
        }
        return rc == SQLITE_DONE ? Walked::done : Walked::failed;
    }
};

std::string keysJson(const std::vector<qint64>& keys) {
    std::string out = "[";
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(keys[i]);
    }
    return out + ']';
}

} // namespace

std::vector<std::vector<Group>> Store::groupRecords(Entity e, const std::vector<FilterTerm>& filter,
                                                    const std::vector<GroupSpec>& specs, bool ahead) {
    Q_ASSERT(QThread::currentThread() == thread());
    EntityTableBase& t = table(e);
    const auto& all = t.schema.fields;
    auto kindOf = [&](int f) { return f >= 0 && size_t(f) < all.size() ? all[size_t(f)].kind : FieldKind::ToMany; };
    auto isNumber = [&](int f) {
        const FieldKind k = kindOf(f);
        return k == FieldKind::Int || k == FieldKind::Number || k == FieldKind::OptNumber;
    };
    auto invalid = [](const char* why) { return StoreError(StoreError::Kind::Invalid, QString::fromUtf8(why)); };
    if (specs.empty()) throw invalid("Records can only be grouped by at least one grouping.");
    for (const GroupSpec& spec : specs) {
        for (int f : spec.by) {
            const FieldKind k = kindOf(f);
            if (k != FieldKind::Text && k != FieldKind::OptText && k != FieldKind::ToOne)
                throw invalid("Records can only be grouped by texts and links to one record.");
        }
        for (int f : spec.sums)
            if (!isNumber(f)) throw invalid("Only number fields can be summed.");
        for (auto [a, b] : spec.products)
            if (!isNumber(a) || !isNumber(b)) throw invalid("Only number fields can be summed.");
        if (spec.owner >= 0 && kindOf(spec.owner) != FieldKind::ToOne) throw invalid("The owner must be a link to one record.");
    }
    for (const FilterTerm& term : filter)
        if (term.op == FilterOp::Through && (kindOf(term.field) != FieldKind::ToOne || !term.through))
            throw invalid("Only a link to one record leads to a record to match.");

    // The owner link: the one asked for, else the one the filter goes through; the same for every
    // grouping. Records are met owner by owner, and a touched owner's records are taken from memory.
    int through = -1;
    for (const FilterTerm& term : filter)
        if (term.op == FilterOp::Through && through < 0) through = term.field;
    const int owner = specs.front().owner >= 0 ? specs.front().owner : through;
    for (const GroupSpec& spec : specs)
        if ((spec.owner >= 0 ? spec.owner : through) != owner) throw invalid("Groupings read together must count the same owner.");
    bool sqlReads = true;
    std::vector<FilterTerm> ownerTerms;
    for (const FilterTerm& term : filter) {
        if (term.op != FilterOp::Through) {
            sqlReads = sqlReads && sqlAgreesWithMemory(all[size_t(term.field)], term.op, term.value);
            continue;
        }
        if (term.field != owner) {
            sqlReads = false;
            continue;
        }
        EntityTableBase& ot = table(all[size_t(term.field)].target);
        sqlReads = sqlReads && sqlReadsAsMemory(ot, *term.through);
        ownerTerms.insert(ownerTerms.end(), term.through->begin(), term.through->end());
    }
    const FieldDesc* ownerField = owner >= 0 ? &all[size_t(owner)] : nullptr;
    EntityTableBase* ownerTable = ownerField ? &table(ownerField->target) : nullptr;
    for (const GroupSpec& spec : specs) {
        if (spec.byOwner.empty()) continue;
        if (!ownerTable) throw invalid("Records can only be grouped by their owner's fields when they have an owner.");
        const auto& ownerFields = ownerTable->schema.fields;
        for (int f : spec.byOwner) {
            const FieldKind k = f >= 0 && size_t(f) < ownerFields.size() ? ownerFields[size_t(f)].kind : FieldKind::ToMany;
            if (k != FieldKind::Text && k != FieldKind::OptText && k != FieldKind::ToOne)
                throw invalid("Records can only be grouped by texts and links to one record.");
        }
    }
    const int ownerList = ownerField ? ownerField->inverse : -1;
    const bool hasList = ownerList >= 0 && table(ownerField->target).schema.fields[size_t(ownerList)].kind == FieldKind::ToMany;
    if (ownerField && !hasList) sqlReads = false;

    // Groupings by the window of the owner's date: one date field of the owner for all of them.
    int ownerDate = -1;
    for (const GroupSpec& spec : specs) {
        if (spec.ownerDate < 0) continue;
        const FieldKind k = ownerField && size_t(spec.ownerDate) < table(ownerField->target).schema.fields.size()
                                ? table(ownerField->target).schema.fields[size_t(spec.ownerDate)].kind
                                : FieldKind::ToMany;
        if (k != FieldKind::Date && k != FieldKind::OptDate) throw invalid("Windows are of a date of the owner.");
        if (ownerDate >= 0 && ownerDate != spec.ownerDate) throw invalid("Groupings read together must window the same date.");
        if (spec.windows.size() < 2 || !std::is_sorted(spec.windows.begin(), spec.windows.end()))
            throw invalid("Windows need ascending bounds.");
        ownerDate = spec.ownerDate;
    }
    const FieldOps* dateOps = ownerDate >= 0 ? table(ownerField->target).schema.fields[size_t(ownerDate)].ops : nullptr;

    std::vector<GroupSpec> walked = specs;
    for (GroupSpec& spec : walked) spec.owner = owner;
    std::vector<GroupTally> tallies;
    tallies.reserve(walked.size());
    for (const GroupSpec& spec : walked) tallies.emplace_back(spec, all, ownerTable);
    auto takeAll = [&] {
        std::vector<std::vector<Group>> out;
        for (GroupTally& tally : tallies) out.push_back(tally.take());
        return out;
    };
    auto ownerKey = [&](const RecordBase* r) -> qint64 {
        if (!ownerField) return 0;
        const RecordBase* o = ownerField->ops->one(t.fields(r));
        return o && o->isLive() ? o->pk() : 0;
    };
    // A record in memory, to every grouping, with its live owner's date as memory holds it.
    auto addRecord = [&](const RecordBase* r) {
        double date = std::nan("");
        if (dateOps) {
            const RecordBase* o = ownerField->ops->one(t.fields(r));
            if (o && o->isLive()) date = dateOps->number(table(ownerField->target).fields(o));
        }
        for (GroupTally& tally : tallies) tally.addRecord(t.fields(r), tally.byWindow() ? tally.windowOf(date) : -1);
    };
    auto byRank = [&](std::vector<std::pair<quint64, RecordBase*>>& v) {
        std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    };

    if (ahead && (t.loaded || !sqlReads || !touched_.empty())) return {};
    if (!ahead && !t.loaded && sqlReads)
        if (std::unique_ptr<Ahead> early = takeAhead(true, e, filter, -1, {}, specs); early && touched_.empty()) return std::move(early->result);
    if (t.loaded || !sqlReads) {
        std::vector<std::pair<quint64, RecordBase*>> met;
        auto take = [&](RecordBase* r) {
            if (r->isLive() && matches(t, r, filter)) met.emplace_back(GroupTally::rank(ownerKey(r), r->pk()), r);
        };
        if (!t.loaded && hasList && !ownerTerms.empty()) {
            // The owners the filter asks for, and their lists: what a walk of them reads.
            EntityTableBase& ot = table(ownerField->target);
            std::vector<RecordBase*> owners = fetchRecords(ot.schema.entity, ownerTerms, {});
            completeListsOf(ot.schema.entity, owners, ownerList);
            const FieldOps* list = ot.schema.fields[size_t(ownerList)].ops;
            for (RecordBase* o : owners)
                for (RecordBase* r : list->many(ot.fields(o))) take(r);
        } else {
            if (!t.loaded) {
                std::vector<FilterTerm> servable;
                if (t.large && servableTerms(t, filter, servable)) loadFor(t, servable);
                else ensureLoaded(e);
            }
            bool inPkOrder = true;
            for (RecordBase* r : candidates(t, filter, inPkOrder)) take(r);
        }
        byRank(met);
        for (const auto& [rank, r] : met) addRecord(r);
        return takeAll();
    }

    // SQL reads every record but the touched ones and those of affected owners (touched owners,
    // and the owners a touched record has in the file or in memory); memory gives those.
    std::vector<qint64> touchedKeys;
    std::vector<RecordBase*> affected;
    std::unordered_set<const RecordBase*> affectedSet;
    auto affect = [&](RecordBase* o) {
        if (o && affectedSet.insert(o).second) affected.push_back(o);
    };
    std::vector<std::pair<quint64, RecordBase*>> fromMemory;
    for (RecordBase* r : touched_) {
        if (ownerField && r->entity() == ownerField->target) affect(r);
        if (r->entity() != e) continue;
        if (inFile(r)) {
            touchedKeys.push_back(r->pk());
            if (ownerField) {
                const void* saved = t.snapshot(r);
                affect(ownerField->ops->one(saved ? saved : t.fields(r)));
            }
        }
        if (!r->isLive()) continue;
        if (RecordBase* o = ownerField ? ownerField->ops->one(t.fields(r)) : nullptr) affect(o);
        else if (matches(t, r, filter)) fromMemory.emplace_back(GroupTally::rank(0, r->pk()), r);
    }
    std::vector<qint64> affectedKeys;
    if (ownerField) {
        EntityTableBase& ot = table(ownerField->target);
        for (RecordBase* o : affected)
            if (inFile(o)) affectedKeys.push_back(o->pk());
        // A deleted owner's records still listed by it read as linked to nothing.
        completeListsOf(ot.schema.entity, affected, ownerList);
        const FieldOps* list = ot.schema.fields[size_t(ownerList)].ops;
        for (RecordBase* o : affected)
            for (RecordBase* r : list->many(ot.fields(o)))
                if (r->isLive() && matches(t, r, filter)) fromMemory.emplace_back(GroupTally::rank(ownerKey(r), r->pk()), r);
    }
    byRank(fromMemory);

    const std::string ownerCol = ownerField ? std::string("\"") + ownerField->name + "\"" : std::string();
    std::vector<FilterTerm> plain;
    for (const FilterTerm& term : filter)
        if (term.op != FilterOp::Through) plain.push_back(term);
    // The owners the filter asks for as the file holds them, with their dates when windows need them
    // (the owners whose records SQL reads are untouched, so the file's dates are memory's).
    std::vector<qint64> ownerKeys;
    RowWalk walk;
    walk.byDate = dateOps != nullptr;
    bool ownersRead = false;
    auto readOwners = [&] {
        ownersRead = true;
        EntityTableBase& ot = table(ownerField->target);
        std::string sql = std::string("SELECT pk") + (dateOps ? std::string(", \"") + ot.schema.fields[size_t(ownerDate)].name + "\"" : std::string())
                          + " FROM \"" + ot.schema.name + '"';
        std::vector<std::function<int(sqlite3_stmt*)>> binds;
        if (!ownerTerms.empty()) sqlWhere(ot, ownerTerms, sql, binds);
        sqlite3_stmt* st = prepare(sql);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
        for (auto& b : binds) bound(b(st), Doing::Reading);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const qint64 k = sqlite3_column_int64(st, 0);
            ownerKeys.push_back(k);
            if (dateOps)
                walk.ownerDates.emplace(k, sqlite3_column_type(st, 1) == SQLITE_NULL ? std::nan("") : sqlite3_column_double(st, 1));
        }
        if (rc != SQLITE_DONE) fail(QStringLiteral("The store could not be read"));
    };
    if (dateOps) readOwners();
    // When the owners asked for lie together in key order, and so do their records (a shop's history
    // is written in time order), the table is read along its keys, each row's owner tested against
    // the owners' keys here, rather than looked up owner by owner through the link's index; the rows
    // then come in key order, which is owner order as long as no record was moved to an earlier
    // owner (if one was, the read starts again by owner).
    std::optional<std::pair<qint64, qint64>> range;
    if (ownerField && !ownerTerms.empty()) {
        const auto& indexed = indexedFields(e);
        if (std::find(indexed.begin(), indexed.end(), owner) != indexed.end()) {
            if (!ownersRead) readOwners();
            const std::vector<qint64>& keys = ownerKeys;
            const auto [lo, hi] = std::minmax_element(keys.begin(), keys.end());
            if (!keys.empty() && bunched({qint64(keys.size()), *lo, *hi})) {
                walk.ownersFrom = *lo;
                walk.isOwner.assign(size_t(*hi - *lo + 1), false);
                for (qint64 k : keys) walk.isOwner[size_t(k - *lo)] = true;
                WindowProbe members;
                members.sql = std::string("SELECT count(*), min(pk), max(pk) FROM \"") + t.schema.name + "\" WHERE " + ownerCol + " BETWEEN ?1 AND ?2";
                members.binds.push_back([k = *lo](sqlite3_stmt* st) { return sqlite3_bind_int64(st, 1, k); });
                members.binds.push_back([k = *hi](sqlite3_stmt* st) { return sqlite3_bind_int64(st, 2, k); });
                if (const WindowKeys found = probeHere(members); bunched(found)) range = std::make_pair(found.lo, found.hi);
            }
        }
    }

    // The statement of the rows, its parameters, and the columns where each grouping finds its key
    // fields and values: every column several groupings read is selected once.
    struct Statement {
        std::string sql;
        std::vector<std::function<int(sqlite3_stmt*)>> binds;
        std::vector<std::vector<int>> cols;
    };
    auto statement = [&](bool alongKeys) {
        Statement out;
        std::string& sql = out.sql;
        std::vector<std::function<int(sqlite3_stmt*)>>& binds = out.binds;
        sql = "SELECT " + (ownerField ? ownerCol : std::string("0")) + ", pk";
        std::vector<std::string> selected;
        auto columnOf = [&](std::string expression) {
            const auto at = std::find(selected.begin(), selected.end(), expression);
            if (at != selected.end()) return 2 + int(at - selected.begin());
            sql += ", " + expression;
            selected.push_back(std::move(expression));
            return 2 + int(selected.size()) - 1;
        };
        auto col = [&](int f) { return std::string("\"") + all[size_t(f)].name + "\""; };
        out.cols.resize(walked.size());
        for (size_t i = 0; i < walked.size(); ++i) {
            const GroupSpec& spec = walked[i];
            for (int f : spec.by) out.cols[i].push_back(columnOf(col(f)));
            // The owner's fields from its row: unqualified names inside name the owner's columns.
            for (int f : spec.byOwner)
                out.cols[i].push_back(columnOf(std::string("(SELECT \"") + ownerTable->schema.fields[size_t(f)].name + "\" FROM \""
                                               + ownerTable->schema.name + "\" WHERE pk = \"" + t.schema.name + "\"." + ownerCol + ")"));
            for (int f : tallies[i].numberFields()) out.cols[i].push_back(columnOf(col(f)));
        }
        sql += std::string(" FROM \"") + t.schema.name + '"';
        sqlWhere(t, plain, sql, binds);
        bool first = plain.empty();
        auto clause = [&](const std::string& c) {
            sql += (first ? " WHERE " : " AND ") + c;
            first = false;
        };
        auto param = [&](std::function<int(sqlite3_stmt*, int)> bind) {
            const int i = int(binds.size()) + 1;
            binds.push_back([i, bind](sqlite3_stmt* st) { return bind(st, i); });
            return "?" + std::to_string(i);
        };
        auto keyList = [&](const std::vector<qint64>& keys) {
            const std::string json = keysJson(keys);
            return "(SELECT value FROM json_each("
                   + param([json](sqlite3_stmt* st, int i) { return sqlite3_bind_text(st, i, json.data(), int(json.size()), SQLITE_TRANSIENT); })
                   + "))";
        };
        if (alongKeys) {
            const std::string lo = param([k = range->first](sqlite3_stmt* st, int i) { return sqlite3_bind_int64(st, i, k); });
            const std::string hi = param([k = range->second](sqlite3_stmt* st, int i) { return sqlite3_bind_int64(st, i, k); });
            clause("pk BETWEEN " + lo + " AND " + hi);
        } else if (!ownerTerms.empty()) {
            EntityTableBase& ot = table(ownerField->target);
            std::string owners = std::string("SELECT pk FROM \"") + ot.schema.name + '"';
            sqlWhere(ot, ownerTerms, owners, binds);
            clause(ownerCol + " IN (" + owners + ")");
        }
        if (!touchedKeys.empty()) clause("pk NOT IN " + keyList(touchedKeys));
        if (!affectedKeys.empty()) clause("(" + ownerCol + " IS NULL OR " + ownerCol + " NOT IN " + keyList(affectedKeys) + ")");
        sql += ownerField && !alongKeys ? " ORDER BY " + ownerCol + ", pk" : std::string(" ORDER BY pk");
        return out;
    };
    if (ahead) {
        // Nothing is touched: every row comes from SQL as it stands, read as run() below reads it.
        auto a = std::make_unique<Ahead>();
        a->groups = true;
        a->entity = e;
        a->filter = filter;
        a->specs = specs;
        a->generations.emplace_back(e, generation(e));
        if (ownerField) a->generations.emplace_back(ownerField->target, generation(ownerField->target));
        const bool alongKeys = range.has_value();
        Statement read = statement(alongKeys);
        // The tallies are made here (they name the owner's fields); the thread reads only SQLite's rows.
        auto made = std::make_shared<std::vector<GroupTally>>(std::move(tallies));
        startAhead(std::move(a), std::move(read.sql), std::move(read.binds), [made, cols = read.cols, alongKeys, walk](sqlite3_stmt* st, Ahead& into) {
            if (walk.rows(st, *made, cols, alongKeys, [](quint64) {}) != RowWalk::Walked::done) return false;
            for (GroupTally& tally : *made) into.result.push_back(tally.take());
            return true;
        });
        return {};
    }
    auto run = [&](bool alongKeys) {
        tallies.clear();
        for (const GroupSpec& spec : walked) tallies.emplace_back(spec, all, ownerTable);
        const Statement read = statement(alongKeys);
        sqlite3_stmt* st = prepare(read.sql);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_reset);
        for (auto& b : read.binds) bound(b(st), Doing::Reading);
        size_t fromNext = 0;
        const RowWalk::Walked walked = walk.rows(st, tallies, read.cols, alongKeys, [&](quint64 rank) {
            for (; fromNext < fromMemory.size() && fromMemory[fromNext].first < rank; ++fromNext) addRecord(fromMemory[fromNext].second);
        });
        if (walked == RowWalk::Walked::disorder) return false;
        if (walked == RowWalk::Walked::failed) fail(QStringLiteral("The store could not be read"));
        for (; fromNext < fromMemory.size(); ++fromNext) addRecord(fromMemory[fromNext].second);
        return true;
    };
    if (!(range && run(true))) run(false);
    return takeAll();
}

bool Store::existsRecord(Entity e, const std::vector<FilterTerm>& filter) {
    EntityTableBase& t = table(e);
    if (!t.loaded) return countRecords(e, filter) > 0;
    bool inPkOrder = true;
    for (RecordBase* r : candidates(t, filter, inPkOrder))
        if (r->isLive() && matches(t, r, filter)) return true;
    return false;
}


void Store::indexRecord(EntityTableBase& t, RecordBase* r, int field, FieldIndex& index) {
    const FieldDesc& fd = t.schema.fields[size_t(field)];
    const void* f = t.fields(r);
    if (fd.kind == FieldKind::ToOne) index.byRecord[quintptr(fd.ops->one(f))].push_back(r);
    else index.byUuid[fd.ops->uuid(f)].push_back(r);
}

void Store::indexRecord(EntityTableBase& t, RecordBase* r) {
    for (auto& [field, index] : t.fieldIndexes) indexRecord(t, r, field, index);
}

void Store::noteFieldSet(RecordBase* r, size_t offset) {
    EntityTableBase& t = table(r->entity());
    if ((t.fieldIndexes.empty() && t.dateIndexes.empty()) || r->state() == State::New) return;
    const int field = t.schema.fieldAtOffset(offset);
    if (auto it = t.fieldIndexes.find(field); it != t.fieldIndexes.end()) indexRecord(t, r, field, it->second);
    if (auto it = t.dateIndexes.find(field); it != t.dateIndexes.end())
        it->second.add(t.schema.fields[size_t(field)].ops->number(t.fields(r)), r);
}

bool Store::indexCandidates(EntityTableBase& t, const std::vector<FilterTerm>& filter, std::vector<RecordBase*>& out) {
    if (t.list.size() < kIndexedTypeSize) return false;
    for (const FilterTerm& term : filter) {
        if (term.op != FilterOp::Eq || term.field == t.schema.idField) continue;
        const FieldDesc& fd = t.schema.fields[size_t(term.field)];
        const auto* record = std::get_if<const RecordBase*>(&term.value);
        const auto* uuid = std::get_if<QUuid>(&term.value);
        const bool usable = (fd.kind == FieldKind::ToOne && record && *record)
                            || ((fd.kind == FieldKind::Uuid || fd.kind == FieldKind::OptUuid) && uuid);
        if (!usable) continue;
        auto it = t.fieldIndexes.find(term.field);
        if (it == t.fieldIndexes.end()) {
            it = t.fieldIndexes.emplace(term.field, FieldIndex{}).first;
            for (RecordBase* r : t.list)
                if (r->isLive()) indexRecord(t, r, term.field, it->second);
        }
        const auto& index = it->second;
        const std::vector<RecordBase*>* list = nullptr;
        if (record) {
            auto found = index.byRecord.find(quintptr(*record));
            if (found != index.byRecord.end()) list = &*found;
        } else {
            auto found = index.byUuid.find(*uuid);
            if (found != index.byUuid.end()) list = &*found;
        }
        out.clear();
        if (list) out = *list;
        std::sort(out.begin(), out.end(), [](const RecordBase* a, const RecordBase* b) { return a->pk() < b->pk(); });
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return true;
    }
    return false;
}

// ---- saving and rolling back -----------------------------------------------------

void Store::save() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (touched_.empty()) return;
    if (options_.readOnly) throw StoreError(StoreError::Kind::Invalid, QStringLiteral("This store is open for reading only."));
    ++saves_;

    auto columnsSql = [](const EntitySchema& s, std::string& names, std::string& params, std::string& sets) {
        int n = 0;
        for (const FieldDesc& fd : s.fields) {
            if (!fd.isColumn()) continue;
            ++n;
            if (!names.empty()) { names += ", "; params += ", "; sets += ", "; }
            const std::string number = std::to_string(n + 1);
            names.append(1, '"').append(fd.name).append(1, '"');
            params.append(1, '?').append(number);
            sets.append(1, '"').append(fd.name).append("\" = ?").append(number);
        }
    };
    auto bindColumns = [this](sqlite3_stmt* st, const EntitySchema& s, const void* f) {
        int col = 2;
        for (const FieldDesc& fd : s.fields)
            if (fd.isColumn()) bound(fd.ops->bind(st, col++, f), Doing::Saving);
    };
    auto writeTaxLinks = [&](RecordBase* g) {
        EntityTableBase& t = table(Entity::TaxGroup);
        sqlite3_stmt* del = prepare("DELETE FROM \"TaxGroup_taxes\" WHERE group_pk = ?1", Doing::Saving);
        bound(sqlite3_bind_int64(del, 1, g->pk()), Doing::Saving);
        step(del);
        if (!g->isLive()) return;
        const FieldDesc& fd = t.schema.fields[size_t(t.schema.fieldIndex("taxes"))];
        sqlite3_stmt* ins = prepare("INSERT INTO \"TaxGroup_taxes\"(group_pk, tax_pk, position) VALUES(?1, ?2, ?3)", Doing::Saving);
        qint64 position = 0;
        for (RecordBase* x : fd.ops->many(t.fields(g))) {
            if (!x->isLive()) continue;
            sqlite3_reset(ins);
            bound(sqlite3_bind_int64(ins, 1, g->pk()), Doing::Saving);
            bound(sqlite3_bind_int64(ins, 2, x->pk()), Doing::Saving);
            bound(sqlite3_bind_int64(ins, 3, position++), Doing::Saving);
            step(ins);
        }
    };

    exec("BEGIN IMMEDIATE");
    try {
        for (RecordBase* r : touched_) {
            EntityTableBase& t = table(r->entity());
            const EntitySchema& s = t.schema;
            const std::string tableName = std::string("\"") + s.name + "\"";
            switch (r->state()) {
            case State::Deleted: {
                sqlite3_stmt* st = prepare("DELETE FROM " + tableName + " WHERE pk = ?1", Doing::Saving);
                bound(sqlite3_bind_int64(st, 1, r->pk()), Doing::Saving);
                step(st);
                if (r->entity() == Entity::TaxGroup) writeTaxLinks(r);
                if (r->entity() == Entity::Tax) {
                    sqlite3_stmt* dl = prepare("DELETE FROM \"TaxGroup_taxes\" WHERE tax_pk = ?1", Doing::Saving);
                    bound(sqlite3_bind_int64(dl, 1, r->pk()), Doing::Saving);
                    step(dl);
                }
                break;
            }
            case State::Pending: {
                std::string names, params, sets;
                columnsSql(s, names, params, sets);
                sqlite3_stmt* st = prepare("INSERT INTO " + tableName + "(pk, " + names + ") VALUES(?1, " + params + ")", Doing::Saving);
                bound(sqlite3_bind_int64(st, 1, r->pk()), Doing::Saving);
                bindColumns(st, s, t.fields(r));
                step(st);
                if (r->entity() == Entity::TaxGroup) writeTaxLinks(r);
                break;
            }
            case State::Stored: {
                const void* snap = t.snapshot(r);
                if (!snap) break;
                bool dirty = false, linksDirty = false;
                for (const FieldDesc& fd : s.fields) {
                    if (fd.ops->equal(t.fields(r), snap)) continue;
                    if (fd.isColumn()) dirty = true;
                    else if (r->entity() == Entity::TaxGroup && std::string_view(fd.name) == "taxes") linksDirty = true;
                }
                if (dirty) {
                    std::string names, params, sets;
                    columnsSql(s, names, params, sets);
                    sqlite3_stmt* st = prepare("UPDATE " + tableName + " SET " + sets + " WHERE pk = ?1", Doing::Saving);
                    bound(sqlite3_bind_int64(st, 1, r->pk()), Doing::Saving);
                    bindColumns(st, s, t.fields(r));
                    step(st);
                }
                if (linksDirty) writeTaxLinks(r);
                break;
            }
            default:
                break;
            }
        }
        for (auto& t : tables_) {
            if (t->nextPk == t->savedNextPk) continue;
            sqlite3_stmt* st = prepare("INSERT OR REPLACE INTO \"_vl_meta\"(key, value) VALUES(?1, ?2)", Doing::Saving);
            bound(detail::bindText(st, 1, QLatin1String("nextPk.") + QLatin1String(t->schema.name)), Doing::Saving);
            bound(sqlite3_bind_int64(st, 2, t->nextPk), Doing::Saving);
            step(st);
        }
        if (options_.failStatement && options_.failStatement())
            throw StoreError(StoreError::Kind::Sql, QStringLiteral("The store could not be saved: a write failed."));
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }

    for (RecordBase* r : touched_) {
        EntityTableBase& t = table(r->entity());
        t.dropSnapshot(r);
        r->touched_ = false;
        if (r->state_ == State::Pending) r->state_ = State::Stored;
        else if (r->state_ == State::Deleted) r->state_ = State::Gone;
    }
    touched_.clear();
    for (auto& t : tables_) {
        t->savedNextPk = t->nextPk;
        compact(*t);
    }
    pending_.saved = true;
    scheduleSignal();
}

void Store::saveActivityEntriesUnsynced() {
    Q_ASSERT(QThread::currentThread() == thread());
    const bool onlyNewEntries =
        !touched_.empty() && std::all_of(touched_.begin(), touched_.end(), [](const RecordBase* r) {
            return r->entity() == Entity::ActivityEntry && r->state() == State::Pending;
        });
    if (!onlyNewEntries || options_.readOnly) {
        save();
        return;
    }
    // In write-ahead mode a commit without its sync is still atomic and the file stays consistent
    // through a power cut: only this commit may be lost, until the sync below.
    exec("PRAGMA synchronous=NORMAL");
    try {
        save();
    } catch (...) {
        exec("PRAGMA synchronous=FULL");
        throw;
    }
    exec("PRAGMA synchronous=FULL");
    if (!logSync_) logSync_ = std::make_unique<LogSync>();
    const char* wal = sqlite3_filename_wal(sqlite3_db_filename(db_, "main"));
    logSync_->start(QByteArray(wal ? wal : ""));
}

void Store::waitForLogSync() {
    if (logSync_) logSync_->wait();
}

bool Store::commitsWaitForDisk() {
    sqlite3_stmt* st = prepare("PRAGMA synchronous");
    const int rc = sqlite3_step(st);
    const bool full = rc == SQLITE_ROW && sqlite3_column_int(st, 0) >= 2;
    sqlite3_reset(st);
    return full;
}

void Store::rollback() {
    Q_ASSERT(QThread::currentThread() == thread());
    std::vector<RecordBase*> discarded;
    for (RecordBase* r : touched_) {
        EntityTableBase& t = table(r->entity());
        switch (r->state_) {
        case State::Pending:
            r->state_ = State::Discarded;
            ++t.deadCount;
            discarded.push_back(r);
            break;
        case State::Discarded:   // inserted and deleted since the last save
            discarded.push_back(r);
            break;
        case State::Deleted:
            r->state_ = State::Stored;
            --t.deadCount;
            break;
        default:
            break;
        }
        t.restoreSnapshot(r);
        r->touched_ = false;
        // An id may be back to its saved value: the index is rebuilt on the next look-up.
        t.idIndexValid = false;
        // A value restored from before an index was made may not be listed under it yet.
        if (!t.fieldIndexes.empty() && r->isLive()) indexRecord(t, r);
        for (auto& [field, index] : t.dateIndexes) index.add(t.schema.fields[size_t(field)].ops->number(t.fields(r)), r);
        bump(r->entity(), r, 0);
    }
    // Records that never reached the file keep no links either: every live record they were
    // linked to has just been restored from its snapshot, so both sides are undone.
    for (RecordBase* r : discarded) {
        EntityTableBase& t = table(r->entity());
        void* f = t.fields(r);
        for (const FieldDesc& fd : t.schema.fields) {
            if (fd.kind == FieldKind::ToOne) fd.ops->setOne(f, nullptr);
            else if (fd.kind == FieldKind::ToMany) fd.ops->manyAssign(f, {});
        }
    }
    touched_.clear();
    for (auto& t : tables_) compact(*t);
    pending_.rolledBack = true;
    scheduleSignal();
}

void Store::compact(EntityTableBase& t) {
    // Dead records stay readable (the arena keeps them) but leave the scan list once there are many.
    if (t.deadCount < 64 || t.deadCount * 8 < t.list.size()) return;
    std::erase_if(t.list, [](RecordBase* r) { return r->state() == State::Gone || r->state() == State::Discarded; });
    t.deadCount = 0;
    for (RecordBase* r : t.list)
        if (!r->isLive()) ++t.deadCount;
}

// ---- records --------------------------------------------------------------------

void RecordBase::checkWritable() const {
    if (state_ == State::Deleted || state_ == State::Gone || state_ == State::Discarded)
        throw StoreError(StoreError::Kind::Invalid, QStringLiteral("A deleted record cannot be changed."));
    if (store()->isReadOnly())
        throw StoreError(StoreError::Kind::Invalid, QStringLiteral("This store is open for reading only."));
}

bool RecordBase::hasSnapshot() const {
    return touched_ && store()->table(entity_).snapshot(const_cast<RecordBase*>(this)) != nullptr;
}

void RecordBase::noteChanged() { store()->noteChanged(this); }

void RecordBase::noteIdChanged() { store()->noteIdChanged(entity_); }

void RecordBase::noteFieldSet(size_t offset) { store()->noteFieldSet(this, offset); }

void RecordBase::setToOne(int field, RecordBase* target) {
    checkWritable();
    store()->setToOne(this, field, target);
}

void RecordBase::ensureLoaded(Entity e) const { store()->ensureLoaded(e); }

const QString* RecordBase::keepText(const QString& v) const { return store()->keepText(v); }

const std::optional<QString>* RecordBase::keepText(const std::optional<QString>& v) const { return store()->keepText(v); }

const QString* Store::keepText(const QString& v) { return texts_->keep(v); }

const std::optional<QString>* Store::keepText(const std::optional<QString>& v) { return texts_->keep(v); }

void RecordBase::ensureMembers(int field) const { store()->ensureMembers(const_cast<RecordBase*>(this), field); }

void RecordBase::checkFinite(double v) {
    if (!std::isfinite(v)) throw StoreError(StoreError::Kind::Invalid, QStringLiteral("A number must be finite."));
}

} // namespace vl
