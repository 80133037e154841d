/*
 * Leads the user from the request for the training store to the relaunch that opens it. The switch
 * does not happen in this process: two flags are left in the user defaults, and the next start
 * reads them, removes them and prepares the training store. Each step that can stop the switch
 * comes before the flags are written, so a cancelled attempt leaves the next start unchanged.
 */
#include "shell/TrainingActions.h"

#include "shell/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "shell/StoreFiles.h"
#include "platform/Alerts.h"
#include "platform/Paths.h"
#include "services/TrainingStore.h"

namespace vl::TrainingActions {

void open(AppDelegate& delegate, AppEnvironment& environment, bool reset, const User* by) {
    try {
        // Tested before the question, so nobody confirms a switch that is then refused.
        TrainingStore::checkMayOpen(by, reset);
    } catch (const TrainingStoreError& e) {
        Alerts::inform(AlertStyle::warning, reset ? QStringLiteral("Reset Training Store") : QStringLiteral("Open Training Store"),
                       e.message());
        return;
    }
    AlertRequest alert;
    if (reset) {
        alert.style = AlertStyle::warning;
        alert.message = QStringLiteral("Reset the training store?");
        alert.informativeText = QStringLiteral(
            "Everything practised in the training store is thrown away and a fresh sample mart is built. Your real "
            "store isn't touched. The app restarts into the new training store.");
        alert.buttons = {QStringLiteral("Reset and Open"), QStringLiteral("Cancel")};
        alert.defaultButton = 1;  // Return cancels: the first button throws the practice away
    } else {
        alert.style = AlertStyle::informational;
        alert.message = QStringLiteral("Open the training store?");
        alert.informativeText = QStringLiteral(
            "The app restarts into a separate practice store with the sample mart: products, sales, customers, "
            "suppliers and purchase orders. Everyone signs in with their usual username and password.\n\n"
            "Nothing done there changes your real stock, sales or backups. To come back, press Return to Main "
            "Store — or just quit; the app always opens your real store next time.");
        alert.buttons = {QStringLiteral("Open Training Store"), QStringLiteral("Cancel")};
    }
    // Both branches must keep the button that goes ahead first in the list, because its text is
    // what the answer is compared with; any other answer cancels.
    if (Alerts::ask(alert) != alert.buttons.first()) return;

    // From inside the training store, as when resetting it, the backup step is skipped.
    if (!environment.isTraining() && !delegate.storeFiles().backUpOnQuit(environment)) return;

    QSettings& defaults = AppProfile::defaults();
    defaults.setValue(QStringLiteral("training.openOnNextLaunch"), true);
    // Written even when false, so an earlier true cannot remain: opening without a reset stores
    // true and false, and the next start then calls prepareTraining with reset false.
    defaults.setValue(QStringLiteral("training.resetOnNextLaunch"), reset);
    delegate.relaunch();
}

// Back Up Now and restore both end here when the open store is the training store.
void explainNoBackups() {
    Alerts::inform(AlertStyle::informational, QStringLiteral("Backups are off in the training store"),
                   QStringLiteral("The training store is for practice, so it's never backed up and nothing can be "
                                  "restored into it. Return to your main store to back up or restore."));
}

} // namespace vl::TrainingActions
