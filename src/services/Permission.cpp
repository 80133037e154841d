/*
 * Answers permission checks from the exact, case-sensitive role text; a Permission value added
 * later is granted to managers unless excluded here, and to lesser roles only if named.
 */
#include "services/Permission.h"

#include "models/Models.h"

namespace vl {

bool roleCan(const QString& roleRaw, Permission p) {
    if (roleRaw == QLatin1String("admin")) return true;
    if (roleRaw == QLatin1String("manager"))
        return p != Permission::manageUsers && p != Permission::changeSettings && p != Permission::backUpAndRestore;
    return p == Permission::receiveStock || p == Permission::recordSales;
}

bool userCan(const User* user, Permission p) { return user && roleCan(user->roleRaw(), p); }

} // namespace vl
