// The suppliers' writes: the checks in order, the right asked on every write, the refusal to delete a
// supplier that products name, and nothing left pending after a failed save.
#include "support/ShopFixture.h"

#include "models/Models.h"
#include "services/SupplierService.h"

#include <gtest/gtest.h>

using namespace vl;

namespace {

class SupplierServiceTest : public vltest::ShopTest {
protected:
    // The base class is built before these members, so makeUser and the store are ready when the
    // initialisers run.
    SupplierServiceTest() : admin(makeUser("Ama Owner", "admin")), clerk(makeUser("Kofi Clerk", "clerk")), suppliers(*store) {}
    User* admin;
    User* clerk;
    SupplierService suppliers;
};

TEST_F(SupplierServiceTest, ChecksComeInOrderAndArchivedNamesCount) {
    Supplier* accra = suppliers.add("Accra Foods", admin);
    Supplier* old = suppliers.add("Bolga Crafts", admin);
    // Archived, yet its name must still count as taken in the second case below.
    suppliers.setArchived(old, true, admin);
    // An empty error means the edit is accepted. The bad email in the first two rows shows that
    // the name is checked first. "a@b" lacks the dot and "a.b" the @, "accra foods" is the edited
    // supplier's own name in another case, and a blank email is allowed.
    const struct {
        QString name, email, error;
    } cases[] = {
        {" \n ", "bad", "Enter the supplier's name."},
        {" bolga CRAFTS ", "bad", "Another supplier is already called \"bolga CRAFTS\"."},
        {"Accra", "a@b", "That email address doesn't look right."},
        {"Accra", "a.b", "That email address doesn't look right."},
        {"accra foods", "a@b.c", ""},
        {"Accra", "  ", ""},
    };
    for (const auto& c : cases) {
        SupplierEdit edit;
        edit.name = c.name;
        edit.email = c.email;
        QString error;
        try {
            // The supplier being edited is passed along so that its own name isn't taken for a
            // duplicate.
            suppliers.validate(accra, edit);
        } catch (const AppError& e) {
            error = e.message();
        }
        EXPECT_EQ(error, c.error) << c.name.toStdString();
    }
}

TEST_F(SupplierServiceTest, EveryWriteAsksForTheRight) {
    Supplier* accra = suppliers.add("Accra Foods", admin);
    const QString refused = SupplierError::notAllowed().message();
    // Each write is wrapped in a function so that one loop can demand the same refusal from all of
    // them; the last has no user at all instead of a clerk.
    const std::function<void()> writes[] = {
        [&] { suppliers.add("Tema", clerk); },
        [&] { suppliers.save(accra, SupplierEdit{"Renamed", {}, {}, {}, {}, {}, 3}, clerk); },
        [&] { suppliers.setArchived(accra, true, clerk); },
        [&] { suppliers.remove(accra, nullptr); },
    };
    for (const auto& write : writes) {
        try {
            write();
            ADD_FAILURE() << "allowed";
        } catch (const SupplierError& e) {
            EXPECT_EQ(e.message(), refused);
        }
    }
    EXPECT_EQ(accra->name(), "Accra Foods");
    EXPECT_FALSE(accra->isArchived());
    // Still one supplier: "Tema" was not added and Accra Foods was not removed.
    EXPECT_EQ(store->count<Supplier>(), 1);
    EXPECT_FALSE(store->hasChanges());
}

TEST_F(SupplierServiceTest, ASupplierThatProductsNameIsNotDeleted) {
    Supplier* accra = suppliers.add("Accra Foods", admin);
    Product* milo = makeProduct("Milo");
    milo->setSupplier(accra);
    // An archived product still counts as naming its supplier, so it blocks the deletion too.
    milo->setIsArchived(true);
    store->save();
    EXPECT_THROW(suppliers.remove(accra, admin), SupplierError);
    EXPECT_TRUE(accra->isLive());
    EXPECT_EQ(milo->supplier(), accra);
}

TEST_F(SupplierServiceTest, AFailedSaveLeavesNothingPending) {
    Supplier* accra = suppliers.add("Accra Foods", admin);
    // Taken after the add, so whatever that logged is in the baseline and only entries left by the
    // failed writes could change the number.
    const int entries = store->count<ActivityEntry>();
    // Answers true every time, so both writes below fail when they save.
    store->setFailStatement([] { return true; });
    EXPECT_THROW(suppliers.save(accra, SupplierEdit{"Renamed", {}, {}, {}, {}, {}, 3}, admin), StoreError);
    EXPECT_THROW(suppliers.setArchived(accra, true, admin), StoreError);
    // Taken off before the checks, so that the hook can't interfere with their reads.
    store->setFailStatement({});
    EXPECT_EQ(accra->name(), "Accra Foods");
    EXPECT_FALSE(accra->isArchived());
    // The value from before the edit, which asked for 3.
    EXPECT_EQ(accra->leadTimeDays(), 7);
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(store->count<ActivityEntry>(), entries);
}

} // namespace
