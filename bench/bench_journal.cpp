// The stock movements journal on the five-year store (a million movements): opening it on its default
// window of thirty days, a keystroke in its search field, and widening the window to a year and
// exporting what it shows as CSV. Goals: open under 100 ms, keystroke under 30 ms, year export under 1 s.
#include "BenchScreen.h"

#include "app/ActionBus.h"
#include "app/AppContext.h"
#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "models/Models.h"
#include "views/stock/StockMovementsView.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QLineEdit>

#include <memory>
#include <stdexcept>

namespace {

using namespace vlbench;
using namespace vl;

constexpr int kWidth = 1280;
constexpr int kHeight = 760;

QDateTime defaultStart() { return QDateTime::currentDateTime().addDays(-30).date().startOfDay(); }
QDateTime yearStart() { return QDateTime::currentDateTime().addDays(-365).date().startOfDay(); }

// A private copy of the store with an admin signed in, and the figures of the first open: the
// movements loaded from the file, then the journal built, shown and filtered.
struct Shop : SignedInShop {
    double firstOpenMs = 0;
    int shownMovements = 0;

    Shop() {

        // From a cold store, as after sign-in: the movements the journal reads load within its first open.
        {
            Stopwatch open;
            auto view = makeView();
            firstOpenMs = open.ms();
            shownMovements = int(view->filtered().size());
        }
        settle();
    }

    // Built, shown and drawn once, as the window does when the section is picked.
    std::unique_ptr<StockMovementsView> makeView() {
        auto view = std::make_unique<StockMovementsView>(context());
        showScreen(*view, kWidth, kHeight);
        return view;
    }
};

Shop& shop() { return keptShop<Shop>(); }

void JournalFirstOpen_goal100ms(benchmark::State& state) {
    Shop& s = shop();
    reportFirstOpen(state, s.firstOpenMs);
    state.counters["shown_movements"] = s.shownMovements;
}
BENCHMARK(JournalFirstOpen_goal100ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void JournalOpen_goal100ms(benchmark::State& state) {
    Shop& s = shop();
    qint64 rows = 0;
    // Its making holds the query and the first filter.
    const OpenTimes times = openAgain(
        state, kWidth, kHeight, [&] { return std::make_unique<StockMovementsView>(s.context()); },
        [&](StockMovementsView& view) { rows += qint64(view.filtered().size()); });
    state.counters["construct_ms"] = times.buildMs;
    state.counters["show_ms"] = times.showMs;
    state.counters["shown_movements"] = double(rows) / double(state.iterations());
}
BENCHMARK(JournalOpen_goal100ms)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void JournalSearchKeystroke_goal16ms(benchmark::State& state) {
    Shop& s = shop();
    auto view = s.makeView();
    auto* search = view->findChild<QLineEdit*>(QStringLiteral("searchField"));
    if (!search) {
        state.SkipWithError("the journal has no search field");
        return;
    }
    // Typed a letter at a time; the journal narrows with each one, then the field is cleared (untimed).
    const QString word = QStringLiteral("palm oil");
    int typed = 0;
    double filterMs = 0;
    double total = 0;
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
        search->setText(word.left(typed));   // re-filters before it returns
        filterMs += watch.ms();
        settle();                             // the table drawn with its new rows
        const double seconds = watch.seconds();
        state.SetIterationTime(seconds);
        total += seconds * 1000.0;
        rows += qint64(view->filtered().size());
    }
    const double n = double(state.iterations());
    state.counters["filter_ms"] = filterMs / n;
    state.counters["draw_ms"] = (total - filterMs) / n;
    state.counters["rows_avg"] = double(rows) / n;
}
BENCHMARK(JournalSearchKeystroke_goal16ms)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// The From date moved back a year (the query re-run and the journal re-filtered and drawn), then the
// shown movements written as CSV bytes, as the Export button does before it asks where to save them.
void JournalYearExportCsv_goal1s(benchmark::State& state) {
    Shop& s = shop();
    auto view = s.makeView();
    double widenMs = 0;
    double filterMs = 0;
    double csvMs = 0;
    qint64 rows = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        view->setFrom(defaultStart());
        settle();
        state.ResumeTiming();

        Stopwatch widen;
        view->setFrom(yearStart());
        settle();
        const double w = widen.ms();
        Stopwatch filter;
        const std::vector<StockMovement*> shown = view->filtered();
        const double f = filter.ms();
        Stopwatch csv;
        const QByteArray data = StockMovementsView::csvData(shown);
        const double c = csv.ms();
        benchmark::DoNotOptimize(data.constData());

        state.SetIterationTime((w + f + c) / 1000.0);
        widenMs += w;
        filterMs += f;
        csvMs += c;
        rows = qint64(shown.size());
        bytes = data.size();
    }
    const double n = double(state.iterations());
    state.counters["widen_ms"] = widenMs / n;
    state.counters["filter_ms"] = filterMs / n;
    state.counters["csv_ms"] = csvMs / n;
    state.counters["rows"] = double(rows);
    state.counters["csv_bytes"] = double(bytes);
}
BENCHMARK(JournalYearExportCsv_goal1s)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

} // namespace

VLBENCH_SCREEN_MAIN()
