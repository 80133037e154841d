/*
 * Turns products into editable drafts and writes drafts back, together with the rules on codes,
 * archiving and deleting. The usual path is draft, then edits by the caller, then save, which
 * checks the right to edit, validates the whole draft and applies it in one saveOrRollBack. Stock
 * history decides what may disappear: a variant or product with movements is archived or kept, and
 * only one without them is removed. The comparisons behind the log text must run before the
 * setters, because they read the old values from the stored product.
 */
#include "services/CatalogService.h"

#include "models/Models.h"
#include "services/ActivityLog.h"
#include "services/Permission.h"
#include "services/Saving.h"
#include "services/StockPosting.h"
#include "utilities/Formatting.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace vl {

namespace {

const QChar kQuote = QLatin1Char('"');
const QString kArrow = QStringLiteral(" \u2192 ");

// A number a draft may hold: finite and not below zero.
bool badAmount(double v) { return !std::isfinite(v) || v < 0; }

// Whether text.toLower() equals lowered, without making the lower-cased copy for plain ASCII text,
// which is what nearly every SKU is; anything else takes the full Unicode mapping.
bool lowersTo(const QString& text, const QString& lowered) {
    // "AB-1" matches "ab-1" because A (65) plus 32 is a (97). With unequal lengths, such as "ABC"
    // and "abc-1", the loop only looks for a non-ASCII character, whose lower case may differ in
    // length, and the answer is false if there is none.
    const bool sameSize = text.size() == lowered.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) return text.toLower() == lowered;
        if (!sameSize) continue;   // ASCII keeps its length, so only a later non-ASCII character could match
        const char16_t l = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        if (l != lowered[i].unicode()) return false;
    }
    return sameSize;
}

// The label of a variant of the draft under validation: its name, then its option values in brackets.
QString draftLabel(const ProductDraft& draft, const VariantDraft& variant) {
    // Gives "Shirt (M / Blue)" for the values M and Blue, and just "Shirt" for a variant without
    // options.
    const QString values = variant.optionValues.join(QStringLiteral(" / "));
    const QString name = draft.name.trimmed();
    return values.isEmpty() ? name : name + QStringLiteral(" (") + values + QLatin1Char(')');
}

// No id means no link, so clearing a field in the draft clears the link on the product when save
// passes the result to a setter.
template <class T>
T* lookup(Store& store, const std::optional<QUuid>& id) {
    return id ? store.byId<T>(*id) : nullptr;
}

// Two missing links are equal, and one missing link is a difference. Otherwise the ids decide.
template <class T>
bool sameLink(const T* stored, const std::optional<QUuid>& draftID) {
    if (!stored && !draftID) return true;
    if (!stored || !draftID) return false;
    return stored->id() == *draftID;
}

// Compares position by position, so a changed order counts as a change, as does a draft variant
// without an existing id. Opening stock is left out: save posts it only for new variants, and
// those already differ by their id.
bool sameVariants(const Product* product, const ProductDraft& draft) {
    const std::vector<ProductVariant*> stored = product->allVariants();
    if (stored.size() != draft.variants.size()) return false;
    const bool hasOptions = !draft.optionNames.isEmpty();
    for (size_t i = 0; i < stored.size(); ++i) {
        const ProductVariant* s = stored[i];
        const VariantDraft& d = draft.variants[i];
        // -1 stands for "no own price". It can't be confused with a real draft price, since
        // validate refuses negative ones. Without options the draft's price counts as none,
        // because save clears it in that case.
        const double storedPrice = s->priceOverride().value_or(-1);
        const double draftPrice = hasOptions ? d.priceOverride.value_or(-1) : -1;
        if (!d.existingID || *d.existingID != s->id() || s->sku() != d.sku.trimmed() ||
            s->barcode() != d.barcode.trimmed() || storedPrice != draftPrice || s->reorderPoint() != d.reorderPoint ||
            s->targetStock() != d.targetStock || s->isArchived() != d.isArchived || s->optionValues() != d.optionValues)
            return false;
    }
    return true;
}

} // namespace

// ---- errors ------------------------------------------------------------------------------------

CatalogError CatalogError::missingSKU(const QString& label) {
    return {Kind::missingSKU, QStringLiteral("Enter a SKU for ") + label + QLatin1Char('.')};
}
CatalogError CatalogError::duplicateSKU(const QString& sku, const QString& owner) {
    return {Kind::duplicateSKU, QStringLiteral("SKU ") + kQuote + sku + kQuote + QStringLiteral(" is already used by ") +
                                    kQuote + owner + kQuote + QStringLiteral(". Each SKU must be unique.")};
}
CatalogError CatalogError::duplicateBarcode(const QString& barcode, const QString& owner) {
    return {Kind::duplicateBarcode, QStringLiteral("Barcode ") + barcode + QStringLiteral(" is already used by ") +
                                        kQuote + owner + kQuote + QStringLiteral(". Each barcode must be unique.")};
}
CatalogError CatalogError::negative(const QString& field) {
    return {Kind::negative, field + QStringLiteral(" can't be negative.")};
}
CatalogError CatalogError::optionWithoutValues(const QString& option) {
    return {Kind::optionWithoutValues,
            QStringLiteral("Enter at least one value for ") + option + QStringLiteral(", separated by commas (S, M, L).")};
}
CatalogError CatalogError::hasHistory(const QString& productName) {
    return {Kind::hasHistory, kQuote + productName + kQuote +
                                  QStringLiteral(" has stock history, so it can't be deleted. Archive it instead \u2014 it "
                                                 "disappears from lists but its history stays.")};
}
CatalogError CatalogError::missingName() { return {Kind::missingName, QStringLiteral("Enter the product's name.")}; }
CatalogError CatalogError::tooManyOptions() {
    return {Kind::tooManyOptions,
            QStringLiteral("A product can have up to 3 options (for example Size, Colour and Material).")};
}
CatalogError CatalogError::badPackSize() {
    return {Kind::badPackSize, QStringLiteral("Pack size must be more than zero (1 = single units).")};
}
CatalogError CatalogError::badOptionName() {
    return {Kind::badOptionName, QStringLiteral("Each option needs a name, and no two options can have the same name.")};
}
CatalogError CatalogError::noVariants() {
    return {Kind::noVariants,
            QStringLiteral("This product has no variants left. Add option values, or remove the options.")};
}
CatalogError CatalogError::notAllowed() {
    return {Kind::notAllowed, QStringLiteral("Only an admin or manager can change products.")};
}

// ---- drafts ------------------------------------------------------------------------------------

ProductDraft CatalogService::draft(const Product* product) const {
    // Used only to fill hasHistory on the draft's variants. save looks the history up again for
    // the variants it drops and does not rely on this answer.
    const QSet<QUuid> withHistory = variantIDsWithHistory(product);
    const std::vector<ProductVariant*> variants = product->allVariants();

    ProductDraft d;
    d.productID = product->id();
    d.name = product->name();
    if (const auto* c = product->category()) d.categoryID = c->id();
    if (const auto* s = product->supplier()) d.supplierID = s->id();
    if (const auto* l = product->location()) d.locationID = l->id();
    if (const auto* g = product->taxGroup()) d.taxGroupID = g->id();
    d.costPrice = product->costPrice();
    d.storedCostPrice = product->costPrice();
    d.retailPrice = product->retailPrice();
    d.packSize = product->packSize();
    d.notes = product->notes();
    d.isArchived = product->isArchived();
    d.optionNames = product->optionNames();

    // Each option's value list as the active variants use it, first spelling of each value kept.
    for (qsizetype i = 0; i < d.optionNames.size(); ++i) {
        // Values are matched without case but listed as first met: active variants with S, M and s
        // give "S, M". Archived variants are skipped, so a value that only they use does not come
        // back into the list, and so are variants with too few values for this option.
        QStringList kept, seen;
        for (const ProductVariant* v : variants) {
            if (v->isArchived() || v->optionValues().size() <= i) continue;
            const QString value = v->optionValues().at(i);
            if (seen.contains(value.toLower())) continue;
            seen << value.toLower();
            kept << value;
        }
        d.optionValueLists << kept.join(QStringLiteral(", "));
    }

    // A product without stored variants keeps the variants a fresh ProductDraft starts with, so
    // the list is cleared only when there are stored ones to replace them.
    if (!variants.empty()) {
        d.variants.clear();
        for (const ProductVariant* v : variants) {
            VariantDraft vd;
            vd.existingID = v->id();
            vd.optionValues = v->optionValues();
            vd.sku = v->sku();
            vd.barcode = v->barcode();
            vd.priceOverride = v->priceOverride();
            vd.reorderPoint = v->reorderPoint();
            vd.targetStock = v->targetStock();
            vd.isArchived = v->isArchived();
            vd.quantityOnHand = v->quantityOnHand();
            vd.hasHistory = withHistory.contains(v->id());
            d.variants.push_back(std::move(vd));
        }
    }
    return d;
}

QSet<QUuid> CatalogService::variantIDsWithHistory(const Product* product) const {
    try {
        return historyOf(product, product->allVariants());
    } catch (const AppError&) {
        return {};   // a failing look-up counts as no history: the draft is only shown
    }
}

QSet<QUuid> CatalogService::historyOf(const Product* product, const std::vector<ProductVariant*>& variants) const {
    // An existence test per variant stops at its first movement, which is quick for variants that have
    // moved. One that never moved costs a walk through the whole journal; the variants after it are then
    // answered together by one more walk, over the movements carrying the product's id.
    QSet<QUuid> ids;
    // With A moved, B never moved and C moved, A is answered by its own test, B's test finds
    // nothing, and one fetch by product id then settles C. The order of the variants affects only
    // the cost, not the result.
    for (size_t i = 0; i < variants.size(); ++i) {
        if (hasHistory(variants[i])) {
            ids.insert(variants[i]->id());
            continue;
        }
        // When the variant without history is the last one, nothing is left to answer and the
        // second walk is skipped.
        if (i + 1 < variants.size()) {
            using Q = Filter<StockMovement>;
            QSet<const ProductVariant*> moved;
            // Movements without a variant link are passed over, since they can't be credited to
            // any one variant.
            for (const StockMovement* m : store_.fetch<StockMovement>(Q::eq(StockMovement::F::productID, product->id())))
                if (const ProductVariant* v = m->variant()) moved.insert(v);
            for (size_t j = i + 1; j < variants.size(); ++j)
                if (moved.contains(variants[j])) ids.insert(variants[j]->id());
        }
        // Reached at the first variant without history. All those after it have been answered by
        // the fetch above, so going on would only repeat the work.
        break;
    }
    return ids;
}

// ---- validation --------------------------------------------------------------------------------

void CatalogService::validate(const ProductDraft& draft) const {
    // Rules for the whole product come first, then those for each variant, and the first one
    // broken is thrown. save calls this before it touches the store, so its own body takes these
    // rules as met.
    if (draft.name.trimmed().isEmpty()) throw CatalogError::missingName();
    if (badAmount(draft.costPrice)) throw CatalogError::negative(QStringLiteral("Cost price"));
    if (badAmount(draft.retailPrice)) throw CatalogError::negative(QStringLiteral("Retail price"));
    // The isfinite test is needed beside the comparison, because NaN <= 0 is false and NaN would
    // get through.
    if (!std::isfinite(draft.packSize) || draft.packSize <= 0) throw CatalogError::badPackSize();
    if (draft.optionNames.size() > 3) throw CatalogError::tooManyOptions();
    // Names are compared trimmed and in lower case, so "Size" and " size" count as the same
    // option.
    QStringList names;
    for (const QString& n : draft.optionNames) {
        const QString key = n.trimmed().toLower();
        if (key.isEmpty() || names.contains(key)) throw CatalogError::badOptionName();
        names << key;
    }
    if (draft.activeVariants().empty()) throw CatalogError::noVariants();

    // The store's variants outside this product (archived ones and those of archived products too) are
    // walked once, and only their clashes with the draft's own codes are kept: the last stored owner of
    // each code, named only when the clash is reported.
    struct Codes {
        QString sku, skuKey, barcode;
        const ProductVariant* skuOwner = nullptr;
        const ProductVariant* barcodeOwner = nullptr;
    };
    // Holds one entry per draft variant at the same index, which the last loop relies on when it
    // pairs codes[i] with variants[i]. The trimmed and lower-cased forms are made once here, not
    // again for every stored variant.
    std::vector<Codes> codes;
    codes.reserve(draft.variants.size());
    for (const VariantDraft& v : draft.variants) {
        Codes c;
        c.sku = v.sku.trimmed();
        c.skuKey = c.sku.toLower();
        c.barcode = v.barcode.trimmed();
        codes.push_back(std::move(c));
    }
    // The product's own stored variants are skipped, so keeping a SKU, or swapping two between its
    // variants, is no clash. A stored variant without a product is compared like any other.
    for (const ProductVariant* v : store_.fetch<ProductVariant>()) {
        const Product* owner = v->product();
        if (draft.productID && owner && owner->id() == *draft.productID) continue;
        const QString sku = v->sku().trimmed();
        const QString barcode = v->barcode().trimmed();
        for (Codes& c : codes) {
            // SKUs clash regardless of case, barcodes only when exactly equal. Empty codes match
            // nothing, so many variants may go without a barcode.
            if (!sku.isEmpty() && !c.skuKey.isEmpty() && lowersTo(sku, c.skuKey)) c.skuOwner = v;
            if (!barcode.isEmpty() && barcode == c.barcode) c.barcodeOwner = v;
        }
    }

    // Codes the draft's earlier variants took, with their labels: they come after the stored owners.
    QHash<QString, QString> draftSKUs, draftBarcodes;
    // For each variant the draft's earlier ones are tested before the stored owner. With "AB-1"
    // and then "ab-1 " in one draft, the second is reported as a duplicate and the first one's
    // label is named as the owner.
    for (size_t i = 0; i < draft.variants.size(); ++i) {
        const VariantDraft& v = draft.variants[i];
        const Codes& c = codes[i];
        const QString label = draftLabel(draft, v);
        if (c.sku.isEmpty()) throw CatalogError::missingSKU(label);
        if (auto it = draftSKUs.constFind(c.skuKey); it != draftSKUs.cend()) throw CatalogError::duplicateSKU(c.sku, *it);
        if (c.skuOwner) throw CatalogError::duplicateSKU(c.sku, c.skuOwner->displayName());
        draftSKUs.insert(c.skuKey, label);
        // A barcode is optional, unlike a SKU, so an empty one is neither tested nor remembered.
        if (!c.barcode.isEmpty()) {
            if (auto it = draftBarcodes.constFind(c.barcode); it != draftBarcodes.cend())
                throw CatalogError::duplicateBarcode(c.barcode, *it);
            if (c.barcodeOwner) throw CatalogError::duplicateBarcode(c.barcode, c.barcodeOwner->displayName());
            draftBarcodes.insert(c.barcode, label);
        }
        if (v.priceOverride && badAmount(*v.priceOverride)) throw CatalogError::negative(QStringLiteral("Variant price"));
        if (badAmount(v.openingStock)) throw CatalogError::negative(QStringLiteral("Opening stock"));
        if (badAmount(v.reorderPoint)) throw CatalogError::negative(QStringLiteral("Reorder point"));
        if (badAmount(v.targetStock)) throw CatalogError::negative(QStringLiteral("Target stock"));
    }
}

// ---- saving ------------------------------------------------------------------------------------

Product* CatalogService::fetchProduct(const QUuid& id) const { return store_.byId<Product>(id); }

// save, setArchived and deleteProduct call this first, before they validate or change anything. A
// new method that changes products needs the same call.
void CatalogService::requireEditRight(const User* by) const {
    if (!userCan(by, Permission::editProducts)) throw CatalogError::notAllowed();
}

// Lists what save is about to change, for the activity log. It must run before the first setter,
// and it has to trim and choose values just as save does, otherwise the log would name changes
// that are not written or miss some that are.
QStringList CatalogService::describeChanges(const Product* product, const ProductDraft& draft) const {
    QStringList parts;
    const QString name = draft.name.trimmed();
    if (product->name() != name)
        parts << QStringLiteral("name ") + kQuote + product->name() + kQuote + kArrow + kQuote + name + kQuote;
    // The cost the save will write: the draft's only when the user changed it there.
    const double cost = draft.costPriceEdited() ? draft.costPrice : product->costPrice();
    if (product->costPrice() != cost)
        parts << QStringLiteral("cost ") + Currency::format(product->costPrice()) + kArrow + Currency::format(cost);
    if (product->retailPrice() != draft.retailPrice)
        parts << QStringLiteral("retail price ") + Currency::format(product->retailPrice()) + kArrow +
                     Currency::format(draft.retailPrice);
    if (product->packSize() != draft.packSize)
        parts << QStringLiteral("pack size ") + Quantity::format(product->packSize()) + kArrow +
                     Quantity::format(draft.packSize);
    if (!sameLink(product->category(), draft.categoryID)) parts << QStringLiteral("category");
    if (!sameLink(product->supplier(), draft.supplierID)) parts << QStringLiteral("supplier");
    if (!sameLink(product->location(), draft.locationID)) parts << QStringLiteral("location");
    if (!sameLink(product->taxGroup(), draft.taxGroupID)) parts << QStringLiteral("taxes");
    if (product->notes() != draft.notes) parts << QStringLiteral("notes");
    // Trimmed as save stores them, so a stray space typed around an option name is not logged as a
    // change.
    QStringList optionNames;
    for (const QString& n : draft.optionNames) optionNames << n.trimmed();
    if (product->optionNames() != optionNames) parts << QStringLiteral("options");
    if (product->isArchived() != draft.isArchived)
        parts << (draft.isArchived ? QStringLiteral("archived") : QStringLiteral("restored"));
    if (!sameVariants(product, draft))
        parts << (draft.optionNames.isEmpty() ? QStringLiteral("SKU, barcode or stock levels") : QStringLiteral("variants"));
    return parts;
}

// The right and the rules are checked outside saveOrRollBack, so a refused draft changes nothing
// in the store. Inside it the order matters: old values are described, the product is written,
// then its variants, then those the draft dropped, and the log line comes last.
Product* CatalogService::save(const ProductDraft& draft, const User* by) {
    requireEditRight(by);
    validate(draft);

    return saveOrRollBack(store_, [&]() -> Product* {
        const QString name = draft.name.trimmed();
        // Taken once, so the product's update time and its opening stock movements carry the same
        // moment.
        const Instant now = Instant::now();
        // A draft without a product id, or with one that finds nothing, is saved as a new product.
        Product* product = draft.productID ? fetchProduct(*draft.productID) : nullptr;
        const bool isNew = product == nullptr;
        QStringList changes;
        if (isNew) {
            product = store_.create<Product>(name);
            store_.insert(product);
        } else {
            changes = describeChanges(product, draft);
        }

        product->setName(name);
        product->setCategory(lookup<Category>(store_, draft.categoryID));
        product->setSupplier(lookup<Supplier>(store_, draft.supplierID));
        product->setLocation(lookup<StorageLocation>(store_, draft.locationID));
        product->setTaxGroup(lookup<TaxGroup>(store_, draft.taxGroupID));
        // A cost the user did not edit is left alone, so a cost that changed in the store after
        // the draft was made is not overwritten by the draft's older figure.
        if (isNew || draft.costPriceEdited()) product->setCostPrice(draft.costPrice);
        product->setRetailPrice(draft.retailPrice);
        product->setPackSize(draft.packSize);
        product->setNotes(draft.notes);
        QStringList optionNames;
        for (const QString& n : draft.optionNames) optionNames << n.trimmed();
        product->setOptionNames(optionNames);
        product->setIsArchived(draft.isArchived);
        product->setUpdatedAt(now);

        // Taken before the loop attaches new variants. It is the list that existing ids are looked
        // up in, and what is left of it after the loop is what the draft dropped.
        const std::vector<ProductVariant*> previous = product->allVariants();
        QSet<const ProductVariant*> kept;
        const bool hasOptions = !draft.optionNames.isEmpty();
        double openingTotal = 0;
        for (size_t i = 0; i < draft.variants.size(); ++i) {
            const VariantDraft& vd = draft.variants[i];
            openingTotal += vd.openingStock;
            const QString sku = vd.sku.trimmed();
            ProductVariant* variant = nullptr;
            // Looked up among this product's own variants only. An id that is not there is treated
            // as new, so a draft can't take over another product's variant.
            if (vd.existingID) {
                auto it = std::find_if(previous.begin(), previous.end(),
                                       [&](const ProductVariant* v) { return v->id() == *vd.existingID; });
                if (it != previous.end()) variant = *it;
            }
            const bool isNewVariant = variant == nullptr;
            // Created with its SKU and no option values, then filled by the same setters as an
            // existing variant. The sort order of 0 given here is replaced at the end of the loop
            // body.
            if (isNewVariant) {
                variant = store_.create<ProductVariant>(sku, QStringList(), qint64(0));
                store_.insert(variant);
                variant->setProduct(product);
            }
            kept.insert(variant);
            variant->setOptionValues(vd.optionValues);
            variant->setSku(sku);
            // Posted once the new variant carries its option values and SKU, which the movement copies.
            if (isNewVariant && vd.openingStock > 0)
                postStockMovement(store_, StockPosting(variant, MovementType::openingStock, vd.openingStock,
                                                       actingName(by), now));
            variant->setBarcode(vd.barcode.trimmed());
            // Without options there is a single price, the product's own, so an override left over
            // from earlier options is cleared here.
            variant->setPriceOverride(hasOptions ? vd.priceOverride : std::nullopt);
            variant->setReorderPoint(vd.reorderPoint);
            variant->setTargetStock(vd.targetStock);
            variant->setIsArchived(vd.isArchived);
            // The position in the draft becomes the sort order, so moving variants around in the
            // draft is enough to reorder them.
            variant->setSortOrder(qint64(i));
        }

        // With S, M and L stored and a draft that keeps S and L, only M lands here.
        std::vector<ProductVariant*> dropped;
        for (ProductVariant* v : previous)
            if (!kept.contains(v)) dropped.push_back(v);
        // Calls historyOf directly and not variantIDsWithHistory, which turns a failed look-up
        // into "no history". Here that answer would remove a variant that has movements, so the
        // error must stop the save instead.
        const QSet<QUuid> withHistory = historyOf(product, dropped);
        for (ProductVariant* v : dropped) {
            if (withHistory.contains(v->id()))
                v->setIsArchived(true);   // kept for its history
            else
                store_.remove(v);
        }

        // A new product logs its size: three variants opening with 10, 0 and 5 give "3 SKU(s),
        // opening stock 15". An edit is logged only if describeChanges found something, though the
        // save and the new update time happen either way.
        if (isNew) {
            QString details = QString::number(draft.variants.size()) + QStringLiteral(" SKU(s)");
            if (openingTotal > 0) details += QStringLiteral(", opening stock ") + Quantity::format(openingTotal);
            logActivity(store_, ActivityKind::product, QStringLiteral("Added product ") + name, details, by);
        } else if (!changes.isEmpty()) {
            logActivity(store_, ActivityKind::product, QStringLiteral("Edited product ") + name,
                        changes.join(QStringLiteral("; ")), by);
        }
        return product;
    });
}

// ---- history, archiving and deleting -----------------------------------------------------------

bool CatalogService::hasHistory(const ProductVariant* variant) const {
    using Q = Filter<StockMovement>;
    // Goes by the movement's link to the variant and needs only one match, so it can stop early.
    // historyOf builds on this for its first variants.
    return store_.exists<StockMovement>(Q::eq(StockMovement::F::variant, variant));
}

// Matches the product id carried by the movement, not a variant link, so it also counts movements
// that no longer point to a variant.
bool CatalogService::productHasHistory(const Product* product) const {
    using Q = Filter<StockMovement>;
    return store_.exists<StockMovement>(Q::eq(StockMovement::F::productID, product->id()));
}

// Sets the product's flag only. Its variants keep their own, so after restoring, a variant that
// was archived by itself is still archived. The log line is written even if the flag already had
// this value.
void CatalogService::setArchived(Product* product, bool archived, const User* by) {
    requireEditRight(by);
    saveOrRollBack(store_, [&] {
        product->setIsArchived(archived);
        product->setUpdatedAt(Instant::now());
        logActivity(store_, ActivityKind::product,
                    (archived ? QStringLiteral("Archived") : QStringLiteral("Restored")) + QStringLiteral(" product ") +
                        product->name(),
                    QString(), by);
    });
}

// History is tested before anything is removed, and any movement carrying the product's id blocks
// the deletion. Such a product can only be archived, which keeps its movements readable.
void CatalogService::deleteProduct(Product* product, const User* by) {
    requireEditRight(by);
    if (productHasHistory(product)) throw CatalogError::hasHistory(product->name());
    saveOrRollBack(store_, [&] {
        // Copied before the removal, because the log line needs the name once the product is no
        // longer there to read.
        const QString name = product->name();
        store_.remove(product);
        logActivity(store_, ActivityKind::product, QStringLiteral("Deleted product ") + name,
                    QStringLiteral("It had no stock history."), by);
    });
}

} // namespace vl
