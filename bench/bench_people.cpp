// The customers screen on the five-year store (20,000 customers, 250,000 sales): opening the section
// with its footer, a keystroke in the search field, opening a customer with about 400 sales, and the
// export of every customer. Goals: open under 150 ms, keystroke under 30 ms, customer under 50 ms,
// export under 1 s.
#include "BenchScreen.h"

#include "app/ActionBus.h"
#include "app/AppContext.h"
#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "components/LiveTableModel.h"
#include "models/Models.h"
#include "models/Sales.h"
#include "platform/FilePanels.h"
#include "views/customers/CustomerEditor.h"
#include "views/customers/CustomersView.h"

#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace {

using namespace vlbench;
using namespace vl;

constexpr int kWidth = 1280;
constexpr int kHeight = 760;

// The store as just after sign-in, and the figures of the first open from it: the customers, their
// sales and returns loaded from the file, the figures computed, the screen built, shown and drawn.
struct Shop : SignedInShop {
    double firstOpenMs = 0;
    int listedCustomers = 0;

    Shop() {
        {
            Stopwatch open;
            auto view = makeView();
            firstOpenMs = open.ms();
            listedCustomers = int(view->filtered().size());
        }
        settle();
    }

    std::unique_ptr<CustomersView> makeView() {
        auto view = std::make_unique<CustomersView>(context());
        view->resize(kWidth, kHeight);
        view->show();
        settle();
        return view;
    }
};

Shop& shop() { return keptShop<Shop>(); }

void CustomersFirstOpen_goal150ms(benchmark::State& state) {
    Shop& s = shop();
    reportFirstOpen(state, s.firstOpenMs);
    state.counters["listed_customers"] = s.listedCustomers;
}
BENCHMARK(CustomersFirstOpen_goal150ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void CustomersOpen_goal150ms(benchmark::State& state) {
    Shop& s = shop();
    for (auto _ : state) {
        Stopwatch watch;
        auto view = s.makeView();
        state.SetIterationTime(watch.seconds());
        benchmark::DoNotOptimize(view->filtered().data());
        state.PauseTiming();
        view.reset();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(CustomersOpen_goal150ms)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void CustomerSearchKeystroke_goal30ms(benchmark::State& state) {
    Shop& s = shop();
    auto view = s.makeView();
    const QString word = QStringLiteral("ama 0244");
    int typed = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        if (typed == word.size()) {
            state.PauseTiming();
            view->searchField()->clear();
            settle();
            typed = 0;
            state.ResumeTiming();
        }
        ++typed;
        Stopwatch watch;
        view->searchField()->setText(word.left(typed));
        settle();
        state.SetIterationTime(watch.seconds());
        rows += qint64(view->filtered().size());
    }
    state.counters["rows_avg"] = double(rows) / double(state.iterations());
}
BENCHMARK(CustomerSearchKeystroke_goal30ms)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// The customer whose sale count is nearest 400, selected in the list: the editor built and drawn.
void OpenCustomerWith400Sales_goal50ms(benchmark::State& state) {
    Shop& s = shop();
    auto view = s.makeView();
    Customer* chosen = nullptr;
    for (Customer* c : view->filtered())
        if (!chosen || std::abs(c->saleCount() - 400) < std::abs(chosen->saleCount() - 400)) chosen = c;
    if (!chosen) {
        state.SkipWithError("no customer is listed");
        return;
    }
    for (auto _ : state) {
        Stopwatch watch;
        view->select(chosen->id());
        settle();
        state.SetIterationTime(watch.seconds());
        state.PauseTiming();
        view->select(std::nullopt);
        settle();
        state.ResumeTiming();
    }
    state.counters["sales"] = double(chosen->saleCount());
}
BENCHMARK(OpenCustomerWith400Sales_goal50ms)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void ExportEveryCustomer_goal1s(benchmark::State& state) {
    Shop& s = shop();
    auto view = s.makeView();
    view->showArchivedButton()->setChecked(true);
    settle();
    QTemporaryDir folder;
    FilePanels::Script panels;
    for (auto _ : state) {
        panels.choose(folder.filePath(QStringLiteral("Customers.csv")));
        Stopwatch watch;
        view->exportCustomers();
        state.SetIterationTime(watch.seconds());
    }
    state.counters["customers"] = double(view->filtered().size());
}
BENCHMARK(ExportEveryCustomer_goal1s)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

} // namespace

VLBENCH_SCREEN_MAIN()
