#pragma once
// Purchase orders from draft to receipt: running "PO-" numbers, lines, details, marking as ordered,
// receiving deliveries into stock at weighted-average cost, closing short, cancelling and deleting;
// and the order's printable content, its message to the supplier and its CSV cells.
//
// Every change checks its preconditions first and throws a PurchaseOrderError before anything is
// touched; then it changes the records, logs what it did and saves. A failing save rolls the whole
// store back (unsaved changes made elsewhere included) and is thrown on unchanged.
#include "services/ReceiptDocument.h"
#include "utilities/AppError.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <optional>
#include <vector>

namespace vl {

class AppSettings;
class ProductVariant;
class PurchaseOrder;
class PurchaseOrderLine;
class StockMovement;
class Store;
class Supplier;
class User;

class PurchaseOrderError : public AppError {
public:
    enum class Kind {
        notEditable, itemArchived, itemMissing, notReceivable, noLines, noSupplier, badQuantity, negativeCost,
        nothingArrived, cannotCancel, cannotCloseShort, cannotDelete, notAllowed
    };

    static PurchaseOrderError notEditable(const QString& statusTitle);
    static PurchaseOrderError itemArchived(const QString& itemName);
    static PurchaseOrderError itemMissing(const QString& itemName);
    static PurchaseOrderError notReceivable(const QString& statusTitle);
    static PurchaseOrderError noLines();
    static PurchaseOrderError noSupplier();
    static PurchaseOrderError badQuantity();
    static PurchaseOrderError negativeCost();
    static PurchaseOrderError nothingArrived();
    static PurchaseOrderError cannotCancel();
    static PurchaseOrderError cannotCloseShort();
    static PurchaseOrderError cannotDelete();
    // The acting user may not receive deliveries (nobody signed in) or change orders (nobody, or a
    // clerk). The text is the sentence.
    static PurchaseOrderError notAllowedToReceive();
    static PurchaseOrderError notAllowedToManage();

    Kind kind() const { return kind_; }
    // The status title or item name the error carries; "" for the others.
    const QString& text() const { return text_; }

    friend bool operator==(const PurchaseOrderError& a, const PurchaseOrderError& b) {
        return a.kind_ == b.kind_ && a.text_ == b.text_ && a.message() == b.message();
    }

private:
    PurchaseOrderError(Kind kind, QString message, QString text = {})
        : AppError(std::move(message)), kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    QString text_;
};

class PurchaseOrderService {
public:
    // What arrived for one order line in one delivery.
    struct ReceiptLine {
        QUuid lineID;          // the PurchaseOrderLine's id
        double quantity = 0;   // units that arrived
        double unitCost = 0;   // cedis per unit before tax, for this delivery
        friend bool operator==(const ReceiptLine&, const ReceiptLine&) = default;
    };

    explicit PurchaseOrderService(Store& store) : store_(store) {}
    Store& store() const { return store_; }

    // ---- numbering and the life cycle ----

    // The running number the next order gets: one more than the largest in use, 1 when none. Open to
    // everyone (the sample shop numbers its orders with it). A store that cannot be read throws.
    qint64 nextNumberValue() const;
    // "PO-" and the number with at least four digits: 7 gives "PO-0007", 12345 "PO-12345".
    static QString numberText(qint64 value);

    PurchaseOrder* create(Supplier* supplier, const User* by, const QDateTime& now);
    // Throws notEditable unless the order is a draft or ordered with nothing received.
    void checkEditable(const PurchaseOrder& order) const;
    // Adds the variant, or more of it to the order's first line of it (whose cost then stays). No unit
    // cost takes the product's cost price. Returns the line that holds the item.
    PurchaseOrderLine* addLine(PurchaseOrder* order, ProductVariant* variant, double quantity,
                               std::optional<double> unitCost, const User* by);
    // A line that belongs to no order is left alone.
    void updateLine(PurchaseOrderLine* line, double quantity, double unitCost, const User* by);
    void removeLine(PurchaseOrderLine* line, const User* by);
    // The supplier can only change while the order may be edited; the needed-by date and the notes
    // (trimmed) change in every status.
    void saveDetails(PurchaseOrder* order, Supplier* supplier, const std::optional<QDateTime>& expectedDate,
                     const QString& notes, const User* by);
    // A draft with lines and a supplier name becomes ordered; an empty needed-by date becomes the start
    // of today plus the supplier's lead time (7 days without a supplier record).
    void markOrdered(PurchaseOrder* order, const User* by, const QDateTime& now);
    void closeShort(PurchaseOrder* order, const User* by, const QDateTime& now);
    void cancel(PurchaseOrder* order, const User* by, const QDateTime& now);
    // A draft, or a cancelled order with nothing received; its lines go with it.
    void deleteOrder(PurchaseOrder* order, const User* by);

    // ---- receiving ----

    // Books one delivery: stock rises with a received movement per line that arrived, each product's
    // cost price moves to the weighted average (4 decimals), the lines' received totals grow, and the
    // order becomes partially received or received. Lines naming no line of this order are ignored.
    void receive(PurchaseOrder* order, const std::vector<ReceiptLine>& lines, const QString& note, const User* by,
                 const QDateTime& now);
    // The cost price after quantity units at unitCost join onHand units (a negative stock counts as
    // none) at cost: the weighted average to 4 decimals, halves away from zero; cost itself when
    // nothing would be on hand. Receiving applies it line by line; the receive sheet previews with it.
    static double averagedCost(double cost, double onHand, double quantity, double unitCost);
    // The deliveries received against the order, oldest first: the received movements whose reference
    // is its number exactly. Kept until movements, orders or their lines change.
    std::vector<StockMovement*> deliveries(const PurchaseOrder& order);

    // ---- documents (read only, never throw) ----

    ReceiptDocument document(const PurchaseOrder& order, const AppSettings* settings) const;
    // The order as plain text for the supplier, lines joined by "\n", no line feed at the end.
    QString messageText(const PurchaseOrder& order, const AppSettings* settings) const;
    // Eleven cells per order, in the given order: number, supplier, status, created, ordered, needed by
    // (days as yyyy-MM-dd), line count, ordered and received value (two decimals), overdue and
    // from-reorder-list ("Yes" or "").
    QList<QStringList> exportRows(const std::vector<PurchaseOrder*>& orders, const QDateTime& now) const;

private:
    void checkManage(const User* by) const;
    std::vector<StockMovement*> findDeliveries(const PurchaseOrder& order);

    Store& store_;
    std::array<quint64, 3> deliveriesKey_{};
    QHash<const PurchaseOrder*, std::vector<StockMovement*>> deliveries_;
};

} // namespace vl
