// The activity log on the five-year store (half a million entries): opening it, the keystroke that
// makes a three-letter search, and exporting every entry as CSV. Goals: open under 150 ms, keystroke
// under 100 ms, export under 3 s.
#include "BenchScreen.h"

#include "app/ActionBus.h"
#include "app/AppContext.h"
#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "models/Models.h"
#include "views/activity/ActivityView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

#include <memory>
#include <stdexcept>

namespace {

using namespace vlbench;
using namespace vl;

constexpr int kWidth = 1280;
constexpr int kHeight = 760;

// A private copy of the store with an admin signed in, and the figures of the first open: the
// entries loaded from the file, then the log built, shown and drawn.
struct Shop : SignedInShop {
    double firstOpenMs = 0;
    double firstSearchMs = 0;
    int entries = 0;

    Shop() {

        // From a cold store, as after sign-in: the entries the log reads load within its first open,
        // and its first search lower-cases every entry once.
        Stopwatch open;
        auto view = makeView();
        firstOpenMs = open.ms();
        entries = int(view->filtered().size());
        auto* search = view->findChild<QLineEdit*>(QStringLiteral("searchField"));
        Stopwatch first;
        search->setText(QStringLiteral("e"));
        settle();
        firstSearchMs = first.ms();
        view.reset();
        settle();
    }


    std::unique_ptr<ActivityView> makeView() {
        auto view = std::make_unique<ActivityView>(context());
        view->resize(kWidth, kHeight);
        view->show();
        settle();
        return view;
    }
};

std::unique_ptr<Shop> g_shop;

Shop& shop() {
    if (!g_shop) g_shop = std::make_unique<Shop>();
    return *g_shop;
}

void ActivityFirstOpen_goal150ms(benchmark::State& state) {
    Shop& s = shop();
    for (auto _ : state) state.SetIterationTime(s.firstOpenMs / 1000.0);
    state.counters["first_open_ms"] = s.firstOpenMs;
    state.counters["first_search_letter_ms"] = s.firstSearchMs;
    state.counters["entries"] = s.entries;
}
BENCHMARK(ActivityFirstOpen_goal150ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void ActivityOpen_goal150ms(benchmark::State& state) {
    Shop& s = shop();
    for (auto _ : state) {
        Stopwatch watch;
        auto view = s.makeView();
        state.SetIterationTime(watch.seconds());
        state.PauseTiming();
        view.reset();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(ActivityOpen_goal150ms)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// "e" and "d" typed (untimed), then the "i" that makes "edi" timed: the log re-filtered and drawn.
void ActivitySearchThirdLetter_goal100ms(benchmark::State& state) {
    Shop& s = shop();
    auto view = s.makeView();
    auto* search = view->findChild<QLineEdit*>(QStringLiteral("searchField"));
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        search->clear();
        settle();
        search->setText(QStringLiteral("e"));
        search->setText(QStringLiteral("ed"));
        settle();
        state.ResumeTiming();
        Stopwatch watch;
        search->setText(QStringLiteral("edi"));
        settle();
        state.SetIterationTime(watch.seconds());
        rows = qint64(view->filtered().size());
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(ActivitySearchThirdLetter_goal100ms)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// Every entry written as CSV bytes, as the Export button does before it asks where to save them.
void ActivityExportEverything_goal3s(benchmark::State& state) {
    Shop& s = shop();
    auto view = s.makeView();
    qint64 bytes = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        Stopwatch watch;
        const std::vector<ActivityEntry*> shown = view->filtered();
        const QByteArray data = ActivityView::csvData(shown);
        benchmark::DoNotOptimize(data.constData());
        state.SetIterationTime(watch.seconds());
        bytes = data.size();
        rows = qint64(shown.size());
    }
    state.counters["rows"] = double(rows);
    state.counters["csv_bytes"] = double(bytes);
}
BENCHMARK(ActivityExportEverything_goal3s)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    // Widgets need an application; nothing is ever shown on a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ensureCachedStore();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_shop.reset();   // the screen's store and services go before the application does
    return 0;
}
