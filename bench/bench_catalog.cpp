// The product editor's catalogue steps on the five-year store, for a product with about 4,000 stock
// movements: building its draft, validating the draft, and saving it with two variants dropped (one
// one with stock history, which is archived, and one that never moved, which is deleted). Goal: under
// 30 ms each.
#include "BenchSupport.h"

#include "models/Models.h"
#include "services/CatalogService.h"

#include <benchmark/benchmark.h>

#include <QHash>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace {

using namespace vlbench;
using namespace vl;

// The product whose movement count is nearest 4,000 among those with at least three active variants.
Product* busyProduct(Store& store, int& movements) {
    QHash<QUuid, int> counts;
    for (const StockMovement* m : store.fetch<StockMovement>())
        if (m->productID()) ++counts[*m->productID()];
    Product* best = nullptr;
    int bestGap = INT_MAX;
    for (Product* p : store.fetch<Product>()) {
        if (p->isArchived() || p->activeVariants().size() < 3) continue;
        const int gap = std::abs(counts.value(p->id()) - 4000);
        if (gap < bestGap) {
            best = p;
            bestGap = gap;
        }
    }
    if (!best) throw std::runtime_error("the store holds no product with three active variants");
    movements = counts.value(best->id());
    return best;
}

// One private copy of the store for the whole run: the save benchmark puts back what it dropped.
struct Shop {
    WorkingCopy copy;
    std::unique_ptr<Store> store;
    std::unique_ptr<CatalogService> catalog;
    User* admin = nullptr;
    Product* product = nullptr;
    int movements = 0;

    Shop() : store(copy.open()) {
        loadEverything(*store);
        catalog = std::make_unique<CatalogService>(*store);
        admin = store->first<User>(Filter<User>::eq(User::F::username, QString::fromUtf8(kBenchAdminUsername)));
        if (!admin) throw std::runtime_error("the store has no admin");
        product = busyProduct(*store, movements);
        // A variant that has never moved stock, as a product gets when a size is added: dropping it
        // makes the save walk the journal to learn that it may be deleted.
        ProductDraft d = catalog->draft(product);
        VariantDraft fresh;
        fresh.optionValues = d.variants.front().optionValues;
        if (!fresh.optionValues.isEmpty()) fresh.optionValues.back() += QStringLiteral(" Bench");
        fresh.sku = QStringLiteral("BENCH-NEW-1");
        d.variants.push_back(fresh);
        catalog->save(d, admin);
    }
};

Shop& shop() {
    static Shop s;
    return s;
}

void CatalogDraftFor(benchmark::State& state) {
    Shop& s = shop();
    for (auto _ : state) {
        ProductDraft d = s.catalog->draft(s.product);
        benchmark::DoNotOptimize(d.variants.data());
    }
    state.counters["movements"] = s.movements;
    state.counters["variants"] = double(s.product->allVariants().size());
}
BENCHMARK(CatalogDraftFor)->Unit(benchmark::kMillisecond);

void AltPerVariantExists(benchmark::State& state) {
    Shop& s = shop();
    for (auto _ : state) {
        int n = 0;
        for (auto* v : s.product->allVariants()) n += s.catalog->hasHistory(v);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(AltPerVariantExists)->Unit(benchmark::kMillisecond);

void AltFullScanByVariant(benchmark::State& state) {
    Shop& s = shop();
    auto* ghost = s.store->create<ProductVariant>(QString("GHOST"), QStringList(), qint64(0));
    for (auto _ : state) benchmark::DoNotOptimize(s.catalog->hasHistory(ghost));
}
BENCHMARK(AltFullScanByVariant)->Unit(benchmark::kMillisecond);

void CatalogValidate(benchmark::State& state) {
    Shop& s = shop();
    const ProductDraft d = s.catalog->draft(s.product);
    for (auto _ : state) s.catalog->validate(d);
    state.counters["store_variants"] = s.store->count<ProductVariant>();
}
BENCHMARK(CatalogValidate)->Unit(benchmark::kMillisecond);

void CatalogSaveDroppingTwoVariants(benchmark::State& state) {
    Shop& s = shop();
    for (auto _ : state) {
        state.PauseTiming();
        ProductDraft d = s.catalog->draft(s.product);
        d.notes += QStringLiteral(" ");
        // Drop two variants: the last active one that has moved stock, and the one that never has.
        std::vector<VariantDraft> dropped;
        for (bool history : {true, false}) {
            for (auto it = d.variants.end(); it != d.variants.begin();) {
                --it;
                if (it->isArchived || it->hasHistory != history) continue;
                dropped.push_back(*it);
                d.variants.erase(it);
                break;
            }
        }
        if (dropped.size() != 2) throw std::runtime_error("the product has no two variants to drop");
        state.ResumeTiming();

        s.catalog->save(d, s.admin);

        state.PauseTiming();
        // Put them back: restore the archived ones, make the deleted ones anew with their SKUs.
        ProductDraft back = s.catalog->draft(s.product);
        for (const VariantDraft& gone : dropped) {
            auto kept = std::find_if(back.variants.begin(), back.variants.end(),
                                     [&](const VariantDraft& v) { return v.existingID == gone.existingID; });
            if (kept != back.variants.end()) {
                kept->isArchived = false;
            } else {
                VariantDraft again = gone;
                again.existingID.reset();
                again.id = QUuid::createUuid();
                back.variants.push_back(again);
            }
        }
        s.catalog->save(back, s.admin);
        state.ResumeTiming();
    }
}
BENCHMARK(CatalogSaveDroppingTwoVariants)->Unit(benchmark::kMillisecond);

} // namespace

VLBENCH_MAIN()
