/*
 * Checks and carries out stock changes made by hand. The three public operations each check the
 * user's right, the numbers and the archived state, then pass the change to one shared apply().
 * That method refuses a result below zero and, in a single save, updates the cost where needed,
 * posts the movement through postStockMovement and logs the activity. Checks that fail throw
 * before the store is touched, so only errors from that last step need a rollback.
 */
#include "services/StockService.h"

#include "models/Models.h"
#include "services/ActivityLog.h"
#include "services/Permission.h"
#include "services/Saving.h"
#include "services/StockPosting.h"
#include "utilities/Formatting.h"

#include <cmath>

namespace vl {

// ---- rules -------------------------------------------------------------------------------------

double StockService::costAfterReceipt(double onHand, double cost, double quantity, double unitCost) {
    // Stock below zero carries no weight: with -3 on hand, a delivery of 10 at 8.00 gives 80 / 10,
    // so the cost becomes 8.00 whatever it was before.
    const double held = std::max(onHand, 0.0);
    // With 10 on hand at 2.00 and 5 delivered at 3.00 this is (15 + 20) / 15, kept as 2.3333. The
    // quantity must be above zero, as receive() makes sure, or the divisor could be zero.
    const double average = (quantity * unitCost + cost * held) / (quantity + held);
    return std::round(average * 10000) / 10000;
}

// For a reason that only reduces, both 3 and -3 give -3; for other reasons the typed sign stands.
// adjust() does not call this and refuses a positive change for such a reason, so the conversion
// has to happen before that call.
double StockService::signedChange(AdjustmentReason reason, double typed) {
    return onlyReduces(reason) ? -std::abs(typed) : typed;
}

// ---- errors ------------------------------------------------------------------------------------

StockError StockError::wouldGoNegative(const QString& item, double onHand) {
    return {Kind::wouldGoNegative, item + QStringLiteral(" has ") + Quantity::format(onHand) +
                                       QStringLiteral(" on hand, so stock can't go below zero. Check the quantity, or "
                                                      "count the shelf and use Count Correction.")};
}
StockError StockError::reasonOnlyReduces(const QString& reasonTitle) {
    return {Kind::reasonOnlyReduces,
            reasonTitle + QStringLiteral(" can only take stock away. Enter a negative quantity (for example -2).")};
}
StockError StockError::archived(const QString& item) {
    return {Kind::archived, item + QStringLiteral(" is archived. Restore it before changing its stock.")};
}
StockError StockError::notPositive() { return {Kind::notPositive, QStringLiteral("Enter a quantity greater than zero.")}; }
StockError StockError::zeroChange() {
    return {Kind::zeroChange, QStringLiteral("Enter how much to add or take away (for example 5 or -3).")};
}
StockError StockError::countMatches() {
    return {Kind::countMatches, QStringLiteral("The count matches the stock on hand, so there's nothing to correct.")};
}
StockError StockError::negativeCost() { return {Kind::negativeCost, QStringLiteral("The unit cost can't be negative.")}; }
StockError StockError::notAllowedToReceive() {
    return {Kind::notAllowed, QStringLiteral("Sign in to receive stock.")};
}
StockError StockError::notAllowedToAdjust() {
    return {Kind::notAllowed, QStringLiteral("Only an admin or manager can adjust stock.")};
}

// ---- operations --------------------------------------------------------------------------------

StockMovement* StockService::receive(ProductVariant* variant, double quantity, std::optional<double> unitCost,
                                     const QString& note, const User* by, const QDateTime& at) {
    if (!userCan(by, Permission::receiveStock)) throw StockError::notAllowedToReceive();
    // NaN compares false with everything and would slip past the test for zero or less, hence the
    // separate finite check.
    if (!std::isfinite(quantity) || quantity <= 0) throw StockError::notPositive();
    if (unitCost && (!std::isfinite(*unitCost) || *unitCost < 0)) throw StockError::negativeCost();
    checkActive(variant);
    return apply(variant, quantity, std::nullopt, MovementType::received, std::nullopt, unitCost, note, by, at);
}

StockMovement* StockService::adjust(ProductVariant* variant, double change, AdjustmentReason reason,
                                    const QString& note, const User* by, const QDateTime& at) {
    if (!userCan(by, Permission::adjustStock)) throw StockError::notAllowedToAdjust();
    if (!std::isfinite(change) || change == 0) throw StockError::zeroChange();
    // The sign is refused rather than flipped, so a caller that passes a positive quantity for a
    // reducing reason gets an error and no movement.
    if (onlyReduces(reason) && change > 0) throw StockError::reasonOnlyReduces(title(reason));
    checkActive(variant);
    return apply(variant, change, std::nullopt, MovementType::adjustment, reason, std::nullopt, note, by, at);
}

StockMovement* StockService::count(ProductVariant* variant, double counted, const QString& note, const User* by,
                                   const QDateTime& at) {
    if (!userCan(by, Permission::adjustStock)) throw StockError::notAllowedToAdjust();
    const double onHand = variant->quantityOnHand();
    // A count that is negative or not finite is reported with the same error as stock going below
    // zero, quoting the stock now on hand.
    if (!std::isfinite(counted) || counted < 0) throw StockError::wouldGoNegative(variant->displayName(), onHand);
    // Counting 7 with 10 on hand posts a change of -3 and a stock of 7. An equal count is refused,
    // so no movement with a change of zero is written.
    const double change = counted - onHand;
    if (change == 0) throw StockError::countMatches();
    checkActive(variant);
    // The stock becomes exactly what was counted, not onHand + (counted - onHand) with its rounding.
    return apply(variant, change, counted, MovementType::adjustment, AdjustmentReason::countCorrection, std::nullopt,
                 note, by, at);
}

// A variant is blocked by its own archived flag or by its product's. One without a product is
// judged by its own flag alone.
void StockService::checkActive(const ProductVariant* variant) const {
    const Product* product = variant->product();
    if (variant->isArchived() || (product && product->isArchived())) throw StockError::archived(variant->displayName());
}

// Callers have already checked the right, the input and the archived state; only the floor of zero
// is tested here. `after` is set just for counts and then takes the place of before + change.
StockMovement* StockService::apply(ProductVariant* variant, double change, std::optional<double> after,
                                   MovementType type, std::optional<AdjustmentReason> reason,
                                   std::optional<double> unitCost, const QString& note, const User* by,
                                   const QDateTime& at) {
    const double before = variant->quantityOnHand();
    const double result = after.value_or(before + change);
    // Taking stock down to exactly zero is allowed.
    if (result < 0) throw StockError::wouldGoNegative(variant->displayName(), before);
    const QString trimmedNote = note.trimmed();

    return saveOrRollBack(store_, [&] {
        Product* product = variant->product();
        // The average is worked out before the posting raises the variant's stock, so that the
        // delivery is not weighed in as stock already held. It uses the product's quantity, not
        // the variant's, because the cost price belongs to the product.
        if (type == MovementType::received && unitCost && product)
            product->setCostPrice(costAfterReceipt(product->quantityOnHand(), product->costPrice(), change, *unitCost));

        StockPosting posting(variant, type, change, actingName(by), Instant::from(at));
        // Passed for every type, not only for counts, so the stock that gets stored is the very
        // value tested against zero above.
        posting.quantityAfter = result;
        posting.reason = reason;
        posting.unitCost = unitCost;
        posting.note = trimmedNote;
        StockMovement* movement = postStockMovement(store_, posting);

        QString summary = movement->reasonText() + QStringLiteral(": ") + (change > 0 ? QStringLiteral("+") : QString()) +
                          Quantity::format(change) + QLatin1Char(' ') + variant->displayName();
        // Only a receipt can carry a unit cost, so adjustments and counts leave this part out.
        if (unitCost) summary += QStringLiteral(" at ") + Currency::format(*unitCost);
        QString details = QStringLiteral("Stock ") + Quantity::format(before) + QStringLiteral(" \u2192 ") +
                          Quantity::format(result);
        if (!trimmedNote.isEmpty()) details += QStringLiteral(". ") + trimmedNote;
        // Logged before saveOrRollBack saves, so a failure here also undoes the movement, the
        // stock and the cost.
        logActivity(store_, ActivityKind::stock, summary, details, by);

        return movement;
    });
}

} // namespace vl
