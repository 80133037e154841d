/*
 * Holds the signed-in user and turns changes of user or role into signals.
 */
#include "app/SessionStore.h"

#include "models/Models.h"
#include "models/Store.h"

namespace vl {

SessionStore::SessionStore(QObject* parent) : QObject(parent) {}

void SessionStore::setCurrentUser(User* user) {
    if (user == currentUser_) return;
    currentUser_ = user;
    // Stored before the signals go out, as the baseline watch() compares later roles with.
    role_ = user ? user->roleRaw() : QString();
    emit currentUserChanged();
    emit permissionsChanged();
}

bool SessionStore::can(Permission permission) const { return userCan(currentUser_, permission); }

void SessionStore::watch(Store* store) {
    // A new call replaces the earlier subscription; a null store just ends it.
    disconnect(storeConnection_);
    if (!store) return;
    storeConnection_ = connect(store, &Store::changed, this, [this](const ChangeSet& changes) {
        if (!currentUser_ || !changes.touches(Entity::User)) return;
        // A rollback counts even when the user is not listed.
        if (!changes.records.contains(currentUser_) && !changes.rolledBack) return;
        emit currentUserEdited();
        const QString role = currentUser_->roleRaw();
        if (role != role_) {
            role_ = role;
            emit permissionsChanged();
        }
    });
}

} // namespace vl
