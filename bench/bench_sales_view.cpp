// The Sales section on the five-year store (250,000 sales, 750,000 lines): opening it on its default
// thirty days from a cold store, a keystroke in the history's search, widening From to five years back
// (right after that cold open, and again with the sales in memory), exporting those five years, and the analytics tab by product over one year, with a redraw that
// changes nothing, and its From date stepped five years back key by key. Goals: open under 150 ms,
// keystroke under 30 ms, widening under 1 s, export under 5 s, analytics under 300 ms, its unchanged
// redraw under 5 ms, a key on its date under 100 ms and the figures within 300 ms of the last key.
#include "BenchScreen.h"

#include "platform/FilePanels.h"
#include "views/sales/SalesAnalyticsView.h"
#include "views/sales/SalesHistoryView.h"
#include "views/sales/SalesView.h"

#include <benchmark/benchmark.h>

#include <QDateEdit>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace {

using namespace vlbench;
using namespace vl;

constexpr int kWidth = 1100;
constexpr int kHeight = 700;

struct Shop : SignedInShop {
    template <class View>
    std::unique_ptr<View> make() {
        auto view = std::make_unique<View>(context());
        showScreen(*view, kWidth, kHeight);
        return view;
    }
};

QDateTime fiveYearsBack() { return QDateTime::currentDateTime().addYears(-5).date().startOfDay(); }

// The history's shop, with the figures only a cold store gives: the first open, and From widened to
// five years right after it, in the same view, as a user who opens Sales and asks for everything.
struct HistoryShop : Shop {
    double firstOpenMs = 0;
    double firstWidenMs = 0;
    int shown = 0;
    int widened = 0;
    std::optional<double> firstKeystrokeMs;   // the window's sale lines read for the first search
    HistoryShop() {
        Stopwatch open;
        auto view = make<SalesView>();
        firstOpenMs = open.ms();
        auto* history = qobject_cast<SalesHistoryView*>(view->current());
        shown = int(history->filtered().size());
        Stopwatch widen;
        history->setFrom(fiveYearsBack());
        settle();
        firstWidenMs = widen.ms();
        widened = int(history->filtered().size());
    }
};

// The analytics tab's shop, and the figure of its first showing by product over a year from the cold store.
struct AnalyticsShop : Shop {
    double firstYearMs = 0;
    int rows = 0;
    AnalyticsShop() {
        Stopwatch open;
        auto view = std::make_unique<SalesAnalyticsView>(context());
        const QDateTime now = QDateTime::currentDateTime();
        view->setRange(now.addDays(-364).date().startOfDay(), now);
        showScreen(*view, kWidth, kHeight);
        firstYearMs = open.ms();
        rows = int(view->rows().size());
    }
};

// One shop at a time: the analytics' is made after the history's has gone.
struct Shops {
    std::unique_ptr<HistoryShop> history;
    std::unique_ptr<AnalyticsShop> analytics;
};

HistoryShop& historyShop() {
    Shops& shops = keptShop<Shops>();
    if (!shops.history) shops.history = std::make_unique<HistoryShop>();
    return *shops.history;
}
// Made after the history's shop has gone, so its first figure starts from a cold store of its own.
AnalyticsShop& analyticsShop() {
    Shops& shops = keptShop<Shops>();
    if (!shops.analytics) {
        shops.history.reset();
        shops.analytics = std::make_unique<AnalyticsShop>();
    }
    return *shops.analytics;
}

void SalesFirstOpen_goal150ms(benchmark::State& state) {
    HistoryShop& s = historyShop();
    for (auto _ : state) state.SetIterationTime(s.firstOpenMs / 1000.0);
    state.counters["shown_sales"] = s.shown;
}
BENCHMARK(SalesFirstOpen_goal150ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void SalesOpen_goal150ms(benchmark::State& state) {
    HistoryShop& s = historyShop();
    openAgain(state, kWidth, kHeight, [&] { return std::make_unique<SalesView>(s.context()); });
}
BENCHMARK(SalesOpen_goal150ms)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

void SalesSearchKeystroke_goal30ms(benchmark::State& state) {
    HistoryShop& s = historyShop();
    auto view = s.make<SalesHistoryView>();
    auto* field = view->findChild<QLineEdit*>(QStringLiteral("searchField"));
    bool longer = false;
    int shown = 0;
    for (auto _ : state) {
        Stopwatch watch;
        field->setText(longer ? QStringLiteral("mi") : QStringLiteral("m"));
        settle();
        state.SetIterationTime(watch.seconds());
        // The first keystroke of the process reads the window's sale lines from the file.
        if (!s.firstKeystrokeMs) s.firstKeystrokeMs = watch.ms();
        shown = int(view->filtered().size());
        longer = !longer;
    }
    state.counters["shown_sales"] = shown;
    state.counters["first_ms"] = *s.firstKeystrokeMs;
}
BENCHMARK(SalesSearchKeystroke_goal30ms)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

void SalesFirstWidenToFiveYears_goal1s(benchmark::State& state) {
    HistoryShop& s = historyShop();
    for (auto _ : state) state.SetIterationTime(s.firstWidenMs / 1000.0);
    state.counters["shown_sales"] = s.widened;
}
BENCHMARK(SalesFirstWidenToFiveYears_goal1s)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void SalesWidenToFiveYears_goal1s(benchmark::State& state) {
    HistoryShop& s = historyShop();
    auto view = s.make<SalesHistoryView>();
    const QDateTime start = view->from();
    int shown = 0;
    // The older sales were read from the file by the first widening: these find them in memory.
    for (auto _ : state) {
        Stopwatch watch;
        view->setFrom(fiveYearsBack());
        settle();
        state.SetIterationTime(watch.seconds());
        shown = int(view->filtered().size());
        state.PauseTiming();
        view->setFrom(start);
        settle();
        state.ResumeTiming();
    }
    state.counters["shown_sales"] = shown;
}
BENCHMARK(SalesWidenToFiveYears_goal1s)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

void SalesExportFiveYears_goal5s(benchmark::State& state) {
    HistoryShop& s = historyShop();
    auto view = s.make<SalesHistoryView>();
    view->setFrom(fiveYearsBack());
    settle();
    QTemporaryDir dir;
    FilePanels::Script script;
    for (auto _ : state) {
        script.choose(dir.filePath(QStringLiteral("Sales History.csv")));
        Stopwatch watch;
        view->exportSales();
        state.SetIterationTime(watch.seconds());
    }
    state.counters["rows"] = double(view->filtered().size());
}
BENCHMARK(SalesExportFiveYears_goal5s)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void AnalyticsFirstYearByProduct_goal300ms(benchmark::State& state) {
    AnalyticsShop& s = analyticsShop();
    for (auto _ : state) state.SetIterationTime(s.firstYearMs / 1000.0);
    state.counters["rows"] = s.rows;
}
BENCHMARK(AnalyticsFirstYearByProduct_goal300ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void AnalyticsYearByProduct_goal300ms(benchmark::State& state) {
    AnalyticsShop& s = analyticsShop();
    const QDateTime now = QDateTime::currentDateTime();
    openAgain(state, kWidth, kHeight, [&] {
        auto view = std::make_unique<SalesAnalyticsView>(s.context());
        view->setRange(now.addDays(-364).date().startOfDay(), now);
        return view;
    });
}
BENCHMARK(AnalyticsYearByProduct_goal300ms)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

void AnalyticsRedrawUnchanged_goal5ms(benchmark::State& state) {
    AnalyticsShop& s = analyticsShop();
    auto view = std::make_unique<SalesAnalyticsView>(s.context());
    const QDateTime now = QDateTime::currentDateTime();
    view->setRange(now.addDays(-364).date().startOfDay(), now);
    showScreen(*view, kWidth, kHeight);
    for (auto _ : state) {
        Stopwatch watch;
        view->setGrouping(SalesAnalytics::Grouping::product);   // the same figures asked for again
        view->repaint();
        state.SetIterationTime(watch.seconds());
    }
}
BENCHMARK(AnalyticsRedrawUnchanged_goal5ms)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

// What the tab shows of its figures: the tiles and the footer line.
QString shownFigures(const QWidget& view) {
    QString shown;
    for (const QLabel* l : view.findChildren<QLabel*>())
        if (l->objectName() == QLatin1String("tileValue") || l->objectName() == QLatin1String("footerLine")) shown += l->text();
    return shown;
}

// From a cold store, the tab shown on its thirty days, then From stepped a year back five times as
// the Down key does on its year (each key answered at once: goal under 100 ms), and the figures of
// the five years on screen (goal: within 300 ms of the last key). The time from the last key to the
// last change of the figures is watched for a second after it.
void AnalyticsStepFromYearBackFiveKeys_goal100ms(benchmark::State& state) {
    double slowestKey = 0, figures = 0, keys = 0;
    for (auto _ : state) {
        state.PauseTiming();
        keptShop<Shops>().history.reset();
        keptShop<Shops>().analytics.reset();
        auto shop = std::make_unique<Shop>();
        auto view = shop->make<SalesAnalyticsView>();
        auto* from = view->findChild<QDateEdit*>(QStringLiteral("fromDate"));
        state.ResumeTiming();
        double total = 0;
        for (int k = 0; k < 5; ++k) {
            Stopwatch key;
            from->setDate(from->date().addYears(-1));
            settle();
            const double ms = key.ms();
            total += ms;
            slowestKey = std::max(slowestKey, ms);
            keys += ms;
        }
        state.SetIterationTime(total / 5 / 1000.0);
        state.PauseTiming();
        Stopwatch sinceLast;
        QString shown = shownFigures(*view);
        double changedAt = 0;
        while (sinceLast.ms() < changedAt + 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const QString now = shownFigures(*view);
            if (now != shown) {
                shown = now;
                view->repaint();
                changedAt = sinceLast.ms();
            }
        }
        figures += changedAt;
        view.reset();
        settle();
        shop.reset();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["slowest_key_ms"] = slowestKey;
    state.counters["key_ms"] = keys / n / 5;
    state.counters["figures_after_last_key_ms"] = figures / n;
}
BENCHMARK(AnalyticsStepFromYearBackFiveKeys_goal100ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

VLBENCH_SCREEN_MAIN()
