/*
 * Builds the services on one open store and owns them for as long as the environment lives. The
 * two start-up facts are plain state whose setters signal real changes, while the settings record
 * is looked up in the store on each call and made when there is none.
 */
#include "app/AppEnvironment.h"

#include "models/Models.h"
#include "models/Store.h"
#include "platform/KeyStore.h"
#include "services/AuthService.h"
#include "services/CatalogService.h"
#include "services/CustomerService.h"
#include "services/PurchaseOrderService.h"
#include "services/ReorderService.h"
#include "services/SalesService.h"
#include "services/StockService.h"

namespace vl {

// The store is held by reference and must outlive this object. A null key store is replaced by the
// keyring one; an empty client factory is passed on as it is.
AppEnvironment::AppEnvironment(Store& store, bool isTraining, QObject* parent, std::unique_ptr<AIKeyStore> aiKeyStore,
                               AIAssistant::ClientFactory makeAIClient)
    : QObject(parent),
      store_(store),
      catalog_(std::make_unique<CatalogService>(store)),
      stock_(std::make_unique<StockService>(store)),
      auth_(std::make_unique<AuthService>(store)),
      customers_(std::make_unique<CustomerService>(store)),
      sales_(std::make_unique<SalesService>(store)),
      reorder_(std::make_unique<ReorderService>(store)),
      purchasing_(std::make_unique<PurchaseOrderService>(store)),
      ai_(std::make_unique<AIAssistant>(store, aiKeyStore ? std::move(aiKeyStore) : std::make_unique<KeychainKeyStore>(),
                                        std::move(makeAIClient))),
      isTraining_(isTraining) {}

// Defined here, where the service types are complete, because the header only forward-declares
// most of them and unique_ptr needs the full type to delete.
AppEnvironment::~AppEnvironment() = default;

void AppEnvironment::setRestoredFromBackup(bool restored) {
    if (restored == restoredFromBackup_) return;
    restoredFromBackup_ = restored;
    emit restoredFromBackupChanged();
}

void AppEnvironment::setLaunchNotice(std::optional<QString> notice) {
    if (notice == launchNotice_) return;
    launchNotice_ = std::move(notice);
    emit launchNoticeChanged();
}

AppSettings* AppEnvironment::settings() {
    // A read that fails throws here: making a record then would give the store a second one.
    const std::vector<AppSettings*> all = store_.fetch<AppSettings>();
    // With several records the first one fetched is used.
    if (!all.empty()) return all.front();
    AppSettings* made = store_.create<AppSettings>(QString());
    // Inserted before the save, so a later call can find this record instead of making another.
    store_.insert(made);
    try {
        store_.save();
    } catch (const StoreError&) {
        // The record stays inserted and goes out with the next successful save.
    }
    return made;
}

} // namespace vl
