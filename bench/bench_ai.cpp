// The AI assistant's figures on the five-year store: the trend behind "Explain This Trend" for 30 and
// for 365 days, from a cold store as after sign-in (the sales and returns it reads load on the way) and
// on a store that has them already; and the figures of 25 reorder lines with their thirteen months, as
// the reorder list asks for advice. Goals: a 30-day trend under 300 ms, a 365-day one under 1 s, 25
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

// What the reorder advice does before its request leaves: the sales of the months, the 25 items and
// the prompt. The reorder list is on screen already, so its own loads are done.
void ReorderItems25(benchmark::State& state) {
    struct ListShown {
        std::unique_ptr<Store> store = vlbench::openCachedStore();
        std::vector<ReorderService::Row> rows;
        ListShown() {
            ReorderService reorder(*store);
            rows = reorder.rows(14, lastMoment());
            if (rows.size() > 25) rows.resize(25);
        }
    };
    ListShown& shown = vlbench::fixture<ListShown>([] { return std::make_shared<ListShown>(); });
    if (shown.rows.size() < 25) {
        state.SkipWithError("the reorder list has fewer than 25 lines");
        return;
    }
    size_t promptBytes = 0;
    for (auto _ : state) {
        vlbench::Stopwatch watch;
        const std::vector<Sale*> sales =
            shown.store->fetch<Sale>(Filter<Sale>::ge(Sale::F::saleDate, AIFigures::reorderWindowStart(lastMoment())));
        const auto items = AIFigures::reorderItems(shown.rows, sales, 14, lastMoment());
        const QString prompt = AIAssistant::reorderPrompt(items, lastMoment());
        state.SetIterationTime(watch.seconds());
        promptBytes = size_t(prompt.toUtf8().size());
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["prompt_bytes"] = double(promptBytes);
}

} // namespace

BENCHMARK(TrendCold)->Arg(30)->Arg(365)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(TrendWarm)->Arg(30)->Arg(365)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReorderItems25)->UseManualTime()->Unit(benchmark::kMillisecond);

VLBENCH_MAIN()
