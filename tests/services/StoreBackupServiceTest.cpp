// Backups of a real store in a temporary folder: their names, members and manifest, the verdicts on
// files offered for a restore, the check of a staged store, and the restore staged and applied.
#include "services/StoreBackupService.h"

#include "models/Models.h"
#include "models/Sales.h"
#include "models/Store.h"
#include "services/StoreFiles.h"
#include "services/StoreSetup.h"
#include "support/TestSupport.h"
#include "utilities/ZipArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

using namespace vl;
namespace Backup = vl::StoreBackupService;

// Follows a backup through its whole life against real SQLite files and zip archives: named,
// written, read back, verified, staged beside the live store, and swapped in at the next launch.
// One fixture holds an open store with one owner and forges backups by pairing a genuine database
// member with an altered manifest. The other lays out store files as raw bytes, so that the state
// left by a kill between two steps can be rebuilt exactly. All names derive from one fixed moment,
// which lets the tests compare them in full. The printer here makes failed QString comparisons
// readable in the test output.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using vltest::writeFile;
using vltest::readFile;

// Built as local time. File names use its minute (1405) and the set-aside folders its second
// (140509), while the manifest writes UTC, so the expected "14:05:09Z" holds only where local time
// equals UTC.
const QDateTime kNow(QDate(2025, 1, 31), QTime(14, 5, 9));  // Accra: UTC all year
// A mask of the permissions that must be absent: a file is private when its permissions ANDed with
// this leave nothing. The owner's own bits are not looked at.
constexpr auto kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                         QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// Runs raw SQL past the Store class, to build files Store would not make. SQLite creates a missing
// file but not a missing folder, so the folder must exist. A failed ASSERT here leaves only this
// helper, and the calling test goes on.
void execSql(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    // The message is copied before sqlite3_free releases it, and the database is closed before the
    // result is asserted, because a failing ASSERT returns at once and would skip the close.
    const std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// Gives the kind of the BackupError a call throws. Any other exception passes through and fails
// the test by itself.
BackupError::Kind kindOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const BackupError& e) {
        return e.kind();
    }
    // The function must still return something when nothing was thrown. The recorded failure makes
    // the test fail even where couldNotSave is the expected kind.
    ADD_FAILURE() << "no BackupError";
    return BackupError::Kind::couldNotSave;
}

class StoreBackupServiceTest : public ::testing::Test {
protected:
    // Each test gets a fresh store in its own temporary folder. The setup leaves the settings row
    // and the one user that the tests fetch with first<>().
    void SetUp() override {
        store = Store::open(storePath());
        StoreSetup::create(*store, "Corner Mart", "Ama Owner", "owner", "secret1");
    }
    QString storePath() const { return dir.file("Store/inventory.store"); }
    // There is only one user after SetUp. The test that adds a manager and a clerk still needs
    // this to return the admin, since it expects the restore to be allowed for the result.
    User* owner() const { return store->first<User>(); }
    QString backups() const { return dir.file("Backups"); }

    // A store with the given settings and users, in its own file.
    QString otherStore(const QString& name, bool withSettings, bool withUser) {
        // The store is saved here and closed when the local pointer goes out of scope, so callers
        // get the path of a finished file they may copy, read as bytes or alter with SQL.
        const QString path = dir.file(name);
        auto other = Store::open(path);
        if (withSettings) other->insert(other->create<AppSettings>(QStringLiteral("Elsewhere")));
        if (withUser) other->insert(other->create<User>(QStringLiteral("Kofi"), QStringLiteral("kofi"), UserRole::clerk));
        other->save();
        return path;
    }

    // A backup of this store whose manifest is the given one.
    QString backupWithManifest(const QString& name, const QJsonObject& manifest, bool withStore = true) {
        // Starts from a real backup so that the database member is genuine, then writes a new
        // archive holding it beside the given manifest. A refusal then comes from the manifest, or
        // from the member left out when withStore is false.
        const QString real = Backup::createBackup(*store, owner(), backups(), kNow, std::nullopt);
        std::vector<ZipArchive::Entry> entries;
        if (withStore) entries.push_back({"store.sqlite", *ZipArchive::read("store.sqlite", real)});
        entries.push_back({"manifest.json", QJsonDocument(manifest).toJson()});
        const QString path = dir.file(name);
        ZipArchive::write(entries, path);
        // Removing the real backup frees its name. Otherwise each further call at the same minute
        // would leave another numbered file in the backup folder.
        QFile::remove(real);
        return path;
    }
    // Gets a valid manifest by writing a backup, reading it and encoding the result again, so the
    // tests alter one key of a true manifest instead of keeping a copy of it here. The backup
    // stays in the folder, so a later one in the same minute is numbered.
    QJsonObject goodManifest() {
        return QJsonDocument::fromJson(Backup::encodeManifest(Backup::read(Backup::createBackup(*store, owner(), backups(), kNow, {})))).object();
    }

    vltest::TempFolder dir;
    std::unique_ptr<Store> store;
};

// Checks the name built from business, time and note, and then the numbering applied when that
// name is taken.
TEST(StoreBackupNamesTest, FileNamesAreSafeAndNumberedWhenTaken) {
    // Forbidden and unprintable characters each become an underscore, and underscores and spaces
    // at the ends are then dropped. "A/B: Shop?" turns into "A_B_ Shop_" and then "A_B_ Shop". A
    // name with nothing left after that, such as "/:?* |", falls back to "Store".
    const struct {
        const char* business;
        std::optional<QString> note;
        const char* expected;
    } cases[] = {
        {"A/B: Shop?", {}, "A_B_ Shop 2025-01-31 1405.vlxbackup"},
        {"Corner Shop", QStringLiteral("before restore"), "Corner Shop 2025-01-31 1405 (before restore).vlxbackup"},
        {"  Corner  ", {}, "Corner 2025-01-31 1405.vlxbackup"},
        {"/:?* |", {}, "Store 2025-01-31 1405.vlxbackup"},
        {"   ", {}, "Store 2025-01-31 1405.vlxbackup"},
        {"Line\nBreak\tTab\u200Bgap", {}, "Line_Break_Tab_gap 2025-01-31 1405.vlxbackup"},
        {"Ama's 100% <Best>", {}, "Ama's 100_ _Best 2025-01-31 1405.vlxbackup"},
    };
    for (const auto& c : cases) EXPECT_EQ(Backup::fileName(QString::fromUtf8(c.business), kNow, c.note), c.expected) << c.business;

    vltest::TempFolder dir;
    const QString proposed = dir.file("Shop 2025-01-31 1405.vlxbackup");
    // A free path comes back unchanged. Numbering starts at 2, because the file without a number
    // counts as the first.
    EXPECT_EQ(Backup::uniquePath(proposed), proposed);
    writeFile(proposed, "x");
    writeFile(dir.file("Shop 2025-01-31 1405 (2).vlxbackup.partial"), "x");  // a partial never counts
    EXPECT_EQ(Backup::uniquePath(proposed), dir.file("Shop 2025-01-31 1405 (2).vlxbackup"));
    writeFile(dir.file("Shop 2025-01-31 1405 (2).vlxbackup"), "x");
    EXPECT_EQ(Backup::uniquePath(proposed), dir.file("Shop 2025-01-31 1405 (3).vlxbackup"));
}

// The sentences are compared in full because users see them as they are. The reason is inserted as
// given: "gone." brings its own full stop, and "disk full" ends without one.
TEST(StoreBackupNamesTest, ErrorSentences) {
    EXPECT_EQ(BackupError::madeByNewerVersion("2.0").message(),
              "This backup was made by a newer version of Velmora Inventory Manager (2.0). Update the app on this "
              "computer, then restore it again.");
    EXPECT_EQ(BackupError::couldNotSave("/media/usb", "disk full").message(), "Couldn't save the backup to \"/media/usb\": disk full");
    EXPECT_EQ(BackupError::couldNotRestore("gone.").message(), "Couldn't restore the backup: gone.");
    EXPECT_EQ(BackupError::notABackup().message(), "That file isn't a Velmora Inventory Manager backup, or it's damaged.");
    EXPECT_EQ(BackupError::posBackup().message(),
              "That's a Velmora POS backup. Velmora Inventory Manager can only restore its own backups (.vlxbackup files).");
    EXPECT_EQ(BackupError::madeOnWindows().message(),
              "This backup was made by Velmora Inventory Manager for Windows. Windows backups can only be restored on "
              "a Windows PC — on this computer, choose a backup made by the Mac app.");
    // Equality covers the details as well as the kind: the same folder with another reason is a
    // different error. The staging test relies on this when it compares a whole error, version
    // included.
    EXPECT_EQ(BackupError::couldNotSave("a", "b"), BackupError::couldNotSave("a", "b"));
    EXPECT_FALSE(BackupError::couldNotSave("a", "b") == BackupError::couldNotSave("a", "c"));
    EXPECT_FALSE(BackupError::notABackup() == BackupError::posBackup());
}

TEST_F(StoreBackupServiceTest, ABackupHoldsTheCopyAndTheManifestInOrderAndIsPrivate) {
    // Something unsaved goes into the backup too: the backup saves first.
    Product* product = store->create<Product>(QStringLiteral("Rice"));
    // Product, variant and name are left unsaved on purpose. The counts in the manifest, the SKU
    // in the copy and the cleared hasChanges flag later show that they were saved before the copy
    // was taken.
    store->insert(product);
    ProductVariant* variant = store->create<ProductVariant>(QStringLiteral("RICE-5"), QStringList{}, 0);
    variant->setProduct(product);
    store->insert(variant);
    store->first<AppSettings>()->setBusinessName(QStringLiteral("  Corner Mart  "));

    // A temporary folder of this test's own, to see that nothing is left in it.
    const QByteArray savedTmp = qgetenv("TMPDIR");
    // The folder must exist before TMPDIR names it, or temporary files could not be created there.
    QDir().mkpath(dir.file("tmp"));
    qputenv("TMPDIR", QFile::encodeName(dir.file("tmp")));
    // Neither "nested" nor "folder" exists yet, so this also shows that the backup creates the
    // whole path to its destination.
    const QString file = Backup::createBackup(*store, owner(), backups() + "/nested/folder", kNow, std::nullopt);
    // A null value means the variable was not set at all, which differs from set but empty. It is
    // put back at once so that later tests use the usual temporary folder.
    if (savedTmp.isNull()) qunsetenv("TMPDIR"); else qputenv("TMPDIR", savedTmp);
    EXPECT_TRUE(QDir(dir.file("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(file, backups() + "/nested/folder/Corner Mart 2025-01-31 1405.vlxbackup");
    // A backup holds the whole store, users included, so group and others must have no access to
    // it.
    EXPECT_EQ(QFile::permissions(file) & kOthers, QFileDevice::Permissions());
    EXPECT_FALSE(QFileInfo::exists(file + ".partial"));
    EXPECT_EQ(ZipArchive::entryNames(file), (QStringList{"store.sqlite", "manifest.json"}));

    QProcess unzip;
    // A second, independent zip reader tests the archive, so an error shared by ZipArchive's
    // writer and reader would still show. The machine needs the unzip command, or the ASSERT below
    // stops the test.
    unzip.start("unzip", {"-tq", file});
    ASSERT_TRUE(unzip.waitForFinished());
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAll().toStdString();

    // The manifest: nine keys sorted, one a line, the business name untrimmed.
    const QByteArray manifest = *ZipArchive::read("manifest.json", file);
    QStringList keys;
    // The pattern looks at the text, not the parsed object: it takes a key only at the start of a
    // line, so it checks both the order and the one-key-a-line layout, which parsing would lose.
    QRegularExpressionMatchIterator it = QRegularExpression("^\\s*\"(\\w+)\":", QRegularExpression::MultilineOption).globalMatch(QString::fromUtf8(manifest));
    while (it.hasNext()) keys << it.next().captured(1);
    EXPECT_EQ(keys, (QStringList{"App", "AppVersion", "BusinessName", "CreatedAt", "MovementCount", "Platform",
                                 "ProductCount", "SchemaVersion", "VariantCount"}));
    const QJsonObject o = QJsonDocument::fromJson(manifest).object();
    EXPECT_EQ(o.value("App").toString(), "Velmora Inventory Manager");
    EXPECT_EQ(o.value("AppVersion").toString(), "1.5.0");
    EXPECT_EQ(o.value("BusinessName").toString(), "  Corner Mart  ");
    EXPECT_EQ(o.value("CreatedAt").toString(), "2025-01-31T14:05:09Z");
    EXPECT_EQ(o.value("SchemaVersion").toString(), "swiftdata-1");
    EXPECT_EQ(o.value("Platform").toString(), "macOS");
    // Comparing with a QJsonValue also checks the type: a count stored as the text "1" would not
    // be equal.
    EXPECT_EQ(o.value("ProductCount"), QJsonValue(1));
    EXPECT_EQ(o.value("VariantCount"), QJsonValue(1));
    EXPECT_EQ(o.value("MovementCount"), QJsonValue(0));

    const BackupInfo info = Backup::read(file);
    EXPECT_EQ(info.createdAt, QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9), Qt::UTC));
    EXPECT_EQ(info.productCount, 1);
    // Reading and encoding again must give the same bytes, so no field may be lost or reformatted
    // on the way through BackupInfo.
    EXPECT_EQ(Backup::encodeManifest(info), manifest);

    // The copy is a complete store of its own.
    const QString copy = dir.file("copy.store");
    // Only the database member is written out, with no log beside it, so the member by itself must
    // hold everything that was committed.
    writeFile(copy, *ZipArchive::read("store.sqlite", file));
    EXPECT_NO_THROW(Backup::verifyStore(copy));
    auto reopened = Store::open(copy, Store::Options{true, {}});
    EXPECT_EQ(reopened->first<ProductVariant>()->sku(), "RICE-5");
}

TEST_F(StoreBackupServiceTest, BackupsInOneMinuteAreNumberedAndABlankNameIsStore) {
    // A name of spaces only is replaced by "Store" in the manifest as well as in the file name,
    // whereas a name with visible characters keeps its outer spaces in the manifest.
    store->first<AppSettings>()->setBusinessName(QStringLiteral("   "));
    const QString first = Backup::createBackup(*store, owner(), backups(), kNow, QStringLiteral("before restore"));
    // Thirty seconds later is 14:05:39, still minute 1405, so the proposed name is the same and
    // gets a number. The number goes after the note, not after the time.
    const QString second = Backup::createBackup(*store, owner(), backups(), kNow.addSecs(30), QStringLiteral("before restore"));
    const QString third = Backup::createBackup(*store, owner(), backups(), kNow, QStringLiteral("before restore"));
    EXPECT_EQ(QFileInfo(first).fileName(), "Store 2025-01-31 1405 (before restore).vlxbackup");
    EXPECT_EQ(QFileInfo(second).fileName(), "Store 2025-01-31 1405 (before restore) (2).vlxbackup");
    EXPECT_EQ(QFileInfo(third).fileName(), "Store 2025-01-31 1405 (before restore) (3).vlxbackup");
    EXPECT_EQ(Backup::read(third).businessName, "Store");
}

TEST_F(StoreBackupServiceTest, TheCopyWorksThroughATemporaryFolderWithAQuoteInItsPath) {
    const QByteArray saved = qgetenv("TMPDIR");
    // An apostrophe ends a string literal in SQL, so a path placed in a statement without doubling
    // it would break the copy.
    const QString quoted = dir.file("it's tmp");
    QDir().mkpath(quoted);
    qputenv("TMPDIR", QFile::encodeName(quoted));
    // Declared outside because EXPECT_NO_THROW runs its statement in a scope of its own, and the
    // path is needed after it.
    QString file;
    EXPECT_NO_THROW(file = Backup::createBackup(*store, owner(), backups(), kNow, std::nullopt));
    if (saved.isNull()) qunsetenv("TMPDIR"); else qputenv("TMPDIR", saved);
    EXPECT_TRUE(QDir(quoted).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(Backup::read(file).businessName, "Corner Mart");
}

TEST_F(StoreBackupServiceTest, BackupFailuresNameTheFolderAndReason) {
    // A regular file stands where a parent folder would be needed, so the destination cannot be
    // created, whatever the user's permissions.
    writeFile(dir.file("a file"), "x");
    try {
        Backup::createBackup(*store, owner(), dir.file("a file/inside"), kNow, std::nullopt);
        FAIL() << "backed up into a file";
    } catch (const BackupError& e) {
        EXPECT_EQ(e.kind(), BackupError::Kind::couldNotSave);
        EXPECT_EQ(e.first(), dir.file("a file/inside"));
        // Only the start is compared, since the rest is the reason and its wording may depend on
        // the system.
        EXPECT_TRUE(e.message().startsWith("Couldn't save the backup to \"" + dir.file("a file/inside") + "\": ")) << e.message().toStdString();
    }
    // A store whose file has gone cannot be copied: nothing new appears in the folder.
    auto gone = Store::open(dir.file("gone/inventory.store"));
    // The files are deleted while the store is still open, so the failure comes at the copy and
    // not at the open.
    QDir(dir.file("gone")).removeRecursively();
    // Preparing and writing are separate steps of an automatic backup. Both run inside the call,
    // so the error may come from either one.
    EXPECT_EQ(kindOf([&] { Backup::writeBackup(Backup::prepareAutomaticBackup(*gone, backups(), kNow)); }), BackupError::Kind::couldNotSave);
    EXPECT_TRUE(QDir(backups()).entryList(QDir::Files).isEmpty());
}

TEST_F(StoreBackupServiceTest, ReadVerdicts) {
    const QJsonObject good = goodManifest();
    // Both helpers work on copies, so the good manifest stays unchanged between cases. They can be
    // nested: the point of sale case removes App and then adds SaleCount.
    auto without = [&](std::initializer_list<const char*> keys) {
        QJsonObject o = good;
        for (const char* k : keys) o.remove(k);
        return o;
    };
    auto with = [&](const char* key, const QJsonValue& v, QJsonObject o) {
        o.insert(key, v);
        return o;
    };
    // The file has the right extension but the content of a PDF, so the verdict must rest on the
    // content.
    QFile pdf(dir.file("Report.vlxbackup"));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
    pdf.close();

    // Each row changes one thing in a valid backup, except where two keys decide together.
    // SaleCount without App is a POS backup, SaleCount with a different App is no backup, and a
    // missing App alone is no backup either. A missing Platform counts as Windows, letter case in
    // Platform is ignored, and unknown keys are accepted.
    const struct {
        const char* name;
        QString path;
        std::optional<BackupError::Kind> refused;
    } cases[] = {
        {"as written", backupWithManifest("good.vlxbackup", good), {}},
        {"platform in capitals", backupWithManifest("caps.vlxbackup", with("Platform", "MACOS", good)), {}},
        {"further keys", backupWithManifest("more.vlxbackup", with("Extra", 1, good)), {}},
        {"no platform", backupWithManifest("np.vlxbackup", without({"Platform"})), BackupError::Kind::madeOnWindows},
        {"Windows", backupWithManifest("win.vlxbackup", with("Platform", "Windows", good)), BackupError::Kind::madeOnWindows},
        {"point of sale", backupWithManifest("pos.vlxbackup", with("SaleCount", 3, without({"App"}))), BackupError::Kind::posBackup},
        {"another app with SaleCount", backupWithManifest("other.vlxbackup", with("SaleCount", 3, with("App", "Velmora POS", good))),
         BackupError::Kind::notABackup},
        {"no App", backupWithManifest("noapp.vlxbackup", without({"App"})), BackupError::Kind::notABackup},
        {"no MovementCount", backupWithManifest("nomc.vlxbackup", without({"MovementCount"})), BackupError::Kind::notABackup},
        {"a count as text", backupWithManifest("text.vlxbackup", with("ProductCount", "3", good)), BackupError::Kind::notABackup},
        {"a date with fractions", backupWithManifest("frac.vlxbackup", with("CreatedAt", "2025-01-31T14:05:09.5Z", good)),
         BackupError::Kind::notABackup},
        {"no store member", backupWithManifest("nostore.vlxbackup", good, false), BackupError::Kind::notABackup},
        {"a renamed PDF", pdf.fileName(), BackupError::Kind::notABackup},
        {"a missing path", dir.file("gone.vlxbackup"), BackupError::Kind::couldNotRestore},
    };
    // Both directions are checked: a backup accepted against expectation fails on the refused
    // field, and one refused against expectation fails because its kind is compared with an empty
    // optional.
    for (const auto& c : cases) {
        try {
            const BackupInfo info = Backup::read(c.path);
            EXPECT_FALSE(c.refused.has_value()) << c.name;
            EXPECT_EQ(info.businessName, "Corner Mart") << c.name;
        } catch (const BackupError& e) {
            EXPECT_EQ(std::optional(e.kind()), c.refused) << c.name << ": " << e.message().toStdString();
        }
    }
    // Looks only at the sentence. That a missing path throws at all is already settled by the last
    // row of the table.
    try {
        Backup::read(dir.file("gone.vlxbackup"));
    } catch (const BackupError& e) {
        EXPECT_EQ(e.message(), "Couldn't restore the backup: the file \"gone.vlxbackup\" couldn't be opened because "
                               "there is no such file.");
    }

    // The manifest's own checks, without an archive.
    const QStringList members{"store.sqlite", "manifest.json"};
    // The member list is correct in all three calls, so the refusal comes from the manifest:
    // absent, an array in place of an object, and JSON that breaks off.
    EXPECT_EQ(kindOf([&] { Backup::checkManifest(members, std::nullopt); }), BackupError::Kind::notABackup);
    EXPECT_EQ(kindOf([&] { Backup::checkManifest(members, QByteArray("[1, 2]")); }), BackupError::Kind::notABackup);
    EXPECT_EQ(kindOf([&] { Backup::checkManifest(members, QByteArray("{\"App\": ")); }), BackupError::Kind::notABackup);
    // A manifest over 1 MiB is not read at all.
    QJsonObject huge = good;
    // The padding alone is 1 << 20 = 1,048,576 characters, so the other keys push the manifest
    // over the limit. An extra key is accepted by itself, as the "further keys" row shows, so the
    // size is what gets this one refused.
    huge.insert("Padding", QString(1 << 20, 'x'));
    EXPECT_EQ(kindOf([&] { Backup::read(backupWithManifest("huge.vlxbackup", huge)); }), BackupError::Kind::notABackup);
}

TEST_F(StoreBackupServiceTest, VerifyStoreRefusesFilesThatAreNotWorkingStoresOfOurs) {
    // The fixture still has this store open, so verifying must also work on a store in use.
    EXPECT_NO_THROW(Backup::verifyStore(storePath()));

    const QString foreign = dir.file("foreign.db");
    execSql(foreign, "CREATE TABLE notes(x TEXT); INSERT INTO notes VALUES('hello');");
    const QString trigger = dir.file("trigger.store");
    // The trigger goes into a copy of a sound store with settings and a user, so the trigger is
    // the only thing that can get it refused. Left in a restored store, it would delete the
    // products whenever a user is added.
    QFile::copy(otherStore("plain.store", true, true), trigger);
    execSql(trigger, "CREATE TRIGGER t AFTER INSERT ON \"User\" BEGIN DELETE FROM \"Product\"; END;");
    const QString view = dir.file("view.store");
    QFile::copy(otherStore("plain2.store", true, true), view);
    execSql(view, "CREATE VIEW v AS SELECT * FROM \"User\";");
    const QString shortFile = dir.file("short.store");
    // SQLite's header text is 16 bytes long, counting the zero byte at its end. These 15 bytes
    // match as far as they go but stop just before that zero.
    writeFile(shortFile, QByteArray("SQLite format 3", 15));
    const QString headerOff = dir.file("header.store");
    QByteArray bytes = readFile(otherStore("plain3.store", true, true));
    // Changes "SQLite" to "SQLXte" at the start of the file and leaves all the other bytes as they
    // were.
    bytes[3] = 'X';
    writeFile(headerOff, bytes);

    // The first two rows have the right tables but lack a row: a working store needs settings and
    // at least one user. The foreign file is a sound SQLite database without our tables.
    const struct {
        const char* name;
        QString path;
    } refused[] = {
        {"no settings", otherStore("nosettings.store", false, true)},
        {"no users", otherStore("nousers.store", true, false)},
        {"another program's file", foreign},
        {"a trigger", trigger},
        {"a view", view},
        {"shorter than the header", shortFile},
        {"another header", headerOff},
        {"missing", dir.file("missing.store")},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(kindOf([&] { Backup::verifyStore(c.path); }), BackupError::Kind::notABackup) << c.name;
    }
    // The header check alone can be asked separately. It accepts the live store and refuses both
    // the short and the altered header.
    EXPECT_TRUE(Backup::isSQLiteFile(storePath()));
    EXPECT_FALSE(Backup::isSQLiteFile(shortFile));
    EXPECT_FALSE(Backup::isSQLiteFile(headerOff));
}

// Damage that the store's own open does not see: only the check of every page and index refuses it.
TEST_F(StoreBackupServiceTest, VerifyStoreRefusesADamagedIndexOrAPageInNoTree) {
    const QString made = otherStore("sales.store", true, true);
    {
        // The inner scope closes the store before its file is verified, copied and read as bytes.
        auto other = Store::open(made);
        for (int i = 1; i <= 40; ++i) other->insert(other->create<Sale>(QStringLiteral("S-%1").arg(i)));
        other->save();
    }
    // The undamaged file must pass first; otherwise the refusals below would prove nothing about
    // the damage.
    ASSERT_NO_THROW(Backup::verifyStore(made));

    // Two indexes of one table swap their trees: each holds entries that are not its table's.
    const QString swapped = dir.file("swapped.store");
    QFile::copy(made, swapped);
    // The temporary table keeps both old root pages, so each index gets the other's. Reading them
    // from sqlite_master during the update could give the second row a value already changed. Both
    // trees stay in use, so no page is lost and only the entries are wrong.
    execSql(swapped, "PRAGMA writable_schema=ON;"
                     "CREATE TEMP TABLE roots AS SELECT name, rootpage FROM sqlite_schema"
                     " WHERE name IN ('Sale_number', 'Sale_saleDate');"
                     "UPDATE sqlite_master SET rootpage = (SELECT rootpage FROM roots WHERE roots.name <> sqlite_master.name)"
                     " WHERE name IN ('Sale_number', 'Sale_saleDate');");
    // One page more than any tree or the free list holds.
    QByteArray bytes = readFile(made);
    // Bytes 28 to 31 of an SQLite header hold the database size in pages, big-endian. The count is
    // raised by one to agree with the longer file.
    const quint32 pages = qFromBigEndian<quint32>(bytes.constData() + 28);
    qToBigEndian<quint32>(pages + 1, bytes.data() + 28);
    // File size divided by the old page count is the page size: 40 pages in 163,840 bytes give
    // 4096. One page of zeros of that size is added, which nothing in the database refers to.
    bytes.append(QByteArray(int(bytes.size() / pages), '\0'));
    const QString unused = dir.file("unused.store");
    writeFile(unused, bytes);

    for (const QString& path : {swapped, unused}) {
        EXPECT_NO_THROW(Store::open(path, Store::Options{true, {}})) << path.toStdString();
        EXPECT_EQ(kindOf([&] { Backup::verifyStore(path); }), BackupError::Kind::notABackup) << path.toStdString();
    }
}

TEST_F(StoreBackupServiceTest, StagingChecksVersionsAndLeavesOnlyAWorkingStore) {
    const QString pending = dir.file("Store/restore-pending.store");
    QJsonObject manifest = goodManifest();
    // The running version is 1.5.0. Parts are compared as numbers: 10 is greater than 5, so 1.10.0
    // is newer, although as text "1.10.0" sorts before "1.5.0". "2" shows that a version with
    // fewer parts can be newer too.
    for (const char* version : {"1.10.0", "2"}) {
        manifest.insert("AppVersion", version);
        try {
            // The request is filled in directly here, without prepareRestore, so no user's role
            // plays a part in these checks.
            Backup::stageRestore({backupWithManifest("newer.vlxbackup", manifest), storePath()});
            FAIL() << version;
        } catch (const BackupError& e) {
            EXPECT_EQ(e, BackupError::madeByNewerVersion(version));
        }
        EXPECT_FALSE(QFileInfo::exists(pending)) << version;
    }
    // "1.5" counts as no newer than 1.5.0, so a missing part does not get a backup refused. The
    // returned info keeps the version as the manifest wrote it.
    for (const char* version : {"1.5", "1.5.0", "1.4.9"}) {
        manifest.insert("AppVersion", version);
        EXPECT_EQ(Backup::stageRestore({backupWithManifest("older.vlxbackup", manifest), storePath()}).appVersion, version);
        EXPECT_TRUE(QFileInfo::exists(pending)) << version;
    }
    // The staged file is a full copy of the store's data, so it must be as private as the backup
    // itself.
    EXPECT_EQ(QFile::permissions(pending) & kOthers, QFileDevice::Permissions());

    // Staging again replaces what was staged.
    store->first<AppSettings>()->setBusinessName(QStringLiteral("Second Shop"));
    store->save();
    // A store from the loop above is still pending, so this staging has to replace an existing
    // file.
    Backup::stageRestore({Backup::createBackup(*store, owner(), backups(), kNow, {}), storePath()});
    EXPECT_EQ(Store::open(pending, Store::Options{true, {}})->first<AppSettings>()->businessName(), "Second Shop");

    // A backup whose database is another program's: refused, and nothing stays staged.
    const QString foreign = dir.file("foreign.db");
    execSql(foreign, "CREATE TABLE notes(x TEXT);");
    // The manifest is valid and the member has the right name, so only the check of the unpacked
    // database can refuse this backup.
    ZipArchive::write({{"store.sqlite", readFile(foreign)}, {"manifest.json", QJsonDocument(goodManifest()).toJson()}},
                      dir.file("foreign.vlxbackup"));
    EXPECT_EQ(kindOf([&] { Backup::stageRestore({dir.file("foreign.vlxbackup"), storePath()}); }), BackupError::Kind::notABackup);
    // "Second Shop" was staged before this attempt. A refused staging clears that too, with its
    // log, index and support folder, so the next launch will not apply an earlier choice.
    for (const QString& name : StoreFiles::names(pending)) EXPECT_FALSE(QFileInfo::exists(dir.file("Store/" + name))) << name.toStdString();
    // The live store was never touched.
    EXPECT_EQ(store->first<AppSettings>()->businessName(), "Second Shop");
}

TEST_F(StoreBackupServiceTest, OnlyAnAdminMayStageARestoreIntoAStoreWithLogins) {
    const QString backup = Backup::createBackup(*store, owner(), backups(), kNow, {});
    User* manager = store->create<User>(QStringLiteral("Kwame Manager"), QStringLiteral("kwame"), UserRole::manager);
    User* clerk = store->create<User>(QStringLiteral("Esi Clerk"), QStringLiteral("esi"), UserRole::clerk);
    store->insert(manager);
    store->insert(clerk);
    store->save();
    const QString pending = dir.file("Store/restore-pending.store");
    // The cast is needed because the elements of a braced list in a range-for must share one type,
    // and a bare nullptr has its own. It stands for nobody being logged in.
    for (const User* refused : {manager, clerk, static_cast<User*>(nullptr)}) {
        EXPECT_EQ(kindOf([&] { Backup::stageRestore(Backup::prepareRestore(*store, refused, backup, storePath())); }),
                  BackupError::Kind::notAllowed)
            << (refused ? refused->username().toStdString() : "nobody");
        EXPECT_FALSE(QFileInfo::exists(pending));
    }
    EXPECT_EQ(BackupError::notAllowed().message(), "Only an admin can back up or restore the store.");
    EXPECT_NO_THROW(Backup::stageRestore(Backup::prepareRestore(*store, owner(), backup, storePath())));
    EXPECT_TRUE(QFileInfo::exists(pending));

    // The first-run screen's store has nobody yet: whoever is at it may restore into it.
    auto empty = Store::open(dir.file("Empty/inventory.store"));
    // With no users in the store there is no admin to ask for, so a null user is accepted here,
    // though the same null was refused above.
    EXPECT_NO_THROW(Backup::stageRestore(Backup::prepareRestore(*empty, nullptr, backup, empty->filePath())));
    EXPECT_TRUE(QFileInfo::exists(dir.file("Empty/restore-pending.store")));
}

TEST_F(StoreBackupServiceTest, StagingChecksUnderAnotherNameAndTellsEachStep) {
    const QString backup = Backup::createBackup(*store, owner(), backups(), kNow, {});
    std::vector<std::pair<Backup::BackupStage, double>> told;
    Backup::stageRestore(Backup::prepareRestore(*store, owner(), backup, storePath()),
                         [&](Backup::BackupStage stage, double fraction) { told.emplace_back(stage, fraction); });
    // Every step begins and ends, in order, whatever else the reading tells between.
    std::vector<std::pair<Backup::BackupStage, double>> ends;
    // Exact comparison with 0 and 1 is intended: each step must report precisely these ends.
    // Fractions in between are dropped because their number may vary.
    for (const auto& t : told)
        if (t.second == 0 || t.second == 1) ends.push_back(t);
    using S = Backup::BackupStage;
    EXPECT_EQ(ends, (std::vector<std::pair<S, double>>{{S::reading, 0}, {S::reading, 1}, {S::unpacking, 0},
                                                        {S::unpacking, 1}, {S::checking, 0}, {S::checking, 1}}));
    // Only the checked database stays, under the pending name, without the empty log its check made.
    QStringList names = QDir(dir.file("Store")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Takes out the live store's own database, log and index, which exist because the fixture has
    // it open. What is left was made by the staging.
    names.removeIf([](const QString& n) { return n.startsWith("inventory.store"); });
    EXPECT_EQ(names, QStringList{"restore-pending.store"});
    EXPECT_NO_THROW(Backup::verifyStore(dir.file("Store/restore-pending.store")));
}

// Works on files by name, with no store kept open, because an apply runs at launch before the
// store is opened.
class ApplyRestoreTest : public ::testing::Test {
protected:
    void SetUp() override { staged = workingStore("Harbour Shop"); }
    // The bytes of a closed store of this program, as a staging leaves it under the pending name.
    QByteArray workingStore(const QString& business) {
        // Made in a folder of its own, so that building these bytes leaves nothing in the Store
        // folder the tests inspect.
        const QString path = dir.file("made/" + business + ".store");
        {
            // The store has to be closed before its bytes are read: closing brings the log into
            // the database, and the single file is then complete.
            auto made = Store::open(path);
            StoreSetup::create(*made, business, "Kofi Other", "kofi", "secret1");
        }
        return readFile(path);
    }
    QString folder() const { return dir.file("Store"); }
    QString at(const QString& name) const { return dir.file("Store/" + name); }
    // Includes hidden entries and sorts by name, so comparing with a full list shows any file left
    // behind. Capitals sort first, which puts "Replaced ..." before "inventory.store".
    QStringList entries(const QString& path) const {
        return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    vltest::TempFolder dir;
    // The folder name an apply at kNow chooses, exact to the second. It is relative, so it needs
    // at() to become a path.
    const QString replaced = QStringLiteral("Replaced 2025-01-31 140509");
    QByteArray staged;
};

// Only file names come back, without the folder. The support folder is hidden and takes the name
// without ".store", so it cannot be found by adding an ending to the path.
TEST(StoreFilesTest, NamesAndRemoval) {
    EXPECT_EQ(StoreFiles::names("/x/Store/inventory.store"),
              (QStringList{"inventory.store", "inventory.store-wal", "inventory.store-shm", ".inventory_SUPPORT"}));
    EXPECT_EQ(StoreFiles::names("restore-pending.store"),
              (QStringList{"restore-pending.store", "restore-pending.store-wal", "restore-pending.store-shm",
                           ".restore-pending_SUPPORT"}));
    vltest::TempFolder dir;
    for (const char* name : {"a.store", "a.store-wal", "b.store"}) writeFile(dir.file(name), "x");
    // The support folder is not empty, so it has to be removed with its contents. b.store is there
    // to show that other stores in the folder are left alone.
    writeFile(dir.file(".a_SUPPORT/inner"), "x");
    StoreFiles::remove(dir.file("a.store"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"b.store"});
    StoreFiles::remove(dir.file("a.store"));  // nothing left to remove: no complaint
}

TEST_F(ApplyRestoreTest, AStagedStoreThatFailsItsChecksIsSetAsideAndTheStoreStaysAsItWas) {
    const QByteArray live = workingStore("Corner Mart");
    const QString foreign = dir.file("made/foreign.db");
    execSql(foreign, "CREATE TABLE notes(x TEXT); INSERT INTO notes VALUES('hello');");
    // A null array means that no file is written, while an empty one means a file of no bytes:
    // QByteArray("") is empty but not null, so the "empty" row does stage a file. The row cut
    // after 4096 bytes keeps a correct header, so a look at the header alone would not refuse it.
    const struct {
        const char* name;
        QByteArray pending;   // what "restore-pending.store" holds, when there is one
        QByteArray staging;   // what a staging cut short left under its own name
    } cases[] = {
        {"cut in half", staged.left(staged.size() / 2), {}},
        {"cut after its first page", staged.left(4096), {}},
        {"one page short", staged.chopped(4096), {}},
        {"empty", QByteArray(""), {}},
        {"not a database", QByteArray("restore me"), {}},
        {"another program's database", readFile(foreign), {}},
        {"a staging cut short", {}, staged.left(staged.size() / 2)},
    };
    for (const auto& c : cases) {
        // Each case has its own folder, since all of them use the same kNow and so the same name
        // for the damaged file's folder.
        const QString folder = dir.file(QString("cases/") + c.name);
        const QString store = folder + "/inventory.store";
        writeFile(store, live);
        if (!c.pending.isNull()) writeFile(folder + "/restore-pending.store", c.pending);
        if (!c.staging.isNull()) writeFile(folder + "/restore-staging.store", c.staging);

        // No replaced folder, and the flag set: the caller can tell a staged restore that was
        // dropped from a launch with nothing staged, which equals a default PendingRestore.
        EXPECT_EQ(Backup::applyPendingRestore(store, kNow), (Backup::PendingRestore{std::nullopt, true})) << c.name;
        EXPECT_EQ(readFile(store), live) << c.name;
        EXPECT_EQ(entries(folder).filter("Replaced"), QStringList()) << c.name;
        EXPECT_FALSE(QFileInfo::exists(folder + "/restore-pending.store")) << c.name;
        EXPECT_FALSE(QFileInfo::exists(folder + "/restore-staging.store")) << c.name;
        // A staged file is moved aside, never deleted; a partial staging is only a copy of the backup.
        if (!c.pending.isNull()) {
            EXPECT_EQ(readFile(folder + "/Damaged Restore 2025-01-31 140509/restore-pending.store"), c.pending) << c.name;
        }
        // The next launch finds nothing staged and opens the store.
        EXPECT_EQ(Backup::applyPendingRestore(store, kNow.addSecs(1)), Backup::PendingRestore{}) << c.name;
        EXPECT_NO_THROW(Backup::verifyStore(store)) << c.name;
    }
}

// The kept store of a process killed with sales in its log: the database, its log and its index as the
// kill left them.
struct KilledStore {
    QByteArray database, log, index;
    int sales = 0;
};

// The three files are read while the store is still open. Closing it first would bring the log
// into the database and lose the very state a kill leaves behind.
KilledStore killedStoreWithSales(const QString& path, int sales) {
    auto live = Store::open(path);
    StoreSetup::create(*live, "Corner Mart", "Ama Owner", "owner", "secret1");
    for (int i = 1; i <= sales; ++i) {
        live->insert(live->create<Sale>(QStringLiteral("S-%1").arg(i)));
        // Saving after each sale makes each one a commit of its own, so the log holds a series of
        // finished transactions.
        live->save();
    }
    KilledStore killed{readFile(path), readFile(path + "-wal"), readFile(path + "-shm"), sales};
    return killed;
}

// Opens the store for real, so a log beside the database is taken into account and sales committed
// only there are counted as well.
int salesIn(const QString& path) {
    auto kept = Store::open(path);
    return kept->count<Sale>();
}

TEST_F(ApplyRestoreTest, AnApplyCutShortIsFinishedIntoTheSameFolderWithEveryCommittedSale) {
    const KilledStore killed = killedStoreWithSales(dir.file("made/live/inventory.store"), 12);
    // The sales are in the log, not yet in the database.
    writeFile(dir.file("without log/inventory.store"), killed.database);
    // Guards the whole test: if the database alone already held all 12 sales, losing the log would
    // go unnoticed in the checks below.
    ASSERT_LT(salesIn(dir.file("without log/inventory.store")), killed.sales);

    // The moves of an apply, in order; a kill after any of them leaves the journal and the first k done.
    const QStringList moves[] = {
        {"inventory.store", replaced + "/inventory.store"},
        {"inventory.store-wal", replaced + "/inventory.store-wal"},
        {"inventory.store-shm", replaced + "/inventory.store-shm"},
        {"restore-pending.store", "inventory.store"},
    };
    // Five states, from no move done to all four. With two done, for example, the database and log
    // are already in the replaced folder, while the index still lies beside the staged store.
    for (int done = 0; done <= 4; ++done) {
        QDir(folder()).removeRecursively();
        writeFile(at("inventory.store"), killed.database);
        writeFile(at("inventory.store-wal"), killed.log);
        writeFile(at("inventory.store-shm"), killed.index);
        writeFile(at("restore-pending.store"), staged);
        // The journal holds the folder's name and a line end, and is there before the first move.
        // That is how a later launch knows where the earlier moves went.
        writeFile(at("restore-pending.moving"), (replaced + "\n").toUtf8());
        // With no move done the folder does not exist yet, so finishing must be able to create it.
        if (done > 0) QDir().mkpath(at(replaced));
        for (int i = 0; i < done; ++i) ASSERT_TRUE(QDir().rename(at(moves[i][0]), at(moves[i][1])));

        // The next launch, a minute later, finishes into the folder the journal names.
        EXPECT_EQ(Backup::applyPendingRestore(at("inventory.store"), kNow.addSecs(60)).replacedFolder, at(replaced)) << done;
        // Nothing else may remain: the journal and the pending name must be gone, or the next
        // launch would take the restore for unfinished.
        EXPECT_EQ(entries(folder()), (QStringList{replaced, "inventory.store"})) << done;
        EXPECT_EQ(readFile(at("inventory.store")), staged) << done;
        // All 12 sales are found only if the old database still has its log with it, or had it
        // folded in. Splitting the two over different folders would lose sales.
        EXPECT_EQ(salesIn(at(replaced + "/inventory.store")), killed.sales) << done;
    }

    // Uninterrupted, the log is folded into the database first: the kept database alone has every sale.
    QDir(folder()).removeRecursively();
    writeFile(at("inventory.store"), killed.database);
    writeFile(at("inventory.store-wal"), killed.log);
    writeFile(at("inventory.store-shm"), killed.index);
    writeFile(at("restore-pending.store"), staged);
    EXPECT_EQ(Backup::applyPendingRestore(at("inventory.store"), kNow).replacedFolder, at(replaced));
    // The kept database is copied without its log, so the count shows that the sales are in the
    // database file itself.
    writeFile(dir.file("alone/inventory.store"), readFile(at(replaced + "/inventory.store")));
    EXPECT_EQ(salesIn(dir.file("alone/inventory.store")), killed.sales);

    // A journal that names anything but a "Replaced …" folder beside the store is not followed.
    for (const char* journal : {"Replaced ../../elsewhere\n", "../Replaced 2025-01-31 140509\n", "Replaced 2025-01-31 140509"}) {
        QDir(folder()).removeRecursively();
        writeFile(at("inventory.store"), killed.database);
        writeFile(at("restore-pending.store"), staged);
        writeFile(at("restore-pending.moving"), journal);
        // A journal that is not followed counts as none: the apply starts anew and names the
        // folder by its own time, 60 seconds after kNow, hence 140609 and not 140509.
        EXPECT_EQ(Backup::applyPendingRestore(at("inventory.store"), kNow.addSecs(60)).replacedFolder, at("Replaced 2025-01-31 140609")) << journal;
        EXPECT_EQ(entries(folder()), (QStringList{"Replaced 2025-01-31 140609", "inventory.store"})) << journal;
        EXPECT_FALSE(QFileInfo::exists(dir.file("elsewhere"))) << journal;
    }
}

TEST_F(ApplyRestoreTest, NothingStagedTouchesNothing) {
    // Plain text is enough here: with nothing staged, the content of the live file does not affect
    // the result.
    writeFile(at("inventory.store"), "live");
    EXPECT_EQ(Backup::applyPendingRestore(at("inventory.store"), kNow).replacedFolder, std::nullopt);
    EXPECT_EQ(entries(folder()), QStringList{"inventory.store"});
}

TEST_F(ApplyRestoreTest, TheStoreMovesAsideWholeAndTheStagedOneTakesItsNames) {
    // The old files are text, not databases, so their log cannot be folded in. The restore must go
    // ahead all the same and keep them exactly as they were.
    for (const char* name : {"inventory.store", "inventory.store-wal", "inventory.store-shm"}) writeFile(at(name), QByteArray("old ") + name);
    writeFile(at(".inventory_SUPPORT/blob"), "old support");
    writeFile(at("restore-pending.store"), staged);  // no log, index or support folder of its own

    EXPECT_EQ(Backup::applyPendingRestore(at("inventory.store"), kNow).replacedFolder, at(replaced));
    // No log of the old store stays beside the restored database.
    EXPECT_EQ(entries(folder()), (QStringList{"Replaced 2025-01-31 140509", "inventory.store"}));
    EXPECT_EQ(readFile(at("inventory.store")), staged);
    // Database, log, index and support folder keep their own names in the folder, so the old store
    // can be opened from there as it is.
    EXPECT_EQ(entries(at(replaced)),
              (QStringList{".inventory_SUPPORT", "inventory.store", "inventory.store-shm", "inventory.store-wal"}));
    EXPECT_EQ(readFile(at(replaced + "/inventory.store-wal")), "old inventory.store-wal");
    // Nothing is staged any more.
    EXPECT_EQ(Backup::applyPendingRestore(at("inventory.store"), kNow.addSecs(5)).replacedFolder, std::nullopt);
}

TEST_F(ApplyRestoreTest, AFreshInstallationGetsTheStagedStoreAndAnEmptyReplacedFolder) {
    writeFile(at("restore-pending.store"), staged);
    // A log staged with the database must move with it under the matching name:
    // restore-pending.store-wal becomes inventory.store-wal.
    writeFile(at("restore-pending.store-wal"), "new log");
    // The folder is created and reported even though there was no old store to put in it.
    EXPECT_EQ(Backup::applyPendingRestore(at("inventory.store"), kNow).replacedFolder, at(replaced));
    EXPECT_TRUE(entries(at(replaced)).isEmpty());
    EXPECT_EQ(readFile(at("inventory.store")), staged);
    EXPECT_EQ(readFile(at("inventory.store-wal")), "new log");
}

TEST_F(ApplyRestoreTest, AFailedMoveIsUndoneAndTheStagedStoreWaits) {
    for (const char* name : {"inventory.store", "inventory.store-wal"}) writeFile(at(name), QByteArray("old ") + name);
    writeFile(at("restore-pending.store"), staged);
    // Something already holds one of the names in the folder the old files go to.
    writeFile(at(replaced + "/inventory.store-wal"), "in the way");

    EXPECT_EQ(Backup::applyPendingRestore(at("inventory.store"), kNow).replacedFolder, std::nullopt);
    EXPECT_EQ(readFile(at("inventory.store")), "old inventory.store");
    EXPECT_EQ(readFile(at("inventory.store-wal")), "old inventory.store-wal");
    EXPECT_EQ(readFile(at("restore-pending.store")), staged);
    // Only the file that was there before remains, so the old database was moved back and not
    // merely copied.
    EXPECT_EQ(entries(at(replaced)), QStringList{"inventory.store-wal"});

    // The next launch, a second later, applies it.
    EXPECT_EQ(Backup::applyPendingRestore(at("inventory.store"), kNow.addSecs(1)).replacedFolder, at("Replaced 2025-01-31 140510"));
    EXPECT_EQ(readFile(at("inventory.store")), staged);
}

} // namespace
