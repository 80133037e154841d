/*
 * Checks the writes of the list service against a real store: who may make them, what they change,
 * what they log and what remains after a refusal or a failed save. The fixture saves a manager, a
 * clerk and one category holding one product, and each test starts from a fresh copy of these.
 * Tests call the service with a user, then read the store, the fixture's own objects and the log
 * turned into text.
 */
#include "services/ListService.h"

#include "models/Models.h"
#include "support/ShopFixture.h"

#include <gtest/gtest.h>

using namespace vl;

namespace {

class ListServiceTest : public vltest::ShopTest {
protected:
    ListServiceTest() : lists(*store) {
        manager = makeUser("Esi Owusu", "manager");
        clerk = makeUser("Kofi Boateng", "clerk");
        drinks = makeCategory("Drinks");
        cola = makeProduct("Cola");
        cola->setCategory(drinks);
        // With the setup saved, any pending change a test finds later comes from the service.
        store->save();
    }
    // One text per entry in the order the store returns them; empty details show as two spaces
    // between the bars.
    QStringList log() {
        QStringList lines;
        for (const ActivityEntry* e : store->fetch<ActivityEntry>())
            lines << e->kindRaw() + " | " + e->summary() + " | " + e->details() + " | " + e->userName();
        return lines;
    }

    ListService lists;
    User* manager = nullptr;
    User* clerk = nullptr;
    Category* drinks = nullptr;
    Product* cola = nullptr;
};

} // namespace

TEST_F(ListServiceTest, EachWriteIsLoggedAndSavedAtOnce) {
    const QUuid shelf = lists.add(ListKind::location, "Shelf A3", manager);
    const QUuid kente = lists.add(ListKind::supplier, "Kente Ltd", manager);
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(store->first<StorageLocation>(Filter<StorageLocation>::eq(StorageLocation::F::id, shelf))->name(), "Shelf A3");
    EXPECT_EQ(store->first<Supplier>(Filter<Supplier>::eq(Supplier::F::id, kente))->name(), "Kente Ltd");

    EXPECT_TRUE(lists.rename(ListKind::category, drinks->id(), "Beverages", manager));
    EXPECT_EQ(drinks->name(), "Beverages");
    // Cola is the one product in the category, which matches the 1 passed here and the count in
    // the log line.
    EXPECT_TRUE(lists.remove(ListKind::category, drinks->id(), 1, manager));
    // The pointer is still used after the removal, here for its state and below for its id.
    EXPECT_FALSE(drinks->isLive());
    EXPECT_EQ(cola->category(), nullptr);
    EXPECT_FALSE(store->hasChanges());

    // An entry gone meanwhile changes nothing and logs nothing.
    EXPECT_FALSE(lists.rename(ListKind::category, drinks->id(), "Juice", manager));
    EXPECT_FALSE(lists.remove(ListKind::category, drinks->id(), 0, manager));

    // Four entries for four writes that went through; the two calls on the missing category add
    // none.
    EXPECT_EQ(log(), (QStringList{"list | Added location Shelf A3 |  | Esi Owusu",
                                  "supplier | Added supplier Kente Ltd | Add contact details in Suppliers. | Esi Owusu",
                                  "list | Renamed category Drinks to Beverages |  | Esi Owusu",
                                  "list | Deleted category Beverages | 1 product(s) no longer have a category | Esi Owusu"}));
}

TEST_F(ListServiceTest, RefusedOrFailedWritesLeaveNothingPending) {
    struct Case {
        const char* what;
        const User* by;
        const char* sentence;   // empty: the store's own sentence
    };
    // The manager passes the permission check, so in the last case the error has to come from the
    // store.
    const Case cases[] = {
        {"a clerk", clerk, "Only an admin or manager can change categories and locations."},
        {"nobody signed in", nullptr, "Only an admin or manager can change categories and locations."},
        {"a failing save", manager, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool failSave = !*c.sentence;
        // Returning true makes a statement fail, and this does so for every one.
        if (failSave) store->setFailStatement([] { return true; });
        for (const auto& write : std::vector<std::function<void()>>{
                 [&] { lists.add(ListKind::category, "Snacks", c.by); },
                 [&] { lists.rename(ListKind::category, drinks->id(), "Beverages", c.by); },
                 [&] { lists.remove(ListKind::category, drinks->id(), 1, c.by); }}) {
            try {
                write();
                // Reached only if the write threw nothing; the failure is not fatal, so the other
                // writes are still tried.
                ADD_FAILURE() << "not refused";
            } catch (const AppError& e) {
                if (!failSave) EXPECT_EQ(e.message(), c.sentence);
                else EXPECT_FALSE(e.message().isEmpty());
            }
            // Checked after each write, so that a change left by one cannot be put down to
            // another.
            EXPECT_FALSE(store->hasChanges());
        }
        store->setFailStatement({});
        EXPECT_EQ(drinks->name(), "Drinks");
        EXPECT_EQ(cola->category(), drinks);
        // Only Drinks; a Snacks that slipped through would make it 2.
        EXPECT_EQ(store->count<Category>(), 1);
        EXPECT_TRUE(log().isEmpty());
    }
    // Suppliers have a refusal sentence of their own, so they stand outside the table.
    try {
        lists.add(ListKind::supplier, "Kente Ltd", clerk);
        ADD_FAILURE() << "not refused";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Only an admin or manager can change suppliers.");
    }
}
