/*
 * Checks that saveOrRollBack applies a change to a Store and saves it as one unit. The fixture
 * saves a single category, Drinks, as the state a rollback must return to. One test reopens the
 * store to prove the save; the other fails inside the change, then inside the save, and expects
 * the same untouched state.
 */
#include "services/Saving.h"

#include "models/Models.h"
#include "utilities/AppError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vl;

namespace {

class SavingTest : public ::testing::Test {
protected:
    SavingTest() : store(Store::open(dir.file("inventory.store"))) {
        drinks = store->create<Category>(QStringLiteral("Drinks"), false);
        store->insert(drinks);
        store->save();
    }
    Category* add(const QString& name) {
        auto* c = store->create<Category>(name, false);
        store->insert(c);
        return c;
    }

    // Must stay above store: members are built in this order and destroyed in reverse, so the
    // folder outlasts the open store.
    vltest::TempFolder dir;
    std::unique_ptr<Store> store;
    Category* drinks = nullptr;
};

} // namespace

TEST_F(SavingTest, AChangeIsSavedAndItsResultReturned) {
    Category* snacks = saveOrRollBack(*store, [&] {
        drinks->setName(QStringLiteral("Beverages"));
        return add(QStringLiteral("Snacks"));
    });
    EXPECT_EQ(snacks->name(), "Snacks");
    EXPECT_FALSE(store->hasChanges());
    // With the first store closed, the names below come from the file, not from objects in memory.
    store.reset();
    std::unique_ptr<Store> reopened = Store::open(dir.file("inventory.store"));
    QStringList names;
    for (const Category* c : reopened->fetch<Category>()) names << c->name();
    names.sort();
    EXPECT_EQ(names, (QStringList{"Beverages", "Snacks"}));
}

TEST_F(SavingTest, AnyFailureRollsEverythingBackAndIsThrownOn) {
    struct Case {
        const char* what;
        bool failSave;
    };
    // Both cases share one fixture, so the second starts clean only if the first was fully rolled
    // back.
    for (const Case c : {Case{"the change throws part-way", false}, Case{"the save fails", true}}) {
        SCOPED_TRACE(c.what);
        if (c.failSave) store->setFailStatement([] { return true; });
        EXPECT_THROW(saveOrRollBack(*store,
                                    [&] {
                                        drinks->setName(QStringLiteral("Beverages"));
                                        add(QStringLiteral("Snacks"));
                                        // Thrown after the rename and the insert, so both have to
                                        // be undone.
                                        if (!c.failSave) throw AppError(QStringLiteral("Refused."));
                                    }),
                     AppError);
        store->setFailStatement({});
        EXPECT_FALSE(store->hasChanges());
        EXPECT_EQ(drinks->name(), "Drinks");
        EXPECT_EQ(store->count<Category>(), 1);
    }
}
