#pragma once
// Every change to the store's logins, and the two questions that depend on secrets: who is signing in,
// and which admin or manager an approval PIN belongs to. Two safety rules hold for every edit: nobody
// changes their own access, and the store always keeps an active admin. Managing other people's
// accounts needs the manageUsers permission of the acting user; with nobody signed in, only the first
// user of an empty store can be made.
#include "models/Enums.h"
#include "utilities/AppError.h"

#include <functional>
#include <optional>

namespace vl {

class Store;
class User;

class AuthError : public AppError {
public:
    enum class Kind {
        usernameTaken, invalidCredentials, accountInactive, missingName, invalidUsername, weakPassword,
        cannotChangeOwnAccess, lastAdmin, pinFormat, pinInUse, pinNotAllowed, noApproverPin, wrongPin,
        notAllowed
    };

    static AuthError usernameTaken(const QString& username);
    static AuthError invalidCredentials();
    static AuthError accountInactive();
    static AuthError missingName();
    static AuthError invalidUsername();
    static AuthError weakPassword();
    static AuthError cannotChangeOwnAccess();
    static AuthError lastAdmin();
    static AuthError pinFormat();
    static AuthError pinInUse();
    static AuthError pinNotAllowed();
    static AuthError noApproverPin();
    static AuthError wrongPin();
    // The acting user may not manage other people's accounts (nobody signed in, or not an admin).
    static AuthError notAllowed();

    Kind kind() const { return kind_; }
    friend bool operator==(const AuthError& a, const AuthError& b) {
        return a.kind_ == b.kind_ && a.message() == b.message();
    }

private:
    AuthError(Kind kind, QString message) : AppError(std::move(message)), kind_(kind) {}
    Kind kind_;
};

class AuthService {
public:
    explicit AuthService(Store& store) : store_(store) {}

    // The user whose username (trimmed, lower-cased) and password (exactly as typed) match; logs the
    // sign-in. A wrong password gives invalidCredentials even for a switched-off account.
    User* login(const QString& username, const QString& password);
    // The same, with the password checked on a thread of its own while `meanwhile` runs on this one,
    // once the username is known: work the signed-in window needs whoever signs in, which shows
    // nothing. What it throws as an AppError is dropped (the window meets the same fault and says so);
    // the outcome, the messages and the log line are those of login() above.
    User* login(const QString& username, const QString& password, const std::function<void()>& meanwhile);

    // The active admin or manager whose approval PIN this is (trimmed before it is tried). Logs nothing.
    User* approver(const QString& pin);

    // Creates a user with a password, logs and saves. Needs manageUsers, or an empty store with nobody
    // signed in.
    User* createUser(const QString& name, const QString& username, const QString& password, UserRole role,
                     const User* by);

    // Sets a new password, logs and saves. Anyone signed in may change their own; another user's needs
    // manageUsers.
    void changePassword(User* user, const QString& password, const User* by);

    // Sets the name, role and active flag, logging the changes (an edit without changes logs nothing but
    // still saves). Signed-in users without manageUsers may only rename themselves.
    void update(User* user, const QString& name, UserRole role, bool isActive, const User* by);

    // Sets the approval PIN, or removes it when the trimmed text is empty. Anyone signed in may set their
    // own; another user's needs manageUsers.
    void setPin(const QString& pin, User* user, const User* by);

    // The form rules of a new user, in order: name, username, then the password when one is given.
    static void validate(const QString& name, const QString& username, const std::optional<QString>& password);
    // A new salt, the standard round count and the hash; not saved, not logged.
    static void setPassword(const QString& password, User* user);
    // 4 to 6 ASCII digits, nothing else (not trimmed).
    static bool isValidPin(const QString& pin);
    // A username as it is stored and looked up: trimmed and lower-cased.
    static QString storedUsername(const QString& typed);

private:
    Store& store_;
};

} // namespace vl
