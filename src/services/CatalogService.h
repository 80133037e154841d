#pragma once
// The catalogue: building drafts of stored products, checking drafts against the catalogue's rules,
// saving them as products and variants, and archiving or deleting products by their stock history.
#include "services/ProductDraft.h"
#include "utilities/AppError.h"

#include <QSet>
#include <QStringList>

#include <vector>

namespace vl {

class Store;
class User;
class Product;
class ProductVariant;

class CatalogError : public AppError {
public:
    enum class Kind {
        missingSKU, duplicateSKU, duplicateBarcode, negative, optionWithoutValues, hasHistory, missingName,
        tooManyOptions, badPackSize, badOptionName, noVariants, notAllowed
    };

    static CatalogError missingSKU(const QString& label);
    static CatalogError duplicateSKU(const QString& sku, const QString& owner);
    static CatalogError duplicateBarcode(const QString& barcode, const QString& owner);
    static CatalogError negative(const QString& field);
    static CatalogError optionWithoutValues(const QString& option);
    static CatalogError hasHistory(const QString& productName);
    static CatalogError missingName();
    static CatalogError tooManyOptions();
    static CatalogError badPackSize();
    static CatalogError badOptionName();
    static CatalogError noVariants();
    // The acting user may not change products (nobody signed in, or a clerk).
    static CatalogError notAllowed();

    Kind kind() const { return kind_; }
    friend bool operator==(const CatalogError& a, const CatalogError& b) {
        return a.kind_ == b.kind_ && a.message() == b.message();
    }

private:
    CatalogError(Kind kind, QString message) : AppError(std::move(message)), kind_(kind) {}
    Kind kind_;
};

class CatalogService {
public:
    explicit CatalogService(Store& store) : store_(store) {}

    // The draft of a stored product, its variants (archived ones too) in their order. Never fails.
    ProductDraft draft(const Product* product) const;

    // Throws the CatalogError of the first rule the draft breaks; writes nothing.
    void validate(const ProductDraft& draft) const;

    // Validates, then creates or updates the product and its variants, records opening stock of new
    // variants, logs the change and saves. Anything failing after validation is rolled back and rethrown.
    // Needs Permission::editProducts.
    Product* save(const ProductDraft& draft, const User* by);

    // Whether any stock movement names this variant / this product. Store errors are thrown.
    bool hasHistory(const ProductVariant* variant) const;
    bool productHasHistory(const Product* product) const;

    // Archives (true) or restores (false) the product, logs and saves. Needs Permission::editProducts.
    void setArchived(Product* product, bool archived, const User* by);
    // Deletes a product without stock history (CatalogError::hasHistory otherwise), logs and saves.
    // Needs Permission::editProducts.
    void deleteProduct(Product* product, const User* by);

    // What saving the draft would change about the stored product, in a fixed order; empty when nothing.
    QStringList describeChanges(const Product* product, const ProductDraft& draft) const;

private:
    QSet<QUuid> variantIDsWithHistory(const Product* product) const;
    // The ids of those of the product's variants that have stock history.
    QSet<QUuid> historyOf(const Product* product, const std::vector<ProductVariant*>& variants) const;
    Product* fetchProduct(const QUuid& id) const;
    void requireEditRight(const User* by) const;

    Store& store_;
};

} // namespace vl
