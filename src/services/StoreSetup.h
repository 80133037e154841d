#pragma once
// Turning an empty store into a working one: the business name in the settings record, the default
// taxes and tax groups, the first admin login and the log line, in one save; then, when asked, the
// sample shop. Only a store without any user can be set up this way.
#include "utilities/AppError.h"

#include <QDateTime>

#include <functional>

namespace vl {

class Store;
class User;
class AppSettings;

class StoreSetupError : public AppError {
public:
    enum class Kind { missingBusinessName, alreadySetUp };

    static StoreSetupError missingBusinessName();
    // The store already has a login: setting it up again would make an admin without anyone signing in.
    static StoreSetupError alreadySetUp();

    Kind kind() const { return kind_; }
    friend bool operator==(const StoreSetupError& a, const StoreSetupError& b) { return a.kind_ == b.kind_; }

private:
    StoreSetupError(Kind kind, QString message) : AppError(std::move(message)), kind_(kind) {}
    Kind kind_;
};

namespace StoreSetup {

// Fills the saved store with the sample shop and saves; on failure it rolls back and throws.
using SampleDataSeeder = std::function<void(Store& store, AppSettings* settings, const User* by, const QDateTime& now)>;

// Sets the store up and returns the new admin, saved. The texts are passed as typed: the business name,
// the admin's name and the username are trimmed here (the username also lower-cased), the password is
// kept exactly. Throws StoreSetupError, the AuthError of the admin's form rules, or the store's error;
// a failure after the checks leaves nothing of the setup. When withSampleData is given it runs after the
// setup is saved; its failure leaves the saved setup in place and is rethrown.
User* create(Store& store, const QString& businessName, const QString& adminName, const QString& username,
             const QString& password, const SampleDataSeeder& withSampleData = {});

} // namespace StoreSetup

namespace TaxSetup {

// On a store without any tax group: the taxes NHIL (2.5%), GETFund (2.5%) and VAT (15%), the groups
// "Standard (VAT + levies)" holding all three and "Exempt" holding none, and the standard group as the
// settings' default. Changes nothing once any tax group exists. Never fails; does not save.
void ensureDefaults(Store& store, AppSettings* settings);

} // namespace TaxSetup

} // namespace vl
