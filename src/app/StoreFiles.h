#pragma once
// What start-up, the shell's store actions and quitting ask of the store files: applying a restore
// that the previous run staged, preparing the training store, the backup on quitting, and the two
// user-facing backup actions. The shell calls only this interface; the backup and training-store code
// provides the full implementation.
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace vl {

class AppEnvironment;
class Store;
class User;

class StoreFiles {
public:
    virtual ~StoreFiles() = default;

    // Before any store is opened: when a restore staged beside the store is waiting, puts it in place
    // and returns the folder that now holds the replaced files. Nothing when nothing was staged or a file
    // could not be moved. Never throws.
    virtual std::optional<QString> applyPendingRestore(const QString& storePath, const QDateTime& now) = 0;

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

// The store files of a program without backups or a training store yet: nothing is ever staged,
// the training store cannot be prepared (so start-up opens the real store with the notice), quitting
// needs no backup, and the two backup actions do nothing.
class StoreFilesWithoutBackups final : public StoreFiles {
public:
    std::optional<QString> applyPendingRestore(const QString& storePath, const QDateTime& now) override;
    std::unique_ptr<Store> prepareTraining(const QString& mainStorePath, const QString& trainingPath, bool reset,
                                           const QDateTime& now) override;
    bool backUpOnQuit(AppEnvironment& environment) override;
    void backUpNow(AppEnvironment& environment, const User* user) override;
    void restore(AppEnvironment& environment, const User* user) override;
};

} // namespace vl
