/*
 * Declares the record types as pairs: a plain Fields struct that holds the values and their
 * defaults, and a final class over Record that adds the accessors, an init() for new records and a
 * static describe() for the schema. The F enum in each class lists the fields in the same order as
 * describe(). Enum values are stored as raw text, with typed getters and setters on top, and links
 * are pointers held on one or both sides. History types copy names from the records they refer to,
 * so they can be read without them.
 */
#pragma once
// Settings, users, the catalogue and its lookups, stock movements and the activity log.
#include "models/Enums.h"
#include "models/RecordsFwd.h"
#include "models/Store.h"

namespace vl {

// The nineteen record types in schema order, opened at schema version 1.0.0.
namespace VLSchema {
inline const std::vector<const EntitySchema*>& models() { return schemaModels(); }
} // namespace VLSchema

// A variant's option values in their stored order joined by " / "; empty without values.
QString variantLabelOf(const QStringList& optionValues);
// The product name, then " (", the label and ")" when the label is not empty; nothing trimmed.
QString itemNameOf(const QString& productName, const QString& variantLabel);

// The initialisers are the values of a settings record before anything is set or loaded. Changing
// one affects new records, not rows that already have a stored value.
struct AppSettingsFields {
    QString businessName;
    QString address;
    QString phone;
    bool autoBackupOnQuit{true};
    QString backupFolderPath;
    // Absent until a time is set, which a plain Instant could not tell apart from a real one. The
    // column allows NULL for the same reason.
    std::optional<::vl::Instant> lastBackupAt;
    // A bare UUID and not a link, so no delete rule clears it when the tax group goes away. Code
    // that resolves it has to expect that no group has this id.
    std::optional<QUuid> defaultTaxGroupID;
    QString receiptFooter{QStringLiteral("Thank you for your business.")};
    qint64 reorderDaysOfCover{14};
    double unusualPercent{0.2};
    double unusualMinUnits{5};
    double unusualMinValue{500};
    QString aiModel{QStringLiteral("claude-sonnet-5")};
    bool aiEnabled{true};
    ::vl::Instant createdAt;
};

// The only record type here without an id. The names in F must follow any change to
// AppSettingsFields and describe(), since describe() ties the three together field by field.
class AppSettings final : public Record<AppSettings, AppSettingsFields> {
    VL_RECORD(AppSettings)
    enum class F : uint8_t { businessName, address, phone, autoBackupOnQuit, backupFolderPath, lastBackupAt, defaultTaxGroupID, receiptFooter, reorderDaysOfCover, unusualPercent, unusualMinUnits, unusualMinValue, aiModel, aiEnabled, createdAt };
    using Fields = AppSettingsFields;

    VL_VALUE(QString, businessName, setBusinessName)
    VL_VALUE(QString, address, setAddress)
    VL_VALUE(QString, phone, setPhone)
    VL_VALUE(bool, autoBackupOnQuit, setAutoBackupOnQuit)
    VL_VALUE(QString, backupFolderPath, setBackupFolderPath)
    VL_OPT_DATE(lastBackupAt, setLastBackupAt)
    VL_VALUE(std::optional<QUuid>, defaultTaxGroupID, setDefaultTaxGroupID)
    VL_VALUE(QString, receiptFooter, setReceiptFooter)
    VL_VALUE(qint64, reorderDaysOfCover, setReorderDaysOfCover)
    VL_VALUE(double, unusualPercent, setUnusualPercent)
    VL_VALUE(double, unusualMinUnits, setUnusualMinUnits)
    VL_VALUE(double, unusualMinValue, setUnusualMinValue)
    VL_VALUE(QString, aiModel, setAiModel)
    VL_VALUE(bool, aiEnabled, setAiEnabled)
    VL_DATE(createdAt, setCreatedAt)

    void init(const QString& businessName);

    // Builds a new schema on each call, with the inverses not yet paired. The registry calls it
    // once; other code should read the finished schema through schemaOf().
    static EntitySchema describe();
};

struct UserFields {
    QUuid id;
    QString name;
    QString username;
    QString passwordHash;
    QString passwordSalt;
    // The count for records that set no other. It is saved with each user, so raising it here
    // leaves the stored counts of existing users as they are.
    qint64 passwordIterations{120000};
    // The same role that role() falls back to, so a new record and one with an unknown role text
    // both read as clerk.
    QString roleRaw{QStringLiteral("clerk")};
    bool isActive{true};
    QString pinHash;
    QString pinSalt;
    ::vl::Instant createdAt;
};

class User final : public Record<User, UserFields> {
    VL_RECORD(User)
    enum class F : uint8_t { id, name, username, passwordHash, passwordSalt, passwordIterations, roleRaw, isActive, pinHash, pinSalt, createdAt };
    using Fields = UserFields;

    VL_VALUE(QUuid, id, setId)
    VL_VALUE(QString, name, setName)
    VL_VALUE(QString, username, setUsername)
    VL_VALUE(QString, passwordHash, setPasswordHash)
    VL_VALUE(QString, passwordSalt, setPasswordSalt)
    VL_VALUE(qint64, passwordIterations, setPasswordIterations)
    VL_VALUE(QString, roleRaw, setRoleRaw)
    VL_VALUE(bool, isActive, setIsActive)
    VL_VALUE(QString, pinHash, setPinHash)
    VL_VALUE(QString, pinSalt, setPinSalt)
    VL_DATE(createdAt, setCreatedAt)

    void init(const QString& name, const QString& username, UserRole role);
    // A stored role that names no case reads as clerk.
    UserRole role() const { return fromRaw<UserRole>(roleRaw(), UserRole::clerk); }
    // Writes the text form through the normal setter, so roleRaw stays the only place where the
    // role is kept.
    void setRole(UserRole r) { setRoleRaw(rawValue(r)); }
    // Looks at the hash alone. Clearing pinHash is enough to make a user count as having no PIN,
    // whatever pinSalt still holds.
    bool hasPin() const { return !pinHash().isEmpty(); }

    static EntitySchema describe();
};

struct CategoryFields {
    QUuid id;
    QString name;
    bool isSample{false};
    // The other end of Product.category. It has no column in the Category table; what is stored is
    // the link in each product.
    std::vector<Product*> products;
};

class Category final : public Record<Category, CategoryFields> {
    VL_RECORD(Category)
    enum class F : uint8_t { id, name, isSample, products };
    using Fields = CategoryFields;

    VL_VALUE(QUuid, id, setId)
    VL_VALUE(QString, name, setName)
    VL_VALUE(bool, isSample, setIsSample)
    VL_TO_MANY(Product, products)

    void init(const QString& name, bool isSample);

    static EntitySchema describe();
};

// The lead time starts at 7 days, and both flags start false. The two lists at the end mirror the
// supplier links of Product and PurchaseOrder and are not stored with the supplier.
struct SupplierFields {
    QUuid id;
    QString name;
    QString contactName;
    QString phone;
    QString email;
    QString address;
    QString notes;
    qint64 leadTimeDays{7};
    bool isArchived{false};
    bool isSample{false};
    ::vl::Instant createdAt;
    std::vector<Product*> products;
    std::vector<PurchaseOrder*> purchaseOrders;
};

class Supplier final : public Record<Supplier, SupplierFields> {
    VL_RECORD(Supplier)
    enum class F : uint8_t { id, name, contactName, phone, email, address, notes, leadTimeDays, isArchived, isSample, createdAt, products, purchaseOrders };
    using Fields = SupplierFields;

    VL_VALUE(QUuid, id, setId)
    VL_VALUE(QString, name, setName)
    VL_VALUE(QString, contactName, setContactName)
    VL_VALUE(QString, phone, setPhone)
    VL_VALUE(QString, email, setEmail)
    VL_VALUE(QString, address, setAddress)
    VL_VALUE(QString, notes, setNotes)
    VL_VALUE(qint64, leadTimeDays, setLeadTimeDays)
    VL_VALUE(bool, isArchived, setIsArchived)
    VL_VALUE(bool, isSample, setIsSample)
    VL_DATE(createdAt, setCreatedAt)
    VL_TO_MANY(Product, products)
    VL_TO_MANY(PurchaseOrder, purchaseOrders)

    void init(const QString& name, bool isSample);

    static EntitySchema describe();
};

struct StorageLocationFields {
    QUuid id;
    QString name;
    bool isSample{false};
    // Mirrors Product.location, so a product appears in the list of at most one storage location.
    std::vector<Product*> products;
};

class StorageLocation final : public Record<StorageLocation, StorageLocationFields> {
    VL_RECORD(StorageLocation)
    enum class F : uint8_t { id, name, isSample, products };
    using Fields = StorageLocationFields;

    VL_VALUE(QUuid, id, setId)
    VL_VALUE(QString, name, setName)
    VL_VALUE(bool, isSample, setIsSample)
    VL_TO_MANY(Product, products)

    void init(const QString& name, bool isSample);

    static EntitySchema describe();
};

struct TaxFields {
    QUuid id;
    QString name;
    double rate{0};
    qint64 sortOrder{0};
    // One half of a many-to-many link: a tax can belong to several groups, and a group can hold
    // several taxes. The other half is TaxGroup.taxes.
    std::vector<TaxGroup*> groups;
};

class Tax final : public Record<Tax, TaxFields> {
    VL_RECORD(Tax)
    enum class F : uint8_t { id, name, rate, sortOrder, groups };
    using Fields = TaxFields;

    VL_VALUE(QUuid, id, setId)
    VL_VALUE(QString, name, setName)
    VL_VALUE(double, rate, setRate)
    VL_VALUE(qint64, sortOrder, setSortOrder)
    VL_TO_MANY(TaxGroup, groups)

    void init(const QString& name, double rate, qint64 sortOrder);

    static EntitySchema describe();
};

struct TaxGroupFields {
    QUuid id;
    QString name;
    qint64 sortOrder{0};
    // Unlike products below, this list has no to-one link behind it. Its pairs are stored in a
    // join table, and a tax stays in existence when it leaves the group.
    std::vector<Tax*> taxes;
    std::vector<Product*> products;
};

class TaxGroup final : public Record<TaxGroup, TaxGroupFields> {
    VL_RECORD(TaxGroup)
    enum class F : uint8_t { id, name, sortOrder, taxes, products };
    using Fields = TaxGroupFields;

    VL_VALUE(QUuid, id, setId)
    VL_VALUE(QString, name, setName)
    VL_VALUE(qint64, sortOrder, setSortOrder)
    VL_TO_MANY(Tax, taxes)
    VL_TO_MANY(Product, products)

    void init(const QString& name, qint64 sortOrder);
    // The taxes by sortOrder, ties in the store's list order.
    std::vector<Tax*> sortedTaxes() const;
    // The plain sum of the rates in list order: not rounded, not compounded.
    double effectiveRate() const;

    static EntitySchema describe();
};

struct ProductFields {
    QUuid id;
    QString name;
    // The four links start as null, and their columns allow NULL, so a product without a category,
    // supplier, location or tax group is a normal case that callers must handle.
    Category* category = nullptr;
    Supplier* supplier = nullptr;
    StorageLocation* location = nullptr;
    TaxGroup* taxGroup = nullptr;
    double costPrice{0};
    double retailPrice{0};
    QString notes;
    // Starts at 1 and not at 0, unlike the prices, so a product whose pack size was never set
    // counts in single units.
    double packSize{1};
    QStringList optionNames;
    bool isArchived{false};
    bool isSample{false};
    ::vl::Instant createdAt;
    ::vl::Instant updatedAt;
    // Holds archived variants too; the flag on the variant does not remove it from the list.
    // Deleting the product deletes them all by the Cascade rule.
    std::vector<ProductVariant*> variants;
};

// Stock, SKU and barcode are not fields of the product but of its variants, so the product-level
// figures below are derived from them on each call. Even a product without options needs a variant
// to hold any stock.
class Product final : public Record<Product, ProductFields> {
    VL_RECORD(Product)
    enum class F : uint8_t { id, name, category, supplier, location, taxGroup, costPrice, retailPrice, notes, packSize, optionNames, isArchived, isSample, createdAt, updatedAt, variants };
    using Fields = ProductFields;

    VL_VALUE(QUuid, id, setId)
    VL_VALUE(QString, name, setName)
    VL_TO_ONE(Category, category, setCategory)
    VL_TO_ONE(Supplier, supplier, setSupplier)
    VL_TO_ONE(StorageLocation, location, setLocation)
    VL_TO_ONE(TaxGroup, taxGroup, setTaxGroup)
    VL_VALUE(double, costPrice, setCostPrice)
    VL_VALUE(double, retailPrice, setRetailPrice)
    VL_VALUE(QString, notes, setNotes)
    VL_VALUE(double, packSize, setPackSize)
    VL_VALUE(QStringList, optionNames, setOptionNames)
    VL_VALUE(bool, isArchived, setIsArchived)
    VL_VALUE(bool, isSample, setIsSample)
    VL_DATE(createdAt, setCreatedAt)
    VL_DATE(updatedAt, setUpdatedAt)
    VL_TO_MANY(ProductVariant, variants)

    void init(const QString& name);
    // Every variant, archived ones included, by sortOrder (stable).
    std::vector<ProductVariant*> allVariants() const;
    std::vector<ProductVariant*> activeVariants() const;
    // Stock of the active variants added up; negative quantities count as they are.
    double quantityOnHand() const;
    QString skuSummary() const;
    // The worst status among the active variants; ok without any.
    StockStatus stockStatus() const;

    static EntitySchema describe();
};

struct ProductVariantFields {
    QUuid id;
    // Null for a variant that is not attached to a product, which is why retailPrice() ends in a
    // last fallback of 0.
    Product* product = nullptr;
    QStringList optionValues;
    QString sku;
    QString barcode;
    // Optional, so that "no own price" and "a price of 0" stay different. With a product price of
    // 20, an absent override gives 20 and an override of 0 gives 0.
    std::optional<double> priceOverride;
    double quantityOnHand{0};
    double reorderPoint{0};
    double targetStock{0};
    // Several variants may share a value, as 0 is the default; sorting must therefore be stable to
    // give the same order each time.
    qint64 sortOrder{0};
    bool isArchived{false};
    ::vl::Instant createdAt;
    std::vector<PurchaseOrderLine*> purchaseOrderLines;
    std::vector<ReorderApproval*> reorderApprovals;
};

class ProductVariant final : public Record<ProductVariant, ProductVariantFields> {
    VL_RECORD(ProductVariant)
    enum class F : uint8_t { id, product, optionValues, sku, barcode, priceOverride, quantityOnHand, reorderPoint, targetStock, sortOrder, isArchived, createdAt, purchaseOrderLines, reorderApprovals };
    using Fields = ProductVariantFields;

    VL_VALUE(QUuid, id, setId)
    VL_TO_ONE(Product, product, setProduct)
    VL_VALUE(QStringList, optionValues, setOptionValues)
    VL_VALUE(QString, sku, setSku)
    VL_VALUE(QString, barcode, setBarcode)
    VL_VALUE(std::optional<double>, priceOverride, setPriceOverride)
    VL_VALUE(double, quantityOnHand, setQuantityOnHand)
    VL_VALUE(double, reorderPoint, setReorderPoint)
    VL_VALUE(double, targetStock, setTargetStock)
    VL_VALUE(qint64, sortOrder, setSortOrder)
    VL_VALUE(bool, isArchived, setIsArchived)
    VL_DATE(createdAt, setCreatedAt)
    VL_TO_MANY(PurchaseOrderLine, purchaseOrderLines)
    VL_TO_MANY(ReorderApproval, reorderApprovals)

    void init(const QString& sku, const QStringList& optionValues, qint64 sortOrder);
    StockStatus stockStatus() const;
    QString displayName() const;
    // The price override when present (0 included), else the product's retail price, else 0.
    double retailPrice() const;

    static EntitySchema describe();
};

// The history types hold their repeating texts shared and their members packed (a million rows
// of each are common): the order here is the memory's, the schema keeps the file's.
struct StockMovementFields {
    QUuid id;
    // Kept as a value beside the variant link, so movements can still be found by product after
    // that link has been cleared.
    std::optional<QUuid> productID;
    // Placed here for size: the UUID takes 16 bytes and the optional one 20, so the flag lands at
    // offset 36, in bytes that would otherwise be padding before an 8-byte-aligned member.
    bool isSample{false};
    ::vl::Instant timestamp;
    // A one-way link. ProductVariant has no matching list, so adding a movement does not make a
    // list on the variant grow with its history.
    LazyLink<ProductVariant> variant;
    SharedText productName;
    SharedText variantLabel;
    SharedText sku;
    SharedText typeRaw = VL_SHARED_DEFAULT("adjustment");
    // Absent is different from empty here: the column is nullable, and adjustmentReason() gives no
    // value when the text is missing.
    SharedOptText adjustmentReasonRaw;
    // The change and the stock on both sides of it are all stored. A row can thus be read by
    // itself, without adding up the movements before it.
    double quantityChange{0};
    double quantityBefore{0};
    double quantityAfter{0};
    // Absent means that no cost was recorded, which is not the same as a cost of 0.
    std::optional<double> unitCost;
    SharedText note;
    SharedText reference;
    SharedText userName;
    SharedText reviewedBy;
    std::optional<::vl::Instant> reviewedAt;
};

class StockMovement final : public Record<StockMovement, StockMovementFields> {
    VL_RECORD(StockMovement)
    enum class F : uint8_t { id, timestamp, variant, productID, productName, variantLabel, sku, typeRaw, adjustmentReasonRaw, quantityChange, quantityBefore, quantityAfter, unitCost, note, reference, userName, isSample, reviewedBy, reviewedAt };
    using Fields = StockMovementFields;

    VL_VALUE(QUuid, id, setId)
    VL_DATE(timestamp, setTimestamp)
    VL_TO_ONE(ProductVariant, variant, setVariant)
    VL_VALUE(std::optional<QUuid>, productID, setProductID)
    VL_VALUE(QString, productName, setProductName)
    VL_VALUE(QString, variantLabel, setVariantLabel)
    VL_VALUE(QString, sku, setSku)
    VL_VALUE(QString, typeRaw, setTypeRaw)
    VL_VALUE(std::optional<QString>, adjustmentReasonRaw, setAdjustmentReasonRaw)
    VL_VALUE(double, quantityChange, setQuantityChange)
    VL_VALUE(double, quantityBefore, setQuantityBefore)
    VL_VALUE(double, quantityAfter, setQuantityAfter)
    VL_VALUE(std::optional<double>, unitCost, setUnitCost)
    VL_VALUE(QString, note, setNote)
    VL_VALUE(QString, reference, setReference)
    VL_VALUE(QString, userName, setUserName)
    VL_VALUE(bool, isSample, setIsSample)
    VL_VALUE(QString, reviewedBy, setReviewedBy)
    VL_OPT_DATE(reviewedAt, setReviewedAt)

    // Copies the variant's names and SKU; changes neither the variant nor the store (not inserted).
    void init(ProductVariant* variant, MovementType type, double change, double before, const QString& userName);
    // A stored type that names no case reads as adjustment.
    MovementType type() const { return fromRaw<MovementType>(typeRaw(), MovementType::adjustment); }
    // Stores the raw text, and type() parses it again on each read. Text from a file that this
    // code does not know is left untouched in typeRaw until a setter replaces it.
    void setType(MovementType t) { setTypeRaw(rawValue(t)); }
    // Absent when the stored reason is absent or names no case.
    std::optional<AdjustmentReason> adjustmentReason() const {
        // The test comes first because dereferencing an empty optional is undefined. The form of
        // fromRaw without a fallback is used, so unknown text gives no value instead of a made-up
        // reason.
        return adjustmentReasonRaw() ? fromRaw<AdjustmentReason>(*adjustmentReasonRaw()) : std::nullopt;
    }
    void setAdjustmentReason(std::optional<AdjustmentReason> r) {
        // Passing no reason stores NULL and not an empty string, so a reason can be taken back
        // completely. The explicit optional type gives both branches of the conditional a common
        // type.
        setAdjustmentReasonRaw(r ? std::optional<QString>(rawValue(*r)) : std::nullopt);
    }
    QString reasonText() const;
    // Uses the texts copied into the movement, so renaming the product later does not alter old
    // entries. "Shirt" with the label "Red / L" gives "Shirt (Red / L)", and with an empty label
    // just "Shirt".
    QString itemName() const { return itemNameOf(productName(), variantLabel()); }

    static EntitySchema describe();
};

struct ActivityEntryFields {
    QUuid id;
    ::vl::Instant timestamp;
    // User and kind repeat across many entries and are held as shared text, while summary and
    // details below are plain strings.
    SharedText userName;
    SharedText kindRaw = VL_SHARED_DEFAULT("product");
    QString summary;
    QString details;
};

// Stands alone without links to other records. The timestamp leads an index, so a range of dates
// can be read without scanning the whole log.
class ActivityEntry final : public Record<ActivityEntry, ActivityEntryFields> {
    VL_RECORD(ActivityEntry)
    enum class F : uint8_t { id, timestamp, userName, kindRaw, summary, details };
    using Fields = ActivityEntryFields;

    VL_VALUE(QUuid, id, setId)
    VL_DATE(timestamp, setTimestamp)
    VL_VALUE(QString, userName, setUserName)
    VL_VALUE(QString, kindRaw, setKindRaw)
    VL_VALUE(QString, summary, setSummary)
    VL_VALUE(QString, details, setDetails)

    void init(ActivityKind kind, const QString& summary, const QString& details, const QString& userName);
    // A stored kind that names no case reads as product.
    ActivityKind kind() const { return fromRaw<ActivityKind>(kindRaw(), ActivityKind::product); }
    // The counterpart of kind(). Reading falls back to product for unknown text, but only a call
    // to a setter changes what is stored.
    void setKind(ActivityKind k) { setKindRaw(rawValue(k)); }

    static EntitySchema describe();
};

} // namespace vl
