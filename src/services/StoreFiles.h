#pragma once
// The files that make up one store on disk, and what start-up, the shell's store actions and quitting ask
// of them: applying a restore that the previous run staged, preparing the training store, the backup on
// quitting, and the two user-facing backup actions.
//
// A store file N (name without extension B) comes with its write-ahead log N-wal, its shared-memory index
// N-shm and a hidden support folder .B_SUPPORT beside it; any of them may be missing. Moving or deleting
// a store always takes all four, so no stale log of one store is ever read as part of another.
//
// The shell calls only the interface; the program's implementation is shell/StoreFiles.h, and tests script
// their own.
#include "services/StoreBackupService.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vl {

class AppEnvironment;
class Store;
class User;

class StoreFiles {
public:
    virtual ~StoreFiles() = default;

    // The four names of the store whose database file is at storePath, in the order: database, log,
    // index, support folder (names only, no folders).
    static QStringList names(const QString& storePath);
    // Deletes the four from the folder of storePath; every failure, a missing file included, is ignored.
    static void remove(const QString& storePath);

    // Before any store is opened: when a restore staged beside the store is waiting and passes its
    // checks, puts it in place and tells the folder that now holds the replaced files; tells a staged
    // restore refused as damaged (the store then stays as it was). Never throws.
    virtual StoreBackupService::PendingRestore applyPendingRestore(const QString& storePath, const QDateTime& now) = 0;

    // Prepares (rebuilding it when reset is true) and opens the training store. Throws AppError with
    // the sentence that the launch notice shows.
    virtual std::unique_ptr<Store> prepareTraining(const QString& mainStorePath, const QString& trainingPath,
                                                   bool reset, const QDateTime& now) = 0;

    // The backup that runs before quitting or switching into the training store. True means go on.
    virtual bool backUpOnQuit(AppEnvironment& environment) = 0;

    // Backs the open store up now, telling the outcome in an alert.
    virtual void backUpNow(AppEnvironment& environment, const User* user) = 0;

    // Lets the user choose a backup, confirms, stages it and relaunches; tells its own failures.
    virtual void restore(AppEnvironment& environment, const User* user) = 0;
};

} // namespace vl
