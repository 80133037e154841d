#pragma once
// What the main window shows for each section, and the three sheets its toolbar opens.
//
// The window never names a screen: it asks this table. A screen of a section plugs in with one line in
// the table of SectionViews.cpp (`{AppSection::products, screen<ProductsView>}`), or at run time with
// registerSection(). A section without a screen shows a placeholder until its screen arrives.
//
// A screen is made afresh, with its defaults, each time the window shows its section, and is deleted
// when the window shows another: it takes the action bus's requests when it appears.
#include "app/ActionBus.h"
#include "app/AppContext.h"

#include <QWidget>

#include <functional>

namespace vl {

class SheetHost;

// Makes the screen of a section, as a child of `parent`.
using SectionViewFactory = std::function<QWidget*(const AppContext& context, QWidget* parent)>;

// The three sheets of the main window.
enum class MainSheet : uint8_t { recordSale, receiveStock, adjustStock };

// Makes a sheet of the main window and presents it on the window's host, which takes ownership and
// ends it on the sheet's own signals of being finished:
// `return host.present(new MySheet(context), &MySheet::done, &MySheet::cancelled);`
using MainSheetFactory = std::function<QWidget*(const AppContext& context, SheetHost& host)>;

// Makes a screen of type View, whose constructor is View(const AppContext&, QWidget* parent).
template <class View>
QWidget* screen(const AppContext& context, QWidget* parent) {
    return new View(context, parent);
}

namespace SectionViews {

// Sets the screen of a section, replacing the table's; an empty factory goes back to the table's.
void registerSection(AppSection section, SectionViewFactory factory);
// Sets a sheet of the main window, replacing the table's; an empty factory goes back to the table's.
void registerSheet(MainSheet sheet, MainSheetFactory factory);
// Sets the widget of a section's row in the sidebar (the dashboard's row counts its alerts), replacing
// the plain title and icon; an empty factory goes back to them.
void registerSidebarLabel(AppSection section, SectionViewFactory factory);

// The screen of the section: the registered one, the table's, or a placeholder.
QWidget* create(AppSection section, const AppContext& context, QWidget* parent);
// Whether the section has a screen of its own (registered or in the table).
bool hasScreen(AppSection section);
// The sheet, presented on `host`: the registered one, the table's, or a placeholder with Done.
QWidget* createSheet(MainSheet sheet, const AppContext& context, SheetHost& host);
// The widget of a section's sidebar row, or nullptr for the plain row.
QWidget* createSidebarLabel(AppSection section, const AppContext& context, QWidget* parent);

} // namespace SectionViews

} // namespace vl
