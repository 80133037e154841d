// Rolling back a 10,000-record change in the loaded five-year store (5,000 new stock movements and
// 5,000 variants with a changed stock, like a failed import), against SQLite rolling back the same
// change made in an open transaction on the same file in the same run.
#include "BenchSupport.h"

#include "models/Models.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

using namespace vlbench;

constexpr int kMovements = 5000;
// The store must hold at least this many variants, because every stock change below goes to a
// different one.
constexpr int kVariants = 5000;

void BM_Rollback10000Records(benchmark::State& state) {
    // The copy is declared before the store opened from it. Members are destroyed in reverse
    // order, so the store goes first and the copy it came from last.
    struct Loaded {
        WorkingCopy copy;
        std::unique_ptr<vl::Store> store;
        std::vector<vl::ProductVariant*> variants;
    };
    Loaded& l = fixture<Loaded>([] {
        auto x = std::make_shared<Loaded>();
        x->store = x->copy.open();
        loadEverything(*x->store);
        x->variants = x->store->fetch<vl::ProductVariant>();
        return x;
    });
    const WorkingCopy& copy = l.copy;
    vl::Store* store = l.store.get();
    const std::vector<vl::ProductVariant*>& variants = l.variants;
    // The stock loop indexes down from the end to variants.size() - kVariants. With fewer variants
    // that unsigned subtraction would wrap round to a huge index.
    if (int(variants.size()) < kVariants) {
        state.SkipWithError("the store has too few variants");
        return;
    }
    RawDb raw(copy.path(), false);
    // A movement row as stored, written again under new keys by plain SQLite.
    sqlite3_stmt* sample = raw.prepare("SELECT * FROM \"StockMovement\" ORDER BY pk DESC LIMIT 1");
    sqlite3_step(sample);
    const int columns = sqlite3_column_count(sample);
    std::vector<sqlite3_value*> row;
    // What sqlite3_column_value returns is valid only until the statement is stepped or reset, so
    // each value is duplicated before the reset below. The duplicates are owned here and freed
    // after the loop.
    for (int c = 0; c < columns; ++c) row.push_back(sqlite3_value_dup(sqlite3_column_value(sample, c)));
    sqlite3_reset(sample);
    // Parameter 1 is the key and the others follow in table order: four columns give VALUES(?1,
    // ?2, ?3, ?4).
    std::string insertSql = "INSERT INTO \"StockMovement\" VALUES(?1";
    for (int c = 1; c < columns; ++c) insertSql += ", ?" + std::to_string(c + 1);
    sqlite3_stmt* insert = raw.prepare(insertSql + ")");
    sqlite3_stmt* update = raw.prepare("UPDATE \"ProductVariant\" SET \"quantityOnHand\" = \"quantityOnHand\" + 1 WHERE pk = ?1");

    double changeSeconds = 0, storeSeconds = 0, worst = 0, sqlChangeSeconds = 0, sqlRollbackSeconds = 0;
    for (auto _ : state) {
        Stopwatch change;
        const vl::Instant now = vl::Instant::now();
        for (int i = 0; i < kMovements; ++i) {
            vl::ProductVariant* v = variants[size_t(i) % variants.size()];
            auto* m = store->create<vl::StockMovement>();
            m->setTimestamp(now);
            m->setProductID(v->product() ? std::optional<QUuid>(v->product()->id()) : std::nullopt);
            m->setProductName(v->product() ? v->product()->name() : QString());
            m->setSku(v->sku());
            m->setTypeRaw(QStringLiteral("received"));
            m->setQuantityChange(12);
            m->setQuantityBefore(v->quantityOnHand());
            m->setQuantityAfter(v->quantityOnHand() + 12);
            m->setUserName(QStringLiteral("Kwame Boateng"));
            m->setVariant(v);
        }
        for (int i = 0; i < kVariants; ++i) {
            // Variants are taken from the back. Of 12,000, the movements use indexes 0 to 4,999
            // and this loop 11,999 down to 7,000; below 10,000 the two ranges overlap and some
            // variants get both kinds of change.
            vl::ProductVariant* v = variants[variants.size() - 1 - size_t(i)];
            v->setQuantityOnHand(v->quantityOnHand() + 12);
        }
        changeSeconds += change.seconds();

        Stopwatch clock;
        // This call alone makes up the iteration time. The same variant pointers are used again in
        // the next iteration, so they must stay valid through the rollback; the movements created
        // above are not touched after it.
        store->rollback();
        const double t = clock.seconds();
        state.SetIterationTime(t);
        storeSeconds += t;
        worst = std::max(worst, t);
        QCoreApplication::processEvents();   // the change signal, as the event loop delivers it

        Stopwatch sqlChange;
        raw.exec("BEGIN IMMEDIATE");
        for (int i = 0; i < kMovements; ++i) {
            // Keys start at 2^40, which is 1,099,511,627,776. Each iteration uses the same 5,000
            // keys, which works because the ROLLBACK below removes the rows again.
            sqlite3_bind_int64(insert, 1, (qint64(1) << 40) + i);
            // Column 0, the sampled row's own key, is left out because parameter 1 already holds
            // the new key.
            for (int c = 1; c < columns; ++c) sqlite3_bind_value(insert, c + 1, row[size_t(c)]);
            if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("insert failed");
            sqlite3_reset(insert);
        }
        for (int i = 0; i < kVariants; ++i) {
            sqlite3_bind_int64(update, 1, variants[variants.size() - 1 - size_t(i)]->pk());
            if (sqlite3_step(update) != SQLITE_DONE) throw std::runtime_error("update failed");
            sqlite3_reset(update);
        }
        sqlChangeSeconds += sqlChange.seconds();
        Stopwatch sqlRollback;
        raw.exec("ROLLBACK");
        sqlRollbackSeconds += sqlRollback.seconds();
    }
    for (sqlite3_value* v : row) sqlite3_value_free(v);
    const double n = double(state.iterations());
    state.counters["records"] = kMovements + kVariants;
    state.counters["change_ms"] = changeSeconds / n * 1000;
    // Sums of seconds become a mean in milliseconds: 0.9 s over 30 iterations gives 30.
    state.counters["store_ms"] = storeSeconds / n * 1000;   // goal: under 50
    state.counters["store_worst_ms"] = worst * 1000;
    state.counters["sqlite_change_ms"] = sqlChangeSeconds / n * 1000;
    state.counters["sqlite_rollback_ms"] = sqlRollbackSeconds / n * 1000;
    // Only the two rollbacks are compared; making the change is reported on its own for both
    // sides.
    state.counters["ratio_to_sqlite"] = storeSeconds / sqlRollbackSeconds;
}
BENCHMARK(BM_Rollback10000Records)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

VLBENCH_MAIN()
