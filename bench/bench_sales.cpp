// Sales on the five-year store: the analytics tab's tables (by product over the last year, by day over
// five years, and a redraw with nothing changed, which the cache serves), then recording a 50-line sale
// with its save. Goals: a table under 300 ms, a cached redraw under 5 ms, a sale under 20 ms plus the
// save's sync to disk.
#include "BenchSupport.h"

#include "models/Models.h"
#include "models/Sales.h"
#include "services/SalesAnalytics.h"
#include "services/SalesService.h"

#include <benchmark/benchmark.h>

using namespace vl;

namespace {

// One private copy of the store, loaded once and shared by every benchmark of this file.
struct Shop {
    vlbench::WorkingCopy copy;
    std::unique_ptr<Store> store;
    QDate lastDay;

    Shop() : store(copy.open()), lastDay(vlbench::benchOptions().lastDay) { vlbench::loadEverything(*store); }

    QDateTime dayStart(int daysBack) const { return lastDay.addDays(-daysBack).startOfDay(); }
    QDateTime dayEnd() const { return QDateTime(lastDay, QTime(23, 59, 59)); }
};

Shop& shop() {
    static Shop s;
    return s;
}

void runRows(benchmark::State& state, SalesAnalytics::Grouping by, const QDateTime& from) {
    Shop& s = shop();
    size_t count = 0;
    for (auto _ : state) {
        const auto rows = SalesAnalytics::rows(s.store->fetch<Sale>(), s.store->fetch<SaleReturn>(), from, s.dayEnd(), by);
        count = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = double(count);
}

void AnalyticsByProductOneYear(benchmark::State& state) {
    runRows(state, SalesAnalytics::Grouping::product, shop().dayStart(364));
}

void AnalyticsByDayFiveYears(benchmark::State& state) {
    runRows(state, SalesAnalytics::Grouping::day, shop().lastDay.addYears(-5).startOfDay());
}

void AnalyticsRedrawUnchanged(benchmark::State& state) {
    Shop& s = shop();
    SalesAnalytics::Cache cache;
    const QDateTime from = s.lastDay.addYears(-5).startOfDay();
    cache.rows(*s.store, from, s.dayEnd(), SalesAnalytics::Grouping::day);
    for (auto _ : state) {
        const auto& rows = cache.rows(*s.store, from, s.dayEnd(), SalesAnalytics::Grouping::day);
        benchmark::DoNotOptimize(rows.data());
    }
}

void RecordFiftyLineSale(benchmark::State& state) {
    Shop& s = shop();
    Store& store = *s.store;
    SalesService sales(store);
    User* admin = store.first<User>(Filter<User>::eq(User::F::username, QString(vlbench::kBenchAdminUsername)));
    if (!admin) {
        state.SkipWithError("the store has no admin");
        return;
    }

    SaleDraft draft;
    draft.paymentMethod = PaymentMethod::mobileMoney;
    draft.saleDiscount = 5;
    for (ProductVariant* v : store.fetch<ProductVariant>(Filter<ProductVariant>::eq(ProductVariant::F::isArchived, false))) {
        const Product* p = v->product();
        if (!p || p->isArchived()) continue;
        SaleDraft::Line line;
        line.variantID = v->id();
        line.quantity = 1;
        line.unitPrice = v->retailPrice();
        draft.lines.push_back(line);
        if (draft.lines.size() == 50) break;
    }

    // The save's first statement marks the end of the in-memory work; the rest is the save and its sync.
    std::chrono::steady_clock::time_point saveStarted;
    bool first = false;
    store.setFailStatement([&] {
        if (first) {
            saveStarted = std::chrono::steady_clock::now();
            first = false;
        }
        return false;
    });
    double before = 0, saving = 0;
    for (auto _ : state) {
        const QDateTime now = QDateTime::currentDateTime();
        draft.saleDate = now;
        first = true;
        const auto started = std::chrono::steady_clock::now();
        Sale* sale = sales.record(draft, admin, admin, now);
        const auto ended = std::chrono::steady_clock::now();
        before += std::chrono::duration<double, std::milli>(saveStarted - started).count();
        saving += std::chrono::duration<double, std::milli>(ended - saveStarted).count();
        benchmark::DoNotOptimize(sale);
    }
    store.setFailStatement({});
    state.counters["before_save_ms"] = before / double(state.iterations());
    state.counters["save_ms"] = saving / double(state.iterations());
}

} // namespace

BENCHMARK(AnalyticsByProductOneYear)->Unit(benchmark::kMillisecond);
BENCHMARK(AnalyticsByDayFiveYears)->Unit(benchmark::kMillisecond);
BENCHMARK(AnalyticsRedrawUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(RecordFiftyLineSale)->Unit(benchmark::kMillisecond);

VLBENCH_MAIN()
