#include "platform/KeyStore.h"

#include "models/Models.h"
#include "models/Store.h"
#include "services/AIAssistant.h"
#include "services/AIError.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <qt6keychain/keychain.h>

#include <gtest/gtest.h>

using namespace vl;

namespace {

// A service of the tests' own, so a developer's real key in the same keyring is never touched; one per
// test, as ctest runs them side by side.
QString testService() {
    return QStringLiteral("com.velmora.inventory.ai.tests.") +
           QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
}
const QString kKey = QStringLiteral("sk-ant-api03-FirstTestKeyAAAAAAAAAAAAAAAAAAAA");
const QString kOtherKey = QStringLiteral("sk-ant-api03-SecondTestKeyBBBBBBBBBBBBBBBBBBBB");

bool hasSessionBus() { return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"); }

// secret-tool's view of our items: labels, attributes and secrets.
QString keyringListing(const QString& service) {
    QProcess p;
    p.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("server"), service});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// Writes raw text as the item's data, past the key store's own rules.
void writeRaw(const QString& service, const QString& account, const QString& text) {
    QKeychain::WritePasswordJob job(service);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(account);
    job.setTextData(text);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    ASSERT_EQ(job.error(), QKeychain::NoError) << job.errorString().toStdString();
}

bool anyFileHolds(const QString& folder, const QByteArray& bytes) {
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(bytes)) return true;
    }
    return false;
}

class KeychainKeyStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasSessionBus()) GTEST_SKIP() << "needs a session bus with a Secret Service (scripts/test starts one)";
        KeychainKeyStore(testService()).remove();
    }
    void TearDown() override {
        if (hasSessionBus()) KeychainKeyStore(testService()).remove();
    }
};

} // namespace

TEST(KeychainKeyStoreNames, AreTheProgramsOwn) {
    const KeychainKeyStore store;
    EXPECT_EQ(store.service(), QStringLiteral("com.velmora.inventory.ai"));
    EXPECT_EQ(store.account(), QStringLiteral("anthropic-api-key"));
}

TEST_F(KeychainKeyStoreTest, SavesReplacesReadsAndDeletesOneLabelledItem) {
    KeychainKeyStore store(testService());
    EXPECT_EQ(store.read(), std::nullopt);

    store.save(kKey);
    EXPECT_EQ(store.read(), kKey);
    store.save(kOtherKey);
    EXPECT_EQ(KeychainKeyStore(testService()).read(), kOtherKey);

    const QString listing = keyringListing(testService());
    EXPECT_EQ(listing.count(QStringLiteral("label = ")), 1) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("label = Velmora Inventory Manager \u2014 Anthropic API key")))
        << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("attribute.user = anthropic-api-key"))) << listing.toStdString();

    store.remove();
    EXPECT_EQ(store.read(), std::nullopt);
    store.remove();   // nothing there: still no failure
    EXPECT_FALSE(keyringListing(testService()).contains(QStringLiteral("label = ")));
}

TEST_F(KeychainKeyStoreTest, ReadsTrimmedAndTakesBlankDataForNoKey) {
    KeychainKeyStore store(testService());
    writeRaw(testService(), store.account(), QStringLiteral("  ") + kKey + QStringLiteral("\n"));
    EXPECT_EQ(store.read(), kKey);
    writeRaw(testService(), store.account(), QStringLiteral(" \t\n "));
    EXPECT_EQ(store.read(), std::nullopt);
}

TEST_F(KeychainKeyStoreTest, SavedKeyIsNeverInTheStoreFolder) {
    vltest::TempFolder dir;
    auto store = Store::open(dir.file("inventory.store"));
    auto* admin = store->create<User>();
    admin->setName(QStringLiteral("Ama Owusu"));
    admin->setRoleRaw(QStringLiteral("admin"));
    store->insert(admin);
    store->save();
    AIAssistant ai(*store, std::make_unique<KeychainKeyStore>(testService()));

    ai.saveKey(QStringLiteral("  ") + kKey + QStringLiteral("\n"), admin);
    EXPECT_EQ(ai.maskedKey(), QStringLiteral("sk-ant-\u2026AAAA"));
    store->save();
    EXPECT_FALSE(anyFileHolds(dir.path(), kKey.toUtf8()));
    EXPECT_FALSE(anyFileHolds(dir.path(), kKey.mid(7).toUtf8()));
}

// Without a Secret Service: run in a child process whose session bus address leads nowhere.
TEST(KeychainKeyStoreWithoutService, ReadsNoKeyAndRefusesToSave) {
    if (qEnvironmentVariableIsEmpty("VELMORA_KEYSTORE_CHILD")) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMORA_KEYSTORE_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/velmora-bus"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=KeychainKeyStoreWithoutService.*")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }
    KeychainKeyStore store(testService());
    EXPECT_EQ(store.read(), std::nullopt);
    try {
        store.save(kKey);
        FAIL() << "saved without a Secret Service";
    } catch (const AIError& e) {
        EXPECT_EQ(e.kind(), AIError::Kind::other);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("The key couldn't be saved in the system keyring (error ")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith(QStringLiteral(").")));
        EXPECT_FALSE(e.message().contains(kKey));
    }
    store.remove();
    EXPECT_FALSE(anyFileHolds(qEnvironmentVariable("HOME"), kKey.toUtf8()));
    EXPECT_FALSE(anyFileHolds(qEnvironmentVariable("XDG_CONFIG_HOME"), kKey.toUtf8()));
}
