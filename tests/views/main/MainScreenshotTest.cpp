// The main window at its starting size for an admin and a clerk, and the training store with a sheet up:
// each picture is checked for cut-off texts, overlaps and anything beyond the window.
#include "app/AppCommands.h"
#include "app/ShellHarness.h"
#include "services/CatalogService.h"
#include "views/main/MainView.h"
#include "views/products/ProductsView.h"
#include "views/start/RootView.h"

#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTableView>
#include <gtest/gtest.h>

using namespace vl;

namespace {

using vltest::shot;

// Both pictures come from one run of the application: the admin on the products section, then the
// clerk after a sign-out. The screen is asserted before the first picture, since on any other
// screen the pictures would show something else.
TEST(MainScreenshotTest, AdminAndClerk) {
    vltest::Shell shell;
    shell.startWithWindow();
    AppWindow* window = shell.app->window();
    window->resize(1100, 700);
    User* admin = shell.setUp();
    User* clerk = shell.addUser("kofi", UserRole::clerk);

    shell.app->session().setCurrentUser(admin);
    vltest::processEvents();
    ASSERT_EQ(window->rootView()->screen(), RootView::Screen::main);
    shell.app->actions().setSection(AppSection::products);
    vltest::processEvents();
    shot(window, "shot-main-admin.png");
    // Neither menu has been popped up, so adjustSize() gives it the size its entries ask for
    // before it is drawn.
    for (QMenu* menu : {window->fileMenu(), window->commands()->goMenu()}) {
        menu->adjustSize();
        shot(menu, menu == window->fileMenu() ? "shot-menu-file.png" : "shot-menu-go.png");
    }

    // Signing out lets the window fall back to the sign-in screen, so the clerk gets a main window
    // of his own. It opens on the dashboard, as each session does, and not on the products section
    // the admin left.
    shell.app->session().signOut();
    vltest::processEvents();
    shell.app->session().setCurrentUser(clerk);
    vltest::processEvents();
    shot(window, "shot-main-clerk.png");
}

// Every list screen's search field shows its whole prompt in the window at its starting size, with
// the clear button's room kept: on its own, and (for the people lists) beside an open editor.
TEST(MainScreenshotTest, EverySearchFieldShowsItsWholePromptAtTheStartingSize) {
    vltest::Shell shell;
    shell.startWithWindow();
    AppWindow* window = shell.app->window();
    window->resize(1100, 700);
    User* admin = shell.setUp();
    shell.app->session().setCurrentUser(admin);
    vltest::processEvents();
    // Collects the prompts of the visible, empty search fields, told by "search" in the object
    // name in any case, and returns just those layout faults of the window that quote one of them.
    // The callers join the result and compare it with an empty string, so a failure prints the
    // faults themselves.
    auto fieldFaults = [&](const QString& where) {
        QStringList prompts;
        for (QLineEdit* field : window->findChildren<QLineEdit*>())
            if (field->isVisible() && field->text().isEmpty() && !field->placeholderText().isEmpty() &&
                field->objectName().contains(QStringLiteral("search"), Qt::CaseInsensitive))
                prompts << field->placeholderText();
        // With no prompt found the filter below would match nothing and the check would pass
        // without having looked at a field.
        EXPECT_FALSE(prompts.isEmpty()) << where.toStdString();
        QStringList faults;
        // The quotes around the prompt make the match exact: a prompt Search is found in a fault
        // about "Search", but not in one about "Search products".
        for (const QString& fault : vltest::layoutFaults(window))
            for (const QString& prompt : prompts)
                if (fault.contains(QLatin1Char('"') + prompt + QLatin1Char('"'))) faults << fault;
        return faults;
    };
    // Purchasing is left to the loop below, because its two tabs have to be brought up one after
    // the other.
    const AppSection lists[] = {AppSection::products, AppSection::sales,     AppSection::customers, AppSection::stock,
                                AppSection::suppliers, AppSection::activity, AppSection::reports};
    for (AppSection section : lists) {
        shell.app->actions().setSection(section);
        vltest::processEvents();
        EXPECT_EQ(fieldFaults(title(section)).join(QLatin1Char('\n')).toStdString(), "") << title(section).toStdString();
    }
    // The tab is set ahead of the section, so the first pass opens Purchasing on the wanted tab.
    // On the second pass the section is already Purchasing and the tab alone changes.
    for (PurchasingTab tab : {PurchasingTab::reorder, PurchasingTab::orders}) {
        shell.app->actions().setPurchasingTab(tab);
        shell.app->actions().setSection(AppSection::purchasing);
        vltest::processEvents();
        EXPECT_EQ(fieldFaults(title(tab)).join(QLatin1Char('\n')).toStdString(), "") << title(tab).toStdString();
    }
    // Beside an open editor the list keeps room for its prompt.
    auto* customer = shell.app->store().create<Customer>(QStringLiteral("Ama Mensah"), false);
    // The editor is asked for by id, so the customer has to be in the store before showCustomer()
    // is called.
    shell.app->store().insert(customer);
    shell.app->store().save();
    shell.app->actions().showCustomer(customer->id());
    vltest::processEvents();
    EXPECT_EQ(fieldFaults(QStringLiteral("customer editor")).join(QLatin1Char('\n')).toStdString(), "");
    shot(window, "shot-main-customer-editor.png");
}

// The pickers that choose one of a few (the Sales tabs, the analytics groupings, Purchasing's tabs,
// the orders' Open and All, the report list) are announced as radio buttons or tabs with the one on
// said to be checked, never as check boxes.
TEST(MainScreenshotTest, PickersOfOneAmongAFewAreAnnouncedAsRadioButtonsOrTabs) {
    vltest::Shell shell;
    shell.startWithWindow();
    AppWindow* window = shell.app->window();
    window->resize(1100, 700);
    shell.app->session().setCurrentUser(shell.setUp());
    vltest::processEvents();
    // This helper and the next use the interface without a null check, so they must be given an
    // existing widget; expectRadios asserts that before it calls them.
    auto role = [](QObject* o) { return QAccessible::queryAccessibleInterface(o)->role(); };
    auto checked = [](QObject* o) { return bool(QAccessible::queryAccessibleInterface(o)->state().checked); };
    // Expects each named button to be a radio button and only the one called on to be checked:
    // with historyTab and analyticsTab and on set to historyTab, the checked states must be true
    // and false. ASSERT_NE leaves just this lambda, so the test itself goes on after a missing
    // button.
    auto expectRadios = [&](const QStringList& names, const QString& on) {
        for (const QString& name : names) {
            auto* b = window->findChild<QAbstractButton*>(name);
            ASSERT_NE(b, nullptr) << name.toStdString();
            EXPECT_EQ(role(b), QAccessible::RadioButton) << name.toStdString();
            EXPECT_EQ(checked(b), name == on) << name.toStdString();
        }
    };
    shell.app->actions().setSection(AppSection::sales);
    vltest::processEvents();
    expectRadios({"historyTab", "analyticsTab"}, "historyTab");
    window->findChild<QAbstractButton*>("analyticsTab")->click();
    vltest::processEvents();
    expectRadios({"historyTab", "analyticsTab"}, "analyticsTab");
    expectRadios({"group:product", "group:category", "group:customer", "group:day"}, "group:product");

    shell.app->actions().setPurchasingTab(PurchasingTab::orders);
    shell.app->actions().setSection(AppSection::purchasing);
    vltest::processEvents();
    expectRadios({"reorderTab", "ordersTab"}, "ordersTab");
    expectRadios({"openFilter", "allFilter"}, "openFilter");

    shell.app->actions().setSection(AppSection::reports);
    vltest::processEvents();
    auto* reports = window->findChild<QListWidget*>("reportList");
    ASSERT_NE(reports, nullptr);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(reports);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    // The loop below pairs child r with item r, which makes sense only when both counts agree.
    ASSERT_EQ(list->childCount(), reports->count());
    // Row 1 rather than row 0, so that a checked state stuck on the first tab would be caught.
    reports->setCurrentRow(1);
    for (int r = 0; r < reports->count(); ++r) {
        QAccessibleInterface* tab = list->child(r);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(tab->text(QAccessible::Name), reports->item(r)->text());
        EXPECT_EQ(bool(tab->state().checked), r == 1) << r;
        // A QListWidgetItem is user-checkable by default, so the flag has to be taken off for the
        // entries not to count as check boxes.
        EXPECT_FALSE(reports->item(r)->flags() & Qt::ItemIsUserCheckable) << r;
        EXPECT_EQ(list->indexOfChild(tab), r);
    }
    // Pressed as a reader presses it, a tab shows its report.
    list->child(3)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // No events are run after the press, so the press itself has to move the row. Child 3 is the
    // fourth tab, so the list needs at least four reports.
    EXPECT_EQ(reports->currentRow(), 3);
    shot(window, "shot-report-list.png");
}

TEST(MainScreenshotTest, EmptySectionsAndTheNewProductEditorAtTheStartingSize) {
    vltest::Shell shell;
    shell.startWithWindow();
    AppWindow* window = shell.app->window();
    window->resize(1100, 700);
    shell.app->session().setCurrentUser(shell.setUp());
    vltest::processEvents();
    // Each std::pair is written out because auto cannot deduce a type from nested braces.
    for (auto [section, name] : {std::pair{AppSection::stock, "shot-main-journal-empty.png"},
                                 std::pair{AppSection::lists, "shot-main-lists-empty.png"}}) {
        shell.app->actions().setSection(section);
        vltest::processEvents();
        shot(window, name);
    }
    shell.app->actions().setSection(AppSection::products);
    shell.app->actions().newProduct();
    vltest::processEvents();
    shot(window, "shot-main-new-product.png");

    // One product listed, its editor open beside the list.
    ProductDraft rice;
    // A new draft already holds one variant, which front() relies on; only its code and opening
    // stock are filled in.
    rice.name = QStringLiteral("Rice 5kg");
    rice.variants.front().sku = QStringLiteral("RC-5");
    rice.variants.front().openingStock = 4;
    // Saved through the catalogue service and not through the open editor, so the New Product
    // editor is still up when the product joins the list.
    shell.app->environment().catalog().save(rice, shell.app->session().currentUser());
    vltest::processEvents();
    // Two levels down: the root view holds the main view, and the main view holds the section's
    // screen. The outer cast gives null for a screen of another type, which the assertion catches.
    auto* products = qobject_cast<ProductsView*>(qobject_cast<MainView*>(window->rootView()->currentScreen())->currentScreen());
    ASSERT_NE(products, nullptr);
    // Leaves the New Product editor first, so that choosing row 0 brings up the saved product in
    // its place.
    products->cancel();
    vltest::processEvents();
    products->table()->selectRow(0);
    shot(window, "shot-main-product-editor.png");
}

TEST(MainScreenshotTest, TrainingStoreWithASheet) {
    vltest::Shell shell;
    // Must be set before the start, because the choice of the training store is made while the
    // application launches.
    shell.defaults->setValue("training.openOnNextLaunch", true);
    shell.startWithWindow();
    AppWindow* window = shell.app->window();
    window->resize(1100, 700);
    User* admin = shell.setUp(QStringLiteral("Velmora Training Shop"));
    shell.app->session().setCurrentUser(admin);
    vltest::processEvents();
    // Asked for only after the main window is up: a request counted before the window appears
    // opens no sheet, and the picture would lack it.
    shell.app->actions().bumpReceiveRequest();
    vltest::processEvents();
    shot(window, "shot-main-training.png");
}

TEST(MainScreenshotTest, LongNamesEndInAnEllipsisWithTheWholeNameInTheTooltip) {
    vltest::Shell shell;
    shell.startWithWindow();
    AppWindow* window = shell.app->window();
    window->resize(1100, 700);
    const QString business = QStringLiteral("The Greater Accra Corner Mart and Provisions Wholesale Company Limited");
    shell.setUp(business);
    User* clerk = shell.addUser("kofi", UserRole::clerk);
    const QString person = QStringLiteral("Kofi Emmanuel Kwabena Asante-Darko Mensah-Bonsu the Younger");
    clerk->setName(person);
    shell.app->store().save();
    shell.app->session().setCurrentUser(clerk);
    vltest::processEvents();
    shot(window, "shot-main-long-names.png");
    for (auto [name, whole] : {std::pair{"sidebarHeader", business}, std::pair{"signedInUserName", person}}) {
        SCOPED_TRACE(name);
        auto* label = window->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr);
        // The ellipsis is the single character U+2026, so chopped(1) takes off exactly that. What
        // is left must be the beginning of the whole name, which shows that the text was cut at
        // its end and nowhere else.
        EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
        EXPECT_TRUE(whole.startsWith(label->text().chopped(1)));
        EXPECT_EQ(label->toolTip(), whole);
        // Measured in the label's own font, the shortened text has to fit the room inside the
        // label's margins.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
    }
}

} // namespace
