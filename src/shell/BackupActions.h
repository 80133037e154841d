#pragma once
// The backup and restore flow as the user sees it: where backups go, Back Up Now with its alerts and log
// entry, the backup on quitting, choosing and showing the backup folder, and restoring a backup with a
// confirmation, a safety backup of the open store, staging and a relaunch. Each runs on the main thread
// and returns when it has ended; the file work inside (writing, reading and staging an archive) runs
// beside the window under a progress sheet that keeps everything else out (FileWork), and the alerts and
// panels are modal, so no two of these overlap. A quit asked meanwhile waits for the action to end.
#include <QDateTime>
#include <QString>

#include <optional>

namespace vl {

class AppEnvironment;
class AppSettings;
class Store;
class User;

namespace BackupActions {

// The folder of the next backup: the chosen folder when it can be used, else the default one.
QString folder(const AppSettings* settings);
// Something is at path, it is a folder, and this user may write into it.
bool isReachable(const QString& path);
// Why the chosen folder is not used, or nothing when it is (or none is chosen).
std::optional<QString> fallbackNote(const AppSettings* settings);

// Makes a backup now and returns its file, or nothing when none was made (a failure has been told).
// announce tells the success in an alert too. Nothing at all in the training store.
std::optional<QString> backUpNow(AppEnvironment& environment, const User* user, bool announce,
                                 const std::optional<QString>& note);
// Whether anything but sign-ins and backups was logged since the last backup; false when the log
// cannot be read.
bool hasChangesSinceLastBackup(AppEnvironment& environment);
// The automatic backup when quitting; true means go on quitting.
bool backUpOnQuit(AppEnvironment& environment);

// Lets the user pick the backup folder, and stores and logs the choice.
void chooseFolder(AppSettings& settings, Store& store, const User* user);
// Opens the backup folder (made first when missing) in the file manager.
void showFolder(const AppSettings* settings);

// The whole restore: pick a backup, check it, confirm, back up the open store, stage, relaunch.
void restore(AppEnvironment& environment, const User* user);

// The date of a backup as the confirmation shows it: the user's locale, abbreviated date, short time.
QString backupDateText(const QDateTime& at);

} // namespace BackupActions

namespace AppRelauncher {

// Starts a new instance of the program and ends this one without the backup on quitting. The store is
// closed before the new instance starts, and the new one waits for this one's lock before it touches a
// store file. Without a running application it does nothing.
void relaunch();

} // namespace AppRelauncher

} // namespace vl
