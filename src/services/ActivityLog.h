#pragma once
// Every change to stored data adds one line to the activity log, in the same save as the change.
#include "models/Enums.h"

#include <QString>

namespace vl {

class Store;
class User;
class ActivityEntry;

// The name history records carry for the acting user: the user's name, or "System" with nobody signed in.
QString actingName(const User* user);

// Inserts an entry (not saved: the caller saves it with the change it describes).
ActivityEntry* logActivity(Store& store, ActivityKind kind, const QString& summary, const QString& details,
                           const User* by);

} // namespace vl
