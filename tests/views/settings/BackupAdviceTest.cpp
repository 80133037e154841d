// The backup section's advice names this desktop's kind of places, not another platform's services.
#include "views/settings/SettingsFixture.h"

using namespace vl;

namespace {

class BackupAdviceTest : public vltest::SettingsFixture {};

TEST_F(BackupAdviceTest, TheAdviceNamesAFolderYourCloudStorageKeepsInSync) {
    open();
    EXPECT_EQ(find<QLabel>("footer_backup")->text(),
              "A backup is one .vlxbackup file with everything in the store. Keep backups on a USB drive or a folder "
              "your cloud storage keeps in sync \u2014 a backup on this computer is lost with this computer. "
              "Restoring replaces this store; the current store is backed up first.");
}

} // namespace
