// The training store on two stores in a temporary folder: the first fill, the login sync of later
// preparations, the reset, and the two refusals that leave every file as it was.
#include "services/TrainingStore.h"

#include "models/Models.h"
#include "models/Store.h"
#include "services/AuthService.h"
#include "services/StoreSetup.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vl;

// In the global namespace so that GoogleTest finds it through QString and prints text in failure
// messages.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// A fixed time handed to the preparation; the seeder checks that it arrives unchanged.
const QDateTime kNow(QDate(2025, 1, 31), QTime(14, 5));
// Every permission bit for group and others. Masking a file's permissions with it must give
// nothing if only the owner may use the file.
constexpr auto kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                         QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// Main and training store lie in separate folders, so the training folder's own permissions can be
// checked. Tests keep each store in a scope or reset it, which closes it before the next step
// opens or removes the same file.
class TrainingStoreTest : public ::testing::Test {
protected:
    QString mainPath() const { return dir.file("Store/inventory.store"); }
    QString trainingPath() const { return dir.file("Training/training.store"); }

    // The main store, set up with its admin and a manager who has a PIN.
    void setUpMain(const QString& business = QStringLiteral("Corner Mart")) {
        auto main = Store::open(mainPath());
        StoreSetup::create(*main, business, "Ama Owner", "owner", "secret1");
        User* manager = main->create<User>(QStringLiteral("Kwame Manager"), QStringLiteral("kwame"), UserRole::manager);
        AuthService::setPassword(QStringLiteral("secret2"), manager);
        // Fixed texts, not real hashes: the tests compare them field by field and never sign in
        // with this PIN.
        manager->setPinHash(QStringLiteral("pinhash"));
        manager->setPinSalt(QStringLiteral("pinsalt"));
        main->insert(manager);
        main->save();
    }
    // Runs the preparation and records what the seeder was asked.
    std::unique_ptr<Store> prepare(bool reset = false) {
        return TrainingStore::prepare(mainPath(), trainingPath(), reset, kNow,
                                      [this](Store& store, AppSettings* settings, const User* by, const QDateTime& now) {
                                          seeded.push_back(by ? by->name() : QStringLiteral("nobody"));
                                          EXPECT_EQ(now, kNow);
                                          EXPECT_EQ(settings, store.first<AppSettings>());
                                          store.insert(store.create<Category>(QStringLiteral("Sample"), true));
                                          store.save();
                                      });
    }
    // Gives null when there is no such login; tests that don't check first rely on the login being
    // there.
    User* trainingUser(Store& training, const QString& username) {
        return training.first<User>(Filter<User>::eq(User::F::username, username));
    }

    vltest::TempFolder dir;
    std::vector<QString> seeded;
};

TEST_F(TrainingStoreTest, TheFirstFillCopiesLoginsAndBusinessAndSeedsTheSampleShop) {
    setUpMain();
    // The lambda closes the file before the preparation starts. If the file couldn't be read the
    // result is empty, and the comparison at the end fails.
    const QByteArray mainBefore = [&] {
        QFile f(mainPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    auto training = prepare();

    AppSettings* settings = training->first<AppSettings>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->businessName(), "Corner Mart (Training)");
    EXPECT_EQ(settings->receiptFooter(), "TRAINING STORE — practice receipt, not a real sale.");
    EXPECT_FALSE(settings->autoBackupOnQuit());
    EXPECT_EQ(training->count<Tax>(), 3);
    EXPECT_EQ(training->count<TaxGroup>(), 2);
    EXPECT_TRUE(settings->defaultTaxGroupID().has_value());

    // The logins sign in as before: hashes, salts, PIN and role copied.
    auto main = Store::open(mainPath(), Store::Options{true, {}});
    // The admin and the manager from setUpMain. Without this check an empty training store could
    // slip past some of the comparisons.
    ASSERT_EQ(training->count<User>(), 2);
    for (User* original : main->fetch<User>()) {
        User* copy = trainingUser(*training, original->username());
        ASSERT_NE(copy, nullptr) << original->username().toStdString();
        // The copies are records of their own, which is why they are matched by username and not
        // by id.
        EXPECT_NE(copy->id(), original->id());
        EXPECT_EQ(copy->name(), original->name());
        EXPECT_EQ(copy->passwordHash(), original->passwordHash());
        EXPECT_EQ(copy->passwordSalt(), original->passwordSalt());
        EXPECT_EQ(copy->passwordIterations(), original->passwordIterations());
        EXPECT_EQ(copy->roleRaw(), original->roleRaw());
        EXPECT_EQ(copy->pinHash(), original->pinHash());
        EXPECT_EQ(copy->pinSalt(), original->pinSalt());
    }
    // Signing in with the main store's password works only if hash, salt and iteration count were
    // copied together.
    EXPECT_NO_THROW(AuthService(*training).login("kwame", "secret2"));

    const auto entries = training->fetch<ActivityEntry>(Filter<ActivityEntry>::eq(ActivityEntry::F::kindRaw, QStringLiteral("training")));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front()->summary(), "Training store created");
    // Names the main store's business as it is, without the "(Training)" that the copied settings
    // carry.
    EXPECT_EQ(entries.front()->details(), "Sample data and 2 login(s) copied from Corner Mart");
    EXPECT_EQ(entries.front()->userName(), "Ama Owner");
    EXPECT_EQ(seeded, std::vector<QString>{"Ama Owner"});
    EXPECT_FALSE(training->hasChanges());

    // The main store was only read, and the training files are private.
    main.reset();
    // Read after the main store opened above is closed, so the comparison covers that opening as
    // well as the preparation.
    QFile f(mainPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), mainBefore);
    EXPECT_EQ(QFile::permissions(dir.file("Training")) & kOthers, QFileDevice::Permissions());
    EXPECT_EQ(QFile::permissions(trainingPath()) & kOthers, QFileDevice::Permissions());
}

TEST_F(TrainingStoreTest, WithoutSettingsOrAnActiveAdminItIsSampleMartBySystem) {
    {
        auto main = Store::open(mainPath());
        User* admin = main->create<User>(QStringLiteral("Old Admin"), QStringLiteral("old"), UserRole::admin);
        // The only admin is inactive and the other login is a clerk, so nobody qualifies as the
        // acting user: the seeder gets null and the entry is signed "System".
        admin->setIsActive(false);
        main->insert(admin);
        main->insert(main->create<User>(QStringLiteral("Abena Clerk"), QStringLiteral("abena"), UserRole::clerk));
        main->save();
    }
    auto training = prepare();
    EXPECT_EQ(training->first<AppSettings>()->businessName(), "Sample Mart (Training)");
    const auto entry = training->first<ActivityEntry>(Filter<ActivityEntry>::eq(ActivityEntry::F::summary, QStringLiteral("Training store created")));
    ASSERT_NE(entry, nullptr);
    // Ends in a space because the main store has no business name; the fallback "Sample Mart" goes
    // into the settings but not into this text.
    EXPECT_EQ(entry->details(), "Sample data and 2 login(s) copied from ");
    EXPECT_EQ(entry->userName(), "System");
    EXPECT_EQ(seeded, std::vector<QString>{"nobody"});
    // Inactive logins are copied too, and stay inactive.
    EXPECT_FALSE(trainingUser(*training, "old")->isActive());
}

TEST_F(TrainingStoreTest, TheEarlierOfTwoActiveAdminsActs) {
    setUpMain();
    {
        auto main = Store::open(mainPath());
        User* second = main->create<User>(QStringLiteral("Second Admin"), QStringLiteral("second"), UserRole::admin);
        // Both admins are active, so the choice between them rests on which was made first.
        main->insert(second);
        main->save();
    }
    prepare();
    EXPECT_EQ(seeded, std::vector<QString>{"Ama Owner"});
}

// Changes both stores between two preparations, then checks which side wins: the main store for
// names, passwords and active state, the training store for its practice records, settings and the
// letter case of usernames.
TEST_F(TrainingStoreTest, LaterPreparationsSyncTheLoginsAndKeepThePractice) {
    setUpMain();
    {
        auto training = prepare();
        // Practice: a record, a changed setting, and a training login whose username differs in case.
        training->insert(training->create<Category>(QStringLiteral("Practice"), false));
        training->first<AppSettings>()->setPhone(QStringLiteral("030 000 0000"));
        // The main store keeps "kwame", so the next sync has to match usernames without regard to
        // case.
        trainingUser(*training, "kwame")->setUsername(QStringLiteral("KWAME"));
        training->save();
    }
    {
        auto main = Store::open(mainPath());
        User* owner = main->first<User>(Filter<User>::eq(User::F::username, QStringLiteral("owner")));
        owner->setName(QStringLiteral("Ama Mensah"));
        AuthService::setPassword(QStringLiteral("changed1"), owner);
        User* manager = main->first<User>(Filter<User>::eq(User::F::username, QStringLiteral("kwame")));
        manager->setIsActive(false);
        main->insert(main->create<User>(QStringLiteral("Efua New"), QStringLiteral("efua"), UserRole::clerk));
        main->save();
    }
    // A login deleted from the main store since.
    {
        auto training = Store::open(trainingPath());
        // Put straight into the training store, so it looks like a copy whose original no longer
        // exists.
        training->insert(training->create<User>(QStringLiteral("Gone Person"), QStringLiteral("gone"), UserRole::clerk));
        training->save();
    }
    auto training = prepare();
    EXPECT_EQ(seeded.size(), 1u);  // seeded once, at the first fill
    EXPECT_EQ(training->count<ActivityEntry>(Filter<ActivityEntry>::eq(ActivityEntry::F::summary, QStringLiteral("Training store created"))), 1);
    EXPECT_EQ(training->count<Category>(Filter<Category>::eq(Category::F::name, QStringLiteral("Practice"))), 1);
    EXPECT_EQ(training->first<AppSettings>()->phone(), "030 000 0000");

    // Owner, KWAME, efua and gone. A case-sensitive match would have added a second kwame and made
    // it 5.
    EXPECT_EQ(training->count<User>(), 4);
    EXPECT_EQ(trainingUser(*training, "owner")->name(), "Ama Mensah");
    EXPECT_NO_THROW(AuthService(*training).login("owner", "changed1"));
    User* kwame = trainingUser(*training, "KWAME");
    ASSERT_NE(kwame, nullptr);  // kept its own letter case
    EXPECT_FALSE(kwame->isActive());
    EXPECT_TRUE(trainingUser(*training, "efua")->isActive());
    // A login missing from the main store is switched off, not deleted.
    EXPECT_FALSE(trainingUser(*training, "gone")->isActive());
}

// The first training store is closed at the end of its scope, before the reset replaces its files.
// Seeding then runs a second time, and the practice category is gone.
TEST_F(TrainingStoreTest, AResetRebuildsTheStore) {
    setUpMain();
    {
        auto training = prepare();
        training->insert(training->create<Category>(QStringLiteral("Practice"), false));
        training->save();
    }
    auto training = prepare(true);
    EXPECT_EQ(seeded.size(), 2u);
    EXPECT_EQ(training->count<Category>(Filter<Category>::eq(Category::F::name, QStringLiteral("Practice"))), 0);
    EXPECT_EQ(training->first<AppSettings>()->businessName(), "Corner Mart (Training)");
    // Closes the store before its files are removed.
    training.reset();
    // Removing files that are not there is no failure.
    TrainingStore::removeFiles(trainingPath());
    TrainingStore::removeFiles(trainingPath());
    EXPECT_FALSE(QFileInfo::exists(trainingPath()));
}

// Covers two interrupted fills: one whose seeding throws, which must leave the store empty, and
// one where settings, taxes and logins were already saved but the sample shop and the entry are
// missing, which must be completed without doubling anything.
TEST_F(TrainingStoreTest, AFirstFillCutShortIsCompletedByTheNextPreparation) {
    setUpMain();
    const auto createdEntries = [&](Store& training) {
        return training.count<ActivityEntry>(Filter<ActivityEntry>::eq(ActivityEntry::F::summary, QStringLiteral("Training store created")));
    };
    // The seeding fails: nothing of the fill is saved, so the next preparation fills it as new.
    EXPECT_THROW(TrainingStore::prepare(mainPath(), trainingPath(), false, kNow,
                                        [](Store&, AppSettings*, const User*, const QDateTime&) { throw AppError("disk full"); }),
                 AppError);
    {
        auto left = Store::open(trainingPath());
        EXPECT_EQ(left->count<AppSettings>(), 0);
        EXPECT_EQ(left->count<User>(), 0);
        EXPECT_EQ(left->count<Tax>(), 0);
    }
    {
        auto training = prepare();
        EXPECT_EQ(seeded.size(), 1u);
        EXPECT_EQ(createdEntries(*training), 1);
        EXPECT_EQ(training->first<AppSettings>()->businessName(), "Corner Mart (Training)");
    }

    // What an earlier version's fill left when it was killed between its two saves: settings, taxes and
    // logins, no sample shop and no entry. The next preparation completes it and keeps the settings.
    TrainingStore::removeFiles(trainingPath());
    {
        // Rebuilds the half-finished state by hand, with the phone number as a mark that shows
        // whether the settings record survives.
        auto left = Store::open(trainingPath());
        AppSettings* settings = left->create<AppSettings>(QStringLiteral("Corner Mart (Training)"));
        left->insert(settings);
        settings->setPhone(QStringLiteral("030 000 0000"));
        TaxSetup::ensureDefaults(*left, settings);
        auto main = Store::open(mainPath(), Store::Options{true, {}});
        std::vector<TrainingStore::Login> logins;
        for (User* u : main->fetch<User>()) {
            // The fields are filled by position, so this order must follow the declaration of
            // Login.
            logins.push_back({u->name(), u->username(), u->passwordHash(), u->passwordSalt(), u->passwordIterations(),
                              u->roleRaw(), u->isActive(), u->pinHash(), u->pinSalt()});
        }
        TrainingStore::syncLogins(logins, *left);
        left->save();
    }
    // Drops the run recorded by the first half, so the checks below count only what follows.
    seeded.clear();
    auto training = prepare();
    EXPECT_EQ(seeded, std::vector<QString>{"Ama Owner"});
    EXPECT_EQ(createdEntries(*training), 1);
    EXPECT_EQ(training->count<Category>(Filter<Category>::eq(Category::F::name, QStringLiteral("Sample"))), 1);
    EXPECT_EQ(training->first<AppSettings>()->phone(), "030 000 0000");
    // Still 3 taxes, not 6, and 2 logins, not 4: completing the fill reuses what was there.
    EXPECT_EQ(training->count<Tax>(), 3);
    EXPECT_EQ(training->count<User>(), 2);
    // Complete now: a further preparation seeds nothing.
    training.reset();
    prepare();
    EXPECT_EQ(seeded.size(), 1u);
}

// Checks the rights alone, with no preparation, so it needs just one store to create the users in
// and not the fixture.
TEST(TrainingStoreRightsTest, ManagersOpenOnlyAdminsReset) {
    vltest::TempFolder dir;
    auto store = Store::open(dir.file("inventory.store"));
    const auto user = [&](UserRole role) {
        User* u = store->create<User>(QStringLiteral("Someone"), QStringLiteral("someone"), role);
        store->insert(u);
        return u;
    };
    using K = TrainingStoreError::Kind;
    // An empty column means allowed. A clerk who asks for a reset is refused with
    // notAllowedToOpen, not notAllowedToReset, because the right to open is checked first; only
    // the manager, who may open, gets the reset refusal.
    const struct {
        const char* name;
        const User* by;
        std::optional<K> open, reset;
    } cases[] = {
        {"admin", user(UserRole::admin), {}, {}},
        {"manager", user(UserRole::manager), {}, K::notAllowedToReset},
        {"clerk", user(UserRole::clerk), K::notAllowedToOpen, K::notAllowedToOpen},
        {"nobody", nullptr, K::notAllowedToOpen, K::notAllowedToOpen},
    };
    // Turns the outcome into a value, with no value for "allowed", so both columns can be compared
    // directly.
    const auto refusal = [](const User* by, bool reset) -> std::optional<K> {
        try {
            TrainingStore::checkMayOpen(by, reset);
            return std::nullopt;
        } catch (const TrainingStoreError& e) {
            return e.kind();
        }
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal(c.by, false), c.open) << c.name;
        EXPECT_EQ(refusal(c.by, true), c.reset) << c.name;
    }
    EXPECT_EQ(TrainingStoreError(K::notAllowedToOpen).message(), "Only an admin or manager can open the training store.");
    EXPECT_EQ(TrainingStoreError(K::notAllowedToReset).message(), "Only an admin can reset the training store.");
}

TEST_F(TrainingStoreTest, NoMainStoreOrNoLoginsLeaveEveryFileAsItWas) {
    // Opening a file for writing doesn't create missing folders.
    QDir().mkpath(dir.file("Training"));
    QFile old(trainingPath());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Plain text, not a store, so any attempt to replace or rebuild the file would change these
    // bytes.
    old.write("practice");
    old.close();
    try {
        // Asks for a reset, the case that would discard the old files; the refusal must come
        // before anything is removed.
        prepare(true);
        FAIL() << "prepared without a main store";
    } catch (const TrainingStoreError& e) {
        EXPECT_EQ(e.kind(), TrainingStoreError::Kind::noMainStore);
        EXPECT_EQ(e.message(), "Set up the store first. The training store copies its logins.");
    }
    // The returned store is dropped at once, which leaves a file without users and moves the next
    // attempt on to the second refusal.
    Store::open(mainPath());  // a store without logins
    try {
        prepare(true);
        FAIL() << "prepared without logins";
    } catch (const TrainingStoreError& e) {
        EXPECT_EQ(e.kind(), TrainingStoreError::Kind::noUsers);
        EXPECT_EQ(e.message(), "The store has no logins to copy into the training store.");
    }
    QFile still(trainingPath());
    ASSERT_TRUE(still.open(QIODevice::ReadOnly));
    EXPECT_EQ(still.readAll(), "practice");
    EXPECT_TRUE(seeded.empty());
}

} // namespace
