/*
 * Turns a posting into an inserted movement, then copies its resulting quantity to the variant.
 */
#include "services/StockPosting.h"

#include "models/Models.h"

namespace vl {

StockMovement* postStockMovement(Store& store, const StockPosting& posting) {
    ProductVariant* variant = posting.variant;
    // Read before anything changes, because the movement records the stock it started from.
    const double before = variant->quantityOnHand();
    auto* movement = store.create<StockMovement>(variant, posting.type, posting.change, before, posting.userName);
    movement->setAdjustmentReason(posting.reason);
    movement->setQuantityAfter(posting.quantityAfter.value_or(before + posting.change));
    movement->setUnitCost(posting.unitCost);
    movement->setNote(posting.note);
    movement->setReference(posting.reference);
    movement->setTimestamp(posting.at);
    store.insert(movement);

    // Taken from the movement, so an exact count and a computed sum reach the variant alike.
    variant->setQuantityOnHand(movement->quantityAfter());
    if (Product* product = variant->product()) product->setUpdatedAt(posting.at);
    return movement;
}

} // namespace vl
