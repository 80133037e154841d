// Designated initializers and the typed accessors over stored raw texts.
#include "models/Models.h"
#include "models/Purchasing.h"
#include "models/Sales.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vl;

namespace {

// store is opened on a path inside dir, so dir must be declared first; it is also destroyed last,
// after the store has closed.
class RecordsInit : public ::testing::Test {
protected:
    vltest::TempFolder dir;
    std::unique_ptr<Store> store = Store::open(dir.file("s.store"));
};

} // namespace

TEST_F(RecordsInit, UserKeepsArgumentsAsGivenWithDefaults) {
    auto* u = store->create<User>(QStringLiteral(" Ama Mensah "), QStringLiteral("AMA"), UserRole::manager);
    EXPECT_EQ(u->state(), State::New);
    // Neither the spaces around the name nor the capitals of the username are normalized by the
    // record.
    EXPECT_EQ(u->name(), " Ama Mensah ");
    EXPECT_EQ(u->username(), "AMA");
    EXPECT_EQ(u->roleRaw(), "manager");
    EXPECT_EQ(u->role(), UserRole::manager);
    EXPECT_EQ(u->passwordIterations(), 120000);
    EXPECT_TRUE(u->isActive());
    EXPECT_TRUE(u->passwordHash().isEmpty());
    EXPECT_TRUE(u->passwordSalt().isEmpty());
    EXPECT_FALSE(u->hasPin());
    // A salt alone does not count as a PIN; hasPin turns true once the hash is set as well.
    u->setPinSalt(QStringLiteral("salt"));
    EXPECT_FALSE(u->hasPin());
    u->setPinHash(QStringLiteral("x"));
    EXPECT_TRUE(u->hasPin());
    EXPECT_FALSE(u->id().isNull());
    EXPECT_EQ(store->count<User>(), 0);   // made, not inserted
}

TEST_F(RecordsInit, StockMovementCopiesTheItemWithoutInsertingItself) {
    auto* p = store->create<Product>(QStringLiteral("Shirt"));
    store->insert(p);
    auto* v = store->create<ProductVariant>(QStringLiteral("SH-R-L"), QStringList{"Red", "L"}, qint64(2));
    // Linking to a product that is in the store brings the variant in too, without an insert call.
    v->setProduct(p);
    ASSERT_TRUE(v->isLive());
    auto* m = store->create<StockMovement>(v, MovementType::received, -1.25, 3.5, QStringLiteral("Ama"));
    EXPECT_EQ(m->state(), State::New);
    // Unlike the variant above, the movement stays out although it points at a live record; it
    // needs its own insert.
    EXPECT_EQ(store->count<StockMovement>(), 0);
    EXPECT_EQ(m->variant(), v);
    store->insert(m);
    EXPECT_EQ(store->count<StockMovement>(), 1);
    EXPECT_EQ(m->productID(), p->id());
    EXPECT_EQ(m->productName(), "Shirt");
    EXPECT_EQ(m->variantLabel(), "Red / L");
    EXPECT_EQ(m->sku(), "SH-R-L");
    EXPECT_EQ(m->typeRaw(), "received");
    EXPECT_EQ(m->quantityChange(), -1.25);
    EXPECT_EQ(m->quantityBefore(), 3.5);
    // Before plus change: 3.5 - 1.25 = 2.25.
    EXPECT_EQ(m->quantityAfter(), 2.25);
    EXPECT_EQ(m->userName(), "Ama");
    EXPECT_FALSE(m->adjustmentReasonRaw().has_value());
    EXPECT_TRUE(m->reviewedBy().isEmpty());
    EXPECT_FALSE(m->reviewedAt().has_value());
    EXPECT_FALSE(m->isSample());
    // The movement is a record of a change and does not apply it, so the variant's stock is
    // untouched.
    EXPECT_EQ(v->quantityOnHand(), 0);
}
