/*
 * Checks passwords and approval PINs against salted hashes and carries out the edits to user
 * accounts. The editing methods first settle whether the acting user may do it, then check the
 * input, and only then change records inside saveOrRollBack, so a refused edit leaves the account
 * as it was. Usernames go through storedUsername both when they are stored and when they are
 * looked up, which is what makes signing in ignore case and outer spaces. A PIN comes with no
 * username, so approver tries it against each eligible holder, and setPin keeps PINs distinct so
 * that the first match is the only one.
 */
#include "services/AuthService.h"

#include "models/Models.h"
#include "services/ActivityLog.h"
#include "services/Permission.h"
#include "services/Saving.h"
#include "utilities/PasswordHasher.h"
#include "utilities/TextRules.h"

#include <future>
#include <system_error>

namespace vl {

namespace {

const QString kAdmin = QStringLiteral("admin");
const QString kManager = QStringLiteral("manager");

// Goes by the stored role text, so only these two exact spellings may approve. The user must not
// be null.
bool mayApprove(const User* user) { return user->roleRaw() == kAdmin || user->roleRaw() == kManager; }

// False when either side is null, so having nobody signed in does not count as owning the account.
// Ids are compared, not pointers.
bool sameUser(const User* a, const User* b) { return a && b && a->id() == b->id(); }

bool canManageUsers(const User* by) { return userCan(by, Permission::manageUsers); }

// Another user's account may be changed only by someone who manages users; one's own as the rule allows.
void requireOwnOrManager(const User* user, const User* by) {
    if (!by) throw AuthError::notAllowed();
    if (!sameUser(user, by) && !canManageUsers(by)) throw AuthError::notAllowed();
}

} // namespace

// MARK: - Errors

AuthError AuthError::usernameTaken(const QString& username) {
    return {Kind::usernameTaken,
            QStringLiteral("The username \"%1\" is already taken. Choose another.").arg(username)};
}
// login gives this same error for an unknown username and for a wrong password, so the message
// does not tell which of the two was wrong.
AuthError AuthError::invalidCredentials() {
    return {Kind::invalidCredentials, QStringLiteral("Incorrect username or password.")};
}
AuthError AuthError::accountInactive() {
    return {Kind::accountInactive,
            QStringLiteral("This account has been switched off. Ask an admin to turn it back on.")};
}
AuthError AuthError::missingName() { return {Kind::missingName, QStringLiteral("Enter the person's name.")}; }
AuthError AuthError::invalidUsername() {
    return {Kind::invalidUsername,
            QStringLiteral("A username is letters, numbers, dots, dashes or underscores, with no spaces.")};
}
AuthError AuthError::weakPassword() {
    return {Kind::weakPassword, QStringLiteral("A password needs at least 6 characters.")};
}
AuthError AuthError::cannotChangeOwnAccess() {
    return {Kind::cannotChangeOwnAccess,
            QStringLiteral("You can't switch off or demote the account you're signed in with. "
                           "Sign in as another admin to do it.")};
}
AuthError AuthError::lastAdmin() {
    return {Kind::lastAdmin,
            QStringLiteral("This is the only active admin. Make someone else an admin first, "
                           "so the store is never locked out.")};
}
AuthError AuthError::pinFormat() { return {Kind::pinFormat, QStringLiteral("A PIN is 4 to 6 digits.")}; }
AuthError AuthError::pinInUse() {
    return {Kind::pinInUse,
            QStringLiteral("Someone else already uses that PIN. Choose another, so the app always knows who approved.")};
}
AuthError AuthError::pinNotAllowed() {
    return {Kind::pinNotAllowed, QStringLiteral("Only admins and managers approve, so only they have a PIN.")};
}
AuthError AuthError::noApproverPin() {
    return {Kind::noApproverPin,
            QStringLiteral("No admin or manager has an approval PIN yet. An admin can set one in Users → Set PIN.")};
}
AuthError AuthError::wrongPin() {
    return {Kind::wrongPin, QStringLiteral("That PIN doesn't belong to an active admin or manager.")};
}
AuthError AuthError::notAllowed() {
    return {Kind::notAllowed,
            QStringLiteral("Only a signed-in admin can add users or change their access, passwords and PINs.")};
}

// MARK: - Form rules

QString AuthService::storedUsername(const QString& typed) { return TextRules::trimmed(typed).toLower(); }

// A password of std::nullopt skips the last rule, for forms that don't set one. Name and username
// are judged trimmed, as createUser stores them, while the password is counted as typed because
// login checks it untrimmed too.
void AuthService::validate(const QString& name, const QString& username, const std::optional<QString>& password) {
    if (TextRules::trimmed(name).isEmpty()) throw AuthError::missingName();
    const QString user = TextRules::trimmed(username);
    if (user.isEmpty()) throw AuthError::invalidUsername();
    if (!TextRules::isAlphanumericOr(user, u"._-")) throw AuthError::invalidUsername();
    if (password && TextRules::characterCount(*password) < 6) throw AuthError::weakPassword();
}

// The hash is made and checked before the first setter runs, so a failure leaves the old password
// working. Salt, round count and hash belong together: login verifies with the three values stored
// on the user, so replacing one without the others would make the password fail.
void AuthService::setPassword(const QString& password, User* user) {
    const QString salt = PasswordHasher::makeSalt();
    const QString hash = PasswordHasher::hash(password, salt, PasswordHasher::passwordIterations);
    // An empty hash would lock the user out while reporting success.
    if (hash.isEmpty()) throw AppError(QStringLiteral("The password couldn't be stored. Try again."));
    user->setPasswordSalt(salt);
    // Stored per user, so a later change of the constant leaves existing passwords verifiable with
    // the count they were made with.
    user->setPasswordIterations(PasswordHasher::passwordIterations);
    user->setPasswordHash(hash);
}

// The PIN stays text, so leading zeros count: "0421" is valid, "421" is too short. The range test
// admits ASCII digits only, where QChar::isDigit would also accept the digits of other scripts.
bool AuthService::isValidPin(const QString& pin) {
    if (pin.size() < 4 || pin.size() > 6) return false;
    for (QChar c : pin)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// MARK: - Signing in and approving

User* AuthService::login(const QString& username, const QString& password) { return login(username, password, {}); }

User* AuthService::login(const QString& username, const QString& password, const std::function<void()>& meanwhile) {
    using Q = Filter<User>;
    User* user = store_.first<User>(Q::eq(User::F::username, storedUsername(username)));
    if (!user) throw AuthError::invalidCredentials();
    // The check works on copies of the texts only, so it may run beside the store's thread.
    auto check = [password, salt = user->passwordSalt(), rounds = user->passwordIterations(),
                  stored = user->passwordHash()] { return PasswordHasher::verify(password, salt, rounds, stored); };
    // Without `meanwhile` the check simply runs here. With it, the check starts on its own thread
    // first, `meanwhile` runs on this one, and get() then waits for the result. If no thread could
    // be started, `checked` has no state, valid() is false and the check runs after `meanwhile`.
    bool verified = false;
    if (meanwhile) {
        std::future<bool> checked;
        try {
            checked = std::async(std::launch::async, check);
        } catch (const std::system_error&) {
            // No thread to be had: the check runs here, after the other work.
        }
        // Only an AppError is dropped. Anything else leaves login, and the future from std::async
        // waits for its thread as it is destroyed.
        try {
            meanwhile();
        } catch (const AppError&) {
        }
        verified = checked.valid() ? checked.get() : check();
    } else {
        verified = check();
    }
    if (!verified) throw AuthError::invalidCredentials();
    // Tested after the password, so only someone who knows it learns that the account is switched
    // off.
    if (!user->isActive()) throw AuthError::accountInactive();

    logActivity(store_, ActivityKind::signIn, user->name() + QStringLiteral(" signed in"), QString(), user);
    try {
        // Nothing reports this line as saved, and the window waits for the sign-in: its commit does
        // not wait for the disk (the log is synced right after on a thread of its own).
        store_.saveActivityEntriesUnsynced();
    } catch (const StoreError&) {
        // Signing in does not depend on the log line: it stays pending and goes with the next save.
    }
    return user;
}

// Collecting the candidates first separates two failures: nobody holds a usable PIN, or the typed
// one matches none of them. A holder who was demoted or switched off keeps the stored PIN, since
// update does not clear it, but is filtered out here.
User* AuthService::approver(const QString& pin) {
    std::vector<User*> candidates;
    for (User* u : store_.fetch<User>())
        if (u->isActive() && mayApprove(u) && u->hasPin()) candidates.push_back(u);
    if (candidates.empty()) throw AuthError::noApproverPin();

    // Each hash has its own salt, so the PIN can't be hashed once and looked up; it is verified
    // per candidate. Users store no round count for PINs, so this must be the same constant that
    // setPin hashes with.
    const QString typed = TextRules::trimmed(pin);
    for (User* u : candidates)
        if (PasswordHasher::verify(typed, u->pinSalt(), PasswordHasher::pinIterations, u->pinHash())) return u;
    throw AuthError::wrongPin();
}

// MARK: - Editing users

User* AuthService::createUser(const QString& name, const QString& username, const QString& password,
                              UserRole role, const User* by) {
    // The first user is the one exception: with `by` null and no users stored, the test passes. A
    // signed-in user without the right is refused even then, and with one user stored a null `by`
    // is refused too.
    if (!canManageUsers(by) && (by || store_.count<User>() > 0)) throw AuthError::notAllowed();
    validate(name, username, password);

    // Compared in stored form, so typing "Anna " collides with an existing "anna". Switched-off
    // users count as well, because login looks a user up by username alone.
    const QString stored = storedUsername(username);
    for (const User* u : store_.fetch<User>())
        if (u->username() == stored) throw AuthError::usernameTaken(stored);

    User* user = nullptr;
    saveOrRollBack(store_, [&] {
        user = store_.create<User>(TextRules::trimmed(name), stored, role);
        setPassword(password, user);
        store_.insert(user);
        logActivity(store_, ActivityKind::user,
                    QStringLiteral("Added user %1 (%2)").arg(user->name(), title(role)), QString(), by);
    });
    return user;
}

void AuthService::changePassword(User* user, const QString& password, const User* by) {
    requireOwnOrManager(user, by);
    if (TextRules::characterCount(password) < 6) throw AuthError::weakPassword();
    saveOrRollBack(store_, [&] {
        setPassword(password, user);
        logActivity(store_, ActivityKind::user, QStringLiteral("Changed the password for ") + user->name(),
                    QString(), by);
    });
}

// The checks run in a fixed order that decides which error is seen: the right to edit, the name,
// one's own access, then the last admin. The old role is read up front because the log text needs
// it after the checks.
void AuthService::update(User* user, const QString& name, UserRole role, bool isActive, const User* by) {
    const UserRole oldRole = user->role();
    const bool ownAccount = sameUser(user, by);
    // Without manageUsers, the only edit left is renaming oneself.
    if (!canManageUsers(by) && !(ownAccount && role == oldRole && isActive == user->isActive()))
        throw AuthError::notAllowed();

    const QString newName = TextRules::trimmed(name);
    if (newName.isEmpty()) throw AuthError::missingName();
    if (ownAccount && (role != oldRole || !isActive)) throw AuthError::cannotChangeOwnAccess();

    // Only an edit that takes an active admin away needs the count. The user being edited is still
    // included in it, so 2 active admins allow the change and leave 1, while a count of 1 would
    // leave none.
    const bool staysActiveAdmin = role == UserRole::admin && isActive;
    if (user->roleRaw() == kAdmin && user->isActive() && !staysActiveAdmin) {
        int activeAdmins = 0;
        for (const User* u : store_.fetch<User>())
            if (u->roleRaw() == kAdmin && u->isActive()) ++activeAdmins;
        if (activeAdmins < 2) throw AuthError::lastAdmin();
    }

    // Built before the setters run, since it compares the stored values with the new ones.
    // Afterwards they would be equal and nothing would be logged.
    QStringList changes;
    if (user->name() != newName) changes << QStringLiteral("name");
    if (oldRole != role) changes << QStringLiteral("role %1 → %2").arg(title(oldRole), title(role));
    if (user->isActive() != isActive) changes << (isActive ? QStringLiteral("switched on") : QStringLiteral("switched off"));

    saveOrRollBack(store_, [&] {
        user->setName(newName);
        user->setRole(role);
        user->setIsActive(isActive);
        if (!changes.isEmpty())
            logActivity(store_, ActivityKind::user, QStringLiteral("Updated user ") + newName,
                        changes.join(QStringLiteral(", ")), by);
    });
}

// Removal comes before the role check, so the PIN of someone who has been demoted can still be
// cleared, while setting one needs a role that approves.
void AuthService::setPin(const QString& pin, User* user, const User* by) {
    requireOwnOrManager(user, by);
    const QString typed = TextRules::trimmed(pin);
    if (typed.isEmpty()) {
        saveOrRollBack(store_, [&] {
            user->setPinHash(QString());
            user->setPinSalt(QString());
            logActivity(store_, ActivityKind::user, QStringLiteral("Removed the approval PIN for ") + user->name(),
                        QString(), by);
        });
        return;
    }
    if (!mayApprove(user)) throw AuthError::pinNotAllowed();
    if (!isValidPin(typed)) throw AuthError::pinFormat();

    // Every other holder counts, switched off or demoted ones included, so a PIN always names one person.
    for (const User* other : store_.fetch<User>()) {
        // The user's own record is skipped, so setting the same PIN again is allowed. For the
        // others, salted hashes can't be compared with each other, so the typed PIN is verified
        // against each one.
        if (other->id() == user->id() || !other->hasPin()) continue;
        if (PasswordHasher::verify(typed, other->pinSalt(), PasswordHasher::pinIterations, other->pinHash()))
            throw AuthError::pinInUse();
    }

    // Hashed before saveOrRollBack, so a failed hash throws with the old PIN still in place.
    const QString salt = PasswordHasher::makeSalt();
    const QString hash = PasswordHasher::hash(typed, salt, PasswordHasher::pinIterations);
    if (hash.isEmpty()) throw AppError(QStringLiteral("The PIN couldn't be stored. Try again."));
    saveOrRollBack(store_, [&] {
        user->setPinSalt(salt);
        user->setPinHash(hash);
        logActivity(store_, ActivityKind::user, QStringLiteral("Set the approval PIN for ") + user->name(), QString(),
                    by);
    });
}

} // namespace vl
