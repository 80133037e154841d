#pragma once
// Settings, users, the catalogue and its lookups, stock movements and the activity log.
#include "models/RecordsFwd.h"
#include "models/Store.h"

namespace vl {

struct AppSettingsFields {
    QString businessName;
    QString address;
    QString phone;
    bool autoBackupOnQuit{true};
    QString backupFolderPath;
    std::optional<::vl::Instant> lastBackupAt;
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

    static EntitySchema describe();
};

struct UserFields {
    QUuid id;
    QString name;
    QString username;
    QString passwordHash;
    QString passwordSalt;
    qint64 passwordIterations{120000};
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

    static EntitySchema describe();
};

struct CategoryFields {
    QUuid id;
    QString name;
    bool isSample{false};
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

    static EntitySchema describe();
};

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

    static EntitySchema describe();
};

struct StorageLocationFields {
    QUuid id;
    QString name;
    bool isSample{false};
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

    static EntitySchema describe();
};

struct TaxFields {
    QUuid id;
    QString name;
    double rate{0};
    qint64 sortOrder{0};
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

    static EntitySchema describe();
};

struct TaxGroupFields {
    QUuid id;
    QString name;
    qint64 sortOrder{0};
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

    static EntitySchema describe();
};

struct ProductFields {
    QUuid id;
    QString name;
    Category* category = nullptr;
    Supplier* supplier = nullptr;
    StorageLocation* location = nullptr;
    TaxGroup* taxGroup = nullptr;
    double costPrice{0};
    double retailPrice{0};
    QString notes;
    double packSize{1};
    QStringList optionNames;
    bool isArchived{false};
    bool isSample{false};
    ::vl::Instant createdAt;
    ::vl::Instant updatedAt;
    std::vector<ProductVariant*> variants;
};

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

    static EntitySchema describe();
};

struct ProductVariantFields {
    QUuid id;
    Product* product = nullptr;
    QStringList optionValues;
    QString sku;
    QString barcode;
    std::optional<double> priceOverride;
    double quantityOnHand{0};
    double reorderPoint{0};
    double targetStock{0};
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

    static EntitySchema describe();
};

struct StockMovementFields {
    QUuid id;
    ::vl::Instant timestamp;
    ProductVariant* variant = nullptr;
    std::optional<QUuid> productID;
    QString productName;
    QString variantLabel;
    QString sku;
    QString typeRaw{QStringLiteral("adjustment")};
    std::optional<QString> adjustmentReasonRaw;
    double quantityChange{0};
    double quantityBefore{0};
    double quantityAfter{0};
    std::optional<double> unitCost;
    QString note;
    QString reference;
    QString userName;
    bool isSample{false};
    QString reviewedBy;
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

    static EntitySchema describe();
};

struct ActivityEntryFields {
    QUuid id;
    ::vl::Instant timestamp;
    QString userName;
    QString kindRaw{QStringLiteral("product")};
    QString summary;
    QString details;
};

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

    static EntitySchema describe();
};

} // namespace vl
