#pragma once
// What a role may do. The screens offer actions by this rule, and the services check it again
// against the acting user, so a screen left open across a change of user cannot get past it.
#include <QString>

namespace vl {

class User;

enum class Permission : uint8_t {
    editProducts, adjustStock, receiveStock, importExportProducts, editSuppliers, editLists, viewActivity,
    manageUsers, changeSettings, backUpAndRestore, recordSales, processReturns, changePrices,
    approveBeyondStock, editCustomers, managePurchasing, openTrainingStore, reviewUnusualChanges, useAIAssistant
};
inline constexpr int kPermissionCount = 19;

// The rule on a stored role text: "admin" all, "manager" all but users, settings and backups,
// anything else (clerk or unknown text) only receiving stock and recording sales.
bool roleCan(const QString& roleRaw, Permission p);
// Nobody (nullptr) may do nothing.
bool userCan(const User* user, Permission p);

} // namespace vl
