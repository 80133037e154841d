#pragma once
// Changing a variant's stock by hand: receiving a delivery (which moves the product's cost to the
// weighted average), adjusting with a reason, and correcting to a counted quantity. Each operation
// writes one movement, the new stock, the product's updatedAt and one activity entry, and saves;
// a failure after the checks rolls everything back.
#include "models/Enums.h"
#include "utilities/AppError.h"

#include <QDateTime>

#include <optional>

namespace vl {

class Store;
class User;
class ProductVariant;
class StockMovement;

class StockError : public AppError {
public:
    enum class Kind {
        wouldGoNegative, reasonOnlyReduces, archived, notPositive, zeroChange, countMatches, negativeCost, notAllowed
    };

    static StockError wouldGoNegative(const QString& item, double onHand);
    static StockError reasonOnlyReduces(const QString& reasonTitle);
    static StockError archived(const QString& item);
    static StockError notPositive();
    static StockError zeroChange();
    static StockError countMatches();
    static StockError negativeCost();
    // The acting user may not receive (nobody signed in) or adjust (nobody, or a clerk) stock.
    static StockError notAllowedToReceive();
    static StockError notAllowedToAdjust();

    Kind kind() const { return kind_; }
    friend bool operator==(const StockError& a, const StockError& b) {
        return a.kind_ == b.kind_ && a.message() == b.message();
    }

private:
    StockError(Kind kind, QString message) : AppError(std::move(message)), kind_(kind) {}
    Kind kind_;
};

class StockService {
public:
    explicit StockService(Store& store) : store_(store) {}

    // The product's cost after a delivery: the average of the stock on hand (none when it is below zero)
    // and the delivery, weighted by quantity, kept to 4 decimals (halves away from zero) rather than cents.
    static double costAfterReceipt(double onHand, double cost, double quantity, double unitCost);
    // The change a typed quantity makes for a reason: a reason that only takes stock away makes it
    // negative whichever sign was typed.
    static double signedChange(AdjustmentReason reason, double typed);

    // Adds a delivery of quantity units; a unit cost (cedis before tax) moves the product's cost price to
    // the weighted average of the stock on hand and the delivery. Needs Permission::receiveStock.
    StockMovement* receive(ProductVariant* variant, double quantity, std::optional<double> unitCost,
                           const QString& note, const User* by, const QDateTime& at);
    // Adds (positive) or takes away (negative) units for a reason. Needs Permission::adjustStock.
    StockMovement* adjust(ProductVariant* variant, double change, AdjustmentReason reason, const QString& note,
                          const User* by, const QDateTime& at);
    // Sets the stock to a counted quantity as a count correction. Needs Permission::adjustStock.
    StockMovement* count(ProductVariant* variant, double counted, const QString& note, const User* by,
                         const QDateTime& at);

private:
    void checkActive(const ProductVariant* variant) const;
    StockMovement* apply(ProductVariant* variant, double change, std::optional<double> after, MovementType type,
                         std::optional<AdjustmentReason> reason, std::optional<double> unitCost, const QString& note,
                         const User* by, const QDateTime& at);

    Store& store_;
};

} // namespace vl
