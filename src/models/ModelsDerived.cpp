// Designated initializers and derived values of the settings, users, catalogue, movements and log.
#include "models/Models.h"

#include <algorithm>

namespace vl {

namespace {

// Sorts the caller's own copy of a list, so the record's list keeps its order. The sort is stable:
// entries with equal sortOrder stay in the order the list had them.
template <class T>
void sortBySortOrder(std::vector<T*>& v) {
    std::stable_sort(v.begin(), v.end(), [](const T* a, const T* b) { return a->sortOrder() < b->sortOrder(); });
}

// Checks what the store's own link setter checks, for the one-sided link that init writes directly.
void checkLinkTarget(const RecordBase* owner, const RecordBase* target) {
    // No target is valid and means the record is linked to nothing.
    if (!target) return;
    if (target->store() != owner->store())
        throw StoreError(StoreError::Kind::Invalid, QStringLiteral("A record was linked to a record of the wrong kind."));
    // A target that is still New is accepted, so a movement can be prepared for a variant that has
    // not been inserted yet.
    if (!target->isLive() && target->state() != State::New)
        throw StoreError(StoreError::Kind::Invalid, QStringLiteral("A record cannot be linked to a deleted record."));
}

} // namespace

// Option values "Red" and "L" give "Red / L". An empty list gives an empty text, which itemNameOf
// takes as having no variant part.
QString variantLabelOf(const QStringList& optionValues) { return optionValues.join(QStringLiteral(" / ")); }

// "Mug" with the label "Red / L" gives "Mug (Red / L)"; without a label the product name stands
// alone, with no empty brackets.
QString itemNameOf(const QString& productName, const QString& variantLabel) {
    if (variantLabel.isEmpty()) return productName;
    return productName + QStringLiteral(" (") + variantLabel + QLatin1Char(')');
}

// --- initializers ---------------------------------------------------------------------------

void AppSettings::init(const QString& businessName) { setBusinessName(businessName); }

void User::init(const QString& name, const QString& username, UserRole role) {
    setName(name);
    setUsername(username);
    setRoleRaw(rawValue(role));
}

void Category::init(const QString& name, bool isSample) {
    setName(name);
    setIsSample(isSample);
}

void Supplier::init(const QString& name, bool isSample) {
    setName(name);
    setIsSample(isSample);
}

void StorageLocation::init(const QString& name, bool isSample) {
    setName(name);
    setIsSample(isSample);
}

void Tax::init(const QString& name, double rate, qint64 sortOrder) {
    setName(name);
    setRate(rate);
    setSortOrder(sortOrder);
}

void TaxGroup::init(const QString& name, qint64 sortOrder) {
    setName(name);
    setSortOrder(sortOrder);
}

void Product::init(const QString& name) { setName(name); }

// The product is not linked here. While a variant has no product, displayName uses a fixed word
// and retailPrice has only the override to go by.
void ProductVariant::init(const QString& sku, const QStringList& optionValues, qint64 sortOrder) {
    setSku(sku);
    setOptionValues(optionValues);
    setSortOrder(sortOrder);
}

// Besides the link, the movement takes its own copies of the product's id and name and the
// variant's label and SKU, so its text does not depend on later changes to either record.
void StockMovement::init(ProductVariant* variant, MovementType type, double change, double before,
                         const QString& userName) {
    // The link is one-sided, so there is no inverse to keep in step; it is written directly so that
    // making a movement never inserts it (the creating operation inserts it with its other changes).
    checkWritable();
    // Runs before the link is written, so a refused target throws while the movement is still
    // unchanged.
    checkLinkTarget(this, variant);
    f_.variant = variant;
    const Product* product = variant ? variant->product() : nullptr;
    setProductID(product ? std::optional<QUuid>(product->id()) : std::nullopt);
    setProductName(product ? product->name() : QString());
    setVariantLabel(variant ? variantLabelOf(variant->optionValues()) : QString());
    setSku(variant ? variant->sku() : QString());
    setTypeRaw(rawValue(type));
    setQuantityChange(change);
    setQuantityBefore(before);
    // The change is signed: -3 on a quantity of 10 leaves 7. The result is not clamped, so it can
    // fall below 0.
    setQuantityAfter(change + before);
    setUserName(userName);
}

void ActivityEntry::init(ActivityKind kind, const QString& summary, const QString& details, const QString& userName) {
    setKindRaw(rawValue(kind));
    setSummary(summary);
    setDetails(details);
    setUserName(userName);
}

// --- derived values -------------------------------------------------------------------------

std::vector<Tax*> TaxGroup::sortedTaxes() const {
    std::vector<Tax*> v = taxes();
    sortBySortOrder(v);
    return v;
}

// Rates are added, not compounded: 5 and 8 give 13. A group without taxes gives 0.
double TaxGroup::effectiveRate() const {
    double sum = 0;
    for (const Tax* t : taxes()) sum += t->rate();
    return sum;
}

std::vector<ProductVariant*> Product::allVariants() const {
    std::vector<ProductVariant*> v = variants();
    sortBySortOrder(v);
    return v;
}

// Removing the archived variants keeps the rest in sort order. The stock total, the stock status
// and the variant count all build on this list, so archived variants affect none of them.
std::vector<ProductVariant*> Product::activeVariants() const {
    std::vector<ProductVariant*> v = allVariants();
    v.erase(std::remove_if(v.begin(), v.end(), [](const ProductVariant* x) { return x->isArchived(); }), v.end());
    return v;
}

double Product::quantityOnHand() const {
    double sum = 0;
    for (const ProductVariant* v : activeVariants()) sum += v->quantityOnHand();
    return sum;
}

// A product with option names shows its count of active variants, such as "1 variant" or "0
// variants". Otherwise it shows the SKU of its first variant, archived or not, or an empty text if
// it has none.
QString Product::skuSummary() const {
    if (!optionNames().isEmpty()) {
        const qsizetype n = qsizetype(activeVariants().size());
        return QString::number(n) + QStringLiteral(" variant") + (n == 1 ? QString() : QStringLiteral("s"));
    }
    const auto all = allVariants();
    return all.empty() ? QString() : all.front()->sku();
}

// The worst status among the active variants wins. Out ends the loop at once, while low is only
// remembered because a later variant may still be out. With no active variants the result is ok.
StockStatus Product::stockStatus() const {
    bool low = false;
    for (const ProductVariant* v : activeVariants()) {
        const StockStatus s = v->stockStatus();
        if (s == StockStatus::out) return StockStatus::out;
        if (s == StockStatus::low) low = true;
    }
    return low ? StockStatus::low : StockStatus::ok;
}

StockStatus ProductVariant::stockStatus() const {
    // Tested before the reorder point, so a quantity of 0 with a reorder point of 0 is out, not
    // low. With a reorder point of 5, a quantity of 5 is low and 6 is ok.
    if (quantityOnHand() <= 0) return StockStatus::out;
    if (quantityOnHand() <= reorderPoint()) return StockStatus::low;
    return StockStatus::ok;
}

QString ProductVariant::displayName() const {
    const Product* p = product();
    return itemNameOf(p ? p->name() : QStringLiteral("Product"), variantLabelOf(optionValues()));
}

double ProductVariant::retailPrice() const {
    // Tests whether an override is present, not its amount, so an override of 0 is used as the
    // price.
    if (priceOverride()) return *priceOverride();
    if (const Product* p = product()) return p->retailPrice();
    return 0;
}

QString StockMovement::reasonText() const {
    const QString typeTitle = title(type());
    // An adjustment reason takes precedence: when there is one, the reference is left out of the
    // text.
    if (const auto reason = adjustmentReason())
        return typeTitle + QStringLiteral(" \u2014 ") + title(*reason);
    if (reference().isEmpty()) return typeTitle;
    return typeTitle + QLatin1Char(' ') + reference();
}

} // namespace vl
