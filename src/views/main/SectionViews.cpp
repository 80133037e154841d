/*
 * Finds the widget for a section, a toolbar sheet or a sidebar row through pairs of maps: one
 * filled at run time, one fixed in the code. A request goes through lookup(), which asks the
 * registered map first and the fixed table second. When neither yields a widget, a section or
 * sheet falls back to a placeholder, while a sidebar row gets nullptr. Registering affects widgets
 * made afterwards; those already on screen are not replaced.
 */
#include "views/main/SectionViews.h"

#include "components/SheetHost.h"
#include "views/lists/ListsView.h"
#include "views/suppliers/SuppliersView.h"
#include "views/users/UsersView.h"
#include "views/main/ProductsSection.h"
#include "views/main/SectionPlaceholderView.h"
#include "views/sales/RecordSaleSheet.h"
#include "views/sales/SalesView.h"
#include "views/purchasing/PurchaseOrdersView.h"
#include "views/reports/ReportsView.h"
#include "views/settings/SettingsView.h"
#include "views/stock/StockChangeSheet.h"
#include "views/stock/StockMovementsView.h"

#include <map>

namespace vl {

namespace {

// The screens of the sections. A screen joins with one line here: {AppSection::products, screen<ProductsView>},
// with its header included above.
const std::map<AppSection, SectionViewFactory>& screenTable() {
    // Built on the first call and constant afterwards, so a different screen at run time goes into
    // the registered map.
    static const std::map<AppSection, SectionViewFactory> table = {
        {AppSection::products, makeProductsSection},
        {AppSection::stock, screen<StockMovementsView>},
        {AppSection::lists, screen<ListsView>},
        {AppSection::suppliers, screen<SuppliersView>},
        {AppSection::users, screen<UsersView>},
        {AppSection::sales, screen<SalesView>},
        {AppSection::purchasing, screen<PurchaseOrdersView>},
        {AppSection::reports, screen<ReportsView>},
        {AppSection::settings, screen<SettingsView>},
    };
    return table;
}

// The mode is a template parameter, so each instantiation is a plain function with the signature
// of MainSheetFactory and needs no capture.
template <StockChangeSheet::Mode mode>
QWidget* stockSheet(const AppContext& c, SheetHost& host) {
    return host.present(new StockChangeSheet(c, mode, std::nullopt), &StockChangeSheet::done, &StockChangeSheet::cancelled);
}

// The sheets of the toolbar, as {MainSheet::receiveStock, [](const AppContext& c, SheetHost& host) {…}}.
const std::map<MainSheet, MainSheetFactory>& sheetTable() {
    static const std::map<MainSheet, MainSheetFactory> table = {
        {MainSheet::recordSale, [](const AppContext& c, SheetHost& host) -> QWidget* {
             return host.present(new RecordSaleSheet(c), &RecordSaleSheet::done);
         }},
        {MainSheet::receiveStock, stockSheet<StockChangeSheet::Mode::receive>},
        {MainSheet::adjustStock, stockSheet<StockChangeSheet::Mode::adjust>},
    };
    return table;
}

// The sidebar rows with a widget of their own, as {AppSection::dashboard, screen<DashboardSidebarLabel>}.
const std::map<AppSection, SectionViewFactory>& sidebarLabelTable() {
    // With no entries here, a row gets its own widget only through registerSidebarLabel().
    static const std::map<AppSection, SectionViewFactory> table = {
    };
    return table;
}

// A static inside a function exists from its first use, so registering works even while other
// static objects are being initialised.
std::map<AppSection, SectionViewFactory>& registeredScreens() {
    static std::map<AppSection, SectionViewFactory> registered;
    return registered;
}
std::map<MainSheet, MainSheetFactory>& registeredSheets() {
    static std::map<MainSheet, MainSheetFactory> registered;
    return registered;
}
std::map<AppSection, SectionViewFactory>& registeredSidebarLabels() {
    static std::map<AppSection, SectionViewFactory> registered;
    return registered;
}

// Returns a pointer into one of the two maps, or nullptr. Registering the same key again changes
// or removes what it points to, so use it at once. An entry holding an empty factory counts as
// absent.
template <class Key, class Factory>
const Factory* lookup(const std::map<Key, Factory>& registered, const std::map<Key, Factory>& table, Key key) {
    if (auto it = registered.find(key); it != registered.end() && it->second) return &it->second;
    if (auto it = table.find(key); it != table.end() && it->second) return &it->second;
    return nullptr;
}

// An empty factory erases the entry, which lets lookup() reach the fixed table again.
template <class Key, class Factory>
void put(std::map<Key, Factory>& registered, Key key, Factory factory) {
    if (factory) {
        registered[key] = std::move(factory);
    } else {
        registered.erase(key);
    }
}

// Titles for the placeholder sheet; a value outside the enumeration gives an empty title.
QString sheetTitle(MainSheet sheet) {
    switch (sheet) {
    case MainSheet::recordSale: return QStringLiteral("Record Sale");
    case MainSheet::receiveStock: return QStringLiteral("Receive Stock");
    case MainSheet::adjustStock: return QStringLiteral("Adjust Stock");
    }
    return {};
}

} // namespace

namespace SectionViews {

void registerSection(AppSection section, SectionViewFactory factory) {
    put(registeredScreens(), section, std::move(factory));
}

void registerSheet(MainSheet sheet, MainSheetFactory factory) { put(registeredSheets(), sheet, std::move(factory)); }

void registerSidebarLabel(AppSection section, SectionViewFactory factory) {
    put(registeredSidebarLabels(), section, std::move(factory));
}

bool hasScreen(AppSection section) { return lookup(registeredScreens(), screenTable(), section) != nullptr; }

// A factory may decline by returning nullptr, and the placeholder then takes its place.
// hasScreen() still answers true in that case, since it never calls the factory.
QWidget* create(AppSection section, const AppContext& context, QWidget* parent) {
    if (const SectionViewFactory* make = lookup(registeredScreens(), screenTable(), section)) {
        if (QWidget* w = (*make)(context, parent)) return w;
    }
    return new SectionPlaceholderView(section, parent);
}

// The factory presents its own sheet, so the host is called here just for the placeholder.
QWidget* createSheet(MainSheet sheet, const AppContext& context, SheetHost& host) {
    if (const MainSheetFactory* make = lookup(registeredSheets(), sheetTable(), sheet)) {
        if (QWidget* w = (*make)(context, host)) return w;
    }
    return host.present(new SheetPlaceholderView(sheetTitle(sheet)), &SheetPlaceholderView::done);
}

// A null result is passed on, since it stands for the plain row.
QWidget* createSidebarLabel(AppSection section, const AppContext& context, QWidget* parent) {
    if (const SectionViewFactory* make = lookup(registeredSidebarLabels(), sidebarLabelTable(), section)) {
        return (*make)(context, parent);
    }
    return nullptr;
}

} // namespace SectionViews

} // namespace vl
