// The activity log on the five-year store (half a million entries), each figure from a store opened
// cold as after sign-in: opening the screen (goal under 150 ms), the keystroke that makes a
// three-letter search (goal under 100 ms), with the log read as far as the screen reads it on its own
// and with every entry read, the first letter once every entry was read (goal under 100 ms), the next older stretch read when the table is scrolled to its end, and
// exporting every entry as CSV (goal under 3 s).
#include "BenchScreen.h"

#include "models/Models.h"
#include "views/activity/ActivityView.h"

#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>

#include <memory>

namespace {

using namespace vlbench;
using namespace vl;

constexpr int kWidth = 1100;
constexpr int kHeight = 700;

std::unique_ptr<ActivityView> openView(SignedInShop& shop) {
    auto view = std::make_unique<ActivityView>(shop.context());
    showScreen(*view, kWidth, kHeight);
    return view;
}

QLineEdit* searchField(ActivityView& view) { return view.findChild<QLineEdit*>(QStringLiteral("searchField")); }

// SQLite's own reading of the week the screen opens on, newest first, in the same run.
double sqliteFirstWeekMs(const QString& path) {
    RawDb db(path);
    const QDateTime since(QDate::currentDate().addDays(-6), QTime(0, 0));
    sqlite3_stmt* st = db.prepare("SELECT * FROM \"ActivityEntry\" WHERE \"timestamp\" >= ?1 ORDER BY \"timestamp\" DESC");
    Stopwatch watch;
    sqlite3_bind_double(st, 1, double(since.toMSecsSinceEpoch()) / 1000.0);
    uint64_t checksum = 0;
    stepAll(st, checksum);
    sqlite3_reset(st);
    benchmark::DoNotOptimize(checksum);
    return watch.ms();
}

void ActivityFirstOpenCold_goal150ms(benchmark::State& state) {
    double rows = 0, sqliteMs = 0;
    bool everything = false;
    const double openMs = openFromCold(
        state, [] { return std::make_unique<SignedInShop>(); }, [](SignedInShop& shop) { return openView(shop); },
        [&](SignedInShop& shop, ActivityView& view) {
            rows = double(view.shown().size());
            everything = view.readToTheEnd();
            sqliteMs += sqliteFirstWeekMs(shop.copy.path());
        });
    state.counters["rows_read"] = rows;
    state.counters["read_to_the_end"] = everything ? 1 : 0;
    state.counters["sqlite_first_week_ms"] = sqliteMs / double(state.iterations());
    state.counters["ratio_to_sqlite"] = openMs * double(state.iterations()) / sqliteMs;
}
BENCHMARK(ActivityFirstOpenCold_goal150ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// "e" and "d" typed (untimed), then the "i" that makes "edi" timed: the log filtered again and drawn.
// `whole`: every entry read first (the export, or the table scrolled to its end), and the first search
// over them made (it lower-cases every entry once: `first_letter_ms`).
void ActivitySearchThirdLetter_goal100ms(benchmark::State& state) {
    const bool whole = state.range(0) == 1;
    SignedInShop shop;
    auto view = openView(shop);
    QLineEdit* search = searchField(*view);
    if (whole) {
        benchmark::DoNotOptimize(view->filtered().data());
        Stopwatch first;
        search->setText(QStringLiteral("e"));
        settle();
        state.counters["first_letter_ms"] = first.ms();
    }
    double rows = 0;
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
        rows = double(view->shown().size());
    }
    state.counters["rows"] = rows;
    state.counters["entries_read"] = double(view->readToTheEnd() ? 500000 : 0);
}
BENCHMARK(ActivitySearchThirdLetter_goal100ms)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

// The first letter typed once every entry has been read (the export, or the table scrolled to its
// end), from a store opened cold each time: the whole log filtered and drawn. Goal under 100 ms.
void ActivitySearchFirstLetterOverTheWholeLog_goal100ms(benchmark::State& state) {
    double rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto shop = std::make_unique<SignedInShop>();
        auto view = openView(*shop);
        benchmark::DoNotOptimize(view->filtered().data());
        settle();
        QLineEdit* search = searchField(*view);
        state.ResumeTiming();
        Stopwatch watch;
        search->setText(QStringLiteral("e"));
        settle();
        state.SetIterationTime(watch.seconds());
        state.PauseTiming();
        rows = double(view->shown().size());
        view.reset();
        settle();
        shop.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(ActivitySearchFirstLetterOverTheWholeLog_goal100ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The table scrolled to its end: the view asks for more, the next older stretch is read and listed.
void ActivityScrollToTheEnd(benchmark::State& state) {
    SignedInShop shop;
    auto view = openView(shop);
    auto* table = view->findChild<QTableView*>(QStringLiteral("activityTable"));
    double added = 0;
    for (auto _ : state) {
        const size_t before = view->shown().size();
        Stopwatch watch;
        table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
        settle();
        state.SetIterationTime(watch.seconds());
        added += double(view->shown().size() - before);
        if (view->readToTheEnd()) break;
    }
    state.counters["rows_per_step"] = added / double(state.iterations());
}
BENCHMARK(ActivityScrollToTheEnd)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Every entry written as CSV bytes, as the Export button does before it asks where to save them: from
// the screen just opened (the rest of the log read on the way), then again.
void ActivityExportEverything_goal3s(benchmark::State& state) {
    SignedInShop shop;
    auto view = openView(shop);
    double bytes = 0, rows = 0;
    bool cold = true;
    for (auto _ : state) {
        Stopwatch watch;
        const std::vector<ActivityEntry*> entries = view->filtered();
        const double readMs = watch.ms();
        const QByteArray data = ActivityView::csvData(entries);
        const double ms = watch.ms();
        state.SetIterationTime(ms / 1000.0);
        if (cold) {
            state.counters["first_export_ms"] = ms;
            state.counters["first_read_ms"] = readMs;
        }
        cold = false;
        bytes = double(data.size());
        rows = double(entries.size());
    }
    state.counters["rows"] = rows;
    state.counters["csv_bytes"] = bytes;
}
BENCHMARK(ActivityExportEverything_goal3s)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

VLBENCH_SCREEN_MAIN()
