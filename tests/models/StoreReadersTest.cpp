// A long stretch of rows is read by reader connections on threads of their own, their cells made
// into records on the store's thread. Every field must read back as it was written, as the store's
// own connection reads it, with unsaved work and roll back seen as ever.
#define VL_STORE_INTERIOR
#include "models/Models.h"
#include "models/Sales.h"
#include "models/StoreInterior.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace vl;

namespace {

constexpr double kStart = 1'750'000'000;
constexpr int kMovements = 420;
constexpr int kSales = 130;

QString bits(double d) {
    quint64 b;
    std::memcpy(&b, &d, sizeof b);
    return QString::number(b, 16);
}
QString opt(const std::optional<QString>& v) { return v ? QStringLiteral("=") + *v : QStringLiteral("<none>"); }
QString opt(const std::optional<double>& v) { return v ? bits(*v) : QStringLiteral("<none>"); }
QString opt(const std::optional<Instant>& v) { return v ? bits(v->secs) : QStringLiteral("<none>"); }
QString opt(const std::optional<QUuid>& v) { return v ? v->toString() : QStringLiteral("<none>"); }

// Every field, with absent, empty and bit-exact numbers told apart.
std::string describe(StockMovement* m) {
    return QStringList{m->id().toString(), bits(m->timestampInstant().secs), m->variant() ? m->variant()->sku() : QStringLiteral("<none>"),
            opt(m->productID()), m->productName(), m->variantLabel(), m->sku(), m->typeRaw(), opt(m->adjustmentReasonRaw()),
            bits(m->quantityChange()), bits(m->quantityBefore()), bits(m->quantityAfter()), opt(m->unitCost()), m->note(),
            m->reference(), m->userName(), m->isSample() ? QStringLiteral("sample") : QStringLiteral("own"), m->reviewedBy(),
            opt(m->reviewedAtInstant())}.join(u'|').toStdString();
}
std::string describe(Sale* s) {
    return QStringList{s->id().toString(), s->number(), bits(s->saleDateInstant().secs), bits(s->recordedAtInstant().secs), s->channelRaw(),
            s->paymentMethodRaw(), s->customer() ? s->customer()->name() : QStringLiteral("<none>"), s->customerName(),
            s->customerPhone(), s->note(), bits(s->subtotal()), bits(s->lineDiscountTotal()), bits(s->saleDiscount()),
            bits(s->taxTotal()), bits(s->total()), s->userName(), s->overrideApprovedBy(),
            s->isSample() ? QStringLiteral("sample") : QStringLiteral("own")}.join(u'|').toStdString();
}

const QString kLong = QString(70'000, QChar(u'ŋ')) + QStringLiteral("end");   // past a batch's block of bytes
const QString kWide = QStringLiteral("Ɛkɔm Ɔdɔ — ñ ü 漢字 😀");
const QStringList kTexts = {QString(), kWide, QStringLiteral("Palm oil 1L"), QString(90, QChar(u'x')), QStringLiteral("a\nb \"q\" 'c'")};
// (SQLite keeps a whole REAL as an integer, so -0.0 comes back as 0.0 through any connection.)
const std::vector<double> kNumbers = {0.1 + 0.2, -1e15, 3.0, -2.5, 1e300, 5e-324, 123456789.125};

struct Written {
    std::map<QUuid, std::string> movements, sales;
};

Written makeShop(const QString& path) {
    auto s = Store::open(path);
    auto* product = s->create<Product>(QStringLiteral("Kente"));
    s->insert(product);
    std::vector<ProductVariant*> variants;
    for (int v = 0; v < 2; ++v) {
        auto* variant = s->create<ProductVariant>(QStringLiteral("KT-%1").arg(v), QStringList{}, qint64(v));
        variant->setProduct(product);
        variants.push_back(variant);
    }
    auto* customer = s->create<Customer>(kWide, false);
    s->insert(customer);
    for (int i = 0; i < kMovements; ++i) {
        auto* m = s->create<StockMovement>();
        m->setTimestamp(Instant{kStart + i * 60.0 + 0.25});
        if (i % 3) m->setVariant(variants[size_t(i % 2)]);
        if (i % 4) m->setProductID(product->id());
        m->setProductName(i == 123 ? kLong : kTexts[size_t(i % kTexts.size())]);
        m->setVariantLabel(kTexts[size_t((i / 2) % kTexts.size())]);
        m->setSku(QStringLiteral("SKU-%1").arg(i));
        m->setTypeRaw(i % 5 == 0 ? QStringLiteral("sale") : QStringLiteral("receive"));
        if (i % 3 == 1) m->setAdjustmentReasonRaw(QString());
        if (i % 3 == 2) m->setAdjustmentReasonRaw(kTexts[size_t(i % kTexts.size())]);
        m->setQuantityChange(kNumbers[size_t(i % kNumbers.size())]);
        m->setQuantityBefore(kNumbers[size_t((i + 3) % kNumbers.size())]);
        m->setQuantityAfter(double(i) * 1e9);
        if (i % 2) m->setUnitCost(kNumbers[size_t((i + 1) % kNumbers.size())]);
        m->setNote(kTexts[size_t((i + 2) % kTexts.size())]);
        m->setReference(i % 7 ? QString() : QStringLiteral("PO-%1").arg(i));
        m->setUserName(i % 2 ? QStringLiteral("akosua") : QStringLiteral("kwame"));
        m->setIsSample(i % 6 == 0);
        if (i % 5 == 1) m->setReviewedBy(kWide);
        if (i % 5 == 1) m->setReviewedAt(QDateTime::fromMSecsSinceEpoch(qint64(kStart + i) * 1000 + 250, QTimeZone::utc()));
        s->insert(m);
    }
    for (int i = 0; i < kSales; ++i) {
        auto* sale = s->create<Sale>(i % 9 ? QStringLiteral("S-%1").arg(i, 5, 10, QLatin1Char('0')) : kWide + QString::number(i));
        sale->setSaleDate(Instant{kStart + i * 3600.0});
        sale->setRecordedAt(Instant{kStart + i * 3600.0 + 1});
        if (i % 2) sale->setCustomer(customer);
        sale->setCustomerName(kTexts[size_t(i % kTexts.size())]);
        sale->setNote(i == 77 ? kLong : kTexts[size_t((i + 1) % kTexts.size())]);
        sale->setTotal(kNumbers[size_t(i % kNumbers.size())]);
        sale->setTaxTotal(double(i) / 3);
        sale->setIsSample(i % 4 == 0);
        s->insert(sale);
    }
    s->save();
    Written w;
    for (StockMovement* m : s->fetch<StockMovement>()) w.movements[m->id()] = describe(m);
    for (Sale* sale : s->fetch<Sale>()) w.sales[sale->id()] = describe(sale);
    return w;
}

template <class T>
std::vector<qint64> pks(const std::vector<T*>& v) {
    std::vector<qint64> out;
    for (const T* r : v) out.push_back(r->pk());
    return out;
}

const auto kOrder = std::vector<SortKey<StockMovement>>{descending<StockMovement>(StockMovement::F::timestamp)};
Filter<StockMovement> movementsFrom(double from) { return Filter<StockMovement>::ge(StockMovement::F::timestamp, Instant{from}); }
Filter<Sale> salesFrom(double from) { return Filter<Sale>::ge(Sale::F::saleDate, Instant{from}); }

std::unique_ptr<Store> openShared(const QString& path) {
    auto s = Store::open(path, {.readOnly = true});
    StoreInterior::setParallelRows(*s, 8);
    return s;
}

} // namespace

TEST(StoreReaders, RowsReadAmongReadersReadBackAsWrittenAndAsOneConnectionReadsThem) {
    vltest::TempFolder dir;
    const QString path = dir.file("shop.store");
    const Written written = makeShop(path);
    ASSERT_EQ(written.movements.size(), size_t(kMovements));

    // Windows from the first row, from a row inside, and of a few rows (one connection alone).
    for (const double from : {kStart - 1, kStart + 61 * 60, kStart + (kMovements - 5) * 60.0}) {
        SCOPED_TRACE(from);
        auto shared = openShared(path);
        auto single = Store::open(path, {.readOnly = true});
        const auto got = shared->fetch<StockMovement>(movementsFrom(from), kOrder);
        const auto want = single->fetch<StockMovement>(movementsFrom(from), kOrder);
        ASSERT_EQ(pks(got), pks(want));
        ASSERT_FALSE(got.empty());
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(describe(got[i]), written.movements.at(got[i]->id())) << "movement " << got[i]->pk();
            ASSERT_EQ(describe(got[i]), describe(want[i]));
        }
        // A second window over the same rows reads none again: one object per row.
        EXPECT_EQ(shared->fetch<StockMovement>(movementsFrom(from), kOrder), got);
        EXPECT_EQ(shared->count<StockMovement>(movementsFrom(from)), int(got.size()));

        const auto sales = shared->fetch<Sale>(salesFrom(from));
        ASSERT_EQ(pks(sales), pks(single->fetch<Sale>(salesFrom(from))));
        for (Sale* s : sales) ASSERT_EQ(describe(s), written.sales.at(s->id())) << "sale " << s->pk();
        // Sales read by the readers joined their customer's list, in row-key order.
        if (!sales.empty() && sales.back()->customer()) {
            const auto& list = sales.back()->customer()->sales();
            EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](Sale* a, Sale* b) { return a->pk() < b->pk(); }));
            EXPECT_EQ(int(list.size()), shared->count<Sale>(Filter<Sale>::eq(Sale::F::customer, sales.back()->customer())));
        }
    }
}

TEST(StoreReaders, UnsavedWorkWinsOverTheReadersRowsAndRollsBack) {
    vltest::TempFolder dir;
    const QString path = dir.file("shop.store");
    const Written written = makeShop(path);
    auto s = Store::open(path);
    StoreInterior::setParallelRows(*s, 8);
    auto single = Store::open(path, {.readOnly = true});

    // Two rows in memory before the window is read: one edited, one deleted; one new record.
    auto* edited = s->byPersistentId<StockMovement>({Entity::StockMovement, 200});
    auto* gone = s->byPersistentId<StockMovement>({Entity::StockMovement, 300});
    ASSERT_TRUE(edited && gone);
    edited->setNote(QStringLiteral("counted again"));
    edited->setQuantityChange(-7.5);
    s->remove(gone);
    auto* added = s->create<StockMovement>();
    added->setTimestamp(Instant{kStart + 100 * 60.0 + 0.25});
    added->setSku(QStringLiteral("NEW"));
    s->insert(added);

    const auto got = s->fetch<StockMovement>(movementsFrom(kStart - 1), kOrder);
    std::vector<qint64> want = pks(single->fetch<StockMovement>(movementsFrom(kStart - 1), kOrder));
    std::erase(want, qint64(300));
    // Newest first; the new record shares row 101's moment and sorts after it by row key.
    want.insert(std::find(want.begin(), want.end(), qint64(101)) + 1, added->pk());
    ASSERT_EQ(pks(got), want);
    EXPECT_EQ(std::count(got.begin(), got.end(), edited), 1);
    EXPECT_EQ(edited->note(), QStringLiteral("counted again"));
    EXPECT_EQ(s->count<StockMovement>(movementsFrom(kStart - 1)), int(want.size()));

    s->rollback();
    const auto back = s->fetch<StockMovement>(movementsFrom(kStart - 1), kOrder);
    ASSERT_EQ(pks(back), pks(single->fetch<StockMovement>(movementsFrom(kStart - 1), kOrder)));
    for (StockMovement* m : back) ASSERT_EQ(describe(m), written.movements.at(m->id())) << "movement " << m->pk();
    EXPECT_TRUE(gone->isLive());
}

TEST(StoreReaders, RowsSavedSinceReadersOpenedAreRead) {
    vltest::TempFolder dir;
    const QString path = dir.file("shop.store");
    makeShop(path);
    auto s = Store::open(path);
    StoreInterior::setParallelRows(*s, 8);
    // The readers open on this first window, then rows are saved through the store's connection
    // and a later window must find them in the file.
    ASSERT_EQ(s->fetch<StockMovement>(movementsFrom(kStart + 400 * 60.0)).size(), size_t(kMovements - 400));
    {
        auto writer = Store::open(path);
        for (int i = 0; i < 50; ++i) {
            auto* m = writer->create<StockMovement>();
            m->setTimestamp(Instant{kStart - 10'000 + i});
            m->setSku(QStringLiteral("LATE-%1").arg(i));
            writer->insert(m);
        }
        writer->save();
    }
    auto single = Store::open(path, {.readOnly = true});
    const auto got = s->fetch<StockMovement>(movementsFrom(kStart - 20'000), kOrder);
    ASSERT_EQ(pks(got), pks(single->fetch<StockMovement>(movementsFrom(kStart - 20'000), kOrder)));
    EXPECT_EQ(got.back()->sku(), QStringLiteral("LATE-0"));
}

TEST(StoreReaders, AStretchNoReaderCouldReadIsReadOnTheStoresOwnConnection) {
    vltest::TempFolder dir;
    const QString path = dir.file("shop.store");
    const Written written = makeShop(path);
    auto s = openShared(path);
    // The file moved while the store is open: its own connection still reads it, a reader opened
    // by the old name cannot.
    const QString moved = dir.file("moved.store");
    ASSERT_TRUE(QFile::rename(path, moved));
    const auto got = s->fetch<StockMovement>(movementsFrom(kStart - 1), kOrder);
    auto single = Store::open(moved, {.readOnly = true});
    ASSERT_EQ(pks(got), pks(single->fetch<StockMovement>(movementsFrom(kStart - 1), kOrder)));
    for (StockMovement* m : got) ASSERT_EQ(describe(m), written.movements.at(m->id())) << "movement " << m->pk();
}

// A window is read along the keys of its first and last rows by date while its count is taken; a
// row written early with a later date, or late with an earlier one, lies outside those keys and
// must be read all the same, and a window whose rows turn out scattered is read through the index.
TEST(StoreReaders, AWindowsRowsOutsideTheKeysOfItsFirstAndLastDatesAreReadToo) {
    vltest::TempFolder dir;
    const QString path = dir.file("shop.store");
    makeShop(path);
    const double middle = kStart + 300 * 60.0 + 5;
    {
        auto writer = Store::open(path);
        // Early rows dated into the window (before the key of its earliest row) ...
        for (const qint64 pk : {5, 6, 150}) writer->byPersistentId<StockMovement>({Entity::StockMovement, pk})->setTimestamp(Instant{middle + double(pk)});
        // ... and rows written after its latest one, dated inside it.
        for (int i = 0; i < 20; ++i) {
            auto* m = writer->create<StockMovement>();
            m->setTimestamp(Instant{i == 0 ? kStart + 250 * 60.0 : middle + i});
            m->setSku(QStringLiteral("BACK-%1").arg(i));
            m->setNote(i % 2 ? QStringLiteral("late entry") : QString());
            writer->insert(m);
        }
        writer->save();
    }
    auto single = Store::open(path, {.readOnly = true});
    std::map<QUuid, std::string> inFile;
    for (StockMovement* m : single->fetch<StockMovement>()) inFile[m->id()] = describe(m);

    struct Case {
        const char* what;
        double from;
        bool alongKeys;
    };
    // The first two are bunched and read along the keys (with rows on both sides of them); the
    // other two hold rows too far apart for that.
    for (const Case& c : {Case{"from row 200", kStart + 200 * 60.0, true}, Case{"from row 100", kStart + 100 * 60.0, true},
                          Case{"from row 280", kStart + 280 * 60.0, false},
                          Case{"the last rows and the stragglers", middle + 10, false}}) {
        SCOPED_TRACE(c.what);
        auto s = Store::open(path);
        StoreInterior::setParallelRows(*s, 8);
        auto fresh = Store::open(path, {.readOnly = true});
        const auto want = pks(fresh->fetch<StockMovement>(movementsFrom(c.from), kOrder));

        // Unsaved work on rows outside the keys wins over the file: one edited, one deleted.
        auto* edited = s->byPersistentId<StockMovement>({Entity::StockMovement, 6});
        auto* gone = s->byPersistentId<StockMovement>({Entity::StockMovement, 430});
        ASSERT_TRUE(edited && gone);
        edited->setNote(QStringLiteral("recounted"));
        s->remove(gone);

        const auto got = s->fetch<StockMovement>(movementsFrom(c.from), kOrder);
        std::vector<qint64> expected = want;
        std::erase(expected, qint64(430));
        ASSERT_EQ(pks(got), expected);
        EXPECT_EQ(edited->note(), QStringLiteral("recounted"));
        for (StockMovement* m : got) {
            if (m == edited) continue;
            ASSERT_EQ(describe(m), inFile.at(m->id())) << "movement " << m->pk();
        }
        EXPECT_EQ(s->fetch<StockMovement>(movementsFrom(c.from), kOrder), got);
        EXPECT_EQ(s->count<StockMovement>(movementsFrom(c.from)), int(expected.size()));
        // Read along the keys, however the readers' batches came in, the rows join the type's list
        // in key order after the two read before.
        const auto& list = StoreInterior::table(*s, Entity::StockMovement).list;
        ASSERT_GT(list.size(), size_t(2));
        if (c.alongKeys) {
            EXPECT_TRUE(std::is_sorted(list.begin() + 2, list.end(), [](RecordBase* a, RecordBase* b) { return a->pk() < b->pk(); }));
        }

        s->rollback();
        EXPECT_EQ(pks(s->fetch<StockMovement>(movementsFrom(c.from), kOrder)), want);
        EXPECT_EQ(describe(edited), inFile.at(edited->id()));
    }
}

// Each reader numbers the texts it meets in a column so the store's thread matches a text to its
// shared string once: texts repeated across batches and readers, texts differing only in case or
// by trailing spaces, and empty, absent and long texts must all read back exactly.
TEST(StoreReaders, RepeatedTextsAcrossBatchesAndReadersReadBackExactly) {
    vltest::TempFolder dir;
    const QString path = dir.file("shop.store");
    // Close but different: each must stay its own text.
    const QStringList names = {QStringLiteral("Palm oil"), QStringLiteral("palm oil"), QStringLiteral("Palm oil "),
                               QStringLiteral("Palm oil  "), QStringLiteral("PALM OIL"), QString(), kWide,
                               QString(64, QChar(u'p')), QString(65, QChar(u'p'))};
    const std::vector<std::optional<QString>> reasons = {std::nullopt, QString(), QStringLiteral("damaged"), QStringLiteral("Damaged")};
    constexpr int kRows = 5200;   // past a batch in every reader's stretch
    std::map<QUuid, std::string> written;
    {
        auto s = Store::open(path);
        for (int i = 0; i < kRows; ++i) {
            auto* m = s->create<StockMovement>();
            m->setTimestamp(Instant{kStart + i});
            m->setProductName(names[i % names.size()]);
            m->setVariantLabel(names[(i / 700) % names.size()]);   // long runs crossing batches
            m->setSku(QStringLiteral("SKU-%1").arg(i % 1500));
            m->setAdjustmentReasonRaw(reasons[size_t(i % 4)]);
            m->setNote(i % 3 ? QString() : names[(i / 3) % names.size()]);
            m->setUserName(i % 2 ? QStringLiteral("akosua") : QStringLiteral("Akosua"));
            s->insert(m);
        }
        s->save();
        for (StockMovement* m : s->fetch<StockMovement>()) written[m->id()] = describe(m);
    }
    auto shared = openShared(path);
    auto single = Store::open(path, {.readOnly = true});
    const auto got = shared->fetch<StockMovement>(movementsFrom(kStart - 1), kOrder);
    const auto want = single->fetch<StockMovement>(movementsFrom(kStart - 1), kOrder);
    ASSERT_EQ(got.size(), size_t(kRows));
    ASSERT_EQ(pks(got), pks(want));
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(describe(got[i]), written.at(got[i]->id())) << "movement " << got[i]->pk();
        // Absent and empty reasons stay apart.
        ASSERT_EQ(got[i]->adjustmentReasonRaw().has_value(), want[i]->adjustmentReasonRaw().has_value()) << "movement " << got[i]->pk();
    }
}

namespace {

constexpr int kCustomers = 40;
constexpr int kVariants = 60;

std::string describe(Customer* c) {
    return QStringList{c->id().toString(), c->name(), c->phone(), c->email(), c->address(), c->notes(),
                       c->isArchived() ? QStringLiteral("archived") : QStringLiteral("open"),
                       c->isSample() ? QStringLiteral("sample") : QStringLiteral("own"), bits(c->createdAtInstant().secs)}
        .join(u'|')
        .toStdString();
}
std::string describe(ProductVariant* v) {
    return QStringList{v->id().toString(), v->product() ? v->product()->name() : QStringLiteral("<none>"),
                       v->optionValues().join(u'/'), v->sku(), v->barcode(), opt(v->priceOverride()), bits(v->quantityOnHand()),
                       bits(v->reorderPoint()), bits(v->targetStock()), QString::number(v->sortOrder()),
                       v->isArchived() ? QStringLiteral("archived") : QStringLiteral("open")}
        .join(u'|')
        .toStdString();
}

// A catalogue and customers of more rows than the readers' threshold set below, with sales
// linking to the customers.
void makeCatalogue(const QString& path) {
    auto s = Store::open(path);
    std::vector<Product*> products;
    for (int p = 0; p < 6; ++p) {
        products.push_back(s->create<Product>(kTexts[size_t(p % kTexts.size())] + QString::number(p)));
        s->insert(products.back());
    }
    for (int i = 0; i < kVariants; ++i) {
        auto* v = s->create<ProductVariant>(i == 17 ? kLong : QStringLiteral("SKU-%1").arg(i),
                                            QStringList{kTexts[size_t(i % kTexts.size())], kWide}.mid(0, i % 3), qint64(i % 4));
        v->setProduct(products[size_t((i * 7) % 6)]);
        v->setBarcode(kTexts[size_t((i + 1) % kTexts.size())]);
        if (i % 2) v->setPriceOverride(kNumbers[size_t(i % kNumbers.size())]);
        v->setQuantityOnHand(kNumbers[size_t((i + 2) % kNumbers.size())]);
        v->setReorderPoint(double(i) / 7);
        v->setIsArchived(i % 9 == 0);
    }
    std::vector<Customer*> customers;
    for (int i = 0; i < kCustomers; ++i) {
        customers.push_back(s->create<Customer>(i == 5 ? kLong : kTexts[size_t(i % kTexts.size())] + QString::number(i), i % 4 == 0));
        customers.back()->setPhone(kTexts[size_t((i + 1) % kTexts.size())]);
        customers.back()->setNotes(kTexts[size_t((i + 3) % kTexts.size())]);
        customers.back()->setIsArchived(i % 7 == 0);
        s->insert(customers.back());
    }
    for (int i = 0; i < kSales; ++i) {
        auto* sale = s->create<Sale>(QStringLiteral("S-%1").arg(i));
        sale->setSaleDate(Instant{kStart + i * 3600.0});
        sale->setCustomer(customers[size_t((i * 3) % kCustomers)]);
        s->insert(sale);
    }
    s->save();
}

} // namespace

TEST(StoreReaders, ASmallTypeReadWholeAmongReadersIsTheOneConnectionsReadWithUnsavedWorkWinning) {
    vltest::TempFolder dir;
    const QString path = dir.file("shop.store");
    makeCatalogue(path);
    auto single = Store::open(path, {.readOnly = true});
    std::map<QUuid, std::string> wantVariants, wantCustomers;
    std::map<QUuid, std::vector<qint64>> wantLists;   // each product's variants, each customer's sales
    for (ProductVariant* v : single->fetch<ProductVariant>()) wantVariants[v->id()] = describe(v);
    for (Product* p : single->fetch<Product>()) wantLists[p->id()] = pks(p->variants());
    for (Customer* c : single->fetch<Customer>()) {
        wantCustomers[c->id()] = describe(c);
        wantLists[c->id()] = pks(c->sales());
    }
    ASSERT_EQ(wantVariants.size(), size_t(kVariants));

    // Read whole at once, and read whole after a window of sales brought some customers row by row
    // and unsaved work changed, deleted and added customers.
    for (const bool windowFirst : {false, true}) {
        SCOPED_TRACE(windowFirst ? "after a window and unsaved work" : "at once");
        auto s = Store::open(path);
        StoreInterior::setParallelRows(*s, 8);
        Customer* edited = nullptr;
        Customer* gone = nullptr;
        Customer* added = nullptr;
        if (windowFirst) {
            const auto sales = s->fetch<Sale>(salesFrom(kStart + 120 * 3600.0));
            ASSERT_GE(sales.size(), 2u);
            edited = sales[0]->customer();
            gone = sales[1]->customer();
            ASSERT_FALSE(s->isLoaded(Entity::Customer));
            edited->setNotes(QStringLiteral("called back"));
            s->remove(gone);
            added = s->create<Customer>(QStringLiteral("New"), false);
            s->insert(added);
        }
        const auto variants = s->fetch<ProductVariant>();
        ASSERT_EQ(variants.size(), size_t(kVariants));
        for (ProductVariant* v : variants) ASSERT_EQ(describe(v), wantVariants.at(v->id())) << "variant " << v->pk();
        for (Product* p : s->fetch<Product>()) EXPECT_EQ(pks(p->variants()), wantLists.at(p->id())) << p->name().toStdString();

        const auto customers = s->fetch<Customer>();
        EXPECT_EQ(customers.size(), size_t(kCustomers));   // one gone, one added
        for (Customer* c : customers) {
            if (c == added) continue;
            if (c == edited) {
                EXPECT_EQ(c->notes(), QStringLiteral("called back"));
                continue;
            }
            ASSERT_EQ(describe(c), wantCustomers.at(c->id())) << "customer " << c->pk();
            EXPECT_EQ(pks(c->sales()), wantLists.at(c->id()));
        }
        if (windowFirst) {
            EXPECT_EQ(std::count(customers.begin(), customers.end(), edited), 1);
            EXPECT_EQ(std::count(customers.begin(), customers.end(), gone), 0);
            EXPECT_EQ(std::count(customers.begin(), customers.end(), added), 1);
            s->rollback();
            const auto back = s->fetch<Customer>();
            ASSERT_EQ(back.size(), size_t(kCustomers));
            for (Customer* c : back) ASSERT_EQ(describe(c), wantCustomers.at(c->id())) << "customer " << c->pk();
            EXPECT_TRUE(gone->isLive());
        }
    }
}
