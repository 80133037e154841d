/*
 * Passes the start-up, quitting, backup and restore calls on to the services and actions that do
 * the work, keeping no state of its own.
 */
#include "shell/StoreFiles.h"

#include "shell/BackupActions.h"
#include "models/Store.h"
#include "services/SampleData.h"
#include "services/StoreBackupService.h"
#include "services/TrainingStore.h"
#include "utilities/AppError.h"

namespace vl {

StoreBackupService::PendingRestore ProgramStoreFiles::applyPendingRestore(const QString& storePath, const QDateTime& now) {
    return StoreBackupService::applyPendingRestore(storePath, now);
}

std::unique_ptr<Store> ProgramStoreFiles::prepareTraining(const QString& mainStorePath, const QString& trainingPath,
                                                          bool reset, const QDateTime& now) {
    // The sample data goes in as a callback for prepare to use. A null result makes start-up open
    // the main store instead; an exception does the same and adds a notice.
    return TrainingStore::prepare(mainStorePath, trainingPath, reset, now,
                                  [](Store& store, AppSettings* settings, const User* by, const QDateTime& at) {
                                      SampleData::seed(store, settings, by, at);
                                  });
}

bool ProgramStoreFiles::backUpOnQuit(AppEnvironment& environment) { return BackupActions::backUpOnQuit(environment); }

void ProgramStoreFiles::backUpNow(AppEnvironment& environment, const User* user) {
    // True announces a success in an alert too, and no note is passed. The returned file is
    // dropped, since a failure has already been told.
    BackupActions::backUpNow(environment, user, true, std::nullopt);
}

void ProgramStoreFiles::restore(AppEnvironment& environment, const User* user) { BackupActions::restore(environment, user); }

} // namespace vl
