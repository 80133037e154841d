/*
 * Carries requests between parts of the window as stored values plus change signals, so a writer
 * needs no pointer to the screen that acts. Plain setters stay silent when the value is unchanged,
 * while counters and callbacks notify on every write. The navigation methods combine these writes:
 * a target such as a customer or a tab is stored before the section changes, so whoever reacts to
 * the section signal already finds it. Commands such as a new product switch the section first and
 * then bump a counter, which the screen can still take later.
 */
#include "app/ActionBus.h"

#include <utility>

namespace vl {

namespace {

// Stores the value and tells the field's observers only when it differs from the one held.
template <class T, class Bus, class Signal>
void assign(T& field, T value, Bus* bus, Signal signal) {
    // An equal write is silent, so asking for the same customer twice notifies again only if the
    // field was cleared in between.
    if (field == value) return;
    // Stored before the signal, so a directly connected slot that calls the getter reads the new
    // value.
    field = std::move(value);
    emit(bus->*signal)();
}

// A callback cannot be compared with the one held, so every write of one notifies.
template <class F, class Bus, class Signal>
void assignAction(F& field, F value, Bus* bus, Signal signal) {
    field = std::move(value);
    emit(bus->*signal)();
}

// Answers whether the counter moved since the screen last took it, and marks it taken.
bool take(qint64 counter, qint64& taken) {
    // With the counter at 3 and the taken value at 0, the first call answers true and stores 3;
    // the next answers false until another bump. Three bumps therefore give one action, not three.
    if (counter == taken) return false;
    taken = counter;
    return true;
}

} // namespace

QString sectionIcon(AppSection section) {
    switch (section) {
    case AppSection::dashboard: return QStringLiteral("gauge.with.dots.needle.33percent");
    case AppSection::products: return QStringLiteral("shippingbox");
    case AppSection::sales: return QStringLiteral("cart");
    case AppSection::customers: return QStringLiteral("person.crop.rectangle.stack");
    case AppSection::stock: return QStringLiteral("arrow.left.arrow.right");
    case AppSection::purchasing: return QStringLiteral("doc.text.magnifyingglass");
    case AppSection::reports: return QStringLiteral("chart.bar.doc.horizontal");
    case AppSection::suppliers: return QStringLiteral("truck.box");
    case AppSection::lists: return QStringLiteral("list.bullet.rectangle");
    case AppSection::activity: return QStringLiteral("clock.arrow.circlepath");
    case AppSection::users: return QStringLiteral("person.2");
    case AppSection::settings: return QStringLiteral("gearshape");
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return {};
}

QString sectionShortcutKey(AppSection section) {
    switch (section) {
    // The digits follow the order of the enumerators, with "0" for the tenth, so reordering the
    // sections means renumbering here too.
    case AppSection::dashboard: return QStringLiteral("1");
    case AppSection::products: return QStringLiteral("2");
    case AppSection::sales: return QStringLiteral("3");
    case AppSection::customers: return QStringLiteral("4");
    case AppSection::stock: return QStringLiteral("5");
    case AppSection::purchasing: return QStringLiteral("6");
    case AppSection::reports: return QStringLiteral("7");
    case AppSection::suppliers: return QStringLiteral("8");
    case AppSection::lists: return QStringLiteral("9");
    case AppSection::activity: return QStringLiteral("0");
    case AppSection::users: return {};
    case AppSection::settings: return QStringLiteral(",");
    }
    return {};
}

ActionBus::ActionBus(QObject* parent) : QObject(parent) {}

// Choosing the section already shown emits nothing; a screen that is already open learns of a new
// request from that request's own signal.
void ActionBus::setSection(AppSection s) { assign(section_, s, this, &ActionBus::sectionChanged); }
void ActionBus::setPurchasingTab(PurchasingTab t) {
    assign(purchasingTab_, t, this, &ActionBus::purchasingTabChanged);
}

// A counter rather than a flag: each bump is a new value, so the same command given twice notifies
// twice even if the first was never taken.
void ActionBus::bumpNewProductRequest() {
    ++newProductRequest_;
    emit newProductRequestChanged();
}
void ActionBus::bumpImportRequest() {
    ++importRequest_;
    emit importRequestChanged();
}
void ActionBus::bumpExportRequest() {
    ++exportRequest_;
    emit exportRequestChanged();
}
// This counter, like those for adjusting and recording a sale, has no taken value kept here, so
// the bus does not remember whether a request was handled.
void ActionBus::bumpReceiveRequest() {
    ++receiveRequest_;
    emit receiveRequestChanged();
}
void ActionBus::bumpAdjustRequest() {
    ++adjustRequest_;
    emit adjustRequestChanged();
}
void ActionBus::bumpRecordSaleRequest() {
    ++recordSaleRequest_;
    emit recordSaleRequestChanged();
}
void ActionBus::bumpNewPurchaseOrderRequest() {
    ++newPurchaseOrderRequest_;
    emit newPurchaseOrderRequestChanged();
}

// Each take method pairs a counter with its own taken value, so taking one request leaves the
// others pending.
bool ActionBus::takeNewProductRequest() { return take(newProductRequest_, newProductTaken_); }
bool ActionBus::takeImportRequest() { return take(importRequest_, importTaken_); }
bool ActionBus::takeExportRequest() { return take(exportRequest_, exportTaken_); }
bool ActionBus::takeNewPurchaseOrderRequest() { return take(newPurchaseOrderRequest_, newPurchaseOrderTaken_); }

// Passing an absent value is how a handled request is cleared. Clearing a pending one emits the
// signal as well, so watchers must expect to find the field empty.
void ActionBus::setShowPurchaseOrderID(std::optional<QUuid> v) {
    assign(showPurchaseOrderID_, v, this, &ActionBus::showPurchaseOrderIDChanged);
}
void ActionBus::setShowCustomerID(std::optional<QUuid> v) {
    assign(showCustomerID_, v, this, &ActionBus::showCustomerIDChanged);
}
void ActionBus::setShowSaleID(std::optional<QUuid> v) { assign(showSaleID_, v, this, &ActionBus::showSaleIDChanged); }
void ActionBus::setProductFilterRequest(std::optional<ProductFilter> v) {
    assign(productFilterRequest_, v, this, &ActionBus::productFilterRequestChanged);
}
void ActionBus::setProductCategoryRequest(std::optional<QUuid> v) {
    assign(productCategoryRequest_, v, this, &ActionBus::productCategoryRequestChanged);
}
void ActionBus::setShowProductID(std::optional<QUuid> v) {
    assign(showProductID_, v, this, &ActionBus::showProductIDChanged);
}
void ActionBus::setSalesRangeRequest(std::optional<DateRange> v) {
    assign(salesRangeRequest_, std::move(v), this, &ActionBus::salesRangeRequestChanged);
}
void ActionBus::setMovementSearchRequest(std::optional<QString> v) {
    assign(movementSearchRequest_, std::move(v), this, &ActionBus::movementSearchRequestChanged);
}
void ActionBus::setReportRequest(std::optional<ReportKind> v) {
    assign(reportRequest_, v, this, &ActionBus::reportRequestChanged);
}
void ActionBus::setSettingsScrollRequest(std::optional<QString> v) {
    assign(settingsScrollRequest_, std::move(v), this, &ActionBus::settingsScrollRequestChanged);
}

// Passing an empty function uninstalls the action, and this too notifies.
void ActionBus::setOpenTraining(ResetAction a) {
    assignAction(openTraining_, std::move(a), this, &ActionBus::openTrainingChanged);
}
void ActionBus::setReturnToMainStore(Action a) {
    assignAction(returnToMainStore_, std::move(a), this, &ActionBus::returnToMainStoreChanged);
}
void ActionBus::setBackUpNow(Action a) { assignAction(backUpNow_, std::move(a), this, &ActionBus::backUpNowChanged); }
void ActionBus::setRestore(Action a) { assignAction(restore_, std::move(a), this, &ActionBus::restoreChanged); }

// Copies first, so an action that replaces itself while it runs cannot pull the function from under it.
void ActionBus::runOpenTraining(bool reset) const {
    // The condition tests the copy for being empty, because calling an empty std::function throws.
    if (auto a = openTraining_) a(reset);
}
void ActionBus::runReturnToMainStore() const {
    if (auto a = returnToMainStore_) a();
}
void ActionBus::runBackUpNow() const {
    if (auto a = backUpNow_) a();
}
void ActionBus::runRestore() const {
    if (auto a = restore_) a();
}

void ActionBus::newProduct() {
    setSection(AppSection::products);
    // The bump comes after the section change, so a products screen that already exists is
    // notified once the section is current, and one created later finds the request through
    // takeNewProductRequest().
    bumpNewProductRequest();
}

void ActionBus::importProducts() {
    setSection(AppSection::products);
    bumpImportRequest();
}

void ActionBus::exportProducts() {
    setSection(AppSection::products);
    bumpExportRequest();
}

void ActionBus::showCustomer(const QUuid& id) {
    // Set before the section, so a customers screen created by the section change can read the ID
    // as it appears.
    setShowCustomerID(id);
    setSection(AppSection::customers);
}

void ActionBus::showSale(const QUuid& id) {
    setShowSaleID(id);
    setSection(AppSection::sales);
}

void ActionBus::showReorderList() {
    // The tab goes first so that the purchasing section opens on the reorder list rather than
    // switching to it after being shown.
    setPurchasingTab(PurchasingTab::reorder);
    setSection(AppSection::purchasing);
}

void ActionBus::showPurchaseOrders() {
    setPurchasingTab(PurchasingTab::orders);
    setSection(AppSection::purchasing);
}

void ActionBus::newPurchaseOrder() {
    setPurchasingTab(PurchasingTab::orders);
    setSection(AppSection::purchasing);
    // Last of the three, so the orders tab is already current when watchers hear of the request.
    bumpNewPurchaseOrderRequest();
}

void ActionBus::showProducts(ProductFilter filter, std::optional<QUuid> category) {
    setProductFilterRequest(filter);
    // Written even when no category is given: the absent value removes a category left pending by
    // an earlier call, which would otherwise narrow this filter.
    setProductCategoryRequest(category);
    setSection(AppSection::products);
}

void ActionBus::showProduct(const QUuid& id) {
    setShowProductID(id);
    setSection(AppSection::products);
}

void ActionBus::showSales(const QDateTime& from, const QDateTime& to) {
    // Converted to local time before the date is taken, since an instant late in the UTC day may
    // belong to the next local day.
    const QDateTime lower = from.toLocalTime().date().startOfDay();
    DateRange range{lower, to};
    // A range whose end lies before its start cannot be formed; the dates picked the other way round
    // still name the days the user meant.
    if (to < lower) range = DateRange{to.toLocalTime().date().startOfDay(), from};
    setSalesRangeRequest(range);
    setSection(AppSection::sales);
}

void ActionBus::showReport(ReportKind kind) {
    setReportRequest(kind);
    setSection(AppSection::reports);
}

void ActionBus::showMovements(const QString& search) {
    // An empty search text is still a pending request, distinct from the absent value.
    setMovementSearchRequest(search);
    setSection(AppSection::stock);
}

void ActionBus::showPurchaseOrder(const QUuid& id) {
    setPurchasingTab(PurchasingTab::orders);
    // Both the tab and the order are in place before the section changes, so the purchasing screen
    // needs no second step to find the order.
    setShowPurchaseOrderID(id);
    setSection(AppSection::purchasing);
}

} // namespace vl
