#pragma once
// Where backups go: the folder chosen in the settings when it can be used, else the default one, and the
// choosing and showing of it. The backup actions of the shell and the settings screen share these, so the
// folder a backup lands in is the folder the screen names.
#include <QDateTime>
#include <QString>
#include <optional>

namespace vl {

class AppSettings;
class Store;
class User;

namespace BackupFolder {

// The folder of the next backup: the chosen folder when it can be used, else the default one.
QString folder(const AppSettings* settings);
// Something is at path, it is a folder, and this user may write into it.
bool isReachable(const QString& path);
// Why the chosen folder is not used, or nothing when it is (or none is chosen).
std::optional<QString> fallbackNote(const AppSettings* settings);
// Lets the user pick the backup folder, and stores and logs the choice; a failed save goes back to the last
// saved state and is thrown on.
void choose(AppSettings& settings, Store& store, const User* user);
// Opens the backup folder (made first when missing) in the file manager.
void show(const AppSettings* settings);
// The date of a backup as the user reads it: the user's locale, abbreviated date, short time.
QString dateText(const QDateTime& at);

} // namespace BackupFolder

} // namespace vl
