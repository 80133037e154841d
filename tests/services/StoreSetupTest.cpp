/*
 * Checks that setting up a store writes its first records all together or not at all. A test works
 * on a store file in its own temporary folder, calls the setup, then reads back records, pending
 * changes and the record counts. Where it matters that data reached the disk, the store is closed
 * and opened again before the reads. Failures are provoked with refused input, a second setup, a
 * statement made to fail, and a seeding callback that throws.
 */
#include "services/StoreSetup.h"

#include "models/Models.h"
#include "services/AuthService.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vl;

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the global namespace,
// where QString lives; failed comparisons then show readable text.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Members are destroyed in reverse order, so the store goes before the folder object that holds
// its file.
class StoreSetupTest : public ::testing::Test {
protected:
    void SetUp() override { store = Store::open(path()); }
    QString path() const { return dir.file("inventory.store"); }

    // Every record type the setup writes, counted.
    std::vector<int> counts() {
        // The order is settings, users, taxes, tax groups, activity entries; a finished setup
        // therefore reads {1, 1, 3, 2, 1}.
        return {store->count<AppSettings>(), store->count<User>(), store->count<Tax>(), store->count<TaxGroup>(),
                store->count<ActivityEntry>()};
    }

    vltest::TempFolder dir;
    std::unique_ptr<Store> store;
};

} // namespace

TEST_F(StoreSetupTest, SetsUpAnEmptyStore) {
    User* admin = StoreSetup::create(*store, "  Corner Mart  ", "  Owner  ", "  Owner.A  ", "secret 1");
    EXPECT_FALSE(store->hasChanges());
    // Copied out now, because the record is looked up again through another Store object once this
    // one is gone.
    const QUuid adminId = admin->id();

    // Everything is in the file, not only in memory.
    store.reset();
    // The reset above must come first: in a plain assignment the new store would be opened while
    // the old one still had the file.
    store = Store::open(path());
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 3, 2, 1}));

    User* user = store->byId<User>(adminId);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->name(), "Owner");
    // "  Owner.A  " is trimmed and lower-cased, while the name "  Owner  " is only trimmed.
    EXPECT_EQ(user->username(), "owner.a");
    EXPECT_EQ(user->roleRaw(), "admin");
    EXPECT_TRUE(user->isActive());
    EXPECT_TRUE(user->pinHash().isEmpty());
    EXPECT_EQ(user->passwordIterations(), 120000);
    AuthService auth(*store);
    // Compares pointers, so the login must hand back the same object that byId gave for this
    // store.
    EXPECT_EQ(auth.login("owner.a", "secret 1"), user);   // the password is kept exactly as typed

    AppSettings* settings = store->first<AppSettings>();
    EXPECT_EQ(settings->businessName(), "Corner Mart");

    const auto groups = store->fetch<TaxGroup>({}, {ascending<TaxGroup>(TaxGroup::F::sortOrder)});
    // Fatal on purpose: the indexing below would run past the end of a shorter list.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->name(), "Standard (VAT + levies)");
    EXPECT_EQ(groups[1]->name(), "Exempt");
    EXPECT_EQ(groups[1]->sortOrder(), 1);
    QStringList standardTaxes;
    for (const Tax* t : groups[0]->taxes()) standardTaxes << t->name();
    // A list comparison, so the order of the group's taxes counts as well as their names.
    EXPECT_EQ(standardTaxes, QStringList({"NHIL", "GETFund", "VAT"}));
    EXPECT_TRUE(groups[1]->taxes().empty());
    const auto taxes = store->fetch<Tax>({}, {ascending<Tax>(Tax::F::sortOrder)});
    ASSERT_EQ(taxes.size(), 3u);
    const std::vector<std::tuple<QString, double, qint64>> expected = {
        {"NHIL", 0.025, 0}, {"GETFund", 0.025, 1}, {"VAT", 0.15, 2}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(taxes[i]->name(), std::get<0>(expected[i]));
        // Exact equality of doubles: the rate must come back from the file as the very value
        // written here, with no rounding.
        EXPECT_EQ(taxes[i]->rate(), std::get<1>(expected[i]));
        EXPECT_EQ(taxes[i]->sortOrder(), std::get<2>(expected[i]));
    }
    EXPECT_EQ(settings->defaultTaxGroupID(), groups[0]->id());

    const ActivityEntry* entry = store->first<ActivityEntry>();
    EXPECT_EQ(entry->kindRaw(), "settings");
    EXPECT_EQ(entry->summary(), "Set up Corner Mart");
    EXPECT_EQ(entry->details(), "Admin login owner.a created");
    EXPECT_EQ(entry->userName(), "Owner");
}

// All cases share one store, so anything a refused setup left behind would also show up in the
// counts of the cases after it.
TEST_F(StoreSetupTest, RefusalsWriteNothing) {
    struct Case {
        const char* what;
        QString business, name, username, password;
        QString sentence;
    };
    const std::vector<Case> cases = {
        // The business name is looked at before the admin's fields.
        {"blank business", " \n ", "", "", "", "Enter the business name."},
        {"no admin name", "Shop", "  ", "owner", "secret1", "Enter the person's name."},
        {"bad username", "Shop", "Owner", "owner a", "secret1",
         "A username is letters, numbers, dots, dashes or underscores, with no spaces."},
        {"short password", "Shop", "Owner", "owner", "12345", "A password needs at least 6 characters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            StoreSetup::create(*store, c.business, c.name, c.username, c.password);
            // Non-fatal, so an accepted case is reported and the remaining ones still run.
            ADD_FAILURE() << "accepted";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), c.sentence);
        }
        EXPECT_FALSE(store->hasChanges());
        EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0, 0, 0}));
    }
}

TEST_F(StoreSetupTest, AStoreWithAUserIsNotSetUpAgain) {
    StoreSetup::create(*store, "Shop", "Owner", "owner", "secret1");
    try {
        // The username differs from the first one, so the refusal can't come from a name clash; it
        // rests on a user being there at all.
        StoreSetup::create(*store, "Other Shop", "Intruder", "intruder", "secret1");
        ADD_FAILURE() << "accepted";
    } catch (const StoreSetupError& e) {
        EXPECT_EQ(e.kind(), StoreSetupError::Kind::alreadySetUp);
        EXPECT_EQ(e.message(), "This store is already set up. Sign in with an existing account.");
    }
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 3, 2, 1}));
    EXPECT_EQ(store->first<AppSettings>()->businessName(), "Shop");
}

TEST_F(StoreSetupTest, AFailedSaveRollsEverythingBack) {
    // The lambda keeps its own count and answers true on its third call alone: calls 1 and 2 give
    // false, 3 gives true, 4 gives false again. The failure thus comes after earlier statements
    // were let through.
    store->setFailStatement([n = 0]() mutable { return ++n == 3; });
    EXPECT_THROW(StoreSetup::create(*store, "Shop", "Owner", "owner", "secret1"), StoreError);
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0, 0, 0}));

    // The user can simply try again.
    store->setFailStatement({});
    StoreSetup::create(*store, "Shop", "Owner", "owner", "secret1");
    store.reset();
    store = Store::open(path());
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 3, 2, 1}));
}

TEST_F(StoreSetupTest, ReusesTheSettingsRecord) {
    auto* settings = store->create<AppSettings>();
    settings->setPhone("030 000 0000");
    store->insert(settings);
    store->save();
    StoreSetup::create(*store, "Shop", "Owner", "owner", "secret1");
    EXPECT_EQ(store->count<AppSettings>(), 1);
    // Read through the pointer made before the setup: the setup must fill in this record, leaving
    // fields it isn't given, such as the phone, alone.
    EXPECT_EQ(settings->businessName(), "Shop");
    EXPECT_EQ(settings->phone(), "030 000 0000");
}

TEST_F(StoreSetupTest, SampleDataRunsAfterTheSavedSetup) {
    User* seenBy = nullptr;
    AppSettings* seenSettings = nullptr;
    // Stands in for the sample data step: it notes what it was handed, leaves a category pending
    // and then throws, so there is something to undo.
    auto seed = [&](Store& s, AppSettings* settings, const User* by, const QDateTime&) {
        seenBy = const_cast<User*>(by);
        seenSettings = settings;
        EXPECT_FALSE(s.hasChanges());   // the setup is already saved
        auto* c = s.create<Category>();
        c->setName("Sample");
        s.insert(c);
        throw AppError("The sample shop couldn't be added.");
    };
    // The seeding error reaches the caller even though the setup itself is saved and stays valid.
    EXPECT_THROW(StoreSetup::create(*store, "Shop", "Owner", "owner", "secret1", seed), AppError);
    ASSERT_NE(seenBy, nullptr);
    EXPECT_EQ(seenBy->username(), "owner");
    EXPECT_EQ(seenSettings, store->first<AppSettings>());
    // The failed sample data is gone; the setup stays.
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(store->count<Category>(), 0);
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 3, 2, 1}));
}

TEST_F(StoreSetupTest, DefaultTaxesAreMadeOnlyWithoutAnyGroup) {
    auto* settings = store->create<AppSettings>();
    store->insert(settings);
    // Taxes without a group: the defaults are made anew, old ones with the same names kept.
    auto* oldVat = store->create<Tax>();
    oldVat->setName("VAT");
    oldVat->setRate(0.125);
    store->insert(oldVat);
    TaxSetup::ensureDefaults(*store, settings);
    // The old VAT plus the three defaults: 1 + 3 = 4.
    EXPECT_EQ(store->count<Tax>(), 4);
    EXPECT_EQ(store->count<TaxGroup>(), 2);
    TaxGroup* standard = store->first<TaxGroup>(Filter<TaxGroup>::eq(TaxGroup::F::sortOrder, 0));
    EXPECT_EQ(settings->defaultTaxGroupID(), standard->id());
    EXPECT_EQ(standard->taxes().size(), 3u);

    // Once a group exists nothing is added or pointed elsewhere, even after the user edits the defaults.
    settings->setDefaultTaxGroupID(std::nullopt);
    // Leaves only the exempt group. That is still a group, so the next call must stop there; had
    // it run again there would be 7 taxes and 3 groups.
    store->remove(standard);
    TaxSetup::ensureDefaults(*store, settings);
    EXPECT_EQ(store->count<Tax>(), 4);
    EXPECT_EQ(store->count<TaxGroup>(), 1);
    EXPECT_FALSE(settings->defaultTaxGroupID().has_value());
}
