#pragma once
// The editable copy of a product. The product screens never change a stored product in place: they edit
// a ProductDraft and hand it to CatalogService::save. Everything here works on the draft alone.
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace vl {

// One variant inside a draft. `id` identifies the row while editing and is new each time a draft is
// built; `existingID` names the stored variant the row came from.
struct VariantDraft {
    QUuid id = QUuid::createUuid();
    std::optional<QUuid> existingID;
    QStringList optionValues;
    QString sku;
    QString barcode;
    std::optional<double> priceOverride;
    double openingStock = 0;     // recorded only when the variant is first saved
    double reorderPoint = 0;
    double targetStock = 0;
    bool isArchived = false;
    double quantityOnHand = 0;   // as stored when the draft was built; shown, never written back
    bool hasHistory = false;     // the stored variant has at least one stock movement

    friend bool operator==(const VariantDraft&, const VariantDraft&) = default;
};

struct ProductDraft {
    std::optional<QUuid> productID;
    QString name;
    std::optional<QUuid> categoryID;
    std::optional<QUuid> supplierID;
    std::optional<QUuid> locationID;
    std::optional<QUuid> taxGroupID;
    double costPrice = 0;
    double retailPrice = 0;
    double packSize = 1;
    QString notes;
    QStringList optionNames;
    QStringList optionValueLists;   // per option, its values as typed, comma-separated
    std::vector<VariantDraft> variants{VariantDraft{}};
    bool isArchived = false;
    // The product's cost price when the draft was built (absent for a new product). Receiving stock
    // moves the stored cost while a draft may be open; saving writes the draft's cost only when the user
    // changed it, so an open draft never puts an old cost back.
    std::optional<double> storedCostPrice;

    friend bool operator==(const ProductDraft&, const ProductDraft&) = default;

    bool isNew() const { return !productID.has_value(); }
    // True when saving should write costPrice: a new product, or a cost the user changed in the draft.
    bool costPriceEdited() const { return !storedCostPrice || costPrice != *storedCostPrice; }
    std::vector<VariantDraft> activeVariants() const;

    // The prefix of generated SKUs: from the first SKU of the draft, else from the product's name.
    QString skuStem() const;
    // One variant per combination of the option values, reusing matching rows; rows that no combination
    // wants are archived when stored with stock or history, else dropped.
    void generateVariants();
    // Back to a product without options; false (and nothing changed) when more than one stored variant
    // has stock or history.
    bool removeOptions();

    // The distinct values of one option's typed list: split at commas, trimmed, empty pieces dropped,
    // later duplicates (ignoring case) dropped.
    static QStringList values(const QString& text);
};

} // namespace vl
