#pragma once
// What every benchmark shares: the cached generated store, private working copies of it, a plain
// SQLite connection for the baselines, memory readings, and the benchmarks' main().
//
// Environment (all optional):
//   VELMORA_BENCH_SEED      seed of the generated store (default 1)
//   VELMORA_BENCH_SCALE     size factor of the shop (default 1; 0.01 for a quick trial)
//   VELMORA_BENCH_LAST_DAY  last day of the history, yyyy-MM-dd (default today)
//   VELMORA_BENCH_CACHE     folder of the cached stores (default <build folder>/bench-cache)
//   VELMORA_BENCH_STORE     a store file to use as it is instead of a generated one
#include "StoreGenerator.h"

#include "models/Store.h"

#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace vlbench {

// The generator options the benchmarks of this run use (from the environment).
const GeneratorOptions& benchOptions();

QString cacheDirectory();
// Where the store of these options is cached: the name holds the generator version, the seed, the
// last day and the size, so a file is only ever reused for exactly the store it holds.
QString cachedStorePath(const GeneratorOptions& options);
// The cached store's path, generating the store first when it is missing (or VELMORA_BENCH_STORE).
QString ensureCachedStore(const GeneratorOptions& options = benchOptions());

// Opens the cached store itself. Only for work that never saves: the file must stay as generated.
std::unique_ptr<vl::Store> openCachedStore(const GeneratorOptions& options = benchOptions());

// A private copy of the cached store, deleted with this object, for benchmarks that save.
class WorkingCopy {
public:
    explicit WorkingCopy(const GeneratorOptions& options = benchOptions());
    const QString& path() const { return path_; }
    std::unique_ptr<vl::Store> open() const { return vl::Store::open(path_); }

private:
    QTemporaryDir dir_;
    QString path_;
};

// Loads every record type, as the screens do after sign-in.
void loadEverything(vl::Store& store);

// Readings of /proc/self/status, in kB: VmRSS and VmHWM.
qint64 residentKb();
qint64 peakResidentKb();

class Stopwatch {
public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}
    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }
    double ms() const { return seconds() * 1000.0; }

private:
    std::chrono::steady_clock::time_point start_;
};

// A plain SQLite connection, for the baselines that show what SQLite alone costs on the same file.
class RawDb {
public:
    explicit RawDb(const QString& path, bool readOnly = true);
    ~RawDb();
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    sqlite3* handle() const { return db_; }
    void exec(const char* sql);
    // Prepared once and kept until the connection closes; the caller steps and resets it.
    sqlite3_stmt* prepare(const std::string& sql);
    qint64 scalar(const std::string& sql);

private:
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
};

// Reads every column of the current row with the accessor of its stored type, and folds what it
// read into a checksum, so that nothing can be skipped.
uint64_t readRow(sqlite3_stmt* st, uint64_t checksum);
// Steps the statement to its end, reading every column of every row; returns the rows.
qint64 stepAll(sqlite3_stmt* st, uint64_t& checksum);

// The table names of a store file, in schema order (the record types, the link table, the meta table).
QStringList tableNames(sqlite3* db);

// A helper process: the benchmark executable run again with `--vlbench-child <name> <args>` runs the
// function registered under that name instead of the benchmarks, in a fresh process (for memory
// readings untouched by earlier benchmarks). Returns the child's standard output.
using ChildFunction = std::function<int(const QStringList& args)>;
struct ChildRegistration {
    ChildRegistration(const char* name, ChildFunction f);
};
QByteArray runChild(const char* name, const QStringList& args);

// Keeps a benchmark's fixture (an open store, say) until the benchmarks end, so it goes before the
// application object does.
void keepUntilEnd(std::shared_ptr<void> fixture);
template <class T, class Make>
T& fixture(Make make) {
    static T* kept = [&] {
        std::shared_ptr<T> p = make();
        keepUntilEnd(p);
        return p.get();
    }();
    return *kept;
}

// main(): a QCoreApplication (the store's change signal needs an event loop), the cached store
// generated before any benchmark starts, then Google Benchmark; the fixtures kept go before the
// application does. `gui`: an offscreen QGuiApplication instead, for benchmarks that lay out text or
// draw; `widgets`: an offscreen QApplication, for the screen benchmarks (VLBENCH_SCREEN_MAIN).
enum class Application { core, gui, widgets };
int runBenchmarks(int argc, char** argv, Application kind = Application::core);

} // namespace vlbench

#define VLBENCH_MAIN() \
    int main(int argc, char** argv) { return ::vlbench::runBenchmarks(argc, argv); }
#define VLBENCH_GUI_MAIN() \
    int main(int argc, char** argv) { return ::vlbench::runBenchmarks(argc, argv, ::vlbench::Application::gui); }
#define VLBENCH_SCREEN_MAIN() \
    int main(int argc, char** argv) { return ::vlbench::runBenchmarks(argc, argv, ::vlbench::Application::widgets); }
