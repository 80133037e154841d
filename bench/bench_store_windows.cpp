// Reading the large types by what a screen asks for, each from a store opened afresh (as after
// sign-in: nothing of the type in memory), against SQLite answering the same question on the same
// file in the same run: the journal's thirty days, today's sales with their lines and returns, a
// year of sales with their lines and the lines' returns, the sales' count and total per customer,
// one customer's sales, the start to sign-in, and the memory a session holds after sign-in,
// Products, the journal and a month of sales.
#include "BenchSupport.h"

#include "models/Models.h"
#include "models/Sales.h"
#define VL_STORE_INTERIOR   // to set how many owners one query completes
#include "models/StoreInterior.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace vlbench;
using namespace vl;

struct Facts {
    QString path;
    double latest = 0;       // the newest movement
    double lastSaleDay = 0;  // the start of the day of the newest sale (local midnight as stored: UTC here)
    QUuid busiestCustomer;
};

const Facts& facts() {
    return fixture<Facts>([] {
        auto f = std::make_shared<Facts>();
        f->path = ensureCachedStore();
        RawDb db(f->path);
        f->latest = double(db.scalar("SELECT CAST(max(timestamp) AS INTEGER) FROM \"StockMovement\""));
        const qint64 newestSale = db.scalar("SELECT CAST(max(saleDate) AS INTEGER) FROM \"Sale\"");
        f->lastSaleDay = double(newestSale - newestSale % 86400);
        const qint64 customer = db.scalar("SELECT customer FROM \"Sale\" WHERE customer IS NOT NULL GROUP BY customer ORDER BY count(*) DESC LIMIT 1");
        sqlite3_stmt* st = db.prepare("SELECT id FROM \"Customer\" WHERE pk = ?1");
        sqlite3_bind_int64(st, 1, customer);
        if (sqlite3_step(st) == SQLITE_ROW)
            f->busiestCustomer = QUuid::fromRfc4122(QByteArrayView(static_cast<const char*>(sqlite3_column_blob(st, 0)), 16));
        sqlite3_reset(st);
        return f;
    });
}

void report(benchmark::State& state, double storeSeconds, double sqliteSeconds, double rows) {
    const double n = double(state.iterations());
    state.counters["rows"] = rows;
    state.counters["store_ms"] = storeSeconds / n * 1000;
    state.counters["sqlite_ms"] = sqliteSeconds / n * 1000;
    state.counters["ratio_to_sqlite"] = storeSeconds / sqliteSeconds;
}

void BM_ColdJournalLast30Days_goal30ms(benchmark::State& state) {
    const Facts& f = facts();
    const double from = f.latest - 30 * 86400.0;
    RawDb db(f.path);
    sqlite3_stmt* st = db.prepare("SELECT * FROM \"StockMovement\" WHERE \"timestamp\" >= ?1 ORDER BY \"timestamp\" DESC");
    double storeSeconds = 0, sqliteSeconds = 0;
    size_t rows = 0;
    for (auto _ : state) {
        auto store = Store::open(f.path, {.readOnly = true});
        Stopwatch clock;
        const auto found = store->fetch<StockMovement>(Filter<StockMovement>::ge(StockMovement::F::timestamp, Instant{from}),
                                                       {descending<StockMovement>(StockMovement::F::timestamp)});
        const double t = clock.seconds();
        rows = found.size();
        state.SetIterationTime(t);
        storeSeconds += t;
        Stopwatch raw;
        uint64_t checksum = 0;
        sqlite3_bind_double(st, 1, from);
        stepAll(st, checksum);
        benchmark::DoNotOptimize(checksum);
        sqliteSeconds += raw.seconds();
    }
    report(state, storeSeconds, sqliteSeconds, double(rows));
}
BENCHMARK(BM_ColdJournalLast30Days_goal30ms)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_ColdTodaysSalesWithLinesAndReturns_goal20ms(benchmark::State& state) {
    const Facts& f = facts();
    RawDb db(f.path);
    sqlite3_stmt* sales = db.prepare("SELECT * FROM \"Sale\" WHERE \"saleDate\" >= ?1");
    sqlite3_stmt* lines = db.prepare("SELECT l.* FROM \"SaleLine\" l JOIN \"Sale\" s ON l.\"sale\" = s.pk WHERE s.\"saleDate\" >= ?1");
    sqlite3_stmt* returns = db.prepare("SELECT r.* FROM \"SaleReturn\" r JOIN \"Sale\" s ON r.\"sale\" = s.pk WHERE s.\"saleDate\" >= ?1");
    double storeSeconds = 0, sqliteSeconds = 0;
    size_t rows = 0;
    for (auto _ : state) {
        auto store = Store::open(f.path, {.readOnly = true});
        Stopwatch clock;
        const auto today = store->fetch<Sale>(Filter<Sale>::ge(Sale::F::saleDate, Instant{f.lastSaleDay}));
        size_t n = today.size();
        for (Sale* s : today) n += s->lines().size() + s->returns().size();
        const double t = clock.seconds();
        rows = n;
        state.SetIterationTime(t);
        storeSeconds += t;
        Stopwatch raw;
        uint64_t checksum = 0;
        for (sqlite3_stmt* st : {sales, lines, returns}) {
            sqlite3_bind_double(st, 1, f.lastSaleDay);
            stepAll(st, checksum);
        }
        benchmark::DoNotOptimize(checksum);
        sqliteSeconds += raw.seconds();
    }
    report(state, storeSeconds, sqliteSeconds, double(rows));
}
BENCHMARK(BM_ColdTodaysSalesWithLinesAndReturns_goal20ms)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// A year of sales, each with its lines and each line's returns, as the analytics and the reports
// walk them: the lists are completed for a fetch's records together. The argument is the most
// owners one query completes; 1 is a query per sale and per line, as before lists were completed
// together, for the gain in the same run.
void BM_ColdYearOfSalesWithLinesAndReturnLines(benchmark::State& state) {
    const Facts& f = facts();
    const double from = f.lastSaleDay - 364 * 86400.0;
    RawDb db(f.path);
    sqlite3_stmt* sales = db.prepare("SELECT * FROM \"Sale\" WHERE \"saleDate\" >= ?1");
    sqlite3_stmt* lines = db.prepare("SELECT l.* FROM \"SaleLine\" l JOIN \"Sale\" s ON l.\"sale\" = s.pk WHERE s.\"saleDate\" >= ?1");
    sqlite3_stmt* back = db.prepare("SELECT r.* FROM \"SaleReturnLine\" r JOIN \"SaleLine\" l ON r.\"saleLine\" = l.pk "
                                    "JOIN \"Sale\" s ON l.\"sale\" = s.pk WHERE s.\"saleDate\" >= ?1");
    double storeSeconds = 0, sqliteSeconds = 0;
    size_t rows = 0;
    for (auto _ : state) {
        auto store = Store::open(f.path, {.readOnly = true});
        StoreInterior::setListBatch(*store, size_t(state.range(0)));
        Stopwatch clock;
        const auto year = store->fetch<Sale>(Filter<Sale>::ge(Sale::F::saleDate, Instant{from}));
        size_t n = year.size();
        for (Sale* s : year)
            for (SaleLine* l : s->lines()) n += 1 + l->returnLines().size();
        const double t = clock.seconds();
        rows = n;
        state.SetIterationTime(t);
        storeSeconds += t;
        Stopwatch raw;
        uint64_t checksum = 0;
        for (sqlite3_stmt* st : {sales, lines, back}) {
            sqlite3_bind_double(st, 1, from);
            stepAll(st, checksum);
        }
        benchmark::DoNotOptimize(checksum);
        sqliteSeconds += raw.seconds();
    }
    report(state, storeSeconds, sqliteSeconds, double(rows));
}
BENCHMARK(BM_ColdYearOfSalesWithLinesAndReturnLines)->Arg(4096)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The customers' figures: per customer the count of sales and the sum of their totals, answered by
// SQL from a cold store without reading a sale, against SQLite's own grouped sum.
void BM_ColdSalesCountAndTotalPerCustomer(benchmark::State& state) {
    const Facts& f = facts();
    RawDb db(f.path);
    sqlite3_stmt* st = db.prepare("SELECT \"customer\", count(*), total(\"total\") FROM \"Sale\" GROUP BY \"customer\"");
    double storeSeconds = 0, sqliteSeconds = 0;
    size_t rows = 0;
    for (auto _ : state) {
        auto store = Store::open(f.path, {.readOnly = true});
        Stopwatch clock;
        const GroupedSums perCustomer = store->sumsBy<Sale>({}, Sale::F::customer, {Sale::F::total});
        const double t = clock.seconds();
        rows = perCustomer.byKey().size();
        state.SetIterationTime(t);
        storeSeconds += t;
        if (store->isLoaded(Entity::Sale) || StoreInterior::table(*store, Entity::Sale).list.size() > 0)
            state.SkipWithError("the sums read sales");
        Stopwatch raw;
        uint64_t checksum = 0;
        stepAll(st, checksum);
        benchmark::DoNotOptimize(checksum);
        sqliteSeconds += raw.seconds();
    }
    report(state, storeSeconds, sqliteSeconds, double(rows));
}
BENCHMARK(BM_ColdSalesCountAndTotalPerCustomer)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The customer is picked from the customers' list, which is in memory by then; their sales are not.
void BM_ColdOneCustomersSales_goal10ms(benchmark::State& state) {
    const Facts& f = facts();
    RawDb db(f.path);
    sqlite3_stmt* st = db.prepare("SELECT s.* FROM \"Sale\" s JOIN \"Customer\" c ON s.\"customer\" = c.pk WHERE c.\"id\" = ?1");
    const QByteArray id = f.busiestCustomer.toRfc4122();
    double storeSeconds = 0, sqliteSeconds = 0, customerLoadSeconds = 0;
    size_t rows = 0;
    for (auto _ : state) {
        auto store = Store::open(f.path, {.readOnly = true});
        Stopwatch load;
        Customer* c = store->byId<Customer>(f.busiestCustomer);
        customerLoadSeconds += load.seconds();
        if (!c) {
            state.SkipWithError("no customer");
            return;
        }
        Stopwatch clock;
        const auto sales = c->sales();
        const double t = clock.seconds();
        rows = sales.size();
        state.SetIterationTime(t);
        storeSeconds += t;
        Stopwatch raw;
        uint64_t checksum = 0;
        sqlite3_bind_blob(st, 1, id.constData(), int(id.size()), SQLITE_STATIC);
        stepAll(st, checksum);
        benchmark::DoNotOptimize(checksum);
        sqliteSeconds += raw.seconds();
    }
    report(state, storeSeconds, sqliteSeconds, double(rows));
    state.counters["customers_load_ms"] = customerLoadSeconds / double(state.iterations()) * 1000;
}
BENCHMARK(BM_ColdOneCustomersSales_goal10ms)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// What the store does between the program's start and the sign-in window, and the main window's
// question whether any sample product exists: an SQL count, whatever the store's size.
void BM_OpenToSignInWithTheSampleCheck_goal100ms(benchmark::State& state) {
    const Facts& f = facts();
    double openSeconds = 0;
    for (auto _ : state) {
        Stopwatch clock;
        auto store = Store::open(f.path);
        openSeconds += clock.seconds();
        benchmark::DoNotOptimize(store->fetch<User>().size());
        benchmark::DoNotOptimize(store->first<AppSettings>());
        benchmark::DoNotOptimize(store->exists<Product>(Filter<Product>::eq(Product::F::isSample, true)));
        state.SetIterationTime(clock.seconds());
        if (store->isLoaded(Entity::Product)) state.SkipWithError("the sample check loaded every product");
    }
    state.counters["open_ms"] = openSeconds / double(state.iterations()) * 1000;
}
BENCHMARK(BM_OpenToSignInWithTheSampleCheck_goal100ms)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// In a fresh process: what sign-in, the products list, the journal's month and a month of sales
// with their lines leave resident (MiB).
const ChildRegistration sessionProbe("session-memory", [](const QStringList& args) {
    const double latest = args.value(1).toDouble();
    auto store = Store::open(args.value(0));
    store->fetch<User>();
    store->fetch<AppSettings>();
    for (Product* p : store->fetch<Product>()) benchmark::DoNotOptimize(p->variants().size());
    store->fetch<StockMovement>(Filter<StockMovement>::ge(StockMovement::F::timestamp, Instant{latest - 30 * 86400.0}),
                                {descending<StockMovement>(StockMovement::F::timestamp)});
    for (Sale* s : store->fetch<Sale>(Filter<Sale>::ge(Sale::F::saleDate, Instant{latest - 30 * 86400.0})))
        benchmark::DoNotOptimize(s->lines().size());
    std::printf("%lld\n", residentKb());
    return 0;
});

void BM_ResidentAfterSignInProductsJournalAndAMonthOfSales_goal150MiB(benchmark::State& state) {
    const Facts& f = facts();
    double mib = 0;
    for (auto _ : state) {
        mib = runChild("session-memory", {f.path, QString::number(f.latest, 'f', 0)}).trimmed().toDouble() / 1024.0;
        state.SetIterationTime(mib / 1000.0);
    }
    state.counters["rss_MiB"] = mib;
}
BENCHMARK(BM_ResidentAfterSignInProductsJournalAndAMonthOfSales_goal150MiB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

VLBENCH_MAIN()
