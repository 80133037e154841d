/*
 * Works the settings screen through widgets found by object name, then compares what it shows with
 * the settings record, the user defaults and the activity log. open() builds a new view on the
 * current context, so an environment, training file or key that the view must meet at the start is
 * prepared before it, and widget pointers are good only until the next open(). Scripts for alerts
 * and folder panels are given their answer before the click that needs it. Direct changes to the
 * record are saved, and events processed, before the texts are read.
 */
#include "views/settings/SettingsFixture.h"

#include "components/ElidedLabel.h"
#include "components/Rows.h"
#include "components/Style.h"
#include "models/Models.h"
#include "platform/FilePanels.h"
#include "services/BackupFolder.h"
#include "services/StoreBackupService.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>

using namespace vl;
using vltest::processEvents;

namespace {

class SettingsActionsTest : public vltest::SettingsFixture {
protected:
    // A missing label gives an empty string, so a comparison with real text fails normally instead
    // of crashing on null.
    QString shownText(const QString& name) const {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QString();
    }
    // Reads the full text instead of the painted one, so a long path compares equal whatever the
    // width of the label.
    QString elided(const QString& name) const {
        auto* label = find<ElidedLabel>(name);
        return label ? label->fullText() : QString();
    }
};

} // namespace

TEST_F(SettingsActionsTest, TheBackupRowsFollowTheChosenFolder) {
    open();
    const QString fallback = QDir::toNativeSeparators(StoreBackupService::defaultFolder());
    EXPECT_EQ(elided("backupFolder"), fallback);
    // isVisibleTo() looks only at hiding between the widget and the view, so the result doesn't
    // depend on the view's own state on the desktop.
    EXPECT_FALSE(find("backupFallbackNote")->isVisibleTo(view.get()));
    EXPECT_EQ(shownText("lastBackup"), "Never");

    // note tells whether the can't-be-reached warning is expected for the path.
    struct Case {
        QString path;
        bool note;
    };
    // This folder has to exist: reachability is what separates it from "gone", which is never
    // created.
    const QString reachable = dir.file("usb");
    QDir().mkpath(reachable);
    // Three outcomes: a missing folder falls back with the note, a path of three spaces falls back
    // without it, as if nothing were chosen, and an existing folder is shown itself. The stored
    // string is non-empty in all three, so the button back to the default stays visible even for
    // the blank one.
    const Case cases[] = {{dir.file("gone"), true}, {"   ", false}, {reachable, false}};
    for (const Case& c : cases) {
        settings->setBackupFolderPath(c.path);
        store->save();
        processEvents();
        EXPECT_EQ(elided("backupFolder"), c.path == reachable ? reachable : fallback) << c.path.toStdString();
        EXPECT_EQ(find("backupFallbackNote")->isVisibleTo(view.get()), c.note);
        EXPECT_TRUE(find("useDefaultBackupFolder")->isVisibleTo(view.get()));
    }
    // The loop ended on the reachable folder; going back to the missing one gives the click below
    // a note to hide.
    settings->setBackupFolderPath(dir.file("gone"));
    store->save();
    processEvents();
    EXPECT_EQ(shownText("backupFallbackNote"), "Your backup folder \"" + dir.file("gone") +
                                                   "\" can't be reached, so backups are saved in the default folder instead.");
    // The click clears the path and saves at once, hence no pending changes. It leaves no log
    // entry, unlike choosing a folder further down.
    vltest::click(find("useDefaultBackupFolder"));
    EXPECT_EQ(settings->backupFolderPath(), "");
    EXPECT_FALSE(store->hasChanges());
    EXPECT_FALSE(find("backupFallbackNote")->isVisibleTo(view.get()));
    EXPECT_FALSE(find("useDefaultBackupFolder")->isVisibleTo(view.get()));
    EXPECT_TRUE(log().isEmpty());

    // The script answers the folder panel with this path, so it must be alive and filled before
    // the click.
    FilePanels::Script panels;
    panels.choose(reachable);
    vltest::click(find("chooseBackupFolder"));
    EXPECT_EQ(settings->backupFolderPath(), reachable);
    EXPECT_EQ(log(), QStringList{"settings | Changed the backup folder | " + reachable});

    // The expected text comes from the same formatter, which ties the row to the stored time
    // without fixing a date format here.
    const QDateTime at(QDate(2025, 3, 1), QTime(9, 30));
    settings->setLastBackupAt(at);
    store->save();
    processEvents();
    EXPECT_EQ(shownText("lastBackup"), BackupFolder::dateText(at));
}

// The switch starts on, so the first click turns it off. Its log entries have no details, which is
// why the expected lines end in an empty third part.
TEST_F(SettingsActionsTest, TheBackupSwitchIsLoggedAndTheButtonsReachTheBus) {
    open();
    find<QCheckBox>("autoBackup")->click();
    processEvents();
    EXPECT_FALSE(settings->autoBackupOnQuit());
    find<QCheckBox>("autoBackup")->click();
    EXPECT_EQ(log(), (QStringList{"settings | Turned off backup when quitting | ",
                                  "settings | Turned on backup when quitting | "}));
    // Without installed actions the buttons do nothing.
    vltest::click(find("backUpNow"));
    vltest::click(find("restoreBackup"));
    // The callbacks are installed after open(), so this passes only if the buttons ask the bus at
    // the time of the click. One entry for each also shows that the two earlier clicks were not
    // kept for later.
    QStringList called;
    actions.setBackUpNow([&] { called << "backUpNow"; });
    actions.setRestore([&] { called << "restore"; });
    vltest::click(find("backUpNow"));
    vltest::click(find("restoreBackup"));
    EXPECT_EQ(called, (QStringList{"backUpNow", "restore"}));
    EXPECT_TRUE(Style::isProminent(find<QPushButton>("backUpNow")));
}

// Covers four ways out: cancelled, everything removed, one category kept because it is in use, and
// a failed removal that leaves nothing pending.
TEST_F(SettingsActionsTest, RemovingTheSampleDataTellsWhatWasRemovedAndKept) {
    auto* snacks = store->create<Category>(QStringLiteral("Snacks"), true);
    store->insert(snacks);
    sampleProduct("Sample Cola");
    // The category has no count of its own in the banner, which reports two products and three
    // zeros after the removal.
    sampleProduct("Sample Bread")->setCategory(snacks);
    store->save();
    open();
    Alerts::Script alerts;
    // Cancel comes first, so the count of 2 below proves that the question alone removes nothing.
    alerts.answer("Cancel");
    vltest::click(find("removeSample"));
    ASSERT_EQ(alerts.asked().size(), 1);
    EXPECT_EQ(alerts.asked()[0].request.message, "Remove the sample data?");
    EXPECT_TRUE(alerts.asked()[0].request.informativeText.startsWith("The 2 sample products, their stock history"));
    EXPECT_EQ(store->count<Product>(), 2);

    alerts.answer("Remove Sample Data");
    vltest::click(find("removeSample"));
    processEvents();
    EXPECT_EQ(bannerText(), "Removed 2 sample products, 0 sample sales, 0 sample customers and 0 stock movements.");
    EXPECT_FALSE(bannerIsError());
    EXPECT_FALSE(view->sectionIds().contains("sample"));

    // One of the shop's own products uses a sample category: it is kept, and the banner says so.
    auto* drinks = store->create<Category>(QStringLiteral("Drinks"), true);
    store->insert(drinks);
    sampleProduct("Sample Water")->setCategory(drinks);
    // Not marked as sample, so it survives and holds on to Drinks: Sample Water makes the 1
    // removed, Drinks the 1 kept.
    auto* own = store->create<Product>(QStringLiteral("Own Juice"));
    own->setCategory(drinks);
    store->insert(own);
    store->save();
    processEvents();
    view->removeSample();
    EXPECT_EQ(bannerText(), "Removed 1 sample products, 0 sample sales, 0 sample customers and 0 stock movements. "
                            "Kept 1 sample category/supplier/location/customer your own records use.");

    // Saved before the failure is switched on, so a pending change found afterwards could only
    // come from the removal itself.
    sampleProduct("Sample Tea");
    store->save();
    // Makes the store's statements fail during the removal. It is cleared straight after, since
    // later store work would fail too. hasChanges() being false then shows that no half-done
    // removal waits for the next save.
    store->setFailStatement([] { return true; });
    view->removeSample();
    store->setFailStatement({});
    EXPECT_TRUE(bannerText().startsWith("Nothing was removed: "));
    EXPECT_TRUE(bannerIsError());
    EXPECT_FALSE(store->hasChanges());
}

TEST_F(SettingsActionsTest, AboutShowsTheVersionAndTheDataFolder) {
    open();
    // The version is written out here, so this line has to change together with the application's
    // version.
    EXPECT_EQ(find<ValueRow>("aboutVersion")->value(), "1.5.0");
    EXPECT_EQ(elided("aboutDataFolder"), QDir::toNativeSeparators(AppProfile::supportDirectory()));
}

TEST_F(SettingsActionsTest, TheTrainingSectionHasThreeFormsAndCallsTheBus) {
    // The flag is the reset argument of the open callback; the return callback has none and
    // records false as a filler.
    std::vector<std::pair<QString, bool>> called;
    actions.setOpenTraining([&](bool reset) { called.emplace_back("open", reset); });
    actions.setReturnToMainStore([&] { called.emplace_back("return", false); });

    open();
    EXPECT_EQ(shownText("trainingState"), "No training store yet \u2014 it's built the first time you open it.");
    EXPECT_EQ(find("resetTraining"), nullptr);
    vltest::click(find("openTraining"));

    // An empty file at the training path is enough for the ready state, so the section goes by the
    // file being there, not by its contents. The view is opened again to show it.
    QDir().mkpath(QFileInfo(AppProfile::trainingStorePath()).path());
    QFile file(AppProfile::trainingStorePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    open();
    EXPECT_EQ(shownText("trainingState"), "A training store is ready.");
    vltest::click(find("resetTraining"));

    // Replaces the environment and the context, so it has to come before open(); the new view then
    // offers the way back in place of the open button.
    useTrainingStore();
    open();
    EXPECT_TRUE(shownText("trainingState").endsWith("This is the training store."));
    EXPECT_EQ(find("openTraining"), nullptr);
    vltest::click(find("returnToMainStore"));
    vltest::click(find("resetTraining"));
    // Four clicks in order: open with no training store, reset once the file exists, then return
    // and reset from inside the training store.
    const std::vector<std::pair<QString, bool>> expected = {
        {"open", false}, {"open", true}, {"return", false}, {"open", true}};
    EXPECT_EQ(called, expected);
}

TEST_F(SettingsActionsTest, PlaySoundsWritesTheUserDefaultAndListenPlaysWhateverItSays) {
    open();
    auto* play = find<QCheckBox>("playSounds");
    EXPECT_TRUE(play->isChecked());
    // Drops anything recorded so far, so the checks below count only sounds from here on.
    sounds.clear();
    play->click();
    processEvents();
    EXPECT_FALSE(AppProfile::defaults().value(SoundEffects::kEnabledKey).toBool());
    // A missing key also reads as false, so contains() is what proves that the choice was written.
    EXPECT_TRUE(AppProfile::defaults().contains(SoundEffects::kEnabledKey));
    EXPECT_TRUE(sounds.played().isEmpty());
    // Sounds off: each Listen button still plays its sound.
    const std::pair<const char*, SoundEffect> buttons[] = {
        {"Sale", SoundEffect::sale},       {"Saved", SoundEffect::saved}, {"Stock Received", SoundEffect::received},
        {"Return", SoundEffect::returned}, {"Backup", SoundEffect::done}, {"AI Answer", SoundEffect::notice},
        {"Problem", SoundEffect::error}};
    QStringList expected;
    for (const auto& [title, effect] : buttons) {
        // The button's object name is built from the sound's name, so renaming a sound renames its
        // button too.
        auto* b = find<QPushButton>("listen_" + SoundEffects::soundName(effect));
        ASSERT_NE(b, nullptr) << title;
        EXPECT_EQ(b->text(), title);
        vltest::click(b);
        expected << SoundEffects::soundName(effect);
    }
    EXPECT_EQ(sounds.played(), expected);
    sounds.clear();
    play->click();
    processEvents();
    EXPECT_TRUE(AppProfile::defaults().value(SoundEffects::kEnabledKey).toBool());
    // Switching on plays the saved sound once as a sample, while switching off above was silent.
    EXPECT_EQ(sounds.played(), QStringList{SoundEffects::soundName(SoundEffect::saved)});
    EXPECT_EQ(log(), (QStringList{"settings | Turned sounds off | ", "settings | Turned sounds on | "}));

    // A new screen starts from the stored default.
    play->click();
    // play belongs to the view that open() replaces, so the box is looked up again.
    open();
    EXPECT_FALSE(find<QCheckBox>("playSounds")->isChecked());
}

TEST_F(SettingsActionsTest, SavingAndRemovingTheKeyChangesTheSection) {
    // Starts without a key and must precede open(), because the test expects the section in its
    // off form.
    makeEnvironment(std::nullopt);
    open();
    EXPECT_TRUE(shownText("aiOff").endsWith("Off \u2014 no API key entered."));
    EXPECT_EQ(find("aiEnabled"), nullptr);
    EXPECT_EQ(find("testAI"), nullptr);
    auto* key = find<QLineEdit>("aiKey");
    auto* save = find<QPushButton>("saveAIKey");
    EXPECT_EQ(key->accessibleName(), "Anthropic API Key");
    // Spaces and a line break count as no key, so Save stays disabled.
    key->setText(" \n ");
    EXPECT_FALSE(save->isEnabled());
    // A rejected key stays in the field to be corrected; an accepted one is cleared from it and
    // shown only in masked form.
    key->setText("not-a-key");
    vltest::click(save);
    EXPECT_TRUE(bannerIsError());
    EXPECT_EQ(key->text(), "not-a-key");

    key->setText(vltest::kTestKey);
    vltest::click(save);
    EXPECT_EQ(bannerText(), "API key saved in the system keyring. Press Test Connection to check it.");
    EXPECT_EQ(key->text(), "");
    EXPECT_TRUE(shownText("aiKeySaved").endsWith("API key saved (" + *environment->ai().maskedKey() + ")"));
    EXPECT_NE(find("aiEnabled"), nullptr);
    EXPECT_NE(find("testAI"), nullptr);
    EXPECT_EQ(key->accessibleName(), "Replace the API Key");

    Alerts::Script alerts;
    alerts.answer("Cancel");
    vltest::click(find("removeAIKey"));
    EXPECT_EQ(alerts.asked().at(0).request.message, "Remove the API key?");
    EXPECT_TRUE(environment->ai().maskedKey().has_value());
    alerts.answer("Remove Key");
    vltest::click(find("removeAIKey"));
    processEvents();
    EXPECT_EQ(bannerText(), "API key removed. The AI assistant is off.");
    EXPECT_FALSE(environment->ai().maskedKey().has_value());
    EXPECT_NE(find("aiOff"), nullptr);
    // Removing the key leaves the switch on: the assistant is off for want of a key, and the
    // user's own setting is kept.
    EXPECT_TRUE(settings->aiEnabled());
}

TEST_F(SettingsActionsTest, TheSwitchAndTheModelAreLoggedAsAIEntries) {
    open();
    auto* model = find<QComboBox>("aiModel");
    EXPECT_EQ(model->currentData().toString(), "claude-sonnet-5");
    find<QCheckBox>("aiEnabled")->click();
    processEvents();
    EXPECT_FALSE(settings->aiEnabled());
    const int opus = model->findData("claude-opus-5");
    model->setCurrentIndex(opus);
    // setCurrentIndex() doesn't emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it by hand.
    emit model->activated(opus);
    processEvents();
    EXPECT_EQ(settings->aiModel(), "claude-opus-5");
    EXPECT_EQ(log(), (QStringList{"ai | Switched the AI assistant off | ", "ai | Set the AI model to claude-opus-5 | "}));
    // Switched off, the test ends in the assistant's own sentence.
    vltest::click(find("testAI"));
    ASSERT_TRUE(vltest::waitUntil([&] { return !view->aiTesting(); }));
    EXPECT_TRUE(bannerIsError());
    EXPECT_TRUE(find("testAI")->isEnabled());
}

TEST_F(SettingsActionsTest, TestConnectionAsksTheServiceAndLeavingTheScreenEndsNothing) {
    QNetworkAccessManager net;
    // Keeps a proxy set on the machine from catching requests meant for the loopback server.
    net.setProxy(QNetworkProxy::NoProxy);
    vltest::LoopbackServer server(vltest::HttpAnswer{200, vltest::messageBody(R"({"reply":"OK"})")});
    // Objects waiting on deleteLater() go now, while the environment they may still use exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    environment = std::make_unique<AppEnvironment>(
        *store, false, nullptr, std::make_unique<MemoryKeyStore>(vltest::kTestKey),
        [&](const QString& k, const QString& m) { return std::make_unique<ClaudeClient>(k, m, &net, 10, server.url()); });
    // The old context was built from the replaced environment, so a new one is needed before the
    // view opens.
    context = std::make_unique<AppContext>(AppContext{session, *environment, actions, *store});
    open();
    vltest::click(find("testAI"));
    // The click returns before the answer arrives, so the progress state can be checked here; it
    // takes the button's place until the test ends.
    EXPECT_TRUE(view->aiTesting());
    EXPECT_TRUE(find("aiTesting")->isVisibleTo(view.get()));
    EXPECT_FALSE(find("testAI")->isVisibleTo(view.get()));
    ASSERT_TRUE(vltest::waitUntil([&] { return !view->aiTesting(); }));
    EXPECT_EQ(bannerText(), "Connected: claude-sonnet-5 answered. The AI assistant is ready.");
    EXPECT_TRUE(find("testAI")->isVisibleTo(view.get()));

    server.setAnswer(vltest::HttpAnswer{401, "{\"type\":\"error\",\"error\":{\"type\":\"authentication_error\"}}"});
    vltest::click(find("testAI"));
    ASSERT_TRUE(vltest::waitUntil([&] { return !view->aiTesting(); }));
    EXPECT_TRUE(bannerIsError());

    // The screen goes while the service has not answered: the answer comes to nobody.
    server.setAnswer(std::nullopt);
    vltest::click(find("testAI"));
    ASSERT_TRUE(vltest::waitUntil([&] { return server.requests().size() == 3; }));
    view.reset();
    server.setAnswer(vltest::HttpAnswer{200, vltest::messageBody(R"({"reply":"OK"})")});
    // The condition never holds, so this just runs the event loop until the limit of 200 is used
    // up, giving the late answer time to arrive. Getting past it without a crash is the whole
    // check.
    vltest::waitUntil([] { return false; }, 200);
    SUCCEED();
}
