// Queries and change notification: filter and sort semantics (unsaved changes included, the SQL
// count agreeing with the in-memory one), the coalesced changed() signal with generations that move
// at once, and live queries.
#include "models/LiveQuery.h"
#include "models/Models.h"
#include "models/Sales.h"
#include "support/TestSupport.h"

#include <QCollator>
#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace vl;

namespace {

// Fixture for the tests in this file: a store on a file in a temporary folder. The members must
// stay in this order, because path_ is built from dir_ and store_ from path_, and destruction runs
// backwards, so the store goes before its folder.
class StoreQueries : public ::testing::Test {
protected:
    // Destroys the old store before opening the same file again, so two stores never have it open
    // together here. Only what was saved comes back, hence the save() before each call. Record
    // pointers taken earlier belong to the old store, so tests fetch again afterwards.
    void reopen() {
        store_.reset();
        store_ = Store::open(path_);
    }
    Store& s() { return *store_; }

    vltest::TempFolder dir_;
    QString path_ = dir_.file("queries.store");
    std::unique_ptr<Store> store_ = Store::open(path_);
};

// ---- filters ------------------------------------------------------------------------------------

using QM = Filter<StockMovement>;
using MF = StockMovement::F;

// One row of the filter table: a filter and the SKUs it must select among the three records that
// makeMovements() inserts.
struct FilterCase {
    const char* label;
    QM filter;
    std::set<QString> expected;   // SKUs of the matching movements
    // Checked right after a reopen: true means count() must leave the type unloaded, false means
    // that counting has to load it.
    bool bySql = true;            // a type that is not loaded is counted by SQL
};

// A-2 carries kX and B-1 carries kY, while A-1 has no product, so comparing with kX separates
// equal, different and absent.
const QUuid kX = QUuid::fromString(QStringLiteral("{0b5c6f1e-1111-4d3a-9a56-000000000001}"));
const QUuid kY = QUuid::fromString(QStringLiteral("{0b5c6f1e-1111-4d3a-9a56-000000000002}"));

// Expected sets follow from three costs: A-1 has none, A-2 has 0 and B-1 has 5. So ne(unitCost,
// 5.0) gives A-1 and A-2, since an absent value differs from 5, while ge(unitCost, 0.0) gives A-2
// and B-1, since an absent value has no place in an ordering. A new row must agree with those
// records.
std::vector<FilterCase> filterCases() {
    // The same moment as B-1's review time of 1000500 ms, with a fraction so that lost
    // milliseconds would show. A-2 was reviewed at 500 ms, before it.
    const Instant t1{1000.5};
    return {
        {"absent equals absent", QM::eq(MF::unitCost, std::nullopt), {"A-1"}},
        {"absent is not equal to a value", QM::ne(MF::unitCost, 5.0), {"A-1", "A-2"}},
        {"values are not absent", QM::ne(MF::unitCost, std::nullopt), {"A-2", "B-1"}},
        {"greater than skips absent", QM::gt(MF::unitCost, 0.0), {"B-1"}},
        {"at least skips absent", QM::ge(MF::unitCost, 0.0), {"A-2", "B-1"}},
        {"greater than absent is nothing", QM::gt(MF::unitCost, std::nullopt), {}},
        {"at least absent is nothing", QM::ge(MF::unitCost, std::nullopt), {}},
        {"an integer constant on a number", QM::ge(MF::unitCost, 5), {"B-1"}},
        {"empty optional text is a value", QM::eq(MF::adjustmentReasonRaw, ""), {"A-2"}},
        {"starts with the empty text: every present text", QM::startsWith(MF::adjustmentReasonRaw, ""), {"A-2", "B-1"}},
        {"starts with", QM::startsWith(MF::adjustmentReasonRaw, "dam"), {"B-1"}},
        {"starts with is case-sensitive", QM::startsWith(MF::adjustmentReasonRaw, "Dam"), {}},
        {"starts with non-ASCII", QM::startsWith(MF::note, "₵"), {"A-1"}},
        {"every text starts with the empty text", QM::startsWith(MF::reference, ""), {"A-1", "A-2", "B-1"}},
        {"optional UUID equal", QM::eq(MF::productID, kX), {"A-2"}},
        {"optional UUID not equal, absent included", QM::ne(MF::productID, kX), {"A-1", "B-1"}},
        {"optional UUID absent", QM::eq(MF::productID, std::optional<QUuid>()), {"A-1"}},
        {"optional date at least", QM::ge(MF::reviewedAt, t1), {"B-1"}},
        {"optional date not equal", QM::ne(MF::reviewedAt, t1), {"A-1", "A-2"}},
        {"date greater than", QM::gt(MF::timestamp, Instant{20}), {"B-1"}},
        {"flag", QM::eq(MF::isSample, true), {"A-2"}},
        {"text not equal", QM::ne(MF::sku, "A-1"), {"A-2", "B-1"}},
        {"both of", QM::startsWith(MF::sku, "A") && QM::ge(MF::unitCost, 0.0), {"A-2"}},
        {"a text compared with a number matches nothing", QM::eq(MF::sku, 5), {}, false},
        {"a text is never greater than a number", QM::gt(MF::sku, 1), {}, false},
        {"a date compared with a plain number matches nothing", QM::gt(MF::timestamp, 1), {}, false},
        {"a flag compared with a number matches nothing", QM::eq(MF::isSample, 1), {}, false},
        {"NaN matches nothing", QM::eq(MF::quantityChange, std::numeric_limits<double>::quiet_NaN()), {}, false},
        {"text order is answered in memory", QM::gt(MF::note, "plain"), {"A-1", "B-1"}, false},
        {"a link is compared in memory", QM::eq(MF::variant, nullptr), {"A-1", "A-2", "B-1"}, false},
    };
}

// GoogleTest finds this overload by the argument's type and prints the label for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.label; }

class StoreFilters : public StoreQueries, public ::testing::WithParamInterface<FilterCase> {
protected:
    // Inserts the three movements that the table in filterCases() is written against. They differ
    // in each filtered field, so changing a value here can change the expected set of several
    // rows.
    void makeMovements() {
        auto add = [&](const char* sku, std::optional<double> cost, std::optional<QString> reason, std::optional<QUuid> product,
                       std::optional<QDateTime> reviewed, double ts, bool sample, const QString& note) {
            auto* m = s().create<StockMovement>();
            m->setSku(sku);
            m->setUnitCost(cost);
            m->setAdjustmentReasonRaw(reason);
            m->setProductID(product);
            m->setReviewedAt(reviewed);
            m->setTimestamp(Instant{ts});
            m->setIsSample(sample);
            m->setNote(note);
            s().insert(m);
        };
        // The absent case: no cost, reason, product or review time. The note begins with a
        // non-ASCII character for the prefix filter.
        add("A-1", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 10, false, QStringLiteral("₵ paid"));
        // QString() makes the optional present with an empty text, unlike the nullopt of A-1. The
        // 0.0 cost does the same for numbers, and both differences must survive a save and a
        // reload.
        add("A-2", 0.0, QString(), kX, QDateTime::fromMSecsSinceEpoch(500), 20, true, QStringLiteral("plain"));
        add("B-1", 5.0, QStringLiteral("damage"), kY, QDateTime::fromMSecsSinceEpoch(1000500), 30, false,
            QStringLiteral("thread 🧵"));
    }
    // Collects SKUs into a set, so the comparison ignores the order in which the records are
    // fetched.
    std::set<QString> fetched(const QM& f) {
        std::set<QString> out;
        for (StockMovement* m : s().fetch<StockMovement>(f)) out.insert(m->sku());
        return out;
    }
};

// Runs one filter in three states: on unsaved records, on a file whose movements are not loaded,
// and on records read back. The same expected set must hold in each, which ties the SQL answer to
// the in-memory one.
TEST_P(StoreFilters, MatchUnsavedSavedAndUnloadedAlike) {
    const FilterCase& c = GetParam();
    makeMovements();
    const int expected = int(c.expected.size());
    {
        SCOPED_TRACE("unsaved");
        EXPECT_EQ(fetched(c.filter), c.expected);
        EXPECT_EQ(s().count<StockMovement>(c.filter), expected);
        EXPECT_EQ(s().exists<StockMovement>(c.filter), expected > 0);
    }
    s().save();
    reopen();
    {
        SCOPED_TRACE("counted in the file, the type not loaded");
        // This count has to come before the fetch further down. Fetching loads the type, and the
        // count would then no longer show whether SQL can answer the filter.
        EXPECT_EQ(s().count<StockMovement>(c.filter), expected);
        // For a bySql row the type must still be unloaded after counting. For the others, such as
        // a text compared with a number, the count is expected to have loaded it.
        EXPECT_EQ(s().isLoaded(Entity::StockMovement), !c.bySql) << "the count went to SQL";
    }
    {
        SCOPED_TRACE("loaded from the file");
        EXPECT_EQ(fetched(c.filter), c.expected);
        EXPECT_EQ(s().count<StockMovement>(c.filter), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Optionals, StoreFilters, ::testing::ValuesIn(filterCases()),
                         [](const ::testing::TestParamInfo<FilterCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique. "starts with non-ASCII" becomes
                             // "starts_with_non_ASCII", so labels must still differ once their
                             // punctuation is replaced.
                             std::string n;
                             // The cast matters because isalnum is undefined for negative values,
                             // which a plain char can hold for non-ASCII bytes.
                             for (const char* p = info.param.label; *p; ++p) n += std::isalnum(uchar(*p)) ? *p : '_';
                             return n;
                         });

TEST_F(StoreQueries, FiltersOnLinksCompareTheRecordAndReadDeletedTargetsAsAbsent) {
    auto* v1 = s().create<ProductVariant>();
    auto* v2 = s().create<ProductVariant>();
    s().insert(v1);
    s().insert(v2);
    std::vector<StockMovement*> ms;
    // The null needs the cast: a braced list in a range-for must have elements of one type. The
    // result is two movements on v1, one on v2 and one without a variant.
    for (ProductVariant* v : {v1, v1, v2, static_cast<ProductVariant*>(nullptr)}) {
        auto* m = s().create<StockMovement>();
        s().insert(m);
        m->setVariant(v);
        ms.push_back(m);
    }
    EXPECT_EQ(s().fetch<StockMovement>(QM::eq(MF::variant, v1)), (std::vector<StockMovement*>{ms[0], ms[1]}));
    EXPECT_EQ(s().count<StockMovement>(QM::eq(MF::variant, nullptr)), 1);
    // Counts the movement on v2 and the one without a variant, as an absent link is not equal to
    // v1.
    EXPECT_EQ(s().count<StockMovement>(QM::ne(MF::variant, v1)), 2);
    s().remove(v1);
    EXPECT_EQ(s().count<StockMovement>(QM::eq(MF::variant, v1)), 0);
    // The two movements that pointed to v1 now read as absent and join the one that never had a
    // variant: 2 + 1 = 3.
    EXPECT_EQ(s().count<StockMovement>(QM::eq(MF::variant, nullptr)), 3);
    s().save();
    reopen();
    // The same count must come from the file, and nullopt must mean the same as nullptr for a
    // link.
    EXPECT_EQ(s().count<StockMovement>(QM::eq(MF::variant, std::nullopt)), 3);
}

TEST_F(StoreQueries, UnsavedInsertsChangesAndDeletionsAreSeenNewRecordsAreNot) {
    std::vector<Category*> cs;
    for (const char* name : {"Shirts", "Shoes", "Hats"}) {
        auto* c = s().create<Category>();
        c->setName(name);
        s().insert(c);
        cs.push_back(c);
    }
    s().save();
    using Q = Filter<Category>;
    // Created but never inserted, and not linked to anything. It shares the name "Shirts" with
    // cs[0], so a query that wrongly saw it would count two.
    auto* made = s().create<Category>();
    made->setName("Shirts");
    auto* added = s().create<Category>();
    added->setName("Socks");
    s().insert(added);
    cs[1]->setName("Sandals");
    s().remove(cs[2]);
    // Records come in insertion order. The rename leaves cs[1] in its place, and the removed
    // record is gone before any save.
    EXPECT_EQ(s().fetch<Category>(), (std::vector<Category*>{cs[0], cs[1], added}));
    // Shirts, Sandals and Socks match. The renamed record is tested by its new name, not by the
    // saved "Shoes".
    EXPECT_EQ(s().count<Category>(Q::startsWith(Category::F::name, "S")), 3);
    EXPECT_EQ(s().count<Category>(Q::eq(Category::F::name, "Shirts")), 1);
    EXPECT_EQ(s().first<Category>(Q::eq(Category::F::name, "Sandals")), cs[1]);
    EXPECT_EQ(s().byId<Category>(made->id()), nullptr);
    EXPECT_EQ(s().byId<Category>(cs[2]->id()), nullptr);
    // The id is still readable from the removed record, but a filter on it must find nothing, just
    // as byId() does.
    EXPECT_EQ(s().fetch<Category>(Q::eq(Category::F::id, cs[2]->id())), std::vector<Category*>{});
    s().save();
    reopen();
    std::vector<QString> names;
    for (Category* c : s().fetch<Category>()) names.push_back(c->name());
    // The uninserted "Shirts" was not written by the save, and "Sandals" keeps the position that
    // "Shoes" had.
    EXPECT_EQ(names, (std::vector<QString>{"Shirts", "Sandals", "Socks"}));
}

// ---- sorting ------------------------------------------------------------------------------------

class DefaultLocale {
public:
    // Keeps the current default before replacing it. The initializer runs ahead of the body, so
    // saved_ holds the old locale.
    explicit DefaultLocale(const QLocale& l) : saved_(QLocale()) { QLocale::setDefault(l); }
    // Restores the default on any exit from the test, including an early return from a failed
    // ASSERT, so later tests do not inherit it.
    ~DefaultLocale() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

TEST_F(StoreQueries, SortsAreStableInStoreOrderAndTextCanBeLocalized) {
    // Localized order depends on the locale, so it is fixed here to make the expected lists
    // independent of the machine.
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Row { const char* name; double cost; bool archived; };
    // Costs take only the values 1, 2 and 3, so sorting by cost leaves ties that reveal whether
    // store order is kept.
    const Row rows[] = {{"banana", 2, false}, {"apple", 1, true}, {"Apple", 2, false}, {"Äpfel", 1, false},
                        {"item 10", 3, true}, {"item 2", 2, false}, {"Zebra", 1, false}, {"éclair", 3, false}};
    for (const Row& r : rows) {
        auto* p = s().create<Product>();
        p->setName(r.name);
        p->setCostPrice(r.cost);
        p->setIsArchived(r.archived);
        s().insert(p);
    }
    using P = Product;
    auto names = [&](const std::vector<SortKey<P>>& sort) {
        QStringList out;
        for (Product* p : s().fetch<P>({}, sort)) out << p->name();
        return out.join(" | ");
    };
    // The first round sorts unsaved records. It ends with a save and a reopen, so the second sorts
    // the same rows as read from the file.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "after a reopen" : "unsaved");
        EXPECT_EQ(names({}), "banana | apple | Apple | Äpfel | item 10 | item 2 | Zebra | éclair");
        EXPECT_EQ(names({ascending<P>(P::F::costPrice)}), "apple | Äpfel | Zebra | banana | Apple | item 2 | item 10 | éclair");
        // Descending reverses the groups but not the ties: item 10 still precedes éclair at cost
        // 3, as it was inserted first. Reversing an ascending result would fail here.
        EXPECT_EQ(names({descending<P>(P::F::costPrice)}), "item 10 | éclair | banana | Apple | item 2 | apple | Äpfel | Zebra");
        // The second key decides only within equal first keys. Unarchived products come first,
        // from cost 3 down to 1, then the archived item 10 (3) and apple (1).
        EXPECT_EQ(names({ascending<P>(P::F::isArchived), descending<P>(P::F::costPrice)}),
                  "éclair | banana | Apple | item 2 | Äpfel | Zebra | item 10 | apple");
        // Plain text order compares character codes: capitals before small letters, "item 10"
        // before "item 2" because 1 precedes 2, and Ä and é after all the ASCII names.
        EXPECT_EQ(names({ascending<P>(P::F::name)}), "Apple | Zebra | apple | banana | item 10 | item 2 | Äpfel | éclair");
        // Letters before their accented forms, case ignored (ties stay in store order), numbers by value.
        EXPECT_EQ(names({localized<P>(P::F::name)}), "Äpfel | apple | Apple | banana | éclair | item 2 | item 10 | Zebra");
        // The second argument reverses the order. apple and Apple tie when case is ignored, so
        // they stay in store order here too.
        EXPECT_EQ(names({localized<P>(P::F::name, true)}), "Zebra | item 10 | item 2 | éclair | banana | apple | Apple | Äpfel");
        s().save();
        reopen();
    }
}

TEST_F(StoreQueries, OptionalsSortAbsentFirstAndLargeLocalizedSortsKeepTheirTies) {
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    using V = ProductVariant;
    for (std::optional<double> price : {std::optional<double>(2), std::optional<double>(), std::optional<double>(1)}) {
        auto* v = s().create<V>();
        v->setPriceOverride(price);
        v->setSku(price ? QString::number(*price) : QStringLiteral("none"));
        s().insert(v);
    }
    auto skus = [&](const std::vector<SortKey<V>>& sort) {
        QStringList out;
        for (V* v : s().fetch<V>({}, sort)) out << v->sku();
        return out.join(" ");
    };
    EXPECT_EQ(skus({ascending<V>(V::F::priceOverride)}), "none 1 2");
    // Absent counts as the lowest value, so a descending sort puts it last.
    EXPECT_EQ(skus({descending<V>(V::F::priceOverride)}), "2 1 none");

    // Enough rows for the sort to precompute its collation keys; few distinct names, so many ties.
    const QStringList names = {"Item 10", "item 9", "Ítem 1", "ITEM 100", "item 9"};
    // Cycling through five names gives 120 rows for each entry. "item 9" is listed twice, so it
    // makes a tie of 240 rows.
    for (int i = 0; i < 600; ++i) {
        auto* c = s().create<Category>();
        c->setName(names[i % names.size()]);
        s().insert(c);
    }
    // Built after the default locale is set, since a default-constructed QCollator uses it. It
    // serves as an independent reference for the store's localized order: numbers by value, case
    // ignored.
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto sorted = s().fetch<Category>({}, {localized<Category>(Category::F::name)});
    ASSERT_EQ(sorted.size(), 600u);
    // Checking neighbours is enough to prove the whole order. Where two names compare equal, the
    // primary keys must rise, which is insertion order here.
    for (size_t i = 1; i < sorted.size(); ++i) {
        const int c = collator.compare(sorted[i - 1]->name(), sorted[i]->name());
        ASSERT_LE(c, 0) << i;
        if (c == 0) {
            ASSERT_LT(sorted[i - 1]->pk(), sorted[i]->pk()) << "ties in store order at " << i;
        }
    }
    // The accent matters less than the number: 1 comes before 9, 10 and 100, so "Ítem 1" leads
    // although its first letter is accented.
    EXPECT_EQ(sorted.front()->name(), "Ítem 1");
    EXPECT_EQ(sorted.back()->name(), "ITEM 100");
}

// ---- change notification ---------------------------------------------------------------------------

TEST_F(StoreQueries, ManyChangesInOneTurnGiveOneSignalWhileGenerationsMoveAtOnce) {
    std::vector<ChangeSet> seen;
    QObject::connect(store_.get(), &Store::changed, [&](const ChangeSet& c) { seen.push_back(c); });
    QSignalSpy spy(store_.get(), &Store::changed);
    // Lets any signal still pending from setup arrive, then both recorders are cleared, so the
    // counts below cover only this test's changes.
    vltest::processEvents();
    seen.clear();
    spy.clear();

    const quint64 cat = s().generation(Entity::Category), prod = s().generation(Entity::Product),
                  sale = s().generation(Entity::Sale);
    std::vector<Category*> cs;
    for (int i = 0; i < 5; ++i) {
        auto* c = s().create<Category>();
        s().insert(c);
        cs.push_back(c);
    }
    EXPECT_GT(s().generation(Entity::Category), cat);
    cs[0]->setName("Shirts");
    s().remove(cs[4]);
    auto* p = s().create<Product>();
    // p is never passed to insert(). Linking it to an inserted category is enough to bring it into
    // the store, as the checks on Product below expect.
    p->setCategory(cs[0]);
    EXPECT_GT(s().generation(Entity::Product), prod);
    EXPECT_EQ(s().generation(Entity::Sale), sale);
    // Five inserted, one removed. Queries read the current state and do not wait for the event
    // loop.
    EXPECT_EQ(s().count<Category>(), 4) << "exact before any signal";
    EXPECT_EQ(cs[0]->products().size(), 1u);
    EXPECT_EQ(spy.count(), 0);

    vltest::processEvents();
    EXPECT_EQ(spy.count(), 1);
    ASSERT_EQ(seen.size(), 1u);
    const ChangeSet& c = seen[0];
    EXPECT_TRUE(c.inserted.contains(Entity::Category));
    EXPECT_TRUE(c.inserted.contains(Entity::Product));
    EXPECT_TRUE(c.updated.contains(Entity::Category));
    // cs[4] was inserted and removed within the same turn, without a save between, and its type is
    // still reported as deleted.
    EXPECT_TRUE(c.deleted.contains(Entity::Category));
    EXPECT_FALSE(c.touches(Entity::Sale));
    EXPECT_TRUE(c.records.contains(cs[0]));
    EXPECT_TRUE(c.records.contains(p));
    EXPECT_FALSE(c.saved);

    vltest::processEvents();
    EXPECT_EQ(spy.count(), 1) << "nothing more without changes";

    const quint64 before = s().generation(Entity::Category);
    s().save();
    // Caches keyed on the generation stay valid across a save. The signal is still sent, with
    // saved set, as the next checks show.
    EXPECT_EQ(s().generation(Entity::Category), before) << "saving changes nothing that a fetch returns";
    vltest::processEvents();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].saved);

    cs[1]->setName("Hats");
    s().rollback();
    // The undone rename also moves the generation, so a result cached while the new name was
    // visible is not taken for current.
    EXPECT_GT(s().generation(Entity::Category), before);
    vltest::processEvents();
    // The rename and the rollback fall into one turn and share a single signal.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[2].rolledBack);
    EXPECT_TRUE(seen[2].updated.contains(Entity::Category));
}

TEST_F(StoreQueries, ChangesSinceAGenerationListEachRecordOnceWithWhetherItIsNew) {
    auto* kept = s().create<Category>(QStringLiteral("Kept"), false);
    auto* edited = s().create<Category>(QStringLiteral("Edited"), false);
    s().insert(kept);
    s().insert(edited);
    s().save();
    // Maps each changed record's current name to whether it was inserted after the given
    // generation. A record renamed since then appears under its latest name only. The result is
    // dereferenced unchecked, so use it only for generations the store can still answer.
    auto names = [&](quint64 since) {
        std::map<QString, bool> out;   // name -> inserted since
        const auto changes = s().changesSince(Entity::Category, since);
        for (const Store::Change& c : *changes)
            out[static_cast<Category*>(c.record)->name()] = c.inserted;
        return out;
    };
    const quint64 g = s().generation(Entity::Category);
    // Nothing has changed since g: the answer exists but is empty, unlike the missing answers
    // tested further down.
    EXPECT_TRUE(s().changesSince(Entity::Category, g)->empty());

    edited->setName(QStringLiteral("Edited again"));
    auto* added = s().create<Category>(QStringLiteral("Added"), false);
    s().insert(added);
    added->setName(QStringLiteral("Added later"));
    s().save();
    // "Added" was inserted and then renamed after g, and the insertion wins: one entry, marked as
    // new. "Kept" did not change and is not listed.
    EXPECT_EQ(names(g), (std::map<QString, bool>{{"Edited again", false}, {"Added later", true}}));
    EXPECT_EQ(names(0).size(), 3u) << "everything since the store opened empty";

    // A rollback and a deletion are changes of the records they restore or delete.
    const quint64 h = s().generation(Entity::Category);
    kept->setName(QStringLiteral("Renamed"));
    s().rollback();
    s().remove(added);
    // Rolling back lists kept under its restored name. The removed record is listed too and its
    // name can still be read. Neither was inserted after h, so both are false.
    EXPECT_EQ(names(h), (std::map<QString, bool>{{"Kept", false}, {"Added later", false}}));
    EXPECT_TRUE(s().changesSince(Entity::Sale, s().generation(Entity::Sale))->empty());
    // No answer at all, rather than an empty list that would read as "nothing changed".
    EXPECT_FALSE(s().changesSince(Entity::Category, s().generation(Entity::Category) + 1)) << "a generation still to come";

    // A long run of changes keeps only its latest ones: from before it, the store cannot tell.
    const quint64 before = s().generation(Entity::Category);
    for (int i = 0; i < 10000; ++i) kept->setName(QString::number(i));
    // A caller that gets no answer has to read everything again, because the list of changes since
    // then is incomplete.
    EXPECT_FALSE(s().changesSince(Entity::Category, before));
    // Recent generations are still answered after the overflow: one step back covers just the last
    // rename, to "9999".
    EXPECT_EQ(names(s().generation(Entity::Category) - 1), (std::map<QString, bool>{{"9999", false}}));
}

// ---- live queries ------------------------------------------------------------------------------------

TEST_F(StoreQueries, LiveQueryIsExactAtOnceAndSignalsOncePerTurnWhenItsTypesMove) {
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    using P = Product;
    using Q = Filter<P>;
    // The filter and sort involve only products. The last argument adds product variants as a
    // dependency, for a user whose output also depends on them.
    LiveQuery<P> q(s(), Q::eq(P::F::isArchived, false), {localized<P>(P::F::name)}, EntitySet::of({Entity::ProductVariant}));
    QSignalSpy spy(&q, &LiveQueryBase::changed);
    EXPECT_TRUE(q.results().empty());
    EXPECT_TRUE(q.dependencies().contains(Entity::Product));
    EXPECT_TRUE(q.dependencies().contains(Entity::ProductVariant));

    auto add = [&](const char* name) {
        auto* p = s().create<P>();
        p->setName(name);
        s().insert(p);
        return p;
    };
    P* b = add("banana");
    P* a = add("Apple");
    P* c = add("cherry");
    // Inserted as banana, Apple, cherry but listed by localized name. The query refreshes when
    // asked, before any event is processed.
    EXPECT_EQ(q.results(), (std::vector<P*>{a, b, c})) << "exact before the signal";
    EXPECT_EQ(q.indexOf(b), 1);
    EXPECT_EQ(spy.count(), 0);
    vltest::processEvents();
    EXPECT_EQ(spy.count(), 1);

    // A type the query does not depend on: no signal, same results.
    auto* sale = s().create<Sale>();
    s().insert(sale);
    vltest::processEvents();
    EXPECT_EQ(spy.count(), 1);

    // A dependency: a signal, though the product list is the same.
    auto* v = s().create<ProductVariant>();
    // Linking v to a stored product brings it into the store without insert(), which counts as a
    // change of ProductVariant.
    v->setProduct(b);
    vltest::processEvents();
    EXPECT_EQ(spy.count(), 2);

    b->setIsArchived(true);
    EXPECT_EQ(q.results(), (std::vector<P*>{a, c}));
    // b no longer passes the filter once archived, so it has no position.
    EXPECT_EQ(q.indexOf(b), -1);
    a->setName("zucchini");
    // The new name moves a behind cherry, although the set of matching products is the same.
    EXPECT_EQ(q.results(), (std::vector<P*>{c, a}));
    vltest::processEvents();
    EXPECT_EQ(spy.count(), 3) << "two changes, one turn";

    s().save();
    vltest::processEvents();
    // The store does announce the save, but the generations do not move, so the query stays
    // silent.
    EXPECT_EQ(spy.count(), 3) << "a save changes no results";

    s().remove(c);
    EXPECT_EQ(q.results(), std::vector<P*>{a});
    s().rollback();
    // The rollback brings c back. The name "zucchini" was saved before, so a keeps it and stays
    // last.
    EXPECT_EQ(q.results(), (std::vector<P*>{c, a}));
    vltest::processEvents();
    EXPECT_EQ(spy.count(), 4);

    q.setFilter({});
    // Replacing the filter signals at once, with no event processing in between, unlike changes in
    // the store.
    EXPECT_EQ(spy.count(), 5);
    // The empty filter lets the archived banana back in, still in localized name order.
    EXPECT_EQ(q.results(), (std::vector<P*>{b, c, a}));
    q.setSort({descending<P>(P::F::name)});
    EXPECT_EQ(q.results(), (std::vector<P*>{a, c, b}));
    EXPECT_EQ(q.size(), 3);
}

TEST_F(StoreQueries, LiveQueryFollowsTheTargetsOfLinksInItsFilter) {
    auto* v = s().create<ProductVariant>();
    s().insert(v);
    auto* m = s().create<StockMovement>();
    // The link to the inserted variant also brings m into the store. The query below finds it
    // although insert() was never called for it.
    m->setVariant(v);
    s().save();
    LiveQuery<StockMovement> q(s(), QM::eq(MF::variant, v));
    QSignalSpy spy(&q, &LiveQueryBase::changed);
    EXPECT_EQ(q.results(), std::vector<StockMovement*>{m});
    // No extra dependencies were passed: the link compared in the filter is enough to make the
    // query depend on the variant's type.
    EXPECT_TRUE(q.dependencies().contains(Entity::ProductVariant));
    const quint64 movements = s().generation(Entity::StockMovement);
    s().remove(v);   // the movement itself does not change; its link now reads as absent
    EXPECT_EQ(s().generation(Entity::StockMovement), movements);
    // Only the variant's generation has moved, so watching StockMovement alone would leave m in
    // the results.
    EXPECT_TRUE(q.results().empty());
    vltest::processEvents();
    EXPECT_EQ(spy.count(), 1);
}

} // namespace
