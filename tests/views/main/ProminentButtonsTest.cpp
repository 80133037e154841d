// The buttons that carry a screen's main action are drawn prominent: filled with the accent colour,
// with their symbol. Each is brought up as a user reaches it and its picture is read.
#include "app/ShellHarness.h"
#include "components/ApprovalSheet.h"
#include "components/NameSheet.h"
#include "components/ReceiptPreviewSheet.h"
#include "components/SheetHost.h"
#include "components/Style.h"
#include "services/CatalogService.h"
#include "support/Screenshot.h"
#include "views/lists/ListsView.h"
#include "views/main/MainView.h"
#include "views/products/ProductEditor.h"
#include "views/products/ProductsView.h"
#include "views/start/RootView.h"

#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>

using namespace vl;

namespace {

// Walks a table of buttons, each with a function that opens its section, editor or sheet and
// returns it, then checks that it is visible, has an icon and is marked prominent or not as the
// table says. For prominent ones the drawn fill is compared with the accent, and near() lets each
// of red, green and blue differ by up to 8, so 100 matches 92 to 108. The cases share one window,
// so the loop clears leftover sheets before reaching for the next button.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}

class ProminentButtonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell.startWithWindow();
        shell.app->window()->resize(1100, 700);
        admin = shell.setUp();
        shell.app->session().setCurrentUser(admin);
        vltest::processEvents();
    }
    MainView* main() const { return qobject_cast<MainView*>(shell.app->window()->rootView()->currentScreen()); }
    // The events run before the screen is read, so the one returned belongs to the section just
    // asked for.
    QWidget* section(AppSection s) {
        shell.app->actions().setSection(s);
        vltest::processEvents();
        return main()->currentScreen();
    }
    QWidget* sheet() const { return shell.app->window()->sheetHost()->currentSheet(); }
    // A null parent gives null, so a nested lookup whose outer widget is missing ends at the
    // loop's ASSERT_NE and not in a crash.
    template <class W> static W* in(QWidget* parent, const char* name) {
        return parent ? parent->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    }

    vltest::Shell shell;
    User* admin = nullptr;
};

TEST_F(ProminentButtonsTest, MainActionsAreFilledWithTheAccentColourAndShowTheirSymbols) {
    struct Case {
        const char* name;
        bool prominent;
        std::function<QPushButton*()> reach;
    };
    std::unique_ptr<QWidget> loose;   // a sheet shown on its own, outside the window
    // Tries a newly started product first. If the button isn't there, it adds options and searches
    // again, for buttons that show only once a product has them.
    auto editorButton = [this](const char* name) {
        auto* view = qobject_cast<ProductsView*>(section(AppSection::products));
        view->startNew();
        vltest::processEvents();
        if (QPushButton* b = in<QPushButton>(view->editor(), name)) return b;
        in<QPushButton>(view->editor(), "addOptionsButton")->click();
        vltest::processEvents();
        return in<QPushButton>(view->editor(), name);
    };
    const Case cases[] = {
        {"New Product", true, [&] { return in<QPushButton>(section(AppSection::products), "newProductButton"); }},
        {"Add Product", true, [&] { return editorButton("saveButton"); }},
        {"Update Variants", true, [&] { return editorButton("updateVariantsButton"); }},
        {"Import", false, [&] { return in<QPushButton>(section(AppSection::products), "importButton"); }},
        {"Export", false, [&] { return in<QPushButton>(section(AppSection::products), "exportButton"); }},
        {"Receive Stock", true, [&] { return in<QPushButton>(section(AppSection::stock), "receiveStockButton"); }},
        {"Record Delivery", true,
         [&] {
             // Asks through the action bus without choosing a section first. The events have to
             // run before sheet() can return the sheet this opens.
             shell.app->actions().bumpReceiveRequest();
             vltest::processEvents();
             return in<QPushButton>(sheet(), "recordButton");
         }},
        {"New Category", true,
         [&] { return in<QPushButton>(in<QWidget>(section(AppSection::lists), "categoryList"), "newButton"); }},
        {"Add (the name sheet)", true,
         [&] {
             qobject_cast<ListsView*>(section(AppSection::lists))->categories()->showNew();
             vltest::processEvents();
             return in<QPushButton>(sheet(), "addButton");
         }},
        {"Approve", true,
         [&] {
             // The sheet has no parent, so loose owns it. The button returned is good only until
             // the reset at the end of the round.
             loose = std::make_unique<ApprovalSheet>(QStringList{"Milk: 2 short"}, shell.app->environment().auth());
             loose->show();
             return in<QPushButton>(loose.get(), "approveButton");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before reach(): a sheet left by an earlier case could otherwise be the one
        // sheet() returns.
        shell.app->window()->sheetHost()->dismissAll();
        vltest::processEvents();
        QPushButton* button = c.reach();
        ASSERT_NE(button, nullptr);
        vltest::processEvents();
        ASSERT_TRUE(button->isVisible());
        EXPECT_FALSE(button->icon().isNull()) << "no symbol";
        // Import and Export expect false here, so the test would also notice if every button were
        // made prominent.
        EXPECT_EQ(Style::isProminent(button), c.prominent);
        if (c.prominent) {
            EXPECT_TRUE(near(vltest::fillColour(button), Style::accent()))
                << vltest::fillColour(button).name().toStdString() << " against " << Style::accent().name().toStdString();
        }
        loose.reset();
    }
}

} // namespace
