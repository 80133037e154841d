/*
 * Checks sign-in, account editing and approval PINs by running AuthService on a store kept in a
 * temporary folder. Most tests put their users straight into the store, make AuthService calls on
 * it, then compare the returned User or the thrown AuthError, the fields of the User objects and
 * the ActivityEntry rows. The person acting is the last argument of the calls that change
 * accounts, so a test picks its actor by pointer and needs no login first. A false hasChanges()
 * after a call means that no half-made edit is left waiting for the next save.
 */
#include "services/AuthService.h"

#include "models/Models.h"
#include "support/TestSupport.h"
#include "utilities/PasswordHasher.h"

#include <gtest/gtest.h>

#include <QThread>

#include <functional>

using namespace vl;

namespace {

// Logins made straight in the store with a one-round hash, so fixtures stay quick; PINs use the real
// fixed count because it is never stored.
class AuthServiceTest : public ::testing::Test {
protected:
    void SetUp() override { store = Store::open(dir.file("inventory.store")); }

    // Skips AuthService, so its rules don't apply: a test can store a clerk with a PIN, a
    // switched-off admin or a role text such as "Admin". It writes no activity entry either, so
    // log counts in the tests start from zero.
    User* addUser(const QString& name, const QString& username, const QString& role, const QString& password,
                  bool active = true, const QString& pin = {}) {
        auto* u = store->create<User>();
        u->setName(name);
        u->setUsername(username);
        u->setRoleRaw(role);
        u->setIsActive(active);
        const QString salt = PasswordHasher::makeSalt();
        u->setPasswordSalt(salt);
        // The count stored here must equal the one passed to hash() below, because login repeats
        // the hash with the stored salt and count.
        u->setPasswordIterations(1);
        u->setPasswordHash(PasswordHasher::hash(password, salt, 1));
        // Without a PIN both PIN fields stay untouched, and the user doesn't count as a PIN
        // holder. With one, the PIN gets its own salt, separate from the password's.
        if (!pin.isEmpty()) {
            const QString pinSalt = PasswordHasher::makeSalt();
            u->setPinSalt(pinSalt);
            u->setPinHash(PasswordHasher::hash(pin, pinSalt, PasswordHasher::pinIterations));
        }
        store->insert(u);
        store->save();
        return u;
    }

    // The tests index this list and call back() on it, so they rely on entries coming back oldest
    // first.
    std::vector<ActivityEntry*> entries() { return store->fetch<ActivityEntry>(); }

    // Declared before store on purpose: members are destroyed in reverse order, so the store goes
    // first and its folder outlives it.
    vltest::TempFolder dir;
    std::unique_ptr<Store> store;
};

// Runs the call and gives the AuthError it threw (fails the test when it threw none).
std::optional<AuthError> errorOf(const std::function<void()>& call) {
    // A call that doesn't throw comes back as nullopt, so it is the caller's assertion on the
    // result that fails the test. Only AuthError is caught here; a StoreError, for example, would
    // pass through to the test framework.
    try {
        call();
    } catch (const AuthError& e) {
        return e;
    }
    return std::nullopt;
}

} // namespace

// Runs one table of refused calls against a single shared store. This works only because a refusal
// changes nothing: a call that went through would alter the users that later rows depend on.
TEST_F(AuthServiceTest, EveryRefusalHasItsSentence) {
    User* admin = addUser("Ama", "ama.b", "admin", "secret1");
    // Needed as the actor in the "last admin" rows. If Ama acted on her own account, the answer
    // would be cannotChangeOwnAccess, and with this admin switched off Ama is the only active one.
    User* offAdmin = addUser("Old Boss", "boss", "admin", "secret1", false);
    // Kofi's PIN serves two groups of rows: "1234" is the one already taken, and having an active
    // PIN holder makes a bad entry give wrongPin instead of noApproverPin.
    User* manager = addUser("Kofi", "kofi", "manager", "secret2", true, "1234");
    User* clerk = addUser("Esi", "esi", "clerk", "secret3");
    addUser("Yaw", "yaw", "clerk", "secret4", false);
    AuthService auth(*store);

    const QString notAllowed = "Only a signed-in admin can add users or change their access, passwords and PINs.";
    // One refused call with the exact kind and sentence expected. The lambdas capture the test's
    // locals by reference and run only in the loop below, while those locals are still alive.
    struct Case {
        const char* what;
        std::function<void()> call;
        AuthError::Kind kind;
        QString sentence;
    };
    // Several rows come in pairs that fix the order of checks. Yaw is switched off: a wrong
    // password gives invalidCredentials and only the right one gives accountInactive, so the
    // account's state is told only to someone who knows the password. The input "  AMA.B " is
    // trimmed and lowercased before the lookup, so the sentence quotes "ama.b". Five emoji are ten
    // UTF-16 code units but count as five characters, one short of the minimum. The last row has
    // an empty name and a one-character password, yet the answer is notAllowed.
    const std::vector<Case> cases = {
        {"taken", [&] { auth.createUser("Ama 2", "  AMA.B ", "secret9", UserRole::clerk, admin); },
         AuthError::Kind::usernameTaken, "The username \"ama.b\" is already taken. Choose another."},
        {"unknown user", [&] { auth.login("nobody", "secret1"); }, AuthError::Kind::invalidCredentials,
         "Incorrect username or password."},
        {"wrong password", [&] { auth.login("ama.b", "secret1 "); }, AuthError::Kind::invalidCredentials,
         "Incorrect username or password."},
        {"wrong password, switched off", [&] { auth.login("yaw", "wrong!"); }, AuthError::Kind::invalidCredentials,
         "Incorrect username or password."},
        {"switched off", [&] { auth.login("yaw", "secret4"); }, AuthError::Kind::accountInactive,
         "This account has been switched off. Ask an admin to turn it back on."},
        {"no name", [&] { auth.createUser(" \n ", "new", "secret9", UserRole::clerk, admin); },
         AuthError::Kind::missingName, "Enter the person's name."},
        {"blank rename", [&] { auth.update(clerk, "  ", UserRole::clerk, true, admin); },
         AuthError::Kind::missingName, "Enter the person's name."},
        {"inner space", [&] { auth.createUser("N", "ama b", "secret9", UserRole::clerk, admin); },
         AuthError::Kind::invalidUsername, "A username is letters, numbers, dots, dashes or underscores, with no spaces."},
        {"at sign", [&] { auth.createUser("N", "a@b", "secret9", UserRole::clerk, admin); },
         AuthError::Kind::invalidUsername, "A username is letters, numbers, dots, dashes or underscores, with no spaces."},
        {"plus sign", [&] { auth.createUser("N", "a+b", "secret9", UserRole::clerk, admin); },
         AuthError::Kind::invalidUsername, "A username is letters, numbers, dots, dashes or underscores, with no spaces."},
        {"empty username", [&] { auth.createUser("N", "  ", "secret9", UserRole::clerk, admin); },
         AuthError::Kind::invalidUsername, "A username is letters, numbers, dots, dashes or underscores, with no spaces."},
        {"five characters", [&] { auth.createUser("N", "n", "12345", UserRole::clerk, admin); },
         AuthError::Kind::weakPassword, "A password needs at least 6 characters."},
        // Five accented letters written as letter + combining accent are ten code units but five characters.
        {"five decomposed letters", [&] { auth.changePassword(clerk, QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301e\u0301"), admin); },
         AuthError::Kind::weakPassword, "A password needs at least 6 characters."},
        {"five emoji", [&] { auth.changePassword(clerk, QString::fromUtf8("😀😀😀😀😀"), clerk); },
         AuthError::Kind::weakPassword, "A password needs at least 6 characters."},
        {"own demotion", [&] { auth.update(admin, "Ama", UserRole::manager, true, admin); },
         AuthError::Kind::cannotChangeOwnAccess,
         "You can't switch off or demote the account you're signed in with. Sign in as another admin to do it."},
        {"own switch-off", [&] { auth.update(admin, "Ama B", UserRole::admin, false, admin); },
         AuthError::Kind::cannotChangeOwnAccess,
         "You can't switch off or demote the account you're signed in with. Sign in as another admin to do it."},
        // A switched-off admin still signed in keeps the role's rights, and does not count as an active admin.
        {"last admin demoted", [&] { auth.update(admin, "Ama", UserRole::clerk, true, offAdmin); },
         AuthError::Kind::lastAdmin,
         "This is the only active admin. Make someone else an admin first, so the store is never locked out."},
        {"last admin switched off", [&] { auth.update(admin, "Ama", UserRole::admin, false, offAdmin); },
         AuthError::Kind::lastAdmin,
         "This is the only active admin. Make someone else an admin first, so the store is never locked out."},
        {"three digits", [&] { auth.setPin("123", manager, admin); }, AuthError::Kind::pinFormat, "A PIN is 4 to 6 digits."},
        {"seven digits", [&] { auth.setPin("1234567", manager, admin); }, AuthError::Kind::pinFormat, "A PIN is 4 to 6 digits."},
        {"a letter", [&] { auth.setPin("12a4", manager, admin); }, AuthError::Kind::pinFormat, "A PIN is 4 to 6 digits."},
        {"other-script digits", [&] { auth.setPin(QString::fromUtf8("١٢٣٤"), manager, admin); },
         AuthError::Kind::pinFormat, "A PIN is 4 to 6 digits."},
        {"taken PIN", [&] { auth.setPin(" 1234 ", admin, admin); }, AuthError::Kind::pinInUse,
         "Someone else already uses that PIN. Choose another, so the app always knows who approved."},
        {"clerk PIN", [&] { auth.setPin("5555", clerk, admin); }, AuthError::Kind::pinNotAllowed,
         "Only admins and managers approve, so only they have a PIN."},
        {"wrong PIN", [&] { auth.approver("9999"); }, AuthError::Kind::wrongPin,
         "That PIN doesn't belong to an active admin or manager."},
        {"empty PIN", [&] { auth.approver(""); }, AuthError::Kind::wrongPin,
         "That PIN doesn't belong to an active admin or manager."},
        {"manager adds", [&] { auth.createUser("N", "n", "secret9", UserRole::clerk, manager); },
         AuthError::Kind::notAllowed, notAllowed},
        {"nobody adds to a used store", [&] { auth.createUser("N", "n", "secret9", UserRole::admin, nullptr); },
         AuthError::Kind::notAllowed, notAllowed},
        {"manager sets a password", [&] { auth.changePassword(clerk, "newpass1", manager); },
         AuthError::Kind::notAllowed, notAllowed},
        {"nobody sets a password", [&] { auth.changePassword(clerk, "newpass1", nullptr); },
         AuthError::Kind::notAllowed, notAllowed},
        {"manager promotes", [&] { auth.update(clerk, "Esi", UserRole::manager, true, manager); },
         AuthError::Kind::notAllowed, notAllowed},
        {"clerk promotes self", [&] { auth.update(clerk, "Esi", UserRole::admin, true, clerk); },
         AuthError::Kind::notAllowed, notAllowed},
        {"manager renames another", [&] { auth.update(clerk, "Esi A", UserRole::clerk, true, manager); },
         AuthError::Kind::notAllowed, notAllowed},
        {"manager sets another's PIN", [&] { auth.setPin("7777", admin, manager); },
         AuthError::Kind::notAllowed, notAllowed},
        {"manager removes another's PIN", [&] { auth.setPin("", admin, manager); },
         AuthError::Kind::notAllowed, notAllowed},
        // The caller is checked before the form, so a refusal never hints at the rules.
        {"clerk adds with a bad name", [&] { auth.createUser("", "n", "1", UserRole::clerk, clerk); },
         AuthError::Kind::notAllowed, notAllowed},
    };
    // Taken after the fixtures and before the first call, so the comparison after the loop also
    // shows that failed logins write no log line.
    const int before = int(entries().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto error = errorOf(c.call);
        // ASSERT rather than EXPECT, since the lines below dereference the optional. It ends the
        // whole test at the first call that wasn't refused.
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(error->message(), c.sentence);
        // An edit left pending here would be written by the next successful save, long after the
        // user had been told no.
        EXPECT_FALSE(store->hasChanges());
    }
    EXPECT_EQ(int(entries().size()), before);
    // Still the five users added at the top: none of the refused createUser calls left a row.
    EXPECT_EQ(store->count<User>(), 5);
    EXPECT_EQ(manager->roleRaw(), "manager");
    EXPECT_TRUE(admin->isActive());
}

// With nobody able to approve, the answer depends on the store and not on what was typed: a PIN
// that matches a clerk, an empty one and a non-digit get the same noApproverPin.
TEST_F(AuthServiceTest, NoApproverWithoutPinHolders) {
    User* admin = addUser("Ama", "ama", "admin", "secret1");
    addUser("Kofi", "kofi", "clerk", "secret2", true, "1234");   // a clerk's PIN never approves
    AuthService auth(*store);
    for (const QString& typed : {QString("1234"), QString(""), QString("x")}) {
        const auto error = errorOf([&] { auth.approver(typed); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), AuthError::Kind::noApproverPin);
        EXPECT_EQ(error->message(),
                  "No admin or manager has an approval PIN yet. An admin can set one in Users → Set PIN.");
    }
    (void)admin;
}

// Trimming and lowercasing apply to the username alone. The stored password ends in a space, so
// "pass word " signs in and "pass word" doesn't.
TEST_F(AuthServiceTest, SignInNormalisesTheUsernameAndLogs) {
    User* ama = addUser("Ama Boateng", "ama.b", "clerk", "pass word ");
    AuthService auth(*store);
    EXPECT_EQ(auth.login("  Ama.B \n", "pass word "), ama);
    EXPECT_THROW(auth.login("ama.b", "pass word"), AuthError);   // passwords are never trimmed
    // Holds after one good and one failed login: the first saved its own log line, and the second
    // had nothing to save.
    EXPECT_FALSE(store->hasChanges());

    const auto log = entries();
    // One line for two attempts, since only the successful sign-in is logged.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]->kindRaw(), "signIn");
    EXPECT_EQ(log[0]->summary(), "Ama Boateng signed in");
    EXPECT_EQ(log[0]->details(), "");
    EXPECT_EQ(log[0]->userName(), "Ama Boateng");
}

// A sign-in must not depend on its log line. The store is made to fail, login still returns the
// user, and the entry stays pending instead of being dropped.
TEST_F(AuthServiceTest, SignInSucceedsWhenItsLogLineCannotBeSaved) {
    User* ama = addUser("Ama", "ama", "clerk", "secret1");
    AuthService auth(*store);
    // The hook answers true each time it is asked, so no save can succeed until it is cleared.
    store->setFailStatement([] { return true; });
    EXPECT_EQ(auth.login("ama", "secret1"), ama);
    EXPECT_TRUE(store->hasChanges());   // the line goes with the next save
    // An empty function removes the hook, which lets the next save write the pending entry.
    store->setFailStatement({});
    store->save();
    EXPECT_EQ(store->count<ActivityEntry>(), 1);
}

// Login takes an optional callback for work to do while the password is being checked. Each case
// is run without it, with it, and with one that throws, and the three must agree on user, error
// and log lines.
TEST_F(AuthServiceTest, CheckingBesideOtherWorkGivesTheSameOutcomesMessagesAndLogLines) {
    User* ama = addUser("Ama Boateng", "ama.b", "admin", "secret1");
    User* yaw = addUser("Yaw", "yaw", "clerk", "secret4", false);
    // A real round count, so the check is still running while the other work goes on.
    const QString salt = PasswordHasher::makeSalt();
    // Salt, count and hash are replaced together. Changing only one of them would make the right
    // password fail.
    ama->setPasswordSalt(salt);
    ama->setPasswordIterations(PasswordHasher::passwordIterations);
    ama->setPasswordHash(PasswordHasher::hash("secret1", salt, PasswordHasher::passwordIterations));
    store->save();
    AuthService auth(*store);

    // What one login attempt led to. Exactly one of user and error is expected to be set, as login
    // either returns or throws.
    struct Outcome {
        User* user = nullptr;
        std::optional<AuthError> error;
        std::vector<QString> log;   // the summaries added
    };
    // Counts the entries before the call and collects the summaries after that point, so lines
    // from earlier attempts in the loop don't mix in. An AppError let out by login isn't caught
    // here and would fail the test.
    auto outcome = [&](const std::function<User*()>& call) {
        const size_t before = entries().size();
        Outcome o;
        try {
            o.user = call();
        } catch (const AuthError& e) {
            o.error = e;
        }
        const auto after = entries();
        for (size_t i = before; i < after.size(); ++i) o.log.push_back(after[i]->summary());
        EXPECT_FALSE(store->hasChanges());
        return o;
    };
    struct Case {
        const char* what;
        QString username, password;
        // False when there is no stored hash to compare with, as for an unknown username. The
        // callback isn't run then.
        bool reachesTheCheck;
    };
    const Case cases[] = {
        {"right password", " AMA.B ", "secret1", true},
        {"wrong password", "ama.b", "secret1 ", true},
        {"switched off, right password", "yaw", "secret4", true},
        {"switched off, wrong password", "yaw", "wrong!", true},
        {"unknown user", "nobody", "secret1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The baseline for this case; the two runs after it are compared with this one and not
        // with fixed values.
        const Outcome plain = outcome([&] { return auth.login(c.username, c.password); });
        int ran = 0;
        bool onThisThread = false;
        const Outcome beside = outcome([&] {
            return auth.login(c.username, c.password, [&] {
                ++ran;
                // The callback uses the store, so it has to run on the thread the store belongs
                // to, not on one doing the hashing.
                onThisThread = QThread::currentThread() == store->thread();
                // Real store work in the middle of a sign-in: loading another entity must not
                // disturb the user being checked or the log line.
                store->ensureLoaded(Entity::ProductVariant);
            });
        });
        // Other work that fails changes nothing of the sign-in either.
        const Outcome failing = outcome([&] {
            return auth.login(c.username, c.password, [] { throw AppError(QStringLiteral("no catalogue")); });
        });
        for (const Outcome* o : {&beside, &failing}) {
            EXPECT_EQ(o->user, plain.user);
            EXPECT_EQ(o->error, plain.error);
            EXPECT_EQ(o->log, plain.log);
        }
        // Exactly once, also when the password is wrong or the account is off: those answers come
        // only after the check, so the work has run by then.
        EXPECT_EQ(ran, c.reachesTheCheck ? 1 : 0);
        EXPECT_EQ(onThisThread, c.reachesTheCheck);
    }
    // The loop only shows that the three runs agree, and they would also agree if none of them
    // logged. This fixes the actual line for a good sign-in.
    EXPECT_EQ(outcome([&] { return auth.login("ama.b", "secret1", [] {}); }).log,
              std::vector<QString>{"Ama Boateng signed in"});
    (void)yaw;
}

// A damaged round count must refuse the login, even with the right password.
TEST_F(AuthServiceTest, StoredRoundCountOutsideTheRangeNeverVerifies) {
    User* ama = addUser("Ama", "ama", "clerk", "secret1");
    AuthService auth(*store);
    const QString salt = ama->passwordSalt();
    // The explicit qint64 casts are needed because a braced list in a range-for must have one
    // element type.
    for (qint64 count : {qint64(0), qint64(-5), PasswordHasher::maxIterations + 1}) {
        SCOPED_TRACE(count);
        ama->setPasswordIterations(count);
        // The stored hash is a correct one-round hash of the right password. Code that raised 0 or
        // -5 to one round would find a match, so the refusal has to come from the range check.
        ama->setPasswordHash(PasswordHasher::hash("secret1", salt, 1));
        store->save();
        const auto error = errorOf([&] { auth.login("ama", "secret1"); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), AuthError::Kind::invalidCredentials);
    }
}

TEST_F(AuthServiceTest, CreatingUsers) {
    AuthService auth(*store);
    // Nobody signed in may make the first user of an empty store, and the log names the system.
    User* first = auth.createUser("  Ama  ", " Ama.B ", "secret1", UserRole::admin, nullptr);
    // Name and username are cleaned differently: "  Ama  " keeps its capital, while " Ama.B " is
    // also lowercased.
    EXPECT_EQ(first->name(), "Ama");
    EXPECT_EQ(first->username(), "ama.b");
    EXPECT_EQ(first->roleRaw(), "admin");
    EXPECT_TRUE(first->isActive());
    EXPECT_FALSE(first->hasPin());
    // Written as a number, so a change to the count used for new passwords shows up here.
    EXPECT_EQ(first->passwordIterations(), 120000);
    EXPECT_EQ(first->passwordSalt().size(), 24);
    EXPECT_FALSE(store->hasChanges());
    // Proves that the stored salt, count and hash fit together. It also logs a sign-in, which is
    // why the fetch below filters on "user".
    EXPECT_EQ(auth.login("ama.b", "secret1"), first);

    // Letters with accents and digits of other scripts are letters and numbers too.
    User* jose = auth.createUser("José", QString::fromUtf8("José_٣-x"), QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"),
                                 UserRole::manager, first);
    // Only the capital J changes; the accent, the Arabic digit, the underscore and the dash stay.
    // The password has six letters, each with a combining accent: twelve code units, six
    // characters, just enough.
    EXPECT_EQ(jose->username(), QString::fromUtf8("josé_٣-x"));

    const auto log = store->fetch<ActivityEntry>(Filter<ActivityEntry>::eq(ActivityEntry::F::kindRaw, "user"));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]->summary(), "Added user Ama (Admin)");
    // With no actor there is no name to record, so "System" stands in. The second entry carries
    // the first user's name, since that user was passed as the actor.
    EXPECT_EQ(log[0]->userName(), "System");
    EXPECT_EQ(log[1]->summary(), "Added user José (Manager)");
    EXPECT_EQ(log[1]->userName(), "Ama");
    EXPECT_EQ(log[1]->details(), "");
}

// Two ways to be allowed: anyone on their own account, and an admin on someone else's. The old
// password isn't asked for in either.
TEST_F(AuthServiceTest, PasswordChanges) {
    User* admin = addUser("Ama", "ama", "admin", "secret1");
    User* clerk = addUser("Esi", "esi", "clerk", "secret3");
    AuthService auth(*store);
    // Six characters, the shortest password accepted.
    auth.changePassword(clerk, "123456", clerk);   // one's own, as a clerk
    EXPECT_EQ(auth.login("esi", "123456"), clerk);
    auth.changePassword(clerk, "abcdef", admin);
    EXPECT_EQ(auth.login("esi", "abcdef"), clerk);
    // The two logins above wrote entries of their own; the filter leaves only the password
    // changes.
    const auto log = store->fetch<ActivityEntry>(Filter<ActivityEntry>::eq(ActivityEntry::F::kindRaw, "user"));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]->summary(), "Changed the password for Esi");
    EXPECT_EQ(log[0]->userName(), "Esi");
    EXPECT_EQ(log[1]->userName(), "Ama");
}

TEST_F(AuthServiceTest, EditingUsers) {
    User* admin = addUser("Ama", "ama", "admin", "secret1");
    User* admin2 = addUser("Kwame", "kwame", "admin", "secret1");
    User* clerk = addUser("Esi", "esi", "clerk", "secret3");
    // Role text is matched by exact case, so "Admin" gives no admin rights and doesn't count as
    // another active admin.
    User* odd = addUser("Odd", "odd", "Admin", "secret3");   // an unknown role text reads as clerk
    AuthService auth(*store);

    // An admin may edit their own account as long as role and active state stay as they are.
    auth.update(admin, " Ama B ", UserRole::admin, true, admin);   // one's own name
    EXPECT_EQ(admin->name(), "Ama B");
    // Allowed because nothing differs from what is stored. The same clerk asking for another role
    // is refused.
    auth.update(clerk, "Esi", UserRole::clerk, true, clerk);      // a clerk's own unchanged edit
    // Three changes in one call give one entry, with its details in a fixed order: name, role,
    // active state.
    auth.update(clerk, "Esi A", UserRole::manager, false, admin);
    auth.update(odd, "Odd", UserRole::manager, true, admin);
    // With two active admins one may demote the other; the one left is then the last.
    auth.update(admin2, "Kwame", UserRole::manager, true, admin);
    EXPECT_EQ(admin2->roleRaw(), "manager");
    EXPECT_FALSE(store->hasChanges());

    const auto log = store->fetch<ActivityEntry>(Filter<ActivityEntry>::eq(ActivityEntry::F::kindRaw, "user"));
    ASSERT_EQ(log.size(), 4u);   // the unchanged edit wrote nothing
    // The summary uses the name after the edit, not before it.
    EXPECT_EQ(log[0]->summary(), "Updated user Ama B");
    EXPECT_EQ(log[0]->details(), "name");
    EXPECT_EQ(log[1]->summary(), "Updated user Esi A");
    EXPECT_EQ(log[1]->details(), "name, role Clerk → Manager, switched off");
    // This is Odd's entry: the stored text was "Admin", but the log says Clerk because that is how
    // it was read.
    EXPECT_EQ(log[2]->details(), "role Clerk → Manager");
    EXPECT_EQ(log[3]->details(), "role Admin → Manager");
    // Ama was renamed by the first update, so later entries record her as "Ama B".
    EXPECT_EQ(log[3]->userName(), "Ama B");

    auth.update(clerk, "Esi A", UserRole::manager, true, admin);
    EXPECT_TRUE(clerk->isActive());
    // Name and role were passed unchanged, so only the active state appears. This fetch is
    // unfiltered and takes the newest entry from the end.
    EXPECT_EQ(store->fetch<ActivityEntry>().back()->details(), "switched on");
}

// Follows PINs through setting, clashes, switching off, demotion and removal. The steps build on
// each other: whether a bad PIN gives wrongPin or noApproverPin depends on who can approve at that
// point.
TEST_F(AuthServiceTest, ApprovalPins) {
    User* admin = addUser("Ama", "ama", "admin", "secret1");
    User* manager = addUser("Kofi", "kofi", "manager", "secret2");
    User* clerk = addUser("Esi", "esi", "clerk", "secret3", true, "1111");   // from before a demotion
    AuthService auth(*store);

    // Typed PINs are trimmed when set and again when used, so "  4321 \n" is stored as 4321 and "
    // 4321 " matches it.
    auth.setPin("  4321 \n", manager, admin);
    EXPECT_TRUE(manager->hasPin());
    EXPECT_EQ(manager->pinSalt().size(), 24);
    EXPECT_EQ(auth.approver(" 4321 "), manager);
    // The clash check must leave out the account being changed, or saving the same PIN again would
    // be refused as in use.
    auth.setPin("4321", manager, manager);   // a user may set the PIN they already have, on their own account
    EXPECT_EQ(auth.approver("4321"), manager);

    // A clerk's old PIN approves nothing but still blocks the same PIN for others.
    const auto blocked = errorOf([&] { auth.setPin("1111", admin, admin); });
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->kind(), AuthError::Kind::pinInUse);
    // Kofi is still an active manager with a PIN, so there is someone who could approve and the
    // answer is wrongPin.
    EXPECT_EQ(errorOf([&] { auth.approver("1111"); })->kind(), AuthError::Kind::wrongPin);

    // A manager switched off, or made a clerk, approves nothing, and the PIN stays taken.
    auth.update(manager, "Kofi", UserRole::manager, false, admin);
    // Now nobody can approve: Kofi is off, Ama has no PIN yet and Esi is a clerk.
    EXPECT_EQ(errorOf([&] { auth.approver("4321"); })->kind(), AuthError::Kind::noApproverPin);
    // Six digits, the longest PIN accepted. From here Ama can approve, which turns the answer for
    // 4321 into wrongPin.
    auth.setPin("999999", admin, admin);
    EXPECT_EQ(auth.approver("999999"), admin);
    EXPECT_EQ(errorOf([&] { auth.approver("4321"); })->kind(), AuthError::Kind::wrongPin);
    auth.update(manager, "Kofi", UserRole::clerk, true, admin);
    EXPECT_EQ(errorOf([&] { auth.approver("4321"); })->kind(), AuthError::Kind::wrongPin);
    // Neither switching Kofi off nor making him a clerk cleared his PIN, so 4321 can't be given to
    // Ama.
    EXPECT_EQ(errorOf([&] { auth.setPin("4321", admin, admin); })->kind(), AuthError::Kind::pinInUse);

    // Removing needs no role and no earlier PIN, and is logged each time.
    auth.setPin("  ", clerk, admin);
    // Text that is blank after trimming means removal, and it clears the salt along with the hash.
    EXPECT_FALSE(clerk->hasPin());
    EXPECT_TRUE(clerk->pinSalt().isEmpty());
    auth.setPin("", clerk, admin);
    EXPECT_FALSE(store->hasChanges());

    QStringList summaries;
    for (const ActivityEntry* e : store->fetch<ActivityEntry>(Filter<ActivityEntry>::eq(ActivityEntry::F::kindRaw, "user")))
        if (e->summary().contains("PIN")) summaries << e->summary() + " / " + e->userName();
    // Five entries from five successful setPin calls, in order; the two refused ones left none.
    // The "PIN" test above drops the "Updated user Kofi" entries, which have the same kind.
    EXPECT_EQ(summaries, QStringList({"Set the approval PIN for Kofi / Ama", "Set the approval PIN for Kofi / Kofi",
                                      "Set the approval PIN for Ama / Ama", "Removed the approval PIN for Esi / Ama",
                                      "Removed the approval PIN for Esi / Ama"}));
}

// When a save fails partway, the rows and the User objects in memory must both go back to what
// they were.
TEST_F(AuthServiceTest, FailedSaveLeavesNothingBehind) {
    User* admin = addUser("Ama", "ama", "admin", "secret1");
    User* clerk = addUser("Esi", "esi", "clerk", "secret3");
    AuthService auth(*store);
    const QString oldHash = clerk->passwordHash();
    // The counter lives inside the mutable lambda, so the hook answers true on its second call
    // only. That lets the save begin and then breaks it. Each block below installs a new lambda to
    // start again from 0.
    store->setFailStatement([n = 0]() mutable { return ++n == 2; });
    EXPECT_THROW(auth.createUser("Kofi", "kofi", "secret2", UserRole::manager, admin), StoreError);
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(store->count<User>(), 2);

    store->setFailStatement([n = 0]() mutable { return ++n == 2; });
    EXPECT_THROW(auth.changePassword(clerk, "another1", admin), StoreError);
    EXPECT_FALSE(store->hasChanges());
    // Checks the object in memory: had it kept the new hash, a later save could write a password
    // change that was reported as failed.
    EXPECT_EQ(clerk->passwordHash(), oldHash);

    store->setFailStatement([n = 0]() mutable { return ++n == 2; });
    EXPECT_THROW(auth.update(clerk, "Esi A", UserRole::manager, true, admin), StoreError);
    EXPECT_EQ(clerk->name(), "Esi");
    EXPECT_EQ(clerk->roleRaw(), "clerk");
    // The log lines of the three failed calls are gone too, so the log doesn't claim changes that
    // never happened.
    EXPECT_EQ(store->count<ActivityEntry>(), 0);
}
