// The large types are read by what is asked for. Whatever was read, and in whatever order, every
// fetch, count and to-many list answers as a store that holds every row would, with unsaved
// changes seen everywhere, and one object per row.
#include "models/MovementHistory.h"
#include "models/Sales.h"

#include <QFile>

#include <functional>
#include <random>
#include <set>

using namespace vl;

namespace {

using namespace vltest::history;

constexpr int kDays = 400;

template <class T>
std::vector<qint64> pks(const std::vector<T*>& v) {
    std::vector<qint64> out;
    for (const T* r : v) out.push_back(r->pk());
    return out;
}

// A shop with enough history to cross the store's size thresholds: movements over 400 days,
// customers with sales, lines and returns.
void makeShop(const QString& path, std::mt19937& rng) {
    auto s = Store::open(path);
    std::vector<Customer*> customers;
    for (int i = 0; i < 12; ++i) {
        auto* c = s->create<Customer>(QStringLiteral("Customer %1").arg(i), false);
        s->insert(c);
        customers.push_back(c);
    }
    // Most of the history written in time order, as a shop writes it (a window's rows then lie
    // together in key order and are read along the keys), the rest out of order.
    std::vector<double> times;
    for (int i = 0; i < 1500; ++i) times.push_back(kStart + double(rng() % (kDays * 86400)));
    std::sort(times.begin(), times.begin() + 1400);
    // A small catalogue: a third of the movements name one of its variants.
    std::vector<ProductVariant*> variants;
    for (int p = 0; p < 3; ++p) {
        auto* product = s->create<Product>(QStringLiteral("Product %1").arg(p));
        s->insert(product);
        for (int v = 0; v < 4; ++v) {
            auto* variant = s->create<ProductVariant>(QStringLiteral("P%1-V%2").arg(p).arg(v), QStringList{}, qint64(v));
            variant->setProduct(product);
            variants.push_back(variant);
        }
    }
    for (int i = 0; i < 1500; ++i) {
        auto* m = s->create<StockMovement>();
        m->setTimestamp(Instant{times[size_t(i)]});
        m->setQuantityChange(double(int(rng() % 20) - 10));
        m->setSku(QStringLiteral("SKU-%1").arg(i % 37));
        static const char* const types[] = {"sale", "received", "adjustment", "saleReturn", "sale", "an unknown type"};
        m->setTypeRaw(QString::fromLatin1(types[i % 6]));
        if (i % 3 == 0) m->setVariant(variants[rng() % variants.size()]);
        s->insert(m);
    }
    for (int i = 0; i < 600; ++i) {
        auto* sale = s->create<Sale>(QStringLiteral("S-%1").arg(i, 5, 10, QLatin1Char('0')));
        // Most sales in time order, so a window's sales have neighbouring keys; the rest anywhere.
        const double when = double(rng() % (kDays * 86400));
        sale->setSaleDate(Instant{kStart + (i < 450 ? double(i) * (kDays * kDay / 450) + std::fmod(when, kDay) : when)});
        sale->setTotal(double((i * 37) % 500) + 0.25);
        sale->setTaxTotal(double(i % 7) * 1.5);
        if (rng() % 4) sale->setCustomer(customers[rng() % customers.size()]);
        s->insert(sale);
        for (int l = 0, n = int(rng() % 4) + 1; l < n; ++l) {
            auto* line = s->create<SaleLine>(qint64(l));
            line->setQuantity(double(l + 1));
            line->setSale(sale);
            // Texts and figures as sold, without the random sequence, for the grouped figures.
            line->setProductName(QStringLiteral("Item %1").arg((i + l) % 7));
            line->setVariantLabel(l % 2 ? QStringLiteral("Large") : QString());
            line->setSku((i + l) % 3 ? QStringLiteral("SKU-%1").arg((i + l) % 7) : QString());
            line->setCategoryName(QStringLiteral("Cat %1").arg((i + l) % 4));
            line->setNetAmount(double((i * 13 + l) % 90) / 10 + 0.05);
            line->setUnitCost(double(l + i % 5) / 10 + 0.01);
        }
        if (rng() % 10 == 0) {
            auto* ret = s->create<SaleReturn>(QStringLiteral("R-%1").arg(i));
            ret->setSale(sale);
            ret->setTotal(double(i % 13) + 0.5);
            // The sale's first line comes back.
            auto* back = s->create<SaleReturnLine>(qint64(0));
            back->setSaleLine(sale->lines().front());
            back->setSaleReturn(ret);
        }
    }
    s->save();
}

// The same steps on a store read by what is asked (a) and one that holds every row (b).
class Twins {
public:
    Twins(const QString& a, const QString& b) : a_(Store::open(a)), b_(Store::open(b)) {
        for (int i = 0; i < kEntityCount; ++i) b_->ensureLoaded(Entity(i));
    }
    Store& a() { return *a_; }
    Store& b() { return *b_; }
    template <class T>
    T* inB(const T* r) { return r ? b_->byPersistentId<T>(r->persistentId()) : nullptr; }

private:
    std::unique_ptr<Store> a_, b_;
};

template <class T>
void expectSameLists(Store& a, Store& b, const char* what) {
    // Every record of the type, and each to-many list of each, as the whole store has them.
    auto all = b.fetch<T>();
    auto some = a.fetch<T>();
    ASSERT_EQ(pks(some), pks(all)) << what;
}

// Count and sums per group of a reference walk over records: key(r) is r's group, values(r) its figures.
template <class T, class Key, class Values>
std::map<qint64, Sums> referenceSums(const std::vector<T*>& records, Key key, Values values) {
    std::map<qint64, Sums> out;
    for (T* r : records) {
        const std::vector<double> v = values(r);
        Sums& s = out[key(r)];
        s.values.resize(v.size());
        ++s.count;
        for (size_t i = 0; i < v.size(); ++i) s.values[i] += v[i];
    }
    return out;
}

void expectSums(const Sums& got, const Sums& want) {
    EXPECT_EQ(got.count, want.count);
    for (size_t i = 0; i < std::max(got.values.size(), want.values.size()); ++i)
        EXPECT_NEAR(got.value(i), want.value(i), 1e-6) << "figure " << i;
}

void expectSums(const std::map<qint64, Sums>& got, const std::map<qint64, Sums>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [key, w] : want) {
        SCOPED_TRACE("group " + std::to_string(key));
        ASSERT_TRUE(got.count(key));
        expectSums(got.at(key), w);
    }
}

void expectSums(const GroupedSums& got, const std::map<qint64, Sums>& want) { expectSums(got.byKey(), want); }

// Groups of records (lines, returns) as a walk meets them: by rank (owner's key, then the
// record's), each group keyed by key(record) with the sums values(record), counting each owner once.
template <class T, class Key, class Values>
std::vector<Group> referenceGroups(std::vector<std::pair<quint64, T*>> lines, Key key, Values values) {
    std::sort(lines.begin(), lines.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<Group> out;
    std::vector<std::set<qint64>> owners;
    for (const auto& [rank, line] : lines) {
        const std::vector<Value> k = key(line);
        auto it = std::find_if(out.begin(), out.end(), [&](const Group& g) { return g.key == k; });
        if (it == out.end()) {
            out.push_back(Group{k, 0, std::vector<double>(values(line).size(), 0.0), 0});
            owners.emplace_back();
            it = out.end() - 1;
        }
        const std::vector<double> v = values(line);
        it->count += 1;
        for (size_t i = 0; i < v.size(); ++i) it->values[i] += v[i];
        const qint64 owner = qint64(rank >> 32);
        if (owner && owners[size_t(it - out.begin())].insert(owner).second) it->owners += 1;
    }
    return out;
}

void expectGroups(const std::vector<Group>& got, const std::vector<Group>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("group " + std::to_string(i) + " " + want[i].text(0).toStdString());
        ASSERT_TRUE(got[i].key == want[i].key);
        EXPECT_EQ(got[i].count, want[i].count);
        EXPECT_EQ(got[i].owners, want[i].owners);
        // Added up in the same order, so the very same doubles.
        EXPECT_EQ(got[i].values, want[i].values);
    }
}

qint64 customerKey(const Sale* s) { return s->customer() ? s->customer()->pk() : 0; }
qint64 saleKey(const SaleReturn* r) { return r->sale() ? r->sale()->pk() : 0; }

// Every return of the store, by rank (its sale's key, then its own), as a walk of the sales meets them.
std::vector<std::pair<quint64, SaleReturn*>> returnsBySale(Store& s) {
    std::vector<std::pair<quint64, SaleReturn*>> out;
    for (SaleReturn* r : s.fetch<SaleReturn>()) {
        const Sale* sale = r->sale() && r->sale()->isLive() ? r->sale() : nullptr;
        out.emplace_back((quint64(sale ? sale->pk() : 0) << 32) | quint64(r->pk()), r);
    }
    return out;
}
// A return's group by the customer of its sale (0: no sale, or a walk-in sale).
std::vector<Value> saleCustomerKey(const SaleReturn* r) {
    const Sale* sale = r->sale() && r->sale()->isLive() ? r->sale() : nullptr;
    return {qint64(sale && sale->customer() ? sale->customer()->pk() : 0)};
}
// A generated shop in a.store and the very same file in b.store, for a store under test and its
// reference; `rng` goes on from where the shop's making left it.
struct TwinShopFiles {
    explicit TwinShopFiles(unsigned seed) : rng(seed) {
        makeShop(a, rng);
        copied = QFile::copy(a, b);
    }
    std::mt19937 rng;
    vltest::TempFolder dir;
    const QString a = dir.file("a.store"), b = dir.file("b.store");
    bool copied = false;
};

const GroupBy<SaleReturn> kReturnsBySaleCustomer =
    GroupBy<SaleReturn>{{}, {SaleReturn::F::total}, {}, SaleReturn::F::sale}.byOwnerField(Sale::F::customer);

class StorePartial : public ::testing::TestWithParam<unsigned> {};

TEST_P(StorePartial, AnswersAsAWholeStoreWouldThroughEditsSavesAndRollBacks) {
    TwinShopFiles files(GetParam());
    ASSERT_TRUE(files.copied);
    const QString &pathA = files.a, &pathB = files.b;
    std::mt19937& rng = files.rng;
    Twins t(pathA, pathB);
    Store& a = t.a();
    Store& b = t.b();
    ASSERT_FALSE(a.isLoaded(Entity::StockMovement));

    auto randomInstant = [&] { return Instant{kStart - 5 * kDay + double(rng() % ((kDays + 10) * 86400))}; };
    int failAt = -1, statements = 0;
    auto failHook = [&] { return failAt >= 0 && statements++ == failAt; };
    a.setFailStatement(failHook);

    // Lists are completed for a few owners at a time here, so walks cross many batches.
    StoreInterior::setListBatch(a, GetParam() % 2 ? 2 + GetParam() % 5 : 40 + GetParam());
    // Most seeds read long stretches of rows among the reader connections.
    if (GetParam() % 3) StoreInterior::setParallelRows(a, 8 + GetParam() * 5);
    auto randomSale = [&](Store& s) { return s.byPersistentId<Sale>({Entity::Sale, qint64(rng() % 640) + 1}); };
    auto sameReturnLines = [&](const std::vector<SaleLine*>& lines) {
        for (SaleLine* l : lines) {
            ASSERT_EQ(pks(l->returnLines()), pks(t.inB(l)->returnLines())) << "line " << l->pk();
            for (SaleReturnLine* r : l->returnLines()) ASSERT_EQ(r->saleLine(), l);
        }
    };

    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const int op = int(rng() % 25);
        if (op <= 2) {
            // A window of days, newest first, as the journal asks for it.
            const Instant from = randomInstant();
            const Instant to{from.secs + double(rng() % 60) * kDay};
            const auto f = MQ::ge(MF::timestamp, from) && MQ::lt(MF::timestamp, to);
            const auto order = std::vector<SortKey<StockMovement>>{descending<StockMovement>(MF::timestamp)};
            ASSERT_EQ(pks(a.fetch<StockMovement>(f, order)), pks(b.fetch<StockMovement>(f, order)));
            ASSERT_EQ(a.count<StockMovement>(f), b.count<StockMovement>(f));
            const auto g = MQ::le(MF::timestamp, to) && MQ::gt(MF::quantityChange, 0.0);
            ASSERT_EQ(a.count<StockMovement>(g), b.count<StockMovement>(g));
            ASSERT_EQ(pks(a.fetch<StockMovement>(g)), pks(b.fetch<StockMovement>(g)));
        } else if (op == 3) {
            // One customer's sales, by the link and by the list.
            auto customers = a.fetch<Customer>();
            Customer* c = customers[rng() % customers.size()];
            ASSERT_EQ(pks(c->sales()), pks(t.inB(c)->sales()));
            const auto f = Filter<Sale>::eq(Sale::F::customer, c);
            const auto g = Filter<Sale>::eq(Sale::F::customer, t.inB(c));
            ASSERT_EQ(pks(a.fetch<Sale>(f)), pks(b.fetch<Sale>(g)));
            ASSERT_EQ(a.count<Sale>(f), b.count<Sale>(g));
        } else if (op == 4) {
            // A sale by its key, by its id and by its number, with its lines and returns.
            const qint64 pk = qint64(rng() % 640) + 1;
            Sale* sa = a.byPersistentId<Sale>({Entity::Sale, pk});
            Sale* sb = b.byPersistentId<Sale>({Entity::Sale, pk});
            ASSERT_EQ(sa == nullptr, sb == nullptr);
            if (!sa) continue;
            ASSERT_EQ(a.byId<Sale>(sa->id()), sa) << "one object per row";
            ASSERT_EQ(pks(sa->lines()), pks(sb->lines()));
            ASSERT_EQ(pks(sa->returns()), pks(sb->returns()));
            const auto byNumber = Filter<Sale>::startsWith(Sale::F::number, sa->number().left(6));
            ASSERT_EQ(pks(a.fetch<Sale>(byNumber)), pks(b.fetch<Sale>(byNumber)));
            for (SaleLine* l : sa->lines()) ASSERT_EQ(l->sale(), sa);
        } else if (op == 5) {
            auto* ma = a.create<StockMovement>();
            auto* mb = b.create<StockMovement>();
            const Instant when = randomInstant();
            ma->setTimestamp(when);
            mb->setTimestamp(when);
            a.insert(ma);
            b.insert(mb);
            ASSERT_EQ(ma->pk(), mb->pk());
        } else if (op == 6) {
            // Move a movement in time, whether or not a window brought it.
            const qint64 pk = qint64(rng() % 1600) + 1;
            auto* ma = a.byPersistentId<StockMovement>({Entity::StockMovement, pk});
            auto* mb = b.byPersistentId<StockMovement>({Entity::StockMovement, pk});
            ASSERT_EQ(ma == nullptr, mb == nullptr);
            if (!ma) continue;
            const Instant when = randomInstant();
            ma->setTimestamp(when);
            mb->setTimestamp(when);
        } else if (op == 7) {
            const qint64 pk = qint64(rng() % 1600) + 1;
            auto* ma = a.byPersistentId<StockMovement>({Entity::StockMovement, pk});
            if (!ma) continue;
            a.remove(ma);
            b.remove(t.inB(ma));
        } else if (op == 8) {
            // A sale and everything under it goes.
            const qint64 pk = qint64(rng() % 640) + 1;
            auto* sa = a.byPersistentId<Sale>({Entity::Sale, pk});
            if (!sa) continue;
            Sale* sb = t.inB(sa);
            a.remove(sa);
            b.remove(sb);
        } else if (op == 9) {
            // A new sale for a customer, its lines linked before it is inserted.
            auto customers = a.fetch<Customer>();
            const size_t ci = rng() % customers.size();
            Customer* cb = t.inB(customers[ci]);
            for (auto [s, c] : {std::pair<Store*, Customer*>{&a, customers[ci]}, {&b, cb}}) {
                auto* sale = s->create<Sale>(QStringLiteral("S-NEW"));
                sale->setSaleDate(Instant{kStart + kDays * kDay});
                for (int l = 0; l < 2; ++l) s->create<SaleLine>(qint64(l))->setSale(sale);
                sale->setCustomer(c);
                s->insert(sale);
            }
        } else if (op == 10) {
            // A sale moves to another customer.
            const qint64 pk = qint64(rng() % 640) + 1;
            auto* sa = a.byPersistentId<Sale>({Entity::Sale, pk});
            if (!sa) continue;
            auto customers = a.fetch<Customer>();
            Customer* c = customers[rng() % customers.size()];
            sa->setCustomer(c);
            t.inB(sa)->setCustomer(t.inB(c));
        } else if (op == 11) {
            a.save();
            b.save();
        } else if (op == 12) {
            // A save that fails part way leaves everything pending in both; then it is rolled back.
            failAt = int(rng() % 4);
            statements = 0;
            const bool pending = a.hasChanges();
            if (pending) {
                bool failed = false;
                try {
                    a.save();
                } catch (const StoreError&) {
                    failed = true;
                }
                if (failed) {
                    a.rollback();
                    b.rollback();
                } else {
                    b.save();
                }
            }
            failAt = -1;
        } else if (op == 14 || op == 15) {
            // A window of sales walked as a screen walks it: each sale's lines and returns, and each
            // line's returns; forwards or backwards, every sale or every other.
            const Instant from = randomInstant();
            const auto f = Filter<Sale>::ge(Sale::F::saleDate, from) && Filter<Sale>::lt(Sale::F::saleDate, Instant{from.secs + double(rng() % 90) * kDay});
            const auto order = rng() % 2 ? std::vector<SortKey<Sale>>{descending<Sale>(Sale::F::saleDate)} : std::vector<SortKey<Sale>>{};
            auto sa = a.fetch<Sale>(f, order);
            auto sb = b.fetch<Sale>(f, order);
            ASSERT_EQ(pks(sa), pks(sb));
            if (rng() % 2) {
                std::reverse(sa.begin(), sa.end());
                std::reverse(sb.begin(), sb.end());
            }
            const size_t stride = 1 + rng() % 2;
            for (size_t i = 0; i < sa.size(); i += stride) {
                ASSERT_EQ(pks(sa[i]->lines()), pks(sb[i]->lines())) << "sale " << sa[i]->pk();
                for (SaleLine* l : sa[i]->lines()) ASSERT_EQ(l->sale(), sa[i]);
                sameReturnLines(sa[i]->lines());
                ASSERT_EQ(pks(sa[i]->returns()), pks(sb[i]->returns()));
            }
        } else if (op == 16) {
            // The same lists completed on purpose, for sales gathered one by one.
            std::vector<Sale*> some;
            for (int k = 0; k < 12; ++k)
                if (Sale* x = randomSale(a)) some.push_back(x);
            a.completeLists(some, Sale::F::lines);
            std::vector<SaleLine*> lines;
            for (Sale* x : some) {
                ASSERT_EQ(pks(x->lines()), pks(t.inB(x)->lines()));
                for (SaleLine* l : x->lines()) lines.push_back(l);
            }
            a.completeLists(lines, SaleLine::F::returnLines);
            sameReturnLines(lines);
        } else if (op == 17) {
            // Unsaved changes to lists: a line moves to another sale, a line goes, a sale gains one.
            Sale* s1 = randomSale(a);
            Sale* s2 = randomSale(a);
            if (!s1 || !s2) continue;
            const auto lines = s1->lines();
            const int kind = int(rng() % 3);
            if (kind < 2 && lines.empty()) continue;
            SaleLine* la = kind < 2 ? lines[rng() % lines.size()] : nullptr;
            if (kind == 0) {
                la->setSale(s2);
                t.inB(la)->setSale(t.inB(s2));
            } else if (kind == 1) {
                SaleLine* lb = t.inB(la);
                a.remove(la);
                b.remove(lb);
            } else {
                for (auto [s, sale] : {std::pair<Store*, Sale*>{&a, s1}, {&b, t.inB(s1)}}) s->create<SaleLine>(qint64(9))->setSale(sale);
            }
        } else if (op == 18) {
            // A line comes back under a new return.
            Sale* sa = randomSale(a);
            if (!sa || sa->lines().empty()) continue;
            const size_t li = rng() % sa->lines().size();
            for (auto [s, sale] : {std::pair<Store*, Sale*>{&a, sa}, {&b, t.inB(sa)}}) {
                auto* ret = s->create<SaleReturn>(QStringLiteral("R-NEW"));
                ret->setSale(sale);
                auto* back = s->create<SaleReturnLine>(qint64(0));
                back->setSaleLine(sale->lines()[li]);
                back->setSaleReturn(ret);
            }
        } else if (op == 19) {
            // Figures over a window, per customer, per sale and for one customer, against the whole
            // store's records.
            const Instant from = randomInstant();
            const auto window = Filter<Sale>::ge(Sale::F::saleDate, from);
            auto totals = [](const Sale* x) { return std::vector<double>{x->total(), x->taxTotal()}; };
            const auto none = [](const auto*) { return qint64(0); };
            expectSums(a.sums<Sale>(window, {Sale::F::total, Sale::F::taxTotal}),
                       referenceSums(b.fetch<Sale>(window), none, totals)[0]);
            expectSums(a.sumsBy<Sale>(window, Sale::F::customer, {Sale::F::total, Sale::F::taxTotal}),
                       referenceSums(b.fetch<Sale>(window), customerKey, totals));
            expectSums(a.sumsBy<SaleReturn>({}, SaleReturn::F::sale, {SaleReturn::F::total}),
                       referenceSums(b.fetch<SaleReturn>(), saleKey, [](const SaleReturn* r) { return std::vector<double>{r->total()}; }));
            // Only the sales of a customer, as the customers list asks (SQL skips the walk-ins),
            // and what came back per the customer of its sale, as a walk of the sales meets it.
            const auto ofCustomers = Filter<Sale>::ne(Sale::F::customer, nullptr);
            const std::vector<Sale*> customersSales = b.fetch<Sale>(ofCustomers);
            for (const Sale* x : customersSales) ASSERT_NE(x->customer(), nullptr);
            ASSERT_EQ(a.count<Sale>(ofCustomers), int(customersSales.size()));
            expectSums(a.sumsBy<Sale>(ofCustomers, Sale::F::customer, {Sale::F::total}),
                       referenceSums(customersSales, customerKey, [](const Sale* x) { return std::vector<double>{x->total()}; }));
            const auto returned = [](const SaleReturn* r) { return std::vector<double>{r->total()}; };
            expectGroups(a.groups<SaleReturn>({}, kReturnsBySaleCustomer), referenceGroups(returnsBySale(b), saleCustomerKey, returned));
            expectGroups(b.groups<SaleReturn>({}, kReturnsBySaleCustomer), referenceGroups(returnsBySale(b), saleCustomerKey, returned));
            auto customers = a.fetch<Customer>();
            Customer* c = customers[rng() % customers.size()];
            expectSums(a.sums<Sale>(Filter<Sale>::eq(Sale::F::customer, c) && window, {Sale::F::total}),
                       referenceSums(b.fetch<Sale>(Filter<Sale>::eq(Sale::F::customer, t.inB(c)) && window), none,
                                     [](const Sale* x) { return std::vector<double>{x->total()}; })[0]);
            expectSums(a.sums<SaleLine>(Filter<SaleLine>::gt(SaleLine::F::quantity, 1.0), {SaleLine::F::quantity}),
                       referenceSums(b.fetch<SaleLine>(Filter<SaleLine>::gt(SaleLine::F::quantity, 1.0)), none,
                                     [](const SaleLine* l) { return std::vector<double>{l->quantity()}; })[0]);
        } else if (op == 20) {
            // A sale's total is corrected.
            Sale* sa = randomSale(a);
            if (!sa) continue;
            const double total = double(rng() % 1000) / 4;
            sa->setTotal(total);
            t.inB(sa)->setTotal(total);
        } else if (op == 21) {
            // Texts held shared: set on a movement (a window's or not), then found by their value.
            static const QStringList texts = {QString(), QStringLiteral("SKU-3"), QStringLiteral("Grüße ₵"), QStringLiteral("SKU-NEW")};
            const qint64 pk = qint64(rng() % 1600) + 1;
            auto* ma = a.byPersistentId<StockMovement>({Entity::StockMovement, pk});
            if (!ma) continue;
            StockMovement* mb = t.inB(ma);
            const QString text = texts[rng() % texts.size()];
            const std::optional<QString> reason = rng() % 2 ? std::optional<QString>(text) : std::nullopt;
            const QString reference = texts[(rng() % 2) * 2];
            for (StockMovement* m : {ma, mb}) {
                m->setSku(text);
                m->setReference(reference);
                m->setAdjustmentReasonRaw(reason);
            }
            ASSERT_EQ(ma->sku(), mb->sku());
            ASSERT_EQ(ma->reference(), mb->reference());
            const auto bySku = MQ::eq(MF::sku, text);
            ASSERT_EQ(pks(a.fetch<StockMovement>(bySku)), pks(b.fetch<StockMovement>(bySku)));
            ASSERT_EQ(a.count<StockMovement>(MQ::eq(MF::adjustmentReasonRaw, reason)), b.count<StockMovement>(MQ::eq(MF::adjustmentReasonRaw, reason)));
        } else if (op == 22) {
            // A movement's variant, whether or not it was ever followed, and moved to another's.
            const qint64 pk = qint64(rng() % 1600) + 1, other = qint64(rng() % 1600) + 1;
            auto* ma = a.byPersistentId<StockMovement>({Entity::StockMovement, pk});
            if (!ma) continue;
            StockMovement* mb = t.inB(ma);
            auto variantPk = [](const StockMovement* m) { return m->variant() ? m->variant()->pk() : 0; };
            ASSERT_EQ(variantPk(ma), variantPk(mb));
            if (rng() % 3 == 0) {
                auto* oa = a.byPersistentId<StockMovement>({Entity::StockMovement, other});
                if (!oa || !oa->isLive()) continue;
                ma->setVariant(oa->variant());
                mb->setVariant(t.inB(oa)->variant());
                ASSERT_EQ(variantPk(ma), variantPk(mb));
            }
        } else if (op == 23) {
            // Lines grouped by their texts over a window of their sales' dates, against a walk of
            // the whole store's sales and lines: by product with cost and sale count, by category
            // within one category, by category without an owner, and through a filter of sales
            // SQL cannot read (sales of no customer).
            const Instant from = randomInstant();
            const Instant to{from.secs + double(rng() % 120) * kDay};
            const auto window = Filter<Sale>::ge(Sale::F::saleDate, from) && Filter<Sale>::lt(Sale::F::saleDate, to);
            using LF = SaleLine::F;
            auto walk = [&](const Filter<Sale>& sales, auto keep) {
                std::vector<std::pair<quint64, SaleLine*>> lines;
                for (Sale* x : b.fetch<Sale>(sales))
                    for (SaleLine* l : x->lines())
                        if (keep(l)) lines.emplace_back((quint64(x->pk()) << 32) | quint64(l->pk()), l);
                return lines;
            };
            const auto all = [](const SaleLine*) { return true; };
            auto productKey = [](const SaleLine* l) { return std::vector<Value>{l->productName(), l->variantLabel(), l->sku()}; };
            auto figures = [](const SaleLine* l) { return std::vector<double>{l->quantity(), l->netAmount(), l->quantity() * l->unitCost()}; };
            const GroupBy<SaleLine> byProduct{{LF::productName, LF::variantLabel, LF::sku}, {LF::quantity, LF::netAmount}, {{LF::quantity, LF::unitCost}}, LF::sale};
            expectGroups(a.groups<SaleLine>(Filter<SaleLine>::through(LF::sale, window), byProduct),
                         referenceGroups(walk(window, all), productKey, figures));

            // The same lines by the window of their sale's date (windows that may be empty, or reach
            // past the sales asked for) and by product, in one read: each grouping as a walk gives it.
            std::vector<Instant> bounds{Instant{from.secs - double(rng() % 2) * kDay}};
            for (int i = 0; i < 3; ++i) bounds.push_back(Instant{bounds.back().secs + double(rng() % 50) * kDay});
            auto windowOf = [&](const SaleLine* l) {
                const Instant when = l->sale()->saleDateInstant();
                for (size_t i = 0; i + 1 < bounds.size(); ++i)
                    if (bounds[i] <= when && when < bounds[i + 1]) return qint64(i);
                return qint64(-1);
            };
            GroupBy<SaleLine> byWindow{{}, {LF::quantity, LF::netAmount}, {{LF::quantity, LF::unitCost}}, {}};
            byWindow.byOwnerWindow(Sale::F::saleDate, bounds);
            const auto both = a.groups<SaleLine>(Filter<SaleLine>::through(LF::sale, window), {byWindow, byProduct});
            ASSERT_EQ(both.size(), 2u);
            expectGroups(both[0], referenceGroups(walk(window, [&](const SaleLine* l) { return windowOf(l) >= 0; }),
                                                  [&](const SaleLine* l) { return std::vector<Value>{windowOf(l)}; }, figures));
            expectGroups(both[1], referenceGroups(walk(window, all), productKey, figures));

            const QString category = QStringLiteral("Cat %1").arg(rng() % 4);
            auto categoryKey = [](const SaleLine* l) { return std::vector<Value>{l->categoryName()}; };
            auto quantity = [](const SaleLine* l) { return std::vector<double>{l->quantity()}; };
            const GroupBy<SaleLine> byCategory{{LF::categoryName}, {LF::quantity}, {}, LF::sale};
            expectGroups(a.groups<SaleLine>(Filter<SaleLine>::through(LF::sale, window) && Filter<SaleLine>::eq(LF::categoryName, category), byCategory),
                         referenceGroups(walk(window, [&](const SaleLine* l) { return l->categoryName() == category; }), categoryKey, quantity));

            std::vector<std::pair<quint64, SaleLine*>> heavy;
            for (SaleLine* l : b.fetch<SaleLine>(Filter<SaleLine>::gt(LF::quantity, 2.0))) heavy.emplace_back(quint64(l->pk()), l);
            expectGroups(a.groups<SaleLine>(Filter<SaleLine>::gt(LF::quantity, 2.0), GroupBy<SaleLine>{{LF::categoryName}, {LF::quantity}, {}, {}}),
                         referenceGroups(heavy, categoryKey, quantity));

            const auto walkIns = window && Filter<Sale>::eq(Sale::F::customer, nullptr);
            expectGroups(a.groups<SaleLine>(Filter<SaleLine>::through(LF::sale, walkIns), byProduct),
                         referenceGroups(walk(walkIns, all), productKey, figures));
        } else if (op == 24) {
            // A sale moves in time (into or out of a window), or a line is sold under other texts
            // and figures.
            Sale* sa = randomSale(a);
            if (!sa) continue;
            if (rng() % 2 || sa->lines().empty()) {
                const Instant when = randomInstant();
                sa->setSaleDate(when);
                t.inB(sa)->setSaleDate(when);
            } else {
                const size_t li = rng() % sa->lines().size();
                const QString name = QStringLiteral("Item %1").arg(rng() % 9), sku = rng() % 3 ? QStringLiteral("SKU-X") : QString();
                const double quantity = double(rng() % 7) / 4, cost = double(rng() % 9) / 3;
                for (SaleLine* l : {sa->lines()[li], t.inB(sa)->lines()[li]}) {
                    l->setProductName(name);
                    l->setSku(sku);
                    l->setCategoryName(name.right(1));
                    l->setQuantity(quantity);
                    l->setUnitCost(cost);
                }
            }
        } else {
            a.rollback();
            b.rollback();
        }
        ASSERT_EQ(a.count<StockMovement>(), b.count<StockMovement>());
        // Every list completed so far, by whichever read, still answers as the whole store does.
        for (RecordBase* r : StoreInterior::table(a, Entity::Sale).list) {
            if (!r->isLive()) continue;
            auto* sa = static_cast<Sale*>(r);
            if (!(StoreAccess::complete(sa) & 1)) continue;
            ASSERT_EQ(pks(sa->lines()), pks(t.inB(sa)->lines())) << "op " << op << " sale " << sa->pk();
        }
    }
    a.setFailStatement({});
    a.save();
    b.save();
    expectSameLists<StockMovement>(a, b, "every movement");
    expectSameLists<Sale>(a, b, "every sale");
    for (Customer* c : a.fetch<Customer>()) ASSERT_EQ(pks(c->sales()), pks(t.inB(c)->sales()));
    for (Sale* s : a.fetch<Sale>()) {
        ASSERT_EQ(pks(s->lines()), pks(t.inB(s)->lines()));
        ASSERT_EQ(pks(s->returns()), pks(t.inB(s)->returns()));
        sameReturnLines(s->lines());
    }

    // The file holds what both stores hold.
    auto reopened = Store::open(pathA);
    for (int i = 0; i < kEntityCount; ++i) reopened->ensureLoaded(Entity(i));
    ASSERT_EQ(pks(reopened->fetch<StockMovement>()), pks(b.fetch<StockMovement>()));
    for (StockMovement* m : reopened->fetch<StockMovement>()) {
        StockMovement* mb = b.byPersistentId<StockMovement>(m->persistentId());
        ASSERT_EQ(m->sku(), mb->sku());
        ASSERT_EQ(m->reference(), mb->reference());
        ASSERT_EQ(m->adjustmentReasonRaw(), mb->adjustmentReasonRaw());
        ASSERT_EQ(m->variant() ? m->variant()->pk() : 0, mb->variant() ? mb->variant()->pk() : 0) << "movement " << m->pk();
    }
    ASSERT_EQ(pks(reopened->fetch<SaleLine>()), pks(b.fetch<SaleLine>()));
    // The file keeps no order of its own for these lists: a read gives them in key order, where
    // memory keeps a moved line at the end.
    auto sorted = [](auto v) {
        auto k = pks(v);
        std::sort(k.begin(), k.end());
        return k;
    };
    for (Sale* s : reopened->fetch<Sale>()) {
        Sale* sb = b.byPersistentId<Sale>(s->persistentId());
        ASSERT_NE(sb, nullptr);
        ASSERT_EQ(pks(s->lines()), sorted(sb->lines()));
        ASSERT_EQ(pks(s->returns()), sorted(sb->returns()));
        ASSERT_EQ(s->customer() ? s->customer()->pk() : 0, sb->customer() ? sb->customer()->pk() : 0);
        for (SaleLine* l : s->lines()) ASSERT_EQ(pks(l->returnLines()), sorted(b.byPersistentId<SaleLine>(l->persistentId())->returnLines()));
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, StorePartial, ::testing::Range(1u, 7u));

TEST(StorePartialLoads, ReadOnlyWhatIsAskedAndKeepOneObjectPerRow) {
    std::mt19937 rng(7);
    vltest::TempFolder dir;
    const QString path = dir.file("shop.store");
    makeShop(path, rng);
    auto s = Store::open(path);
    const auto window = [](double fromDay, double toDay) {
        return MQ::ge(MF::timestamp, Instant{kStart + fromDay * kDay}) && MQ::lt(MF::timestamp, Instant{kStart + toDay * kDay});
    };
    const auto first = s->fetch<StockMovement>(window(100, 130));
    ASSERT_FALSE(first.empty());
    EXPECT_FALSE(s->isLoaded(Entity::StockMovement));
    EXPECT_LT(StoreInterior::table(*s, Entity::StockMovement).list.size(), 300u) << "only the window is in memory";

    // An unsaved edit of a record one window brought shows in another window that holds it.
    StockMovement* m = first.front();
    m->setNote(QStringLiteral("counted twice"));
    m->setTimestamp(Instant{kStart + 200 * kDay + 5});
    const auto later = s->fetch<StockMovement>(window(195, 205));
    ASSERT_NE(std::find(later.begin(), later.end(), m), later.end()) << "the same object, moved in time";
    EXPECT_EQ(std::count(later.begin(), later.end(), m), 1);
    EXPECT_EQ(m->note(), "counted twice");
    const auto again = s->fetch<StockMovement>(window(100, 130));
    EXPECT_EQ(std::find(again.begin(), again.end(), m), again.end()) << "it left its old window";
    EXPECT_EQ(s->count<StockMovement>(window(100, 130)), int(again.size()));
    EXPECT_EQ(s->byId<StockMovement>(m->id()), m);

    // A line reached through its sale and through a window of sales is one object.
    auto sales = s->fetch<Sale>(Filter<Sale>::ge(Sale::F::saleDate, Instant{kStart + 390 * kDay}));
    ASSERT_FALSE(sales.empty());
    EXPECT_FALSE(s->isLoaded(Entity::Sale));
    Sale* sale = sales.front();
    ASSERT_FALSE(sale->lines().empty());
    SaleLine* line = sale->lines().front();
    EXPECT_EQ(line->sale(), sale);
    EXPECT_FALSE(s->isLoaded(Entity::SaleLine));

    // A whole load afterwards adopts the records already in memory.
    s->ensureLoaded(Entity::StockMovement);
    const auto all = s->fetch<StockMovement>();
    EXPECT_EQ(std::count(all.begin(), all.end(), m), 1);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](auto* x, auto* y) { return x->pk() < y->pk(); }));
    EXPECT_EQ(m->note(), "counted twice") << "the unsaved edit stays";
    s->ensureLoaded(Entity::SaleLine);
    auto lines = s->fetch<SaleLine>(Filter<SaleLine>::eq(SaleLine::F::sale, sale));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), line);
}

// The statements SQLite runs that read rows, counted per table.
class Reads {
public:
    explicit Reads(Store& s) { sqlite3_trace_v2(StoreInterior::db(s), SQLITE_TRACE_STMT, &Reads::trace, this); }
    int of(const char* table) const {
        const std::string needle = std::string("FROM \"") + table + "\"";
        return int(std::count_if(sql_.begin(), sql_.end(), [&](const std::string& q) { return q.find(needle) != std::string::npos; }));
    }
    void reset() { sql_.clear(); }

private:
    static int trace(unsigned, void* self, void*, void* sql) {
        const std::string_view text(static_cast<const char*>(sql));
        if (text.starts_with("SELECT pk,")) static_cast<Reads*>(self)->sql_.emplace_back(text);
        return 0;
    }
    std::vector<std::string> sql_;
};

TEST(StorePartialLoads, AWalkOverFetchedRecordsReadsTheirListsInAFewQueries) {
    std::mt19937 rng(11);
    vltest::TempFolder dir;
    const QString path = dir.file("shop.store");
    makeShop(path, rng);
    size_t fileLines = 0, fileReturns = 0;
    {
        auto whole = Store::open(path, {.readOnly = true});
        for (Sale* s : whole->fetch<Sale>(Filter<Sale>::lt(Sale::F::saleDate, Instant{kStart + 300 * kDay}))) {
            fileLines += s->lines().size();
            fileReturns += s->returns().size();
        }
    }
    const auto window = Filter<Sale>::lt(Sale::F::saleDate, Instant{kStart + 300 * kDay});

    // A screen's loop over a window: a handful of queries for hundreds of sales, whichever way it walks.
    for (bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "backwards" : "forwards");
        auto s = Store::open(path, {.readOnly = true});
        Reads reads(*s);
        auto sales = s->fetch<Sale>(window, {descending<Sale>(Sale::F::saleDate)});
        ASSERT_GT(sales.size(), 300u);
        if (backwards) std::reverse(sales.begin(), sales.end());
        size_t lines = 0, returns = 0;
        for (Sale* sale : sales) {
            lines += sale->lines().size();
            returns += sale->returns().size();
        }
        EXPECT_EQ(lines, fileLines);
        EXPECT_EQ(returns, fileReturns);
        // Spans of 1, 64, 128 and 256 sales, each a run of neighbouring keys and the scattered rest.
        EXPECT_GE(reads.of("SaleLine"), 1);
        EXPECT_LE(reads.of("SaleLine"), 8);
        EXPECT_LE(reads.of("SaleReturn"), 8);
        EXPECT_FALSE(s->isLoaded(Entity::SaleLine));
    }

    // A look at one customer among all of them reads that customer's sales alone.
    {
        auto s = Store::open(path, {.readOnly = true});
        auto customers = s->fetch<Customer>();
        const auto own = customers[5]->sales();
        EXPECT_EQ(StoreInterior::table(*s, Entity::Sale).list.size(), own.size());
    }

    // Lists completed on purpose: one query per batch of owners (a run of neighbouring keys and
    // the scattered rest at most).
    {
        auto s = Store::open(path, {.readOnly = true});
        StoreInterior::setListBatch(*s, 100);
        auto sales = s->fetch<Sale>(window);
        Reads reads(*s);
        s->completeLists(sales, Sale::F::lines);
        const int batches = int((sales.size() + 99) / 100);
        EXPECT_GE(reads.of("SaleLine"), batches);
        EXPECT_LE(reads.of("SaleLine"), 2 * batches);
        reads.reset();
        size_t lines = 0;
        for (Sale* sale : sales) lines += sale->lines().size();
        EXPECT_EQ(reads.of("SaleLine"), 0) << "every list was complete";
        EXPECT_EQ(lines, fileLines);
        EXPECT_THROW(s->completeLists(sales, Sale::F::number), StoreError);
    }
}

TEST(StoreSums, AnsweredBySqlWithoutLoadingRowsAndCorrectedForUnsavedWork) {
    std::mt19937 rng(5);
    vltest::TempFolder dir;
    const QString path = dir.file("shop.store");
    makeShop(path, rng);
    auto whole = Store::open(path, {.readOnly = true});
    auto s = Store::open(path);
    auto& sales = StoreInterior::table(*s, Entity::Sale);
    auto totals = [](const Sale* x) { return std::vector<double>{x->total()}; };

    const GroupedSums first = s->sumsBy<Sale>({}, Sale::F::customer, {Sale::F::total});
    expectSums(first, referenceSums(whole->fetch<Sale>(), customerKey, totals));
    EXPECT_EQ(sales.list.size(), 0u) << "no sale was read";
    EXPECT_FALSE(s->isLoaded(Entity::Customer));

    // A customer deleted, unsaved: its sales are figures of no customer, as their links read.
    Customer* gone = s->fetch<Customer>()[3];
    const qint64 goneKey = gone->pk();
    const Sums before = first.of(gone), unlinked = first.of(nullptr);
    ASSERT_GT(before.count, 0);
    s->remove(gone);
    const GroupedSums after = s->sumsBy<Sale>({}, Sale::F::customer, {Sale::F::total});
    EXPECT_EQ(after.byKey().count(goneKey), 0u);
    EXPECT_EQ(after.of(nullptr).count, unlinked.count + before.count);
    EXPECT_NEAR(after.of(nullptr).value(0), unlinked.value(0) + before.value(0), 1e-6);
    s->rollback();
    expectSums(s->sumsBy<Sale>({}, Sale::F::customer, {Sale::F::total}), first.byKey());

    // An empty selection has a count of nothing and sums of zero; only links group and only numbers sum.
    expectSums(s->sums<Sale>(Filter<Sale>::lt(Sale::F::saleDate, Instant{kStart - kDay}), {Sale::F::total}), Sums{0, {0.0}});
    EXPECT_THROW(s->sums<Sale>({}, {Sale::F::number}), StoreError);
    EXPECT_THROW(s->sums<Sale>({}, {Sale::F::saleDate}), StoreError);
    EXPECT_THROW(s->sumsBy<Sale>({}, Sale::F::total, {Sale::F::total}), StoreError);

    // A type in memory is summed there, with the same answer.
    s->ensureLoaded(Entity::Sale);
    expectSums(s->sumsBy<Sale>({}, Sale::F::customer, {Sale::F::total}), first.byKey());
}

TEST(StoreSums, SplitByALinkAndATextFieldAsAWalkOfTheRecordsWouldGiveThem) {
    std::mt19937 rng(9);
    vltest::TempFolder dir;
    const QString path = dir.file("shop.store");
    makeShop(path, rng);
    auto s = Store::open(path);
    const auto window = MQ::ge(MF::timestamp, Instant{kStart + 30 * kDay}) && MQ::lt(MF::timestamp, Instant{kStart + 300 * kDay});
    using Split = std::map<std::pair<qint64, QString>, Sums>;
    // As the links read: one to a deleted variant is a link to nothing.
    auto walk = [&](Store& store) {
        Split out;
        for (StockMovement* m : store.fetch<StockMovement>(window)) {
            const ProductVariant* v = m->variant() && m->variant()->isLive() ? m->variant() : nullptr;
            Sums& x = out[{v ? v->pk() : 0, m->typeRaw()}];
            x.values.resize(1);
            ++x.count;
            x.values[0] += m->quantityChange();
        }
        return out;
    };
    auto expectSplit = [](const SplitSums& got, const Split& want) {
        ASSERT_EQ(got.byKey().size(), want.size());
        for (const auto& [key, w] : want) {
            SCOPED_TRACE(std::to_string(key.first) + " " + key.second.toStdString());
            ASSERT_TRUE(got.byKey().count(key));
            expectSums(got.byKey().at(key), w);
        }
    };
    auto split = [&] { return s->sumsBySplit<StockMovement>(window, MF::variant, MF::typeRaw, {MF::quantityChange}); };
    const SplitSums first = split();
    EXPECT_EQ(StoreInterior::table(*s, Entity::StockMovement).list.size(), 0u) << "no movement was read";
    {
        auto whole = Store::open(path, {.readOnly = true});
        whole->ensureLoaded(Entity::StockMovement);
        expectSplit(first, walk(*whole));
        expectSums(first.of(nullptr, QStringLiteral("an unknown type")), walk(*whole)[{0, QStringLiteral("an unknown type")}]);
        EXPECT_EQ(first.of(nullptr, QStringLiteral("no such type")).count, 0);
    }

    // Unsaved work: a type changed, a movement moved out of the period, one deleted, one added,
    // a variant deleted (its movements count as linked to nothing).
    auto moved = s->fetch<StockMovement>(window);
    ASSERT_GT(moved.size(), 10u);
    moved[0]->setTypeRaw(QStringLiteral("received"));
    moved[1]->setTimestamp(Instant{kStart + 350 * kDay});
    s->remove(moved[2]);
    auto* added = s->create<StockMovement>();
    added->setTimestamp(Instant{kStart + 100 * kDay});
    added->setTypeRaw(QStringLiteral("sale"));
    added->setQuantityChange(-4);
    added->setVariant(s->fetch<ProductVariant>().at(2));
    s->insert(added);
    ProductVariant* gone = nullptr;
    for (StockMovement* m : moved)
        if (m->variant() && m->variant() != added->variant()) gone = m->variant();
    ASSERT_NE(gone, nullptr);
    s->remove(gone);
    const SplitSums edited = split();
    expectSplit(edited, walk(*s));
    EXPECT_EQ(edited.byKey().count({gone->pk(), QStringLiteral("sale")}), 0u);
    s->rollback();
    expectSplit(split(), first.byKey());

    // Only a text field splits, and only within a link's groups; a type in memory gives the same.
    EXPECT_THROW(s->sumsBySplit<StockMovement>(window, MF::variant, MF::quantityChange, {}), StoreError);
    EXPECT_THROW(s->sumsBySplit<StockMovement>(window, MF::typeRaw, MF::typeRaw, {}), StoreError);
    s->ensureLoaded(Entity::StockMovement);
    expectSplit(split(), first.byKey());
}

TEST(StoreGroups, AnsweredBySqlWithoutReadingLinesAndTheSameFromMemory) {
    std::mt19937 rng(7);
    vltest::TempFolder dir;
    const QString path = dir.file("shop.store");
    makeShop(path, rng);
    using LF = SaleLine::F;
    const auto window = Filter<SaleLine>::through(
        LF::sale, Filter<Sale>::ge(Sale::F::saleDate, Instant{kStart + 30 * kDay}) && Filter<Sale>::lt(Sale::F::saleDate, Instant{kStart + 200 * kDay}));
    const GroupBy<SaleLine> byProduct{{LF::sku, LF::productName}, {LF::quantity}, {{LF::quantity, LF::unitCost}}, LF::sale};

    auto s = Store::open(path);
    const std::vector<Group> bySql = s->groups<SaleLine>(window, byProduct);
    ASSERT_FALSE(bySql.empty());
    EXPECT_EQ(StoreInterior::table(*s, Entity::SaleLine).list.size(), 0u) << "no line was read";
    // Grouped by a link: the sale's row key.
    const auto perSale = s->groups<SaleLine>(window, GroupBy<SaleLine>{{LF::sale}, {}, {}, {}});
    qint64 lines = 0;
    for (const Group& g : bySql) lines += g.count;
    qint64 perSaleLines = 0;
    for (const Group& g : perSale) perSaleLines += g.count;
    EXPECT_EQ(perSaleLines, lines);
    EXPECT_GT(std::get<qint64>(perSale.front().key[0]), 0);

    auto whole = Store::open(path, {.readOnly = true});
    whole->ensureLoaded(Entity::SaleLine);
    expectGroups(whole->groups<SaleLine>(window, byProduct), bySql);
    // A filter whose first term binds nothing ("no reason") still reaches SQL as one WHERE clause.
    const auto noReason = MQ::eq(MF::adjustmentReasonRaw, std::nullopt) && MQ::gt(MF::quantityChange, 0.0);
    EXPECT_EQ(s->count<StockMovement>(noReason), int(whole->fetch<StockMovement>(noReason).size()));
    // Fetch and count take the same filter (reading the lines to test them).
    EXPECT_EQ(s->count<SaleLine>(window), lines);
    EXPECT_EQ(qint64(whole->fetch<SaleLine>(window).size()), lines);

    // Only texts and links group, only numbers add up, and an owner is a link to one record.
    EXPECT_THROW(s->groups<SaleLine>({}, GroupBy<SaleLine>{{LF::quantity}, {}, {}, {}}), StoreError);
    EXPECT_THROW(s->groups<SaleLine>({}, GroupBy<SaleLine>{{LF::sku}, {LF::sku}, {}, {}}), StoreError);
    EXPECT_THROW(s->groups<SaleLine>({}, GroupBy<SaleLine>{{LF::sku}, {}, {{LF::quantity, LF::productName}}, {}}), StoreError);
    EXPECT_THROW(s->groups<SaleLine>({}, GroupBy<SaleLine>{{LF::sku}, {}, {}, LF::returnLines}), StoreError);
    EXPECT_THROW(s->groups<SaleLine>(Filter<SaleLine>::through(LF::sku, Filter<Sale>()), GroupBy<SaleLine>{{LF::sku}, {}, {}, {}}), StoreError);
    // Windows are of a date of the owner, in ascending order; groupings read together count one owner.
    GroupBy<SaleLine> byWindow{{}, {LF::quantity}, {}, {}};
    EXPECT_THROW(s->groups<SaleLine>(window, byWindow.byOwnerWindow(Sale::F::total, {Instant{0}, Instant{1}})), StoreError);
    EXPECT_THROW(s->groups<SaleLine>(window, byWindow.byOwnerWindow(Sale::F::saleDate, {Instant{2}, Instant{1}})), StoreError);
    EXPECT_THROW(s->groups<SaleLine>(Filter<SaleLine>(), byWindow.byOwnerWindow(Sale::F::saleDate, {Instant{0}, Instant{1}})), StoreError);
    EXPECT_THROW(s->groups<SaleLine>(window, {byProduct, GroupBy<SaleLine>{{LF::sku}, {}, {}, LF::variant}}), StoreError);
}

// Returns by their sale's customer, and the sales of customers only, read by SQL without making a
// return or a sale, as a walk of a store holding every row gives them: saved, with a customer
// deleted, a sale moved to another customer, a return moved to another sale and a new return
// unsaved, rolled back, and saved.
TEST(StoreGroups, ByAFieldOfTheOwnerWithoutReadingEitherAsAWalkGivesThem) {
    TwinShopFiles files(11);
    ASSERT_TRUE(files.copied);
    const QString &pathA = files.a, &pathB = files.b;
    Twins t(pathA, pathB);
    Store& a = t.a();
    Store& b = t.b();
    const auto ofCustomers = Filter<Sale>::ne(Sale::F::customer, nullptr);
    const auto returned = [](const SaleReturn* r) { return std::vector<double>{r->total()}; };
    const auto totals = [](const Sale* x) { return std::vector<double>{x->total()}; };
    auto expectAsWalk = [&](const char* when) {
        SCOPED_TRACE(when);
        expectGroups(a.groups<SaleReturn>({}, kReturnsBySaleCustomer), referenceGroups(returnsBySale(b), saleCustomerKey, returned));
        expectSums(a.sumsBy<Sale>(ofCustomers, Sale::F::customer, {Sale::F::total}),
                   referenceSums(b.fetch<Sale>(ofCustomers), customerKey, totals));
        EXPECT_EQ(a.count<Sale>(ofCustomers), int(b.fetch<Sale>(ofCustomers).size()));
    };
    expectAsWalk("saved");
    EXPECT_EQ(StoreInterior::table(a, Entity::SaleReturn).list.size(), 0u) << "no return was read";
    EXPECT_EQ(StoreInterior::table(a, Entity::Sale).list.size(), 0u) << "no sale was read";

    auto edit = [&] {
        std::vector<SaleReturn*> returns = b.fetch<SaleReturn>();
        ASSERT_GE(returns.size(), 4u);
        std::vector<Customer*> customers = b.fetch<Customer>();
        Sale* walkIn = b.first<Sale>(Filter<Sale>::eq(Sale::F::customer, nullptr));
        ASSERT_NE(walkIn, nullptr);
        const Customer* gone = nullptr;
        for (SaleReturn* r : returns)
            if (r->sale()->customer()) gone = r->sale()->customer();
        ASSERT_NE(gone, nullptr);
        const Sale* moved = returns[0]->sale();
        Customer* other = *std::find_if(customers.begin(), customers.end(), [&](const Customer* c) { return c != gone && c != moved->customer(); });
        for (auto [s, inB] : {std::pair<Store*, bool>{&a, false}, {&b, true}}) {
            auto in = [&](auto* r) { return inB ? r : s->byPersistentId<std::remove_const_t<std::remove_pointer_t<decltype(r)>>>(r->persistentId()); };
            s->remove(in(const_cast<Customer*>(gone)));
            in(const_cast<Sale*>(moved))->setCustomer(in(other));
            in(returns[1])->setSale(in(returns[2]->sale()));
            auto* fresh = s->create<SaleReturn>(QStringLiteral("R-NEW"));
            fresh->setSale(in(walkIn));
            fresh->setTotal(7.25);
        }
    };
    edit();
    expectAsWalk("unsaved");
    a.rollback();
    b.rollback();
    expectAsWalk("rolled back");
    edit();
    a.save();
    b.save();
    expectAsWalk("saved again");
    auto reopened = Store::open(pathA);
    expectGroups(reopened->groups<SaleReturn>({}, kReturnsBySaleCustomer), referenceGroups(returnsBySale(b), saleCustomerKey, returned));

    // The owner's fields group only with an owner, and only its texts and links do.
    using RF = SaleReturn::F;
    EXPECT_THROW(a.groups<SaleReturn>({}, GroupBy<SaleReturn>{{}, {RF::total}, {}, {}}.byOwnerField(Sale::F::customer)), StoreError);
    EXPECT_THROW(a.groups<SaleReturn>({}, GroupBy<SaleReturn>{{}, {RF::total}, {}, RF::sale}.byOwnerField(Sale::F::total)), StoreError);
    EXPECT_THROW(a.groups<SaleReturn>({}, GroupBy<SaleReturn>{{}, {RF::total}, {}, RF::sale}.byOwnerField(Sale::F::lines)), StoreError);
    EXPECT_THROW(a.groups<SaleReturn>({}, GroupBy<SaleReturn>{{}, {RF::total}, {}, RF::sale}.byOwnerField(999)), StoreError);
}

// Every statement the store's own connection runs that reads a table.
class Statements {
public:
    explicit Statements(Store& s) : db_(StoreInterior::db(s)) { sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &Statements::trace, this); }
    ~Statements() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    int of(const char* table) const {
        const std::string needle = std::string("FROM \"") + table + "\"";
        return int(std::count_if(sql_.begin(), sql_.end(), [&](const std::string& q) { return q.find(needle) != std::string::npos; }));
    }

private:
    static int trace(unsigned, void* self, void*, void* sql) {
        static_cast<Statements*>(self)->sql_.emplace_back(static_cast<const char*>(sql));
        return 0;
    }
    sqlite3* db_;
    std::vector<std::string> sql_;
};

// Sums and groups read ahead on a connection of their own answer exactly as the same calls made
// without: with nothing between (and then the store's own connection reads neither table), with
// unsaved work made between the start and the call, after a rollback, and with a save between.
TEST(StoreReadAhead, AnswersExactlyAsTheCallWouldHaveWhateverCameBetween) {
    TwinShopFiles files(13);
    ASSERT_TRUE(files.copied);
    const QString &pathA = files.a, &pathB = files.b;
    auto a = Store::open(pathA), b = Store::open(pathB);   // a reads ahead, b does not
    const auto ofCustomers = Filter<Sale>::ne(Sale::F::customer, nullptr);
    auto start = [&] {
        a->sumsByAhead<Sale>(ofCustomers, Sale::F::customer, {Sale::F::total, Sale::F::taxTotal});
        a->groupsAhead<SaleReturn>({}, kReturnsBySaleCustomer);
    };
    auto expectSame = [&](const char* when) {
        SCOPED_TRACE(when);
        const auto got = a->sumsBy<Sale>(ofCustomers, Sale::F::customer, {Sale::F::total, Sale::F::taxTotal}).byKey();
        const auto want = b->sumsBy<Sale>(ofCustomers, Sale::F::customer, {Sale::F::total, Sale::F::taxTotal}).byKey();
        ASSERT_EQ(got.size(), want.size());
        for (const auto& [key, sums] : want) {
            ASSERT_TRUE(got.count(key)) << "customer " << key;
            EXPECT_EQ(got.at(key).count, sums.count) << "customer " << key;
            EXPECT_EQ(got.at(key).values, sums.values) << "customer " << key;
        }
        expectGroups(a->groups<SaleReturn>({}, kReturnsBySaleCustomer), b->groups<SaleReturn>({}, kReturnsBySaleCustomer));
    };
    auto edit = [&] {
        for (Store* s : {a.get(), b.get()}) {
            Sale* sale = s->byPersistentId<Sale>({Entity::Sale, 7});
            sale->setCustomer(s->fetch<Customer>()[2]);
            sale->setTotal(sale->total() + 0.1);
            auto* back = s->create<SaleReturn>(QStringLiteral("R-NEW"));
            back->setSale(s->byPersistentId<Sale>({Entity::Sale, 9}));
            back->setTotal(3.3);
            s->remove(s->byPersistentId<Sale>({Entity::Sale, 11}));
        }
    };

    start();
    a->fetch<Customer>();   // what a screen does meanwhile
    {
        Statements own(*a);
        expectSame("nothing between");
        EXPECT_EQ(own.of("Sale"), 0) << "the sums were read ahead";
        EXPECT_EQ(own.of("SaleReturn"), 0) << "the groups were read ahead";
    }
    start();
    edit();
    expectSame("unsaved work between");
    start();
    a->rollback();
    b->rollback();
    expectSame("rolled back between");
    start();
    edit();
    a->save();
    b->save();
    expectSame("saved between");
    start();
    a.reset();   // a store closed with a read under way
}

// Sale lines through a window of their sales, by the weeks of the sale's date and by product, read
// ahead as the dashboard's figures are while signing in: the same as the call made alone, along
// the keys or owner by owner, whatever came between. A save of another type between (the sign-in's
// log line) keeps what was read ahead in use.
TEST(StoreReadAhead, GroupsThroughAWindowOfOwnersByTheirDates) {
    TwinShopFiles files(29);
    ASSERT_TRUE(files.copied);
    const QString &pathA = files.a, &pathB = files.b;
    using LF = SaleLine::F;
    struct Case {
        const char* what;
        double fromDay, days;
    };
    for (const Case& c : {Case{"a long window, read along the keys", 100, 150}, Case{"a short one, read owner by owner", 200, 20}}) {
        SCOPED_TRACE(c.what);
        auto a = Store::open(pathA), b = Store::open(pathB);   // a reads ahead, b does not
        const Instant from{kStart + c.fromDay * kDay}, to{from.secs + c.days * kDay};
        const auto sales = Filter<Sale>::ge(Sale::F::saleDate, from) && Filter<Sale>::lt(Sale::F::saleDate, to);
        const auto lines = Filter<SaleLine>::through(LF::sale, sales);
        std::vector<Instant> bounds;
        for (double d = 0; d <= c.days; d += 7) bounds.push_back(Instant{from.secs + d * kDay});
        GroupBy<SaleLine> byWeek{{}, {LF::quantity, LF::netAmount}, {{LF::quantity, LF::unitCost}}, {}};
        byWeek.byOwnerWindow(Sale::F::saleDate, bounds);
        const GroupBy<SaleLine> byProduct{{LF::productName, LF::variantLabel, LF::sku}, {LF::quantity, LF::netAmount}, {{LF::quantity, LF::unitCost}}, LF::sale};
        const std::vector<GroupBy<SaleLine>> specs{byWeek, byProduct};
        auto expectSame = [&](const char* when) {
            SCOPED_TRACE(when);
            const auto got = a->groups<SaleLine>(lines, specs);
            const auto want = b->groups<SaleLine>(lines, specs);
            ASSERT_EQ(got.size(), 2u);
            ASSERT_FALSE(want[1].empty());
            for (size_t i = 0; i < got.size(); ++i) expectGroups(got[i], want[i]);
        };
        auto both = [&](auto change) {
            for (Store* s : {a.get(), b.get()}) change(*s);
        };
        std::vector<qint64> inWindow;
        for (Sale* sale : b->fetch<Sale>(sales)) inWindow.push_back(sale->pk());
        std::sort(inWindow.begin(), inWindow.end());
        ASSERT_GT(inWindow.size(), 3u);

        a->groupsAhead<SaleLine>(lines, specs);
        a->fetch<Customer>();   // what signing in reads meanwhile
        both([](Store& s) {
            auto* entry = s.create<ActivityEntry>(ActivityKind::signIn, QStringLiteral("Ama signed in"), QString(), QStringLiteral("Ama"));
            s.insert(entry);
            s.save();
        });
        {
            Statements own(*a);
            expectSame("a log line saved between");
            EXPECT_EQ(own.of("SaleLine"), 0) << "the lines were read ahead";
        }
        // A sale of the window moved out of it, unsaved, then saved between.
        a->groupsAhead<SaleLine>(lines, specs);
        both([&](Store& s) { s.byPersistentId<Sale>({Entity::Sale, inWindow[1]})->setSaleDate(Instant{to.secs + kDay}); });
        expectSame("a sale moved out, unsaved");
        a->groupsAhead<SaleLine>(lines, specs);   // with work unsaved: left to the call
        both([](Store& s) { s.save(); });
        expectSame("the move saved");
        a->groupsAhead<SaleLine>(lines, specs);
        both([&](Store& s) {
            s.byPersistentId<Sale>({Entity::Sale, inWindow[2]})->lines().front()->setNetAmount(12.5);
            s.save();
        });
        expectSame("a line's amount saved between");
        // The newest sale's last line moved to the window's first sale: in the file, a line no longer
        // comes after its sale's earlier lines in key order.
        both([&](Store& s) {
            Sale* newest = s.byPersistentId<Sale>({Entity::Sale, inWindow.back()});
            newest->lines().back()->setSale(s.byPersistentId<Sale>({Entity::Sale, inWindow.front()}));
            s.save();
        });
        a->groupsAhead<SaleLine>(lines, specs);
        expectSame("a line moved to an earlier sale");
        a->groupsAhead<SaleLine>(lines, specs);
        a.reset();   // a store closed with a read under way
    }
}

TEST(StorePartialLoads, LinksReachSingleRowsOfTheCatalogueThatLaterLoadWhole) {
    vltest::TempFolder dir;
    const QString path = dir.file("catalogue.store");
    {
        auto s = Store::open(path);
        auto* vat = s->create<Tax>(QStringLiteral("VAT"), 0.15, qint64(0));
        auto* levy = s->create<Tax>(QStringLiteral("Levy"), 0.025, qint64(1));
        auto* standard = s->create<TaxGroup>(QStringLiteral("Standard"), qint64(0));
        s->insert(standard);
        s->setToMany(standard, int(TaxGroup::F::taxes), {levy, vat});
        for (int p = 0; p < 3; ++p) {
            auto* product = s->create<Product>(QStringLiteral("Product %1").arg(p));
            product->setTaxGroup(standard);
            s->insert(product);
            for (int v = 0; v < 3; ++v) {
                auto* variant = s->create<ProductVariant>(QStringLiteral("P%1-V%2").arg(p).arg(v), QStringList{}, qint64(v));
                variant->setProduct(product);
                auto* m = s->create<StockMovement>(variant, MovementType::received, 1.0, 0.0, QStringLiteral("Ama"));
                m->setTimestamp(Instant{kStart + double(p * 3 + v) * kDay});
                s->insert(m);
            }
        }
        s->save();
    }
    auto s = Store::open(path);
    const auto window = s->fetch<StockMovement>(MQ::ge(MF::timestamp, Instant{kStart + 4 * kDay}) && MQ::lt(MF::timestamp, Instant{kStart + 6 * kDay}));
    ASSERT_EQ(window.size(), 2u);
    ProductVariant* v = window.front()->variant();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->sku(), "P1-V1");
    EXPECT_FALSE(s->isLoaded(Entity::ProductVariant)) << "the variant was read on its own";
    Product* product = v->product();
    ASSERT_NE(product, nullptr);
    EXPECT_FALSE(s->isLoaded(Entity::Product));
    // Its lists are complete when read, in row-key order, and its tax group has both taxes.
    QStringList skus;
    for (ProductVariant* x : product->variants()) skus << x->sku();
    EXPECT_EQ(skus, (QStringList{"P1-V0", "P1-V1", "P1-V2"}));
    ASSERT_NE(product->taxGroup(), nullptr);
    EXPECT_EQ(product->taxGroup()->taxes().size(), 2u);
    EXPECT_NEAR(product->taxGroup()->effectiveRate(), 0.175, 1e-12);
    const auto products = s->fetch<Product>();
    ASSERT_EQ(products.size(), 3u);
    EXPECT_EQ(products[1], product) << "one object per row";
    EXPECT_EQ(s->count<ProductVariant>(), 9);
    EXPECT_EQ(s->byId<ProductVariant>(v->id()), v);

    // The rows a window links to are read together, not one by one as each is met.
    auto fresh = Store::open(path);
    Reads reads(*fresh);
    const auto all = fresh->fetch<StockMovement>(MQ::ge(MF::timestamp, Instant{kStart}));
    ASSERT_EQ(all.size(), 9u);
    for (StockMovement* m : all) ASSERT_NE(m->variant(), nullptr);
    EXPECT_FALSE(fresh->isLoaded(Entity::ProductVariant));
    EXPECT_EQ(reads.of("ProductVariant"), 1);
    EXPECT_EQ(reads.of("Product"), 1);
    EXPECT_EQ(all.back()->variant()->product()->variants().size(), 3u);
}

std::set<std::string> indexNames(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::set<std::string> out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) out.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

void execAll(const QString& path, const std::vector<std::string>& statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    for (const std::string& sql : statements)
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
}

// The index sets earlier versions wrote, as they wrote them.
const std::set<std::string> kFirstIndexes{"StockMovement_variant", "SaleLine_variant", "ActivityEntry_timestamp"};
const std::set<std::string> kCoveringIndexes{"Sale_customer_total", "StockMovement_timestamp_variant_typeRaw_quantityChange"};
const std::vector<std::string> kSecondVersionLookUps{
    R"(CREATE INDEX "Sale_customer" ON "Sale"("customer"))",
    R"(CREATE INDEX "StockMovement_timestamp" ON "StockMovement"("timestamp"))",
};

// What a file of each earlier version holds, made from one of this version.
struct EarlierVersion {
    const char* label;
    std::function<void(const QString&)> make;
};

const EarlierVersion kEarlier[] = {
    {"the first version's three indexes", [](const QString& path) {
         std::vector<std::string> drops;
         for (const std::string& name : indexNames(path))
             if (!kFirstIndexes.count(name)) drops.push_back("DROP INDEX \"" + name + "\"");
         execAll(path, drops);
     }},
    {"the second version's eighteen look-up indexes", [](const QString& path) {
         std::vector<std::string> statements;
         for (const std::string& name : kCoveringIndexes) statements.push_back("DROP INDEX \"" + name + "\"");
         statements.insert(statements.end(), kSecondVersionLookUps.begin(), kSecondVersionLookUps.end());
         execAll(path, statements);
     }},
};

// The same unsaved work on any store of the shop, and the figures read through it: every sale's
// count and total per customer, and a window of movements per variant.
struct Figures {
    std::map<qint64, Sums> byCustomer, byVariant;
    int movements = 0, sales = 0, lines = 0, returns = 0;
};

Figures figuresOf(Store& s, bool withUnsavedWork) {
    const auto window = MQ::ge(MF::timestamp, Instant{kStart + 40 * kDay}) && MQ::lt(MF::timestamp, Instant{kStart + 200 * kDay});
    Figures f;
    auto read = [&] {
        f.byCustomer = s.sumsBy<Sale>({}, Sale::F::customer, {Sale::F::total}).byKey();
        f.byVariant = s.sumsBy<StockMovement>(window, MF::variant, {MF::quantityChange}).byKey();
        f.movements = s.count<StockMovement>();
        f.sales = s.count<Sale>();
        f.lines = s.count<SaleLine>();
        f.returns = s.count<SaleReturn>();
    };
    if (!withUnsavedWork) {
        read();
        return f;
    }
    auto sales = s.fetch<Sale>(Filter<Sale>::lt(Sale::F::saleDate, Instant{kStart + 30 * kDay}));
    sales.at(0)->setTotal(sales.at(0)->total() + 1000);
    s.remove(sales.at(1));
    auto* added = s.create<Sale>(QStringLiteral("S-new"));
    added->setTotal(12.5);
    added->setCustomer(s.fetch<Customer>().at(2));
    s.insert(added);
    auto moved = s.fetch<StockMovement>(window);
    moved.at(0)->setQuantityChange(moved.at(0)->quantityChange() + 7);
    auto* m = s.create<StockMovement>();
    m->setTimestamp(Instant{kStart + 50 * kDay});
    m->setQuantityChange(3);
    m->setVariant(s.fetch<ProductVariant>().at(1));
    s.insert(m);
    read();
    s.rollback();
    return f;
}

void expectSameFigures(const Figures& got, const Figures& want) {
    expectSums(got.byCustomer, want.byCustomer);
    expectSums(got.byVariant, want.byVariant);
    EXPECT_EQ(got.movements, want.movements);
    EXPECT_EQ(got.sales, want.sales);
    EXPECT_EQ(got.lines, want.lines);
    EXPECT_EQ(got.returns, want.returns);
}

class StoreOfAnEarlierVersion : public ::testing::TestWithParam<EarlierVersion> {};

TEST_P(StoreOfAnEarlierVersion, GainsThisVersionsIndexesWhenOpenedForWriting) {
    vltest::TempFolder dir;
    const QString path = dir.file("earlier.store");
    {
        std::mt19937 rng(3);
        makeShop(path, rng);
    }
    const std::set<std::string> now = indexNames(path);
    ASSERT_EQ(now.size(), schemaIndexes().size());
    for (const std::string& name : kCoveringIndexes) EXPECT_TRUE(now.count(name)) << name;
    Figures saved, want;
    {
        auto s = Store::open(path);
        saved = figuresOf(*s, false);
        want = figuresOf(*s, true);
    }
    GetParam().make(path);
    const std::set<std::string> earlier = indexNames(path);
    ASSERT_NE(earlier, now);
    {
        // A further store open for reading takes it as it is, and answers the same.
        auto ro = Store::open(path, {.readOnly = true});
        expectSameFigures(figuresOf(*ro, false), saved);
    }
    EXPECT_EQ(indexNames(path), earlier);
    {
        // An upgrade that fails part-way says so and leaves the file's indexes as they were.
        int statements = 0;
        try {
            Store::open(path, {.failStatement = [&] { return ++statements == 2; }});
            ADD_FAILURE() << "opened";
        } catch (const StoreError& e) {
            EXPECT_TRUE(e.message().startsWith("This store could not be brought up to this version of the program, so it was "
                                               "left as it was."))
                << e.message().toStdString();
        }
        EXPECT_EQ(statements, 2);
        EXPECT_EQ(indexNames(path), earlier);
    }
    auto s = Store::open(path);
    EXPECT_EQ(indexNames(path), now);
    expectSameFigures(figuresOf(*s, true), want);
    expectSameFigures(figuresOf(*s, false), saved);
    s.reset();
    EXPECT_NO_THROW(Store::open(path)) << "and opens as a store of this version from then on";
    EXPECT_EQ(indexNames(path), now);
}

INSTANTIATE_TEST_SUITE_P(Earlier, StoreOfAnEarlierVersion, ::testing::ValuesIn(kEarlier),
                         [](const ::testing::TestParamInfo<EarlierVersion>& info) {
                             return info.index == 0 ? std::string("First") : std::string("Second");
                         });

TEST(StoreOfAnEarlierVersion, AMixOfTwoVersionsIndexSetsIsRefused) {
    vltest::TempFolder dir;
    const QString path = dir.file("mixed.store");
    {
        std::mt19937 rng(3);
        makeShop(path, rng);
    }
    // Each case starts from this version's set: one index of an earlier set beside it, one of
    // the new covering indexes missing beside the others, an earlier look-up in place of one.
    const std::vector<std::vector<std::string>> mixes{
        {kSecondVersionLookUps[0]},
        {"DROP INDEX \"Sale_customer_total\""},
        {"DROP INDEX \"Sale_customer_total\"", kSecondVersionLookUps[0]},
        {"DROP INDEX \"Sale_customer_total\"", "DROP INDEX \"SaleLine_sale\"", kSecondVersionLookUps[0]},
    };
    const QString copy = dir.file("copy.store");
    for (const auto& mix : mixes) {
        SCOPED_TRACE(mix.back());
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(path, copy));
        execAll(copy, mix);
        const std::set<std::string> before = indexNames(copy);
        EXPECT_THROW(Store::open(copy), StoreError);
        EXPECT_THROW(Store::open(copy, {.readOnly = true}), StoreError);
        EXPECT_EQ(indexNames(copy), before);
    }
}

} // namespace
