/*
 * Turns the acting user into a name and stores that text, not the user, in a new entry added to
 * the store.
 */
#include "services/ActivityLog.h"

#include "models/Models.h"

namespace vl {

QString actingName(const User* user) { return user ? user->name() : QStringLiteral("System"); }

ActivityEntry* logActivity(Store& store, ActivityKind kind, const QString& summary, const QString& details,
                           const User* by) {
    auto* entry = store.create<ActivityEntry>(kind, summary, details, actingName(by));
    store.insert(entry);
    return entry;
}

} // namespace vl
