/*
 * Stands in for the store files where backups and a training store do not exist, answering each
 * request without touching a file.
 */
#include "app/StoreFiles.h"

#include "models/Store.h"
#include "utilities/AppError.h"

namespace vl {

std::optional<QString> StoreFilesWithoutBackups::applyPendingRestore(const QString&, const QDateTime&) {
    return std::nullopt;
}

std::unique_ptr<Store> StoreFilesWithoutBackups::prepareTraining(const QString&, const QString&, bool,
                                                                 const QDateTime&) {
    throw AppError(QStringLiteral("This version has no training store."));
}

// True lets the caller go on; false would hold up quitting.
bool StoreFilesWithoutBackups::backUpOnQuit(AppEnvironment&) { return true; }

void StoreFilesWithoutBackups::backUpNow(AppEnvironment&, const User*) {}

void StoreFilesWithoutBackups::restore(AppEnvironment&, const User*) {}

} // namespace vl
