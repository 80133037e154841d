// The Products section as the window shows it: the menu's import and export reach the products
// screen from any section, and the editor's stock request opens the stock change sheet.
#include "app/ShellHarness.h"
#include "components/SheetHost.h"
#include "models/Models.h"
#include "services/StockService.h"
#include "platform/Alerts.h"
#include "platform/FilePanels.h"
#include "views/main/MainView.h"
#include "views/products/ProductsView.h"
#include "views/start/RootView.h"
#include "views/stock/StockChangeSheet.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace vl;

namespace {

// Drives a whole windowed shell through its action bus, a screen's signals and synthetic keys,
// then reads back the current screen, the open sheet, the focus or the store. The fixture signs a
// user in and keeps one shell per test. settle() goes between an action and a check that depends
// on queued work: it runs four rounds because one event's handler can post another, and sends
// DeferredDelete itself since Qt's plain event processing leaves deleteLater() objects alive.
// Tests that check the focus first make the window active, or QApplication::focusWidget() would be
// null.
void settle() {
    for (int i = 0; i < 4; ++i) {
        vltest::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class ProductsSectionTest : public ::testing::Test {
protected:
    // The window has to exist before it is resized, and setUp() supplies the user for the session.
    // The last settle() lets the main view come up, without which main() would give null.
    void SetUp() override {
        shell.startWithWindow();
        shell.app->window()->resize(1100, 700);
        shell.app->session().setCurrentUser(shell.setUp());
        settle();
    }
    // Asks the root view afresh on each call, so the answer follows screen changes. It is null
    // while the root view shows anything other than a MainView.
    MainView* main() const { return qobject_cast<MainView*>(shell.app->window()->rootView()->currentScreen()); }
    ActionBus& bus() const { return shell.app->actions(); }
    vltest::Shell shell;
};

} // namespace

TEST_F(ProductsSectionTest, MenuImportAndExportFromAnotherSectionReachTheProductsScreen) {
    // Two answers are queued, one for the import's open panel and one for the export's save panel.
    // Both cancel, so no file is read or written.
    FilePanels::Script panels;
    panels.cancel();
    panels.cancel();
    ASSERT_NE(main(), nullptr);
    // The import is asked for while the lists are showing, so the request has to survive the
    // change of section until the products screen can take it.
    bus().setSection(AppSection::lists);
    settle();
    bus().importProducts();
    settle();
    ASSERT_NE(qobject_cast<ProductsView*>(main()->currentScreen()), nullptr);
    // Exactly one panel: a request handled both when the screen comes up and again on the bus's
    // signal would open two.
    EXPECT_EQ(panels.openPanels().size(), 1);
    EXPECT_FALSE(bus().takeImportRequest());   // taken once, by the screen

    // Moves away from products again, so that the export also starts from another section.
    bus().setSection(AppSection::stock);
    settle();
    bus().exportProducts();
    settle();
    EXPECT_EQ(panels.savePanels().size(), 1);
    EXPECT_FALSE(bus().takeExportRequest());
}

TEST_F(ProductsSectionTest, TheEditorsStockRequestOpensTheStockSheetForThatVariant) {
    Store& store = shell.app->store();
    auto* product = store.create<Product>(QStringLiteral("Rice 5kg"));
    store.insert(product);
    auto* variant = store.create<ProductVariant>(QStringLiteral("RICE-5"), QStringList{}, 0);
    // The variant hangs on a product that is already inserted, and both go in with the one save()
    // before any screen looks for them.
    variant->setProduct(product);
    store.save();
    bus().setSection(AppSection::products);
    settle();
    auto* view = qobject_cast<ProductsView*>(main()->currentScreen());
    ASSERT_NE(view, nullptr);
    StockSheetRequest request;
    request.mode = StockSheetMode::receive;
    request.variantID = variant->id();
    // Emitted on the screen directly, in place of a press in the editor, so the test covers the
    // path from the screen's signal to the window's sheet host. The request carries the variant's
    // id, which the sheet has to turn back into an item.
    emit view->stockSheetRequested(request);
    settle();
    auto* sheet = qobject_cast<StockChangeSheet*>(shell.app->window()->sheetHost()->currentSheet());
    ASSERT_NE(sheet, nullptr);
    // A sheet of the right type could still come up with no item chosen, so the selection is
    // checked separately.
    ASSERT_NE(sheet->selected(), nullptr);
}

TEST_F(ProductsSectionTest, CtrlNPutsTheTypingInTheNewProductsNameAndEscapeClosesTheEditorFromAnywhere) {
    Store& store = shell.app->store();
    auto* rice = store.create<Product>(QStringLiteral("Rice 5kg"));
    store.insert(rice);
    store.create<ProductVariant>(QStringLiteral("RICE-5"), QStringList{}, 0)->setProduct(rice);
    store.save();
    AppWindow* window = shell.app->window();
    QApplication::setActiveWindow(window);
    auto* sidebar = window->findChild<QWidget*>(QStringLiteral("sidebar"));
    ASSERT_NE(sidebar, nullptr);
    // The focus starts outside the products screen, so the shortcut has to work from there and the
    // new editor has to take the focus over.
    sidebar->setFocus();
    settle();
    // The key goes to the widget holding the window's focus, as a real press would, or to the
    // window itself when there is none.
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_N, Qt::ControlModifier);
    settle();
    auto* view = qobject_cast<ProductsView*>(main()->currentScreen());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->editor(), nullptr);
    // Typed at whatever has the focus, not at the name field. The text reaches the name only if
    // opening the editor moved the focus there, which is the point of the test.
    QTest::keyClicks(QApplication::focusWidget(), "Palm Oil 1L");
    auto* name = view->editor()->findChild<QLineEdit*>(QStringLiteral("nameField"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "Palm Oil 1L");

    // Escape closes it wherever the focus is on the products screen: in the form, the search or the list.
    for (const char* where : {"nameField", "productSearchField", "productTable"}) {
        SCOPED_TRACE(where);
        // The first round uses the editor opened above, with its typed name still in it. Later
        // rounds need a new one because the Escape before them closed it.
        if (!view->editor()) {
            view->startNew();
            settle();
        }
        ASSERT_NE(view->editor(), nullptr);
        auto* target = view->findChild<QWidget*>(QString::fromLatin1(where));
        ASSERT_NE(target, nullptr);
        target->setFocus();
        settle();
        // Makes sure the press below starts from the intended widget; a target that refused the
        // focus would leave Escape going somewhere else.
        ASSERT_EQ(QApplication::focusWidget(), target);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle();
        EXPECT_EQ(view->editor(), nullptr);
    }
}

TEST_F(ProductsSectionTest, LeavingWithAFailedAutomaticSaveTellsWhyOverTheNextSection) {
    // Records what the window shows when the alert comes up.
    struct Presenter final : AlertPresenter {
        // Called from inside present(), so it reads the current screen at the moment the alert
        // comes up, not after the section change has finished.
        std::function<QWidget*()> screen;
        QList<AlertRequest> asked;
        QWidget* shownUnder = nullptr;
        // Returns at once instead of running a dialog, so the test isn't blocked. The request is
        // copied into the list because the reference is only good for the call.
        int present(const AlertRequest& request) override {
            asked << request;
            shownUnder = screen();
            return 0;
        }
    } presenter;
    presenter.screen = [this] { return main()->currentScreen(); };
    Store& store = shell.app->store();
    for (auto [name, sku] : {std::pair{"Beans", "B1"}, std::pair{"Rice", "R1"}}) {
        auto* p = store.create<Product>(QString::fromLatin1(name));
        store.insert(p);
        store.create<ProductVariant>(QString::fromLatin1(sku), QStringList{}, 0)->setProduct(p);
    }
    store.save();
    bus().setSection(AppSection::products);
    settle();
    auto* view = qobject_cast<ProductsView*>(main()->currentScreen());
    ASSERT_NE(view, nullptr);
    // Row 0 has to be Beans, since the alert text expected below names Beans as the product edited
    // and Rice as the SKU's owner.
    view->table()->selectRow(0);
    settle();
    auto* sku = view->editor()->findChild<QLineEdit*>(QStringLiteral("skuField"));
    ASSERT_NE(sku, nullptr);
    // With everything selected, typing replaces B1 with R1, which clashes with Rice. Without it
    // the old text would stay in the field beside the new, and the SKU would not be R1.
    sku->selectAll();
    QTest::keyClicks(sku, "R1");
    settle();

    // Set only after the edit, so the alerts counted are those from leaving the section. It is
    // taken out again straight afterwards because the presenter is a local that won't outlive the
    // test.
    Alerts::setPresenter(&presenter);
    bus().setSection(AppSection::stock);
    settle();
    Alerts::setPresenter(nullptr);
    ASSERT_EQ(presenter.asked.size(), 1);
    EXPECT_EQ(presenter.asked[0].message, "Changes to Beans weren't saved");
    EXPECT_EQ(presenter.asked[0].informativeText, "SKU \"R1\" is already used by \"Rice\". Each SKU must be unique.");
    ASSERT_NE(presenter.shownUnder, nullptr);
    // Together these show that the section had already changed when the alert came up: the screen
    // recorded then is the one still showing now, and it is not the products screen.
    EXPECT_EQ(presenter.shownUnder, main()->currentScreen());
    EXPECT_EQ(qobject_cast<ProductsView*>(presenter.shownUnder), nullptr);
    EXPECT_TRUE(presenter.shownUnder->isVisible());
}

TEST_F(ProductsSectionTest, TabLeavesTheProductListAndTheJournal) {
    Store& store = shell.app->store();
    for (const char* name : {"Beans", "Rice"}) {
        auto* p = store.create<Product>(QString::fromLatin1(name));
        store.insert(p);
        store.create<ProductVariant>(QString::fromLatin1(name).toUpper(), QStringList{}, 0)->setProduct(p);
    }
    store.save();
    // Gives each product a stock movement, so the journal has rows for Tab to get caught in.
    // front() relies on the one variant made for each product above.
    for (Product* p : store.fetch<Product>({}))
        shell.app->environment().stock().receive(p->allVariants().front(), 5, std::nullopt, QString(),
                                                 shell.app->session().currentUser(), QDateTime::currentDateTime());
    QApplication::setActiveWindow(shell.app->window());
    for (auto [section, table] : {std::pair{AppSection::products, "productTable"}, std::pair{AppSection::stock, "movementsTable"}}) {
        SCOPED_TRACE(table);
        bus().setSection(section);
        settle();
        auto* view = main()->currentScreen()->findChild<QTableView*>(QString::fromLatin1(table));
        ASSERT_NE(view, nullptr);
        view->setFocus();
        // By default a QTableView uses Tab to step between its cells, so a selected row makes the
        // press a real trial of leaving the table.
        if (view->model()->rowCount() > 0) view->selectRow(0);
        settle();
        ASSERT_EQ(QApplication::focusWidget(), view);
        QTest::keyClick(view, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), view);
    }
}

// The buttons that rebuild the form around them keep the keyboard in the editor, on the same control or
// the nearest one left, and Ctrl+S saves from anywhere on the products screen.
TEST_F(ProductsSectionTest, RebuildingTheFormKeepsTheFocusInTheEditorAndCtrlSSavesFromAnywhere) {
    AppWindow* window = shell.app->window();
    QApplication::setActiveWindow(window);
    bus().setSection(AppSection::products);
    settle();
    auto* view = qobject_cast<ProductsView*>(main()->currentScreen());
    ASSERT_NE(view, nullptr);
    view->startNew();
    settle();
    ASSERT_NE(view->editor(), nullptr);
    // Goes through view->editor() and searches again each time, because a widget found before a
    // rebuild may be gone after it.
    auto editorWidget = [&](const char* name) { return view->editor()->findChild<QWidget*>(QString::fromLatin1(name)); };
    auto press = [&](const char* name) {
        QWidget* button = editorWidget(name);
        EXPECT_NE(button, nullptr) << name;
        // EXPECT_NE records a missing button but carries on, so this return keeps the null pointer
        // from being used.
        if (!button) return;
        // The button itself holds the focus when it is pressed, so a rebuild that removes it has
        // to find the keyboard a new place.
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        settle();
    };
    auto focusedName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
    QTest::keyClicks(editorWidget("nameField"), "Tee Shirt");

    // Each press leaves the keyboard in the editor, on the control it names.
    const std::pair<const char*, const char*> presses[] = {
        {"addOptionsButton", "addOptionButton"},  // the intro button goes; the row's Add Option takes it
        {"addOptionButton", "addOptionButton"},
        {"addOptionButton", "updateVariantsButton"},         // three options: Add Option goes
        {"removeOptionButton_2", "removeOptionButton_1"},    // the last row went: the row before it
        {"removeOptionButton_1", "updateVariantsButton"},    // one option left has no remove button
    };
    // The presses build on one another, so their order counts: the options go from one to two to
    // three, then back to two and one.
    for (auto [pressed, focused] : presses) {
        SCOPED_TRACE(pressed);
        press(pressed);
        EXPECT_EQ(focusedName(), QString::fromLatin1(focused));
        EXPECT_TRUE(view->editor()->isAncestorOf(QApplication::focusWidget()));
    }
    auto* values = qobject_cast<QLineEdit*>(editorWidget("optionValuesField_0"));
    ASSERT_NE(values, nullptr);
    values->setFocus();
    QTest::keyClicks(values, "S, M, L");
    press("updateVariantsButton");
    EXPECT_EQ(focusedName(), "updateVariantsButton");
    // One option with the three values S, M and L gives three variants.
    EXPECT_EQ(view->editing()->variants.size(), 3u);

    // Ctrl+S from the list's search saves the product, as it does from the form.
    auto* search = view->findChild<QWidget*>(QStringLiteral("productSearchField"));
    ASSERT_NE(search, nullptr);
    search->setFocus();
    settle();
    QTest::keyClick(search, Qt::Key_S, Qt::ControlModifier);
    settle();
    Store& store = shell.app->store();
    // Read back from the store, not the editor, so it shows that the save got there and took the
    // variants with it.
    Product* shirt = store.first<Product>(Filter<Product>::eq(Product::F::name, QStringLiteral("Tee Shirt")));
    ASSERT_NE(shirt, nullptr);
    EXPECT_EQ(shirt->allVariants().size(), 3u);
}
