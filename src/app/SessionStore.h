#pragma once
// Who is signed in, and what that person may do. Screens offer their actions by can(); the services
// check the acting user's role again, so this decides what is offered, not what the store accepts.
#include "services/Permission.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace vl {

class Store;
class User;

class SessionStore : public QObject {
    Q_OBJECT
public:
    explicit SessionStore(QObject* parent = nullptr);

    User* currentUser() const { return currentUser_; }
    // Signing in, finishing the first run, and signing out. The same user again changes nothing.
    void setCurrentUser(User* user);
    void signOut() { setCurrentUser(nullptr); }
    bool isSignedIn() const { return currentUser_ != nullptr; }

    // The role rule on the signed-in user; nobody signed in may do nothing.
    bool can(Permission permission) const;

    // Follows changes to the signed-in user's record in this store, so a change of role reaches the
    // screens at once, without signing out.
    void watch(Store* store);

signals:
    // The signed-in user was replaced (or signed out).
    void currentUserChanged();
    // The signed-in user's record changed (name, role, …) while signed in.
    void currentUserEdited();
    // What can() answers may have changed: another user, or the same user with another role.
    void permissionsChanged();

private:
    User* currentUser_ = nullptr;
    QString role_;  // the role text that can() last answered for
    QMetaObject::Connection storeConnection_;
};

} // namespace vl
