#pragma once
// Sales and returns on the store's one context. While a sale is entered the service prices the draft,
// spreads its tax, lists what it sells beyond stock and checks it; recording writes the sale, its
// lines, one sale movement per line and its activity entries in one save. A return refunds each item
// its share of what was paid on its sale line and puts undamaged goods back into stock. Anything that
// fails after the checks rolls the whole context back and is thrown on.
#include "services/SaleCalculator.h"
#include "services/SaleDraft.h"

#include <QDateTime>
#include <QUuid>

#include <optional>
#include <vector>

namespace vl {

class Product;
class ProductVariant;
class Sale;
class SaleLine;
class SaleReturn;
class Store;
class User;

// One line of a return request: units of one sale line that came back.
struct ReturnRequestLine {
    QUuid saleLineID;
    double quantity = 0;     // not above 0: nothing of this line comes back
    bool damaged = false;    // damaged goods do not go back into stock
    friend bool operator==(const ReturnRequestLine&, const ReturnRequestLine&) = default;
};

class ReturnError : public AppError {
public:
    enum class Kind { tooMany, nothingToReturn, reasonRequired, notAllowed };

    // returnable is what can still be returned of the line (never below 0).
    static ReturnError tooMany(const QString& item, double returnable);
    static ReturnError nothingToReturn();
    static ReturnError reasonRequired();
    static ReturnError notAllowed();

    Kind kind() const { return kind_; }
    const QString& item() const { return item_; }
    double returnable() const { return returnable_; }

    friend bool operator==(const ReturnError& a, const ReturnError& b) {
        return a.kind_ == b.kind_ && a.item_ == b.item_ && a.returnable_ == b.returnable_;
    }

private:
    ReturnError(Kind kind, QString message, QString item = {}, double returnable = 0)
        : AppError(std::move(message)), kind_(kind), item_(std::move(item)), returnable_(returnable) {}

    Kind kind_;
    QString item_;
    double returnable_;
};

class SalesService {
public:
    explicit SalesService(Store& store) : store_(store) {}

    Store& store() const { return store_; }

    // ---- while a sale is entered ----

    // The variant with this id; null when there is none or the store cannot be read.
    ProductVariant* variant(const QUuid& id) const;
    // The taxes of the product's group above 0%, in the group's order; none without product or group.
    static std::vector<TaxComponent> components(const Product* product);
    SaleCalculator::Totals totals(const SaleDraft& draft) const;
    // The draft's tax per tax label, in cents that add up to its tax total.
    std::vector<SaleCalculator::TaxPiece> taxBreakdown(const SaleDraft& draft) const;
    // The variants the draft sells beyond their stock, in order of first appearance.
    std::vector<StockShortfall> shortfalls(const SaleDraft& draft) const;
    // The moment a sale dated on date's day is stored with: now itself for today, else that day at
    // now's time of day.
    static QDateTime saleDate(const QDateTime& date, const QDateTime& now);
    // One more unit of the variant: on its first line at the current retail price without discount, or
    // on a new line.
    void add(const ProductVariant& variant, SaleDraft& draft) const;
    // Throws the first SaleError the draft meets for this user and approver; changes nothing.
    void validate(const SaleDraft& draft, const User* by, const User* approvedBy, const QDateTime& now) const;

    // ---- recording ----

    // Checks, records and saves the sale; returns it saved. Throws SaleError for a refused draft, or the
    // store's error after rolling everything back.
    Sale* record(const SaleDraft& draft, const User* by, const User* approvedBy, const QDateTime& now);
    // prefix "-" yyyyMMdd "-" counter of at least four digits, counted per prefix ("S" sales, "R"
    // returns) and day of now; the counter follows the largest stored for that day.
    QString nextNumber(const QString& prefix, const QDateTime& now) const;

    // ---- returns ----

    // The rules a return sheet previews with, so the sheet and processReturn cannot disagree.
    // What of the line can still come back: sold less returned, 0 once that is within the
    // tolerance of nothing.
    static double returnable(const SaleLine& line);
    // What `quantity` more units of the line refund, net and tax, given the line's earlier returns:
    // a share of what was paid, rounded to cents, and exactly what is left for the return that
    // completes the line. Never past zero.
    struct LineRefund {
        double net = 0;
        double tax = 0;
    };
    static LineRefund refundFor(const SaleLine& line, double quantity);

    // Records goods brought back against the sale and saves; returns the saved return. Throws
    // ReturnError for a refused request, or the store's error after rolling everything back.
    SaleReturn* processReturn(Sale& sale, const std::vector<ReturnRequestLine>& lines, const QString& reason,
                              PaymentMethod refundMethod, const User* by, const QDateTime& now);

private:
    // The largest counter stored under one day's stem of sale or of return numbers, as last read, and
    // the store's generation of that record type then. Finding it means reading every sale, so it is
    // remembered until the sales (or returns) change in any way other than by this service's own save.
    struct CounterMemo {
        QString stem;
        quint64 generation = 0;
        std::optional<qint64> largest;
        bool valid = false;
    };
    struct Number {
        QString stem;
        qint64 counter = 1;
        QString text() const;
    };
    Number takeNumber(const QString& prefix, const QDateTime& now) const;
    void rememberNumber(const QString& prefix, const Number& used);
    CounterMemo* memoFor(const QString& prefix) const;

    Store& store_;
    mutable CounterMemo saleCounters_;
    mutable CounterMemo returnCounters_;
};

} // namespace vl
