// Back Up Now, restoring and the backup on quitting driven through the real window with the program's
// own store files: the file work runs beside the window under a progress sheet, the window's thread
// turns its event loop meanwhile, and what the user sees when the work ends is what the actions show.
#include "app/AppCommands.h"
#include "app/ShellHarness.h"
#include "components/ProgressSheet.h"
#include "components/SheetHost.h"
#include "components/SoundRecorder.h"
#include "platform/FilePanels.h"
#include "platform/Workspace.h"
#include "services/ActivityLog.h"
#include "services/StoreBackupService.h"
#include "shell/FileWork.h"
#include "shell/StoreFiles.h"
#include "support/Screenshot.h"
#include "utilities/ZipArchive.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace vl;
using vltest::Shell;

// Stands in the global namespace, where GoogleTest looks for a printer of QString. It is static
// because the other test file defines the same function.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using Command = AppCommands::Command;

// Hidden files count here, so a leftover whose name begins with a dot would upset the expected
// number of files.
QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// Holds each piece of file work on its thread until the window's thread has fired a timer a few times
// and looked at the window, so what a test sees there it sees while the work runs.
class HeldWork {
public:
    // The two flags start as true, the opposite of what the tests expect during work. A look at
    // the window that finds no sheet keeps empty texts and showsFraction true, and so fails the
    // comparison.
    struct Seen {
        QString title;
        QString step;
        bool showsFraction = true;
        bool menusEnabled = true;
    };
    // Run on the window's thread once per piece of work, while it is held; told which piece (from 0).
    std::function<void(int)> whileHeld;
    // Gets one entry per piece of work, in order, so its size also tells how many pieces ran.
    QList<Seen> seen;

    // Has to exist before the work is started. The hook is a single global setting that refers to
    // this object, so one of these is used at a time.
    explicit HeldWork(AppWindow* window) : window_(window) {
        // Runs on the thread of the work and touches just the two atomic flags; the sheet, the
        // menus and the list belong to the window's thread.
        FileWork::setBeforeWork([this] {
            held_.store(true);
            // Never held for good: a work that nobody releases goes on after a while and fails the test.
            for (int i = 0; i < 20000 && !released_.exchange(false); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }
    // Takes the hook back, since it would otherwise refer to a destroyed object when the next work
    // starts. The timer is a member and ends with the object.
    ~HeldWork() { FileWork::setBeforeWork({}); }
    QStringList titles() const {
        QStringList out;
        for (const Seen& s : seen) out << s.title;
        return out;
    }

private:
    void tick() {
        // The counter moves only while work is held, because the first half of the condition
        // returns before it is raised. Ticks one and two return, and the third looks at the
        // window, so the event loop has provably turned meanwhile.
        if (!held_.load() || ++ticks_ < 3) return;
        Seen now;
        auto* sheet = qobject_cast<ProgressSheet*>(window_->sheetHost()->currentSheet());
        if (sheet) {
            now.title = sheet->title();
            now.step = sheet->step();
            now.showsFraction = sheet->showsFraction();
        }
        now.menusEnabled = window_->menuBar()->isEnabled();
        seen << now;
        // Called after the entry is added and before the release, so the piece passed in is its
        // index in the list and the work is still waiting while the test acts.
        if (whileHeld) whileHeld(int(seen.size()) - 1);
        ticks_ = 0;
        // Cleared before the release. In the other order the freed thread could reach its next
        // piece and set the flag, and this line would wipe it out, leaving that piece unseen until
        // its wait runs out.
        held_.store(false);
        // The waiting thread takes this flag with an exchange that sets it back to false, so one
        // release frees one piece and the next is held anew.
        released_.store(true);
    }

    AppWindow* window_;
    QTimer timer_;
    int ticks_ = 0;
    // Shared between the two threads, hence atomic. The tick counter and the list are used on the
    // window's thread alone and need no such care.
    std::atomic<bool> held_{false};
    std::atomic<bool> released_{false};
};

class BackupWindowTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }
    // A started application on a store of its own, set up, signed in, with its window active.
    void open() {
        // The blocking file goes before the new application starts, so that the last case does not
        // reach into the next.
        if (!blocked.isEmpty()) QFile::remove(blocked);
        blocked.clear();
        // The spy goes before the application it watches. The old shell is then destroyed before
        // the new one is built; assigning the new one directly would have both alive for a moment.
        terminated.reset();
        shellPtr.reset();
        shellPtr = std::make_unique<Shell>();
        Shell& shell = *shellPtr;
        // The scripts outlive the shell when a test opens a second one, so what was recorded for
        // the last application is dropped here.
        alerts.clear();
        sounds.clear();
        // Set before the start, so that the application works with the program's own store files.
        shell.programFiles = std::make_shared<ProgramStoreFiles>();
        shell.startWithWindow();
        terminated = std::make_unique<QSignalSpy>(shell.app.get(), &VelmoraInventoryApp::terminated);
        admin = shell.setUp();
        QDir().mkpath(folder());
        settings()->setBackupFolderPath(folder());
        store().save();
        // The commands act for the signed-in user, whose name goes into the log entries.
        shell.app->session().setCurrentUser(admin);
        vltest::processEvents();
        window()->activateWindow();
        // Shortcuts sent by the tests reach the commands only in an active window. A fatal failure
        // here during SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    }
    void TearDown() override {
        if (!blocked.isEmpty()) QFile::remove(blocked);
    }
    Shell& sh() const { return *shellPtr; }
    AppWindow* window() const { return sh().app->window(); }
    Store& store() { return sh().app->store(); }
    ActionBus& bus() { return sh().app->actions(); }
    AppSettings* settings() { return sh().app->environment().settings(); }
    QString folder() const { return sh().folder.file("Backups"); }
    QString pending() const { return sh().support + "/Store/restore-pending.store"; }
    // Goes through the menu action as a user would, then turns the event loop so that posted
    // events are delivered before the checks.
    void trigger(Command command) {
        window()->commands()->action(command)->trigger();
        vltest::processEvents();
    }
    ActivityEntry* lastEntry() {
        auto all = store().fetch<ActivityEntry>();
        return all.empty() ? nullptr : all.back();
    }
    // Backups go to the default folder, and a file stands where that folder would be.
    void blockBackups() {
        // An empty path selects the default folder, so both steps are needed: this one directs the
        // backup there, and the file below makes the place unusable.
        settings()->setBackupFolderPath({});
        store().save();
        blocked = StoreBackupService::defaultFolder();
        QDir().mkpath(QFileInfo(blocked).path());
        QDir(blocked).removeRecursively();
        QFile f(blocked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString otherShopBackup(const QString& business, const QString& version = {}) {
        // The version is part of the store's file name because one test makes the same shop twice
        // in one shell: "Harbour Shop2.0.store" and "Harbour Shop.store".
        auto other = Store::open(sh().folder.file("other/" + business + version + ".store"));
        StoreSetup::create(*other, business, "Kofi Other", "kofi", "secret1");
        QString file = StoreBackupService::createBackup(*other, other->first<User>(), sh().folder.file("offered"),
                                                        QDateTime::currentDateTime(), {});
        if (!version.isEmpty()) {
            QJsonObject manifest = QJsonDocument::fromJson(*ZipArchive::read("manifest.json", file)).object();
            manifest.insert("AppVersion", version);
            // The database is taken out before the archive at the same path is written again with
            // the changed manifest.
            const QByteArray database = *ZipArchive::read("store.sqlite", file);
            ZipArchive::write({{"store.sqlite", database}, {"manifest.json", QJsonDocument(manifest).toJson()}}, file);
        }
        return file;
    }
    // The window as it is once the work has ended: no sheet, the menus back.
    void expectWindowFree() {
        EXPECT_FALSE(window()->sheetHost()->isPresenting());
        EXPECT_TRUE(window()->menuBar()->isEnabled());
        EXPECT_FALSE(sh().app->delegate().isWorking());
    }

    // A pointer, because several tests replace the whole application halfway. The spy is declared
    // later and is therefore destroyed first.
    std::unique_ptr<Shell> shellPtr;
    Alerts::Script alerts;
    FilePanels::Script panels;
    Workspace::Script workspace;
    vltest::SoundRecorder sounds;
    std::unique_ptr<QSignalSpy> terminated;
    // Belongs to the store of the current shell, and open() sets it anew. A pointer kept from
    // before open() would refer to a store that is gone.
    User* admin = nullptr;
    QString blocked;
};

// What the window shows during any backup, manual, on quitting or before a restore: this sheet
// without a fraction, and the menus disabled.
const HeldWork::Seen kBackingUp{"Backing Up…", "Copying the store…", false, false};

// Needed to compare lists of this type. It stands in the type's own namespace, where the
// comparison inside QList finds it; the printer below is found by GoogleTest in the same way.
bool operator==(const HeldWork::Seen& a, const HeldWork::Seen& b) {
    return a.title == b.title && a.step == b.step && a.showsFraction == b.showsFraction && a.menusEnabled == b.menusEnabled;
}
void PrintTo(const HeldWork::Seen& s, std::ostream* os) {
    *os << '{' << s.title.toStdString() << ", " << s.step.toStdString() << ", fraction " << s.showsFraction
        << ", menus " << s.menusEnabled << '}';
}

TEST_F(BackupWindowTest, BackUpNowRunsBesideTheWindowWhichRefusesEveryCommandMeanwhile) {
    const struct {
        const char* name;
        bool fails;
        QString alert;
        SoundEffect sound;
        int files;
    } cases[] = {
        {"succeeds", false, "Backup complete", SoundEffect::done, 1},
        {"fails", true, "Backup failed", SoundEffect::error, 0},
    };
    // The failing case comes last because it blocks the default folder, and both cases run in the
    // same application.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fails) blockBackups();
        alerts.clear();
        sounds.clear();
        const int entries = store().count<ActivityEntry>();
        HeldWork held(window());
        // Starts as false, so the test also fails when the block below is never called. Inside,
        // all three shortcuts have to leave the request count, the section and the single sheet
        // unchanged.
        bool refused = false;
        held.whileHeld = [&](int) {
            const qint64 sales = bus().recordSaleRequest();
            const AppSection section = bus().section();
            QWidget* sheet = window()->sheetHost()->currentSheet();
            // Record Sale, Back Up Now again, and Go › Customers: each would act with any other sheet up.
            for (const char* keys : {"Ctrl+Shift+S", "Ctrl+Shift+B", "Ctrl+4"}) QTest::keySequence(window(), QKeySequence(keys));
            refused = bus().recordSaleRequest() == sales && bus().section() == section &&
                      window()->sheetHost()->currentSheet() == sheet && window()->sheetHost()->sheets().size() == 1;
            if (!c.fails) {
                // Checked before the picture is taken, since its size follows from the window.
                EXPECT_EQ(window()->size(), QSize(1100, 700));
                vltest::shot(window(), "backing-up.png");
            }
        };
        trigger(Command::backUpNow);

        EXPECT_EQ(held.seen, QList<HeldWork::Seen>{kBackingUp});
        EXPECT_TRUE(refused);
        EXPECT_EQ(alerts.messages(), QStringList{c.alert});
        EXPECT_EQ(sounds.played(), QStringList{SoundEffects::soundName(c.sound)});
        expectWindowFree();
        // In the failing case the default folder is a file, so listing it gives nothing and the
        // expected count is 0.
        const QStringList made = filesIn(c.fails ? StoreBackupService::defaultFolder() : folder());
        ASSERT_EQ(made.size(), c.files) << made.join(", ").toStdString();
        if (c.files) {
            const QString file = folder() + "/" + made.first();
            EXPECT_EQ(StoreBackupService::read(file).businessName, "Corner Mart");
            EXPECT_EQ(alerts.asked().first().request.informativeText, "Backup saved:\n" + file);
            EXPECT_EQ(lastEntry()->summary(), "Backed up the store");
            EXPECT_EQ(lastEntry()->details(), file);
            EXPECT_EQ(store().count<ActivityEntry>(), entries + 1);
        } else {
            EXPECT_EQ(store().count<ActivityEntry>(), entries);
        }
    }
}

// A quit asked for during the work is put off and not lost. The window stays and nothing ends
// while the backup runs; afterwards the alert comes first and the quit second.
TEST_F(BackupWindowTest, AQuitAskedDuringBackUpNowWaitsForTheBackupThenQuits) {
    const struct {
        const char* name;
        std::function<void(AppWindow*)> quit;
    } ways[] = {
        {"the close button", [](AppWindow* w) { w->windowHandle()->close(); }},
        {"Ctrl+Q", [](AppWindow* w) { QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_Q)); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        HeldWork held(window());
        bool stayed = false;
        held.whileHeld = [&](int) {
            way.quit(window());
            way.quit(window());  // asked twice: still one quit
            // Read while the work is still held, since after the release the quit may go ahead and
            // the window would be gone.
            stayed = window()->isVisible() && terminated->count() == 0 && sh().app->delegate().isWorking();
        };
        trigger(Command::backUpNow);
        // Lets the postponed quit take place before its result is checked.
        vltest::processEvents();

        EXPECT_TRUE(stayed);
        EXPECT_EQ(held.seen, QList<HeldWork::Seen>{kBackingUp});
        // The Part's alert, then the quit; no second backup on quitting, since nothing changed since.
        EXPECT_EQ(alerts.messages(), QStringList{"Backup complete"});
        EXPECT_EQ(terminated->count(), 1);
        EXPECT_FALSE(window()->isVisible());
        const QStringList made = filesIn(folder());
        ASSERT_EQ(made.size(), 1) << made.join(", ").toStdString();
        EXPECT_TRUE(made.first().endsWith(".vlxbackup"));
        EXPECT_EQ(StoreBackupService::read(folder() + "/" + made.first()).businessName, "Corner Mart");
        EXPECT_EQ(lastEntry()->summary(), "Backed up the store");
        open();  // the next way starts over on a window that is open again
    }
}

// Closing the window starts the backup, and the quit depends on how that ends. A further press on
// the close button during the work must not start a second backup or a second quit.
TEST_F(BackupWindowTest, TheBackupOnQuittingShowsTheSheetAndQuitsWhenItIsDone) {
    const struct {
        const char* name;
        bool fails;
        std::optional<QString> answer;
        bool quits;
    } cases[] = {
        {"succeeds", false, {}, true},
        {"failsDontQuit", true, QStringLiteral("Don't Quit"), false},
        {"failsQuitAnyway", true, QStringLiteral("Quit Anyway"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A product change is worth a backup, so each case has a reason for one when the window is
        // closed.
        logActivity(store(), ActivityKind::product, "Changed a product", {}, admin);
        store().save();
        if (c.fails) blockBackups();
        if (c.answer) alerts.answer(*c.answer);
        const int entries = store().count<ActivityEntry>();
        HeldWork held(window());
        held.whileHeld = [&](int) { window()->windowHandle()->close(); };  // pressed again meanwhile
        window()->windowHandle()->close();
        vltest::processEvents();

        EXPECT_EQ(held.seen, QList<HeldWork::Seen>{kBackingUp});
        EXPECT_EQ(alerts.messages(), c.fails ? QStringList{"The automatic backup didn't work"} : QStringList{});
        EXPECT_EQ(terminated->count(), c.quits ? 1 : 0);
        EXPECT_EQ(window()->isVisible(), !c.quits);
        // The backup on quitting makes no sound, neither when it works nor when it fails, unlike
        // Back Up Now.
        EXPECT_TRUE(sounds.played().isEmpty());
        if (c.fails) {
            EXPECT_EQ(store().count<ActivityEntry>(), entries);
            EXPECT_TRUE(filesIn(StoreBackupService::defaultFolder()).isEmpty());
        } else {
            ASSERT_EQ(filesIn(folder()).size(), 1);
            EXPECT_EQ(lastEntry()->summary(), "Backed up the store on quitting");
            EXPECT_EQ(lastEntry()->details(), folder() + "/" + filesIn(folder()).first());
        }
        // After a quit the application is over and the next case needs a new one. After Don't Quit
        // the same window goes on, so it has to be free again and the recorded alerts are cleared.
        if (c.quits) {
            open();
        } else {
            expectWindowFree();
            alerts.clear();
        }
    }
}

// A restore is three pieces of file work, each under its own sheet. The newer backup goes through
// all three as well, so its version is refused in the last one and not while it is being checked.
TEST_F(BackupWindowTest, RestoreChecksBacksUpAndStagesBesideTheWindow) {
    const struct {
        const char* name;
        QString version;
        QStringList alerts;
        bool staged;
    } cases[] = {
        {"newer", "2.0", {"Restore \"Harbour Shop\"?", "Restore from Backup"}, false},
        {"staged", {}, {"Restore \"Harbour Shop\"?"}, true},  // last: it relaunches
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        panels.choose(otherShopBackup("Harbour Shop", c.version));
        alerts.answer("Restore");
        HeldWork held(window());
        trigger(Command::restore);

        EXPECT_EQ(held.seen, (QList<HeldWork::Seen>{{"Checking the Backup…", "Reading the backup…", false, false},
                                                    kBackingUp,
                                                    {"Restoring…", "Reading the backup…", false, false}}));
        EXPECT_EQ(alerts.messages(), c.alerts);
        if (c.version.size()) {
            EXPECT_EQ(alerts.asked().at(1).request.informativeText, BackupError::madeByNewerVersion(c.version).message());
        }
        // The pending file and the relaunch go together: both are there for the accepted backup
        // and neither for the refused one.
        EXPECT_EQ(QFileInfo::exists(pending()), c.staged);
        EXPECT_EQ(sh().app->delegate().isRelaunching(), c.staged);
        if (!c.staged) expectWindowFree();
        // Removes the safety backup of this case, so the next one starts with an empty folder.
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
    }
    EXPECT_EQ(Store::open(pending(), Store::Options{true, {}})->first<AppSettings>()->businessName(), "Harbour Shop");
    EXPECT_EQ(sh().endAndCountStarts(), 1);
}

// Closing the window during staging must neither cut the restore short nor add a quit of its own.
// The request waits, and the relaunch then ends the application once.
TEST_F(BackupWindowTest, AWindowClosedWhileARestoreIsStagedRelaunchesOnceTheStagedStoreIsWhole) {
    panels.choose(otherShopBackup("Harbour Shop"));
    alerts.answer("Restore");
    HeldWork held(window());
    bool stayed = false;
    held.whileHeld = [&](int piece) {
        // Pieces count from 0: 0 is the check, 1 the safety backup and 2 the staging. The close is
        // sent in the last one, while the pending store is not yet complete.
        if (piece != 2) return;  // while staging
        window()->windowHandle()->close();
        stayed = window()->isVisible();
    };
    trigger(Command::restore);
    vltest::processEvents();

    EXPECT_TRUE(stayed);
    EXPECT_EQ(held.titles(), (QStringList{"Checking the Backup…", "Backing Up…", "Restoring…"}));
    EXPECT_EQ(alerts.messages(), QStringList{"Restore \"Harbour Shop\"?"});
    EXPECT_TRUE(sh().app->delegate().isRelaunching());
    EXPECT_EQ(terminated->count(), 1);
    EXPECT_FALSE(window()->isVisible());
    ASSERT_EQ(filesIn(folder()).size(), 1);
    EXPECT_TRUE(filesIn(folder()).first().endsWith(" (before restore).vlxbackup"));
    // Opening the pending file and reading the business name from it shows that the staged store
    // is usable, which its mere existence would not.
    EXPECT_EQ(Store::open(pending(), Store::Options{true, {}})->first<AppSettings>()->businessName(), "Harbour Shop");
    EXPECT_EQ(sh().endAndCountStarts(), 1);
}

} // namespace
