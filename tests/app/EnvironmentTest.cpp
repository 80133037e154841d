#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "models/Models.h"
#include "models/Store.h"
#include "platform/KeyStore.h"
#include "services/PurchaseOrderService.h"
#include "services/ReorderService.h"
#include "services/SalesService.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace vl;

namespace {

class EnvironmentTest : public ::testing::Test {
protected:
    vltest::TempFolder folder;
    QString path = folder.file("inventory.store");
    std::unique_ptr<Store> store = Store::open(path);
};

TEST_F(EnvironmentTest, SettingsAreMadeOnceOnAnEmptyStoreAndSaved) {
    AppEnvironment env(*store, false);
    AppSettings* first = env.settings();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->businessName(), "");
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(env.settings(), first);
    EXPECT_EQ(store->count<AppSettings>(), 1);

    store.reset();
    auto reopened = Store::open(path);
    EXPECT_EQ(reopened->count<AppSettings>(), 1);
}

TEST_F(EnvironmentTest, ExistingSettingsAreReturnedAsTheyAre) {
    AppSettings* kept = store->create<AppSettings>(QStringLiteral("Corner Mart"));
    store->insert(kept);
    store->save();
    AppEnvironment env(*store, false);
    EXPECT_EQ(env.settings(), kept);
    EXPECT_EQ(store->count<AppSettings>(), 1);
    EXPECT_FALSE(store->hasChanges());
}

TEST_F(EnvironmentTest, AFailedSaveKeepsTheNewRecordPendingForTheNextSave) {
    AppEnvironment env(*store, false);
    bool failing = true;
    store->setFailStatement([&] { return failing; });
    AppSettings* made = env.settings();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(store->hasChanges());
    EXPECT_EQ(env.settings(), made);  // no second record
    failing = false;
    store->save();
    store.reset();
    EXPECT_EQ(Store::open(path)->count<AppSettings>(), 1);
}

TEST_F(EnvironmentTest, AStoreThatCannotBeReadGetsNoSecondSettingsRecord) {
    AppSettings* kept = store->create<AppSettings>(QStringLiteral("Corner Mart"));
    store->insert(kept);
    store->save();
    store.reset();
    store = Store::open(path);  // settings not loaded yet
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "ALTER TABLE \"AppSettings\" RENAME TO \"Gone\"", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    AppEnvironment env(*store, false);
    EXPECT_THROW(env.settings(), StoreError);
    EXPECT_FALSE(store->hasChanges());
}

TEST_F(EnvironmentTest, NoticesNotifyOnlyOnRealChanges) {
    AppEnvironment env(*store, true);
    EXPECT_TRUE(env.isTraining());
    QSignalSpy restored(&env, &AppEnvironment::restoredFromBackupChanged);
    QSignalSpy notice(&env, &AppEnvironment::launchNoticeChanged);
    env.setRestoredFromBackup(false);
    env.setLaunchNotice(std::nullopt);
    EXPECT_EQ(restored.count(), 0);
    EXPECT_EQ(notice.count(), 0);
    env.setRestoredFromBackup(true);
    env.setLaunchNotice(QStringLiteral("Notice"));
    env.setLaunchNotice(QStringLiteral("Notice"));
    EXPECT_EQ(restored.count(), 1);
    EXPECT_EQ(notice.count(), 1);
}

// The permissions of each role, in the order of Permission: A admin, M manager, C clerk and any
// other role text, "-" nobody signed in.
TEST(SessionStoreTest, PermissionTable) {
    struct Row {
        Permission permission;
        bool admin, manager, clerk;
    };
    const Row table[] = {
        {Permission::editProducts, true, true, false},        {Permission::adjustStock, true, true, false},
        {Permission::receiveStock, true, true, true},         {Permission::importExportProducts, true, true, false},
        {Permission::editSuppliers, true, true, false},       {Permission::editLists, true, true, false},
        {Permission::viewActivity, true, true, false},        {Permission::manageUsers, true, false, false},
        {Permission::changeSettings, true, false, false},     {Permission::backUpAndRestore, true, false, false},
        {Permission::recordSales, true, true, true},          {Permission::processReturns, true, true, false},
        {Permission::changePrices, true, true, false},        {Permission::approveBeyondStock, true, true, false},
        {Permission::editCustomers, true, true, false},       {Permission::managePurchasing, true, true, false},
        {Permission::openTrainingStore, true, true, false},   {Permission::reviewUnusualChanges, true, true, false},
        {Permission::useAIAssistant, true, true, false},
    };
    ASSERT_EQ(std::size(table), size_t(kPermissionCount));
    for (size_t i = 0; i < std::size(table); ++i) ASSERT_EQ(int(table[i].permission), int(i));

    vltest::TempFolder folder;
    auto store = Store::open(folder.file("s.store"));
    auto userWithRole = [&](const QString& role) {
        User* u = store->create<User>(QStringLiteral("P"), QStringLiteral("p"), UserRole::clerk);
        u->setRoleRaw(role);
        return u;
    };
    SessionStore session;
    const struct {
        const char* role;
        bool Row::*column;
    } roles[] = {{"admin", &Row::admin}, {"manager", &Row::manager}, {"clerk", &Row::clerk},
                 {"Admin", &Row::clerk}, {"owner", &Row::clerk},     {"", &Row::clerk}};
    for (const auto& r : roles) {
        session.setCurrentUser(userWithRole(r.role));
        for (const Row& row : table) {
            EXPECT_EQ(session.can(row.permission), row.*r.column) << r.role << " " << int(row.permission);
        }
    }
    session.signOut();
    for (const Row& row : table) EXPECT_FALSE(session.can(row.permission)) << int(row.permission);
}

TEST(SessionStoreTest, NotifiesOnAnotherUserAndOnARoleChangeOfTheSignedInOne) {
    vltest::TempFolder folder;
    auto store = Store::open(folder.file("s.store"));
    User* manager = store->create<User>(QStringLiteral("Kofi"), QStringLiteral("kofi"), UserRole::manager);
    store->insert(manager);
    store->save();
    SessionStore session;
    session.watch(store.get());
    QSignalSpy user(&session, &SessionStore::currentUserChanged);
    QSignalSpy rights(&session, &SessionStore::permissionsChanged);
    QSignalSpy edited(&session, &SessionStore::currentUserEdited);

    session.setCurrentUser(manager);
    session.setCurrentUser(manager);
    EXPECT_EQ(user.count(), 1);
    EXPECT_EQ(rights.count(), 1);
    EXPECT_TRUE(session.can(Permission::editProducts));

    manager->setName(QStringLiteral("Kofi A."));
    vltest::processEvents();
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(rights.count(), 1);  // same role

    manager->setRole(UserRole::clerk);
    vltest::processEvents();
    EXPECT_EQ(rights.count(), 2);
    EXPECT_FALSE(session.can(Permission::editProducts));
    EXPECT_EQ(user.count(), 1);  // still the same person

    session.signOut();
    session.signOut();
    EXPECT_EQ(user.count(), 2);
}

} // namespace

TEST(EnvironmentServicesTest, SalesAreRecordedOnTheEnvironmentsStore) {
    vltest::TempFolder folder;
    auto store = Store::open(folder.file("inventory.store"));
    AppEnvironment env(*store, false);
    const QDateTime now(QDate(2026, 12, 21), QTime(10, 0));
    EXPECT_EQ(env.sales().nextNumber(QStringLiteral("S"), now), QStringLiteral("S-20261221-0001"));
}

TEST(EnvironmentServicesTest, TheAIAssistantKeepsItsKeyInTheSystemKeyringUnlessGivenAnother) {
    vltest::TempFolder folder;
    auto store = Store::open(folder.file("inventory.store"));
    {
        AppEnvironment env(*store, false);
        EXPECT_EQ(&env.ai().context(), store.get());
        const auto* keyring = dynamic_cast<const KeychainKeyStore*>(&env.ai().keyStore());
        ASSERT_NE(keyring, nullptr);
        EXPECT_EQ(keyring->service(), QStringLiteral("com.velmora.inventory.ai"));
        EXPECT_EQ(keyring->account(), QStringLiteral("anthropic-api-key"));
    }
    AppEnvironment env(*store, false, nullptr, std::make_unique<MemoryKeyStore>(QStringLiteral("sk-ant-0123456789abcdef")));
    EXPECT_NE(dynamic_cast<const MemoryKeyStore*>(&env.ai().keyStore()), nullptr);
    EXPECT_EQ(env.ai().status(nullptr), AIAssistant::Status::ready);
}

TEST(EnvironmentServicesTest, PurchasingAndReorderingWorkOnTheEnvironmentsStore) {
    vltest::TempFolder folder;
    auto store = Store::open(folder.file("inventory.store"));
    AppEnvironment env(*store, false);
    EXPECT_EQ(&env.purchasing().store(), store.get());
    EXPECT_EQ(&env.reorder().store(), store.get());
    EXPECT_EQ(env.purchasing().nextNumberValue(), 1);
    EXPECT_TRUE(env.reorder().rows(14, QDateTime(QDate(2026, 12, 21), QTime(10, 0))).empty());
}
