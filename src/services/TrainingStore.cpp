/*
 * Builds the practice store from a snapshot of the main one and refreshes its logins on each later
 * run. prepare() reads business details and logins into plain structs, lets the main store close,
 * then opens the training file and hands the snapshot to fill(). That finds the store new, half
 * filled or complete: the login sync runs in all three cases, while the taxes, the creation entry
 * and the sample shop are added only in the first two. Whatever fails inside fill() is rolled back
 * and thrown on.
 */
#include "services/TrainingStore.h"

#include "models/Models.h"
#include "models/Store.h"
#include "platform/Paths.h"
#include "services/ActivityLog.h"
#include "services/Permission.h"
#include "services/StoreSetup.h"

#include <QFile>
#include <QFileInfo>

namespace vl {

namespace {

QString sentenceOf(TrainingStoreError::Kind kind) {
    switch (kind) {
    case TrainingStoreError::Kind::noMainStore: return QStringLiteral("Set up the store first. The training store copies its logins.");
    case TrainingStoreError::Kind::noUsers: return QStringLiteral("The store has no logins to copy into the training store.");
    case TrainingStoreError::Kind::notAllowedToOpen: return QStringLiteral("Only an admin or manager can open the training store.");
    case TrainingStoreError::Kind::notAllowedToReset: return QStringLiteral("Only an admin can reset the training store.");
    }
    // Reached only by a value outside the enumerators. Without a default label the compiler can
    // warn when a new kind has no sentence.
    return {};
}

} // namespace

TrainingStoreError::TrainingStoreError(Kind kind) : AppError(sentenceOf(kind)), kind_(kind) {}

namespace TrainingStore {

namespace {

// Everything is copied out because the store closes on return. Without a settings record, business
// stays as passed in, which gives the training store its stand-alone name.
void readMainStore(const QString& mainPath, Business& business, std::vector<Login>& logins) {
    Store::Options options;
    options.readOnly = true;
    std::unique_ptr<Store> main = Store::open(mainPath, options);
    if (AppSettings* settings = main->first<AppSettings>()) {
        business = {settings->businessName(), settings->address(), settings->phone()};
    }
    // Oldest account first: fill() takes the first active admin of this list as the acting user.
    // Inactive users are included so that their state is copied too.
    for (User* u : main->fetch<User>({}, {ascending<User>(User::F::createdAt)})) {
        // Filled by position, so the order must match Login's fields; two swapped strings would
        // still compile.
        logins.push_back({u->name(), u->username(), u->passwordHash(), u->passwordSalt(), u->passwordIterations(),
                          u->roleRaw(), u->isActive(), u->pinHash(), u->pinSalt()});
    }
}

} // namespace

void checkMayOpen(const User* by, bool reset) {
    if (!userCan(by, Permission::openTrainingStore)) throw TrainingStoreError(TrainingStoreError::Kind::notAllowedToOpen);
    if (reset && !userCan(by, Permission::changeSettings)) throw TrainingStoreError(TrainingStoreError::Kind::notAllowedToReset);
}

void Login::apply(User& user) const {
    user.setName(name);
    user.setPasswordHash(passwordHash);
    user.setPasswordSalt(passwordSalt);
    user.setPasswordIterations(passwordIterations);
    user.setRoleRaw(roleRaw);
    // This also switches a user back on whose login returned to the main store after an earlier
    // sync had switched it off.
    user.setIsActive(isActive);
    user.setPinHash(pinHash);
    user.setPinSalt(pinSalt);
}

// Matches users by lower-cased username: "Anna" in the main store updates "anna" here. A login
// renamed from "anna" to "annab" therefore yields a new user, and the old one is switched off.
QHash<QString, User*> syncLogins(const std::vector<Login>& logins, Store& training) {
    QHash<QString, User*> existing;
    for (User* u : training.fetch<User>()) existing.insert(u->username().toLower(), u);
    QHash<QString, User*> result;
    for (const Login& login : logins) {
        const QString key = login.username.toLower();
        User* user = existing.value(key);
        if (!user) {
            // The clerk role is only a start value; apply() overwrites it below.
            user = training.create<User>(login.name, login.username, UserRole::clerk);
            training.insert(user);
            existing.insert(key, user);
        }
        login.apply(*user);
        result.insert(key, user);
    }
    // Gone from the main store: switched off, never deleted, so their practice history stays.
    for (auto it = existing.cbegin(); it != existing.cend(); ++it) {
        // An empty login list would switch off every training user, which is why prepare() refuses
        // one.
        if (!result.contains(it.key())) it.value()->setIsActive(false);
    }
    return result;
}

namespace {

// Also the marker firstFillCompleted() searches for: with another wording, stores already filled
// would count as cut short and be seeded again.
const QString kCreatedSummary = QStringLiteral("Training store created");

// The entry goes into the store in the same save as everything else of the first fill; a store with
// settings but without it is one whose first fill was cut short.
bool firstFillCompleted(Store& training) {
    return training.exists<ActivityEntry>(
        Filter<ActivityEntry>::eq(ActivityEntry::F::kindRaw, rawValue(ActivityKind::training)) &&
        Filter<ActivityEntry>::eq(ActivityEntry::F::summary, kCreatedSummary));
}

} // namespace

void fill(Store& training, const Business& business, const std::vector<Login>& logins, const QDateTime& now,
          const Seeder& seed) {
    // Both flags describe the store as it was opened, so they are taken before anything is
    // created.
    const bool isNew = training.fetch<AppSettings>().empty();
    const bool completed = !isNew && firstFillCompleted(training);
    AppSettings* settings = training.first<AppSettings>();
    // The first fill is one save, sample shop included: a kill leaves the store empty or whole.
    try {
        if (!settings) {
            settings = training.create<AppSettings>(QString());
            training.insert(settings);
        }
        if (isNew) {
            // "Corner Shop" becomes "Corner Shop (Training)". Later runs don't copy the business
            // details again.
            settings->setBusinessName((business.name.isEmpty() ? QStringLiteral("Sample Mart") : business.name) +
                                      QStringLiteral(" (Training)"));
            settings->setAddress(business.address);
            settings->setPhone(business.phone);
            settings->setReceiptFooter(QStringLiteral("TRAINING STORE — practice receipt, not a real sale."));
            settings->setAutoBackupOnQuit(false);
        }
        // A fill cut short by an earlier version keeps the settings it saved; what it left out follows.
        if (!completed) TaxSetup::ensureDefaults(training, settings);
        const QHash<QString, User*> users = syncLogins(logins, training);
        if (completed) {
            training.save();
            return;
        }

        // Stays null when the main store has no active admin; the entry and the seeder then get no
        // user.
        const User* acting = nullptr;
        for (const Login& login : logins) {
            if (login.roleRaw == QLatin1String("admin") && login.isActive) {
                acting = users.value(login.username.toLower());
                break;
            }
        }
        logActivity(training, ActivityKind::training, kCreatedSummary,
                    QStringLiteral("Sample data and %1 login(s) copied from %2").arg(logins.size()).arg(business.name), acting);
        // The seeding saves the settings, taxes, logins and entry with the sample shop, or none of them.
        if (seed) seed(training, settings, acting, now);
        // This is the save when no seeder was passed; after a seeder that saved, nothing is
        // pending.
        if (training.hasChanges()) training.save();
    } catch (...) {
        training.rollback();
        throw;
    }
}

void removeFiles(const QString& trainingPath) {
    for (const char* suffix : {"", "-shm", "-wal"}) QFile::remove(trainingPath + QLatin1String(suffix));
}

std::unique_ptr<Store> prepare(const QString& mainPath, const QString& trainingPath, bool reset, const QDateTime& now,
                               const Seeder& seed) {
    if (!QFileInfo::exists(mainPath)) throw TrainingStoreError(TrainingStoreError::Kind::noMainStore);
    Business business;
    std::vector<Login> logins;
    readMainStore(mainPath, business, logins);
    if (logins.empty()) throw TrainingStoreError(TrainingStoreError::Kind::noUsers);

    // Deleted only once the main store has been read and has logins, so a failure there can't cost
    // the old practice data. It must also come before the file is opened below.
    if (reset) removeFiles(trainingPath);
    // Private like the main store's folder: the training store holds every password and PIN hash.
    AppProfile::makePrivateFolder(QFileInfo(trainingPath).absolutePath());
    std::unique_ptr<Store> training = Store::open(trainingPath);
    fill(*training, business, logins, now, seed);
    return training;
}

} // namespace TrainingStore

} // namespace vl
