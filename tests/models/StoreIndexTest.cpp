// Look-ups of "field = value" on large types go through an index; the answers must stay those
// of a plain scan through edits, relinks, deletions, saves and roll backs.
#include "models/Models.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace vl;
using Q = Filter<StockMovement>;
using F = StockMovement::F;

namespace {

// Reference answer: an unfiltered fetch, tested one record at a time in fetch order. The results
// are compared as vectors, so a look-up must return the same pointers in the same order, not
// merely the same set.
std::vector<StockMovement*> scan(Store& store, const std::function<bool(StockMovement*)>& keep) {
    std::vector<StockMovement*> out;
    for (auto* m : store.fetch<StockMovement>())
        if (keep(m)) out.push_back(m);
    return out;
}

} // namespace

TEST(StoreIndex, LookupsAgreeWithAScanThroughChanges) {
    vltest::TempFolder dir;
    auto store = Store::open(dir.file("s.store"));
    std::vector<ProductVariant*> variants;
    std::vector<QUuid> productIds;
    for (int i = 0; i < 6; ++i) {
        auto* p = store->create<Product>(QStringLiteral("P%1").arg(i));
        store->insert(p);
        auto* v = store->create<ProductVariant>(QStringLiteral("SKU-%1").arg(i), QStringList{}, 0);
        // No insert for the variant: linking it to a live product makes it live, so the product
        // has to be inserted first.
        v->setProduct(p);
        variants.push_back(v);
        productIds.push_back(p->id());
    }
    // The fixed seed makes each run pick the same records, so a failure can be repeated.
    std::mt19937 rng(7);
    auto pick = [&](size_t n) { return size_t(rng() % n); };
    for (int i = 0; i < 700; ++i) {
        auto* m = store->create<StockMovement>(variants[pick(6)], MovementType::received, 1.0, 0.0, QStringLiteral("Ama"));
        store->insert(m);
    }
    store->save();

    auto check = [&](const char* when) {
        for (size_t k = 0; k < variants.size(); ++k) {
            ProductVariant* v = variants[k];
            const auto byVariant = scan(*store, [&](StockMovement* m) { return m->variant() == v; });
            EXPECT_EQ(store->fetch<StockMovement>(Q::eq(F::variant, v)), byVariant) << when << " variant " << k;
            EXPECT_EQ(store->count<StockMovement>(Q::eq(F::variant, v)), int(byVariant.size())) << when;
            EXPECT_EQ(store->exists<StockMovement>(Q::eq(F::variant, v)), !byVariant.empty()) << when;
            // The id was copied at set-up, so it can still be asked for once the product is
            // deleted.
            const QUuid pid = productIds[k];
            const auto byProduct = scan(*store, [&](StockMovement* m) { return m->productID() == pid; });
            EXPECT_EQ(store->fetch<StockMovement>(Q::eq(F::productID, pid)), byProduct) << when << " product " << k;
            // Matching the product is not enough here: a product whose movements are all receipts
            // must answer false, so the second condition has to be tested on the records found.
            EXPECT_EQ(store->exists<StockMovement>(Q::eq(F::productID, pid) && Q::eq(F::typeRaw, "sale")),
                      !scan(*store, [&](StockMovement* m) { return m->productID() == pid && m->typeRaw() == "sale"; }).empty())
                << when;
        }
    };
    check("loaded");

    auto all = store->fetch<StockMovement>();
    // None of these edits is saved before the check, so look-ups must follow values held only in
    // memory.
    for (int i = 0; i < 60; ++i) all[pick(all.size())]->setProductID(productIds[pick(6)]);
    for (int i = 0; i < 30; ++i) all[pick(all.size())]->setTypeRaw("sale");
    auto* late = store->create<StockMovement>(variants[0], MovementType::sale, -1.0, 1.0, QStringLiteral("Kofi"));
    store->insert(late);
    check("edited");
    // Drops the edits and the unsaved `late`. `all` was fetched before `late` existed, so it holds
    // saved movements only and can be used again below.
    store->rollback();
    check("rolled back");

    // An empty id takes the movement out of its product's matches without adding it to another's.
    for (int i = 0; i < 40; ++i) all[pick(all.size())]->setProductID(std::nullopt);
    store->remove(variants[3]->product());   // its variant goes: its movements read no variant
    check("product deleted");
    store->save();
    check("saved");
    // The save above is the new baseline, so this must not bring the product back.
    store->rollback();
    check("nothing to roll back");
}
