// Sale lines grouped by what they were sold as over the last year of the five-year store, from a
// cold store each time, against SQLite's own GROUP BY of the same lines on the same file in the same
// run: by product (name, variant label, SKU, category) and by category, each with quantity, net
// amount, tax, cost (quantity × unit cost) and the count of distinct sales.
#include "BenchSupport.h"

#include "models/Sales.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vlbench;
using namespace vl;
using LF = SaleLine::F;

struct Year {
    double from = 0, to = 0;
};

const Year& lastYear() {
    return fixture<Year>([] {
        auto y = std::make_shared<Year>();
        RawDb db(ensureCachedStore());
        y->to = double(db.scalar("SELECT CAST(max(\"saleDate\") AS INTEGER) + 1 FROM \"Sale\""));
        y->from = y->to - 365 * 86400.0;
        return y;
    });
}

void grouped(benchmark::State& state, const std::vector<LF>& by, const std::string& columns) {
    const Year& year = lastYear();
    const auto window = Filter<SaleLine>::through(
        LF::sale, Filter<Sale>::ge(Sale::F::saleDate, Instant{year.from}) && Filter<Sale>::lt(Sale::F::saleDate, Instant{year.to}));
    const GroupBy<SaleLine> spec{by, {LF::quantity, LF::netAmount, LF::taxAmount}, {{LF::quantity, LF::unitCost}}, LF::sale};
    RawDb db(ensureCachedStore());
    sqlite3_stmt* st = db.prepare("SELECT " + columns + ", count(*), count(DISTINCT \"sale\"), total(\"quantity\"), total(\"netAmount\"), "
                                  "total(\"taxAmount\"), total(\"quantity\" * \"unitCost\") FROM \"SaleLine\" WHERE \"sale\" IN "
                                  "(SELECT pk FROM \"Sale\" WHERE \"saleDate\" >= ?1 AND \"saleDate\" < ?2) GROUP BY " + columns);
    double storeSeconds = 0, sqliteSeconds = 0;
    size_t groups = 0;
    qint64 lines = 0, sqlGroups = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = openCachedStore();
        state.ResumeTiming();
        Stopwatch clock;
        const std::vector<Group> found = store->groups<SaleLine>(window, spec);
        const double t = clock.seconds();
        state.SetIterationTime(t);
        storeSeconds += t;
        groups = found.size();
        lines = 0;
        for (const Group& g : found) lines += g.count;

        Stopwatch raw;
        uint64_t checksum = 0;
        sqlite3_bind_double(st, 1, year.from);
        sqlite3_bind_double(st, 2, year.to);
        sqlGroups = stepAll(st, checksum);
        benchmark::DoNotOptimize(checksum);
        sqliteSeconds += raw.seconds();
    }
    const double n = double(state.iterations());
    state.counters["groups"] = double(groups);
    state.counters["sql_groups"] = double(sqlGroups);
    state.counters["lines"] = double(lines);
    state.counters["store_ms"] = storeSeconds / n * 1000;
    state.counters["sqlite_group_by_ms"] = sqliteSeconds / n * 1000;
    state.counters["ratio_to_sqlite"] = storeSeconds / sqliteSeconds;
}

void BM_GroupYearOfLinesByProduct(benchmark::State& state) {
    grouped(state, {LF::productName, LF::variantLabel, LF::sku, LF::categoryName},
            "\"productName\", \"variantLabel\", \"sku\", \"categoryName\"");
}
BENCHMARK(BM_GroupYearOfLinesByProduct)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_GroupYearOfLinesByCategory(benchmark::State& state) {
    grouped(state, {LF::categoryName}, "\"categoryName\"");
}
BENCHMARK(BM_GroupYearOfLinesByCategory)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

VLBENCH_MAIN()
