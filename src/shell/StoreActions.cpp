/*
 * Connects the action bus to the program's store-level work: each handler first tests the
 * signed-in user's rights, then hands over to TrainingActions, the delegate's store files or a
 * relaunch. A refused right ends the handler silently. The session is asked at the time of the
 * call, so a change of user needs no new installation.
 */
#include "shell/StoreActions.h"

#include "app/ActionBus.h"
#include "app/AppContext.h"
#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "models/Models.h"
#include "models/Store.h"
#include "shell/AppDelegate.h"
#include "shell/StoreFiles.h"
#include "shell/TrainingActions.h"

namespace vl {

void installStoreActions(const AppContext& context, AppDelegate& app) {
    // The handlers capture these pointers by value and never the context itself, which may be a
    // temporary that is gone once this function returns. The objects pointed to must outlive the
    // handlers.
    SessionStore* session = &context.session;
    AppEnvironment* environment = &context.environment;
    Store* store = &context.store;
    AppDelegate* delegate = &app;
    ActionBus& bus = context.actions;

    bus.setOpenTraining([session, environment, delegate](bool reset) {
        if (!session->can(Permission::openTrainingStore)) return;
        // A reset needs both rights; opening without a reset needs just the first.
        if (reset && !session->can(Permission::changeSettings)) return;
        TrainingActions::open(*delegate, *environment, reset, session->currentUser());
    });
    bus.setReturnToMainStore([delegate] { delegate->relaunch(); });
    bus.setBackUpNow([session, environment, delegate] {
        if (!session->can(Permission::backUpAndRestore)) return;
        if (environment->isTraining()) {
            TrainingActions::explainNoBackups();
            return;
        }
        delegate->storeFiles().backUpNow(*environment, session->currentUser());
    });
    bus.setRestore([session, environment, delegate, store] {
        if (!session->can(Permission::backUpAndRestore)) {
            // Only a store that has not been set up may be restored into without the right.
            try {
                if (store->count<User>() != 0) return;
            } catch (const AppError&) {
                // When the users cannot be counted, the store is treated as already set up and the
                // restore is refused.
                return;
            }
        }
        if (environment->isTraining()) {
            TrainingActions::explainNoBackups();
            return;
        }
        delegate->storeFiles().restore(*environment, session->currentUser());
    });
}

} // namespace vl
