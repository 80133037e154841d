#pragma once
// The program's store files: the staged restore of the backup service at start-up, and the backup
// actions for quitting, Back Up Now and restoring.
#include "services/StoreFiles.h"

namespace vl {

class ProgramStoreFiles final : public StoreFiles {
public:
    StoreBackupService::PendingRestore applyPendingRestore(const QString& storePath, const QDateTime& now) override;
    std::unique_ptr<Store> prepareTraining(const QString& mainStorePath, const QString& trainingPath, bool reset,
                                           const QDateTime& now) override;
    bool backUpOnQuit(AppEnvironment& environment) override;
    void backUpNow(AppEnvironment& environment, const User* user) override;
    void restore(AppEnvironment& environment, const User* user) override;
};

} // namespace vl
