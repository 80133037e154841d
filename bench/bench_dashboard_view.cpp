// The dashboard on the five-year store, each figure from a store opened cold as after sign-in (the
// records the tiles, charts and alerts read load within it): the first showing with its tiles, three
// charts and alerts panel (goal under 200 ms), a change of period to the last 90 days (held to the same
// goal), the refresh after a sale recorded elsewhere (goal under 100 ms), and the sidebar badge taken
// from the computation the dashboard shares (goal under 5 ms).
#include "BenchScreen.h"

#include "models/Sales.h"
#include "services/AlertService.h"
#include "services/DashboardService.h"
#include "services/SaleDraft.h"
#include "services/SalesService.h"
#include "views/dashboard/AlertsPanel.h"
#include "views/dashboard/DashboardView.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vlbench;
using namespace vl;

constexpr int kWidth = 1100;
constexpr int kHeight = 700;

// The store as just after sign-in, with the dashboard and its sidebar row as the window holds them;
// the first showing measured.
struct Dashboard : SignedInShop {
    std::unique_ptr<DashboardSidebarLabel> badge;
    std::unique_ptr<DashboardView> view;
    double firstShowMs = 0;
    double badgeMs = 0;

    Dashboard() {
        Stopwatch watch;
        badge = std::make_unique<DashboardSidebarLabel>(context());
        badge->show();
        badgeMs = watch.ms();
        view = std::make_unique<DashboardView>(context());
        view->resize(kWidth, kHeight);
        view->show();
        settle();
        view->repaint();
        firstShowMs = watch.ms();
    }
    ~Dashboard() {
        view.reset();
        badge.reset();
        settle();
    }

    // A one-line sale of a well-stocked item, as the sales screen would record it.
    void recordSale() {
        if (!item) {
            for (ProductVariant* v : store->fetch<ProductVariant>(Filter<ProductVariant>::eq(ProductVariant::F::isArchived, false)))
                if (v->product() && !v->product()->isArchived() && v->quantityOnHand() > 100) item = v;
            if (!item) item = store->fetch<ProductVariant>().front();
        }
        SaleDraft draft;
        SaleDraft::Line line;
        line.variantID = item->id();
        line.quantity = 1;
        line.unitPrice = item->retailPrice();
        draft.lines.push_back(line);
        draft.saleDate = QDateTime::currentDateTime();
        SalesService(*store).record(draft, admin, admin, QDateTime::currentDateTime());
    }
    ProductVariant* item = nullptr;
};

void counters(benchmark::State& state, Dashboard& d) {
    state.counters["alerts"] = double(d.view->alertsPanel()->alerts().size());
    state.counters["first_show_ms"] = d.firstShowMs;
}

void DashboardFirstShow_goal200ms(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto d = std::make_unique<Dashboard>();
        state.ResumeTiming();
        state.SetIterationTime(d->firstShowMs / 1000.0);
        total += d->firstShowMs;
        state.counters["badge_first_ms"] = d->badgeMs;
        state.PauseTiming();
        counters(state, *d);
        {
            // The screen alone: built, shown and drawn again over figures already worked out.
            Stopwatch watch;
            DashboardView again(d->context());
            again.resize(kWidth, kHeight);
            again.show();
            settle();
            again.repaint();
            state.counters["screen_only_ms"] = watch.ms();
        }
        d.reset();
        state.ResumeTiming();
    }
    state.counters["first_show_ms"] = total / double(state.iterations());
}
BENCHMARK(DashboardFirstShow_goal200ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Where the first showing's time goes: each figure the screen reads, in the order it reads them, on a
// store just opened (the screen itself not built), and what is left for building and drawing.
void DashboardFirstShowParts(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto shop = std::make_unique<SignedInShop>();
        Store& store = *shop->store;
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime from = now.date().addDays(-29).startOfDay();
        DashboardService::Cache figures;
        AlertService::Cache alerts;
        state.ResumeTiming();
        Stopwatch all;
        auto part = [&](const char* name, auto&& f) {
            Stopwatch watch;
            f();
            state.counters[name] = watch.ms();
        };
        part("tiles_ms", [&] { benchmark::DoNotOptimize(figures.tiles(store, now)); });
        part("net_sales_ms", [&] { benchmark::DoNotOptimize(figures.periodTotal(store, from, now)); });
        part("sales_chart_ms", [&] { benchmark::DoNotOptimize(figures.salesOverTime(store, from, now)); });
        part("best_sellers_ms", [&] { benchmark::DoNotOptimize(figures.bestSellers(store, from, now, 8)); });
        part("stock_chart_ms", [&] { benchmark::DoNotOptimize(figures.stockByCategory(store)); });
        part("alerts_ms", [&] {
            benchmark::DoNotOptimize(alerts.alerts(store, UnusualChangeRule(store.first<AppSettings>()), now));
        });
        state.SetIterationTime(all.seconds());
        state.PauseTiming();
        shop.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(DashboardFirstShowParts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// From the 30 days of the first showing to the last 90, on a dashboard just shown from a cold store.
void DashboardPeriodLast90Days_goal200ms(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto d = std::make_unique<Dashboard>();
        state.ResumeTiming();
        Stopwatch watch;
        d->view->applyPreset(3);
        d->view->repaint();
        state.SetIterationTime(watch.seconds());
        state.PauseTiming();
        counters(state, *d);
        d.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(DashboardPeriodLast90Days_goal200ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A sale recorded elsewhere (untimed); timed: the turn of the loop in which the store's change signal
// reaches the dashboard and its sidebar row, and the dashboard drawn again.
void DashboardRefreshAfterSale_goal100ms(benchmark::State& state) {
    Dashboard d;
    for (auto _ : state) {
        state.PauseTiming();
        d.recordSale();
        state.ResumeTiming();
        Stopwatch watch;
        settle();
        d.view->repaint();
        state.SetIterationTime(watch.seconds());
    }
    counters(state, d);
}
BENCHMARK(DashboardRefreshAfterSale_goal100ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// The badge after the dashboard has worked out the alerts of this state of the store.
void DashboardSidebarBadgeShared_goal5ms(benchmark::State& state) {
    Dashboard d;
    d.recordSale();
    settle();
    for (auto _ : state) {
        Stopwatch watch;
        d.badge->refresh();
        state.SetIterationTime(watch.seconds());
    }
    state.counters["badge"] = d.badge->count();
    counters(state, d);
}
BENCHMARK(DashboardSidebarBadgeShared_goal5ms)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);

} // namespace

VLBENCH_SCREEN_MAIN()
