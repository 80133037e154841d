// The products screen on the five-year store: opening the section (building the screen and showing it),
// a keystroke in the search field, and the list's refresh after a delivery recorded elsewhere.
// Goals: open under 150 ms, keystroke under 20 ms, refresh under 50 ms.
#include "BenchScreen.h"

#include "app/ActionBus.h"
#include "app/AppContext.h"
#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "models/Models.h"
#include "services/StockService.h"
#include "views/products/ProductsView.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

#include <memory>
#include <stdexcept>

namespace {

using namespace vlbench;
using namespace vl;

constexpr int kWidth = 1280;
constexpr int kHeight = 760;

// A private copy of the store (the delivery saves into it) with an admin signed in, and the figures of
// the first open: the screen's record types loaded from the file, then the screen built and shown.
struct Shop : SignedInShop {
    double firstOpenMs = 0;
    int listedProducts = 0;

    Shop() {

        // From a cold store, as after sign-in: the loads the section causes are part of its first open.
        {
            Stopwatch open;
            auto view = makeView();
            firstOpenMs = open.ms();
            listedProducts = int(view->filtered().size());
        }
        settle();
    }

    // Built, shown and drawn once, as the window does when the section is picked.
    std::unique_ptr<ProductsView> makeView() {
        auto view = std::make_unique<ProductsView>(context());
        showScreen(*view, kWidth, kHeight);
        return view;
    }
};

Shop& shop() { return keptShop<Shop>(); }

void ProductsSectionFirstOpen_goal150ms(benchmark::State& state) {
    Shop& s = shop();
    reportFirstOpen(state, s.firstOpenMs);
    state.counters["listed_products"] = s.listedProducts;
}
BENCHMARK(ProductsSectionFirstOpen_goal150ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void ProductsSectionOpen_goal150ms(benchmark::State& state) {
    Shop& s = shop();
    const OpenTimes times = openAgain(
        state, kWidth, kHeight, [&] { return std::make_unique<ProductsView>(s.context()); },
        [](ProductsView& view) { benchmark::DoNotOptimize(view.filtered().data()); });
    state.counters["construct_ms"] = times.buildMs;
    state.counters["show_ms"] = times.showMs;
}
BENCHMARK(ProductsSectionOpen_goal150ms)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void ProductSearchKeystroke_goal16ms(benchmark::State& state) {
    Shop& s = shop();
    auto view = s.makeView();
    // Typed a letter at a time; the list narrows with each one, then the field is cleared (untimed).
    const QString word = QStringLiteral("palm oil");
    int typed = 0;
    double filterMs = 0;
    double total = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        if (typed == word.size()) {
            state.PauseTiming();
            view->setSearch(QString());
            settle();
            typed = 0;
            state.ResumeTiming();
        }
        ++typed;
        Stopwatch watch;
        view->setSearch(word.left(typed));   // re-filters before it returns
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
BENCHMARK(ProductSearchKeystroke_goal16ms)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// A delivery recorded elsewhere (through the stock service, not this screen) of a listed product; the
// time is from the delivery's save to the list's rows read again and drawn.
void ProductListRefreshAfterDelivery_goal50ms(benchmark::State& state) {
    Shop& s = shop();
    auto view = s.makeView();
    if (view->filtered().empty()) {
        state.SkipWithError("no product is listed");
        return;
    }
    Product* product = view->filtered().at(view->filtered().size() / 2);
    ProductVariant* variant = product->allVariants().front();

    bool refreshed = false;
    ProductListModel* model = view->model();
    QObject::connect(model, &QAbstractItemModel::dataChanged, view.get(), [&] { refreshed = true; });
    QObject::connect(model, &QAbstractItemModel::modelReset, view.get(), [&] { refreshed = true; });

    double receiveMs = 0;
    double total = 0;
    for (auto _ : state) {
        refreshed = false;
        Stopwatch receive;
        s.environment->stock().receive(variant, 1, std::nullopt, QString(), s.admin, QDateTime::currentDateTime());
        const double r = receive.ms();
        Stopwatch watch;
        while (!refreshed) QCoreApplication::processEvents();
        settle();
        const double seconds = watch.seconds();
        state.SetIterationTime(seconds);
        receiveMs += r;
        total += seconds * 1000.0;
    }
    const double n = double(state.iterations());
    state.counters["receive_ms"] = receiveMs / n;
    state.counters["receive_and_refresh_ms"] = (receiveMs + total) / n;
}
BENCHMARK(ProductListRefreshAfterDelivery_goal50ms)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

} // namespace

namespace {

} // namespace

VLBENCH_SCREEN_MAIN()
