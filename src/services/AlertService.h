#pragma once
// The dashboard's alerts, made from the store's current records: variants out of stock or at their
// reorder point, orders past their expected day, and recent adjustments that break the unusual-change
// rule and are not reviewed yet. Everything here only reads, except markReviewed, which records that
// someone looked at a change.
#include "models/Store.h"
#include "utilities/AppError.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <vector>

namespace vl {

class AppSettings;
class ProductVariant;
class PurchaseOrder;
class StockMovement;
class User;

// In the order the alerts panel shows its groups.
enum class AlertKind : uint8_t { outOfStock, lowStock, overdueOrder, unusualChange };
inline constexpr std::array<AlertKind, 4> allAlertKinds{AlertKind::outOfStock, AlertKind::lowStock,
                                                        AlertKind::overdueOrder, AlertKind::unusualChange};
// "outOfStock", "lowStock", "overdueOrder", "unusualChange": also the kind's identity.
QString rawValue(AlertKind kind);

struct StockAlert {
    // What opening the alert shows: a product (for stock alerts, the variant's product), a purchase
    // order, or a movement with the SKU copied on it. Equal when the case and its values are equal.
    struct Target {
        enum class Kind : uint8_t { product, purchaseOrder, movement };
        Kind kind = Kind::product;
        QUuid id;
        QString sku;   // movements only

        static Target product(const QUuid& productID) { return {Kind::product, productID, {}}; }
        static Target purchaseOrder(const QUuid& orderID) { return {Kind::purchaseOrder, orderID, {}}; }
        static Target movement(const QUuid& movementID, const QString& sku) { return {Kind::movement, movementID, sku}; }
        friend bool operator==(const Target&, const Target&) = default;
    };

    AlertKind kind = AlertKind::outOfStock;
    QString title;
    QString detail;
    std::optional<QDateTime> date;   // the expected day of an order, the time of a change; none for stock
    Target target;
    QString id;                      // "out-", "low-", "po-" or "mv-" and the record's UUID

    // An alert whose figures changed is a changed alert with the same identity.
    friend bool operator==(const StockAlert& a, const StockAlert& b) { return a.id == b.id && a.detail == b.detail; }
};

// When a stock adjustment is unusual: it moves at least `percent` of the stock on hand and at least
// `minUnits` units, or on its own it is worth at least `minValue` at cost (0 or less switches that off).
struct UnusualChangeRule {
    double percent = 0.2;
    double minUnits = 5;
    double minValue = 500;

    UnusualChangeRule() = default;
    UnusualChangeRule(double percent, double minUnits, double minValue)
        : percent(percent), minUnits(minUnits), minValue(minValue) {}
    // The settings' three limits as they are stored, without clamping; the defaults without settings.
    explicit UnusualChangeRule(const AppSettings* settings);

    // "20% of the stock on hand and at least 5 units, or worth ₵500.00 or more at cost".
    QString summary() const;
    friend bool operator==(const UnusualChangeRule&, const UnusualChangeRule&) = default;
};

class AlertError : public AppError {
public:
    // Only admins and managers may mark a change reviewed; nobody signed in may not either.
    static AlertError notAllowedToReview();

private:
    using AppError::AppError;
};

namespace AlertService {

// Stock alerts by item name (ignoring case, ties in the given order), then overdue orders earliest
// expected first, then unreviewed unusual changes newest first. Never fails.
std::vector<StockAlert> alerts(const std::vector<ProductVariant*>& variants, const std::vector<PurchaseOrder*>& orders,
                               const std::vector<StockMovement*>& movements, const UnusualChangeRule& rule,
                               const QDateTime& now);

// Whole local days from the order's expected day to today; 0 without an expected date, never negative.
int daysLate(const PurchaseOrder& order, const QDateTime& now);

// The adjustments from the start of the day 30 days back to a minute after now that break the rule,
// reviewed or not, newest first (ties in the given order).
std::vector<StockMovement*> unusualChanges(const std::vector<StockMovement*>& movements, const UnusualChangeRule& rule,
                                           const QDateTime& now);
// Whether one adjustment breaks the rule, by its change, its stock before and its unit cost.
bool isUnusual(const StockMovement& movement, const UnusualChangeRule& rule);
// The movement's own unit cost, else its variant's product's cost price, else 0.
double unitCost(const StockMovement& movement);
// The start of the window unusualChanges looks at: the start of the day 30 days before now's day.
QDateTime unusualWindowStart(const QDateTime& now);

// Marks the change reviewed by the user at now, logs it under Alerts and saves. Throws
// AlertError::notAllowedToReview for anyone without Permission::reviewUnusualChanges; a failing save
// is rolled back (with every other unsaved change) and rethrown.
void markReviewed(StockMovement& movement, const User* by, Store& store, const QDateTime& now);

// The alert list of a store, fetched through the store's filters and kept until a record it reads
// changes, the rule changes or the day turns, so the dashboard, its sidebar badge and every redraw
// share one computation. The result is the one alerts() gives for all variants, orders and movements.
class Cache {
public:
    const std::vector<StockAlert>& alerts(Store& store, const UnusualChangeRule& rule, const QDateTime& now);

    // The one cache the screens share.
    static Cache& shared();

private:
    struct StockKey {
        quint64 products = 0, variants = 0;
        friend bool operator==(const StockKey&, const StockKey&) = default;
    };
    struct OrderKey {
        quint64 orders = 0, lines = 0;
        QDate today;
        friend bool operator==(const OrderKey&, const OrderKey&) = default;
    };
    struct ChangeKey {
        quint64 movements = 0, products = 0, variants = 0;
        UnusualChangeRule rule;
        QDate today;
        friend bool operator==(const ChangeKey&, const ChangeKey&) = default;
    };

    QPointer<Store> store_;
    std::optional<StockKey> stockKey_;
    std::optional<OrderKey> orderKey_;
    std::optional<ChangeKey> changeKey_;
    std::vector<StockAlert> stock_, orders_;
    std::vector<StockMovement*> unusual_;   // unreviewed, newest first, times up to any moment
    qsizetype shownChanges_ = -1;           // how many of unusual_ the list holds (those up to now + 60 s)
    std::vector<StockAlert> list_;
    bool listValid_ = false;
};

} // namespace AlertService

} // namespace vl
