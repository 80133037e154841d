// The sale draft's sentences: the shortfall text and the sale errors.
#include "services/SaleDraft.h"

#include "utilities/Formatting.h"

namespace vl {

// ---- shortfalls and errors ---------------------------------------------------------------------

QString StockShortfall::text() const {
    // Both amounts go through Quantity::format, so the sentence shows quantities in that one
    // format. wanted is the sum over the draft's lines of this variant: lines of 2 and 3 with 4 on
    // hand read "selling 5, 4 on hand".
    return itemName + QStringLiteral(": selling ") + Quantity::format(wanted) + QStringLiteral(", ") +
           Quantity::format(onHand) + QStringLiteral(" on hand");
}

// The item goes in twice, once inside the sentence and once as name(). Equality compares kind,
// name and shortfalls but not the message, so without the third argument errors about two
// different items would compare equal.
SaleError SaleError::badQuantity(const QString& item) {
    return {Kind::badQuantity, QStringLiteral("Enter a quantity greater than zero for ") + item + u'.', item};
}
SaleError SaleError::badPrice(const QString& item) {
    return {Kind::badPrice, QStringLiteral("The price of ") + item + QStringLiteral(" can't be negative."), item};
}
SaleError SaleError::priceChangeNotAllowed(const QString& item) {
    return {Kind::priceChangeNotAllowed,
            QStringLiteral("Only an admin or manager can change the price of ") + item +
                QStringLiteral(". Put it back to the product's price, or ask them to record the sale."),
            item};
}
SaleError SaleError::lineDiscountTooBig(const QString& item) {
    return {Kind::lineDiscountTooBig,
            QStringLiteral("The discount on ") + item + QStringLiteral(" is more than the line is worth."), item};
}
SaleError SaleError::archived(const QString& item) {
    return {Kind::archived, item + QStringLiteral(" is archived. Restore it before selling it."), item};
}
// Joins the shortfalls into one sentence with "; " between them and keeps the list itself for
// shortfalls(). The texts must be built before the return, because the vector is moved into the
// error there. name() stays empty since the sentence can name several items.
SaleError SaleError::needsApproval(std::vector<StockShortfall> shortfalls) {
    QStringList texts;
    for (const StockShortfall& s : shortfalls) texts << s.text();
    return {Kind::needsApproval,
            QStringLiteral("There isn't enough stock for this sale \u2014 ") + texts.join(QStringLiteral("; ")) +
                QStringLiteral(". An admin or manager must approve with their PIN."),
            QString(), std::move(shortfalls)};
}
// name() holds the customer here, not an item, so a caller must look at kind() before using it.
SaleError SaleError::customerArchived(const QString& customer) {
    return {Kind::customerArchived,
            customer + QStringLiteral(" is archived. Restore them in Customers before selling to them."), customer};
}
// With name and shortfalls left at their empty defaults, two errors of this kind compare equal.
SaleError SaleError::noLines() { return {Kind::noLines, QStringLiteral("Add at least one item to the sale.")}; }
SaleError SaleError::missingItem() {
    return {Kind::missingItem, QStringLiteral("An item on this sale no longer exists. Remove it and add it again.")};
}
SaleError SaleError::saleDiscountTooBig() {
    return {Kind::saleDiscountTooBig, QStringLiteral("The sale discount is more than the sale is worth.")};
}
SaleError SaleError::futureDate() {
    return {Kind::futureDate, QStringLiteral("A sale can't be dated in the future. Choose today or an earlier day.")};
}
SaleError SaleError::approverNotAllowed() {
    return {Kind::approverNotAllowed, QStringLiteral("Only an admin or manager can approve selling beyond stock.")};
}
SaleError SaleError::notAllowed() {
    return {Kind::notAllowed, QStringLiteral("Your role can't do that. Ask an admin or manager.")};
}
SaleError SaleError::missingCustomer() {
    return {Kind::missingCustomer, QStringLiteral("The customer on this sale no longer exists. Choose them again.")};
}

} // namespace vl
