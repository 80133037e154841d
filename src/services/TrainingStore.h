#pragma once
// The training store: a second store file in which the staff practise. It holds copies of the main
// store's logins and business details, settings of its own, the default taxes and the sample shop.
// It is prepared at start-up when the previous run asked for it; the main store is only read, through
// a read-only store opened and dropped within the call, and never written.
#include "utilities/AppError.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace vl {

class AppSettings;
class Store;
class User;

class TrainingStoreError : public AppError {
public:
    enum class Kind : uint8_t { noMainStore, noUsers, notAllowedToOpen, notAllowedToReset };
    explicit TrainingStoreError(Kind kind);
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

namespace TrainingStore {

// A copy of one login of the main store; the hashes and salts are copied unchanged, so everyone signs
// in with their usual username, password and approval PIN.
struct Login {
    QString name;
    QString username;
    QString passwordHash;
    QString passwordSalt;
    qint64 passwordIterations = 0;
    QString roleRaw;
    bool isActive = true;
    QString pinHash;
    QString pinSalt;
    friend bool operator==(const Login&, const Login&) = default;

    // Copies everything but the username onto the training user (which keeps its own letter case).
    void apply(User& user) const;
};

struct Business {
    QString name;
    QString address;
    QString phone;
};

// Fills the sample shop into the training store and saves (SampleData::seed in the program); that save
// also holds the rest of the first fill, so it must save once, or throw having saved nothing.
using Seeder = std::function<void(Store& store, AppSettings* settings, const User* by, const QDateTime& now)>;

// Refuses (notAllowedToOpen) a user who may not open the training store and, when reset is set,
// (notAllowedToReset) one who may not throw its practice away, which takes the right to change settings.
// Called before anything is written that leads to the training store being opened or rebuilt.
void checkMayOpen(const User* by, bool reset);

// Reads the main store and opens the training store at trainingPath (rebuilt when reset is set), filled
// as new the first time and with the logins brought up to date every time. Throws TrainingStoreError
// (nothing touched, even with reset) or the error of the store that failed.
std::unique_ptr<Store> prepare(const QString& mainPath, const QString& trainingPath, bool reset, const QDateTime& now,
                               const Seeder& seed);

// First-time setup (when the store holds no settings record, or no "Training store created" entry: a fill
// cut short, which is completed without touching its settings) and the login sync, in one save.
void fill(Store& training, const Business& business, const std::vector<Login>& logins, const QDateTime& now,
          const Seeder& seed);

// Creates, updates and switches off training users; returns them by lower-cased username. Not saved.
QHash<QString, User*> syncLogins(const std::vector<Login>& logins, Store& training);

// Removes the training store file and its "-shm" and "-wal" companions; failures are ignored.
void removeFiles(const QString& trainingPath);

} // namespace TrainingStore

} // namespace vl
