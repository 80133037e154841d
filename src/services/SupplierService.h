#pragma once
// The suppliers' own writes, as their screen makes them: add by name, save the contact details and lead
// time, archive or restore, and delete one that no product names. Each checks the acting user's
// editSuppliers right when it runs, logs one activity entry and saves at once; a failed save is rolled
// back and thrown on, so nothing is left pending.
#include "utilities/AppError.h"

#include <QString>

namespace vl {

class Store;
class Supplier;
class User;

// What the supplier editor hands over; the texts as typed.
struct SupplierEdit {
    QString name;
    QString contactName;
    QString phone;
    QString email;
    QString address;
    QString notes;
    qint64 leadTimeDays = 7;
};

class SupplierError : public AppError {
public:
    static SupplierError missingName();
    static SupplierError duplicateName(const QString& name);
    static SupplierError badEmail();
    static SupplierError notAllowed();
    static SupplierError hasProducts();

private:
    using AppError::AppError;
};

class SupplierService {
public:
    explicit SupplierService(Store& store) : store_(store) {}

    // A new supplier of this name (taken as given: the name sheet trims it and refuses a taken one).
    Supplier* add(const QString& name, const User* by);
    // The checks in order: a name, no other supplier of that name ignoring case (archived ones count, the
    // supplier's own name in another case does not), then an e-mail with "@" and "." when one is given.
    void validate(const Supplier* supplier, const SupplierEdit& edit);
    // Writes the edit: every text trimmed but the notes, which are kept exactly as typed.
    void save(Supplier* supplier, const SupplierEdit& edit, const User* by);
    // Sets the archive flag; nothing else of the supplier changes and its products keep it.
    void setArchived(Supplier* supplier, bool archived, const User* by);
    // Deletes a supplier that no product names, archived products included; its purchase orders keep
    // their copied supplier name.
    void remove(Supplier* supplier, const User* by);

private:
    Store& store_;
};

} // namespace vl
