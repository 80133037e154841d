#pragma once
// Sales figures grouped by product, category, customer or day over a period, read from the history
// records alone (sale and return lines carry their own copies of names, SKU, category and cost), so a
// row reads the same after the product is edited or deleted. Sales count on their sale date, returns
// on the day they came back. Money is before tax except the tax figure itself.
#include "models/Sales.h"
#include "models/Store.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace vl {

class Sale;
class SaleReturn;
class Store;

namespace SalesAnalytics {

enum class Grouping : uint8_t { product, category, customer, day };

inline constexpr std::array<Grouping, 4> allGroupings{Grouping::product, Grouping::category, Grouping::customer,
                                                      Grouping::day};
// "product", "category", "customer", "day".
QString rawValue(Grouping grouping);
// None for any other text.
std::optional<Grouping> groupingFromRaw(const QString& raw);

// One group's figures for the period.
struct Row {
    QString key;                   // the group's name as shown
    QString detail;                // the SKU when grouped by product, else empty
    QString sortKey;               // the group's identity: lines with the same sortKey add into one row
    double quantitySold = 0;       // not rounded
    double quantityReturned = 0;   // not rounded
    double sales = 0;              // net amounts of the sale lines
    double returns = 0;            // net amounts of the return lines
    double tax = 0;                // tax sold less tax refunded
    double cost = 0;               // cost of units sold less cost of units returned
    qint64 saleCount = 0;          // distinct sales with a line in the group

    const QString& id() const { return sortKey; }
    double netSales() const;                 // sales less returns, to cents
    double profit() const;                   // net sales less cost, to cents
    std::optional<double> margin() const;    // profit / net sales, only when net sales are above 0
    friend bool operator==(const Row&, const Row&) = default;
};

// The rows of the sales and returns in the period from the start of from's day to the end of to's day,
// of one category only when category is given (exact text). By day the oldest day comes first; by
// anything else the largest net sales come first, then the key in plain text order.
std::vector<Row> rows(const std::vector<Sale*>& sales, const std::vector<SaleReturn*>& returns, const QDateTime& from,
                      const QDateTime& to, Grouping by, const std::optional<QString>& category = std::nullopt);

// The same rows of the store's sales and returns in the period, read through the date filters. By
// product and by category the sale lines are added up by the store without being read.
std::vector<Row> rows(Store& store, const QDateTime& from, const QDateTime& to, Grouping by,
                      const std::optional<QString>& category = std::nullopt);

// The two halves of rows(store, …, product), for a caller that reads the period's sale lines for
// other figures too: how the lines are grouped (by SKU, product name and variant label, with their
// sale count), and the rows made from those groups of the lines of the period's sales.
GroupBy<SaleLine> productLineGroups();
std::vector<Row> productRows(Store& store, const QDateTime& from, const QDateTime& to, const std::vector<Group>& lineGroups);

// The "Total" row of a table; its saleCount is 0.
Row total(const std::vector<Row>& rows);

// The nine column titles of cells(), and a row's texts under them for CSV files.
const QStringList& headers();
QStringList cells(const Row& row);

// The customer group's name of a sale: the linked customer's present name, else the typed name trimmed.
QString customerKey(const Sale& sale);

// The rows of every sale and return of a store, kept until the store's sales, lines, returns, return
// lines or customers change or another period, grouping or category is asked for, so a screen that
// redraws (or is made again) with nothing changed costs nothing.
class Cache {
public:
    const std::vector<Row>& rows(Store& store, const QDateTime& from, const QDateTime& to, Grouping by,
                                 const std::optional<QString>& category = std::nullopt);

private:
    struct Key {
        std::array<quint64, 5> generations{};
        double start = 0, end = 0;   // the period's first instant and the one after it
        Grouping by = Grouping::product;
        std::optional<QString> category;
        friend bool operator==(const Key&, const Key&) = default;
    };

    QPointer<Store> store_;
    std::optional<Key> key_;
    std::vector<Row> rows_;
};

} // namespace SalesAnalytics

} // namespace vl
