#pragma once
// Where this computer keeps the program's files, and its per-computer user defaults.
//
// Everything lives in the folder "Velmora Inventory Manager" of the user's data folder
// (QStandardPaths::GenericDataLocation): the real store in "Store", the training store in "Training",
// and the lock that keeps one process per store. The user defaults (the two training flags and
// "soundEffectsEnabled") are a QSettings.
//
// Start-up installs the folder and the settings it was given, so every later caller in the process
// (the sounds switch, the training store actions, the backups) uses the same ones; tests install their own.
#include <QSettings>
#include <QString>

#include <memory>

namespace vl {

class AppProfile {
public:
    AppProfile() = delete;

    static inline const QString kFolderName = QStringLiteral("Velmora Inventory Manager");

    // The shared user defaults: the installed ones, else the standard QSettings of the program.
    static QSettings& defaults();
    // Replaces the shared defaults; nullptr goes back to the standard ones.
    static void setDefaults(std::shared_ptr<QSettings> settings);

    // The standard support folder of this user; not created.
    static QString standardSupportDirectory();
    // Uses another support folder (tests, start-up); an empty path goes back to the standard one.
    static void setSupportDirectory(const QString& path);

    // The support folder, created (0700) on every call when missing; a failure is ignored.
    static QString supportDirectory();
    // "Store/inventory.store" in the support folder; the "Store" folder is created (0700) on every call
    // when missing, and a failure is ignored (opening the store then fails and says so).
    static QString storePath();
    // "Training/training.store" in the support folder; nothing is created.
    static QString trainingStorePath();
    // The lock held by the process that has the support folder's stores open.
    static QString lockFilePath();

    // Makes the folder and any missing parents, giving the ones it makes owner-only access.
    // True when the folder exists afterwards.
    static bool makePrivateFolder(const QString& path);
};

class AppInfo {
public:
    AppInfo() = delete;

    // Whether the dotted version text `version` is later than `other`: parts compared as whole numbers
    // from the left, empty parts dropped, a part that is no number and a missing part counting as 0.
    static bool isVersion(const QString& version, const QString& other);
};

} // namespace vl
