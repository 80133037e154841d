// The AI assistant's figures on the five-year store: the trend behind "Explain This Trend" for 30 and
// for 365 days, from a cold store as after sign-in (the sales and returns it reads load on the way) and
// on a store that has them already; and the figures of 25 reorder lines with their thirteen months, as
// the reorder list asks for advice, from a store just opened. The ByWalk lines are the same figures by
// the walk over the records read whole, for comparison. Goals: a 30-day trend under 300 ms, a 365-day one under 1 s, 25
// reorder lines under 300 ms.
#include "BenchSupport.h"

#include "models/Models.h"
#include "models/Sales.h"
#include "services/AIAssistant.h"
#include "services/AIFigures.h"
#include "services/ReorderService.h"

#include <benchmark/benchmark.h>

using namespace vl;

namespace {

QDateTime lastMoment() { return QDateTime(vlbench::benchOptions().lastDay, QTime(23, 59, 59)); }
QDateTime firstDay(int days) { return vlbench::benchOptions().lastDay.addDays(1 - days).startOfDay(); }

// Each iteration opens the store afresh, untimed; the trend's own loads and work are the figure.
void TrendCold(benchmark::State& state) {
    const int days = int(state.range(0));
    size_t rows = 0;
    for (auto _ : state) {
        std::unique_ptr<Store> store = vlbench::openCachedStore();
        store->count<User>();   // signed in: the users are loaded, the sales not yet
        vlbench::Stopwatch watch;
        const AIFigures::Trend trend = AIFigures::trend(*store, firstDay(days), lastMoment());
        state.SetIterationTime(watch.seconds());
        rows = trend.tables.at(1).rows.size() + trend.tables.at(2).rows.size();
        benchmark::DoNotOptimize(trend.tables.data());
    }
    state.counters["table_rows"] = double(rows);
}

// The same figures by the walk over the periods' sales and returns, read whole: the way they were
// worked out before the store added them up, kept as the baseline of TrendCold.
void TrendColdByWalk(benchmark::State& state) {
    const int days = int(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<Store> store = vlbench::openCachedStore();
        store->count<User>();
        vlbench::Stopwatch watch;
        const QDateTime since = AIFigures::periods(firstDay(days), lastMoment()).previousStart.startOfDay();
        const std::vector<Sale*> sales = store->fetch<Sale>(Filter<Sale>::ge(Sale::F::saleDate, since));
        const std::vector<SaleReturn*> returns = store->fetch<SaleReturn>(Filter<SaleReturn>::ge(SaleReturn::F::recordedAt, since));
        const AIFigures::Trend trend = AIFigures::trend(sales, returns, firstDay(days), lastMoment());
        state.SetIterationTime(watch.seconds());
        benchmark::DoNotOptimize(trend.tables.data());
    }
}

struct Loaded {
    std::unique_ptr<Store> store = vlbench::openCachedStore();
    Loaded() {
        store->fetch<Sale>();
        store->fetch<SaleLine>();
        store->fetch<SaleReturn>();
        store->fetch<SaleReturnLine>();
    }
};

void TrendWarm(benchmark::State& state) {
    Store& store = *vlbench::fixture<Loaded>([] { return std::make_shared<Loaded>(); }).store;
    const int days = int(state.range(0));
    for (auto _ : state) {
        vlbench::Stopwatch watch;
        const AIFigures::Trend trend = AIFigures::trend(store, firstDay(days), lastMoment());
        state.SetIterationTime(watch.seconds());
        benchmark::DoNotOptimize(trend.tables.data());
    }
}

// What the reorder advice does before its request leaves: the thirteen months of the 25 lines' sales
// and the prompt. Each iteration opens the store afresh as after sign-in and shows the reorder list,
// untimed (its own reads are the list's); the advice's reads and work, `figures`, are the figure.
template <class Figures>
void reorderItems25(benchmark::State& state, const Figures& figures) {
    size_t promptBytes = 0;
    for (auto _ : state) {
        std::unique_ptr<Store> store = vlbench::openCachedStore();
        store->count<User>();
        std::vector<ReorderService::Row> rows = ReorderService(*store).rows(14, lastMoment());
        if (rows.size() < 25) {
            state.SkipWithError("the reorder list has fewer than 25 lines");
            return;
        }
        rows.resize(25);
        vlbench::Stopwatch watch;
        const auto items = figures(*store, rows);
        const QString prompt = AIAssistant::reorderPrompt(items, lastMoment());
        state.SetIterationTime(watch.seconds());
        promptBytes = size_t(prompt.toUtf8().size());
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["prompt_bytes"] = double(promptBytes);
}

void ReorderItems25(benchmark::State& state) {
    reorderItems25(state, [](Store& store, const std::vector<ReorderService::Row>& rows) {
        return AIFigures::reorderItems(store, rows, 14, lastMoment());
    });
}

// The same by the walk over the thirteen months' sales, read whole: the baseline of ReorderItems25.
void ReorderItems25ByWalk(benchmark::State& state) {
    reorderItems25(state, [](Store& store, const std::vector<ReorderService::Row>& rows) {
        const std::vector<Sale*> sales =
            store.fetch<Sale>(Filter<Sale>::ge(Sale::F::saleDate, AIFigures::reorderWindowStart(lastMoment())));
        return AIFigures::reorderItems(rows, sales, 14, lastMoment());
    });
}

} // namespace

BENCHMARK(TrendCold)->Arg(30)->Arg(365)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(TrendColdByWalk)->Arg(30)->Arg(365)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(TrendWarm)->Arg(30)->Arg(365)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReorderItems25)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReorderItems25ByWalk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

VLBENCH_MAIN()
