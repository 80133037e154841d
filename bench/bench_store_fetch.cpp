// Fetching from the loaded store: the stock journal's last 30 days, newest first, against SQLite
// answering the same question with SQL on the same file in the same run.
// Reads the schema's table and column names, so it looks inside the store.
#define VL_STORE_INTERIOR
#include "BenchSupport.h"

#include "models/Models.h"
#include "models/StoreInterior.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vlbench;
using vl::StockMovement;
using Q = vl::Filter<StockMovement>;

struct Loaded {
    std::unique_ptr<vl::Store> store;
    double latest = 0;   // the newest movement, so the window holds a month whatever the store's last day
};

Loaded& loaded() {
    return fixture<Loaded>([] {
        auto x = std::make_shared<Loaded>();
        x->store = openCachedStore();
        loadEverything(*x->store);
        RawDb db(x->store->filePath());
        x->latest = double(db.scalar("SELECT CAST(max(timestamp) AS INTEGER) FROM \"StockMovement\""));
        return x;
    });
}

// Every column of the movement, as the store reads it.
std::string movementColumns() {
    std::string cols = "pk";
    for (const vl::FieldDesc& fd : vl::schemaOf(vl::Entity::StockMovement).fields)
        if (fd.isColumn()) cols += std::string(", \"") + fd.name + "\"";
    return cols;
}

void fetchSorted(benchmark::State& state, double from, const char* sql) {
    Loaded& l = loaded();
    RawDb db(l.store->filePath());
    sqlite3_stmt* st = db.prepare(sql);
    double storeSeconds = 0, sqliteSeconds = 0;
    size_t rows = 0;
    qint64 sqlRows = 0;
    for (auto _ : state) {
        Stopwatch clock;
        const std::vector<StockMovement*> found = l.store->fetch<StockMovement>(
            Q::ge(StockMovement::F::timestamp, vl::Instant{from}), {vl::descending<StockMovement>(StockMovement::F::timestamp)});
        const double t = clock.seconds();
        benchmark::DoNotOptimize(found.data());
        rows = found.size();
        state.SetIterationTime(t);
        storeSeconds += t;

        Stopwatch raw;
        uint64_t checksum = 0;
        sqlite3_bind_double(st, 1, from);
        sqlRows = stepAll(st, checksum);
        benchmark::DoNotOptimize(checksum);
        sqliteSeconds += raw.seconds();
    }
    const double n = double(state.iterations());
    state.counters["rows"] = double(rows);
    state.counters["sql_rows"] = double(sqlRows);
    state.counters["store_ms"] = storeSeconds / n * 1000;
    state.counters["sqlite_ms"] = sqliteSeconds / n * 1000;
    state.counters["ratio_to_sqlite"] = storeSeconds / sqliteSeconds;
}

void BM_FetchLast30DaysOfMovements(benchmark::State& state) {
    static const std::string sql = "SELECT " + movementColumns() +
                                   " FROM \"StockMovement\" WHERE \"timestamp\" >= ?1 ORDER BY \"timestamp\" DESC";
    fetchSorted(state, loaded().latest - 30 * 86400.0, sql.c_str());   // goal: under 20 ms
}
BENCHMARK(BM_FetchLast30DaysOfMovements)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// The same month in store order, and only counted: how much of the fetch is the scan, how much the sort.
void BM_FetchLast30DaysUnsorted(benchmark::State& state) {
    Loaded& l = loaded();
    const double from = l.latest - 30 * 86400.0;
    size_t rows = 0;
    for (auto _ : state) {
        const auto found = l.store->fetch<StockMovement>(Q::ge(StockMovement::F::timestamp, vl::Instant{from}));
        benchmark::DoNotOptimize(found.data());
        rows = found.size();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_FetchLast30DaysUnsorted)->Unit(benchmark::kMillisecond);

void BM_CountLast30Days(benchmark::State& state) {
    Loaded& l = loaded();
    const double from = l.latest - 30 * 86400.0;
    int rows = 0;
    for (auto _ : state) benchmark::DoNotOptimize(rows = l.store->count<StockMovement>(Q::ge(StockMovement::F::timestamp, vl::Instant{from})));
    state.counters["rows"] = rows;
}
BENCHMARK(BM_CountLast30Days)->Unit(benchmark::kMillisecond);

// The whole journal, newest first: the journal screen without a date filter.
void BM_FetchAllMovementsNewestFirst(benchmark::State& state) {
    static const std::string sql = "SELECT " + movementColumns() +
                                   " FROM \"StockMovement\" WHERE \"timestamp\" >= ?1 ORDER BY \"timestamp\" DESC";
    fetchSorted(state, 0, sql.c_str());
}
BENCHMARK(BM_FetchAllMovementsNewestFirst)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

VLBENCH_MAIN()
