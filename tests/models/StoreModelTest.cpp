// Random sequences of inserts, links, edits, deletions, saves, failing saves, roll backs and
// reopens on a graph of about fifty records, checked after every step against a plain model of
// what is committed and what is pending.
// Checks the store's own tables and schema, so it looks inside.
#define VL_STORE_INTERIOR
#include "models/StoreInterior.h"
#include "models/Models.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

using namespace vl;

namespace {

// The record types of the graph: a category, a product and its variants, stock movements
// pointing one-sidedly at variants, and the taxes/tax groups many-to-many pair.
enum class T { C, P, V, M, X, G };
// Lists the enumerators in declaration order. randomType draws an index below 6, so a new record
// type needs an entry here, a new bound there, a Traits specialisation and a case in dispatch.
constexpr T kTypes[] = {T::C, T::P, T::V, T::M, T::X, T::G};

// Picked to collide: "a", "ab" and "abc" share a prefix, "b" and "B" differ only in case, and the
// last two are not ASCII. The empty string also gives verifyCounts an empty prefix.
const QStringList kTexts = {QString(), QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc"),
                            QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("é"), QStringLiteral("₵5")};
// Few values, so that ties in the sorts are common. 1e15 is a whole number that a double holds
// exactly, and it survives the cast to qint64 in TaxGroup's setNum. randomNum draws an index below
// 6, so its bound must follow the length of this array.
const double kNumbers[] = {0, 1, 1.5, -2, 0.1, 1e15};

// One record as the plain model sees it. Links are model keys and not ids or pointers, so they
// survive an id edit and a reopen.
struct MRec {
    T type{};
    qint64 seq = 0;              // insertion order, which is store order
    QUuid id;
    QString text;
    double num = 0;
    int link = -1;               // P → C, V → P, M → V, by key
    std::vector<int> taxes;      // G only, in list order
};
using Model = std::map<int, MRec>;   // live records by key

// Carries a record type as a function argument, so that a generic lambda can recover it with
// decltype(tag)::type.
template <class R> struct Tag { using type = R; };

// Gives the record types one common face: a text field, a number field and, for the types that
// have one, a to-one link. The harness is written against these names only.
template <class R> struct Traits;
template <> struct Traits<Category> {
    static constexpr T kind = T::C;
    static constexpr auto textF = Category::F::name;
    // A category has no number to test. num answers 0, which matches MRec's default, and setNum
    // does nothing; both must exist because opEdit chooses its branch at run time and so compiles
    // the number branch for this type too.
    static constexpr bool hasNum = false;
    static constexpr auto numF = Category::F::isSample;
    static QString text(const Category* r) { return r->name(); }
    static void setText(Category* r, const QString& s) { r->setName(s); }
    static double num(const Category*) { return 0; }
    static void setNum(Category*, double) {}
};
template <> struct Traits<Product> {
    static constexpr T kind = T::P;
    static constexpr auto textF = Product::F::name;
    static constexpr bool hasNum = true;
    static constexpr auto numF = Product::F::costPrice;
    static QString text(const Product* r) { return r->name(); }
    static void setText(Product* r, const QString& s) { r->setName(s); }
    static double num(const Product* r) { return r->costPrice(); }
    static void setNum(Product* r, double v) { r->setCostPrice(v); }
    using Target = Category;
    // The field on the target's side that lists these records, so relink can make the same link
    // from either end.
    static constexpr int listField = int(Category::F::products);
    static Category* get(Product* r) { return r->category(); }
    static void set(Product* r, Category* t) { r->setCategory(t); }
};
template <> struct Traits<ProductVariant> {
    static constexpr T kind = T::V;
    static constexpr auto textF = ProductVariant::F::sku;
    static constexpr bool hasNum = true;
    static constexpr auto numF = ProductVariant::F::quantityOnHand;
    static QString text(const ProductVariant* r) { return r->sku(); }
    static void setText(ProductVariant* r, const QString& s) { r->setSku(s); }
    static double num(const ProductVariant* r) { return r->quantityOnHand(); }
    static void setNum(ProductVariant* r, double v) { r->setQuantityOnHand(v); }
    using Target = Product;
    static constexpr int listField = int(Product::F::variants);
    static Product* get(ProductVariant* r) { return r->product(); }
    static void set(ProductVariant* r, Product* t) { r->setProduct(t); }
};
template <> struct Traits<StockMovement> {
    static constexpr T kind = T::M;
    static constexpr auto textF = StockMovement::F::note;
    static constexpr bool hasNum = true;
    static constexpr auto numF = StockMovement::F::quantityChange;
    static QString text(const StockMovement* r) { return r->note(); }
    static void setText(StockMovement* r, const QString& s) { r->setNote(s); }
    static double num(const StockMovement* r) { return r->quantityChange(); }
    static void setNum(StockMovement* r, double v) { r->setQuantityChange(v); }
    using Target = ProductVariant;
    static constexpr int listField = -1;   // one-sided
    static ProductVariant* get(StockMovement* r) { return r->variant(); }
    static void set(StockMovement* r, ProductVariant* t) { r->setVariant(t); }
};
template <> struct Traits<Tax> {
    static constexpr T kind = T::X;
    static constexpr auto textF = Tax::F::name;
    static constexpr bool hasNum = true;
    static constexpr auto numF = Tax::F::rate;
    static QString text(const Tax* r) { return r->name(); }
    static void setText(Tax* r, const QString& s) { r->setName(s); }
    static double num(const Tax* r) { return r->rate(); }
    static void setNum(Tax* r, double v) { r->setRate(v); }
};
template <> struct Traits<TaxGroup> {
    static constexpr T kind = T::G;
    static constexpr auto textF = TaxGroup::F::name;
    static constexpr bool hasNum = true;
    static constexpr auto numF = TaxGroup::F::sortOrder;   // an integer column
    static QString text(const TaxGroup* r) { return r->name(); }
    static void setText(TaxGroup* r, const QString& s) { r->setName(s); }
    static double num(const TaxGroup* r) { return double(r->sortOrder()); }
    // The cast drops the fraction: 1.5 is stored as 1 and 0.1 as 0. That is why the harness reads
    // a number back through num after setting it, and never puts the drawn value in the model.
    static void setNum(TaxGroup* r, double v) { r->setSortOrder(qint64(v)); }
};

// Holds for Product, ProductVariant and StockMovement, whose Traits name a Target. Code that uses
// get, set or listField must sit behind it, or it will not compile for the other three types.
template <class R>
concept Linked = requires { typename Traits<R>::Target; };

// Turns a run-time type into a compile-time one. The callable is instantiated for all six record
// types whatever t is, so its body must compile for each of them; parts that suit only some types
// need if constexpr.
template <class F>
void dispatch(T t, F&& f) {
    switch (t) {
    case T::C: f(Tag<Category>{}); break;
    case T::P: f(Tag<Product>{}); break;
    case T::V: f(Tag<ProductVariant>{}); break;
    case T::M: f(Tag<StockMovement>{}); break;
    case T::X: f(Tag<Tax>{}); break;
    case T::G: f(Tag<TaxGroup>{}); break;
    }
}

// Runs a store and a plain model side by side. An operation changes the store and pending_ in the
// same way, a save copies pending_ to committed_, a roll back or reopen copies it the other way,
// and verify then compares the store with the model.
class Harness {
public:
    // Opens with path_ and not with the parameter, which has been moved from by then.
    Harness(unsigned seed, QString path) : rng_(seed), path_(std::move(path)) { store_ = Store::open(path_); }

    // Draws an operation by weight for each step, runs it and compares the store with the model.
    // Step and operation name go into the trace, so a failure tells which one broke the agreement.
    void run(int steps) {
        struct Op { int weight; const char* name; void (Harness::*run)(); };
        static constexpr Op kOps[] = {
            {22, "insert", &Harness::opInsert},       {12, "link", &Harness::opLink},
            {10, "taxes", &Harness::opTaxes},         {14, "edit", &Harness::opEdit},
            {8, "delete", &Harness::opDelete},        {7, "save", &Harness::opSave},
            {6, "failing save", &Harness::opFailingSave}, {6, "roll back", &Harness::opRollback},
            {3, "reopen", &Harness::opReopen},        {5, "new records", &Harness::opNewRecords},
            {7, "write to a dead record", &Harness::opWriteDead},
        };
        int totalWeight = 0;
        for (const Op& op : kOps) totalWeight += op.weight;
        for (int step = 0; step < steps; ++step) {
            int roll = pick(totalWeight);
            // Walks the table, taking off weights until the roll falls inside one. A roll of 40
            // loses 22 for insert and 12 for link, and the 6 left is below 10, so "taxes" runs.
            // The roll is below the total, so the walk cannot pass the last entry.
            const Op* op = kOps;
            while (roll >= op->weight) roll -= (op++)->weight;
            SCOPED_TRACE("step " + std::to_string(step) + ": " + op->name);
            (this->*(op->run))();
            verify(pending_);
            // Once store and model disagree, later steps would only report the same difference
            // again. An ASSERT in verifyRecords leaves just that function, so the loop has to look
            // for the failure itself.
            if (::testing::Test::HasFailure()) return;
        }
        // Ends on what the file alone can give back: pending changes are dropped here, and the
        // committed model must come out of a fresh store.
        opReopen();
        SCOPED_TRACE("final reopen");
        verify(committed_);
    }

private:
    // Gives 0 to n - 1. n must be at least 1, since the distribution needs a range that is not
    // empty; callers check for an empty model or key list first.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return pick(100) < percent; }
    int total() const { return int(pending_.size()); }
    T randomType() { return kTypes[pick(6)]; }

    // Keys of one type in store order. Key order is not enough: opNewRecords can give a variant a
    // higher key than its product but a lower seq.
    std::vector<int> keysOf(const Model& m, T t) const {
        std::vector<int> keys;
        for (const auto& [k, r] : m)
            if (r.type == t) keys.push_back(k);
        std::sort(keys.begin(), keys.end(), [&](int a, int b) { return m.at(a).seq < m.at(b).seq; });
        return keys;
    }
    // A live key of the type, or -1 when there is none. -1 is also how MRec::link says "no link",
    // so the result can be used as a link directly.
    int randomKey(T t) {
        const auto keys = keysOf(pending_, t);
        return keys.empty() ? -1 : keys[size_t(pick(int(keys.size())))];
    }
    QString randomText() { return kTexts[pick(int(kTexts.size()))]; }
    double randomNum() { return kNumbers[pick(6)]; }

    // This session's object for a model record (the identity map gives the same one every time).
    RecordBase* rec(int key) {
        // Entries stay after a record is deleted or rolled back, which is how opWriteDead finds
        // dead objects. A key not yet cached is looked up by its id in pending_, so it must be
        // live there.
        if (auto it = ptr_.find(key); it != ptr_.end()) return it->second;
        RecordBase* r = nullptr;
        dispatch(pending_.at(key).type, [&](auto tag) {
            using R = typename decltype(tag)::type;
            r = store_->byId<R>(pending_.at(key).id);
        });
        EXPECT_NE(r, nullptr);
        ptr_[key] = r;
        return r;
    }
    template <class R>
    R* recAs(int key) { return static_cast<R*>(rec(key)); }

    // Adds a just-inserted record to the model.
    template <class R>
    int adopt(R* r, int link) {
        // Also proves the implicit inserts: opInsert and opNewRecords call this for records that
        // only a link brought into the store.
        EXPECT_TRUE(r->isLive());
        const int key = nextKey_++;
        MRec m;
        m.type = Traits<R>::kind;
        // Calls must follow the order in which the store took the records in, because seq is
        // handed out here. Where that is not possible the caller corrects seq afterwards, as
        // opNewRecords does.
        m.seq = nextSeq_++;
        m.id = r->id();
        // Text and number are read back from the record, so the model starts from what the record
        // really holds, such as a truncated sort order.
        m.text = Traits<R>::text(r);
        m.num = Traits<R>::num(r);
        m.link = link;
        pending_[key] = m;
        ptr_[key] = r;
        return key;
    }

    // Creates a record with random fields but does not insert it. The caller inserts it, links it
    // to a live record, or leaves it out on purpose.
    template <class R>
    R* made() {
        R* r = store_->create<R>();
        Traits<R>::setText(r, randomText());
        if constexpr (Traits<R>::hasNum) Traits<R>::setNum(r, randomNum());
        return r;
    }

    void opInsert() {
        // Keeps the graph small, as verify goes over the whole of it after each step. opNewRecords
        // does not look at this limit, so the count can go a little above 60.
        if (total() >= 60) return;
        dispatch(randomType(), [&](auto tag) {
            using R = typename decltype(tag)::type;
            R* r = made<R>();
            int link = -1;
            if constexpr (Linked<R>) {
                const int target = randomKey(Traits<typename Traits<R>::Target>::kind);
                if (target >= 0 && chance(70)) {
                    // Linking a new record to a live one inserts it.
                    Traits<R>::set(r, recAs<typename Traits<R>::Target>(target));
                    link = target;
                }
            }
            // Only a record that was left unlinked needs the explicit insert. For a linked one,
            // adopt's check that it is live shows that the link did the work.
            if (link < 0) store_->insert(r);
            adopt(r, link);
        });
    }

    // Moves a record to another target or to none, and picks between setting its own link and
    // editing the target's list. Both ways must end in the same state, so the model has a single
    // assignment for them.
    template <class R>
    void relink(int key) {
        using Target = typename Traits<R>::Target;
        const int target = chance(20) ? -1 : randomKey(Traits<Target>::kind);
        R* r = recAs<R>(key);
        MRec& m = pending_.at(key);
        if (Traits<R>::listField >= 0 && chance(40)) {
            // Through the to-many side.
            if (target >= 0) {
                // The record may still be in another target's list. The model just overwrites the
                // link, so the store is expected to take the record out of the old list by itself.
                store_->addToMany(recAs<Target>(target), Traits<R>::listField, r);
            } else if (m.link >= 0) {
                // The old target is still live here: only products and variants come this way, and
                // deleteInModel clears a product's link with its category and deletes variants
                // with their product. With neither an old nor a new target there is nothing to do,
                // and the link stays -1.
                store_->removeFromMany(recAs<Target>(m.link), Traits<R>::listField, r);
            }
        } else {
            Traits<R>::set(r, target >= 0 ? recAs<Target>(target) : nullptr);
        }
        m.link = target;
    }

    void opLink() {
        const T t = std::array{T::P, T::V, T::M}[size_t(pick(3))];
        const int key = randomKey(t);
        if (key < 0) return;
        dispatch(t, [&](auto tag) {
            using R = typename decltype(tag)::type;
            // opLink draws only linked types, but the lambda is compiled for the others as well,
            // and relink would not compile for them.
            if constexpr (Linked<R>) relink<R>(key);
        });
    }

    void opTaxes() {
        const int g = randomKey(T::G), x = randomKey(T::X);
        if (g < 0 || x < 0) return;
        // The relation is kept on the group alone, in list order. verifyRecords works out a tax's
        // groups from these lists.
        auto& taxes = pending_.at(g).taxes;
        const bool has = std::find(taxes.begin(), taxes.end(), x) != taxes.end();
        switch (pick(4)) {
        case 0:
            store_->addToMany(rec(g), int(TaxGroup::F::taxes), rec(x));
            // Adding a tax that is already in the list changes nothing, its position included. A
            // new one goes to the end, also when it is added from the tax's side as in the next
            // case.
            if (!has) taxes.push_back(x);
            break;
        case 1:
            store_->addToMany(rec(x), int(Tax::F::groups), rec(g));
            if (!has) taxes.push_back(x);
            break;
        case 2:
            // May name a tax that is not in the group; the model then expects no change.
            store_->removeFromMany(rec(g), int(TaxGroup::F::taxes), rec(x));
            std::erase(taxes, x);
            break;
        default: {
            // Replaces the whole list with a random selection in random order. The new size runs
            // from 0 to the number of taxes, so clearing the list is covered too.
            std::vector<int> all = keysOf(pending_, T::X);
            std::shuffle(all.begin(), all.end(), rng_);
            all.resize(size_t(pick(int(all.size()) + 1)));
            std::vector<RecordBase*> members;
            for (int k : all) members.push_back(rec(k));
            store_->setToMany(rec(g), int(TaxGroup::F::taxes), members);
            taxes = all;
        }
        }
    }

    void opEdit() {
        if (pending_.empty()) return;
        auto it = std::next(pending_.begin(), pick(int(pending_.size())));
        const int key = it->first;
        MRec& m = it->second;
        dispatch(m.type, [&](auto tag) {
            using R = typename decltype(tag)::type;
            // Fetched before the id changes below, because rec finds a record it has not cached by
            // the id in the model.
            R* r = recAs<R>(key);
            // 0 changes the id, 1 to 4 the text and 5 to 9 the number. A category has no number,
            // so for it 1 to 9 all change the text.
            const int what = pick(10);
            if (what == 0) {
                m.id = QUuid::createUuid();
                r->setId(m.id);
            } else if (what < 5 || !Traits<R>::hasNum) {
                m.text = randomText();
                Traits<R>::setText(r, m.text);
            } else {
                Traits<R>::setNum(r, randomNum());
                m.num = Traits<R>::num(r);
            }
        });
    }

    // The delete rules of the graph, on the model.
    void deleteInModel(int key) {
        // A copy, because the entry is erased on the next line while its type is still needed.
        const MRec m = pending_.at(key);
        pending_.erase(key);
        for (auto& [k, r] : pending_) {
            if (m.type == T::C && r.type == T::P && r.link == key) r.link = -1;
            if (m.type == T::X && r.type == T::G) std::erase(r.taxes, key);
        }
        // keysOf returns a list of its own, so the recursive calls can erase from pending_ while
        // this loop runs. Deleting a product with two variants removes three records; the
        // recursion stops there, as no rule starts from a variant.
        if (m.type == T::P)
            for (int v : keysOf(pending_, T::V))
                if (pending_.at(v).link == key) deleteInModel(v);
        // A movement keeps pointing at a deleted variant, and reads it as absent.
    }

    void opDelete() {
        if (pending_.empty()) return;
        const int key = std::next(pending_.begin(), pick(int(pending_.size())))->first;
        // Fetched before the model forgets the key, since rec may need its entry in pending_. The
        // object stays readable after remove, and opWriteDead may try to write to it later.
        RecordBase* r = rec(key);
        store_->remove(r);
        EXPECT_FALSE(r->isLive());
        deleteInModel(key);
    }

    void opSave() {
        store_->save();
        committed_ = pending_;
        expectFileHolds(committed_);
    }

    void opFailingSave() {
        int calls = 0;
        // Makes one of the first four calls of the hook report a failure. A save that makes fewer
        // calls than that goes through, and is then treated as an ordinary save.
        const int failAt = 1 + pick(4);
        store_->setFailStatement([&calls, failAt] { return ++calls == failAt; });
        bool failed = false;
        try {
            store_->save();
        } catch (const StoreError& e) {
            failed = true;
            EXPECT_FALSE(e.message().isEmpty());
        }
        // The hook holds a reference to the local counter, so it must be gone before this function
        // returns, and before the second save below.
        store_->setFailStatement({});
        if (!failed) {
            committed_ = pending_;
        } else {
            // Nothing was written and everything is still pending.
            expectFileHolds(committed_);
            verify(pending_);
            // Both ways out of a failed save are tried: giving the changes up, or saving again
            // with nothing done in between to repair the store.
            if (chance(50)) {
                store_->rollback();
                pending_ = committed_;
            } else {
                store_->save();
                committed_ = pending_;
            }
        }
        expectFileHolds(committed_);
    }

    void opRollback() {
        // ptr_ is kept. A deletion undone here must bring back the same object, which
        // verifyRecords checks, while records whose insert is undone stay in ptr_ as dead ones.
        store_->rollback();
        pending_ = committed_;
    }

    void opReopen() {
        // Ended before the new one is opened; assigning the result of open alone would have both
        // stores alive for a moment. The pointers in ptr_ belong to this session, so they go as
        // well.
        store_.reset();   // unsaved changes are lost with the store
        ptr_.clear();
        pending_ = committed_;
        store_ = Store::open(path_);
    }

    // New records are never seen until inserted; inserting one inserts the new records linked to it,
    // and removing one takes it out of its new partners' links.
    void opNewRecords() {
        switch (pick(3)) {
        case 0: {
            auto* c = made<Category>();
            (void)c;   // made and dropped: never fetched, counted or written
            break;
        }
        case 1: {
            // Linking two new records inserts neither of them. Inserting one end then brings in
            // the other, and the two branches below start from either end.
            auto* p = made<Product>();
            auto* v = made<ProductVariant>();
            v->setProduct(p);
            EXPECT_EQ(p->state(), State::New);
            if (chance(50)) {
                store_->insert(p);
                const int pk = adopt(p, -1);
                adopt(v, pk);
            } else {
                store_->insert(v);
                // The variant went in first and took its product with it.
                const qint64 vseq = nextSeq_++;
                // The product gets the lower key because the variant's link needs it, so the
                // variant's seq is put right afterwards. With nextSeq_ at 7 the variant reserves
                // 7, the product gets 8, and the 9 given to the variant is replaced by 7. The gap
                // does no harm, as only the order counts.
                const int pk = adopt(p, -1);
                const int vk = adopt(v, pk);
                pending_.at(vk).seq = vseq;
            }
            break;
        }
        default: {
            auto* c = made<Category>();
            auto* p = made<Product>();
            p->setCategory(c);
            // Must come before the category is inserted, or that insert would bring the product in
            // with it. Only the category is adopted, so a product that slipped through would show
            // up in the next count.
            store_->remove(p);
            EXPECT_EQ(p->state(), State::Discarded);
            EXPECT_TRUE(c->products().empty());
            store_->insert(c);
            adopt(c, -1);
        }
        }
    }

    void opWriteDead() {
        // Takes the first object whose key is no longer in the model, whether it was deleted or
        // its insert was rolled back, and tries one write. With no such object the step does
        // nothing.
        for (const auto& [key, r] : ptr_) {
            if (pending_.count(key)) continue;
            EXPECT_FALSE(r->isLive());
            EXPECT_THROW(
                {
                    switch (r->entity()) {
                    case Entity::Category: static_cast<Category*>(r)->setName(QStringLiteral("x")); break;
                    case Entity::Product: static_cast<Product*>(r)->setCostPrice(3); break;
                    case Entity::ProductVariant: static_cast<ProductVariant*>(r)->setProduct(nullptr); break;
                    // Writes the value the record already has, so a setter may not skip the live
                    // check when nothing would change.
                    case Entity::StockMovement: static_cast<StockMovement*>(r)->setNote(static_cast<StockMovement*>(r)->note()); break;
                    case Entity::Tax: static_cast<Tax*>(r)->setRate(0.5); break;
                    default: static_cast<TaxGroup*>(r)->setName(QStringLiteral("x")); break;
                    }
                },
                StoreError);
            return;
        }
    }

    // A further read-only store sees exactly the committed records.
    void expectFileHolds(const Model& m) {
        // Opened beside the live store, so it sees what has been committed and none of what is
        // pending.
        auto other = Store::open(path_, {.readOnly = true});
        for (T t : kTypes)
            dispatch(t, [&](auto tag) {
                using R = typename decltype(tag)::type;
                // Compares the number of records by type. Field values and links are compared by
                // verify.
                EXPECT_EQ(other->count<R>(), int(keysOf(m, t).size())) << "in the file";
            });
    }

    // Turns a to-many list into a set, for the relations whose order is not checked. A group's
    // taxes are compared as a list instead.
    template <class X>
    static std::set<QUuid> idSet(const std::vector<X*>& v) {
        std::set<QUuid> s;
        for (auto* r : v) s.insert(r->id());
        return s;
    }
    // Ids of the records of type t that link to target. A target of -1 gives those with no link,
    // which the filter on a null category relies on.
    std::set<QUuid> linkedTo(const Model& m, T t, int target) const {
        std::set<QUuid> s;
        for (int k : keysOf(m, t))
            if (m.at(k).link == target) s.insert(m.at(k).id);
        return s;
    }

    template <class R>
    void verifyCounts(const Model& m) {
        using Q = Filter<R>;
        const auto keys = keysOf(m, Traits<R>::kind);
        auto modelCount = [&](auto pred) { return int(std::count_if(keys.begin(), keys.end(), [&](int k) { return pred(m.at(k)); })); };
        const QString text = randomText();
        // "abc" gives the prefix "a", which matches "a", "ab" and "abc". An empty text gives an
        // empty prefix, which must match every record. The match is case-sensitive, so "b" does
        // not find "B".
        const QString prefix = text.left(1);
        const double num = randomNum();
        EXPECT_EQ(store_->count<R>(), int(keys.size()));
        EXPECT_EQ(store_->count<R>(Q::eq(Traits<R>::textF, text)), modelCount([&](const MRec& r) { return r.text == text; }));
        EXPECT_EQ(store_->count<R>(Q::startsWith(Traits<R>::textF, prefix)),
                  modelCount([&](const MRec& r) { return r.text.startsWith(prefix) || prefix.isEmpty(); }))
            << "prefix " << prefix.toStdString();
        if constexpr (Traits<R>::hasNum) {
            EXPECT_EQ(store_->count<R>(Q::ge(Traits<R>::numF, num)), modelCount([&](const MRec& r) { return r.num >= num; }));
        }
    }

    template <class R>
    void verifyRecords(const Model& m) {
        using Q = Filter<R>;
        const auto keys = keysOf(m, Traits<R>::kind);
        const std::vector<R*> all = store_->fetch<R>();
        // The loop below indexes both lists with the same i, so a difference in size has to end
        // the function here.
        ASSERT_EQ(all.size(), keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            const MRec& mr = m.at(keys[i]);
            R* r = all[i];
            ASSERT_EQ(r->id(), mr.id) << "store order at " << i;
            EXPECT_EQ(Traits<R>::text(r), mr.text);
            EXPECT_EQ(Traits<R>::num(r), mr.num);
            EXPECT_EQ(store_->byId<R>(mr.id), r);
            EXPECT_EQ(rec(keys[i]), r) << "one object per record";
            if constexpr (Linked<R>) {
                auto* target = Traits<R>::get(r);
                // A one-sided link to a deleted record reads as absent.
                const bool targetLive = mr.link >= 0 && m.count(mr.link);
                // A null id stands for "no target" on both sides, so an absent link and a wrong
                // link are caught by the same comparison.
                EXPECT_EQ(target ? target->id() : QUuid(), targetLive ? m.at(mr.link).id : QUuid());
            }
            if constexpr (std::is_same_v<R, Category>) {
                EXPECT_EQ(idSet(r->products()), linkedTo(m, T::P, keys[i]));
            }
            if constexpr (std::is_same_v<R, Product>) {
                EXPECT_EQ(idSet(r->variants()), linkedTo(m, T::V, keys[i]));
            }
            if constexpr (std::is_same_v<R, TaxGroup>) {
                std::vector<QUuid> got, want;
                for (Tax* x : r->taxes()) got.push_back(x->id());
                for (int x : mr.taxes) want.push_back(m.at(x).id);
                EXPECT_EQ(got, want) << "taxes keep their order";
            }
            if constexpr (std::is_same_v<R, Tax>) {
                // The model has no list on the tax, so the expected groups are collected from the
                // groups that contain it.
                std::set<QUuid> want;
                for (int g : keysOf(m, T::G)) {
                    const auto& taxes = m.at(g).taxes;
                    if (std::find(taxes.begin(), taxes.end(), keys[i]) != taxes.end()) want.insert(m.at(g).id);
                }
                EXPECT_EQ(idSet(r->groups()), want);
            }
        }
        // Deleted and discarded records of this session are found by no look-up.
        for (const auto& [key, r] : ptr_) {
            // The object can still be asked for its id, but the store must not find it by that id.
            // ptr_ mixes the types, hence the test on the entity.
            if (!m.count(key) && r->entity() == R::kEntity) {
                EXPECT_EQ(store_->byId<R>(static_cast<R*>(r)->id()), nullptr);
            }
        }

        // Filters and stable sorts against the model.
        const QString text = randomText();
        std::vector<QUuid> want, got;
        for (int k : keys)
            if (m.at(k).text != text) want.push_back(m.at(k).id);
        for (R* r : store_->fetch<R>(Q::ne(Traits<R>::textF, text))) got.push_back(r->id());
        EXPECT_EQ(got, want);

        std::vector<int> sorted = keys;
        if constexpr (Traits<R>::hasNum) {
            // Compares with > and does not reverse an ascending sort: reversing would also turn
            // the ties round, and they must stay in store order.
            std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) { return m.at(a).num > m.at(b).num; });
            want.clear();
            got.clear();
            for (int k : sorted) want.push_back(m.at(k).id);
            for (R* r : store_->fetch<R>({}, {descending<R>(Traits<R>::numF)})) got.push_back(r->id());
            EXPECT_EQ(got, want) << "descending, ties in store order";
        }
        sorted = keys;
        // QString's < compares code units, not by locale, so the expected order is the empty text,
        // "B", "a", "ab", "abc", "b", "é", "₵5". A sort done in SQL has to agree with this.
        std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) { return m.at(a).text < m.at(b).text; });
        want.clear();
        got.clear();
        for (int k : sorted) want.push_back(m.at(k).id);
        for (R* r : store_->fetch<R>({}, {ascending<R>(Traits<R>::textF)})) got.push_back(r->id());
        EXPECT_EQ(got, want) << "ascending text, ties in store order";

        if constexpr (std::is_same_v<R, Product>) {
            // A filter on a link compares with the record itself.
            for (int c : keysOf(m, T::C))
                EXPECT_EQ(store_->count<Product>(Q::eq(Product::F::category, recAs<Category>(c))), int(linkedTo(m, T::P, c).size()));
            EXPECT_EQ(store_->count<Product>(Q::eq(Product::F::category, nullptr)), int(linkedTo(m, T::P, -1).size()));
        }
    }

    // m must have the same keys and ids as pending_, because rec and recAs look records up there.
    // Callers pass pending_ itself, or committed_ straight after a reopen has made the two equal.
    void verify(const Model& m) {
        std::vector<T> order(std::begin(kTypes), std::end(kTypes));
        // The types are visited in a new order each time, so that loading one does not always find
        // the same others loaded. These draws come from rng_ too, so adding or removing one
        // changes the operations that follow for a given seed.
        std::shuffle(order.begin(), order.end(), rng_);
        // Counts first: right after a reopen they are answered by SQL, without loading.
        for (T t : order)
            dispatch(t, [&](auto tag) { verifyCounts<typename decltype(tag)::type>(m); });
        std::shuffle(order.begin(), order.end(), rng_);
        for (T t : order)
            dispatch(t, [&](auto tag) { verifyRecords<typename decltype(tag)::type>(m); });
    }

    // Source of the choices of operation, record and value, so a seed repeats its sequence with
    // the same standard library. Ids made by QUuid::createUuid are not part of it and differ from
    // run to run.
    std::mt19937 rng_;
    QString path_;
    std::unique_ptr<Store> store_;
    // What the file should hold, and what the open store should show. Keys mean the same record in
    // both, so a save or a roll back is a plain copy.
    Model committed_, pending_;
    // Objects of the current session by model key, dead ones included. The store owns them.
    std::map<int, RecordBase*> ptr_;
    // Neither counter goes back on a roll back or reopen. A reused key would find the dead object
    // still cached in ptr_ under that key.
    int nextKey_ = 1;
    qint64 nextSeq_ = 1;
};

class StoreModel : public ::testing::TestWithParam<unsigned> {};

TEST_P(StoreModel, AgreesWithThePlainModelAfterEveryStep) {
    vltest::TempFolder dir;
    Harness h(GetParam(), dir.file("model/inventory.store"));
    h.run(300);
}

// The end of the range is left out, so the seeds are 1 to 10, with 300 steps for each.
INSTANTIATE_TEST_SUITE_P(Seeds, StoreModel, ::testing::Range(1u, 11u));

// Dead records leave the scan lists once there are many; order, look-ups and links must not notice.
TEST(StoreCompaction, KeepsStoreOrderLookupsAndLinksThroughSavesAndRollBacks) {
    vltest::TempFolder dir;
    const QString path = dir.file("compaction.store");
    auto s = Store::open(path);
    // Inserted first, so that giving a product this category is enough to insert the product; none
    // is inserted explicitly in this test.
    auto* c = s->create<Category>();
    s->insert(c);
    std::vector<Product*> all;
    for (int i = 0; i < 300; ++i) {
        auto* p = s->create<Product>();
        p->setName(QString::number(i));
        p->setCategory(c);
        all.push_back(p);
    }
    s->save();
    std::vector<Product*> kept;
    for (int i = 0; i < 300; ++i) {
        // Keeps 0, 4, 8 and so on: 75 products stay and 225 go, spread along the whole list, so a
        // mistake in the order would show.
        if (i % 4 == 0) kept.push_back(all[size_t(i)]);
        else s->remove(all[size_t(i)]);
    }
    // Holds kept by reference, so the product added to it later is expected as well. Fetched lists
    // are compared as pointers, which checks both the order and that the objects are still the
    // same ones.
    auto expectKept = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(s->fetch<Product>(), kept);
        EXPECT_EQ(s->count<Product>(), int(kept.size()));
        EXPECT_EQ(c->products().size(), kept.size());
        for (Product* p : kept) {
            EXPECT_EQ(s->byId<Product>(p->id()), p);
            EXPECT_EQ(s->byPersistentId<Product>(p->persistentId()), p);
        }
        for (Product* p : all)
            if (!p->isLive()) {
                EXPECT_EQ(s->byId<Product>(p->id()), nullptr);
            }
    };
    // Rolled back first: every deleted product returns, in its place.
    s->rollback();
    EXPECT_EQ(s->fetch<Product>(), all);
    EXPECT_EQ(c->products().size(), 300u);
    for (int i = 0; i < 300; ++i)
        if (i % 4 != 0) s->remove(all[size_t(i)]);
    s->save();
    // 75 entries, not 300. The list is internal to the store, and fetch would give the same answer
    // with the dead still in it, so the test has to look inside.
    EXPECT_EQ(StoreInterior::table(*s, Entity::Product).list.size(), kept.size()) << "the dead left the scan list";
    expectKept("after saving the deletions");

    // Many inserts discarded by a roll back, with renamed ids among the survivors.
    const QUuid oldId = kept[1]->id();
    // Not saved, so the roll back below must restore the old id, and the look-ups in expectKept
    // must find the record by it again.
    kept[1]->setId(QUuid::createUuid());
    EXPECT_EQ(s->byId<Product>(kept[1]->id()), kept[1]);
    // These go into neither all nor kept. After the roll back, any that stayed would change the
    // fetched list, the count or the category's products.
    for (int i = 0; i < 200; ++i) {
        auto* p = s->create<Product>();
        p->setCategory(c);
    }
    s->rollback();
    EXPECT_EQ(kept[1]->id(), oldId);
    expectKept("after rolling back inserts");
    // Inserted after the removals and the roll back, it must still come last. It is checked once
    // before it has been saved and again, by id, after the reopen.
    auto* late = s->create<Product>();
    late->setCategory(c);
    kept.push_back(late);
    expectKept("with a new product at the end");
    s->save();
    std::vector<QUuid> want, got;
    // Ids are collected while the store is open, because the pointers in kept cannot be used once
    // it is reset.
    for (Product* p : kept) want.push_back(p->id());
    s.reset();
    s = Store::open(path);
    for (Product* p : s->fetch<Product>()) got.push_back(p->id());
    EXPECT_EQ(got, want);
}

} // namespace
