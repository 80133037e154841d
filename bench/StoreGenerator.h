#pragma once
// The seeded generator of a store of a busy shop: five years of sales, stock movements, purchase
// orders, returns and activity, written through the store's own API, so benchmarks of the store,
// the services and the screens run on a store shaped like a real one.
//
// The same options give the same store: every value (ids and times included) comes from the seed
// and the last day, never from the clock or the system's random source.
#include <QDate>
#include <QString>

#include <array>
#include <cstdint>

namespace vlbench {

// Bumped whenever the generator writes a different store for the same options, so cached files of
// an older generator are not reused.
inline constexpr int kGeneratorVersion = 2;

// Eight hex digits of a hash of the SQL a new store file is made with (its tables and indexes): a
// cached store is opened for writing, and a store of another index set would be upgraded in place
// (or refused by a build that does not know its set), so each set has cached files of its own.
QString schemaTag();

// Every generated user signs in with this password and approves with this PIN. The store is a
// benchmark fixture and never a shop's real store.
inline constexpr const char* kBenchPassword = "bench-velmora";
inline constexpr const char* kBenchPin = "2468";
inline constexpr const char* kBenchAdminUsername = "akosua";
inline constexpr const char* kBenchClerkUsername = "abena";

struct ShopSize {
    int products = 4000;
    int variants = 12000;
    int customers = 20000;
    int sales = 250000;
    int saleLines = 750000;
    int movements = 1000000;
    int activities = 500000;
    int purchaseOrders = 3000;
    int purchaseOrderLines = 75000;
    int returns = 5000;

    // Every count times factor, for quick trial runs (0.01 gives a store of about 26,000 rows).
    static ShopSize scaled(double factor);
    bool operator==(const ShopSize&) const = default;
};

struct GeneratorOptions {
    uint64_t seed = 1;
    QDate lastDay = QDate::currentDate();   // the history ends on this day, in local time
    int years = 5;
    ShopSize size;
    bool progress = false;                  // one line per simulated year on stderr
};

struct GeneratedStore {
    QString path;
    std::array<qint64, 19> rows{};          // rows written, by vl::Entity
    qint64 fileBytes = 0;
    double seconds = 0;

    qint64 totalRows() const;
    QString summary() const;                // one line per record type
};

// Writes a new store file at path, which must not exist yet. Throws vl::AppError when the store
// cannot be written.
GeneratedStore generateStore(const QString& path, const GeneratorOptions& options = {});

} // namespace vlbench
