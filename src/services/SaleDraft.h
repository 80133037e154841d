#pragma once
// The sale being entered, as a plain value the sale sheet edits freely and hands to the SalesService;
// the items it sells beyond their stock; and the refusals of the sales checks with their sentences.
#include "models/Enums.h"
#include "utilities/AppError.h"

#include <QDateTime>
#include <QUuid>

#include <optional>
#include <vector>

namespace vl {

struct SaleDraft {
    struct Line {
        QUuid id = QUuid::createUuid();   // identity of the line within the draft
        QUuid variantID;
        double quantity = 0;
        double unitPrice = 0;             // before tax
        double lineDiscount = 0;          // money off this line
        friend bool operator==(const Line&, const Line&) = default;
    };

    QDateTime saleDate = QDateTime::currentDateTime();
    SaleChannel channel = SaleChannel::counter;
    PaymentMethod paymentMethod = PaymentMethod::cash;
    std::optional<QUuid> customerID;      // none for a walk-in sale
    QString customerName;
    QString customerPhone;
    QString note;
    double saleDiscount = 0;              // money off the whole sale, before tax
    std::vector<Line> lines;              // lines of one variant stay separate lines

    friend bool operator==(const SaleDraft&, const SaleDraft&) = default;
};

// One variant a draft sells beyond its stock, with the draft's lines of that variant added up.
struct StockShortfall {
    QUuid variantID;
    QString itemName;
    double onHand = 0;
    double wanted = 0;

    // "Kente Shirt (L): selling 5, 4 on hand"
    QString text() const;
    friend bool operator==(const StockShortfall&, const StockShortfall&) = default;
};

class SaleError : public AppError {
public:
    enum class Kind {
        badQuantity, badPrice, priceChangeNotAllowed, lineDiscountTooBig, archived, needsApproval, customerArchived,
        noLines, missingItem, saleDiscountTooBig, futureDate, approverNotAllowed, notAllowed, missingCustomer
    };

    // item is the variant's display name.
    static SaleError badQuantity(const QString& item);
    static SaleError badPrice(const QString& item);
    static SaleError priceChangeNotAllowed(const QString& item);
    static SaleError lineDiscountTooBig(const QString& item);
    static SaleError archived(const QString& item);
    static SaleError needsApproval(std::vector<StockShortfall> shortfalls);
    static SaleError customerArchived(const QString& customer);
    static SaleError noLines();
    static SaleError missingItem();
    static SaleError saleDiscountTooBig();
    static SaleError futureDate();
    static SaleError approverNotAllowed();
    static SaleError notAllowed();
    static SaleError missingCustomer();

    Kind kind() const { return kind_; }
    // The item or customer name the sentence names; empty for the cases that name none.
    const QString& name() const { return name_; }
    // The items short of stock (needsApproval only).
    const std::vector<StockShortfall>& shortfalls() const { return shortfalls_; }

    friend bool operator==(const SaleError& a, const SaleError& b) {
        return a.kind_ == b.kind_ && a.name_ == b.name_ && a.shortfalls_ == b.shortfalls_;
    }

private:
    SaleError(Kind kind, QString message, QString name = {}, std::vector<StockShortfall> shortfalls = {})
        : AppError(std::move(message)), kind_(kind), name_(std::move(name)), shortfalls_(std::move(shortfalls)) {}

    Kind kind_;
    QString name_;
    std::vector<StockShortfall> shortfalls_;
};

} // namespace vl
