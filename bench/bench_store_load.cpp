// Loading the store: every record type of the five-year store, as the screens need after sign-in,
// against SQLite's own scan of every table reading every column, on the same file in the same run.
// Also the resident memory after the load, measured in a fresh process, against the file's size.
// Loads one type after its link targets, so it looks inside the store.
#define VL_STORE_INTERIOR
#include "BenchSupport.h"

#include "models/StoreInterior.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>

#include <cstdio>

#include <malloc.h>

namespace {

using namespace vlbench;

// In a fresh process: open, load everything, print the memory readings (kB): resident before and
// after, the peak, and what malloc holds in use and free (free memory inside the heap is resident too).
const ChildRegistration loadProbe("load-memory", [](const QStringList& args) {
    const qint64 before = residentKb();
    auto store = vl::Store::open(args.value(0));
    loadEverything(*store);
    const struct mallinfo2 m = mallinfo2();
    std::printf("%lld %lld %lld %lld %lld\n", before, residentKb(), peakResidentKb(),
                qint64((m.uordblks + m.hblkhd) / 1024), qint64(m.fordblks / 1024));
    return 0;
});

double scanEverything(const QString& path, qint64& rows) {
    Stopwatch clock;
    RawDb db(path);
    uint64_t checksum = 0;
    rows = 0;
    for (const QString& table : tableNames(db.handle())) {
        sqlite3_stmt* st = db.prepare("SELECT * FROM \"" + table.toStdString() + "\"");
        rows += stepAll(st, checksum);
    }
    benchmark::DoNotOptimize(checksum);
    return clock.seconds();
}

void BM_LoadEveryType(benchmark::State& state) {
    const QString path = ensureCachedStore();
    const double fileMiB = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    const QList<QByteArray> memory = runChild("load-memory", {path}).trimmed().split(' ');
    double storeSeconds = 0, sqliteSeconds = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        {
            Stopwatch clock;
            auto store = vl::Store::open(path);
            loadEverything(*store);
            const double t = clock.seconds();
            state.SetIterationTime(t);
            storeSeconds += t;
        }
        sqliteSeconds += scanEverything(path, rows);
    }
    const double n = double(state.iterations());
    // Every figure in MiB (the readings are in kB of 1024 bytes), the file's size too.
    const double baselineMiB = memory.value(0).toDouble() / 1024.0, rssMiB = memory.value(1).toDouble() / 1024.0;
    state.counters["rows"] = double(rows);
    state.counters["store_ms"] = storeSeconds / n * 1000;
    state.counters["sqlite_ms"] = sqliteSeconds / n * 1000;
    state.counters["ratio_to_sqlite"] = storeSeconds / sqliteSeconds;   // goal: at most 2
    state.counters["file_MiB"] = fileMiB;
    state.counters["rss_MiB"] = rssMiB;
    state.counters["rss_growth_MiB"] = rssMiB - baselineMiB;
    state.counters["peak_MiB"] = memory.value(2).toDouble() / 1024.0;
    state.counters["rss_to_file"] = rssMiB / fileMiB;                   // goal: at most 1.5
    state.counters["heap_in_use_MiB"] = memory.value(3).toDouble() / 1024.0;
    state.counters["heap_free_MiB"] = memory.value(4).toDouble() / 1024.0;
}
BENCHMARK(BM_LoadEveryType)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// One big type at a time, its link targets loaded beforehand, to show where the load's time goes.
void BM_LoadOneType(benchmark::State& state) {
    const vl::Entity entity = vl::Entity(state.range(0));
    const vl::EntitySchema& schema = vl::schemaOf(entity);
    state.SetLabel(schema.name);
    const QString path = ensureCachedStore();
    double storeSeconds = 0, sqliteSeconds = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        {
            auto store = vl::Store::open(path);
            for (const vl::FieldDesc& fd : schema.fields)
                if (fd.kind == vl::FieldKind::ToOne) store->ensureLoaded(fd.target);
            Stopwatch clock;
            store->ensureLoaded(entity);
            const double t = clock.seconds();
            state.SetIterationTime(t);
            storeSeconds += t;
        }
        Stopwatch clock;
        RawDb db(path);
        uint64_t checksum = 0;
        rows = stepAll(db.prepare(std::string("SELECT * FROM \"") + schema.name + "\""), checksum);
        benchmark::DoNotOptimize(checksum);
        sqliteSeconds += clock.seconds();
    }
    const double n = double(state.iterations());
    state.counters["rows"] = double(rows);
    state.counters["store_ms"] = storeSeconds / n * 1000;
    state.counters["sqlite_ms"] = sqliteSeconds / n * 1000;
    state.counters["ratio_to_sqlite"] = storeSeconds / sqliteSeconds;
    state.counters["store_ns_per_row"] = storeSeconds / n / double(std::max<qint64>(1, rows)) * 1e9;
}
BENCHMARK(BM_LoadOneType)
    ->Arg(int(vl::Entity::StockMovement))
    ->Arg(int(vl::Entity::SaleLine))
    ->Arg(int(vl::Entity::ActivityEntry))
    ->Arg(int(vl::Entity::Sale))
    ->Arg(int(vl::Entity::Customer))
    ->Arg(int(vl::Entity::ProductVariant))
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

} // namespace

VLBENCH_MAIN()
