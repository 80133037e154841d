#pragma once
// The one object through which every screen reaches the open store: the store itself, the services
// that change it, three facts about this start, and the store's settings record. Start-up builds
// exactly one per process, on the store it opened; the services share that store, so every change
// goes through the one context and is saved by it.
#include "services/AIAssistant.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace vl {

class AIKeyStore;
class AppSettings;
class AuthService;
class CatalogService;
class CustomerService;
class PurchaseOrderService;
class ReorderService;
class SalesService;
class StockService;
class Store;

class AppEnvironment : public QObject {
    Q_OBJECT
public:
    // The AI assistant keeps its key in the system keyring and asks the vendor's service, unless a key store
    // and a client factory of the caller's are given (tests).
    AppEnvironment(Store& store, bool isTraining, QObject* parent = nullptr,
                   std::unique_ptr<AIKeyStore> aiKeyStore = nullptr, AIAssistant::ClientFactory makeAIClient = {});
    ~AppEnvironment() override;

    Store& store() const { return store_; }
    CatalogService& catalog() const { return *catalog_; }
    StockService& stock() const { return *stock_; }
    AuthService& auth() const { return *auth_; }
    CustomerService& customers() const { return *customers_; }
    // Sales and returns, with a stock service of their own on the same store.
    SalesService& sales() const { return *sales_; }
    // The reorder list with its approvals, and purchase orders from draft to receipt.
    ReorderService& reorder() const { return *reorder_; }
    PurchaseOrderService& purchasing() const { return *purchasing_; }
    // The store's one AI assistant.
    AIAssistant& ai() const { return *ai_; }

    // The training store is open; fixed for the process.
    bool isTraining() const { return isTraining_; }

    // A restore staged by the previous run was applied at this start. Set by start-up, cleared by the
    // first sign-in.
    bool restoredFromBackup() const { return restoredFromBackup_; }
    void setRestoredFromBackup(bool restored);
    // A notice for the sign-in screen (the training store could not be opened). Set by start-up,
    // cleared by the first sign-in.
    std::optional<QString> launchNotice() const { return launchNotice_; }
    void setLaunchNotice(std::optional<QString> notice);

    // The store's settings record. When the store holds none, one is made with an empty business name
    // and saved (a failed save is ignored: the record stays inserted and goes out with the next save).
    // A store that cannot be read throws its StoreError rather than gaining a second record.
    AppSettings* settings();

signals:
    void restoredFromBackupChanged();
    void launchNoticeChanged();

private:
    Store& store_;
    std::unique_ptr<CatalogService> catalog_;
    std::unique_ptr<StockService> stock_;
    std::unique_ptr<AuthService> auth_;
    std::unique_ptr<CustomerService> customers_;
    std::unique_ptr<SalesService> sales_;
    std::unique_ptr<ReorderService> reorder_;
    std::unique_ptr<PurchaseOrderService> purchasing_;
    std::unique_ptr<AIAssistant> ai_;
    const bool isTraining_;
    bool restoredFromBackup_ = false;
    std::optional<QString> launchNotice_;
};

} // namespace vl
