// The insight services on the five-year store: everything one dashboard refresh needs (the alerts and
// their badge, the tiles, the 30-day sales chart, the best sellers and the stock per category) after
// a new sale and again with nothing changed; the stock movement report for a year and the sales
// report by product for 90 days; and the PDF of a 12,000-row inventory valuation.
// Goals: a refresh after a sale under 100 ms, an unchanged one under 5 ms, each report under 200 ms,
// the PDF under 3 s with a peak memory under 200 MB. The first refresh and the reports are also
// measured on a store just opened, as after sign-in, where the figures' own fetches load the records.
#include "BenchSupport.h"

#include "models/Models.h"
#include "models/Sales.h"
#include "services/AlertService.h"
#include "services/DashboardService.h"
#include "services/ReportPDF.h"
#include "services/ReportsService.h"
#include "services/SalesService.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace vl;
using namespace vlbench;

namespace {

// The dashboard's moment: noon of the store's last day, so the windows hold a full day of trade.
QDateTime shopNow() { return QDateTime(benchOptions().lastDay, QTime(12, 0)); }

// What one refresh of the dashboard and its sidebar badge asks for.
struct Refresh {
    AlertService::Cache alerts;
    DashboardService::Cache figures;

    size_t run(Store& store, const QDateTime& now) {
        const UnusualChangeRule rule(store.first<AppSettings>());
        const QDateTime from = now.date().addDays(-29).startOfDay();
        size_t n = alerts.alerts(store, rule, now).size();
        n += alerts.alerts(store, rule, now).size();   // the badge asks again
        n += size_t(figures.tiles(store, now).productCount);
        n += figures.salesOverTime(store, from, now).points.size();
        n += figures.bestSellers(store, from, now, 8).size();
        n += figures.stockByCategory(store).size();
        return n;
    }
};

const ChildRegistration coldRefresh("cold-refresh", [](const QStringList& args) {
    auto store = Store::open(args.value(0));
    Refresh refresh;
    Stopwatch clock;
    const size_t n = refresh.run(*store, shopNow());
    std::printf("%f %zu\n", clock.ms(), n);
    return 0;
});

// One report built on a store just opened: "movement" for a year, "sales" by product for 90 days.
const ChildRegistration coldReport("cold-report", [](const QStringList& args) {
    auto store = Store::open(args.value(0));
    ReportFilter filter(shopNow());
    const bool movement = args.value(1) == QLatin1String("movement");
    filter.from = shopNow().date().addDays(movement ? -364 : -89).startOfDay();
    ReportsService::Cache cache;
    Stopwatch clock;
    const size_t rows = movement ? cache.stockMovement(*store, filter).rows.size() : cache.sales(*store, filter).rows.size();
    std::printf("%f %zu\n", clock.ms(), rows);
    return 0;
});

const ChildRegistration valuationPdf("valuation-pdf", [](const QStringList& args) {
    auto store = Store::open(args.value(0), Store::Options{true});
    ReportFilter filter(shopNow());
    filter.includeZeroStock = true;
    ReportTable table = ReportsService::inventoryValuation(store->fetch<ProductVariant>(), filter, shopNow());
    // Every active item of the shop, topped up to 12,000 rows with repeats of the first ones.
    for (size_t i = 0; table.rows.size() < 12000 && i < table.rows.size(); ++i) table.rows.push_back(table.rows[i]);
    const qint64 before = peakResidentKb();
    Stopwatch clock;
    const QByteArray pdf = ReportPDF::data(table, ReportHeading::current(store->first<AppSettings>(), table.period, false));
    std::printf("%f %zu %lld %lld %lld\n", clock.ms(), table.rows.size(), before, peakResidentKb(), qint64(pdf.size()));
    return 0;
});

// One private copy of the store, loaded once, that benchmarks may record sales into.
struct Shop {
    WorkingCopy copy;
    std::unique_ptr<Store> store;
    Shop() : store(copy.open()) { loadEverything(*store); }
};

Shop& shop() { return fixture<Shop>([] { return std::make_shared<Shop>(); }); }

void DashboardColdFirstRefresh(benchmark::State& state) {
    const QString path = ensureCachedStore();
    double total = 0;
    for (auto _ : state) {
        const QList<QByteArray> out = runChild("cold-refresh", {path}).trimmed().split(' ');
        const double ms = out.value(0).toDouble();
        state.SetIterationTime(ms / 1000);
        total += ms;
    }
    state.counters["refresh_ms"] = total / double(state.iterations());
}

void DashboardRefreshAfterSale(benchmark::State& state) {
    Store& store = *shop().store;
    SalesService sales(store);
    User* admin = store.first<User>(Filter<User>::eq(User::F::username, QString(kBenchAdminUsername)));
    ProductVariant* item = nullptr;
    for (ProductVariant* v : store.fetch<ProductVariant>(Filter<ProductVariant>::eq(ProductVariant::F::isArchived, false)))
        if (v->product() && !v->product()->isArchived() && v->quantityOnHand() > 1000) item = v;
    if (!admin) {
        state.SkipWithError("the store has no admin");
        return;
    }
    if (!item) item = store.fetch<ProductVariant>().front();
    SaleDraft draft;
    SaleDraft::Line line;
    line.variantID = item->id();
    line.quantity = 1;
    line.unitPrice = item->retailPrice();
    draft.lines.push_back(line);

    Refresh refresh;
    refresh.run(store, shopNow());
    size_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        draft.saleDate = shopNow();
        sales.record(draft, admin, admin, shopNow());
        state.ResumeTiming();
        n = refresh.run(store, shopNow());
    }
    benchmark::DoNotOptimize(n);
}

void DashboardRefreshUnchanged(benchmark::State& state) {
    Store& store = *shop().store;
    Refresh refresh;
    refresh.run(store, shopNow());
    size_t n = 0;
    for (auto _ : state) n = refresh.run(store, shopNow().addSecs(state.iterations() % 60));
    benchmark::DoNotOptimize(n);
}

void StockMovementOneYear(benchmark::State& state) {
    Store& store = *shop().store;
    ReportFilter filter(shopNow());
    filter.from = shopNow().date().addDays(-364).startOfDay();
    size_t rows = 0;
    for (auto _ : state) {
        ReportsService::Cache cache;   // a new filter: nothing to reuse
        rows = cache.stockMovement(store, filter).rows.size();
    }
    state.counters["rows"] = double(rows);
}

void SalesByProduct90Days(benchmark::State& state) {
    Store& store = *shop().store;
    ReportFilter filter(shopNow());
    filter.from = shopNow().date().addDays(-89).startOfDay();
    size_t rows = 0;
    for (auto _ : state) {
        ReportsService::Cache cache;
        rows = cache.sales(store, filter).rows.size();
    }
    state.counters["rows"] = double(rows);
}

void coldReportOf(benchmark::State& state, const char* which) {
    const QString path = ensureCachedStore();
    double total = 0;
    for (auto _ : state) {
        const QList<QByteArray> out = runChild("cold-report", {path, QString::fromLatin1(which)}).trimmed().split(' ');
        const double ms = out.value(0).toDouble();
        state.SetIterationTime(ms / 1000);
        total += ms;
        state.counters["rows"] = out.value(1).toDouble();
    }
    state.counters["report_ms"] = total / double(state.iterations());
}
void StockMovementOneYearCold(benchmark::State& state) { coldReportOf(state, "movement"); }
void SalesByProduct90DaysCold(benchmark::State& state) { coldReportOf(state, "sales"); }

void ValuationPdf12000Rows(benchmark::State& state) {
    const QString path = ensureCachedStore();
    double total = 0, peak = 0, grew = 0, rows = 0, bytes = 0;
    for (auto _ : state) {
        const QList<QByteArray> out = runChild("valuation-pdf", {path}).trimmed().split(' ');
        const double ms = out.value(0).toDouble();
        state.SetIterationTime(ms / 1000);
        total += ms;
        rows = out.value(1).toDouble();
        peak = out.value(3).toDouble() / 1024;
        grew = (out.value(3).toDouble() - out.value(2).toDouble()) / 1024;
        bytes = out.value(4).toDouble();
    }
    state.counters["pdf_ms"] = total / double(state.iterations());
    state.counters["rows"] = rows;
    state.counters["peak_mb"] = peak;
    state.counters["pdf_peak_growth_mb"] = grew;
    state.counters["pdf_kb"] = bytes / 1024;
}

} // namespace

BENCHMARK(DashboardColdFirstRefresh)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DashboardRefreshAfterSale)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(DashboardRefreshUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(StockMovementOneYear)->Unit(benchmark::kMillisecond);
BENCHMARK(SalesByProduct90Days)->Unit(benchmark::kMillisecond);
BENCHMARK(StockMovementOneYearCold)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(SalesByProduct90DaysCold)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(ValuationPdf12000Rows)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

VLBENCH_GUI_MAIN()
