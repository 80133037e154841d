#pragma once
// The one channel between the menus, the dashboard, the alerts, the report rows and the screens.
// No writer calls a screen: it writes a field here, and the screen that owns the request watches that
// field, acts and, for a one-shot request, puts the field back to absent.
//
// Every field has its own NOTIFY signal, and a write tells its observers only when the value changes;
// the four shell actions are callbacks, which cannot be compared, so each write of one notifies.
#include "models/Enums.h"
#include "services/ReportsService.h"   // ReportKind: the bus carries one from a dashboard tile to the reports screen

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace vl {

// The twelve sections of the main window, in the order of the sidebar and the Go menu.
enum class AppSection : uint8_t {
    dashboard, products, sales, customers, stock, purchasing, reports, suppliers, lists, activity, users, settings
};
// The two tabs of the purchasing section.
enum class PurchasingTab : uint8_t { reorder, orders };
// The Show filter of the product list; the bus carries it from the dashboard and the alerts.
enum class ProductFilter : uint8_t { active, low, out, archived, all };

template <> struct EnumInfo<AppSection> {
    static constexpr EnumCase cases[] = {
        {"dashboard", "Dashboard"}, {"products", "Products"}, {"sales", "Sales"}, {"customers", "Customers"},
        {"stock", "Stock Movements"}, {"purchasing", "Reorder & Purchase Orders"}, {"reports", "Reports"},
        {"suppliers", "Suppliers"}, {"lists", "Categories & Locations"}, {"activity", "Activity"},
        {"users", "Users"}, {"settings", "Settings"}};
    static constexpr size_t count = sizeof(cases) / sizeof(cases[0]);
};
template <> struct EnumInfo<PurchasingTab> {
    static constexpr EnumCase cases[] = {{"reorder", "Reorder List"}, {"orders", "Purchase Orders"}};
    static constexpr size_t count = sizeof(cases) / sizeof(cases[0]);
};
template <> struct EnumInfo<ProductFilter> {
    static constexpr EnumCase cases[] = {
        {"active", "Active"}, {"low", "Low Stock"}, {"out", "Out of Stock"}, {"archived", "Archived"}, {"all", "All"}};
    static constexpr size_t count = sizeof(cases) / sizeof(cases[0]);
};

// A section's identity is its raw value (vl::rawValue), its title vl::title.
// The icon is the name of the symbol the sidebar shows beside the title.
QString sectionIcon(AppSection section);
// The key used with Ctrl for the section ("1" … "9", "0", ","); empty for Users, which has none.
QString sectionShortcutKey(AppSection section);

// A closed range of two instants, lower bound not after upper bound.
struct DateRange {
    QDateTime lower;
    QDateTime upper;
    friend bool operator==(const DateRange& a, const DateRange& b) {
        return a.lower == b.lower && a.upper == b.upper;
    }
};

class ActionBus : public QObject {
    Q_OBJECT
public:
    explicit ActionBus(QObject* parent = nullptr);

    // Navigation state.
    AppSection section() const { return section_; }
    void setSection(AppSection s);
    PurchasingTab purchasingTab() const { return purchasingTab_; }
    void setPurchasingTab(PurchasingTab t);

    // Request counters: they only ever grow by one; a watcher acts on each change.
    qint64 newProductRequest() const { return newProductRequest_; }
    qint64 importRequest() const { return importRequest_; }
    qint64 exportRequest() const { return exportRequest_; }
    qint64 receiveRequest() const { return receiveRequest_; }
    qint64 adjustRequest() const { return adjustRequest_; }
    qint64 recordSaleRequest() const { return recordSaleRequest_; }
    qint64 newPurchaseOrderRequest() const { return newPurchaseOrderRequest_; }
    void bumpNewProductRequest();
    void bumpImportRequest();
    void bumpExportRequest();
    void bumpReceiveRequest();
    void bumpAdjustRequest();
    void bumpRecordSaleRequest();
    void bumpNewPurchaseOrderRequest();

    // The four requests that a menu command leaves for a screen that may not exist yet (New Product,
    // Import Products, Export Products, New Purchase Order) stay pending until that screen takes them:
    // it calls take…() when it appears and on each change of the counter, and acts when it answers true.
    // A request is taken once, however many bumps it gathered before it was taken.
    bool takeNewProductRequest();
    bool takeImportRequest();
    bool takeExportRequest();
    bool takeNewPurchaseOrderRequest();

    // One-shot requests: absent while none is pending; the owner takes the value and clears the field.
    std::optional<QUuid> showPurchaseOrderID() const { return showPurchaseOrderID_; }
    void setShowPurchaseOrderID(std::optional<QUuid> v);
    std::optional<QUuid> showCustomerID() const { return showCustomerID_; }
    void setShowCustomerID(std::optional<QUuid> v);
    std::optional<QUuid> showSaleID() const { return showSaleID_; }
    void setShowSaleID(std::optional<QUuid> v);
    std::optional<ProductFilter> productFilterRequest() const { return productFilterRequest_; }
    void setProductFilterRequest(std::optional<ProductFilter> v);
    std::optional<QUuid> productCategoryRequest() const { return productCategoryRequest_; }
    void setProductCategoryRequest(std::optional<QUuid> v);
    std::optional<QUuid> showProductID() const { return showProductID_; }
    void setShowProductID(std::optional<QUuid> v);
    std::optional<DateRange> salesRangeRequest() const { return salesRangeRequest_; }
    void setSalesRangeRequest(std::optional<DateRange> v);
    std::optional<QString> movementSearchRequest() const { return movementSearchRequest_; }
    void setMovementSearchRequest(std::optional<QString> v);
    std::optional<ReportKind> reportRequest() const { return reportRequest_; }
    void setReportRequest(std::optional<ReportKind> v);
    std::optional<QString> settingsScrollRequest() const { return settingsScrollRequest_; }
    void setSettingsScrollRequest(std::optional<QString> v);

    // Shell actions, installed by the root view; an empty function means absent.
    using ResetAction = std::function<void(bool reset)>;
    using Action = std::function<void()>;
    const ResetAction& openTraining() const { return openTraining_; }
    void setOpenTraining(ResetAction a);
    const Action& returnToMainStore() const { return returnToMainStore_; }
    void setReturnToMainStore(Action a);
    const Action& backUpNow() const { return backUpNow_; }
    void setBackUpNow(Action a);
    const Action& restore() const { return restore_; }
    void setRestore(Action a);
    // Call an action when it is installed; do nothing otherwise.
    void runOpenTraining(bool reset) const;
    void runReturnToMainStore() const;
    void runBackUpNow() const;
    void runRestore() const;

    // The bus methods: short sequences of the writes above, in this order.
    void newProduct();
    void importProducts();
    void exportProducts();
    void showCustomer(const QUuid& id);
    void showSale(const QUuid& id);
    void showReorderList();
    void showPurchaseOrders();
    void newPurchaseOrder();
    void showProducts(ProductFilter filter, std::optional<QUuid> category = std::nullopt);
    void showProduct(const QUuid& id);
    // The range runs from the start of the local day of `from` to exactly `to`. When `to` lies before
    // that day began, the two dates are taken the other way round, so the range still holds both.
    void showSales(const QDateTime& from, const QDateTime& to);
    void showReport(ReportKind kind);
    void showMovements(const QString& search);
    void showPurchaseOrder(const QUuid& id);

signals:
    void sectionChanged();
    void newProductRequestChanged();
    void importRequestChanged();
    void exportRequestChanged();
    void receiveRequestChanged();
    void adjustRequestChanged();
    void recordSaleRequestChanged();
    void purchasingTabChanged();
    void newPurchaseOrderRequestChanged();
    void showPurchaseOrderIDChanged();
    void openTrainingChanged();
    void returnToMainStoreChanged();
    void showCustomerIDChanged();
    void showSaleIDChanged();
    void productFilterRequestChanged();
    void productCategoryRequestChanged();
    void showProductIDChanged();
    void salesRangeRequestChanged();
    void movementSearchRequestChanged();
    void reportRequestChanged();
    void settingsScrollRequestChanged();
    void backUpNowChanged();
    void restoreChanged();

private:
    AppSection section_ = AppSection::dashboard;
    qint64 newProductRequest_ = 0;
    qint64 importRequest_ = 0;
    qint64 exportRequest_ = 0;
    qint64 receiveRequest_ = 0;
    qint64 adjustRequest_ = 0;
    qint64 recordSaleRequest_ = 0;
    PurchasingTab purchasingTab_ = PurchasingTab::reorder;
    qint64 newPurchaseOrderRequest_ = 0;
    std::optional<QUuid> showPurchaseOrderID_;
    ResetAction openTraining_;
    Action returnToMainStore_;
    std::optional<QUuid> showCustomerID_;
    std::optional<QUuid> showSaleID_;
    std::optional<ProductFilter> productFilterRequest_;
    std::optional<QUuid> productCategoryRequest_;
    std::optional<QUuid> showProductID_;
    std::optional<DateRange> salesRangeRequest_;
    std::optional<QString> movementSearchRequest_;
    std::optional<ReportKind> reportRequest_;
    std::optional<QString> settingsScrollRequest_;
    Action backUpNow_;
    Action restore_;

    // The counter values last taken by the screens of the pending requests.
    qint64 newProductTaken_ = 0;
    qint64 importTaken_ = 0;
    qint64 exportTaken_ = 0;
    qint64 newPurchaseOrderTaken_ = 0;
};

} // namespace vl
