// The activity log on the five-year store (500,000 entries), from a store opened cold as after
// sign-in: opening the screen (goal under 150 ms), a three-letter search keystroke (goal under 100 ms)
// and exporting every entry as CSV (goal under 3 s).
#include "BenchSupport.h"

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

// Runs the event loop twice, so that work queued by the first pass is also handled before a
// stopwatch is read or a view counts as gone.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// A signed-in shop with the activity view open. Members are destroyed in reverse order, so the
// store, declared first, outlives the environment built on it and the session that watches it.
struct Screen {
    std::unique_ptr<Store> store;
    std::unique_ptr<AppEnvironment> environment;
    SessionStore session;
    ActionBus actions;
    std::unique_ptr<ActivityView> view;
    // Milliseconds from building the view to its events being handled; opening the store and
    // signing in are left out.
    double openMs = 0;

    Screen() : store(openCachedStore()) {
        environment = std::make_unique<AppEnvironment>(*store, false);
        session.watch(store.get());
        User* admin = store->first<User>(Filter<User>::eq(User::F::username, QString::fromUtf8(kBenchAdminUsername)));
        if (!admin) throw std::runtime_error("the store has no admin");
        session.setCurrentUser(admin);
        // Handles what signing in queued before the stopwatch starts, so that it isn't counted as
        // part of opening the view.
        settle();
        Stopwatch open;
        view = std::make_unique<ActivityView>(AppContext{session, *environment, actions, *store});
        view->resize(1100, 700);
        view->show();
        settle();
        openMs = open.ms();
    }
    ~Screen() {
        // The view goes first, and its last events run while the session, environment and store it
        // was given still exist.
        view.reset();
        settle();
    }
};

// The constructor of Screen does the timing and the loop only passes it on, in seconds: an openMs
// of 120 is reported as 0.12.
void ActivityOpenCold_goal150ms(benchmark::State& state) {
    double rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<Screen>();
        state.ResumeTiming();
        state.SetIterationTime(screen->openMs / 1000.0);
        state.PauseTiming();
        // Asked for after the time is set, so building this list isn't part of the figure.
        rows = double(screen->view->filtered().size());
        screen.reset();
        state.ResumeTiming();
    }
    state.counters["entries"] = rows;
}
BENCHMARK(ActivityOpenCold_goal150ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The third letter of a search, the first two typed before (untimed); the first search of a
// generation lower-cases the log once, the keystrokes after it compare only.
void ActivitySearchThirdLetter_goal100ms(benchmark::State& state) {
    Screen screen;
    auto* search = screen.view->findChild<QLineEdit*>(QStringLiteral("searchField"));
    {
        Stopwatch first;
        search->setText(QStringLiteral("s"));
        settle();
        state.counters["first_letter_ms"] = first.ms();
    }
    double rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Also undoes the "sal" of the previous round: setting a text the field already holds
        // signals no change, so nothing would be filtered.
        search->setText(QStringLiteral("sa"));
        settle();
        state.ResumeTiming();
        Stopwatch watch;
        search->setText(QStringLiteral("sal"));
        settle();
        state.SetIterationTime(watch.seconds());
        rows = double(screen.view->filtered().size());
    }
    state.counters["open_ms"] = screen.openMs;
    state.counters["rows"] = rows;
}
BENCHMARK(ActivitySearchThirdLetter_goal100ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void ActivityExportEverything_goal3s(benchmark::State& state) {
    Screen screen;
    double bytes = 0;
    for (auto _ : state) {
        Stopwatch watch;
        // The time covers both gathering the entries and turning them into CSV bytes in memory; no
        // file is written.
        const QByteArray data = ActivityView::csvData(screen.view->filtered());
        state.SetIterationTime(watch.seconds());
        bytes = double(data.size());
    }
    state.counters["entries"] = double(screen.view->filtered().size());
    state.counters["csv_bytes"] = bytes;
}
BENCHMARK(ActivityExportEverything_goal3s)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when built; a value already
    // set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows, so anything left over ends the run with code 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ensureCachedStore();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
