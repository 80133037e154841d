#pragma once
// The sample shop: a fixed small general shop (suppliers, categories, locations, twenty products, two
// with options), a month of stock history, thirteen days of sales with one return, and purchase orders,
// written into a store in one save. Every record it makes that has the flag carries isSample, so that it
// can be found and removed again. Apart from its dates, which are laid out backwards from the moment
// given, it is the same on every run.
#include "utilities/AppError.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

namespace vl {

class AppSettings;
class ProductVariant;
class StockMovement;
class Store;
class User;

// Removing the sample data needs the right to change settings.
class SampleDataError : public AppError {
public:
    using AppError::AppError;
    static SampleDataError notAllowed();
};

namespace SampleData {

// What a removal took out, and the sample records it kept because own records use them.
struct RemovalSummary {
    int products = 0;
    int stockMovements = 0;
    int sales = 0;
    int customers = 0;
    int purchaseOrders = 0;
    int lookupsRemoved = 0;  // categories, suppliers and storage locations
    int lookupsKept = 0;     // those, and customers, still used by own records (no longer marked sample)
    friend bool operator==(const RemovalSummary&, const RemovalSummary&) = default;
};

// Takes the sample shop out of the store, keeping everything staff added and the sample records that
// own records still use; logs one entry and saves, or changes nothing and throws (the store's error,
// or SampleDataError when `by` may not change settings).
RemovalSummary remove(Store& store, const User* by);

// One row of the catalogue.
struct Item {
    const char* name;
    const char* sku;
    const char* barcode;
    const char* category;
    const char* supplier;
    const char* location;
    double cost;
    double retail;
    double stock;    // on hand at the end of the seeding
    double reorder;
    double target;   // also the level the opening stock is built from
    bool exempt;
};

// The 18 catalogue rows, in order (the row number drives the stock history).
const std::vector<Item>& items();

// The moment n calendar days before now at h:15:00, local time; now itself when that cannot be formed.
using DaysAgo = std::function<QDateTime(int days, int hour)>;
DaysAgo dateRule(const QDateTime& now);

struct Sold {
    ProductVariant* variant;
    double quantity;
};
struct Delivery {
    ProductVariant* variant;
    double quantity;
    double cost;
    QDateTime date;
    StockMovement* movement;
};

// Writes the whole sample shop and its activity entry, and saves. `settings` names the standard tax
// group; `by` is the acting user (none: "System"). On any failure nothing of it stays and the error
// is thrown on. Catalogue rows whose SKU the store already has (in any letter case) are skipped.
void seed(Store& store, const AppSettings* settings, const User* by, const QDateTime& now);

// The sample customers, sales and return made from the sold quantities; returns the number of sales.
// Inserts only; the caller saves.
int seedSales(const std::vector<Sold>& sold, Store& store, const QString& userName, const QDateTime& now,
              const DaysAgo& daysAgo);

// One received order per supplier of the deliveries, their movements tied to it, and one open order
// that is already overdue; returns the number of orders. Inserts only; the caller saves.
int seedPurchaseOrders(const std::vector<Delivery>& deliveries, Store& store, const QString& userName,
                       const DaysAgo& daysAgo);

} // namespace SampleData

} // namespace vl
