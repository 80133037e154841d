// Saving a sale-sized change into the five-year store (a sale, five lines, five stock movements and
// an activity entry), against plain SQLite inserting the very same rows in one transaction on the
// same file, with the same journal and sync settings, in the same run. Both pay one WAL fsync per
// commit; a one-row commit measures that sync on its own.
// Reads the schema's table and column names, so it looks inside the store.
#define VL_STORE_INTERIOR
#include "BenchSupport.h"

#include "BenchRandom.h"

#include "models/Models.h"
#include "models/StoreInterior.h"
#include "models/Sales.h"
#include "utilities/Formatting.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

using namespace vlbench;

// The rows of records just saved, read back from the file, to be written again by plain SQLite.
class RowCopy {
public:
    RowCopy() = default;
    // The object owns duplicated SQLite values, and a copy would free the same pointers a second
    // time.
    RowCopy(const RowCopy&) = delete;
    RowCopy& operator=(const RowCopy&) = delete;
    ~RowCopy() { clear(); }
    void clear() {
        for (auto& row : rows_)
            for (sqlite3_value* v : row.values) sqlite3_value_free(v);
        rows_.clear();
    }
    // Call this after the store has saved, since the row is read from the file, and after
    // markInserted for a new record, since the flag is fixed in the Row here.
    void add(RawDb& db, const vl::RecordBase* r) {
        // There is one cached statement per record type, prepared at first use. It stays tied to
        // the connection it was prepared on, so one RowCopy has to be used with one RawDb.
        sqlite3_stmt*& select = selects_[size_t(vl::index(r->entity()))];
        if (!select) select = db.prepare(std::string("SELECT * FROM \"") + vl::schemaOf(r->entity()).name + "\" WHERE pk = ?1");
        sqlite3_bind_int64(select, 1, r->pk());
        if (sqlite3_step(select) != SQLITE_ROW) throw std::runtime_error("a saved row is missing");
        Row row{r->entity(), inserted(r), {}};
        // The values are duplicated because the reset below ends the life of the column values.
        for (int c = 0; c < sqlite3_column_count(select); ++c) row.values.push_back(sqlite3_value_dup(sqlite3_column_value(select, c)));
        sqlite3_reset(select);
        rows_.push_back(std::move(row));
    }
    void markInserted(const vl::RecordBase* r) { insertedSet_.insert(r); }

    // Inserted records become new rows (keys far above the store's own); the others are rewritten in
    // full, as the store's update does.
    void write(RawDb& db, qint64& nextKey) {
        // Rows go out in the order they were added. Only the key of an inserted row changes; link
        // columns are copied as they are, so a copied sale line still points at the store's own
        // sale.
        for (const Row& row : rows_) {
            const size_t e = size_t(vl::index(row.entity));
            if (row.insert) {
                sqlite3_stmt*& st = inserts_[e];
                if (!st) st = db.prepare(insertSql(row));
                // The counter belongs to the caller and moves on with each row. These rows are
                // committed and stay in the file, so a key used once cannot be used again.
                sqlite3_bind_int64(st, 1, nextKey++);
                for (size_t c = 1; c < row.values.size(); ++c) sqlite3_bind_value(st, int(c) + 1, row.values[c]);
                step(st);
            } else {
                sqlite3_stmt*& st = updates_[e];
                if (!st) st = db.prepare(updateSql(row));
                // Starting at column 0 binds the record's own key to parameter 1, which the WHERE
                // clause uses.
                for (size_t c = 0; c < row.values.size(); ++c) sqlite3_bind_value(st, int(c) + 1, row.values[c]);
                step(st);
            }
        }
    }

private:
    // The first value is the row's key; the rest follow in the table's column order.
    struct Row {
        vl::Entity entity;
        bool insert;
        std::vector<sqlite3_value*> values;
    };
    bool inserted(const vl::RecordBase* r) const { return insertedSet_.contains(r); }
    static void step(sqlite3_stmt* st) {
        if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error("a plain SQLite write failed");
        // A reset statement can be bound and stepped again for the next row of its type.
        sqlite3_reset(st);
    }
    static std::string insertSql(const Row& row) {
        std::string sql = std::string("INSERT INTO \"") + vl::schemaOf(row.entity).name + "\" VALUES(?1";
        for (size_t c = 1; c < row.values.size(); ++c) sql += ", ?" + std::to_string(c + 1);
        return sql + ")";
    }
    // Parameters are numbered by the schema's field order while the values come from SELECT *, so
    // both orders must agree. Fields that are not columns are skipped without using up a number:
    // columns a and b give SET "a" = ?2, "b" = ?3 WHERE pk = ?1.
    static std::string updateSql(const Row& row) {
        const vl::EntitySchema& s = vl::schemaOf(row.entity);
        std::string sql = std::string("UPDATE \"") + s.name + "\" SET ";
        int c = 1;
        for (const vl::FieldDesc& fd : s.fields) {
            if (!fd.isColumn()) continue;
            sql += (c > 1 ? ", \"" : "\"") + std::string(fd.name) + "\" = ?" + std::to_string(c + 1);
            ++c;
        }
        return sql + " WHERE pk = ?1";
    }
    std::vector<Row> rows_;
    QSet<const vl::RecordBase*> insertedSet_;
    // The braces set every slot to null, which is how add and write tell that a statement is yet
    // to be prepared.
    std::array<sqlite3_stmt*, vl::kEntityCount> selects_{}, inserts_{}, updates_{};
};

// Both connections are declared after the copy whose file they use, so they are destroyed before
// it.
struct Fixture {
    WorkingCopy copy;
    std::unique_ptr<vl::Store> store;
    std::unique_ptr<RawDb> raw;
    std::vector<vl::ProductVariant*> variants;
    // A fixed seed makes the sequence of random picks repeatable from run to run.
    Rng rng{42};
    int saleNumber = 0;
    qint64 nextKey = qint64(1) << 40;

    Fixture() {
        store = copy.open();
        loadEverything(*store);
        raw = std::make_unique<RawDb>(copy.path(), false);
        // Variants without a product are left out because makeSale uses the product without
        // checking for null.
        for (auto* v : store->fetch<vl::ProductVariant>())
            if (v->product()) variants.push_back(v);
    }
};


// The records of one counter sale of five items, as the sales service writes them.
std::vector<vl::RecordBase*> makeSale(Fixture& f, bool withStock, std::vector<vl::RecordBase*>& updated) {
    vl::Store& s = *f.store;
    const vl::Instant now = vl::Instant::now();
    std::vector<vl::RecordBase*> made;
    auto* sale = s.create<vl::Sale>();
    // The last part runs from 9000 to 9998 and then starts over: counter 998 gives 9998, and 999
    // gives 9000 again.
    sale->setNumber(QStringLiteral("S-%1-%2").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))
                        .arg(9000 + (f.saleNumber++ % 999), 4, 10, QChar(u'0')));
    sale->setSaleDate(now);
    sale->setRecordedAt(now);
    sale->setChannelRaw(QStringLiteral("counter"));
    sale->setPaymentMethodRaw(QStringLiteral("mobileMoney"));
    sale->setUserName(QStringLiteral("Abena Darko"));
    s.insert(sale);
    made.push_back(sale);
    std::vector<vl::ProductVariant*> items;
    // Draws repeat until five different variants are found, so the fixture must hold at least
    // five. Different variants can still share a product.
    while (items.size() < 5) {
        vl::ProductVariant* v = f.variants[size_t(f.rng.below(f.variants.size()))];
        if (std::find(items.begin(), items.end(), v) == items.end()) items.push_back(v);
    }
    double total = 0;
    for (int i = 0; i < 5; ++i) {
        vl::ProductVariant* v = items[size_t(i)];
        vl::Product* p = v->product();
        const QString label = v->optionValues().join(QStringLiteral(" / "));
        auto* line = s.create<vl::SaleLine>();
        line->setProductID(p->id());
        line->setVariantID(v->id());
        line->setProductName(p->name());
        line->setVariantLabel(label);
        line->setSku(v->sku());
        line->setCategoryName(p->category() ? p->category()->name() : QString());
        line->setQuantity(1);
        line->setUnitPrice(p->retailPrice());
        line->setNetAmount(p->retailPrice());
        // A price of 10.00 gives a tax of 2.00 and a line total of 12.00. The 0.2 is the sum of
        // the three rates written below, 0.025 + 0.025 + 0.15.
        line->setTaxAmount(vl::roundToCents(p->retailPrice() * 0.2));
        line->setLineTotal(vl::roundToCents(p->retailPrice() * 1.2));
        line->setTaxComponentsRaw(QStringLiteral("NHIL|0.025;GETFund|0.025;VAT|0.15"));
        line->setUnitCost(p->costPrice());
        line->setSortOrder(i);
        line->setSale(sale);
        line->setVariant(v);
        made.push_back(line);
        total += line->lineTotal();

        auto* m = s.create<vl::StockMovement>();
        m->setTimestamp(now);
        m->setProductID(p->id());
        m->setProductName(p->name());
        m->setVariantLabel(label);
        m->setSku(v->sku());
        m->setTypeRaw(QStringLiteral("sale"));
        m->setQuantityChange(-1);
        // Both quantities are read before the stock is lowered below: a stock of 7 is recorded as
        // 7 before and 6 after. Without withStock the variant keeps its 7.
        m->setQuantityBefore(v->quantityOnHand());
        m->setQuantityAfter(v->quantityOnHand() - 1);
        m->setReference(sale->number());
        m->setUserName(sale->userName());
        m->setVariant(v);
        made.push_back(m);
        if (withStock) {
            v->setQuantityOnHand(v->quantityOnHand() - 1);
            p->setUpdatedAt(now);
            updated.push_back(v);
            // A product shared by two of the variants is added twice; the caller drops the repeats
            // before copying rows.
            updated.push_back(p);
        }
    }
    // The totals are known only after the loop, so the sale is completed here, still ahead of the
    // caller's save.
    sale->setSubtotal(total);
    sale->setTotal(total);
    auto* a = s.create<vl::ActivityEntry>();
    a->setTimestamp(now);
    a->setKindRaw(QStringLiteral("sales"));
    a->setSummary(QStringLiteral("Recorded sale ") + sale->number() + QStringLiteral(" — ") + vl::Currency::format(total));
    a->setDetails(QStringLiteral("5 lines, 5 item(s), Mobile Money, Counter"));
    a->setUserName(sale->userName());
    s.insert(a);
    made.push_back(a);
    return made;
}

void BM_SaveSale(benchmark::State& state) {
    const bool withStock = state.range(0) != 0;
    // The 12 inserts are one sale, five lines, five movements and one activity entry.
    state.SetLabel(withStock ? "12 inserts + 5 variants + 5 products updated" : "12 inserts");
    Fixture& f = fixture<Fixture>([] { return std::make_shared<Fixture>(); });
    double buildSeconds = 0, storeSeconds = 0, sqliteSeconds = 0, syncSeconds = 0, worst = 0;
    qint64 touched = 0;
    for (auto _ : state) {
        Stopwatch build;
        std::vector<vl::RecordBase*> updated;
        const std::vector<vl::RecordBase*> made = makeSale(f, withStock, updated);
        buildSeconds += build.seconds();

        Stopwatch clock;
        // Building the records is timed separately, so the iteration time covers the save alone.
        f.store->save();
        const double t = clock.seconds();
        state.SetIterationTime(t);
        storeSeconds += t;
        worst = std::max(worst, t);
        touched = qint64(made.size() + updated.size());

        RowCopy rows;
        // All records are marked first, because add reads the mark to choose between an insert and
        // an update.
        for (auto* r : made) rows.markInserted(r);
        for (auto* r : made) rows.add(*f.raw, r);
        // Repeats are removed so that plain SQLite writes each updated row once.
        std::vector<vl::RecordBase*> unique;
        for (auto* r : updated)
            if (std::find(unique.begin(), unique.end(), r) == unique.end()) unique.push_back(r);
        for (auto* r : unique) rows.add(*f.raw, r);
        // Reading the rows back stays outside this time. Preparing the insert and update
        // statements falls inside it, as write does that at the first row of each type.
        Stopwatch raw;
        f.raw->exec("BEGIN IMMEDIATE");
        rows.write(*f.raw, f.nextKey);
        f.raw->exec("COMMIT");
        sqliteSeconds += raw.seconds();

        // One tiny commit: what the fsync alone costs on this disk.
        Stopwatch sync;
        f.raw->exec("BEGIN IMMEDIATE");
        f.raw->exec("INSERT OR REPLACE INTO \"_vl_meta\"(key, value) VALUES('bench.sync', 1)");
        f.raw->exec("COMMIT");
        syncSeconds += sync.seconds();

        QCoreApplication::processEvents();   // the change signal, as the event loop delivers it
    }
    const double n = double(state.iterations());
    state.counters["records"] = double(touched);
    state.counters["build_ms"] = buildSeconds / n * 1000;
    state.counters["store_ms"] = storeSeconds / n * 1000;
    state.counters["store_worst_ms"] = worst * 1000;
    state.counters["sqlite_ms"] = sqliteSeconds / n * 1000;
    state.counters["sync_ms"] = syncSeconds / n * 1000;
    // With a mean save of 6 ms and a mean sync of 2 ms this gives 4. The sync comes from a
    // separate commit, so the difference is an estimate.
    state.counters["store_minus_sync_ms"] = (storeSeconds - syncSeconds) / n * 1000;   // goal: under 5
    state.counters["ratio_to_sqlite"] = storeSeconds / sqliteSeconds;
}
// Argument 0 saves only new records; argument 1 also updates the variants and their products.
BENCHMARK(BM_SaveSale)->Arg(0)->Arg(1)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

VLBENCH_MAIN()
