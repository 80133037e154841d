/*
 * Runs the manual backup, the backup on quitting and the restore as the user meets them, with
 * their panels, alerts and log entries, while StoreBackupService handles the archives. A job is
 * prepared from the open store first, then FileWork::run carries it out, and a backup is recorded
 * only after its file is written. restore() goes through picking, checking, confirming, a safety
 * backup and staging before it relaunches; a stop at any of these steps leaves the current store
 * in use. All three operations hold an AppDelegate::Work, so a quit asked meanwhile waits, and all
 * three leave a training store alone.
 */
#include "shell/BackupActions.h"

#include "shell/AppDelegate.h"
#include "shell/FileWork.h"
#include "app/AppEnvironment.h"
#include "models/Models.h"
#include "models/Store.h"
#include "platform/Alerts.h"
#include "platform/FilePanels.h"
#include "platform/Workspace.h"
#include "services/ActivityLog.h"
#include "services/BackupFolder.h"
#include "services/Saving.h"
#include "services/StoreBackupService.h"
#include "utilities/SoundEffects.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <unistd.h>

namespace vl {

namespace BackupActions {

namespace {

const QString kBeforeRestore = QStringLiteral("before restore");

const QString kBackingUp = QStringLiteral("Backing Up…");
const QString kCheckingBackup = QStringLiteral("Checking the Backup…");
const QString kRestoring = QStringLiteral("Restoring…");

using StoreBackupService::BackupJob;
using StoreBackupService::BackupProgress;
using StoreBackupService::BackupStage;
using StoreBackupService::RestoreJob;

// The archive is written beside the window; the job holds copies only.
QString writeBesideWindow(const BackupJob& job) {
    // The lambda captures the job by value, so the work has its own copy and doesn't depend on the
    // caller's temporary.
    return FileWork::run<QString>(kBackingUp, BackupStage::copying,
                                  [job](const BackupProgress& progress) { return StoreBackupService::writeBackup(job, progress); });
}

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// Null stands for settings that can't be read. The callers differ on it: backUpNow() still makes
// its backup, while backUpOnQuit() lets the quit go ahead without one.
AppSettings* settingsOf(AppEnvironment& environment) {
    try {
        return environment.settings();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The note of a backup or a folder choice, saved at once. A save that fails goes back to the last saved
// state (nothing stays pending for another screen's save) and is not told: the backup itself is made,
// and the next one is merely due sooner.
template <class Change>
void saveQuietly(Store& store, Change&& change) {
    try {
        saveOrRollBack(store, std::forward<Change>(change));
    } catch (const std::exception&) {
    }
}

// The date and the log entry go into one save. Without settings only the entry is written, so no
// date is noted.
void recordBackup(AppEnvironment& environment, AppSettings* settings, const QString& summary, const QString& file,
                  const User* user) {
    Store& store = environment.store();
    saveQuietly(store, [&] {
        if (settings) settings->setLastBackupAt(QDateTime::currentDateTime());
        // The entry may carry a later time than the date set above. hasChangesSinceLastBackup()
        // leaves out the backup kind, otherwise each backup would itself count as a change to back
        // up.
        logActivity(store, ActivityKind::backup, summary, shown(file), user);
    });
}

void showError(const QString& message) {
    AlertRequest alert;
    alert.style = AlertStyle::warning;
    alert.message = QStringLiteral("Restore from Backup");
    alert.informativeText = message;
    alert.buttons = {QStringLiteral("OK")};
    Alerts::ask(alert);
}

std::optional<QString> pickBackupFile() {
    OpenPanelRequest request;
    request.title = QStringLiteral("Restore from Backup");
    request.prompt = QStringLiteral("Restore");
    request.types = {FileType::backup};
    request.directory = StoreBackupService::defaultFolder();
    return FilePanels::open(request);
}

} // namespace

bool isReachable(const QString& path) { return BackupFolder::isReachable(path); }

QString folder(const AppSettings* settings) { return BackupFolder::folder(settings); }

std::optional<QString> fallbackNote(const AppSettings* settings) { return BackupFolder::fallbackNote(settings); }

// Returns the archive's path, or nothing in a training store or after a failure. announce governs
// only the success message: a failure is shown either way, so a caller need not report it again.
std::optional<QString> backUpNow(AppEnvironment& environment, const User* user, bool announce,
                                 const std::optional<QString>& note) {
    if (environment.isTraining()) return std::nullopt;
    // Held until the function returns, so a waiting quit is made again only after the closing
    // alert is answered. Inside restore() it nests: the count goes from 2 back to 1 and the quit
    // keeps waiting.
    const AppDelegate::Work work(AppDelegate::current());
    AppSettings* settings = settingsOf(environment);
    const QString destination = folder(settings);
    QString file;
    try {
        file = writeBesideWindow(
            StoreBackupService::prepareBackup(environment.store(), user, destination, QDateTime::currentDateTime(), note));
    } catch (const BackupError& e) {
        SoundEffects::play(SoundEffect::error);
        AlertRequest alert;
        alert.style = AlertStyle::critical;
        alert.message = QStringLiteral("Backup failed");
        alert.informativeText = e.message() + QStringLiteral("\n\nCheck that the backup folder is available "
                                                             "(Settings > Backup & Restore), then use Back Up Now.");
        alert.buttons = {QStringLiteral("OK")};
        Alerts::ask(alert);
        return std::nullopt;
    }
    // Reached only with a written archive. After a failure the old date stands, so the same
    // changes still call for a backup on quitting.
    recordBackup(environment, settings, QStringLiteral("Backed up the store"), file, user);

    if (announce) {
        SoundEffects::play(SoundEffect::done);
        AlertRequest alert;
        alert.style = AlertStyle::informational;
        alert.message = QStringLiteral("Backup complete");
        alert.informativeText = QStringLiteral("Backup saved:\n") + shown(file);
        if (const std::optional<QString> fallback = fallbackNote(settings)) alert.informativeText += QStringLiteral("\n\n") + *fallback;
        alert.buttons = {QStringLiteral("OK"), QStringLiteral("Show in Folder")};
        // Closing the alert counts as "OK" and doesn't open the folder.
        alert.escapeButton = 0;
        if (Alerts::ask(alert) == alert.buttons.at(1)) Workspace::revealFile(file);
    }
    return file;
}

// Judges by the activity log: an entry newer than the last backup, other than a sign-in or a
// backup, is a change. A write that logs nothing goes unnoticed here. Unreadable settings or a
// failed query answer false, so they don't hold up quitting.
bool hasChangesSinceLastBackup(AppEnvironment& environment) {
    AppSettings* settings = settingsOf(environment);
    if (!settings) return false;
    using Q = Filter<ActivityEntry>;
    const Q kinds = Q::ne(ActivityEntry::F::kindRaw, rawValue(ActivityKind::signIn)) &&
                    Q::ne(ActivityEntry::F::kindRaw, rawValue(ActivityKind::backup));
    const std::optional<Instant> since = settings->lastBackupAtInstant();
    // Strictly later: an entry with exactly the time of the last backup counts as covered by it.
    auto after = [&](Instant t) { return Q::gt(ActivityEntry::F::timestamp, t) && kinds; };
    try {
        Store& store = environment.store();
        if (store.isLoaded(Entity::ActivityEntry)) return store.exists<ActivityEntry>(since ? after(*since) : kinds);
        // A log not loaded yet is counted in the file, so quitting does not load half a million entries.
        // The file finds entries by their time quickly: the last month is looked at first, and the whole
        // span since the last backup only when nothing is found there.
        const Instant monthAgo = Instant::from(QDateTime::currentDateTime().addDays(-30));
        // With a backup 3 days old this query is skipped and the next one counts those 3 days.
        // With one 90 days old, a hit in the last 30 days settles it, since they lie within the
        // span; otherwise all 90 are counted. Without a noted backup the second query has no time
        // limit.
        if ((!since || *since < monthAgo) && store.count<ActivityEntry>(after(monthAgo)) > 0) return true;
        return store.count<ActivityEntry>(since ? after(*since) : kinds) > 0;
    } catch (const std::exception&) {
        return false;
    }
}

// The answer says whether the program may quit, not whether a backup was made. It is false only
// when the backup failed and the user didn't choose "Quit Anyway".
bool backUpOnQuit(AppEnvironment& environment) {
    if (environment.isTraining()) return true;
    AppSettings* settings = settingsOf(environment);
    if (!settings || !settings->autoBackupOnQuit()) return true;
    int users = 0;
    try {
        users = environment.store().count<User>();
    } catch (const std::exception&) {
        // A failed count lets the program quit, whereas restore() takes the same failure to mean
        // that there are users.
        return true;
    }
    if (users < 1 || !hasChangesSinceLastBackup(environment)) return true;

    // A second close request during this backup is refused by AppDelegate's deciding_ flag, which
    // is tested before the work count, so this Work doesn't lead to another quit afterwards.
    const AppDelegate::Work work(AppDelegate::current());
    QString file;
    try {
        file = writeBesideWindow(
            StoreBackupService::prepareAutomaticBackup(environment.store(), folder(settings), QDateTime::currentDateTime()));
    } catch (const BackupError& e) {
        AlertRequest alert;
        alert.style = AlertStyle::warning;
        alert.message = QStringLiteral("The automatic backup didn't work");
        alert.informativeText = e.message() + QStringLiteral("\n\nQuit without a backup? Your data is safe on this "
                                                             "computer either way; the backup is the copy you'd need "
                                                             "if this computer failed.");
        alert.buttons = {QStringLiteral("Don't Quit"), QStringLiteral("Quit Anyway")};
        alert.escapeButton = 0;  // closing the alert keeps the program open
        return Alerts::ask(alert) == alert.buttons.at(1);
    }
    // Logged without a user, unlike a backup made by hand.
    recordBackup(environment, settings, QStringLiteral("Backed up the store on quitting"), file, nullptr);
    return true;
}

void chooseFolder(AppSettings& settings, Store& store, const User* user) {
    try {
        BackupFolder::choose(settings, store, user);
    } catch (const std::exception&) {
        // Not told: the next backup goes to the folder that was in use before.
    }
}

void showFolder(const AppSettings* settings) { BackupFolder::show(settings); }

QString backupDateText(const QDateTime& at) { return BackupFolder::dateText(at); }

// Returns without a word when the user cancels; failures show an alert. The open store is not
// replaced here: its files are only staged for the next instance.
void restore(AppEnvironment& environment, const User* user) {
    if (environment.isTraining()) return;
    const AppDelegate::Work work(AppDelegate::current());
    const std::optional<QString> file = pickBackupFile();
    if (!file) return;
    BackupInfo info;
    try {
        // Read before the question is asked: this supplies the figures shown in it, and a file
        // that can't be read ends the restore before anything is changed.
        info = FileWork::run<BackupInfo>(kCheckingBackup, BackupStage::reading,
                                         [path = *file](const BackupProgress& progress) {
                                             return StoreBackupService::read(path, progress);
                                         });
    } catch (const BackupError& e) {
        showError(e.message());
        return;
    }
    // A count that fails counts as users: it must neither skip the safety backup nor read as a store
    // that anyone may restore into.
    bool hasUsers = true;
    try {
        hasUsers = environment.store().count<User>() > 0;
    } catch (const std::exception&) {
        hasUsers = true;
    }

    AlertRequest confirm;
    confirm.style = AlertStyle::informational;
    confirm.message = QStringLiteral("Restore \"") + info.businessName + QStringLiteral("\"?");
    // The two endings follow hasUsers as the code below does: a store without users gets no safety
    // backup, so its text doesn't promise one.
    confirm.informativeText =
        QStringLiteral("Backed up ") + backupDateText(info.createdAt) + QStringLiteral(" by version ") + info.appVersion +
        QStringLiteral(" \u2014 ") + QString::number(info.productCount) + QStringLiteral(" product(s), ") +
        QString::number(info.variantCount) + QStringLiteral(" SKU(s), ") + QString::number(info.movementCount) +
        QStringLiteral(" stock movement(s).\n\n") +
        (hasUsers ? QStringLiteral("It replaces the store open now. That store is backed up first, and its files are "
                                   "kept, so nothing is lost. The app restarts; sign in with the logins from the backup.")
                  : QStringLiteral("It becomes this computer's store and the app restarts to open it. Sign in with "
                                   "the same usernames and passwords as before."));
    confirm.buttons = {QStringLiteral("Restore"), QStringLiteral("Cancel")};
    confirm.defaultButton = 1;  // Return cancels: the first button replaces the store
    if (Alerts::ask(confirm) != confirm.buttons.at(0)) return;

    // No restore without the safety backup. Training stores have already returned above, so an
    // empty result means that the backup failed, and backUpNow() has told the user.
    if (hasUsers && !backUpNow(environment, user, false, kBeforeRestore)) return;

    const QString storePath = environment.store().filePath();
    if (storePath.isEmpty()) {
        showError(BackupError::couldNotRestore(QStringLiteral("the store's file couldn't be located.")).message());
        return;
    }
    try {
        // Preparing uses the open store and so happens here; only the staging, which works from a
        // copy of the job, runs as file work.
        const RestoreJob job = StoreBackupService::prepareRestore(environment.store(), user, *file, storePath);
        FileWork::run<BackupInfo>(kRestoring, BackupStage::reading, [job](const BackupProgress& progress) {
            return StoreBackupService::stageRestore(job, progress);
        });
    } catch (const BackupError& e) {
        showError(e.message());
        return;
    }
    // Called while this function's Work is still alive. AppDelegate::relaunch() sets relaunching_,
    // which lets the request past the work count; otherwise the quit would be put off. It also
    // drops the environment, so no backup on quitting follows. A quit asked during the restore is
    // not repeated once the program is terminating.
    AppRelauncher::relaunch();
}

} // namespace BackupActions

namespace AppRelauncher {

void relaunch() {
    // Does nothing when no AppDelegate exists.
    if (AppDelegate* delegate = AppDelegate::current()) delegate->relaunch();
}

} // namespace AppRelauncher

} // namespace vl
