#pragma once
// Purchase orders, their lines and reorder approvals.
#include "models/Enums.h"
#include "models/RecordsFwd.h"
#include "models/Store.h"

namespace vl {

struct PurchaseOrderFields {
    QUuid id;
    QString number;
    Supplier* supplier = nullptr;
    QString supplierName;
    QString statusRaw{QStringLiteral("draft")};
    ::vl::Instant createdAt;
    QString createdBy;
    std::optional<::vl::Instant> orderedAt;
    QString orderedBy;
    std::optional<::vl::Instant> expectedDate;
    std::optional<::vl::Instant> closedAt;
    QString notes;
    bool fromReorderList{false};
    bool isSample{false};
    std::vector<PurchaseOrderLine*> lines;
};

class PurchaseOrder final : public Record<PurchaseOrder, PurchaseOrderFields> {
    VL_RECORD(PurchaseOrder)
    enum class F : uint8_t { id, number, supplier, supplierName, statusRaw, createdAt, createdBy, orderedAt, orderedBy, expectedDate, closedAt, notes, fromReorderList, isSample, lines };
    using Fields = PurchaseOrderFields;

    VL_VALUE(QUuid, id, setId)
    VL_VALUE(QString, number, setNumber)
    VL_TO_ONE(Supplier, supplier, setSupplier)
    VL_VALUE(QString, supplierName, setSupplierName)
    VL_VALUE(QString, statusRaw, setStatusRaw)
    VL_DATE(createdAt, setCreatedAt)
    VL_VALUE(QString, createdBy, setCreatedBy)
    VL_OPT_DATE(orderedAt, setOrderedAt)
    VL_VALUE(QString, orderedBy, setOrderedBy)
    VL_OPT_DATE(expectedDate, setExpectedDate)
    VL_OPT_DATE(closedAt, setClosedAt)
    VL_VALUE(QString, notes, setNotes)
    VL_VALUE(bool, fromReorderList, setFromReorderList)
    VL_VALUE(bool, isSample, setIsSample)
    VL_TO_MANY(PurchaseOrderLine, lines)

    void init(const QString& number);
    // A stored status that names no case reads as draft.
    PurchaseOrderStatus status() const { return fromRaw<PurchaseOrderStatus>(statusRaw(), PurchaseOrderStatus::draft); }
    void setStatus(PurchaseOrderStatus s) { setStatusRaw(rawValue(s)); }
    std::vector<PurchaseOrderLine*> sortedLines() const;
    // The lines' rounded ordered values added up, the sum rounded to cents.
    double orderedValue() const;
    // The lines' stored received values added up as they are, the sum rounded to cents.
    double receivedValue() const;
    bool hasReceivedAnything() const;
    bool isFullyReceived() const;
    // Awaited (ordered or partly received) and expected on a day before the day of now (local days).
    bool isOverdue(const QDateTime& now) const;

    static EntitySchema describe();
};

struct PurchaseOrderLineFields {
    QUuid id;
    PurchaseOrder* order = nullptr;
    ProductVariant* variant = nullptr;
    std::optional<QUuid> productID;
    std::optional<QUuid> variantID;
    SharedText productName;
    SharedText variantLabel;
    SharedText sku;
    double quantityOrdered{0};
    double unitCost{0};
    double quantityReceived{0};
    double receivedValue{0};
    SharedText suggestionNote;
    qint64 sortOrder{0};
};

class PurchaseOrderLine final : public Record<PurchaseOrderLine, PurchaseOrderLineFields> {
    VL_RECORD(PurchaseOrderLine)
    enum class F : uint8_t { id, order, variant, productID, variantID, productName, variantLabel, sku, quantityOrdered, unitCost, quantityReceived, receivedValue, suggestionNote, sortOrder };
    using Fields = PurchaseOrderLineFields;

    VL_VALUE(QUuid, id, setId)
    VL_TO_ONE(PurchaseOrder, order, setOrder)
    VL_TO_ONE(ProductVariant, variant, setVariant)
    VL_VALUE(std::optional<QUuid>, productID, setProductID)
    VL_VALUE(std::optional<QUuid>, variantID, setVariantID)
    VL_VALUE(QString, productName, setProductName)
    VL_VALUE(QString, variantLabel, setVariantLabel)
    VL_VALUE(QString, sku, setSku)
    VL_VALUE(double, quantityOrdered, setQuantityOrdered)
    VL_VALUE(double, unitCost, setUnitCost)
    VL_VALUE(double, quantityReceived, setQuantityReceived)
    VL_VALUE(double, receivedValue, setReceivedValue)
    VL_VALUE(QString, suggestionNote, setSuggestionNote)
    VL_VALUE(qint64, sortOrder, setSortOrder)

    void init(qint64 sortOrder);
    // Points the line at the variant and takes the item's ids, names and SKU from it; no cost, no quantity.
    void copyItem(ProductVariant* variant);
    // quantityOrdered x unitCost, rounded to cents.
    double orderedValue() const;
    // What is still to come, never below 0.
    double quantityOutstanding() const;
    QString itemName() const;

    static EntitySchema describe();
};

struct ReorderApprovalFields {
    QUuid id;
    ProductVariant* variant = nullptr;
    std::optional<QUuid> variantID;
    double quantity{0};
    double suggestedQuantity{0};
    QString approvedBy;
    ::vl::Instant approvedAt;
    QString aiReason;
};

class ReorderApproval final : public Record<ReorderApproval, ReorderApprovalFields> {
    VL_RECORD(ReorderApproval)
    enum class F : uint8_t { id, variant, variantID, quantity, suggestedQuantity, approvedBy, approvedAt, aiReason };
    using Fields = ReorderApprovalFields;

    VL_VALUE(QUuid, id, setId)
    VL_TO_ONE(ProductVariant, variant, setVariant)
    VL_VALUE(std::optional<QUuid>, variantID, setVariantID)
    VL_VALUE(double, quantity, setQuantity)
    VL_VALUE(double, suggestedQuantity, setSuggestedQuantity)
    VL_VALUE(QString, approvedBy, setApprovedBy)
    VL_DATE(approvedAt, setApprovedAt)
    VL_VALUE(QString, aiReason, setAiReason)

    // Links the approval to the variant (which keeps the variant's list in step and, for a live
    // variant, inserts the approval) and copies the variant's id.
    void init(ProductVariant* variant, double quantity, double suggested, const QString& approvedBy);
    // The approved quantity differs from the suggestion by more than 0.0001.
    bool wasEdited() const;

    static EntitySchema describe();
};

} // namespace vl
