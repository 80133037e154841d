/*
 * Picks the folder backups go to, and lets the user choose and open it. The choice is tested anew
 * on each call, not remembered, so a folder that can't be reached is passed over for the default
 * one and used again once it is back. The stored setting stays as it is meanwhile.
 */
#include "services/BackupFolder.h"

#include "models/Models.h"
#include "models/Store.h"
#include "platform/FilePanels.h"
#include "platform/Workspace.h"
#include "services/ActivityLog.h"
#include "services/Saving.h"
#include "services/StoreBackupService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <unistd.h>

namespace vl::BackupFolder {

namespace {

QString chosenPath(const AppSettings* settings) { return settings ? settings->backupFolderPath().trimmed() : QString(); }

} // namespace

bool isReachable(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isDir()) return false;
    // Creating a file in a folder takes both write and search permission, hence X_OK beside W_OK.
    return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

QString folder(const AppSettings* settings) {
    const QString chosen = chosenPath(settings);
    if (!chosen.isEmpty() && isReachable(chosen)) return chosen;
    return StoreBackupService::defaultFolder();
}

std::optional<QString> fallbackNote(const AppSettings* settings) {
    const QString chosen = chosenPath(settings);
    if (chosen.isEmpty() || isReachable(chosen)) return std::nullopt;
    return QStringLiteral("Your backup folder \"") + chosen +
           QStringLiteral("\" can't be reached, so this backup was saved in the default folder instead.");
}

// Cancelling the panel returns before anything is changed. The panel opens at the folder in use,
// which is the default one when the stored choice can't be reached.
void choose(AppSettings& settings, Store& store, const User* user) {
    OpenPanelRequest request;
    request.title = QStringLiteral("Choose Backup Folder");
    request.prompt = QStringLiteral("Use This Folder");
    request.directory = folder(&settings);
    request.canCreateFolders = true;
    const std::optional<QString> chosen = FilePanels::chooseFolder(request);
    if (!chosen) return;
    saveOrRollBack(store, [&] {
        settings.setBackupFolderPath(*chosen);
        logActivity(store, ActivityKind::settings, QStringLiteral("Changed the backup folder"), *chosen, user);
    });
}

void show(const AppSettings* settings) {
    const QString path = folder(settings);
    // A chosen folder has just been found to exist, so this matters for the default one.
    QDir().mkpath(path);
    Workspace::openFolder(path);
}

QString dateText(const QDateTime& at) {
    const QLocale locale;
    // The locale's long date without its weekday and with the month's short name: "31 Jan 2025".
    QString format = locale.dateFormat(QLocale::LongFormat);
    // For example "dddd, d MMMM yyyy" becomes "d MMMM yyyy" here and "d MMM yyyy" on the next
    // line. The final trim covers locales that put the weekday last.
    format.remove(QRegularExpression(QStringLiteral("d{4}[,.]?\\s*")));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    const QDateTime local = at.toLocalTime();
    return locale.toString(local.date(), format.trimmed()) + QLatin1Char(' ') +
           locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace vl::BackupFolder
