#include "services/TrainingStore.h"

#include "models/Models.h"
#include "models/Store.h"
#include "platform/Paths.h"
#include "services/ActivityLog.h"
#include "services/StoreSetup.h"

#include <QFile>
#include <QFileInfo>

namespace vl {

TrainingStoreError::TrainingStoreError(Kind kind)
    : AppError(kind == Kind::noMainStore ? QStringLiteral("Set up the store first. The training store copies its logins.")
                                         : QStringLiteral("The store has no logins to copy into the training store.")),
      kind_(kind) {}

namespace TrainingStore {

namespace {

void readMainStore(const QString& mainPath, Business& business, std::vector<Login>& logins) {
    Store::Options options;
    options.readOnly = true;
    std::unique_ptr<Store> main = Store::open(mainPath, options);
    if (AppSettings* settings = main->first<AppSettings>()) {
        business = {settings->businessName(), settings->address(), settings->phone()};
    }
    for (User* u : main->fetch<User>({}, {ascending<User>(User::F::createdAt)})) {
        logins.push_back({u->name(), u->username(), u->passwordHash(), u->passwordSalt(), u->passwordIterations(),
                          u->roleRaw(), u->isActive(), u->pinHash(), u->pinSalt()});
    }
}

} // namespace

void Login::apply(User& user) const {
    user.setName(name);
    user.setPasswordHash(passwordHash);
    user.setPasswordSalt(passwordSalt);
    user.setPasswordIterations(passwordIterations);
    user.setRoleRaw(roleRaw);
    user.setIsActive(isActive);
    user.setPinHash(pinHash);
    user.setPinSalt(pinSalt);
}

QHash<QString, User*> syncLogins(const std::vector<Login>& logins, Store& training) {
    QHash<QString, User*> existing;
    for (User* u : training.fetch<User>()) existing.insert(u->username().toLower(), u);
    QHash<QString, User*> result;
    for (const Login& login : logins) {
        const QString key = login.username.toLower();
        User* user = existing.value(key);
        if (!user) {
            user = training.create<User>(login.name, login.username, UserRole::clerk);
            training.insert(user);
            existing.insert(key, user);
        }
        login.apply(*user);
        result.insert(key, user);
    }
    // Gone from the main store: switched off, never deleted, so their practice history stays.
    for (auto it = existing.cbegin(); it != existing.cend(); ++it) {
        if (!result.contains(it.key())) it.value()->setIsActive(false);
    }
    return result;
}

void fill(Store& training, const Business& business, const std::vector<Login>& logins, const QDateTime& now,
          const Seeder& seed) {
    const bool isNew = training.fetch<AppSettings>().empty();
    AppSettings* settings = training.first<AppSettings>();
    QHash<QString, User*> users;
    try {
        if (!settings) {
            settings = training.create<AppSettings>(QString());
            training.insert(settings);
        }
        if (isNew) {
            settings->setBusinessName((business.name.isEmpty() ? QStringLiteral("Sample Mart") : business.name) +
                                      QStringLiteral(" (Training)"));
            settings->setAddress(business.address);
            settings->setPhone(business.phone);
            settings->setReceiptFooter(QStringLiteral("TRAINING STORE — practice receipt, not a real sale."));
            settings->setAutoBackupOnQuit(false);
            TaxSetup::ensureDefaults(training, settings);
        }
        users = syncLogins(logins, training);
        training.save();
    } catch (...) {
        training.rollback();
        throw;
    }
    if (!isNew) return;

    const User* acting = nullptr;
    for (const Login& login : logins) {
        if (login.roleRaw == QLatin1String("admin") && login.isActive) {
            acting = users.value(login.username.toLower());
            break;
        }
    }
    logActivity(training, ActivityKind::training, QStringLiteral("Training store created"),
                QStringLiteral("Sample data and %1 login(s) copied from %2").arg(logins.size()).arg(business.name), acting);
    try {
        // The seeding saves the entry with the sample shop, or neither.
        if (seed) {
            seed(training, settings, acting, now);
        } else {
            training.save();
        }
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

    if (reset) removeFiles(trainingPath);
    // Private like the main store's folder: the training store holds every password and PIN hash.
    AppProfile::makePrivateFolder(QFileInfo(trainingPath).absolutePath());
    std::unique_ptr<Store> training = Store::open(trainingPath);
    fill(*training, business, logins, now, seed);
    return training;
}

} // namespace TrainingStore

} // namespace vl
