// Every declared link of the schema, one table: link, see both sides before the save, delete each
// end, roll back, save, reopen and look again; then the deep cascades as one graph.
// Checks the store's own tables and schema, so it looks inside.
#define VL_STORE_INTERIOR
#include "models/StoreInterior.h"
#include "models/Models.h"
#include "models/Purchasing.h"
#include "models/Sales.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vl;

namespace {

// Pair has a list on O and a to-one on M that show the same link, OneSided has only M's to-one,
// and ManyToMany has a list at each end. The tests branch on this to know which sides can be read
// and edited.
enum class Kind { Pair, OneSided, ManyToMany };
// What happens to the "many" end when the "one" end is deleted.
enum class OnDelete { Cascade, Nullify };

// One association between an end O (holds the to-many list, or is the target of a one-sided link)
// and an end M (holds the to-one, or the other list of the many-to-many pair).
struct LinkCase {
    const char* name = "";          // the declared link, as the schema names it
    const char* declaredOn = "";    // record type that declares it
    const char* field = "";
    // Only compared with the schema's rule. What the deletion test expects comes from `onDeleteO`,
    // so a row needs both set consistently.
    DeleteRule rule = DeleteRule::Nullify;
    Kind kind = Kind::Pair;
    OnDelete onDeleteO = OnDelete::Nullify;
    bool linkFromListSide = false;  // link through the to-many side instead of the to-one
    // Stays -1 for a one-sided link, which has no list; the tests pass it to the store only for
    // Pair rows.
    int listField = -1;             // O's list, for addToMany / removeFromMany
    // The callables hide O and M behind RecordBase so that one test body serves each row. M is
    // left out of the store on purpose: linking it to a live O has to insert it.
    std::function<RecordBase*(Store&)> makeO, makeM;                 // O inserted, M new
    std::function<void(Store&, RecordBase* o, RecordBase* m)> link;  // links M to O
    std::function<void(Store&, RecordBase* o, RecordBase* m)> unlink;
    std::function<std::vector<RecordBase*>(RecordBase* o)> oSide;    // what O shows (empty when one-sided)
    std::function<std::vector<RecordBase*>(RecordBase* m)> mSide;    // what M shows
    // Gives null when the id is not found, which is how the deletion test recognises a record that
    // is gone.
    std::function<RecordBase*(Store&, const QUuid&)> findO, findM;
    std::function<QUuid(RecordBase*)> idO, idM;
    std::function<int(Store&)> countO, countM;
    // Fetches the whole of one type, which lets the reopen test choose the end that is read first.
    std::function<void(Store&)> loadOFirst, loadMFirst;   // the first read after a reopen
};

// Drops the element type, not elements: each pointer is converted to RecordBase* in the same
// order, so lists of different record types can be compared by identity.
template <class X>
std::vector<RecordBase*> erase(const std::vector<X*>& v) { return {v.begin(), v.end()}; }
// Gives a to-one the same shape as a list: null becomes an empty vector, so an unlinked M compares
// equal to an empty list.
template <class X>
std::vector<RecordBase*> one(X* x) { return x ? std::vector<RecordBase*>{x} : std::vector<RecordBase*>{}; }

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LinkCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

// Sets the plain data only. The callables are still empty afterwards, and calling an empty
// std::function throws, so each builder must go on to fillCommon and then set link, unlink, oSide
// and mSide.
LinkCase describe(const char* name, const char* declaredOn, const char* field, DeleteRule rule, Kind kind,
                  OnDelete onDeleteO, bool fromListSide, int listField) {
    LinkCase c;
    c.name = name;
    c.declaredOn = declaredOn;
    c.field = field;
    c.rule = rule;
    c.kind = kind;
    c.onDeleteO = onDeleteO;
    c.linkFromListSide = fromListSide;
    c.listField = listField;
    return c;
}

// Supplies what depends on nothing but the two types. The static_casts in here are unchecked, so a
// row must hand these callables records made by its own makeO and makeM.
template <class O, class M>
void fillCommon(LinkCase& c) {
    // O goes in at once because a link can make M live only if the other end already is.
    c.makeO = [](Store& s) -> RecordBase* { auto* o = s.create<O>(); s.insert(o); return o; };
    c.makeM = [](Store& s) -> RecordBase* { return s.create<M>(); };
    c.findO = [](Store& s, const QUuid& id) -> RecordBase* { return s.byId<O>(id); };
    c.findM = [](Store& s, const QUuid& id) -> RecordBase* { return s.byId<M>(id); };
    c.idO = [](RecordBase* r) { return static_cast<O*>(r)->id(); };
    c.idM = [](RecordBase* r) { return static_cast<M*>(r)->id(); };
    c.countO = [](Store& s) { return s.count<O>(); };
    c.countM = [](Store& s) { return s.count<M>(); };
    c.loadOFirst = [](Store& s) { (void)s.fetch<O>(); };
    c.loadMFirst = [](Store& s) { (void)s.fetch<M>(); };
}

// A one-to-many pair: O's list `list`, M's to-one read by `get` and written by `set`.
template <class O, class M>
LinkCase pair(const char* name, const char* declaredOn, const char* field, DeleteRule rule, OnDelete onDeleteO,
              typename O::F listField, std::vector<M*> (*list)(O*), O* (*get)(M*), void (*set)(M*, O*),
              bool fromListSide = false) {
    LinkCase c = describe(name, declaredOn, field, rule, Kind::Pair, onDeleteO, fromListSide, int(listField));
    fillCommon<O, M>(c);
    const int lf = int(listField);
    // With the flag set, linking goes through the store's list calls and `set` is not used; M's
    // to-one must then follow from the list edit. Otherwise the to-one is written and O's list
    // must follow.
    if (fromListSide) {
        c.link = [lf](Store& s, RecordBase* o, RecordBase* m) { s.addToMany(o, lf, m); };
        c.unlink = [lf](Store& s, RecordBase* o, RecordBase* m) { s.removeFromMany(o, lf, m); };
    } else {
        c.link = [set](Store&, RecordBase* o, RecordBase* m) { set(static_cast<M*>(m), static_cast<O*>(o)); };
        // Clearing the to-one needs no O, since M can point to only one.
        c.unlink = [set](Store&, RecordBase*, RecordBase* m) { set(static_cast<M*>(m), nullptr); };
    }
    // `list` and `get` are plain function pointers copied into the closures, so they remain valid
    // after this builder returns.
    c.oSide = [list](RecordBase* o) { return erase(list(static_cast<O*>(o))); };
    c.mSide = [get](RecordBase* m) { return one(get(static_cast<M*>(m))); };
    return c;
}

// A one-sided to-one link held by M that points to O.
template <class O, class M>
LinkCase oneSided(const char* name, const char* field, O* (*get)(M*), void (*set)(M*, O*)) {
    LinkCase c = describe(name, "", field, DeleteRule::Nullify, Kind::OneSided, OnDelete::Nullify, false, -1);
    fillCommon<O, M>(c);
    c.link = [set](Store&, RecordBase* o, RecordBase* m) { set(static_cast<M*>(m), static_cast<O*>(o)); };
    c.unlink = [set](Store&, RecordBase*, RecordBase* m) { set(static_cast<M*>(m), nullptr); };
    // O has no list to read, so this is empty even while M points to O. That is why expectLinked
    // leaves O's side out for this kind.
    c.oSide = [](RecordBase*) { return std::vector<RecordBase*>{}; };
    c.mSide = [get](RecordBase* m) { return one(get(static_cast<M*>(m))); };
    return c;
}

// Built by hand because `pair` expects a to-one on M, while a tax can be in several groups and so
// shows a list. Both linking calls start from the group; the link test covers edits from the tax's
// side itself.
LinkCase taxGroupTaxes() {
    LinkCase c = describe("TaxGroup.taxes", "TaxGroup", "taxes", DeleteRule::Nullify, Kind::ManyToMany, OnDelete::Nullify,
                          true, int(TaxGroup::F::taxes));
    fillCommon<TaxGroup, Tax>(c);
    c.link = [](Store& s, RecordBase* o, RecordBase* m) { s.addToMany(o, int(TaxGroup::F::taxes), m); };
    c.unlink = [](Store& s, RecordBase* o, RecordBase* m) { s.removeFromMany(o, int(TaxGroup::F::taxes), m); };
    c.oSide = [](RecordBase* o) { return erase(static_cast<TaxGroup*>(o)->taxes()); };
    c.mSide = [](RecordBase* m) { return erase(static_cast<Tax*>(m)->groups()); };
    return c;
}

// Each name must match the schema's record and field exactly, because the coverage test searches
// by it, and must be unique, because the test names are made from it.
std::vector<LinkCase> linkCases() {
    using D = DeleteRule;
    using K = OnDelete;
    // O and M are written out in each row because they cannot be deduced from a lambda; once they
    // are given, the captureless lambdas convert to the function pointers that the builders take.
    return {
        pair<Category, Product>("Category.products", "Category", "products", D::Nullify, K::Nullify, Category::F::products,
            [](Category* o) { return o->products(); }, [](Product* m) { return m->category(); },
            [](Product* m, Category* o) { m->setCategory(o); }),
        pair<Supplier, Product>("Supplier.products", "Supplier", "products", D::Nullify, K::Nullify, Supplier::F::products,
            [](Supplier* o) { return o->products(); }, [](Product* m) { return m->supplier(); },
            [](Product* m, Supplier* o) { m->setSupplier(o); }),
        pair<Supplier, PurchaseOrder>("Supplier.purchaseOrders", "Supplier", "purchaseOrders", D::Nullify, K::Nullify,
            Supplier::F::purchaseOrders, [](Supplier* o) { return o->purchaseOrders(); },
            [](PurchaseOrder* m) { return m->supplier(); }, [](PurchaseOrder* m, Supplier* o) { m->setSupplier(o); }),
        pair<StorageLocation, Product>("StorageLocation.products", "StorageLocation", "products", D::Nullify, K::Nullify,
            StorageLocation::F::products, [](StorageLocation* o) { return o->products(); },
            [](Product* m) { return m->location(); }, [](Product* m, StorageLocation* o) { m->setLocation(o); }),
        taxGroupTaxes(),
        pair<TaxGroup, Product>("TaxGroup.products", "TaxGroup", "products", D::Nullify, K::Nullify, TaxGroup::F::products,
            [](TaxGroup* o) { return o->products(); }, [](Product* m) { return m->taxGroup(); },
            [](Product* m, TaxGroup* o) { m->setTaxGroup(o); }),
        pair<Product, ProductVariant>("Product.variants", "Product", "variants", D::Cascade, K::Cascade, Product::F::variants,
            [](Product* o) { return o->variants(); }, [](ProductVariant* m) { return m->product(); },
            [](ProductVariant* m, Product* o) { m->setProduct(o); }),
        pair<ProductVariant, PurchaseOrderLine>("ProductVariant.purchaseOrderLines", "ProductVariant", "purchaseOrderLines",
            D::Nullify, K::Nullify, ProductVariant::F::purchaseOrderLines,
            [](ProductVariant* o) { return o->purchaseOrderLines(); }, [](PurchaseOrderLine* m) { return m->variant(); },
            [](PurchaseOrderLine* m, ProductVariant* o) { m->setVariant(o); }),
        pair<ProductVariant, ReorderApproval>("ProductVariant.reorderApprovals", "ProductVariant", "reorderApprovals",
            D::Cascade, K::Cascade, ProductVariant::F::reorderApprovals,
            [](ProductVariant* o) { return o->reorderApprovals(); }, [](ReorderApproval* m) { return m->variant(); },
            [](ReorderApproval* m, ProductVariant* o) { m->setVariant(o); }),
        oneSided<ProductVariant, StockMovement>("StockMovement.variant", "variant",
            [](StockMovement* m) { return m->variant(); }, [](StockMovement* m, ProductVariant* o) { m->setVariant(o); }),
        pair<PurchaseOrder, PurchaseOrderLine>("PurchaseOrder.lines", "PurchaseOrder", "lines", D::Cascade, K::Cascade,
            PurchaseOrder::F::lines, [](PurchaseOrder* o) { return o->lines(); },
            [](PurchaseOrderLine* m) { return m->order(); }, [](PurchaseOrderLine* m, PurchaseOrder* o) { m->setOrder(o); }),
        pair<Customer, Sale>("Customer.sales", "Customer", "sales", D::Nullify, K::Nullify, Customer::F::sales,
            [](Customer* o) { return o->sales(); }, [](Sale* m) { return m->customer(); },
            [](Sale* m, Customer* o) { m->setCustomer(o); }),
        pair<Sale, SaleLine>("Sale.lines", "Sale", "lines", D::Cascade, K::Cascade, Sale::F::lines,
            [](Sale* o) { return o->lines(); }, [](SaleLine* m) { return m->sale(); },
            [](SaleLine* m, Sale* o) { m->setSale(o); }),
        pair<Sale, SaleReturn>("Sale.returns", "Sale", "returns", D::Cascade, K::Cascade, Sale::F::returns,
            [](Sale* o) { return o->returns(); }, [](SaleReturn* m) { return m->sale(); },
            [](SaleReturn* m, Sale* o) { m->setSale(o); }),
        oneSided<ProductVariant, SaleLine>("SaleLine.variant", "variant",
            [](SaleLine* m) { return m->variant(); }, [](SaleLine* m, ProductVariant* o) { m->setVariant(o); }),
        pair<SaleLine, SaleReturnLine>("SaleLine.returnLines", "SaleLine", "returnLines", D::Nullify, K::Nullify,
            SaleLine::F::returnLines, [](SaleLine* o) { return o->returnLines(); },
            [](SaleReturnLine* m) { return m->saleLine(); }, [](SaleReturnLine* m, SaleLine* o) { m->setSaleLine(o); }),
        pair<SaleReturn, SaleReturnLine>("SaleReturn.lines", "SaleReturn", "lines", D::Cascade, K::Cascade,
            SaleReturn::F::lines, [](SaleReturn* o) { return o->lines(); },
            [](SaleReturnLine* m) { return m->saleReturn(); }, [](SaleReturnLine* m, SaleReturn* o) { m->setSaleReturn(o); }),
        // The same pair declared from its to-one side; linked here through the list, so both ways are covered.
        pair<SaleLine, SaleReturnLine>("SaleReturnLine.saleLine", "SaleReturnLine", "saleLine", D::Nullify, K::Nullify,
            SaleLine::F::returnLines, [](SaleLine* o) { return o->returnLines(); },
            [](SaleReturnLine* m) { return m->saleLine(); }, [](SaleReturnLine* m, SaleLine* o) { m->setSaleLine(o); },
            true),
    };
}

// Runs each test once per table row. The store starts out null, so a test must open it, directly
// or through buildLinked, before calling s(). Records belong to the open store, so what has to
// outlast a reopen is carried as an id and looked up again.
class StoreLinks : public ::testing::TestWithParam<LinkCase> {
protected:
    void reopen() {
        // The old store is closed before the new one opens; a plain assignment would open the
        // second while the first still held the same file. Record pointers taken earlier must not
        // be used after this.
        store_.reset();
        store_ = Store::open(path_);
    }
    Store& s() { return *store_; }

    // O (with a second O2) and M linked, saved; returns their ids.
    void buildLinked(QUuid& o, QUuid& m) {
        const LinkCase& c = GetParam();
        // Opens whatever `path_` names at this moment, so a test that wants a file of its own has
        // to change `path_` before the call.
        store_ = Store::open(path_);
        RecordBase* ro = c.makeO(s());
        RecordBase* rm = c.makeM(s());
        if (c.kind == Kind::ManyToMany) s().insert(rm);   // the list side links only live records here
        c.link(s(), ro, rm);
        s().save();
        o = c.idO(ro);
        m = c.idM(rm);
    }

    // Checks the link from both ends by pointer, so each end must show the very object the store
    // returned and nothing else. A null end leaves this helper before it is read, but the calling
    // test carries on.
    void expectLinked(RecordBase* o, RecordBase* m) {
        const LinkCase& c = GetParam();
        ASSERT_NE(o, nullptr);
        ASSERT_NE(m, nullptr);
        if (c.kind != Kind::OneSided) {
            EXPECT_EQ(c.oSide(o), std::vector<RecordBase*>{m});
        }
        EXPECT_EQ(c.mSide(m), std::vector<RecordBase*>{o});
    }

    // The order of these members matters: `path_` is built from `dir_`, and since members are
    // destroyed in reverse, the store closes before its folder goes.
    vltest::TempFolder dir_;
    QString path_ = dir_.file("links/inventory.store");
    std::unique_ptr<Store> store_;
};

// Looks up each declared link among the rows, then compares both totals, so a row that matches
// nothing in the schema shows up too. A new declared link needs a row and both counts raised from
// 18.
TEST(StoreLinkTable, CoversEveryDeclaredLinkWithItsRule) {
    const auto cases = linkCases();
    int declared = 0;
    for (const EntitySchema* s : schemaModels())
        for (const FieldDesc& fd : s->fields) {
            if (!fd.declared) continue;
            ++declared;
            const std::string name = std::string(s->name) + "." + fd.name;
            auto it = std::find_if(cases.begin(), cases.end(), [&](const LinkCase& c) { return name == c.name; });
            // Must stay fatal: the next line reads through `it`, which would be the end iterator
            // for a missing row.
            ASSERT_NE(it, cases.end()) << name << " has no row in the table";
            EXPECT_EQ(fd.rule, it->rule) << name;
        }
    EXPECT_EQ(declared, 18);
    EXPECT_EQ(cases.size(), 18u);
}

// Links, moves and unlinks in memory, always ending with M linked to `o1` alone, whichever branch
// ran. The checks after the save and after each reopen rely on that common end state.
TEST_P(StoreLinks, LinkShowsOnBothSidesAtOnceAndAfterReopen) {
    const LinkCase& c = GetParam();
    store_ = Store::open(path_);
    RecordBase* o1 = c.makeO(s());
    RecordBase* o2 = c.makeO(s());
    RecordBase* m = c.makeM(s());
    if (c.kind == Kind::ManyToMany) s().insert(m);

    c.link(s(), o1, m);
    EXPECT_TRUE(m->isLive()) << "linking a new record to a live one inserts it";
    expectLinked(o1, m);
    EXPECT_EQ(c.oSide(o2), std::vector<RecordBase*>{});

    if (c.kind == Kind::Pair) {
        // Moving it through the to-one side, then back through the list side, then off and on again.
        c.link(s(), o2, m);
        // A to-one holds a single O, so linking M to `o2` must also take it off the list of `o1`
        // with no unlink call.
        EXPECT_EQ(c.oSide(o1), std::vector<RecordBase*>{});
        expectLinked(o2, m);
        // The same move made through the list: adding M to `o1` has to rewrite M's to-one and drop
        // M from `o2`.
        s().addToMany(o1, c.listField, m);
        EXPECT_EQ(c.oSide(o2), std::vector<RecordBase*>{});
        expectLinked(o1, m);
        s().removeFromMany(o1, c.listField, m);
        EXPECT_EQ(c.oSide(o1), std::vector<RecordBase*>{});
        EXPECT_EQ(c.mSide(m), std::vector<RecordBase*>{});
        // Restores the link so that this branch, too, leaves M with `o1` for the shared checks
        // below.
        c.link(s(), o1, m);
    } else if (c.kind == Kind::ManyToMany) {
        // Both groups may hold the tax; adding from the tax's side shows on the group's.
        s().addToMany(m, int(Tax::F::groups), o2);
        EXPECT_EQ(c.oSide(o2), std::vector<RecordBase*>{m});
        // The groups come in the order they were linked: `o1` through c.link, then `o2` from the
        // tax's side.
        EXPECT_EQ(c.mSide(m), (std::vector<RecordBase*>{o1, o2}));
        // Taken off again before the save, because after the reopen `o2` is expected to be empty.
        s().removeFromMany(m, int(Tax::F::groups), o2);
        EXPECT_EQ(c.oSide(o2), std::vector<RecordBase*>{});
    } else {
        c.unlink(s(), o1, m);
        EXPECT_EQ(c.mSide(m), std::vector<RecordBase*>{});
        c.link(s(), o1, m);
    }
    expectLinked(o1, m);

    // The ids are read now because the records cannot be used once the store is reopened.
    const QUuid id1 = c.idO(o1), id2 = c.idO(o2), idm = c.idM(m);
    s().save();
    expectLinked(o1, m);

    // The file is the same in both rounds; only the type loaded first differs. The list and the
    // to-one have to agree even if one end was in memory before the other.
    for (bool oFirst : {true, false}) {
        SCOPED_TRACE(oFirst ? "reading the one side first" : "reading the many side first");
        reopen();
        if (oFirst) {
            c.loadOFirst(s());
        } else {
            c.loadMFirst(s());
        }
        RecordBase* ro = c.findO(s(), id1);
        RecordBase* rm = c.findM(s(), idm);
        expectLinked(ro, rm);
        // `o2` was saved with nothing linked, so it must be found and still show an empty list.
        // The assertion protects the read on the next line.
        ASSERT_NE(c.findO(s(), id2), nullptr);
        EXPECT_EQ(c.oSide(c.findO(s(), id2)), std::vector<RecordBase*>{});
    }
}

// Deletes O in one pass and M in the other. Each pass removes the record twice: the first removal
// is rolled back and must leave no trace, the second is saved and then checked again from the
// file.
TEST_P(StoreLinks, DeletingEitherEndAppliesTheRuleAndRollsBack) {
    const LinkCase& c = GetParam();
    for (bool deleteO : {true, false}) {
        SCOPED_TRACE(deleteO ? "deleting the one end" : "deleting the many end");
        // Each pass needs a fresh file, since the counts below expect at most one O and one M.
        path_ = dir_.file(deleteO ? "one/inventory.store" : "many/inventory.store");
        QUuid oid, mid;
        buildLinked(oid, mid);
        // M goes if it is deleted itself or if O's deletion cascades. Deleting a Product takes its
        // variant, so true; deleting a Category leaves its product, so false, and the product must
        // then show no category.
        const bool mGoes = !deleteO || c.onDeleteO == OnDelete::Cascade;
        // What the surviving end shows once the other is gone, in memory and in the file.
        auto expectDeleted = [&](RecordBase* o, RecordBase* m) {
            EXPECT_EQ(c.countO(s()), deleteO ? 0 : 1);
            EXPECT_EQ(c.countM(s()), mGoes ? 0 : 1);
            // Covers both forms of a deleted end: before a reopen the pointer is still there but
            // not live, while after it the look-up by id gives null.
            EXPECT_EQ(o != nullptr && o->isLive(), !deleteO);
            EXPECT_EQ(m != nullptr && m->isLive(), !mGoes);
            // Only a surviving end has its links read; the deleted one is asked for nothing but
            // its liveness.
            if (!deleteO) {
                EXPECT_EQ(c.oSide(o), std::vector<RecordBase*>{});
            }
            if (!mGoes) {
                EXPECT_EQ(c.mSide(m), std::vector<RecordBase*>{});
            }
        };
        for (int round = 0; round < 2; ++round) {
            reopen();
            RecordBase* o = c.findO(s(), oid);
            RecordBase* m = c.findM(s(), mid);
            expectLinked(o, m);
            s().remove(deleteO ? o : m);
            if (mGoes) {
                EXPECT_EQ(m->state(), State::Deleted);
            }
            // The survivor must be the same object as before the removal, not a newly loaded copy.
            EXPECT_EQ(c.findO(s(), oid), deleteO ? nullptr : o);
            EXPECT_EQ(c.findM(s(), mid), mGoes ? nullptr : m);
            expectDeleted(o, m);
            if (round == 0) {
                // Rolled back, everything returns on both sides; deleted for good in the second round.
                s().rollback();
                // Uses the pointers taken before the removal: rolling back has to revive those
                // same objects, including an M that went only by cascade.
                EXPECT_TRUE(o->isLive());
                EXPECT_TRUE(m->isLive());
                expectLinked(o, m);
            }
            // In round 0 this saves after the roll back and must not write the undone deletion;
            // round 1 reopens the file and expects the link intact. In round 1 it makes the
            // deletion permanent.
            s().save();
        }
        reopen();
        expectDeleted(c.findO(s(), oid), c.findM(s(), mid));
    }
}

INSTANTIATE_TEST_SUITE_P(Declared, StoreLinks, ::testing::ValuesIn(linkCases()),
                         [](const ::testing::TestParamInfo<LinkCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "Sale.lines" becomes "Sale_lines".
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), '.', '_');
                             return n;
                         });

// ---- the deep cascades, as one graph ---------------------------------------------------------

class StoreCascades : public ::testing::Test {
protected:
    void reopen() { store_.reset(); store_ = Store::open(path_); }
    Store& s() { return *store_; }
    vltest::TempFolder dir_;
    QString path_ = dir_.file("cascade.store");
    // Opened by its own initializer, so it must stay below `path_`. Tests here start with an open
    // store and need no set-up call.
    std::unique_ptr<Store> store_ = Store::open(path_);
};

// Follows one product deletion two levels down, to its variants and on to their approvals. The
// order line, the movement and the sale line also point to a variant, but must survive with that
// link cleared.
TEST_F(StoreCascades, ProductTakesVariantsAndApprovalsAndLeavesHistoryReadingAbsent) {
    QUuid pid, v1id, v2id, aid, lid, mid, slid, poid;
    {
        auto* p = s().create<Product>();
        p->setName("Shirt");
        s().insert(p);
        auto* v1 = s().create<ProductVariant>();
        v1->setSku("SH-1");
        // The product is already live, so this inserts the variant; the approval, order line and
        // others below become live through their links in the same way.
        v1->setProduct(p);
        auto* v2 = s().create<ProductVariant>();
        v2->setProduct(p);
        auto* a = s().create<ReorderApproval>();
        a->setVariant(v1);
        auto* po = s().create<PurchaseOrder>();
        s().insert(po);
        auto* l = s().create<PurchaseOrderLine>();
        l->setOrder(po);
        l->setVariant(v1);
        auto* m = s().create<StockMovement>();
        // The movement holds the SKU as text of its own, so it can still be read once the variant
        // is gone. The product name on the sale line works likewise.
        m->setSku("SH-1");
        m->setVariant(v1);
        auto* sale = s().create<Sale>();
        s().insert(sale);
        auto* sl = s().create<SaleLine>();
        sl->setSale(sale);
        sl->setVariant(v1);
        sl->setProductName("Shirt");
        s().save();
        pid = p->id(); v1id = v1->id(); v2id = v2->id(); aid = a->id(); lid = l->id(); mid = m->id(); slid = sl->id();
        poid = po->id();
    }
    // Finds each record by id and keeps no pointers, so the same checks serve for the unsaved
    // deletion, the saved one and the reopened file.
    auto expectAfterDelete = [&] {
        EXPECT_EQ(s().count<Product>(), 0);
        EXPECT_EQ(s().count<ProductVariant>(), 0);
        EXPECT_EQ(s().count<ReorderApproval>(), 0);
        auto* l = s().byId<PurchaseOrderLine>(lid);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->variant(), nullptr);
        ASSERT_NE(l->order(), nullptr);
        // The line loses its variant but not its order, and the order still lists it.
        EXPECT_EQ(l->order()->lines().size(), 1u);
        auto* m = s().byId<StockMovement>(mid);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->variant(), nullptr);
        EXPECT_EQ(m->sku(), "SH-1");
        auto* sl = s().byId<SaleLine>(slid);
        ASSERT_NE(sl, nullptr);
        EXPECT_EQ(sl->variant(), nullptr);
        EXPECT_EQ(sl->productName(), "Shirt");
        EXPECT_NE(sl->sale(), nullptr);
    };

    reopen();
    // Read the history first, so the variants are reached through links of types loaded earlier.
    auto* m = s().byId<StockMovement>(mid);
    // Reading the link here also means it has been resolved before the deletion, so a pointer
    // already followed has to read as null afterwards.
    ASSERT_NE(m->variant(), nullptr);
    auto* p = s().byId<Product>(pid);
    s().remove(p);
    expectAfterDelete();
    s().rollback();
    // The roll back must undo both levels of the cascade and restore the cleared links too. `p`
    // and `m` are the pointers from before the removal.
    ASSERT_EQ(p->variants().size(), 2u);
    auto* v1 = s().byId<ProductVariant>(v1id);
    // `v1` was linked before `v2`, and the list must come back in that order.
    EXPECT_EQ(p->variants()[0], v1);
    EXPECT_EQ(v1->reorderApprovals().size(), 1u);
    EXPECT_EQ(v1->purchaseOrderLines().size(), 1u);
    EXPECT_EQ(m->variant(), v1);
    EXPECT_EQ(s().byId<ReorderApproval>(aid)->variant(), v1);
    EXPECT_EQ(s().byId<ProductVariant>(v2id)->product(), p);

    s().remove(p);
    s().save();
    expectAfterDelete();
    reopen();
    expectAfterDelete();
    EXPECT_EQ(s().byId<PurchaseOrder>(poid)->lines().size(), 1u);
}

// The return line hangs from two parents: its return, which takes it along when deleted, and a
// sale line, which would only let go of it. Deleting the sale must therefore reach it through the
// return.
TEST_F(StoreCascades, SaleTakesLinesReturnsAndReturnLines) {
    QUuid cid, sid, l1id, l2id, rid, rlid;
    {
        auto* c = s().create<Customer>();
        s().insert(c);
        auto* sale = s().create<Sale>();
        sale->setCustomer(c);
        auto* l1 = s().create<SaleLine>();
        l1->setSale(sale);
        auto* l2 = s().create<SaleLine>();
        l2->setSale(sale);
        auto* r = s().create<SaleReturn>();
        r->setSale(sale);
        auto* rl = s().create<SaleReturnLine>();
        rl->setSaleReturn(r);
        rl->setSaleLine(l1);
        s().save();
        cid = c->id(); sid = sale->id(); l1id = l1->id(); l2id = l2->id(); rid = r->id(); rlid = rl->id();
    }
    // Deleting the return alone takes its lines and leaves the sale lines without them.
    reopen();
    s().remove(s().byId<SaleReturn>(rid));
    EXPECT_EQ(s().count<SaleReturnLine>(), 0);
    EXPECT_EQ(s().byId<SaleLine>(l1id)->returnLines().size(), 0u);
    EXPECT_EQ(s().byId<Sale>(sid)->returns().size(), 0u);
    EXPECT_EQ(s().count<SaleLine>(), 2);
    s().rollback();
    ASSERT_EQ(s().byId<SaleLine>(l1id)->returnLines().size(), 1u);
    // The list must hold the very object that a look-up by id gives, not a second copy of the
    // return line.
    EXPECT_EQ(s().byId<SaleLine>(l1id)->returnLines()[0], s().byId<SaleReturnLine>(rlid));

    // Deleting the sale takes everything but the customer, who no longer lists it.
    s().remove(s().byId<Sale>(sid));
    // The first pass checks the unsaved deletion in memory, then saves and reopens; the second
    // repeats the checks on what was read from the file.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(s().count<Sale>(), 0);
        EXPECT_EQ(s().count<SaleLine>(), 0);
        EXPECT_EQ(s().count<SaleReturn>(), 0);
        EXPECT_EQ(s().count<SaleReturnLine>(), 0);
        ASSERT_NE(s().byId<Customer>(cid), nullptr);
        EXPECT_EQ(s().byId<Customer>(cid)->sales().size(), 0u);
        s().save();
        reopen();
    }
    (void)l2id;
}

TEST_F(StoreCascades, LinkEditsRefuseDeletedAndForeignRecordsAndKeepListsWithoutRepeats) {
    auto* g = s().create<TaxGroup>();
    s().insert(g);
    auto* t1 = s().create<Tax>();
    auto* t2 = s().create<Tax>();
    s().insert(t1);
    s().insert(t2);
    const int taxes = int(TaxGroup::F::taxes);
    // The repeated t2 keeps its first place, giving {t2, t1}. Putting t2 ahead of t1 also shows
    // that the list follows the caller's order, not the order of creation.
    s().setToMany(g, taxes, {t2, t1, t2});
    EXPECT_EQ(g->taxes(), (std::vector<Tax*>{t2, t1}));
    EXPECT_EQ(t2->groups(), std::vector<TaxGroup*>{g});
    // Fixes the state that the roll back at the end must return to; the category and product made
    // later are not part of it.
    s().save();

    // Declared before `second`, so that store closes before its folder is removed.
    vltest::TempFolder other;
    auto second = Store::open(other.file("second.store"));
    auto* foreign = second->create<Tax>();
    second->insert(foreign);
    auto* foreignProduct = second->create<Product>();
    second->insert(foreignProduct);
    auto* c = s().create<Category>();
    s().insert(c);
    EXPECT_THROW(s().addToMany(g, taxes, foreign), StoreError);
    EXPECT_THROW(s().removeFromMany(g, taxes, foreign), StoreError);
    // The acceptable t1 comes first, so the whole list has to be checked before anything is
    // changed.
    EXPECT_THROW(s().setToMany(g, taxes, {t1, foreign}), StoreError);
    EXPECT_EQ(g->taxes(), (std::vector<Tax*>{t2, t1})) << "a refused list leaves the old one";
    EXPECT_THROW(s().remove(foreign), StoreError);
    // One link refused from both sides: through the category's list here, through the product's
    // to-one on the next line.
    EXPECT_THROW(s().addToMany(c, int(Category::F::products), foreignProduct), StoreError);
    EXPECT_THROW(foreignProduct->setCategory(c), StoreError);
    EXPECT_TRUE(foreign->isLive());
    EXPECT_THROW(s().addToMany(g, int(TaxGroup::F::name), t1), StoreError) << "not a list";
    EXPECT_THROW(s().addToMany(g, 99, t1), StoreError);

    // Deleting the tax takes it off the group's list at once. The calls that follow then offer it
    // as either end of an edit, and each must be refused.
    s().remove(t1);
    EXPECT_EQ(g->taxes(), std::vector<Tax*>{t2});
    EXPECT_THROW(s().addToMany(g, taxes, t1), StoreError);
    EXPECT_THROW(s().addToMany(t1, int(Tax::F::groups), g), StoreError);
    EXPECT_THROW(s().removeFromMany(t1, int(Tax::F::groups), g), StoreError);
    EXPECT_THROW(s().setToMany(g, taxes, {t1}), StoreError);
    auto* p = s().create<Product>();
    s().insert(p);
    s().remove(c);
    EXPECT_THROW(p->setCategory(c), StoreError);
    EXPECT_THROW(s().addToMany(c, int(Category::F::products), p), StoreError);
    s().remove(p);
    // The product never had a category, so this would change nothing; the check for a deleted
    // record has to come before any shortcut for equal values.
    EXPECT_THROW(p->setCategory(nullptr), StoreError) << "even an unchanged link of a deleted record";
    s().rollback();
    // t1 returns to its old second place rather than merely somewhere in the list, and its own
    // side shows the group again.
    EXPECT_EQ(g->taxes(), (std::vector<Tax*>{t2, t1}));
    EXPECT_EQ(t1->groups(), std::vector<TaxGroup*>{g});
}

} // namespace
