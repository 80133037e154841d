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

TEST(StoreReaders, AWholeTypeReadAmongReadersIsTheOneConnectionsReadWithUnsavedWorkWinning) {
    vltest::TempFolder dir;
    const QString path = dir.file("shop.store");
    const Written written = makeShop(path);
    auto single = Store::open(path, {.readOnly = true});
    const auto wantMovements = single->fetch<StockMovement>();
    const auto wantSales = single->fetch<Sale>();

    // Read whole at once, and read whole after a window brought some rows and unsaved work
    // changed some of them.
    for (const bool windowFirst : {false, true}) {
        SCOPED_TRACE(windowFirst ? "after a window and unsaved work" : "at once");
        auto s = Store::open(path);
        StoreInterior::setParallelRows(*s, 8);
        StockMovement* edited = nullptr;
        StockMovement* gone = nullptr;
        StockMovement* added = nullptr;
        if (windowFirst) {
            ASSERT_FALSE(s->fetch<StockMovement>(movementsFrom(kStart + 150 * 60.0), kOrder).empty());
            edited = s->byPersistentId<StockMovement>({Entity::StockMovement, 200});
            gone = s->byPersistentId<StockMovement>({Entity::StockMovement, 300});
            ASSERT_TRUE(edited && gone);
            edited->setNote(QStringLiteral("counted again"));
            s->remove(gone);
            added = s->create<StockMovement>();
            added->setSku(QStringLiteral("NEW"));
            s->insert(added);
        }
        const auto movements = s->fetch<StockMovement>();
        std::vector<qint64> want = pks(wantMovements);
        if (windowFirst) {
            std::erase(want, qint64(300));
            want.push_back(added->pk());
        }
        ASSERT_EQ(pks(movements), want);
        for (StockMovement* m : movements) {
            if (m == added) continue;
            if (m == edited) {
                EXPECT_EQ(m->note(), QStringLiteral("counted again"));
                continue;
            }
            ASSERT_EQ(describe(m), written.movements.at(m->id())) << "movement " << m->pk();
        }
        if (windowFirst) {
            EXPECT_EQ(s->byPersistentId<StockMovement>({Entity::StockMovement, 200}), edited);
        }

        // Sales read whole join their customer's list in row-key order, each once.
        const auto sales = s->fetch<Sale>();
        ASSERT_EQ(pks(sales), pks(wantSales));
        for (Sale* sale : sales) ASSERT_EQ(describe(sale), written.sales.at(sale->id())) << "sale " << sale->pk();
        Customer* customer = sales[1]->customer();
        ASSERT_TRUE(customer);
        EXPECT_EQ(pks(customer->sales()), pks(single->fetch<Customer>().front()->sales()));

        if (windowFirst) {
            s->rollback();
            EXPECT_EQ(pks(s->fetch<StockMovement>()), pks(wantMovements));
            EXPECT_EQ(describe(edited), written.movements.at(edited->id()));
        }
    }
}
