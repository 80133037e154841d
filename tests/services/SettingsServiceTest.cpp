/*
 * Exercises SettingsService against a store: how it turns typed percents into stored fractions,
 * orders new taxes and groups, checks alert limits, deletes a group, and refuses or undoes writes.
 * The fixture saves an admin, a manager and one AppSettings, and tests pass a user into each write
 * as the one making it. Outcomes are read from the model objects, from hasChanges(), which must be
 * false once a write is saved or rolled back, and from log(), which flattens the activity entries
 * to text.
 */
#include "services/SettingsService.h"

#include "models/Models.h"
#include "support/ShopFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace vl;

namespace {

class SettingsServiceTest : public vltest::ShopTest {
protected:
    // The service works on the same store the tests read. The save makes this the state a later
    // rollback returns to; unsaved, the settings object itself would be among the changes undone.
    SettingsServiceTest() : service(*store) {
        admin = makeUser("Ama Owusu", "admin");
        manager = makeUser("Kofi Mensah", "manager");
        settings = store->create<AppSettings>(QStringLiteral("Corner Mart"));
        store->insert(settings);
        store->save();
    }
    // Empty details still keep their place, which leaves two spaces between the bars in the line
    // the delete test expects.
    QStringList log() {
        QStringList lines;
        for (const ActivityEntry* e : store->fetch<ActivityEntry>())
            lines << e->kindRaw() + " | " + e->summary() + " | " + e->details() + " | " + e->userName();
        return lines;
    }

    SettingsService service;
    User* admin = nullptr;
    User* manager = nullptr;
    AppSettings* settings = nullptr;
};

} // namespace

TEST(SettingsRules, RatesClampAndPercentsShowOneDecimal) {
    // Percents are held to 0 to 100, then divided by 100: 150 becomes 1.0, -5 becomes 0 and 2.5
    // becomes 0.025.
    const std::pair<double, double> rates[] = {{150, 1.0}, {-5, 0}, {2.5, 0.025}, {100, 1.0}, {0, 0}};
    for (const auto& [typed, stored] : rates) EXPECT_DOUBLE_EQ(SettingsService::rateFromPercent(typed), stored) << typed;
    // The shown percent is rounded to one decimal, halves upwards: 0.0625 is 6.25 percent and
    // shows as 6.3.
    const std::pair<double, double> shown[] = {{0.2, 20}, {0.125, 12.5}, {0.0625, 6.3}, {1.0, 100}};
    for (const auto& [fraction, percent] : shown) EXPECT_DOUBLE_EQ(SettingsService::percentShown(fraction), percent) << fraction;
}

TEST_F(SettingsServiceTest, NewTaxesAndGroupsGoAfterTheLargestSortOrder) {
    EXPECT_EQ(service.addTax(admin)->sortOrder(), 0);
    EXPECT_EQ(service.addGroup(admin)->sortOrder(), 0);
    // With orders 0, 1 and 5 taken, the next tax must get 6. Numbering by count would give 3, so
    // the gap tells the two rules apart.
    for (qint64 order : {1, 5}) store->insert(store->create<Tax>(QStringLiteral("T"), 0.0, order));
    store->insert(store->create<TaxGroup>(QStringLiteral("G"), qint64(5)));
    store->save();
    Tax* tax = service.addTax(admin);
    EXPECT_EQ(tax->sortOrder(), 6);
    EXPECT_EQ(tax->name(), "New Tax");
    EXPECT_EQ(tax->rate(), 0);
    EXPECT_EQ(service.addGroup(admin)->sortOrder(), 6);
    EXPECT_FALSE(store->hasChanges());
    // Adding a tax or a group leaves no activity entry.
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(SettingsServiceTest, RatesRefuseWhatIsNoNumber) {
    Tax* vat = service.addTax(admin);
    // Infinity has to be refused before any clamping, which would otherwise turn it into a rate of
    // 1.0.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(service.setTaxRate(*vat, bad, admin), SettingsError);
    }
    service.setTaxRate(*vat, 15, admin);
    EXPECT_DOUBLE_EQ(vat->rate(), 0.15);
}

TEST_F(SettingsServiceTest, AlertLimitsAreCheckedPercentFirst) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double percent, units, value;
        const char* error;  // nullptr: accepted
    };
    // The row with -1 for both percent and units fixes the order of the checks: the percent is
    // reported. NaN units get the same message as negative ones, while an infinite value gets its
    // own. The last two rows show that 100 is included, that units and value may be 0, and that a
    // tiny percent is enough.
    const Case cases[] = {
        {0, 5, 500, "The percent must be more than 0 and no more than 100."},
        {100.5, 5, 500, "The percent must be more than 0 and no more than 100."},
        {std::nan(""), 5, 500, "The percent must be more than 0 and no more than 100."},
        {-1, -1, 500, "The percent must be more than 0 and no more than 100."},
        {20, -1, 500, "Units and value can't be negative."},
        {20, 5, -0.01, "Units and value can't be negative."},
        {20, std::nan(""), 500, "Units and value can't be negative."},
        {20, 5, inf, "Enter a number."},
        {100, 0, 0, nullptr},
        {0.001, 5, 500, nullptr},
    };
    for (const Case& c : cases) {
        // Read again for each row, because an accepted row changes the stored percent.
        const double before = settings->unusualPercent();
        try {
            const UnusualChangeRule rule = service.saveAlerts(*settings, c.percent, c.units, c.value, admin);
            EXPECT_EQ(c.error, nullptr) << c.percent;
            EXPECT_DOUBLE_EQ(settings->unusualPercent(), c.percent / 100);
            EXPECT_EQ(rule, UnusualChangeRule(settings));
        } catch (const SettingsError& e) {
            // A fatal check: it ends the test before the null error of an accepted row is used as
            // text.
            ASSERT_NE(c.error, nullptr) << c.percent;
            EXPECT_EQ(e.message(), QString::fromUtf8(c.error));
            EXPECT_EQ(settings->unusualPercent(), before);
        }
    }
    // One entry for each of the two accepted rows; the eight refused ones log nothing.
    EXPECT_EQ(log().size(), 2);
    EXPECT_FALSE(store->hasChanges());
}

TEST_F(SettingsServiceTest, DeletingTheDefaultGroupUntaxesItsProductsAndClearsTheDefault) {
    TaxGroup* standard = makeTaxGroup("Standard", 0, {{"VAT", 0.15}});
    Product* cola = makeProduct("Cola");
    cola->setTaxGroup(standard);
    settings->setDefaultTaxGroupID(standard->id());
    store->save();
    service.deleteGroup(settings, *standard, admin);
    EXPECT_FALSE(standard->isLive());
    EXPECT_EQ(cola->taxGroup(), nullptr);
    EXPECT_EQ(settings->defaultTaxGroupID(), std::nullopt);
    // The VAT tax outlives the group it belonged to.
    EXPECT_EQ(store->count<Tax>(), 1);
    EXPECT_EQ(log(), QStringList{"settings | Deleted tax group Standard |  | Ama Owusu"});
    EXPECT_FALSE(store->hasChanges());
}

TEST_F(SettingsServiceTest, MembershipIsTickedAndUntickedByTheTax) {
    TaxGroup* group = service.addGroup(admin);
    Tax* vat = service.addTax(admin);
    // Both taxes are still named New Tax, so membership has to go by the object, not the name.
    // This one keeps rate 0, so the group's rate below is 0.15 + 0.
    Tax* nhil = service.addTax(admin);
    service.setTaxRate(*vat, 15, admin);
    service.setGroupHasTax(*group, *vat, true, admin);
    service.setGroupHasTax(*group, *nhil, true, admin);
    EXPECT_DOUBLE_EQ(group->effectiveRate(), 0.15);
    service.setGroupHasTax(*group, *vat, false, admin);
    EXPECT_EQ(group->taxes(), std::vector<Tax*>{nhil});
    EXPECT_FALSE(store->hasChanges());
}

TEST_F(SettingsServiceTest, AFailedSaveIsRolledBackAndToldAsCouldntSave) {
    Tax* vat = service.addTax(admin);
    // Set only after the tax is added, so that the tax is already saved and survives the
    // rollbacks.
    store->setFailStatement([] { return true; });
    const std::function<void()> writes[] = {
        [&] { service.saveBusiness(*settings, {"New Name", "", "", ""}, admin); },
        [&] { service.setTaxName(*vat, "VAT", admin); },
        [&] { service.saveAlerts(*settings, 12.5, 5, 500, admin); },
        [&] { service.setDaysOfCover(*settings, 30, admin); },
        [&] { service.setAIModel(settings, "claude-opus-5", admin); },
    };
    for (const auto& write : writes) {
        try {
            write();
            ADD_FAILURE() << "a failed save passed as done";
        } catch (const SettingsError& e) {
            EXPECT_TRUE(e.message().startsWith("Couldn't save: ")) << e.message().toStdString();
        }
        // Checked after every write, before the next one runs on the same store.
        EXPECT_FALSE(store->hasChanges());
    }
    store->setFailStatement({});
    EXPECT_EQ(settings->businessName(), "Corner Mart");
    EXPECT_EQ(vat->name(), "New Tax");
    EXPECT_DOUBLE_EQ(settings->unusualPercent(), 0.2);
    EXPECT_EQ(settings->reorderDaysOfCover(), 14);
    // No entry may remain for a change that was undone.
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(SettingsServiceTest, OnlyAnAdminMayWrite) {
    Tax* vat = service.addTax(admin);
    TaxGroup* group = service.addGroup(admin);
    // Taking the user as an argument lets one list serve both refused users. The values are
    // acceptable in themselves, such as 10, 1, 1 for the alerts, which leaves the user as the
    // reason for refusal.
    const std::function<void(const User*)> writes[] = {
        [&](const User* by) { service.saveBusiness(*settings, {"X", "", "", ""}, by); },
        [&](const User* by) { service.setTaxName(*vat, "X", by); },
        [&](const User* by) { service.setTaxRate(*vat, 5, by); },
        [&](const User* by) { service.setGroupName(*group, "X", by); },
        [&](const User* by) { service.setGroupHasTax(*group, *vat, true, by); },
        [&](const User* by) { service.makeDefault(settings, *group, by); },
        [&](const User* by) { service.addTax(by); },
        [&](const User* by) { service.deleteGroup(settings, *group, by); },
        [&](const User* by) { service.setDaysOfCover(*settings, 3, by); },
        [&](const User* by) { service.saveAlerts(*settings, 10, 1, 1, by); },
        [&](const User* by) { service.setAIEnabled(settings, false, by); },
        [&](const User* by) { service.logSounds(false, by); },
        [&](const User* by) { service.setAutoBackup(settings, false, by); },
        [&](const User* by) { service.useDefaultBackupFolder(*settings, by); },
    };
    // The casts give both elements one type, which the braced list needs for deduction. A null
    // user must be refused with the same message as the manager.
    for (const User* by : {static_cast<const User*>(manager), static_cast<const User*>(nullptr)}) {
        for (const auto& write : writes) {
            try {
                write(by);
                ADD_FAILURE() << "written without the right";
            } catch (const SettingsError& e) {
                EXPECT_EQ(e.message(), "Only an admin can change settings.");
            }
        }
    }
    // The admin's one group and one tax must be unchanged in number: deleteGroup removed nothing
    // and addTax added nothing.
    EXPECT_TRUE(group->isLive());
    EXPECT_EQ(store->count<Tax>(), 1);
    EXPECT_FALSE(store->hasChanges());
    EXPECT_TRUE(log().isEmpty());
}
