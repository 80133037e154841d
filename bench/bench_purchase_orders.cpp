// The purchase-order screens on the five-year store (3,000 orders with 75,000 lines, a million
// movements): opening the list on All, a keystroke in its search field, opening the order with the most
// lines that has deliveries in the pane with them (and, as the pane's second figure, the newest order
// with the most lines, a draft), and exporting every order as CSV.
// Goals: open under 150 ms, keystroke under 30 ms, order pane under 50 ms, export under 1 s.
#include "BenchScreen.h"

#include "app/ActionBus.h"
#include "app/AppContext.h"
#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "models/Models.h"
#include "models/Purchasing.h"
#include "views/purchasing/PurchaseOrderDetailView.h"
#include "views/purchasing/PurchaseOrdersView.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QLineEdit>

#include <memory>
#include <stdexcept>

namespace {

using namespace vlbench;
using namespace vl;

constexpr int kWidth = 1100;
constexpr int kHeight = 700;

// A private copy of the store with an admin signed in, and the figures of the first opens from a cold
// store, as after sign-in: the list (orders and lines loaded), then the pane of the largest order with
// deliveries (its suppliers, items and deliveries loaded), then that of the first listed order of the
// most lines (a draft).
struct Shop : SignedInShop {
    double firstOpenMs = 0;
    double firstPaneMs = 0;
    double firstDraftPaneMs = 0;
    int listed = 0;
    PurchaseOrder* largest = nullptr;   // with deliveries
    PurchaseOrder* newest = nullptr;    // the first listed of the most lines
    int deliveries = 0;

    Shop() {
        {
            Stopwatch open;
            auto view = makeView();
            firstOpenMs = open.ms();
            listed = int(view->filtered().size());
            for (PurchaseOrder* o : view->filtered()) {
                if (!newest || o->lines().size() > newest->lines().size()) newest = o;
                if (o->hasReceivedAnything() && (!largest || o->lines().size() > largest->lines().size())) largest = o;
            }
            if (!largest || !newest) throw std::runtime_error("the store has no received purchase orders");
            Stopwatch pane;
            view->select(largest->id());
            settle();
            firstPaneMs = pane.ms();
            deliveries = int(view->detail()->deliveries().size());
            Stopwatch draft;
            view->select(newest->id());
            settle();
            firstDraftPaneMs = draft.ms();
        }
        settle();
    }

    // On All, as the list is built before it shows.
    std::unique_ptr<PurchaseOrdersView> buildView() {
        auto view = std::make_unique<PurchaseOrdersView>(context());
        view->setFilter(PurchaseOrdersView::Filter::all);
        return view;
    }
    std::unique_ptr<PurchaseOrdersView> makeView() {
        auto view = buildView();
        showScreen(*view, kWidth, kHeight);
        return view;
    }
};

Shop& shop() { return keptShop<Shop>(); }

void PurchaseOrdersFirstOpen_goal150ms(benchmark::State& state) {
    Shop& s = shop();
    reportFirstOpen(state, s.firstOpenMs);
    state.counters["listed_orders"] = s.listed;
}
BENCHMARK(PurchaseOrdersFirstOpen_goal150ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void PurchaseOrdersOpenAll_goal150ms(benchmark::State& state) {
    Shop& s = shop();
    openAgain(state, kWidth, kHeight, [&] { return s.buildView(); });
}
BENCHMARK(PurchaseOrdersOpenAll_goal150ms)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void PurchaseOrdersSearchKeystroke_goal30ms(benchmark::State& state) {
    Shop& s = shop();
    auto view = s.makeView();
    auto* search = view->findChild<QLineEdit*>(QStringLiteral("searchField"));
    const QString word = QStringLiteral("rice");
    // The first letter on a list just opened also lower-cases every order's texts once.
    Stopwatch first;
    search->setText(word.left(1));
    settle();
    state.counters["first_letter_ms"] = first.ms();
    search->clear();
    settle();
    int typed = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        if (typed == word.size()) {
            state.PauseTiming();
            search->clear();
            settle();
            typed = 0;
            state.ResumeTiming();
        }
        ++typed;
        Stopwatch watch;
        search->setText(word.left(typed));
        settle();
        state.SetIterationTime(watch.seconds());
        rows += qint64(view->filtered().size());
    }
    state.counters["rows_avg"] = double(rows) / double(state.iterations());
}
BENCHMARK(PurchaseOrdersSearchKeystroke_goal30ms)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void PurchaseOrderFirstPane_goal50ms(benchmark::State& state) {
    Shop& s = shop();
    for (auto _ : state) state.SetIterationTime(s.firstPaneMs / 1000.0);
    state.counters["first_pane_ms"] = s.firstPaneMs;
    state.counters["lines"] = double(s.largest->lines().size());
    state.counters["deliveries"] = s.deliveries;
    state.counters["first_draft_pane_ms"] = s.firstDraftPaneMs;
}
BENCHMARK(PurchaseOrderFirstPane_goal50ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void PurchaseOrderPane_goal50ms(benchmark::State& state) {
    Shop& s = shop();
    auto view = s.makeView();
    for (auto _ : state) {
        Stopwatch watch;
        view->select(s.largest->id());
        settle();
        state.SetIterationTime(watch.seconds());
        state.PauseTiming();
        view->select(std::nullopt);
        settle();
        state.ResumeTiming();
    }
    state.counters["lines"] = double(s.largest->lines().size());
}
BENCHMARK(PurchaseOrderPane_goal50ms)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void PurchaseOrdersExportAll_goal1s(benchmark::State& state) {
    Shop& s = shop();
    auto view = s.makeView();
    qint64 bytes = 0;
    for (auto _ : state) {
        Stopwatch watch;
        const QByteArray data = view->csvData(view->filtered(), QDateTime::currentDateTime());
        state.SetIterationTime(watch.seconds());
        bytes = data.size();
        benchmark::DoNotOptimize(data.constData());
    }
    state.counters["orders"] = s.listed;
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(PurchaseOrdersExportAll_goal1s)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

} // namespace

VLBENCH_SCREEN_MAIN()
