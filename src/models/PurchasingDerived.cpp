// Designated initializers and derived values of purchase orders, their lines and reorder approvals.
#include "models/Models.h"
#include "models/Purchasing.h"

#include <algorithm>
#include <cmath>

namespace vl {

namespace {

// Halves round away from zero: 0.125 becomes 0.13 and -0.125 becomes -0.13.
double roundedToCents(double x) { return std::round(x * 100) / 100; }

// Quantities that decide whether something is complete compare with this tolerance, so that sums
// such as 0.7 + 0.2 + 0.1 received against 1 ordered count as complete.
constexpr double kQuantityTolerance = 1e-9;

} // namespace

void PurchaseOrder::init(const QString& number) { setNumber(number); }

std::vector<PurchaseOrderLine*> PurchaseOrder::sortedLines() const {
    std::vector<PurchaseOrderLine*> v = lines();
    std::stable_sort(v.begin(), v.end(),
                     [](const PurchaseOrderLine* a, const PurchaseOrderLine* b) { return a->sortOrder() < b->sortOrder(); });
    return v;
}

double PurchaseOrder::orderedValue() const {
    double sum = 0;
    // Each line is already rounded, so the total agrees with the line amounts: three lines of
    // 0.125 count as 0.13 each and give 0.39, where rounding only the sum would give 0.38.
    for (const PurchaseOrderLine* l : lines()) sum += l->orderedValue();
    return roundedToCents(sum);
}

double PurchaseOrder::receivedValue() const {
    double sum = 0;
    for (const PurchaseOrderLine* l : lines()) sum += l->receivedValue();
    return roundedToCents(sum);
}

bool PurchaseOrder::hasReceivedAnything() const {
    const auto ls = lines();
    return std::any_of(ls.begin(), ls.end(), [](const PurchaseOrderLine* l) { return l->quantityReceived() > 0; });
}

bool PurchaseOrder::isFullyReceived() const {
    const auto ls = lines();
    // none_of is true for an empty list, so without this test an order with no lines would count
    // as fully received.
    if (ls.empty()) return false;
    return std::none_of(ls.begin(), ls.end(), [](const PurchaseOrderLine* l) {
        // Each line is judged alone: a surplus on one never makes up for a shortage on another.
        return l->quantityOrdered() > l->quantityReceived() + kQuantityTolerance;
    });
}

bool PurchaseOrder::isOverdue(const QDateTime& now) const {
    // Read without the draft fallback that status() uses, so a stored status that names no case
    // ends here as not overdue.
    const auto s = fromRaw<PurchaseOrderStatus>(statusRaw());
    if (!s || !canReceive(*s)) return false;
    const auto expected = expectedDate();
    if (!expected) return false;
    // Only the dates are compared, so an order expected today is not overdue at any hour of today.
    return expected->toLocalTime().date() < now.toLocalTime().date();
}

void PurchaseOrderLine::init(qint64 sortOrder) { setSortOrder(sortOrder); }

// A variant without a product still gives its id, label and SKU, while the product's id and name
// are cleared. A null variant clears all five.
void PurchaseOrderLine::copyItem(ProductVariant* v) {
    setVariant(v);
    const Product* p = v ? v->product() : nullptr;
    setProductID(p ? std::optional<QUuid>(p->id()) : std::nullopt);
    setVariantID(v ? std::optional<QUuid>(v->id()) : std::nullopt);
    setProductName(p ? p->name() : QString());
    setVariantLabel(v ? variantLabelOf(v->optionValues()) : QString());
    setSku(v ? v->sku() : QString());
}

double PurchaseOrderLine::orderedValue() const { return roundedToCents(quantityOrdered() * unitCost()); }

double PurchaseOrderLine::quantityOutstanding() const {
    const double d = quantityOrdered() - quantityReceived();
    // When 12 arrive against 10 ordered, the difference of -2 is reported as 0.
    return d >= 0 ? d : 0;
}

QString PurchaseOrderLine::itemName() const { return itemNameOf(productName(), variantLabel()); }

// The approval time is not set here. A null variant leaves the stored variant id empty.
void ReorderApproval::init(ProductVariant* variant, double quantity, double suggested, const QString& approvedBy) {
    setVariant(variant);
    setVariantID(variant ? std::optional<QUuid>(variant->id()) : std::nullopt);
    setQuantity(quantity);
    setSuggestedQuantity(suggested);
    setApprovedBy(approvedBy);
}

bool ReorderApproval::wasEdited() const { return std::abs(quantity() - suggestedQuantity()) > 0.0001; }

} // namespace vl
