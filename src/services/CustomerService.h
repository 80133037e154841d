#pragma once
// The shop's customers: listing, looking up, suggesting while a sale is typed, checking and saving
// edits, archiving, deleting customers who never bought anything, and rows for the CSV export.
// Phone numbers are compared through a digits-only key, so local and international forms of one
// number are recognised as the same.
// Anyone signed in may add a customer; editing, archiving, restoring and deleting need an admin or
// manager (the editCustomers permission).
#include "utilities/AppError.h"

#include <QCollator>
#include <QHash>
#include <QStringList>
#include <QUuid>

#include <array>
#include <optional>
#include <vector>

namespace vl {

class Store;
class User;
class Customer;

// The editable copy of a customer.
struct CustomerDraft {
    std::optional<QUuid> customerID;   // absent for a new customer
    QString name;
    QString phone;
    QString email;
    QString address;
    QString notes;

    CustomerDraft() = default;
    explicit CustomerDraft(const Customer* customer);
    friend bool operator==(const CustomerDraft&, const CustomerDraft&) = default;
};

class CustomerError : public AppError {
public:
    enum class Kind { phoneInUse, hasSales, missingName, badEmail, notAllowed };

    static CustomerError phoneInUse(const QString& otherName);
    static CustomerError hasSales(qint64 count);
    static CustomerError missingName();
    static CustomerError badEmail();
    static CustomerError notAllowed();

    Kind kind() const { return kind_; }
    friend bool operator==(const CustomerError& a, const CustomerError& b) {
        return a.kind_ == b.kind_ && a.message() == b.message();
    }

private:
    CustomerError(Kind kind, QString message) : AppError(std::move(message)), kind_(kind) {}
    Kind kind_;
};

class CustomerService {
public:
    explicit CustomerService(Store& store);

    // Every customer, archived and sample ones included, by name as a person sorts them; empty when the
    // store cannot be read.
    std::vector<Customer*> all();
    // The customer with this id, or nullptr.
    Customer* customer(const QUuid& id);
    // Active customers whose name contains the typed text (ignoring case), or whose phone key contains
    // the text's phone key when that key has more than 2 digits; at most limit of them, in name order.
    std::vector<Customer*> matches(const QString& text, int limit);
    // Reads the customers and makes the keys matches() compares, so the first keystroke only
    // compares (the sale sheet asks once it is on screen).
    void prepareMatching() { entries(); }

    // The form rules and the phone's uniqueness, in that order: name, phone, e-mail.
    void validate(const CustomerDraft& draft);
    // Creates or updates the customer, logs and saves.
    Customer* save(const CustomerDraft& draft, const User* by);
    // Archives or restores, logs and saves (also when the flag already had that value).
    void setArchived(Customer* customer, bool archived, const User* by);
    // Deletes a customer without sales, logs and saves.
    void deleteCustomer(Customer* customer, const User* by);

    // What the customers list shows of each customer's sales: how many, and the total spent (each
    // sale's total less its returns, rounded to cents once at the end).
    struct Figures {
        qint64 saleCount = 0;
        double totalSpent = 0;
        friend bool operator==(const Figures&, const Figures&) = default;
    };
    // The figures of every customer who has sales, worked out together (a customer without sales is
    // not in it), so a list of thousands of customers does not read each one's sales on its own.
    static QHash<const Customer*, Figures> figuresOfAll(Store& store);
    // The same, kept until the store's customers, sales or returns change, so a screen opened again
    // or redrawn does not count every sale again.
    const QHash<const Customer*, Figures>& figures();
    // Starts the store's reading for figures() while the caller does other work (a screen reading
    // its customers); nothing when the kept figures are still good.
    void prepareFigures();

    // One row of ten texts per customer: name, phone, e-mail, address, notes, number of sales, total spent
    // ("0.00"), last purchase and creation date (yyyy-MM-dd, UTC; the first empty without sales), and
    // "Archived" or "Active".
    static std::vector<QStringList> exportRows(const std::vector<Customer*>& customers);
    // The digits of a phone number (any script), without a leading 233 country code (only on numbers
    // longer than 9 digits) and then without leading zeros.
    static QString phoneKey(const QString& phone);

private:
    struct Keys;
    struct Entry {
        Customer* customer;
        const Keys* keys;
    };
    // The search and sort keys of one customer, kept while its name and phone stay as they were.
    struct Keys {
        QString name;
        QString phone;
        QString lowerName;
        QString phoneKey;
        QCollatorSortKey sortKey;
    };
    // The customers in name order with their search keys. Rebuilt when the store's generation of
    // customers moves, reusing the keys of every customer whose name and phone did not change, so a
    // keystroke after an edit re-sorts instead of recomputing 20,000 collation keys.
    const std::vector<Entry>& entries();

    Store& store_;
    QCollator collator_;
    std::vector<Entry> entries_;
    std::vector<std::optional<Keys>> keysByPk_;   // by the customer's row key
    quint64 entriesGeneration_ = 0;
    bool entriesValid_ = false;
    std::array<quint64, 3> figuresGenerations() const;
    QHash<const Customer*, Figures> figures_;
    std::optional<std::array<quint64, 3>> figuresAt_;
};

} // namespace vl
