// The reports screen on the five-year store, each figure from a cold store as after sign-in (the
// records a report reads load within it): switching from the valuation to the stock movement report
// for This Year and to sales by product for the last 90 days, and the first switch to sales on the
// filter's own thirty days (goal under 200 ms each, the grid's widths included), a keystroke in the
// valuation's search (goal under 100 ms; the first and second letters of a screen just opened under
// 50 ms), and Export PDF of the whole valuation (goal under 3 s).
#include "BenchScreen.h"

#include "models/Models.h"
#include "platform/FilePanels.h"
#include "views/reports/ReportGrid.h"
#include "views/reports/ReportsView.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace vlbench;
using namespace vl;

constexpr int kWidth = 1100;
constexpr int kHeight = 700;

// The store as just after sign-in, and the screen shown on its first report, the valuation.
struct Screen : SignedInShop {
    std::unique_ptr<ReportsView> view;
    double openMs = 0;

    Screen() {
        Stopwatch open;
        view = std::make_unique<ReportsView>(context());
        showScreen(*view, kWidth, kHeight);   // the reorder lines too, as the screen works them out once shown
        openMs = open.ms();
    }
    ~Screen() {
        view.reset();
        settle();
    }
};

// From the valuation to another report, shown and drawn, in a screen opened cold each time (and
// given `prepare`, untimed, first).
template <class Prepare, class Switch>
void switchFromCold(benchmark::State& state, Prepare prepare, Switch change) {
    double open = 0;
    double paint = 0;
    double rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<Screen>();
        open += screen->openMs;
        prepare(*screen->view);
        state.ResumeTiming();
        Stopwatch watch;
        change(*screen->view);
        const double changed = watch.ms();
        screen->view->repaint();
        state.SetIterationTime(watch.seconds());
        paint += watch.ms() - changed;
        state.PauseTiming();
        rows += double(screen->view->table().rows.size());
        screen.reset();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["open_ms"] = open / n;
    state.counters["paint_ms"] = paint / n;   // of the time: the screen drawn after the switch
    state.counters["rows"] = rows / n;
}

template <class Switch>
void switchFromCold(benchmark::State& state, Switch change) {
    switchFromCold(state, [](ReportsView&) {}, change);
}

void ReportsSwitchToStockMovementThisYear_goal200ms(benchmark::State& state) {
    switchFromCold(state, [](ReportsView& view) {
        view.applyPreset(5);   // the filter first: it is shared, and the valuation does not read dates
        view.setKind(ReportKind::stockMovement);
    });
}
BENCHMARK(ReportsSwitchToStockMovementThisYear_goal200ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void ReportsSwitchToSalesByProduct90Days_goal200ms(benchmark::State& state) {
    switchFromCold(state, [](ReportsView& view) {
        view.applyPreset(3);
        view.setKind(ReportKind::sales);
    });
}
BENCHMARK(ReportsSwitchToSalesByProduct90Days_goal200ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The first switch of a screen just opened to the sales report, by product: `period` set first
// (untimed), then a second as a user takes to reach the report's row, then the click, timed.
template <class Period>
void firstSwitchToSales(benchmark::State& state, Period period) {
    switchFromCold(
        state,
        [&](ReportsView& view) {
            period(view);
            settle();
            Stopwatch reach;
            while (reach.ms() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        },
        [](ReportsView& view) { view.setKind(ReportKind::sales); });
}

// On the filter's own thirty days.
void ReportsSwitchToSalesFirst30Days_goal200ms(benchmark::State& state) {
    firstSwitchToSales(state, [](ReportsView&) {});
}
BENCHMARK(ReportsSwitchToSalesFirst30Days_goal200ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// With the filter on This Year, as after the stock movement report of the year.
void ReportsSwitchToSalesFirstThisYear_goal200ms(benchmark::State& state) {
    firstSwitchToSales(state, [](ReportsView& view) { view.applyPreset(5); });
}
BENCHMARK(ReportsSwitchToSalesFirstThisYear_goal200ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The first letter and then the second typed into the valuation's search of a screen just opened
// (12,000 rows), each rebuilt, measured and drawn. Goal under 50 ms each.
void ReportsValuationFirstAndSecondLetter_goal50ms(benchmark::State& state) {
    double first = 0, second = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<Screen>();
        auto* search = screen->view->findChild<QLineEdit*>(QStringLiteral("searchField"));
        state.ResumeTiming();
        Stopwatch watch;
        search->setText(QStringLiteral("r"));
        screen->view->repaint();
        const double one = watch.ms();
        search->setText(QStringLiteral("ri"));
        screen->view->repaint();
        state.SetIterationTime(watch.seconds() / 2);
        first += one;
        second += watch.ms() - one;
        state.PauseTiming();
        screen.reset();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["first_letter_ms"] = first / n;
    state.counters["second_letter_ms"] = second / n;
}
BENCHMARK(ReportsValuationFirstAndSecondLetter_goal50ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// One letter at a time into the valuation's search field, each keystroke rebuilt, measured and drawn.
void ReportsValuationSearchKeystroke_goal100ms(benchmark::State& state) {
    Screen screen;
    auto* search = screen.view->findChild<QLineEdit*>(QStringLiteral("searchField"));
    const QString word = QStringLiteral("rice");
    int typed = 0;
    double rows = 0;
    const double allRows = double(screen.view->table().rows.size());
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
        screen.view->repaint();
        state.SetIterationTime(watch.seconds());
        rows += double(screen.view->table().rows.size());
    }
    // The two parts of a keystroke, apart: the report built again, and the grid's widths measured.
    {
        ReportFilter filter = screen.view->filter();
        filter.search = QStringLiteral("r");
        Stopwatch build;
        const ReportTable table = ReportsService::inventoryValuation(screen.store->fetch<ProductVariant>(), filter,
                                                                     QDateTime::currentDateTime());
        state.counters["build_ms"] = build.ms();
        filter.search.clear();
        const ReportTable all = ReportsService::inventoryValuation(screen.store->fetch<ProductVariant>(), filter,
                                                                   QDateTime::currentDateTime());
        Stopwatch measure;
        benchmark::DoNotOptimize(ReportGrid::widths(all, ReportGrid::regularFont(), ReportGrid::boldFont()));
        state.counters["widths_all_ms"] = measure.ms();
    }
    state.counters["open_ms"] = screen.openMs;
    state.counters["valuation_rows"] = allRows;
    state.counters["rows_avg"] = rows / double(state.iterations());
}
BENCHMARK(ReportsValuationSearchKeystroke_goal100ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);

// Export PDF of the whole valuation (every item with stock): heading, PDF and the file written.
void ReportsValuationExportPDF_goal3s(benchmark::State& state) {
    Screen screen;
    QTemporaryDir dir;
    double bytes = 0;
    for (auto _ : state) {
        FilePanels::Script panels;
        panels.choose(dir.filePath(QStringLiteral("valuation.pdf")));
        Stopwatch watch;
        screen.view->exportPDF();
        state.SetIterationTime(watch.seconds());
        bytes = double(QFile(dir.filePath(QStringLiteral("valuation.pdf"))).size());
    }
    state.counters["rows"] = double(screen.view->table().rows.size());
    state.counters["pdf_bytes"] = bytes;
}
BENCHMARK(ReportsValuationExportPDF_goal3s)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace

VLBENCH_SCREEN_MAIN()
