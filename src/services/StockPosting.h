#pragma once
// The one way a stock movement enters the store. Every change of a variant's stock (a receipt, an
// adjustment, a count, a sale, a return, opening stock, an import, a purchase receipt) posts through
// here, so the movement, the variant's stock and the product's updatedAt can never disagree.
// Nothing is saved: the caller saves the posting together with the rest of its change.
#include "models/Enums.h"
#include "models/Instant.h"

#include <QString>

#include <optional>

namespace vl {

class Store;
class ProductVariant;
class StockMovement;

struct StockPosting {
    StockPosting(ProductVariant* variant, MovementType type, double change, QString userName, Instant at)
        : variant(variant), type(type), change(change), userName(std::move(userName)), at(at) {}

    ProductVariant* variant;
    MovementType type;
    double change;
    QString userName;
    Instant at;
    // The stock after the movement when it must be exactly this (a count); otherwise before + change.
    std::optional<double> quantityAfter;
    std::optional<AdjustmentReason> reason;
    std::optional<double> unitCost;
    QString note;
    QString reference;
};

// Creates and inserts the movement (its names copied from the variant as it is now), sets the variant's
// quantityOnHand to the movement's quantityAfter and stamps the product's updatedAt with the posting time.
StockMovement* postStockMovement(Store& store, const StockPosting& posting);

} // namespace vl
