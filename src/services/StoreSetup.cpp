/*
 * Checks the typed texts and the absence of users first, then writes the settings, taxes, admin
 * and log entry inside one saveOrRollBack. Sample data runs in a second saveOrRollBack, which is
 * handed the settings and admin records that the first one set. ensureDefaults only inserts and
 * links records, so it relies on its caller to save them.
 */
#include "services/StoreSetup.h"

#include "models/Models.h"
#include "services/ActivityLog.h"
#include "services/AuthService.h"
#include "services/Saving.h"
#include "utilities/TextRules.h"

namespace vl {

StoreSetupError StoreSetupError::missingBusinessName() {
    return {Kind::missingBusinessName, QStringLiteral("Enter the business name.")};
}
StoreSetupError StoreSetupError::alreadySetUp() {
    return {Kind::alreadySetUp, QStringLiteral("This store is already set up. Sign in with an existing account.")};
}

namespace TaxSetup {

void ensureDefaults(Store& store, AppSettings* settings) {
    bool hasGroup = false;
    try {
        hasGroup = store.count<TaxGroup>() > 0;
    } catch (const StoreError&) {
        hasGroup = false;   // an unreadable list counts as none
    }
    if (hasGroup) return;

    // Rates are fractions of one: 0.025 is 2.5% and 0.15 is 15%.
    auto makeTax = [&](const char* name, double rate, qint64 order) {
        auto* tax = store.create<Tax>(QString::fromLatin1(name), rate, order);
        store.insert(tax);
        return tax;
    };
    Tax* nhil = makeTax("NHIL", 0.025, 0);
    Tax* getFund = makeTax("GETFund", 0.025, 1);
    Tax* vat = makeTax("VAT", 0.15, 2);

    auto makeGroup = [&](const char* name, qint64 order) {
        auto* group = store.create<TaxGroup>(QString::fromLatin1(name), order);
        store.insert(group);
        return group;
    };
    TaxGroup* standard = makeGroup("Standard (VAT + levies)", 0);
    makeGroup("Exempt", 1);

    store.setToMany(standard, int(TaxGroup::F::taxes), {nhil, getFund, vat});
    // The settings refer to the default group by its id, so the group has to be created before
    // this line.
    settings->setDefaultTaxGroupID(standard->id());
}

} // namespace TaxSetup

namespace StoreSetup {

User* create(Store& store, const QString& businessName, const QString& adminName, const QString& username,
             const QString& password, const SampleDataSeeder& withSampleData) {
    const QString business = TextRules::trimmed(businessName);
    // A name of spaces only is empty after trimming and is refused here. All three checks come
    // before the first change, so a refusal leaves nothing to roll back.
    if (business.isEmpty()) throw StoreSetupError::missingBusinessName();
    AuthService::validate(adminName, username, password);
    if (store.count<User>() > 0) throw StoreSetupError::alreadySetUp();

    User* admin = nullptr;
    AppSettings* settings = nullptr;
    saveOrRollBack(store, [&] {
        // A settings record that is already there is reused and its business name overwritten; a
        // new one is inserted only when none is found.
        settings = store.first<AppSettings>();
        if (!settings) {
            settings = store.create<AppSettings>(QString());
            store.insert(settings);
        }
        settings->setBusinessName(business);
        TaxSetup::ensureDefaults(store, settings);

        admin = store.create<User>(TextRules::trimmed(adminName), AuthService::storedUsername(username), UserRole::admin);
        AuthService::setPassword(password, admin);
        store.insert(admin);

        // Logged last because the entry names the new admin as its user and quotes the username in
        // its stored form, not as typed.
        logActivity(store, ActivityKind::settings, QStringLiteral("Set up ") + settings->businessName(),
                    QStringLiteral("Admin login ") + admin->username() + QStringLiteral(" created"), admin);
    });

    // A failure here takes back only the sample data: the setup saved above stays.
    if (withSampleData)
        saveOrRollBack(store, [&] { withSampleData(store, settings, admin, QDateTime::currentDateTime()); });
    return admin;
}

} // namespace StoreSetup

} // namespace vl
