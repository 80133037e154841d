// The reorder list on the five-year store (12,000 variants, 250,000 sales, 3,000 orders), from a store
// as it stands just after sign-in: the list's first showing (its lines computed and drawn), showing it
// again, a keystroke in its search field, an Approve click (its save and sync included) and the
// recompute after one Approve, and after a sale recorded elsewhere the change key and the recompute it
// triggers; the reorder service's own lines on the warm store for comparison.
// Goals: first showing under 300 ms; the recompute after one Approve under 250 ms; the change key under
// 5 ms and the recompute it triggers under 250 ms.
#include "BenchScreen.h"

#include "components/Style.h"
#include "models/Purchasing.h"
#include "services/SaleDraft.h"
#include "services/SalesService.h"
#include "views/purchasing/ReorderListView.h"

#include <benchmark/benchmark.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace {

using namespace vlbench;
using namespace vl;

constexpr int kWidth = 855;   // the content beside the sidebar in a window of 1100 × 700
constexpr int kHeight = 640;

// The first showing is measured once, on the store as sign-in leaves it; the other benchmarks share
// the shop and its warm store after it.
struct Shop : SignedInShop {
    double firstOpenMs = 0;
    int lines = 0;

    Shop() {
        warmWidgets();
        Stopwatch watch;
        auto view = makeView();
        firstOpenMs = watch.ms();
        lines = int(view->rows().size());
        if (lines == 0) throw std::runtime_error("the store has nothing to reorder");
        view.reset();
        settle();
    }

    // After sign-in the window has drawn text, fields and buttons: the fonts and the style are loaded.
    // A throwaway form does that here, so the first figure is the screen's and its store's alone.
    static void warmWidgets() {
        QWidget form;
        auto* column = new QVBoxLayout(&form);
        auto* label = new QLabel(QStringLiteral("Sign in to Corner Mart"), &form);
        label->setWordWrap(true);
        column->addWidget(label);
        column->addWidget(new QLineEdit(&form));
        auto* button = new QPushButton(QStringLiteral("Sign In"), &form);
        Style::makeProminent(button, QStringLiteral("checkmark"));
        column->addWidget(button);
        form.resize(400, 300);
        form.show();
        settle();
    }

    std::unique_ptr<ReorderListView> makeView() {
        auto view = std::make_unique<ReorderListView>(context());
        showScreen(*view, kWidth, kHeight);
        return view;
    }

    // A one-line sale of an item in stock, recorded as the record-sale sheet would.
    void recordSale() {
        ProductVariant* v = store->first<ProductVariant>(Filter<ProductVariant>::eq(ProductVariant::F::isArchived, false));
        SaleDraft draft;
        SaleDraft::Line line;
        line.variantID = v->id();
        line.quantity = 1;
        line.unitPrice = v->retailPrice();
        draft.lines.push_back(line);
        const QDateTime now = QDateTime::currentDateTime();
        draft.saleDate = now;
        environment->sales().record(draft, admin, admin, now);
    }
};

Shop& shop() { return keptShop<Shop>(); }

void ReorderListFirstShowing_goal300ms(benchmark::State& state) {
    Shop& s = shop();
    reportFirstOpen(state, s.firstOpenMs);
    state.counters["lines"] = s.lines;
}
BENCHMARK(ReorderListFirstShowing_goal300ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Showing it again with the store warm: what the lines and their drawing cost once nothing loads.
void ReorderListShowingWarm_goal300ms(benchmark::State& state) {
    Shop& s = shop();
    openAgain(state, kWidth, kHeight, [&] { return std::make_unique<ReorderListView>(s.context()); });
}
BENCHMARK(ReorderListShowingWarm_goal300ms)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// What the list's lines cost the reorder service alone on the warm store, for comparison with the
// screen's figures.
void ReorderRowsWarm(benchmark::State& state) {
    Shop& s = shop();
    for (auto _ : state) {
        Stopwatch watch;
        const auto rows = s.environment->reorder().rows(14, QDateTime::currentDateTime());
        state.SetIterationTime(watch.seconds());
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(ReorderRowsWarm)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

// Each letter of "rice" typed in turn, then the field emptied untimed.
void ReorderListSearchKeystroke(benchmark::State& state) {
    Shop& s = shop();
    auto view = s.makeView();
    auto* search = view->findChild<QLineEdit*>(QStringLiteral("searchField"));
    const QString word = QStringLiteral("rice");
    int typed = 0;
    qint64 shown = 0;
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
        shown += qint64(view->rows().size());
    }
    state.counters["shown_lines"] = double(shown) / double(state.iterations());
}
BENCHMARK(ReorderListSearchKeystroke)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// Approve (then Update) on the first line as a click does: the approval saved with its sync to disk,
// the lines recomputed and drawn.
void ReorderListApproveClick(benchmark::State& state) {
    Shop& s = shop();
    auto view = s.makeView();
    for (auto _ : state) {
        const ReorderService::Row row = view->rows().front();
        Stopwatch watch;
        view->approve(row);
        settle();
        state.SetIterationTime(watch.seconds());
    }
    state.counters["built_lines"] = view->builtLines();
}
BENCHMARK(ReorderListApproveClick)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// An approval made (untimed, its save included), then the screen's reaction: the store's signal, the
// change key, the lines recomputed and drawn.
void ReorderListRecomputeAfterApprove_goal250ms(benchmark::State& state) {
    Shop& s = shop();
    auto view = s.makeView();
    for (auto _ : state) {
        state.PauseTiming();
        const ReorderService::Row row = view->rows().front();
        s.environment->reorder().approve(row, std::nullopt, std::nullopt, s.admin, QDateTime::currentDateTime());
        state.ResumeTiming();
        Stopwatch watch;
        settle();
        state.SetIterationTime(watch.seconds());
    }
    state.counters["built_lines"] = view->builtLines();
}
BENCHMARK(ReorderListRecomputeAfterApprove_goal250ms)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// A sale recorded elsewhere (untimed): the change key read afresh, as each change of the store reads it.
void ReorderListChangeKeyAfterASale_goal5ms(benchmark::State& state) {
    Shop& s = shop();
    auto view = s.makeView();
    for (auto _ : state) {
        state.PauseTiming();
        s.recordSale();
        state.ResumeTiming();
        Stopwatch watch;
        const QString key = view->signature();
        state.SetIterationTime(watch.seconds());
        benchmark::DoNotOptimize(key.size());
    }
}
BENCHMARK(ReorderListChangeKeyAfterASale_goal5ms)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

// The whole reaction to a sale recorded elsewhere: the store's signal, the key, the lines recomputed
// and drawn.
void ReorderListRecomputeAfterASale_goal250ms(benchmark::State& state) {
    Shop& s = shop();
    auto view = s.makeView();
    for (auto _ : state) {
        state.PauseTiming();
        s.recordSale();
        state.ResumeTiming();
        Stopwatch watch;
        settle();
        state.SetIterationTime(watch.seconds());
    }
}
BENCHMARK(ReorderListRecomputeAfterASale_goal250ms)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

} // namespace

VLBENCH_SCREEN_MAIN()
