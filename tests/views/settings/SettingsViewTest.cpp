#include "views/settings/SettingsFixture.h"

#include "components/Rows.h"
#include "components/Style.h"
#include "models/Models.h"
#include "views/main/SectionViews.h"
#include "support/Keyboard.h"

#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QSpinBox>
#include <QToolButton>

using namespace vl;
using vltest::processEvents;

namespace {

class SettingsViewTest : public vltest::SettingsFixture {};

const QStringList kTenSections = {"business", "taxes", "reorder", "alerts", "ai",
                                  "training", "sounds", "backup", "sample", "about"};

} // namespace

TEST_F(SettingsViewTest, TheSectionsFollowTheStoreAndTheSampleProducts) {
    open();
    QStringList withoutSample = kTenSections;
    withoutSample.removeAll("sample");
    EXPECT_EQ(view->sectionIds(), withoutSample);
    Product* sample = sampleProduct("Sample Cola");
    store->save();
    processEvents();
    EXPECT_EQ(view->sectionIds(), kTenSections);
    EXPECT_EQ(find<QLabel>("sampleCount")->text(), "1 sample products are in this store.");
    store->remove(sample);
    store->save();
    processEvents();
    EXPECT_EQ(view->sectionIds(), withoutSample);
    EXPECT_EQ(view->windowTitle(), "Settings");
}

TEST_F(SettingsViewTest, TheTrainingStoreHasNineSectionsAndNoBackups) {
    sampleProduct("Sample Cola");
    store->save();
    useTrainingStore();
    open();
    QStringList nine = kTenSections;
    nine.removeAll("sample");
    EXPECT_EQ(view->sectionIds(), nine);
    auto* note = find<QLabel>("trainingBackupNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().endsWith(
        "Backups are off in the training store. Return to your main store to back up or restore."));
    EXPECT_EQ(note->palette().color(QPalette::WindowText), Style::color(Style::Color::orange));
    EXPECT_EQ(find("backUpNow"), nullptr);
    EXPECT_EQ(find("autoBackup"), nullptr);
}

TEST_F(SettingsViewTest, LoadShowsTheStoredLimitsInPercent) {
    const std::pair<double, const char*> cases[] = {{0.2, "20"}, {0.125, "12.5"}, {0.0625, "6.3"}};
    for (const auto& [fraction, shown] : cases) {
        settings->setUnusualPercent(fraction);
        store->save();
        open();
        EXPECT_EQ(find<QLineEdit>("alertPercent")->text(), shown) << fraction;
    }
    EXPECT_EQ(find<QLineEdit>("businessName")->text(), "Corner Mart");
}

TEST_F(SettingsViewTest, WithoutASettingsRecordTheFormShowsDefaultsAndWritesNothing) {
    store->remove(settings);
    store->save();
    open();
    EXPECT_EQ(find<QLineEdit>("businessName")->text(), "");
    EXPECT_EQ(find<QLineEdit>("alertPercent")->text(), "20");
    EXPECT_EQ(find<QLineEdit>("alertUnits")->text(), "5");
    EXPECT_EQ(find<QLineEdit>("alertValue")->text(), "500");
    auto* days = find<QSpinBox>("daysOfCover");
    days->stepUp();
    processEvents();
    EXPECT_EQ(days->value(), 14);
    EXPECT_TRUE(find<QCheckBox>("autoBackup")->isChecked());
    EXPECT_EQ(find<QLabel>("lastBackup")->text(), "Never");
    EXPECT_FALSE(find("useDefaultBackupFolder")->isVisibleTo(view.get()));
    view->saveBusiness();
    view->saveAlerts();
    EXPECT_FALSE(view->banner());
    EXPECT_EQ(store->count<AppSettings>(), 0);
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(SettingsViewTest, ScrollRequestsAreTakenOnceBeforeAndAfterTheScreenComesUp) {
    // The alerts panel sets the request and then the section; the trend sheet the other way round.
    actions.setSettingsScrollRequest(QStringLiteral("alerts"));
    open();
    EXPECT_EQ(actions.settingsScrollRequest(), std::nullopt);
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    EXPECT_EQ(bar->value(), std::min(view->section("alerts")->y(), bar->maximum()));
    EXPECT_GT(bar->value(), 0);

    actions.setSettingsScrollRequest(QStringLiteral("ai"));
    EXPECT_EQ(actions.settingsScrollRequest(), std::nullopt);
    processEvents();
    EXPECT_EQ(bar->value(), std::min(view->section("ai")->y(), bar->maximum()));

    // No sample products: the id names no section on screen, and nothing moves.
    const int before = bar->value();
    actions.setSettingsScrollRequest(QStringLiteral("sample"));
    processEvents();
    EXPECT_EQ(actions.settingsScrollRequest(), std::nullopt);
    EXPECT_EQ(bar->value(), before);
    actions.setSettingsScrollRequest(QStringLiteral("nowhere"));
    processEvents();
    EXPECT_EQ(actions.settingsScrollRequest(), std::nullopt);
    EXPECT_EQ(bar->value(), before);
}

TEST_F(SettingsViewTest, BusinessDetailsAreStoredTrimmedAndABlankNameIsRefused) {
    open();
    find<QLineEdit>("businessName")->setText("  Adwoa's Mart \n");
    find<QLineEdit>("address")->setText(" 12 Ring Road ");
    find<QLineEdit>("phone")->setText("");
    vltest::click(find("saveBusiness"));
    EXPECT_EQ(settings->businessName(), "Adwoa's Mart");
    EXPECT_EQ(settings->address(), "12 Ring Road");
    EXPECT_EQ(settings->phone(), "");
    EXPECT_EQ(find<QLineEdit>("businessName")->text(), "  Adwoa's Mart \n");
    EXPECT_EQ(bannerText(), "Saved the business details.");
    EXPECT_FALSE(bannerIsError());
    EXPECT_EQ(log(), QStringList{"settings | Saved business details | "});

    find<QLineEdit>("businessName")->setText(" \n ");
    find<QLineEdit>("address")->setText("Elsewhere");
    view->saveBusiness();
    EXPECT_EQ(bannerText(), "Enter the business name.");
    EXPECT_TRUE(bannerIsError());
    EXPECT_EQ(settings->address(), "12 Ring Road");
    EXPECT_EQ(log().size(), 1);
}

TEST_F(SettingsViewTest, AFailedSaveIsRolledBackAndToldInTheBanner) {
    open();
    find<QLineEdit>("businessName")->setText("New Name");
    find<QLineEdit>("alertPercent")->setText("12.5");
    store->setFailStatement([] { return true; });
    view->saveBusiness();
    EXPECT_TRUE(bannerText().startsWith("Couldn't save: ")) << bannerText().toStdString();
    EXPECT_TRUE(bannerIsError());
    view->saveAlerts();
    EXPECT_TRUE(bannerText().startsWith("Couldn't save: "));
    store->setFailStatement({});
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(settings->businessName(), "Corner Mart");
    EXPECT_DOUBLE_EQ(settings->unusualPercent(), 0.2);
    EXPECT_EQ(find<QLineEdit>("alertPercent")->text(), "12.5");
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(SettingsViewTest, TaxRatesAreClampedAndWrittenWhenTheEditEnds) {
    auto* vat = store->create<Tax>(QStringLiteral("VAT"), 0.15, qint64(0));
    store->insert(vat);
    store->save();
    open();
    auto* rate = find<QLineEdit>("taxRate");
    EXPECT_EQ(rate->text(), "15");
    const std::pair<const char*, double> cases[] = {{"150", 1.0}, {"-5", 0}, {"2.5", 0.025}, {"12.3456", 0.123456}};
    for (const auto& [typed, stored] : cases) {
        type(find<QLineEdit>("taxRate"), QString::fromUtf8(typed));
        EXPECT_NEAR(vat->rate(), stored, 1e-12) << typed;
        EXPECT_FALSE(store->hasChanges());
    }
    EXPECT_EQ(find<QLineEdit>("taxRate")->text(), "12.346");
    type(find<QLineEdit>("taxName"), "Value Added Tax");
    EXPECT_EQ(vat->name(), "Value Added Tax");
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(SettingsViewTest, GroupsAreAddedTickedMadeDefaultAndDeletedAfterTheirConfirmation) {
    auto* vat = store->create<Tax>(QStringLiteral("VAT"), 0.15, qint64(0));
    store->insert(vat);
    store->save();
    open();
    vltest::click(find("addTaxGroup"));
    processEvents();
    ASSERT_EQ(store->count<TaxGroup>(), 1);
    TaxGroup* group = store->first<TaxGroup>();
    EXPECT_EQ(group->name(), "New Group");
    EXPECT_EQ(find<QLabel>("groupRate")->text(), "= 0%");
    auto* box = find<QCheckBox>("groupTax");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "VAT");
    EXPECT_FALSE(box->isChecked());
    box->click();
    processEvents();
    EXPECT_EQ(group->taxes(), std::vector<Tax*>{vat});
    EXPECT_EQ(find<QLabel>("groupRate")->text(), "= 15%");
    find<QCheckBox>("groupTax")->click();
    processEvents();
    EXPECT_TRUE(group->taxes().empty());

    // Adding a tax adds an unticked box to every group.
    vltest::click(find("addTax"));
    processEvents();
    EXPECT_EQ(all<QCheckBox>("groupTax").size(), 2);

    vltest::click(find("makeDefault"));
    processEvents();
    EXPECT_EQ(settings->defaultTaxGroupID(), group->id());
    EXPECT_TRUE(find("groupIsDefault")->isVisibleTo(view.get()));
    EXPECT_FALSE(find("makeDefault")->isVisibleTo(view.get()));

    Product* cola = store->create<Product>(QStringLiteral("Cola"));
    cola->setTaxGroup(group);
    store->insert(cola);
    store->save();
    Alerts::Script alerts;
    alerts.answer("Cancel");
    vltest::click(find("deleteGroup"));
    ASSERT_EQ(alerts.asked().size(), 1);
    EXPECT_EQ(alerts.asked()[0].request.message, "Delete the tax group New Group?");
    EXPECT_EQ(alerts.asked()[0].request.informativeText,
              "1 product(s) use it. They'll have no tax until you choose another group.");
    EXPECT_EQ(alerts.asked()[0].request.buttons, (QStringList{"Cancel", "Delete"}));
    EXPECT_TRUE(group->isLive());
    EXPECT_TRUE(log().isEmpty());

    alerts.answer("Delete");
    vltest::click(find("deleteGroup"));
    processEvents();
    EXPECT_FALSE(group->isLive());
    EXPECT_EQ(cola->taxGroup(), nullptr);
    EXPECT_EQ(settings->defaultTaxGroupID(), std::nullopt);
    EXPECT_EQ(log(), QStringList{"settings | Deleted tax group New Group | "});
    EXPECT_EQ(all("taxGroupRow").size(), 0);
}

TEST_F(SettingsViewTest, AlertLimitsAreSavedWithTheRuleInWords) {
    open();
    find<QLineEdit>("alertPercent")->setText("0");
    find<QLineEdit>("alertUnits")->setText("-1");
    view->saveAlerts();
    EXPECT_EQ(bannerText(), "The percent must be more than 0 and no more than 100.");
    find<QLineEdit>("alertPercent")->setText("20");
    view->saveAlerts();
    EXPECT_EQ(bannerText(), "Units and value can't be negative.");
    EXPECT_TRUE(log().isEmpty());

    find<QLineEdit>("alertPercent")->setText("12.5");
    find<QLineEdit>("alertUnits")->setText("5");
    vltest::click(find("saveAlerts"));
    const QString rule = QStringLiteral("12.5% of the stock on hand and at least 5 units, or worth \u20B5500.00 or more at cost");
    EXPECT_DOUBLE_EQ(settings->unusualPercent(), 0.125);
    EXPECT_EQ(bannerText(), "Alert limits saved: " + rule + ".");
    EXPECT_FALSE(bannerIsError());
    EXPECT_EQ(log(), QStringList{"settings | Set the unusual stock change alert | " + rule});

    vltest::click(find("alertDefaults"));
    EXPECT_DOUBLE_EQ(settings->unusualPercent(), 0.2);
    EXPECT_EQ(bannerText(),
              "Alert limits saved: 20% of the stock on hand and at least 5 units, or worth \u20B5500.00 or more at cost.");
    EXPECT_EQ(find<QLineEdit>("alertPercent")->text(), "20");
    EXPECT_EQ(log().size(), 2);
}

TEST_F(SettingsViewTest, DaysOfCoverLogEveryStepAndATypedNumberOnce) {
    open();
    auto* days = find<QSpinBox>("daysOfCover");
    EXPECT_EQ(find<QLabel>("daysOfCoverLabel")->text(), "Days of Cover: 14");
    for (int i = 0; i < 2; ++i) QTest::keyClick(days, Qt::Key_Up);
    for (int i = 0; i < 2; ++i) QTest::keyClick(days, Qt::Key_Down);
    processEvents();
    EXPECT_EQ(settings->reorderDaysOfCover(), 14);
    EXPECT_EQ(log(), (QStringList{"settings | Set reorder days of cover to 15 | ", "settings | Set reorder days of cover to 16 | ",
                                  "settings | Set reorder days of cover to 15 | ", "settings | Set reorder days of cover to 14 | "}));
    days->setFocus();
    days->selectAll();
    QTest::keyClicks(days, "30");
    processEvents();
    EXPECT_EQ(log().size(), 4);
    QTest::keyClick(days, Qt::Key_Return);
    processEvents();
    EXPECT_EQ(settings->reorderDaysOfCover(), 30);
    EXPECT_EQ(log().size(), 5);
    EXPECT_EQ(find<QLabel>("daysOfCoverLabel")->text(), "Days of Cover: 30");
    days->setValue(500);
    processEvents();
    EXPECT_EQ(settings->reorderDaysOfCover(), 180);
}

TEST_F(SettingsViewTest, AManagersWritesAreRefusedEvenThroughTheScreensMethods) {
    auto* vat = store->create<Tax>(QStringLiteral("VAT"), 0.15, qint64(0));
    store->insert(vat);
    store->save();
    open();
    session.setCurrentUser(manager);
    find<QLineEdit>("businessName")->setText("Manager's Mart");
    view->saveBusiness();
    EXPECT_EQ(bannerText(), "Only an admin can change settings.");
    view->addTax();
    view->addGroup();
    view->saveAlerts();
    type(find<QLineEdit>("taxRate"), "50");
    find<QSpinBox>("daysOfCover")->stepUp();
    find<QCheckBox>("autoBackup")->click();
    find<QCheckBox>("playSounds")->click();
    processEvents();
    EXPECT_EQ(settings->businessName(), "Corner Mart");
    EXPECT_EQ(store->count<Tax>(), 1);
    EXPECT_EQ(store->count<TaxGroup>(), 0);
    EXPECT_DOUBLE_EQ(vat->rate(), 0.15);
    EXPECT_EQ(settings->reorderDaysOfCover(), 14);
    EXPECT_TRUE(settings->autoBackupOnQuit());
    EXPECT_TRUE(find<QCheckBox>("autoBackup")->isChecked());
    EXPECT_TRUE(find<QCheckBox>("playSounds")->isChecked());
    EXPECT_FALSE(AppProfile::defaults().contains(SoundEffects::kEnabledKey));
    EXPECT_EQ(find<QLineEdit>("taxRate")->text(), "15");
    EXPECT_TRUE(log().isEmpty());
    EXPECT_FALSE(store->hasChanges());
}

TEST_F(SettingsViewTest, TheWindowShowsItAsTheSettingsSection) {
    std::unique_ptr<QWidget> screen(SectionViews::create(AppSection::settings, *context, nullptr));
    EXPECT_NE(qobject_cast<SettingsView*>(screen.get()), nullptr);
}

// The rows of taxes and groups, the AI key's rows and the training store's are built after the rest
// of the form, and again on each change: Tab still walks the whole form as it reads, through them.
TEST_F(SettingsViewTest, TabWalksTheFormAsItReadsAfterItsRowsAreBuiltAgain) {
    auto* vat = store->create<Tax>(QStringLiteral("VAT"), 0.15, qint64(0));
    store->insert(vat);
    store->save();
    open();
    auto* form = find("settingsForm");
    auto walk = [&] {
        const QList<QWidget*> order = vltest::tabWalk(find("businessName"), form);
        EXPECT_EQ(vltest::readingOrderFaults(order, form).join(QLatin1Char('\n')).toStdString(), "");
        QStringList names;
        for (QWidget* w : order) names << w->objectName();
        return names;
    };
    auto expectThrough = [](const QStringList& names, const QStringList& wanted) {
        for (const QString& name : wanted) EXPECT_TRUE(names.contains(name)) << name.toStdString();
    };
    QStringList names = walk();
    expectThrough(names, {"taxName", "taxRate", "addTax", "addTaxGroup", "testAI", "openTraining", "playSounds"});

    // Rows built again: a group and a second tax, then the key removed and saved again.
    vltest::click(find("addTaxGroup"));
    processEvents();
    vltest::click(find("addTax"));
    processEvents();
    names = walk();
    EXPECT_EQ(names.count(QStringLiteral("taxName")), 2);
    expectThrough(names, {"groupName", "groupTax", "makeDefault", "deleteGroup", "testAI", "openTraining"});
    auto* key = find<QLineEdit>("aiKey");
    key->setText(QStringLiteral("sk-ant-api03-another-key-0123456789"));
    vltest::click(find("saveAIKey"));
    processEvents();
    names = walk();
    expectThrough(names, {"groupName", "aiEnabled", "aiModel", "testAI", "removeAIKey", "openTraining"});
    // The scroll area around the form is no stop of its own.
    EXPECT_EQ(find("settingsScroll")->focusPolicy(), Qt::NoFocus);
}

// A screen reader hears each section's title as a heading.
TEST_F(SettingsViewTest, SectionTitlesAreHeadings) {
    open();
    for (const QString& id : kTenSections) {
        auto* title = find<QLabel>("header_" + id);
        ASSERT_NE(title, nullptr) << id.toStdString();
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(title);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::Heading) << id.toStdString();
        EXPECT_EQ(iface->text(QAccessible::Name), title->text());
    }
}
