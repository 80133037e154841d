/*
 * Builds a category, a product and a variant in a store file, saves, and opens the same path again
 * to check that the rows and their links came back. Then it removes the product, sees the variant
 * go with it, and rolls back to get both again.
 */
#include "models/Models.h"
#include "models/Purchasing.h"
#include "models/Sales.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vl;

TEST(StoreSmoke, CreateInsertSaveReopen) {
    vltest::TempFolder dir;
    const QString path = dir.file("Store/inventory.store");
    QUuid productId;
    {
        auto store = Store::open(path);
        auto* cat = store->create<Category>();
        cat->setName("Shirts");
        store->insert(cat);
        auto* p = store->create<Product>();
        p->setName("Shirt");
        p->setCategory(cat);   // links a new product to a live category: inserts it
        EXPECT_EQ(p->state(), State::Pending);
        auto* v = store->create<ProductVariant>();
        v->setSku("SH-1");
        // The variant is not passed to insert. The link to the pending product is what gets it
        // saved, as the reopened store shows.
        v->setProduct(p);
        ASSERT_EQ(p->variants().size(), 1u);
        ASSERT_EQ(cat->products().size(), 1u);
        productId = p->id();
        store->save();
        EXPECT_EQ(store->count<Product>(), 1);
    }
    {
        auto store = Store::open(path);
        EXPECT_EQ(store->count<Product>(), 1);
        auto* p = store->byId<Product>(productId);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->name(), "Shirt");
        ASSERT_NE(p->category(), nullptr);
        EXPECT_EQ(p->category()->name(), "Shirts");
        ASSERT_EQ(p->variants().size(), 1u);
        EXPECT_EQ(p->variants()[0]->sku(), "SH-1");
        // No save stands between remove and rollback, so the count of 0 reflects an unsaved
        // deletion.
        store->remove(p);
        EXPECT_EQ(store->count<ProductVariant>(), 0);
        EXPECT_TRUE(p->category() == nullptr || p->state() == State::Deleted);
        store->rollback();
        EXPECT_EQ(store->count<ProductVariant>(), 1);
        EXPECT_EQ(p->category()->products().size(), 1u);
    }
}
