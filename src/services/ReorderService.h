#pragma once
// The reorder list: for every active variant a suggested quantity from the last 28 days of sales, the
// supplier's lead time, the days of cover, the target stock and what is already on order; the user's
// approvals of those quantities; and the draft orders, one per supplier, made from the approvals.
//
// Computing rows only reads the store and caches nothing: every call reads the records afresh.
#include "services/PurchaseOrderService.h"
#include "services/ReorderCalculator.h"
#include "utilities/AppError.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

namespace vl {

class AppSettings;

class ProductVariant;
class PurchaseOrder;
class ReorderApproval;
class Store;
class User;

class ReorderError : public AppError {
public:
    enum class Kind { negativeQuantity, nothingApproved, notAllowed };

    static ReorderError negativeQuantity();
    static ReorderError nothingApproved();
    // Nobody, or a clerk, is acting.
    static ReorderError notAllowed();

    Kind kind() const { return kind_; }
    friend bool operator==(const ReorderError& a, const ReorderError& b) {
        return a.kind_ == b.kind_ && a.message() == b.message();
    }

private:
    ReorderError(Kind kind, QString message) : AppError(std::move(message)), kind_(kind) {}
    Kind kind_;
};

class ReorderService {
public:
    // One line of the reorder list.
    struct Row {
        ProductVariant* variant = nullptr;
        QString supplierName;                 // "" without a supplier
        std::optional<QUuid> supplierID;      // absent without a supplier
        double onHand = 0;
        double onOrder = 0;
        double soldLast28 = 0;
        double soldLast7 = 0;
        ReorderCalculator::Result result;
        ReorderApproval* approval = nullptr;  // the variant's approval, when there is one
        double unitCost = 0;                  // the product's cost price, before tax

        // The variant's id.
        QUuid id() const;
        // "Automatic", or "Approved by " and the approver.
        QString status() const;
    };

    // Net units sold per variant id: (in the 28-day window, in its last 7 days).
    using SoldQuantities = QHash<QUuid, std::pair<double, double>>;

    explicit ReorderService(Store& store) : store_(store), orders_(store) {}
    Store& store() const { return store_; }

    // The list: every active variant that needs ordering or carries an approval, by supplier (those
    // without one last), then item. Never fails: what cannot be read counts as nothing.
    std::vector<Row> rows(int daysOfCover, const QDateTime& now) const;
    // Sales dated from the start of the day 27 days before now's day up to now itself, returns taken off
    // each line (never below 0); the second figure counts the sales from 6 days before now's day on.
    // From the store's grouped sums of the window's sale lines, without reading them, and the lines of
    // the window's returns; read from every line of the window where the sums cannot tell (a line whose
    // variant is gone, a return recorded before the window against a sale dated in it).
    SoldQuantities soldQuantities(const QDateTime& now) const;
    // The figures from the sums alone; none where they cannot tell.
    std::optional<SoldQuantities> soldQuantitiesFromSums(const QDateTime& now) const;
    // The same figures read from every sale of the window, its lines and their returns.
    SoldQuantities soldQuantitiesByReading(const QDateTime& now) const;
    // Per variant id, what is still to come on every order that is not received, cancelled or closed short.
    QHash<QUuid, double> quantitiesOnOrder() const;

    // Approves the row at quantity (none: its approval's quantity, or else the suggestion); an AI reason,
    // even "", marks the approval as the AI's.
    void approve(const Row& row, std::optional<double> quantity, const std::optional<QString>& aiReason,
                 const User* by, const QDateTime& now);
    // Approves every automatic row with a positive suggestion at that suggestion; the number approved.
    int approveAll(const std::vector<Row>& rows, const User* by, const QDateTime& now);
    // Makes an approved row automatic again.
    void reset(const Row& row, const User* by);
    // One draft order per supplier from the approved rows with a positive quantity, numbered one after
    // the other; every approval of a listed row is deleted. The orders in creation order.
    std::vector<PurchaseOrder*> createPurchaseOrders(int daysOfCover, const User* by, const QDateTime& now);
    // The shop-wide days of cover (kept within 0 to 180) in the settings record; logs nothing.
    void setDaysOfCover(AppSettings* settings, int days, const User* by);

private:
    // Without `everyVariant`, a variant whose lines in the window all have no quantity may be left out
    // (it reads as nothing sold, as it is): what the list needs, one query less.
    std::optional<SoldQuantities> soldFromSums(const QDateTime& now, bool everyVariant) const;
    SoldQuantities soldFigures(const QDateTime& now, bool everyVariant) const;

    Store& store_;
    PurchaseOrderService orders_;   // for the numbering, on the same store
};

} // namespace vl
