// Product CSV files of hostile shapes, each about 100 kB, read by the import's preview: a heading of
// 30,000 cells over 66,000 empty lines, one Options cell of 100 kB, and 3,000 new SKUs for a stored
// product that already has 3,000 variants. Goal: each under 100 ms, with memory in proportion to the file.
#include "BenchSupport.h"

#include "models/Models.h"
#include "services/ProductCSVService.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vlbench;
namespace csv = vl::ProductCSVService;

constexpr int kStoredVariants = 3000;

// A small store of its own: the shapes are about the file, not the size of the shop.
struct SmallShop {
    QTemporaryDir dir;
    std::unique_ptr<vl::Store> store;
};

SmallShop& shop() {
    return fixture<SmallShop>([] {
        auto s = std::make_shared<SmallShop>();
        s->store = vl::Store::open(s->dir.filePath(QStringLiteral("inventory.store")));
        auto* shirt = s->store->create<vl::Product>(QStringLiteral("Shirt"));
        shirt->setOptionNames({QStringLiteral("Size")});
        s->store->insert(shirt);
        for (int i = 0; i < kStoredVariants; ++i) {
            auto* v = s->store->create<vl::ProductVariant>(QStringLiteral("OLD-%1").arg(i),
                                                           QStringList{QStringLiteral("S%1").arg(i)}, qint64(i));
            s->store->insert(v);
            v->setProduct(shirt);
        }
        s->store->save();
        return s;
    });
}

QString wideHeadingThenEmptyLines() {
    QString text = QStringLiteral("SKU");
    text += QString(29'999, QLatin1Char(','));
    text += QString(66'000, QLatin1Char('\n'));
    return text;
}

QString oneHugeOptionsCell() {
    QString text = QStringLiteral("Product Name,SKU,Options\nCap,CAP-1,\"");
    for (int i = 0; text.size() < 100'000; ++i) text += QStringLiteral("n%1: v; ").arg(i);
    text += QStringLiteral("\"\n");
    return text;
}

QString newSKUsForAStoredProduct() {
    QString text = QStringLiteral("Product Name,SKU,Options\n");
    for (int i = 0; i < kStoredVariants; ++i) text += QStringLiteral("Shirt,NEW-SKU-%1,Size: Long %1\n").arg(i);
    return text;
}

void previewShape(benchmark::State& state, const QString& text) {
    SmallShop& s = shop();
    // The process's peak, so memory that a preview takes and gives back is still seen.
    const qint64 peakBefore = peakResidentKb();
    csv::Preview p;
    for (auto _ : state) {
        Stopwatch clock;
        p = csv::preview(text, *s.store);
        state.SetIterationTime(clock.seconds());
        benchmark::DoNotOptimize(p.rows.data());
    }
    state.counters["bytes"] = double(text.toUtf8().size());
    state.counters["rows"] = double(p.rows.size());
    state.counters["peak_growth_kB"] = double(peakResidentKb() - peakBefore);
}

void BM_WideHeadingThenEmptyLines(benchmark::State& state) { previewShape(state, wideHeadingThenEmptyLines()); }
BENCHMARK(BM_WideHeadingThenEmptyLines)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_OneHugeOptionsCell(benchmark::State& state) { previewShape(state, oneHugeOptionsCell()); }
BENCHMARK(BM_OneHugeOptionsCell)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_NewSKUsForAStoredProduct(benchmark::State& state) { previewShape(state, newSKUsForAStoredProduct()); }
BENCHMARK(BM_NewSKUsForAStoredProduct)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

VLBENCH_MAIN()
