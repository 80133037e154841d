// The store file: every value type through a save and a reopen, the file and folder it makes,
// the files it refuses, the read-only further store, and row keys that are never reused.
// Checks the store's own tables and schema, so it looks inside.
#define VL_STORE_INTERIOR
#include "models/StoreInterior.h"
#include "models/Models.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

#include <sys/stat.h>

using namespace vl;

namespace {

// ---- round trip of every value type ---------------------------------------------------------------

// One value written into a fresh record and read back after a reopen.
struct ValueCase {
    // Printed with a failed check, since the loops that run the cases don't say which one they are
    // at.
    std::string label;
    // Makes and inserts one record holding the value and returns its id. It doesn't save; the test
    // saves once after all the cases have written.
    std::function<QUuid(Store&)> write;
    // Takes the store as an argument and looks the record up by id, so the same case runs against
    // the store that wrote it and against a second one opened on the file later.
    std::function<void(Store&, const QUuid&)> check;
};

// Builds a case from a setter and a getter. R stands in no parameter, so callers name it, as in
// value<SM>(...), and the rest is deduced. The lambdas hold copies of the value, the accessors and
// the label, because they run long after this call has returned.
template <class R, class V, class Set, class Get>
ValueCase value(std::string label, V v, Set set, Get get, V expected) {
    ValueCase c;
    c.label = label;
    c.write = [v, set](Store& s) {
        R* r = s.create<R>();
        set(r, v);
        s.insert(r);
        // The id is read after the setter has run: in the UUID case the setter replaces the id
        // itself, and an id taken earlier would no longer find the record.
        return r->id();
    };
    c.check = [get, expected, label](Store& s, const QUuid& id) {
        R* r = s.byId<R>(id);
        // A failed ASSERT returns from this lambda alone, so a missing record is reported and the
        // loop over the cases goes on.
        ASSERT_NE(r, nullptr) << label;
        EXPECT_EQ(get(r), expected) << label;
    };
    return c;
}
// For values that must come back unchanged. Negative zero uses the longer form, since what is
// expected there is written differently from what is set.
template <class R, class V, class Set, class Get>
ValueCase value(std::string label, V v, Set set, Get get) {
    return value<R>(std::move(label), v, set, get, v);
}

using OptText = std::optional<QString>;
using OptNum = std::optional<double>;
using OptUuid = std::optional<QUuid>;
using OptDate = std::optional<QDateTime>;

// One setter and getter pair for each kind of value, on whichever of the two record types has a
// field of that kind. The UUID cases draw random ids on each call, so a test must build the list
// once and use that same list for writing and checking.
std::vector<ValueCase> valueCases() {
    auto text = [](StockMovement* r, const QString& v) { r->setNote(v); };
    auto getText = [](StockMovement* r) { return r->note(); };
    auto optText = [](StockMovement* r, const OptText& v) { r->setAdjustmentReasonRaw(v); };
    auto getOptText = [](StockMovement* r) { return r->adjustmentReasonRaw(); };
    auto num = [](StockMovement* r, double v) { r->setQuantityChange(v); };
    auto getNum = [](StockMovement* r) { return r->quantityChange(); };
    auto optNum = [](ProductVariant* r, const OptNum& v) { r->setPriceOverride(v); };
    auto getOptNum = [](ProductVariant* r) { return r->priceOverride(); };
    auto integer = [](ProductVariant* r, qint64 v) { r->setSortOrder(v); };
    auto getInteger = [](ProductVariant* r) { return r->sortOrder(); };
    auto flag = [](ProductVariant* r, bool v) { r->setIsArchived(v); };
    auto getFlag = [](ProductVariant* r) { return r->isArchived(); };
    auto list = [](ProductVariant* r, const QStringList& v) { r->setOptionValues(v); };
    auto getList = [](ProductVariant* r) { return r->optionValues(); };
    // An Instant counts seconds as a double, so it carries fractions finer than a millisecond,
    // such as 1700000000.123456. QDateTime stops at whole milliseconds, which is why the two
    // overloads of the setter have separate cases.
    auto date = [](StockMovement* r, Instant v) { r->setTimestamp(v); };
    auto getDate = [](StockMovement* r) { return r->timestampInstant(); };
    auto dateTime = [](StockMovement* r, const QDateTime& v) { r->setTimestamp(v); };
    auto getDateTime = [](StockMovement* r) { return r->timestamp(); };
    auto optDate = [](StockMovement* r, const OptDate& v) { r->setReviewedAt(v); };
    auto getOptDate = [](StockMovement* r) { return r->reviewedAt(); };
    auto optUuid = [](StockMovement* r, const OptUuid& v) { r->setProductID(v); };
    auto getOptUuid = [](StockMovement* r) { return r->productID(); };
    auto uuid = [](StockMovement* r, const QUuid& v) { r->setId(v); };
    auto getUuid = [](StockMovement* r) { return r->id(); };

    using SM = StockMovement;
    using PV = ProductVariant;
    // For the optional types, absent and present but empty are separate cases: an empty
    // std::optional never equals one holding an empty text, a zero or a null UUID, so a store that
    // merged the two would fail here.
    return {
        value<SM>("empty text", QString(), text, getText),
        value<SM>("cedi sign", QStringLiteral("₵ 12,50"), text, getText),
        value<SM>("accents, CJK and an emoji", QStringLiteral("Grüße 日本語 🧵"), text, getText),
        value<SM>("controls and quotes", QStringLiteral("line\nbreak\ttab \"q\" 'a' \\ %"), text, getText),
        value<SM>("a zero character inside", QString::fromUtf16(u"a\u0000b", 3), text, getText),
        value<SM>("optional text absent", OptText(), optText, getOptText),
        value<SM>("optional text empty", OptText(QString()), optText, getOptText),
        value<SM>("optional text", OptText(QStringLiteral("₵")), optText, getOptText),
        value<SM>("largest double", DBL_MAX, num, getNum),
        value<SM>("most negative double", -DBL_MAX, num, getNum),
        value<SM>("smallest normal double", DBL_MIN, num, getNum),
        value<SM>("smallest subnormal double", std::numeric_limits<double>::denorm_min(), num, getNum),
        value<SM>("one tenth", 0.1, num, getNum),
        value<SM>("many digits", 123456789.12345679, num, getNum),
        value<SM>("negative zero reads as zero", -0.0, num, getNum, 0.0),
        value<PV>("optional number absent", OptNum(), optNum, getOptNum),
        value<PV>("optional number zero", OptNum(0.0), optNum, getOptNum),
        value<PV>("optional number", OptNum(-1e-300), optNum, getOptNum),
        value<PV>("largest integer", std::numeric_limits<qint64>::max(), integer, getInteger),
        value<PV>("smallest integer", std::numeric_limits<qint64>::min(), integer, getInteger),
        value<PV>("flag on", true, flag, getFlag),
        value<PV>("flag off", false, flag, getFlag),
        value<PV>("no texts", QStringList(), list, getList),
        value<PV>("one empty text", QStringList{QString()}, list, getList),
        value<PV>("two empty texts", QStringList{QString(), QString()}, list, getList),
        value<PV>("texts with JSON inside", QStringList{QStringLiteral("a,b"), QStringLiteral("[\"x\"]"), QStringLiteral("₵"),
                                                         QStringLiteral("🧵"), QStringLiteral("  spaced  ")}, list, getList),
        value<SM>("microseconds", Instant{1700000000.123456}, date, getDate),
        value<SM>("before 1970", Instant{-86400.75}, date, getDate),
        value<SM>("the epoch", Instant{0}, date, getDate),
        value<SM>("milliseconds through QDateTime", QDateTime::fromMSecsSinceEpoch(1700000000123), dateTime, getDateTime),
        value<SM>("optional date absent", OptDate(), optDate, getOptDate),
        value<SM>("optional date at the epoch", OptDate(QDateTime::fromMSecsSinceEpoch(0)), optDate, getOptDate),
        value<SM>("optional UUID absent", OptUuid(), optUuid, getOptUuid),
        value<SM>("optional null UUID", OptUuid(QUuid()), optUuid, getOptUuid),
        value<SM>("optional UUID", OptUuid(QUuid::createUuid()), optUuid, getOptUuid),
        value<SM>("UUID", QUuid::createUuid(), uuid, getUuid),
    };
}

// All the values share one file and one save. Each is checked twice, first in the store that wrote
// it and then in a store that has nothing but the file to go by. The inner block closes the first
// store before the second opens.
TEST(StoreValues, EveryTypeRoundTripsThroughTheFile) {
    vltest::TempFolder dir;
    const QString path = dir.file("values.store");
    const auto cases = valueCases();
    std::vector<QUuid> ids;
    {
        auto s = Store::open(path);
        // ids runs parallel to cases: ids[i] belongs to cases[i] in both checking loops.
        for (const auto& c : cases) ids.push_back(c.write(*s));
        s->save();
        SCOPED_TRACE("before the reopen");
        for (size_t i = 0; i < cases.size(); ++i) cases[i].check(*s, ids[i]);
    }
    auto s = Store::open(path);
    for (size_t i = 0; i < cases.size(); ++i) cases[i].check(*s, ids[i]);
}

// Reads the file through SQLite itself, because the store's own getters could hide how a value is
// kept. Record A leaves the price and the list unset and must give "A null []"; record B sets the
// price to 0.0 and the list to one empty text and must give "B real [\"\"]".
TEST(StoreValues, AbsentIsNullInTheFileAndListsAreJson) {
    vltest::TempFolder dir;
    const QString path = dir.file("values.store");
    {
        auto s = Store::open(path);
        auto* a = s->create<ProductVariant>();
        a->setSku("A");
        s->insert(a);
        auto* b = s->create<ProductVariant>();
        b->setSku("B");
        b->setPriceOverride(0.0);
        b->setOptionValues({QString()});
        s->insert(b);
        s->save();
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // typeof() answers with a word even for a NULL, so the absent price arrives as the text "null"
    // and can be joined into the row. Ordering by pk keeps the rows in the order they were
    // inserted.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT sku, typeof(priceOverride), optionValues FROM ProductVariant ORDER BY pk", -1, &st, nullptr), SQLITE_OK);
    std::vector<std::string> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < 3; ++i) row += std::string(i ? " " : "") + reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_EQ(rows, (std::vector<std::string>{"A null []", "B real [\"\"]"}));
}

// Lists written by another hand (spaces, escapes, text beyond ASCII, and what JSON does not allow)
// read as a JSON reader reads them.
TEST(StoreValues, TextListsInTheFileReadAsAJsonReaderReadsThem) {
    const std::vector<std::string> lists = {
        "[]", "[\"a\"]", " [ \"a\" ,\t\"b\" ]\n", "[\"\",\"\"]", "[\"q\\\"uote\",\"back\\\\slash\",\"\\/\\b\\f\\n\\r\\t\"]",
        "[\"\\u00e9t\\u00E9\"]", "[\"\\ud83e\\uddf5\"]", "[\"caf\xc3\xa9\"]", "[\"a\\x\"]", "[1,\"a\"]", "[\"a\",]",
        "[\"a\"", "{\"a\":1}", "[\"a\"] x", "not json", "[\"tab\there\"]", "[[\"a\"]]"};
    vltest::TempFolder dir;
    const QString path = dir.file("lists.store");
    {
        auto s = Store::open(path);
        for (size_t i = 0; i < lists.size(); ++i) {
            auto* v = s->create<ProductVariant>();
            // The sort order carries the index into lists. The update below finds the row by it,
            // and the check after the reopen uses it to find the text that was written.
            v->setSortOrder(qint64(i));
            s->insert(v);
        }
        s->save();
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE ProductVariant SET optionValues = ?1 WHERE sortOrder = ?2", -1, &st, nullptr), SQLITE_OK);
    for (size_t i = 0; i < lists.size(); ++i) {
        // SQLITE_STATIC tells SQLite not to copy the bytes, which holds because lists outlives the
        // statement. The length is passed along, so the text needs no closing zero.
        sqlite3_bind_text(st, 1, lists[i].data(), int(lists[i].size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, 2, qint64(i));
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        // A statement that has been stepped must be reset before new values can be bound to it for
        // the next row.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);

    auto s = Store::open(path);
    for (ProductVariant* v : s->fetch<ProductVariant>()) {
        const std::string& json = lists[size_t(v->sortOrder())];
        SCOPED_TRACE(json);
        QStringList expected;
        // Qt's own parser sets the expectation. Text it rejects, or an object, gives an empty
        // array and so an empty list; an element that isn't a string gives an empty text, so
        // [1,"a"] is expected as two texts, "" and "a". The two-character "[]" skips the parser
        // and expects no texts.
        if (json.size() > 2)
            for (const QJsonValue& e : QJsonDocument::fromJson(QByteArray::fromStdString(json)).array()) expected.push_back(e.toString());
        EXPECT_EQ(v->optionValues(), expected);
    }
}

// The records are saved before the bad writes, so the store starts without changes. A refused
// setter must then leave the old value in place and must not mark the store as changed.
TEST(StoreValues, NonFiniteNumbersAreRefusedAtTheSetter) {
    vltest::TempFolder dir;
    auto s = Store::open(dir.file("values.store"));
    auto* v = s->create<ProductVariant>();
    v->setQuantityOnHand(4);
    v->setPriceOverride(2.5);
    s->insert(v);
    auto* m = s->create<StockMovement>();
    m->setTimestamp(Instant{10});
    s->insert(m);
    s->save();

    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        {"NaN", [&] { v->setQuantityOnHand(nan); }},
        {"infinity", [&] { v->setQuantityOnHand(inf); }},
        {"minus infinity in an optional", [&] { v->setPriceOverride(-inf); }},
        {"NaN in an optional", [&] { v->setPriceOverride(nan); }},
        {"NaN date", [&] { m->setTimestamp(Instant{nan}); }},
        {"infinite date", [&] { m->setTimestamp(Instant{inf}); }},
    };
    for (const auto& [label, write] : writes) {
        SCOPED_TRACE(label);
        try {
            write();
            // Reached when the setter didn't throw. The lambdas write to the same two records, so
            // an accepted value would also show in the checks after the loop.
            ADD_FAILURE() << "accepted";
        } catch (const StoreError& e) {
            EXPECT_EQ(e.kind(), StoreError::Kind::Invalid);
            EXPECT_EQ(e.message(), "A number must be finite.");
        }
    }
    EXPECT_EQ(v->quantityOnHand(), 4);
    EXPECT_EQ(v->priceOverride(), OptNum(2.5));
    EXPECT_EQ(m->timestampInstant(), Instant{10});
    EXPECT_FALSE(s->hasChanges());
    // The refusal belongs to the setter and not to insert or save: this product was never
    // inserted.
    EXPECT_THROW(s->create<Product>()->setCostPrice(nan), StoreError);
}

// ---- the file and folder made for a new store ----------------------------------------------------

mode_t modeOf(const QString& path) {
    // Gives the permission bits alone, without the file type. A path that can't be examined gives
    // 0, which matches none of the modes the tests expect, so a missing file fails the comparison.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

qint64 pragma(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    qint64 v = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return v;
}

// The path has two folders that don't exist yet, so the modes show that the outer folder is made
// private as well as the inner one.
TEST(StoreFile, ANewStoreIsAPrivateSQLiteFileInPrivateFolders) {
    vltest::TempFolder dir;
    const QString path = dir.file("Velmora/Stores/inventory.store");
    {
        auto s = Store::open(path);
        EXPECT_EQ(s->filePath(), path);
        EXPECT_EQ(modeOf(dir.file("Velmora")), 0700u);
        EXPECT_EQ(modeOf(dir.file("Velmora/Stores")), 0700u);
        EXPECT_EQ(modeOf(path), 0600u);
        // A saved row brings the -wal and -shm files into being. They hold store data while the
        // store is open, so they must be as private as the file itself.
        s->insert(s->create<Category>());
        s->save();
        EXPECT_EQ(modeOf(path + "-wal"), 0600u);
        EXPECT_EQ(modeOf(path + "-shm"), 0600u);
    }
    // The last close folds the journal back into the file.
    EXPECT_FALSE(QFileInfo::exists(path + "-wal"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The length is given because the sixteenth byte of the signature is a zero, at which a plain
    // C string would end.
    EXPECT_EQ(f.read(16), QByteArray("SQLite format 3\0", 16));
    f.close();
    EXPECT_EQ(pragma(path, "PRAGMA application_id"), 0x564C5354);
    EXPECT_EQ(pragma(path, "PRAGMA user_version"), 10000);
    EXPECT_EQ(pragma(path, "SELECT count(*) FROM _vl_meta WHERE key = 'version' AND value = '1.0.0'"), 1);
    EXPECT_EQ(pragma(path, "SELECT count(*) FROM sqlite_schema WHERE type IN ('trigger', 'view')"), 0);
    EXPECT_EQ(Store::open(path)->count<Category>(), 1);
}

// To SQLite a file of zero length is a valid empty database, so opening it for writing can lay out
// the tables. A read-only open may not write, so it has to throw and leave the size at 0.
TEST(StoreFile, AnEmptyFileBecomesAStoreButNotWhenReadOnly) {
    vltest::TempFolder dir;
    const QString path = dir.file("empty.store");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_THROW(Store::open(path, {.readOnly = true}), StoreError);
    EXPECT_EQ(QFileInfo(path).size(), 0);
    auto s = Store::open(path);
    EXPECT_EQ(s->count<User>(), 0);
    EXPECT_EQ(pragma(path, "PRAGMA application_id"), 0x564C5354);

    const QString missing = dir.file("missing/inventory.store");
    EXPECT_THROW(Store::open(missing, {.readOnly = true}), StoreError);
    // Opening read-only must not make the folder either, unlike opening a new store for writing.
    EXPECT_FALSE(QFileInfo::exists(dir.file("missing")));
}

// ---- files that are not ours ----------------------------------------------------------------------

void runSql(const QString& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

// Hashes the file's whole content, so a change of a single byte shows. A file that can't be opened
// gives an empty array.
QByteArray digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

struct Foreign {
    const char* label;
    bool fromStore;    // start from a good store, or from nothing
    // Called with the path once the store, if there was one, is closed, so the change is made to a
    // file nobody else has open.
    std::function<void(const QString&)> make;
};

// GoogleTest finds this by the type's namespace and prints the label; without it a failure would
// show the parameter as raw bytes.
void PrintTo(const Foreign& f, std::ostream* os) { *os << f.label; }

std::function<void(const QString&)> sql(std::string s) {
    return [s](const QString& path) { runSql(path, s); };
}

// Drops the table and makes it again from the schema's own statement, cut before its last "
// STRICT". The closing quote in the search keeps "Tax" from matching a longer name that starts the
// same way. For an unknown table the result is empty SQL, which changes nothing, so the refusal
// test would report that the file opened.
std::string withoutStrict(const char* table) {
    for (const std::string& ddl : schemaDDL())
        if (ddl.find(std::string("CREATE TABLE \"") + table + "\"") == 0) {
            std::string plain = ddl.substr(0, ddl.rfind(" STRICT"));
            return std::string("DROP TABLE \"") + table + "\"; " + plain + ";";
        }
    return "";
}

// The entries marked true start from a good store and alter a single aspect of it, so each shows
// that this difference alone is enough for a refusal. In the entry with the right identity,
// 1447842644 is 0x564C5354 in decimal, the application id a new store carries; the tables must
// give that file away.
const Foreign kForeign[] = {
    {"another application id", true, sql("PRAGMA application_id = 1")},
    {"no application id", true, sql("PRAGMA application_id = 0")},
    {"another schema version number", true, sql("PRAGMA user_version = 20000")},
    {"another version in the meta table", true, sql("UPDATE _vl_meta SET value = '2.0.0' WHERE key = 'version'")},
    {"no version in the meta table", true, sql("DELETE FROM _vl_meta WHERE key = 'version'")},
    {"a trigger", true, sql("CREATE TRIGGER wipe AFTER INSERT ON Category BEGIN DELETE FROM User; END")},
    {"a view", true, sql("CREATE VIEW everyone AS SELECT * FROM User")},
    {"a missing table", true, sql("DROP TABLE Customer")},
    {"an extra table", true, sql("CREATE TABLE Extra(x)")},
    {"a missing column", true, sql("ALTER TABLE Category DROP COLUMN isSample")},
    {"an extra column", true, sql("ALTER TABLE Category ADD COLUMN extra TEXT")},
    {"an extra index", true, sql("CREATE INDEX byName ON Category(name)")},
    {"a missing index", true, sql("DROP INDEX ActivityEntry_timestamp")},
    {"an earlier version's index beside this version's", true, sql("CREATE INDEX \"Sale_customer\" ON \"Sale\"(\"customer\")")},
    {"a table that is not strict", true, sql(withoutStrict("Tax"))},
    {"a plain SQLite table", false, sql("CREATE TABLE t(x); INSERT INTO t VALUES (1)")},
    {"a plain SQLite file with our identity", false,
     sql("PRAGMA application_id = 1447842644; PRAGMA user_version = 10000; CREATE TABLE \"User\"(pk INTEGER PRIMARY KEY)")},
    {"text, not a database", false, [](const QString& path) {
         QFile f(path);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         // 16 bytes repeated 400 times make 6400 bytes, so the file is refused for its content and
         // not for being too short to hold a database header.
         f.write(QByteArray("inventory,count\n").repeated(400));
     }},
    {"a damaged database", false, [](const QString& path) {
         QFile f(path);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         // The signature is right and the filler after it is not a usable header. 16 and 8176
         // bytes make 8192, so a look at the first 16 bytes alone would let this file through.
         f.write(QByteArray("SQLite format 3\0", 16) + QByteArray(8176, '\x5a'));
     }},
};

class StoreRefuses : public ::testing::TestWithParam<Foreign> {};

// Each file is opened for writing and then read-only, and both must end in the same kind of error.
// The digest is taken after the file has been altered and before the first attempt, so one
// comparison at the end covers both.
TEST_P(StoreRefuses, AFileThatIsNotOursUntouched) {
    vltest::TempFolder dir;
    const QString path = dir.file("foreign.store");
    // The block closes the store before the file is altered, which folds its journal into the
    // file; the digest then covers all of the content.
    if (GetParam().fromStore) {
        auto s = Store::open(path);
        auto* c = s->create<Category>();
        c->setName("Shirts");
        s->insert(c);
        s->save();
    }
    GetParam().make(path);
    const QByteArray before = digest(path);
    for (bool readOnly : {false, true}) {
        try {
            Store::open(path, {.readOnly = readOnly});
            ADD_FAILURE() << "opened " << (readOnly ? "read-only" : "for writing");
        } catch (const StoreError& e) {
            EXPECT_EQ(e.kind(), StoreError::Kind::Incompatible) << e.message().toStdString();
            EXPECT_TRUE(e.message().startsWith("This ")) << e.message().toStdString();
        }
    }
    EXPECT_EQ(digest(path), before) << "nothing written";
}

INSTANTIATE_TEST_SUITE_P(Foreign, StoreRefuses, ::testing::ValuesIn(kForeign),
                         [](const ::testing::TestParamInfo<Foreign>& info) {
                             std::string n;
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // so "a missing table" becomes a_missing_table. The cast to uchar
                             // matters because isalnum is undefined for negative char values.
                             // Labels must stay distinct after the replacement, as test names have
                             // to be unique.
                             for (const char* p = info.param.label; *p; ++p) n += std::isalnum(uchar(*p)) ? *p : '_';
                             return n;
                         });

// ---- the read-only further store ---------------------------------------------------------------

TEST(StoreReadOnly, SeesSavedDataAndRefusesEveryWrite) {
    vltest::TempFolder dir;
    const QString path = dir.file("shop/inventory.store");
    auto main = Store::open(path);
    auto* saved = main->create<Category>();
    saved->setName("Saved");
    main->insert(saved);
    main->save();
    // Inserted but not saved, so the read-only store opened next must count one category and not
    // two.
    auto* pending = main->create<Category>();
    pending->setName("Pending");
    main->insert(pending);

    {
        auto ro = Store::open(path, {.readOnly = true});
        EXPECT_TRUE(ro->isReadOnly());
        EXPECT_EQ(ro->count<Category>(), 1);
        auto all = ro->fetch<Category>();
        ASSERT_EQ(all.size(), 1u);
        Category* c = all[0];
        EXPECT_EQ(c->name(), "Saved");
        EXPECT_THROW(c->setName("Changed"), StoreError);
        // Setting the value it already has is refused as well, so the refusal can't depend on
        // whether anything would change.
        EXPECT_THROW(c->setName("Saved"), StoreError);
        EXPECT_THROW(ro->remove(c), StoreError);
        // Creating a record is allowed in a read-only store, and it is the insert that throws. The
        // product made on the next line relies on this too.
        EXPECT_THROW(ro->insert(ro->create<Category>()), StoreError);
        auto* p = ro->create<Product>();
        EXPECT_THROW(ro->addToMany(c, int(Category::F::products), p), StoreError);
        EXPECT_FALSE(ro->hasChanges());
        EXPECT_EQ(c->name(), "Saved");
        ro->save();   // nothing to write

        // The main store keeps saving while the further store is open.
        main->save();
        EXPECT_EQ(ro->count<Category>(), 1) << "loaded once, it stays as it was read";
    }
    // With the writing store closed, a fresh read-only store reads the file anew and finds the
    // second category, saved while the earlier reader was open.
    main.reset();
    auto ro = Store::open(path, {.readOnly = true});
    EXPECT_EQ(ro->count<Category>(), 2);
}

// ---- row keys ------------------------------------------------------------------------------------

TEST(StoreKeys, AreNeverReusedAfterDeletingTheNewestRowAndReopening) {
    vltest::TempFolder dir;
    const QString path = dir.file("keys.store");
    {
        auto s = Store::open(path);
        for (int i = 0; i < 3; ++i) s->insert(s->create<Category>());
        s->save();
        auto all = s->fetch<Category>();
        ASSERT_EQ(all.size(), 3u);
        // Keys in a new store start at 1, and fetch gives the rows in key order here, so the third
        // record is the newest one.
        EXPECT_EQ(all[2]->persistentId(), (PersistentId{Entity::Category, 3}));
        s->remove(all[2]);
        s->save();
    }
    {
        auto s = Store::open(path);
        // Inserted before the type is loaded; loading then finds every row exactly once.
        auto* c = s->create<Category>();
        s->insert(c);
        // The highest key left in the file is 2, so counting on from the rows would give 3 again.
        // Getting 4 shows that the deleted row's key is remembered across the reopen.
        EXPECT_EQ(c->pk(), 4);
        EXPECT_FALSE(s->isLoaded(Entity::Category));
        s->save();
        auto* d = s->create<Category>();
        s->insert(d);
        EXPECT_EQ(d->pk(), 5);
        s->rollback();
        auto* e = s->create<Category>();
        s->insert(e);
        EXPECT_EQ(e->pk(), 6) << "a discarded key is not handed out again";
        s->save();
        std::vector<qint64> pks;
        for (Category* x : s->fetch<Category>()) pks.push_back(x->pk());
        // Key 3 was deleted and key 5 rolled back. Keys 1 and 2 come from the earlier session,
        // while 4 and 6 were inserted before the type was loaded and must not appear twice.
        EXPECT_EQ(pks, (std::vector<qint64>{1, 2, 4, 6}));
        EXPECT_EQ(s->byPersistentId<Category>({Entity::Category, 3}), nullptr);
        // The lookup gives back the very object inserted above, not a second copy of the same row.
        EXPECT_EQ(s->byPersistentId<Category>({Entity::Category, 4}), c);
    }
    // Even without the stored next keys, a new row never takes a key the file already has.
    runSql(path, "DELETE FROM _vl_meta WHERE key LIKE 'nextPk.%'");
    {
        auto s = Store::open(path);
        auto* c = s->create<Category>();
        s->insert(c);
        // With the stored next keys gone, the highest key in the file, 6, sets the next one.
        EXPECT_EQ(c->pk(), 7);
        s->save();
        // The keys in the file are now 1, 2, 4, 6 and 7.
        EXPECT_EQ(s->count<Category>(), 5);
    }
}

} // namespace
