/*
 * Holds the sales side of the store as five record types, each a plain Fields struct paired with a
 * Record class that gives access to it. A customer leads to its sales, a sale to its lines and its
 * returns, and a return to its own lines, each of which also points at the sale line it takes
 * goods back from. Names, prices and totals are stored on the records themselves, while the
 * derived getters walk the links on each call and cache nothing. The position of a name in an F
 * enum is its field number in the schema, so the two must stay in step.
 */
#pragma once
// Customers, sales, sale lines, returns and return lines.
#include "models/Enums.h"
#include "models/RecordsFwd.h"
#include "models/TaxComponent.h"
#include "models/Store.h"

namespace vl {

// Each member except sales is a column of the table; the schema treats a to-many list as a link
// without a column.
struct CustomerFields {
    QUuid id;
    QString name;
    QString phone;
    QString email;
    QString address;
    QString notes;
    bool isArchived{false};
    bool isSample{false};
    ::vl::Instant createdAt;
    // Non-owning pointers: copying, sorting or clearing such a list neither copies nor frees a
    // Sale.
    std::vector<Sale*> sales;
};

// The derived getters start from sales and, for totalSpent(), go on into each sale's returns, so
// they reflect the links as they stand at the moment of the call.
class Customer final : public Record<Customer, CustomerFields> {
    VL_RECORD(Customer)
    enum class F : uint8_t { id, name, phone, email, address, notes, isArchived, isSample, createdAt, sales };
    using Fields = CustomerFields;

    VL_VALUE(QUuid, id, setId)
    VL_VALUE(QString, name, setName)
    VL_VALUE(QString, phone, setPhone)
    VL_VALUE(QString, email, setEmail)
    VL_VALUE(QString, address, setAddress)
    VL_VALUE(QString, notes, setNotes)
    VL_VALUE(bool, isArchived, setIsArchived)
    VL_VALUE(bool, isSample, setIsSample)
    VL_DATE(createdAt, setCreatedAt)
    VL_TO_MANY(Sale, sales)

    void init(const QString& name, bool isSample);
    // The sales, newest saleDate first (stable).
    std::vector<Sale*> sortedSales() const;
    // Counts every linked sale, including one that has been returned in full.
    qint64 saleCount() const;
    // Sale totals less their returns, rounded to cents once at the end.
    double totalSpent() const;
    // Empty for a customer without sales, so test the result before using the date.
    std::optional<QDateTime> lastPurchase() const;
    // Name and phone, the non-empty ones joined by " · ".
    QString summary() const;

    // A field added to F needs the same position in the schema: SchemaBuilder compares the key
    // with the number of fields added so far and ends the program with qFatal when they differ.
    static EntitySchema describe();
};

// The history types hold their repeating texts shared (see StockMovementFields).
struct SaleFields {
    QUuid id;
    // Stands second here but after overrideApprovedBy in F. That is harmless, because the schema
    // reaches a member through its member pointer and checks only the order of F.
    bool isSample{false};
    QString number;
    ::vl::Instant saleDate;
    ::vl::Instant recordedAt;
    // Kept as text rather than as the enum, so a stored value that matches no case stays in the
    // record unchanged until something sets the channel.
    SharedText channelRaw = VL_SHARED_DEFAULT("counter");
    SharedText paymentMethodRaw = VL_SHARED_DEFAULT("cash");
    // Saved as the customer's row key while that record is live, and as NULL otherwise. The name
    // and phone below are members of their own, readable when this is null.
    Customer* customer = nullptr;
    SharedText customerName;
    SharedText customerPhone;
    SharedText note;
    // Five separately stored amounts; no derived method of Sale computes one of them from the
    // others.
    double subtotal{0};
    double lineDiscountTotal{0};
    double saleDiscount{0};
    double taxTotal{0};
    double total{0};
    SharedText userName;
    SharedText overrideApprovedBy;
    std::vector<SaleLine*> lines;
    std::vector<SaleReturn*> returns;
};

// The derived getters take two routes. itemCount() and returnStatus() go through lines, while
// sortedReturns() and returnedTotal() go through returns. A return line therefore affects the
// status only by its link to a sale line, and the returned amount only through the stored total of
// its SaleReturn.
class Sale final : public Record<Sale, SaleFields> {
    VL_RECORD(Sale)
    enum class F : uint8_t { id, number, saleDate, recordedAt, channelRaw, paymentMethodRaw, customer, customerName, customerPhone, note, subtotal, lineDiscountTotal, saleDiscount, taxTotal, total, userName, overrideApprovedBy, isSample, lines, returns };
    using Fields = SaleFields;

    VL_VALUE(QUuid, id, setId)
    VL_VALUE(QString, number, setNumber)
    VL_DATE(saleDate, setSaleDate)
    VL_DATE(recordedAt, setRecordedAt)
    VL_VALUE(QString, channelRaw, setChannelRaw)
    VL_VALUE(QString, paymentMethodRaw, setPaymentMethodRaw)
    VL_TO_ONE(Customer, customer, setCustomer)
    VL_VALUE(QString, customerName, setCustomerName)
    VL_VALUE(QString, customerPhone, setCustomerPhone)
    VL_VALUE(QString, note, setNote)
    VL_VALUE(double, subtotal, setSubtotal)
    VL_VALUE(double, lineDiscountTotal, setLineDiscountTotal)
    VL_VALUE(double, saleDiscount, setSaleDiscount)
    VL_VALUE(double, taxTotal, setTaxTotal)
    VL_VALUE(double, total, setTotal)
    VL_VALUE(QString, userName, setUserName)
    VL_VALUE(QString, overrideApprovedBy, setOverrideApprovedBy)
    VL_VALUE(bool, isSample, setIsSample)
    VL_TO_MANY(SaleLine, lines)
    VL_TO_MANY(SaleReturn, returns)

    void init(const QString& number);
    // Stored texts that name no case read as counter and cash.
    SaleChannel channel() const { return fromRaw<SaleChannel>(channelRaw(), SaleChannel::counter); }
    // Writes through the raw text setter, so the text remains the one stored value and channel()
    // has nothing else to agree with.
    void setChannel(SaleChannel c) { setChannelRaw(rawValue(c)); }
    PaymentMethod paymentMethod() const { return fromRaw<PaymentMethod>(paymentMethodRaw(), PaymentMethod::cash); }
    void setPaymentMethod(PaymentMethod m) { setPaymentMethodRaw(rawValue(m)); }
    // A sorted copy; the order of the sale's own list is left alone.
    std::vector<SaleLine*> sortedLines() const;
    // The lines' quantities added up; returns are not subtracted.
    double itemCount() const;
    // The sale counts for an earlier local day than the day it was entered.
    bool isBackdated() const;
    // The returns, earliest recordedAt first (stable).
    std::vector<SaleReturn*> sortedReturns() const;
    // The returns' totals added up, not rounded.
    double returnedTotal() const;
    // "", "Part Returned" or "Returned", by the quantity returned against the quantity sold.
    QString returnStatus() const;

    static EntitySchema describe();
};

// Product texts and the unit cost are held on the line, so showing or costing it does not require
// following variant.
struct SaleLineFields {
    QUuid id;
    Sale* sale = nullptr;
    // May hold only a row key. On loading, a variant already in memory is linked at once;
    // otherwise the key is kept as pending if the load context has a lazy slot and the variants
    // are not in memory as a type. Saving a link that was never followed writes the same key back.
    LazyLink<ProductVariant> variant;
    // An absent value is stored as NULL, which differs from a present but null UUID. Loading just
    // copies the id and looks up no record, unlike variant.
    std::optional<QUuid> productID;
    std::optional<QUuid> variantID;
    SharedText productName;
    SharedText variantLabel;
    SharedText sku;
    SharedText categoryName;
    // Fractions are possible, so sums can carry binary rounding error: 0.1 + 0.2 gives slightly
    // more than 0.3. Compare summed quantities with a tolerance, as Sale::returnStatus() does.
    double quantity{0};
    double unitPrice{0};
    double lineDiscount{0};
    double saleDiscountShare{0};
    double netAmount{0};
    double taxAmount{0};
    double lineTotal{0};
    SharedText taxComponentsRaw;
    double unitCost{0};
    // Lines with the same number, such as several left at 0, keep their list order when sorted.
    qint64 sortOrder{0};
    std::vector<SaleReturnLine*> returnLines;
};

class SaleLine final : public Record<SaleLine, SaleLineFields> {
    VL_RECORD(SaleLine)
    enum class F : uint8_t { id, sale, variant, productID, variantID, productName, variantLabel, sku, categoryName, quantity, unitPrice, lineDiscount, saleDiscountShare, netAmount, taxAmount, lineTotal, taxComponentsRaw, unitCost, sortOrder, returnLines };
    using Fields = SaleLineFields;

    VL_VALUE(QUuid, id, setId)
    VL_TO_ONE(Sale, sale, setSale)
    VL_TO_ONE(ProductVariant, variant, setVariant)
    VL_VALUE(std::optional<QUuid>, productID, setProductID)
    VL_VALUE(std::optional<QUuid>, variantID, setVariantID)
    VL_VALUE(QString, productName, setProductName)
    VL_VALUE(QString, variantLabel, setVariantLabel)
    VL_VALUE(QString, sku, setSku)
    VL_VALUE(QString, categoryName, setCategoryName)
    VL_VALUE(double, quantity, setQuantity)
    VL_VALUE(double, unitPrice, setUnitPrice)
    VL_VALUE(double, lineDiscount, setLineDiscount)
    VL_VALUE(double, saleDiscountShare, setSaleDiscountShare)
    VL_VALUE(double, netAmount, setNetAmount)
    VL_VALUE(double, taxAmount, setTaxAmount)
    VL_VALUE(double, lineTotal, setLineTotal)
    VL_VALUE(QString, taxComponentsRaw, setTaxComponentsRaw)
    VL_VALUE(double, unitCost, setUnitCost)
    VL_VALUE(qint64, sortOrder, setSortOrder)
    VL_TO_MANY(SaleReturnLine, returnLines)

    void init(qint64 sortOrder);
    // Built from the texts stored on this line, by the same helper that SaleReturnLine uses, so
    // both name an item alike.
    QString itemName() const;
    // quantity x unitCost, not rounded.
    double costTotal() const { return quantity() * unitCost(); }
    // Decodes the text again on every call; keep the result when it is needed more than once.
    std::vector<TaxComponent> taxComponents() const { return TaxComponent::decode(taxComponentsRaw()); }
    // The quantities of the line's return lines added up, not rounded.
    double quantityReturned() const;

    static EntitySchema describe();
};

struct SaleReturnFields {
    QUuid id;
    bool isSample{false};
    QString number;
    Sale* sale = nullptr;
    // Held apart from the sale pointer, so the number can be read when sale is null.
    QString saleNumber;
    ::vl::Instant recordedAt;
    SharedText reason;
    SharedText refundMethodRaw = VL_SHARED_DEFAULT("cash");
    double netTotal{0};
    double taxTotal{0};
    // A refund is a positive amount here, because Customer::totalSpent() subtracts it: a sale of
    // 80 with a return of 30 counts as 50.
    double total{0};
    SharedText userName;
    std::vector<SaleReturnLine*> lines;
};

class SaleReturn final : public Record<SaleReturn, SaleReturnFields> {
    VL_RECORD(SaleReturn)
    enum class F : uint8_t { id, number, sale, saleNumber, recordedAt, reason, refundMethodRaw, netTotal, taxTotal, total, userName, isSample, lines };
    using Fields = SaleReturnFields;

    VL_VALUE(QUuid, id, setId)
    VL_VALUE(QString, number, setNumber)
    VL_TO_ONE(Sale, sale, setSale)
    VL_VALUE(QString, saleNumber, setSaleNumber)
    VL_DATE(recordedAt, setRecordedAt)
    VL_VALUE(QString, reason, setReason)
    VL_VALUE(QString, refundMethodRaw, setRefundMethodRaw)
    VL_VALUE(double, netTotal, setNetTotal)
    VL_VALUE(double, taxTotal, setTaxTotal)
    VL_VALUE(double, total, setTotal)
    VL_VALUE(QString, userName, setUserName)
    VL_VALUE(bool, isSample, setIsSample)
    VL_TO_MANY(SaleReturnLine, lines)

    void init(const QString& number);
    // Sorted by sortOrder in a copy, ties in list order, as for Sale::sortedLines().
    std::vector<SaleReturnLine*> sortedLines() const;
    // A stored text that names no case reads as cash.
    PaymentMethod refundMethod() const { return fromRaw<PaymentMethod>(refundMethodRaw(), PaymentMethod::cash); }
    void setRefundMethod(PaymentMethod m) { setRefundMethodRaw(rawValue(m)); }

    static EntitySchema describe();
};

struct SaleReturnLineFields {
    QUuid id;
    SaleReturn* saleReturn = nullptr;
    // SaleLine::quantityReturned() finds return lines from the other end, through the sale line's
    // returnLines.
    SaleLine* saleLine = nullptr;
    std::optional<QUuid> productID;
    SharedText productName;
    SharedText variantLabel;
    SharedText sku;
    SharedText categoryName;
    double quantity{0};
    double netAmount{0};
    double taxAmount{0};
    double total{0};
    SharedText taxComponentsRaw;
    double unitCost{0};
    // Starts as true, so a line that does not go back into stock has to be marked so explicitly.
    bool restocked{true};
    qint64 sortOrder{0};
};

class SaleReturnLine final : public Record<SaleReturnLine, SaleReturnLineFields> {
    VL_RECORD(SaleReturnLine)
    enum class F : uint8_t { id, saleReturn, saleLine, productID, productName, variantLabel, sku, categoryName, quantity, netAmount, taxAmount, total, taxComponentsRaw, unitCost, restocked, sortOrder };
    using Fields = SaleReturnLineFields;

    VL_VALUE(QUuid, id, setId)
    VL_TO_ONE(SaleReturn, saleReturn, setSaleReturn)
    VL_TO_ONE(SaleLine, saleLine, setSaleLine)
    VL_VALUE(std::optional<QUuid>, productID, setProductID)
    VL_VALUE(QString, productName, setProductName)
    VL_VALUE(QString, variantLabel, setVariantLabel)
    VL_VALUE(QString, sku, setSku)
    VL_VALUE(QString, categoryName, setCategoryName)
    VL_VALUE(double, quantity, setQuantity)
    VL_VALUE(double, netAmount, setNetAmount)
    VL_VALUE(double, taxAmount, setTaxAmount)
    VL_VALUE(double, total, setTotal)
    VL_VALUE(QString, taxComponentsRaw, setTaxComponentsRaw)
    VL_VALUE(double, unitCost, setUnitCost)
    VL_VALUE(bool, restocked, setRestocked)
    VL_VALUE(qint64, sortOrder, setSortOrder)

    void init(qint64 sortOrder);
    QString itemName() const;
    std::vector<TaxComponent> taxComponents() const { return TaxComponent::decode(taxComponentsRaw()); }

    static EntitySchema describe();
};

} // namespace vl
