#pragma once
// The records a product looks up by name: categories, storage locations and suppliers as the product
// editor's quick-add makes them. Each write inserts or changes the record, logs one activity entry and
// saves at once; a failed save is rolled back and thrown on, so nothing is left pending.
#include "utilities/AppError.h"

#include <QString>
#include <QUuid>

namespace vl {

class Store;
class User;

enum class ListKind { category, location, supplier };

class ListError : public AppError {
public:
    // The acting user may not change this kind of list.
    static ListError notAllowed(ListKind kind);

private:
    using AppError::AppError;
};

class ListService {
public:
    explicit ListService(Store& store) : store_(store) {}

    // Adds an entry of this name and returns its id. Categories and locations need Permission::editLists,
    // suppliers Permission::editSuppliers.
    QUuid add(ListKind kind, const QString& name, const User* by);
    // Renames a category or location; false (nothing written, nothing logged) when it is gone meanwhile.
    bool rename(ListKind kind, const QUuid& id, const QString& newName, const User* by);
    // Deletes a category or location; the products using it keep their other fields. `productCount` is
    // the number of those products the user was told of. False when it is gone meanwhile.
    bool remove(ListKind kind, const QUuid& id, int productCount, const User* by);

private:
    Store& store_;
};

} // namespace vl
