// The categories and locations lists driven through their buttons, sheets and confirmations.
#include "views/stock/StockFixture.h"
#include "views/lists/ListsView.h"

#include "components/EmptyStateView.h"
#include "components/NameSheet.h"
#include "components/RowActions.h"
#include "support/Screenshot.h"
#include "platform/Alerts.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

using namespace vl;
using vltest::child;
using vltest::click;

namespace {

// Drives the categories and locations lists the way a user would and checks the rows, the store
// and the activity log afterwards. Helpers find a list's button, work the sheet it opens and read
// the table back; the tests then compare names, error messages and log entries. The view is built
// by show(), and helpers that take a list need it first, while category() works before or after.
// Sheets appear on the window's host, so topSheet() being null is how a test knows that a sheet
// has closed.
class ListsViewTest : public vltest::StockFixture {
protected:
    void SetUp() override {
        StockFixture::SetUp();
        window.window.resize(1100, 700);
    }
    // To be called once in a test: a widget that already has a layout refuses a second one. The
    // content widget becomes the view's parent and deletes it, so the fixture holds a plain
    // pointer.
    ListsView* show() {
        view = new ListsView(context(), window.content);
        window.content->setLayout(new QVBoxLayout);
        window.content->layout()->addWidget(view);
        view->show();
        vltest::processEvents();
        return view;
    }
    // Makes the products as well, named after the category with a number added. The first is
    // archived, so a count of 1 already proves that archived products are counted. The event loop
    // runs at the end, so a list already on screen shows the new row.
    Category* category(const QString& name, int products = 0, bool sample = false) {
        auto* c = store().create<Category>(name, sample);
        store().insert(c);
        for (int i = 0; i < products; ++i) {
            auto* p = store().create<Product>(name + QString::number(i));
            p->setCategory(c);
            p->setIsArchived(i == 0);   // archived products count too
            store().insert(p);
        }
        store().save();
        vltest::processEvents();
        return c;
    }
    // Reads the table's own model from top to bottom, so the result tells the order of the rows as
    // well as what they say.
    QStringList rows(LookupList* list, int column = LookupModel::name) {
        QStringList out;
        auto* table = child<QTableView>(list, "itemsTable");
        for (int r = 0; r < table->model()->rowCount(); ++r) out << table->model()->index(r, column).data().toString();
        return out;
    }
    // The buttons are widgets set on the cells of the actions column. The result is null when the
    // row has none, as for a clerk, and it is looked up on each call because a row number can mean
    // another entry after the list changes.
    QToolButton* rowButton(LookupList* list, int row, const char* name) {
        auto* table = child<QTableView>(list, "itemsTable");
        QWidget* w = table->indexWidget(table->model()->index(row, LookupModel::actions));
        return w ? w->findChild<QToolButton*>(name) : nullptr;
    }
    QWidget* topSheet() { return window.host->currentSheet(); }
    // Returns nothing because ASSERT macros need a void function. A failed one ends this helper
    // and not the test that called it. The sheet stays open when it refuses the name, so the
    // caller checks topSheet().
    void addThroughSheet(LookupList* list, const QString& typed) {
        click(child<QPushButton>(list, "newButton"));
        auto* sheet = qobject_cast<NameSheet*>(topSheet());
        ASSERT_NE(sheet, nullptr);
        // Line breaks can't be typed into a line field; pasted ones arrive as text.
        QString keys = typed;
        keys.remove(QLatin1Char('\n'));
        QTest::keyClicks(sheet->nameField(), keys);
        // Replaces the typed text with the full one when line breaks were taken out. So "
        // Beverages \n" is first typed without its break and then set whole, as a paste would do.
        if (keys != typed) sheet->nameField()->setText(typed);
        click(sheet->addButton());
    }
    // The field opens with the current name in it, so it is cleared before typing. The row is a
    // place in the list as it stands now; after an add or a rename it has to be looked up again.
    void renameThroughSheet(LookupList* list, int row, const QString& typed) {
        click(rowButton(list, row, "renameButton"));
        QWidget* sheet = topSheet();
        ASSERT_NE(sheet, nullptr);
        auto* field = child<QLineEdit>(sheet, "renameField");
        field->clear();
        QTest::keyClicks(field, typed);
        click(child<QPushButton>(sheet, "saveButton"));
    }
    // Keeps to entries of the list kind, so other activity doesn't disturb the comparison. An
    // entry without details ends in " | ".
    QStringList summaries() {
        QStringList out;
        for (ActivityEntry* e : store().fetch<ActivityEntry>())
            if (e->kind() == ActivityKind::list) out << e->summary() + " | " + e->details();
        return out;
    }

    vltest::SoundRecorder sounds;
    vltest::SheetWindow window;
    ListsView* view = nullptr;
};

// The categories are made out of alphabetical order, and the rows must still come back sorted. The
// three counts cover the plural at 0, the singular at 1 and a number of two digits.
TEST_F(ListsViewTest, CountsSampleMarksAndEmptyStates) {
    category("Drinks", 1);
    category("Bakery", 0, true);
    category("Groceries", 12);
    show();
    LookupList* cats = view->categories();
    EXPECT_EQ(rows(cats), (QStringList{"Bakery", "Drinks", "Groceries"}));
    EXPECT_EQ(rows(cats, LookupModel::count), (QStringList{"0 products", "1 product", "12 products"}));
    auto* table = child<QTableView>(cats, "itemsTable");
    // The sample mark is a widget on the cell, so its presence is the test: Bakery in row 0 was
    // made as a sample, Drinks in row 1 was not.
    EXPECT_NE(table->indexWidget(table->model()->index(0, LookupModel::sample)), nullptr);
    EXPECT_EQ(table->indexWidget(table->model()->index(1, LookupModel::sample)), nullptr);

    auto* empty = child<EmptyStateView>(view->locations(), "emptyState");
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->title(), "No storage locations yet");
    EXPECT_EQ(empty->message(), "Where things are kept in the store: Shelf A3, Back Room, Cold Room.");
    EXPECT_TRUE(child<QPushButton>(view->locations(), "newButton")->isVisible());
    EXPECT_EQ(child<QPushButton>(view->locations(), "newButton")->text(), "New Location");

    // A clerk reads the lists but has no buttons.
    signInAs("clerk", UserRole::clerk);
    // Signing in as a clerk while the lists are on screen must take the buttons away at once and
    // leave the three rows in place.
    EXPECT_EQ(rows(cats, LookupModel::count).size(), 3);
    EXPECT_FALSE(child<QPushButton>(cats, "newButton")->isVisible());
    EXPECT_EQ(rowButton(cats, 0, "renameButton"), nullptr);
}

TEST_F(ListsViewTest, AddingTrimsAndRefusesATakenName) {
    category("Drinks");
    show();
    LookupList* cats = view->categories();
    addThroughSheet(cats, "  Beverages \n");
    EXPECT_EQ(topSheet(), nullptr);
    EXPECT_EQ(rows(cats), (QStringList{"Beverages", "Drinks"}));
    EXPECT_EQ(summaries(), QStringList{"Added category Beverages | "});

    // Differs from the existing name by its first letter's case alone, which still counts as
    // taken. The line in the sheet quotes the name as typed.
    addThroughSheet(cats, "drinks");
    auto* sheet = qobject_cast<NameSheet*>(topSheet());
    ASSERT_NE(sheet, nullptr);   // the sheet refuses it and stays
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    EXPECT_EQ(sheet->clashLine()->text(), "\"drinks\" already exists.");
    click(sheet->cancelButton());
    EXPECT_EQ(topSheet(), nullptr);

    // A location may share a category's name.
    addThroughSheet(view->locations(), "Drinks");
    EXPECT_EQ(rows(view->locations()), QStringList{"Drinks"});
}

TEST_F(ListsViewTest, RenamingRefusesAnotherEntrysNameAndLogsWhatChanged) {
    Category* drinks = category("Drinks");
    category("Beverages");
    show();
    LookupList* cats = view->categories();
    ASSERT_EQ(rows(cats), (QStringList{"Beverages", "Drinks"}));

    renameThroughSheet(cats, 1, "beverages");
    // A refused rename closes its sheet and leaves the message on the list, whereas a refused add
    // keeps its sheet open. The name stays as it was and nothing is logged.
    EXPECT_EQ(topSheet(), nullptr);
    EXPECT_EQ(cats->errorMessage(), "Another category is already called \"beverages\".");
    EXPECT_EQ(drinks->name(), "Drinks");
    EXPECT_TRUE(summaries().isEmpty());
    EXPECT_TRUE(sounds.played().contains(SoundEffects::soundName(SoundEffect::error)));

    // The error stays through an add, and goes with the next rename that passes.
    addThroughSheet(cats, "Snacks");
    EXPECT_FALSE(cats->errorMessage().isEmpty());
    // Adding Snacks may have moved the rows, so the row is looked up by name. The new name matches
    // the entry's own apart from case and spaces, which is allowed because an entry doesn't clash
    // with itself.
    renameThroughSheet(cats, int(rows(cats).indexOf("Drinks")), "  drinks ");
    EXPECT_EQ(drinks->name(), "drinks");
    EXPECT_TRUE(cats->errorMessage().isEmpty());
    renameThroughSheet(cats, int(rows(cats).indexOf("drinks")), "drinks");   // unchanged: still written and logged
    EXPECT_EQ(summaries(), (QStringList{"Added category Snacks | ", "Renamed category Drinks to drinks | ",
                                        "Renamed category drinks to drinks | "}));

    // An empty name can't be saved.
    click(rowButton(cats, 0, "renameButton"));
    auto* field = child<QLineEdit>(topSheet(), "renameField");
    EXPECT_EQ(field->text(), "Beverages");
    field->clear();
    // Spaces alone count as empty, since names are trimmed.
    QTest::keyClicks(field, "   ");
    EXPECT_FALSE(child<QPushButton>(topSheet(), "saveButton")->isEnabled());
    QTest::keyClick(field, Qt::Key_Escape);
    vltest::processEvents();
    EXPECT_EQ(topSheet(), nullptr);
}

TEST_F(ListsViewTest, TheSelectedEntryStaysSelectedAsTheListChanges) {
    category("Bakery");
    category("Drinks", 2);
    show();
    LookupList* cats = view->categories();
    auto* table = child<QTableView>(cats, "itemsTable");
    // A real click in the middle of the name cell, so the selection is made the way a user makes
    // it.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(1, LookupModel::name)).center());
    // selectedRows() gives the cells of the first column, which is where the name is. With no row
    // or several selected it returns the number instead, so a failure shows what went wrong.
    auto selected = [&] {
        const QModelIndexList rows = table->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.front().data().toString() : QString::number(rows.size()) + " selected";
    };
    ASSERT_EQ(selected(), "Drinks");

    // Apples sorts first and pushes Drinks from row 1 to row 2. A selection held by row number
    // would now be on Bakery.
    addThroughSheet(cats, "Apples");   // a row above it
    EXPECT_EQ(selected(), "Drinks");
    renameThroughSheet(cats, 2, "Zest");   // it moves to the end
    EXPECT_EQ(rows(cats), (QStringList{"Apples", "Bakery", "Zest"}));
    EXPECT_EQ(selected(), "Zest");
    // The products stay linked through the rename, so the count goes along with the entry.
    EXPECT_EQ(rows(cats, LookupModel::count)[2], "2 products");
    // The row buttons moved with the rows: the last row's pencil renames Zest.
    click(rowButton(cats, 2, "renameButton"));
    EXPECT_EQ(child<QLineEdit>(topSheet(), "renameField")->text(), "Zest");
}

TEST_F(ListsViewTest, DeletingUnlinksItsProducts) {
    Category* drinks = category("Drinks", 3);
    auto* room = store().create<StorageLocation>(QStringLiteral("Cold Room"), false);
    store().insert(room);
    store().save();
    // Copied before the delete, because afterwards the category can't be asked which products it
    // had.
    std::vector<Product*> products = drinks->products();
    show();
    Alerts::Script alerts;
    // The scripted answer stands in for the user, so it has to be given before the click that
    // raises the question.
    alerts.answer("Cancel");
    click(rowButton(view->categories(), 0, "deleteButton"));
    ASSERT_EQ(alerts.asked().size(), 1);
    EXPECT_EQ(alerts.asked()[0].request.message, "Delete Drinks?");
    EXPECT_EQ(alerts.asked()[0].request.informativeText,
              "3 product(s) use it. They're kept; they just won't have a category until you choose another.");
    // Cancelling leaves the row in place, and the log at the end has no entry for it either.
    EXPECT_EQ(rows(view->categories()), QStringList{"Drinks"});

    alerts.answer("Delete");
    click(rowButton(view->categories(), 0, "deleteButton"));
    EXPECT_TRUE(rows(view->categories()).isEmpty());
    for (Product* p : products) {
        // Deleting a category removes the link and keeps the products, the archived one among
        // them.
        EXPECT_TRUE(p->isLive());
        EXPECT_EQ(p->category(), nullptr);
    }
    alerts.answer("Delete");
    click(rowButton(view->locations(), 0, "deleteButton"));
    // The script keeps all its questions in order: the cancelled delete is 0, the confirmed one 1,
    // and this one 2.
    EXPECT_EQ(alerts.asked()[2].request.informativeText, "No products use it.");
    EXPECT_EQ(summaries(), (QStringList{"Deleted category Drinks | 3 product(s) no longer have a category",
                                        "Deleted location Cold Room | "}));
}

TEST_F(ListsViewTest, AFailedSaveIsToldAndUndone) {
    Category* drinks = category("Drinks");
    show();
    LookupList* cats = view->categories();
    // Makes the store's statements fail from here on, so the add, the rename and the delete below
    // each meet a failed save and must put things back.
    store().setFailStatement([] { return true; });
    addThroughSheet(cats, "Snacks");
    EXPECT_FALSE(cats->errorMessage().isEmpty());
    EXPECT_EQ(rows(cats), QStringList{"Drinks"});
    renameThroughSheet(cats, 0, "Beverages");
    EXPECT_EQ(drinks->name(), "Drinks");
    Alerts::Script alerts;
    alerts.answer("Delete");
    click(rowButton(cats, 0, "deleteButton"));
    EXPECT_TRUE(drinks->isLive());
    // With the failure lifted, one more save would write whatever the failed changes had left
    // pending. The log staying empty shows that their entries were undone along with the changes.
    store().setFailStatement({});
    store().save();
    EXPECT_TRUE(summaries().isEmpty());
}

// The sheet is opened with the right to edit and confirmed after a clerk has signed in. Hiding the
// buttons can't cover that, so the right has to be checked again when the name is added.
TEST_F(ListsViewTest, TheRightToEditIsCheckedWhenTheChangeRuns) {
    show();
    LookupList* cats = view->categories();
    click(child<QPushButton>(cats, "newButton"));
    auto* sheet = qobject_cast<NameSheet*>(topSheet());
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(sheet->nameField(), "Snacks");
    signInAs("clerk", UserRole::clerk);
    click(sheet->addButton());
    EXPECT_EQ(store().count<Category>(), 0);
    EXPECT_EQ(cats->errorMessage(), "Only an admin or manager can change categories and locations.");
}

TEST_F(ListsViewTest, RenameAndDeleteOfTheSelectedRowWorkFromTheKeyboardAndAreNamedForScreenReaders) {
    Category* drinks = category("Drinks");
    category("Snacks");
    show();
    // Qt reports a focus widget only in the active window, so the focus checks below depend on
    // this.
    QApplication::setActiveWindow(&window.window);
    LookupList* cats = view->categories();
    auto* table = child<QTableView>(cats, "itemsTable");
    auto* rename = child<QToolButton>(cats, "renameSelectedButton");
    auto* remove = child<QToolButton>(cats, "deleteSelectedButton");
    EXPECT_FALSE(rename->isEnabled());   // nothing selected yet
    EXPECT_EQ(QAccessible::queryAccessibleInterface(rename)->text(QAccessible::Name), "Rename");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(remove)->text(QAccessible::Name), "Delete");

    table->setFocus();
    table->selectRow(0);
    vltest::processEvents();
    // A table view can use Tab to move between its cells. Here it must leave the table for the
    // Rename button, or the keyboard would never get from the selected row to its actions.
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), rename);
    QTest::keyClick(rename, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), remove);

    // Space on the focused Rename, and F2 in the list, open the rename sheet for the selected row.
    QTest::keyClick(rename, Qt::Key_Space);
    vltest::processEvents();
    ASSERT_NE(topSheet(), nullptr);
    EXPECT_EQ(child<QLineEdit>(topSheet(), "renameField")->text(), "Drinks");
    // Closed without saving, so the F2 that follows has to open a new sheet and can't be credited
    // with this one.
    QTest::keyClick(child<QLineEdit>(topSheet(), "renameField"), Qt::Key_Escape);
    vltest::processEvents();
    ASSERT_EQ(topSheet(), nullptr);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_F2);
    vltest::processEvents();
    ASSERT_NE(topSheet(), nullptr);
    auto* field = child<QLineEdit>(topSheet(), "renameField");
    field->clear();
    QTest::keyClicks(field, "Cold Drinks");
    // Return in the field saves, just as the Save button does.
    QTest::keyClick(field, Qt::Key_Return);
    vltest::processEvents();
    EXPECT_EQ(drinks->name(), "Cold Drinks");

    // Delete in the list asks about the selected row, and deletes only when told to.
    Alerts::Script alerts;
    alerts.answer("Delete");
    table->setFocus();
    // The row is looked up by its new name, since renaming can move it.
    table->selectRow(int(rows(cats).indexOf("Cold Drinks")));
    QTest::keyClick(table, Qt::Key_Delete);
    vltest::processEvents();
    EXPECT_EQ(alerts.messages(), QStringList{"Delete Cold Drinks?"});
    EXPECT_EQ(rows(cats), QStringList{"Snacks"});
    // The same actions are the list's context menu.
    QStringList menu;
    // Read from the list's own actions and not from an open menu, so the test needs no popup.
    for (QAction* a : cats->rowActions()->rowActions()) menu << a->text();
    EXPECT_EQ(menu, (QStringList{"Rename", "Delete"}));
}

TEST_F(ListsViewTest, AnErrorInOneListKeepsBothListsLevel) {
    category("Drinks");
    category("Beverages");
    // Gives the second list a row. An empty one shows its empty state, and there would be no table
    // to measure against.
    auto* room = store().create<StorageLocation>(QStringLiteral("Cold Room"), false);
    store().insert(room);
    store().save();
    show();
    LookupList* cats = view->categories();
    // Measured from the view, the common parent, since the position of a table within its own list
    // would not show the two lists drifting apart.
    auto top = [this](LookupList* list) { return child<QTableView>(list, "itemsTable")->mapTo(view, QPoint(0, 0)).y(); };
    EXPECT_EQ(top(cats), top(view->locations()));
    renameThroughSheet(cats, 1, "beverages");
    ASSERT_FALSE(cats->errorMessage().isEmpty());
    // Lets the layout make room for the error before measuring. The message takes up space in one
    // list, and the other table has to move down with it.
    vltest::processEvents();
    EXPECT_EQ(top(cats), top(view->locations()));
    vltest::shot(&window.window, "shot-lists-error.png");
}

} // namespace
