/*
 * Turns environment settings into generator options, keeps one generated store per set of options
 * in a cache folder, and runs either Google Benchmark or a single registered helper function.
 * runBenchmarks sets the order: the application object first, then the helper dispatch, the cached
 * store, the benchmarks, and last the kept fixtures while the application still exists. Two
 * function-local registries, the fixtures and the helpers by name, hold state for the whole
 * process. The lower functions report failure by throwing, and runBenchmarks turns that into a
 * message and an exit code.
 */
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLocale>
#include <QProcess>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

#ifndef VLBENCH_DEFAULT_CACHE_DIR
// Used when the build defines no folder; being relative, it then depends on the directory the
// benchmark is started from.
#define VLBENCH_DEFAULT_CACHE_DIR "bench-cache"
#endif

namespace vlbench {

namespace {

QString env(const char* name) { return qEnvironmentVariable(name); }

// A variable that is set but empty counts as unset and keeps the default. A value that does not
// parse throws rather than falling back, so a typing error cannot quietly measure a different
// shop.
GeneratorOptions readOptions() {
    GeneratorOptions o;
    bool ok = false;
    if (const QString seed = env("VELMORA_BENCH_SEED"); !seed.isEmpty()) {
        const qulonglong s = seed.toULongLong(&ok);
        if (!ok) throw std::runtime_error("VELMORA_BENCH_SEED must be a whole number");
        o.seed = s;
    }
    if (const QString scale = env("VELMORA_BENCH_SCALE"); !scale.isEmpty()) {
        // The C locale makes "0.01" parse the same whatever the user's decimal sign. The parser
        // also takes "inf" and "nan", hence the isfinite test; what passes lies above 0 and at
        // most at 10.
        const double f = QLocale::c().toDouble(scale, &ok);
        if (!ok || !std::isfinite(f) || f <= 0 || f > 10) throw std::runtime_error("VELMORA_BENCH_SCALE must be a number above 0");
        o.size = ShopSize::scaled(f);
    }
    if (const QString day = env("VELMORA_BENCH_LAST_DAY"); !day.isEmpty()) {
        o.lastDay = QDate::fromString(day, Qt::ISODate);
        if (!o.lastDay.isValid()) throw std::runtime_error("VELMORA_BENCH_LAST_DAY must be a day written yyyy-MM-dd");
    }
    o.progress = true;
    return o;
}

std::vector<std::shared_ptr<void>>& fixtures() {
    static std::vector<std::shared_ptr<void>> v;
    return v;
}

// A function-local static, because ChildRegistration objects at namespace scope fill it before
// main() and the order of such initialisers across source files is not fixed. The first caller
// creates the map.
std::map<std::string, ChildFunction>& children() {
    static std::map<std::string, ChildFunction> m;
    return m;
}

} // namespace

// Read once and then fixed for the process, so every default argument that calls this names the
// same store. It is evaluated even when VELMORA_BENCH_STORE is set, so a malformed seed, scale or
// day still stops the run.
const GeneratorOptions& benchOptions() {
    static const GeneratorOptions options = readOptions();
    return options;
}

QString cacheDirectory() {
    const QString dir = env("VELMORA_BENCH_CACHE");
    return dir.isEmpty() ? QString::fromUtf8(VLBENCH_DEFAULT_CACHE_DIR) : dir;
}

QString cachedStorePath(const GeneratorOptions& o) {
    QString size = QStringLiteral("full");
    if (!(o.size == ShopSize())) {
        const ShopSize& s = o.size;
        // Any size other than the default becomes a hash of its counts. The hash seed is fixed at
        // 0 so that the next process finds the same name, and the mask keeps it to eight hex
        // digits at most.
        size = QString::number(qHashMulti(0, s.products, s.variants, s.customers, s.sales, s.saleLines, s.movements,
                                          s.activities, s.purchaseOrders, s.purchaseOrderLines, s.returns) & 0xFFFFFFFFu, 16);
    }
    // The arguments fill the markers by number, not by place, so the schema tag passed last lands
    // second. Seed 1, last day 2024-03-05, 3 years and the default size give
    // "shop-g<version>-<tag>-s1-20240305-3y-full.store".
    return QDir(cacheDirectory()).filePath(QStringLiteral("shop-g%1-%6-s%2-%3-%4y-%5.store")
                                               .arg(kGeneratorVersion)
                                               .arg(o.seed)
                                               .arg(o.lastDay.toString(QStringLiteral("yyyyMMdd")))
                                               .arg(o.years)
                                               .arg(size)
                                               .arg(schemaTag()));
}

// A file at the final path is taken as complete without looking inside. That holds because
// generation writes under another name and renames only at the end, so an interrupted run leaves
// just a partial file.
QString ensureCachedStore(const GeneratorOptions& options) {
    if (const QString given = env("VELMORA_BENCH_STORE"); !given.isEmpty()) {
        if (!QFileInfo::exists(given)) throw std::runtime_error("VELMORA_BENCH_STORE names no file");
        return given;
    }
    const QString path = cachedStorePath(options);
    if (QFileInfo::exists(path)) return path;
    if (!QDir().mkpath(cacheDirectory())) throw std::runtime_error("the benchmark cache folder could not be created");
    // One generator at a time, even when several benchmark executables start together.
    QLockFile lock(path + QStringLiteral(".lock"));
    // Zero means a lock never expires by age. With the default of 30 seconds, a long generation
    // could lose its lock to a second process that is waiting.
    lock.setStaleLockTime(0);
    if (!lock.lock()) throw std::runtime_error("the benchmark cache is locked");
    // Checked again because another process may have finished this very store while this one
    // waited for the lock.
    if (QFileInfo::exists(path)) return path;
    const QString partial = path + QStringLiteral(".partial");
    // Leftovers of an interrupted run go first, the side files included: SQLite could otherwise
    // try to apply an old write-ahead log to the new database.
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(partial + QString::fromLatin1(suffix));
    std::fprintf(stderr, "Generating the benchmark store %s …\n", qPrintable(path));
    const GeneratedStore made = generateStore(partial, options);
    // Only the main file moves and the side files are deleted afterwards, so generateStore must
    // have put everything into the main file by the time it returns.
    if (!QFile::rename(partial, path)) throw std::runtime_error("the generated store could not be moved into the cache");
    for (const char* suffix : {"-wal", "-shm"}) QFile::remove(partial + QString::fromLatin1(suffix));
    QFile info(path + QStringLiteral(".txt"));
    // The text file is only information for people; if it cannot be written, the store is still
    // used.
    if (info.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        info.write(made.summary().toUtf8());
        info.write(QStringLiteral("generated in %1 s\n").arg(made.seconds, 0, 'f', 1).toUtf8());
    }
    std::fprintf(stderr, "%sgenerated in %.1f s\n", qPrintable(made.summary()), made.seconds);
    return path;
}

std::unique_ptr<vl::Store> openCachedStore(const GeneratorOptions& options) {
    return vl::Store::open(ensureCachedStore(options));
}

// Copies the main database file alone, so commits still waiting in a -wal file beside the source
// would be absent from the copy. The folder's XXXXXX becomes random characters, which lets several
// copies exist at once.
WorkingCopy::WorkingCopy(const GeneratorOptions& options)
    : dir_(QDir(cacheDirectory()).filePath(QStringLiteral("work-XXXXXX"))) {
    const QString source = ensureCachedStore(options);
    if (!dir_.isValid()) throw std::runtime_error("no folder for a working copy of the store");
    path_ = dir_.filePath(QStringLiteral("inventory.store"));
    if (!QFile::copy(source, path_)) throw std::runtime_error("the store could not be copied");
    // QFile::copy carries the source's permissions over; a write-protected source would otherwise
    // give a copy that cannot be saved to.
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
}

// Relies on the entity values running from 0 to kEntityCount - 1 without gaps.
void loadEverything(vl::Store& store) {
    for (int i = 0; i < vl::kEntityCount; ++i) store.ensureLoaded(vl::Entity(i));
}

// Gives -1 when the file or the field is missing. For "VmRSS", a line "VmRSS:   123456 kB" loses
// its key, is trimmed to "123456 kB" and yields 123456. The colon in the key stops a field from
// matching a longer name that starts the same way.
static qint64 statusField(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

qint64 residentKb() { return statusField("VmRSS"); }
// The peak covers the whole life of the process and does not fall when memory is released, so
// measure it in a child started by runChild.
qint64 peakResidentKb() { return statusField("VmHWM"); }

// ---- SQLite ------------------------------------------------------------------------------------

RawDb::RawDb(const QString& path, bool readOnly) {
    // NOMUTEX drops SQLite's lock on the connection, so one RawDb must not be used by two threads
    // at the same time.
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("sqlite open: ") + sqlite3_errmsg(db_));
    // Waits up to five seconds for another connection's lock instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 5000);
    if (!readOnly) {
        // The same settings as the store's own connection, so both pay the same for a commit.
        exec("PRAGMA journal_mode=WAL");
        // In WAL mode, FULL syncs the log at each commit, where NORMAL would leave the syncing to
        // checkpoints.
        exec("PRAGMA synchronous=FULL");
    }
}

// Statements are finalized before the close; sqlite3_close_v2 would otherwise keep the connection
// alive behind them. Pointers from prepare() are dead after this.
RawDb::~RawDb() {
    for (sqlite3_stmt* st : statements_) sqlite3_finalize(st);
    sqlite3_close_v2(db_);
}

void RawDb::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // Copied before sqlite3_free releases SQLite's buffer.
        const std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw std::runtime_error("sqlite: " + msg + " in " + sql);
    }
}

// The connection owns the result, so a caller that finalized it would cause a second finalize in
// the destructor. Only the first statement in the text is compiled.
sqlite3_stmt* RawDb::prepare(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(db_) + " in " + sql);
    statements_.push_back(st);
    return st;
}

// Returns 0 for no row and for NULL as well as for a stored 0. Each call adds a statement that
// stays until the connection closes, so this suits occasional queries rather than loops.
qint64 RawDb::scalar(const std::string& sql) {
    sqlite3_stmt* st = prepare(sql);
    const qint64 v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_reset(st);
    return v;
}

// Column order matters, because each value is mixed in before the multiplication. Text and blobs
// contribute their length plus their last byte: "abc" gives 3 + 99 = 102.
uint64_t readRow(sqlite3_stmt* st, uint64_t checksum) {
    const int n = sqlite3_column_count(st);
    for (int c = 0; c < n; ++c) {
        uint64_t x = 0;
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER: x = uint64_t(sqlite3_column_int64(st, c)); break;
        case SQLITE_FLOAT: {
            const double d = sqlite3_column_double(st, c);
            // Takes the bits rather than the number: converted to an integer, 1.25 and 1.5 would
            // both become 1.
            std::memcpy(&x, &d, sizeof x);
            break;
        }
        case SQLITE_TEXT: {
            const unsigned char* p = sqlite3_column_text(st, c);
            // Asked after the text pointer, since fetching the text may convert the value and
            // change its length.
            const int bytes = sqlite3_column_bytes(st, c);
            x = uint64_t(bytes) + (bytes > 0 ? p[bytes - 1] : 0);
            break;
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, c));
            const int bytes = sqlite3_column_bytes(st, c);
            x = uint64_t(bytes) + (bytes > 0 ? p[bytes - 1] : 0);
            break;
        }
        // NULL leaves x at 0, yet the column still takes part in the multiplication below.
        default: break;
        }
        checksum = (checksum ^ x) * 0x100000001B3ull;
    }
    return checksum;
}

// Expects a freshly reset statement with its parameters bound. The checksum carries on from the
// caller's value, so several statements can feed one. The final reset keeps the bindings and makes
// the statement ready to run again.
qint64 stepAll(sqlite3_stmt* st, uint64_t& checksum) {
    qint64 rows = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        checksum = readRow(st, checksum);
        ++rows;
    }
    if (rc != SQLITE_DONE) throw std::runtime_error("sqlite step failed");
    sqlite3_reset(st);
    return rows;
}

QStringList tableNames(sqlite3* db) {
    QStringList out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
}

// ---- helper processes and main() -----------------------------------------------------------------

void keepUntilEnd(std::shared_ptr<void> fixture) { fixtures().push_back(std::move(fixture)); }

// Registering a name twice replaces the earlier function.
ChildRegistration::ChildRegistration(const char* name, ChildFunction f) { children()[name] = std::move(f); }

// Needs a live application object for the executable's path. The child inherits the environment,
// and so the same benchmark settings; its error output goes straight to this process's, leaving
// only standard output to return. There is no time limit, and any exit code but 0 throws.
QByteArray runChild(const char* name, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--vlbench-child"), QString::fromUtf8(name)} + args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(std::string("helper process failed: ") + name);
    return p.readAllStandardOutput();
}

namespace {

// The offscreen platform says this for every window shown; nothing else it says is dropped.
QtMessageHandler g_defaultHandler = nullptr;
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("does not support propagateSizeHints"))) return;
    g_defaultHandler(type, context, message);
}

// argc is a reference because Qt keeps one for as long as the application lives; a by-value
// parameter would be gone on return.
QCoreApplication* makeApplication(int& argc, char** argv, Application kind) {
    switch (kind) {
    case Application::core:
        return new QCoreApplication(argc, argv);
    case Application::gui:
        return new QGuiApplication(argc, argv);
    case Application::widgets:
        // Widgets need an application; nothing is ever shown on a screen.
        g_defaultHandler = qInstallMessageHandler(quietHandler);
        return new QApplication(argc, argv);
    }
    return nullptr;
}

} // namespace

int runBenchmarks(int argc, char** argv, Application kind) {
    // Must come before the application is built, which is when Qt picks its platform. A platform
    // the user has already set is kept.
    if (kind != Application::core && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app(makeApplication(argc, argv, kind));
    try {
        const QStringList args = app->arguments();
        // Handled before the store and Google Benchmark are touched, so a child's memory holds
        // neither. The arguments are the program, the flag, the name, then what the function gets;
        // an unknown name exits with 2.
        if (args.size() >= 3 && args[1] == u"--vlbench-child") {
            const auto it = children().find(args[2].toStdString());
            if (it == children().end()) return 2;
            return it->second(args.mid(3));
        }
        // Generates a missing store here, so that the minutes or seconds it takes fall into no
        // benchmark's time.
        const QString path = ensureCachedStore();
        std::fprintf(stderr, "Benchmark store: %s (%.1f MB)\n", qPrintable(path), double(QFileInfo(path).size()) / 1e6);
        benchmark::Initialize(&argc, argv);
        // Initialize has removed the flags it knows from argv, so what remains is a mistake and
        // ends the run.
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        while (!fixtures().empty()) fixtures().pop_back();   // the newest first
        return 0;
    } catch (const vl::AppError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 1;
}

} // namespace vlbench
