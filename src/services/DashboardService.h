#pragma once
// The dashboard's figures: the tiles, net sales per day or week, the best sellers of a period and the
// stock value per category. Each money figure is rounded to cents once, after the unrounded sums.
#include "models/Store.h"
#include "services/SalesAnalytics.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace vl {

class Product;
class ProductVariant;
class Sale;
class SaleReturn;

namespace DashboardService {

struct Tiles {
    double inventoryValue = 0;   // at cost, products that are not archived, to cents
    double units = 0;
    qint64 productCount = 0;
    qint64 skuCount = 0;         // active variants of those products
    qint64 lowStockCount = 0;
    qint64 outOfStockCount = 0;
    double salesToday = 0;       // totals with tax of the sales dated today, to cents
    qint64 salesTodayCount = 0;
    friend bool operator==(const Tiles&, const Tiles&) = default;
};

struct Point {
    QDateTime date;   // the start of the day or of the week
    double amount = 0;   // net sales before tax, to cents
    const QDateTime& id() const { return date; }
    friend bool operator==(const Point&, const Point&) = default;
};

struct Bar {
    QString label;
    double amount = 0;     // net sales of the item, or value at cost of the category's stock
    double quantity = 0;   // sold less returned, or on hand
    std::optional<QUuid> productID;
    const QString& id() const { return label; }
    friend bool operator==(const Bar&, const Bar&) = default;
};

struct SalesSeries {
    std::vector<Point> points;
    bool weekly = false;
    friend bool operator==(const SalesSeries&, const SalesSeries&) = default;
};

Tiles tiles(const std::vector<Product*>& products, const std::vector<Sale*>& sales, const QDateTime& now);
// One point per day from the day of from to the day of to, or per calendar week for 63 days or more.
SalesSeries salesOverTime(const std::vector<Sale*>& sales, const std::vector<SaleReturn*>& returns, const QDateTime& from,
                          const QDateTime& to);
// The items with net sales above zero in the period, best first, at most limit of them.
std::vector<Bar> bestSellers(const std::vector<Sale*>& sales, const std::vector<SaleReturn*>& returns,
                             const std::vector<ProductVariant*>& variants, const QDateTime& from, const QDateTime& to,
                             int limit);
// The same bars from the period's rows by product (best first, as SalesAnalytics orders them).
std::vector<Bar> bestOf(const std::vector<SalesAnalytics::Row>& rows, const std::vector<ProductVariant*>& variants, int limit);
// Largest value first, equal values by label in plain text order.
std::vector<Bar> stockByCategory(const std::vector<Product*>& products);

// The same figures for a store, each from the store's grouped sums of the period's sale lines (which
// are not read), its returns and its catalogue, and kept until a record it reads changes or its
// inputs change (the day of now, the days of the period), so a redraw with nothing changed costs next
// to nothing. Each figure shown is the one the functions above give over every record.
class Cache {
public:
    const Tiles& tiles(Store& store, const QDateTime& now);
    const SalesSeries& salesOverTime(Store& store, const QDateTime& from, const QDateTime& to);
    const std::vector<Bar>& bestSellers(Store& store, const QDateTime& from, const QDateTime& to, int limit);
    const std::vector<Bar>& stockByCategory(Store& store);
    // The total of the period's sales figures grouped by day (sales and returns before tax), the
    // figure of the Net Sales tile: the same as SalesAnalytics over every sale and return.
    const SalesAnalytics::Row& periodTotal(Store& store, const QDateTime& from, const QDateTime& to);

    // Starts the store's read of the period's sale lines on a thread of its own (Store::groupsAhead),
    // so that the figures asked for later wait only for what is left of it. Nothing when they are
    // kept already.
    void readAhead(Store& store, const QDateTime& from, const QDateTime& to);

    // The one cache the screens share.
    static Cache& shared();
    // How many times the period's sale lines were read from the store (the rest were taken in as
    // they came), for the tests.
    int linesRead() const { return linesRead_; }

private:
    struct Key {
        std::vector<quint64> generations;
        QDate first, second;
        int limit = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    bool fresh(std::optional<Key>& slot, Key key, Store& store);
    // Each local day of the period (the last one ending where the period does) with the figures
    // of its sale lines and return lines, unrounded.
    struct Day {
        Instant start, end;
        SalesAnalytics::Row figures;
        bool hasLines = false;
    };
    const std::vector<Day>& days(Store& store, const QDateTime& from, const QDateTime& to);

    // The period's sale lines grouped by day and by product in one read of the store, kept with the
    // generations they were read at. A change since then that only records new sales (the usual
    // one: a sale rung up elsewhere) is taken in by adding their lines where the read would have
    // met them, last, so each sum is the very double a new read gives.
    struct Lines {
        QDate first, last;
        quint64 sales = 0, lines = 0;
        std::vector<Instant> bounds;        // the days' bounds, one more than the days
        std::vector<Group> days;            // one per day; a day without lines counts 0
        std::vector<Group> products;        // as SalesAnalytics groups them
        QHash<QByteArray, size_t> productAt;   // made when first needed
        std::vector<qint64> lastSale;       // per day, then per product: the newest sale added
        bool valid = false;
    };
    const Lines& lines(Store& store, const QDateTime& from, const QDateTime& to);
    bool takeInNewSales(Store& store);

    QPointer<Store> store_;
    std::optional<Key> tilesKey_, seriesKey_, bestKey_, categoryKey_, totalKey_, daysKey_;
    std::vector<Day> days_;
    Lines lines_;
    int linesRead_ = 0;
    Tiles tiles_;
    SalesSeries series_;
    std::vector<Bar> best_, categories_;
    SalesAnalytics::Row total_;
};

} // namespace DashboardService

} // namespace vl
