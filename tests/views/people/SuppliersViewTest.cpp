// The suppliers screen driven through its search, name sheet and editor.
#include "views/people/PeopleFixture.h"

#include "components/LiveTableModel.h"
#include "components/NameSheet.h"
#include "components/TwoLineDelegate.h"
#include "platform/Alerts.h"
#include "support/Screenshot.h"
#include "views/suppliers/SupplierEditor.h"
#include "views/suppliers/SuppliersView.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>

using namespace vl;
using vltest::child;
using vltest::click;

namespace {

// Drives the suppliers screen through its search, name sheet and editor, and checks the results
// against the store and the activity log. Tests seed with supplier(), build the screen with
// show(), and only then use open(), names() and search(), which need the view pointer. A write
// from the editor ends in one of two ways: an error inside the editor, which stays open, or a
// banner on the screen with the editor closed. Two tests force refusals, by failing the store and
// by changing the role, and check that nothing is left behind.
class SuppliersViewTest : public vltest::PeopleFixture {
protected:
    SuppliersView* show() { return view = showView<SuppliersView>(); }
    // Products are made in one run, the active ones first: 2 and 1 give items a0 and b1 active and
    // c2 archived. Everything is saved and events run before it returns, so an open screen is up
    // to date.
    Supplier* supplier(const QString& name, const QString& contact = {}, const QString& phone = {}, int products = 0,
                       int archivedProducts = 0) {
        auto* s = store().create<Supplier>(name, false);
        s->setContactName(contact);
        s->setPhone(phone);
        store().insert(s);
        for (int i = 0; i < products + archivedProducts; ++i) {
            // The letter starts over after 26 products, but the number keeps names apart: item 26
            // is a26, not a0.
            auto* p = store().create<Product>(name + " item " + QString(QChar('a' + (i % 26))) + QString::number(i));
            p->setSupplier(s);
            p->setIsArchived(i >= products);
            store().insert(p);
        }
        store().save();
        vltest::processEvents();
        return s;
    }
    // The returned editor belongs to this selection; take it again after opening another supplier.
    SupplierEditor* open(const Supplier* s) {
        view->select(s->id());
        return view->editor();
    }
    QStringList names() { return column(view->table()); }
    // Only supplier entries are kept, so records of other kinds do not disturb the comparisons.
    // The order is the one fetch() gives, which the add and delete test expects to be oldest
    // first.
    QStringList activity() {
        QStringList out;
        for (ActivityEntry* e : store().fetch<ActivityEntry>())
            if (e->kind() == ActivityKind::supplier) out << e->summary();
        return out;
    }
    void search(const QString& text) {
        type(child<QLineEdit>(view, "searchField"), text);
        vltest::processEvents();
    }
    SuppliersView* view = nullptr;
};

TEST_F(SuppliersViewTest, SearchFiltersAndRowCaptions) {
    show();
    EXPECT_EQ(view->emptyState()->title(), "No suppliers yet");
    Supplier* accra = supplier("Accra Foods", "Kwame Asante", "024 111 2222", 2, 1);
    supplier("Bolga Crafts", "", "020 555");
    Supplier* old = supplier("Cape Traders", "Esi");
    // Changed after supplier() has saved, so it needs the save and the event pass below to reach
    // the open screen.
    old->setIsArchived(true);
    old->setEmail("kwame@cape.example");
    store().save();
    vltest::processEvents();
    EXPECT_EQ(names(), (QStringList{"Accra Foods", "Bolga Crafts"}));
    // The dot joins contact and phone only when both exist; Bolga Crafts has just a phone and gets
    // no separator.
    EXPECT_EQ(column(view->table(), SuppliersView::nameColumn, TwoLineDelegate::captionRole),
              (QStringList{"Kwame Asante \u00B7 024 111 2222", "020 555"}));
    // Accra Foods has three products, but the archived one is not counted here.
    EXPECT_EQ(column(view->table(), SuppliersView::productsColumn), (QStringList{"2 products", "0 products"}));

    const struct {
        QString text;
        QStringList listed;
    } cases[] = {
        {"  KWAME ", {"Accra Foods"}},     // contact person, any case, trimmed
        {"bolga", {"Bolga Crafts"}},
        {"555", {}},                       // phones are not searched
        {"cape.example", {}},              // nor e-mail addresses
        {"   ", {"Accra Foods", "Bolga Crafts"}},
    };
    for (const auto& c : cases) {
        search(c.text);
        EXPECT_EQ(names(), c.listed) << c.text.toStdString();
    }
    search("zzz");
    EXPECT_EQ(view->emptyState()->title(), "No matching suppliers");
    EXPECT_EQ(view->emptyState()->message(), "Add the companies you buy from. Each product can name its supplier.");
    // The search has to go first, or "zzz" would go on hiding all rows when archived suppliers are
    // shown.
    search("");
    click(child<QPushButton>(view, "showArchived"));
    EXPECT_EQ(names(), (QStringList{"Accra Foods", "Bolga Crafts", "Cape Traders"}));
    // Row 2 is Cape Traders, the archived one. Its badge is a widget placed in the cell, so it is
    // looked up through the table and not through a model role.
    EXPECT_NE(view->table()->indexWidget(view->model()->index(2, SuppliersView::badgeColumn)), nullptr);

    // A selected supplier that the search then hides stays open.
    SupplierEditor* editor = open(accra);
    // The editor counts the archived product too: 3 here against "2 products" in the row.
    EXPECT_EQ(child<QGroupBox>(editor, "productsSection")->title(), "Products (3)");
    search("bolga");
    // The same pointer shows that the editor was kept, not built again.
    EXPECT_EQ(view->editor(), editor);
}

TEST_F(SuppliersViewTest, EditorListsProductsAndLeadTime) {
    // The editor names at most 12 products, so 12 and 13 sit on both sides of that limit. The
    // other two suppliers separate having no products from having only archived ones.
    Supplier* twelve = supplier("Twelve", "", "", 12);
    Supplier* thirteen = supplier("Thirteen", "", "", 13);
    Supplier* none = supplier("None");
    Supplier* onlyArchived = supplier("Only Archived", "", "", 0, 1);
    show();
    SupplierEditor* editor = open(twelve);
    EXPECT_EQ(editor->findChildren<QLabel*>("productName").size(), 12);
    EXPECT_EQ(editor->findChild<QLabel*>("moreProducts"), nullptr);
    EXPECT_EQ(editor->findChild<QPushButton*>("deleteButton"), nullptr);
    editor = open(thirteen);
    // 13 products less 12 names leave the "1 more" of the next check.
    EXPECT_EQ(editor->findChildren<QLabel*>("productName").size(), 12);
    EXPECT_EQ(child<QLabel>(editor, "moreProducts")->text(),
              "\u2026and 1 more. Filter Products by supplier to see them all.");
    editor = open(onlyArchived);
    // An archived product still names its supplier, so it blocks deleting just as an active one
    // does.
    EXPECT_EQ(editor->findChild<QPushButton*>("deleteButton"), nullptr);
    editor = open(none);
    EXPECT_NE(editor->findChild<QPushButton*>("deleteButton"), nullptr);

    // Both widgets belong to the editor of None, so they are used up before open(mixed) moves the
    // selection.
    auto* stepper = child<QSpinBox>(editor, "leadTimeStepper");
    auto* label = child<QLabel>(editor, "leadTimeLabel");
    EXPECT_EQ(label->text(), "Lead Time: 7 days");
    // The stepper holds values to 0 through 180, so -5 becomes 0 and 400 becomes 180. Only 1 reads
    // "day". As -5 follows 0, the value does not change and the label must simply stay right.
    for (const auto& [typed, shown] : std::vector<std::pair<int, QString>>{
             {1, "Lead Time: 1 day"}, {0, "Lead Time: 0 days"}, {-5, "Lead Time: 0 days"}, {400, "Lead Time: 180 days"}}) {
        stepper->setValue(typed);
        EXPECT_EQ(label->text(), shown);
    }
    // Products named by character code: capitals first.
    auto* mixed = supplier("Mixed");
    // Inserted out of order, so a list in order of insertion would fail the check.
    for (const char* name : {"banana", "Apple", "apple"}) {
        auto* p = store().create<Product>(QString::fromLatin1(name));
        p->setSupplier(mixed);
        store().insert(p);
    }
    // Saved before the supplier is opened, so the editor is built with the three products in
    // place.
    store().save();
    QStringList order;
    for (Product* p : open(mixed)->products()) order << p->name();
    EXPECT_EQ(order, (QStringList{"Apple", "apple", "banana"}));
}

TEST_F(SuppliersViewTest, SaveChecksInOrderAndWritesTrimmedFields) {
    Supplier* accra = supplier("Accra Foods");
    supplier("Bolga Crafts");
    show();
    struct Case {
        QString name, email, error;
    };
    // The first two cases break the name rule and the e-mail rule at once, so the message tells
    // which check runs first: empty name, then name taken, then e-mail. The last two reach the
    // e-mail check with a free name; one address has an @ but no dot, the other a dot but no @.
    const Case cases[] = {
        {"   ", "no-at-sign", "Enter the supplier's name."},
        {"BOLGA crafts", "no-at-sign", "Another supplier is already called \"BOLGA crafts\"."},
        {"Accra", "kwame@accra", "That email address doesn't look right."},
        {"Accra", "kwame.accra", "That email address doesn't look right."},
    };
    SupplierEditor* editor = open(accra);
    for (const Case& c : cases) {
        type(child<QLineEdit>(editor, "nameField"), c.name);
        type(child<QLineEdit>(editor, "emailField"), c.email);
        QTest::keyClick(child<QLineEdit>(editor, "emailField"), Qt::Key_Return);   // Return saves too
        vltest::processEvents();
        EXPECT_EQ(editor->errorMessage(), c.error) << c.name.toStdString();
        // A refusal keeps the same editor, which lets the next case type over the last one.
        EXPECT_EQ(view->editor(), editor);
    }
    // Four refused saves have changed neither the supplier nor the log.
    EXPECT_EQ(accra->name(), "Accra Foods");
    EXPECT_TRUE(activity().isEmpty());

    // Its own name in other letters, spaces trimmed; notes exactly as typed; blank e-mail stored empty.
    type(child<QLineEdit>(editor, "nameField"), "  ACCRA FOODS ");
    type(child<QLineEdit>(editor, "emailField"), "   ");
    type(child<QLineEdit>(editor, "contactField"), " Kwame ");
    // A multi-line field, which type() does not take, so the text is set directly.
    child<QPlainTextEdit>(editor, "notesField")->setPlainText("  call first\n\n");
    child<QSpinBox>(editor, "leadTimeStepper")->setValue(3);
    click(child<QPushButton>(editor, "saveButton"));
    EXPECT_EQ(bannerText(view->bannerView()), "Saved ACCRA FOODS.");
    EXPECT_EQ(view->editor(), nullptr);
    EXPECT_EQ(accra->name(), "ACCRA FOODS");
    EXPECT_EQ(accra->contactName(), "Kwame");
    EXPECT_EQ(accra->email(), "");
    EXPECT_EQ(accra->notes(), "  call first\n\n");
    EXPECT_EQ(accra->leadTimeDays(), 3);
    // The save wrote everything, with no change left waiting in the store.
    EXPECT_FALSE(store().hasChanges());
    // Exactly one entry: the refused attempts before it logged nothing.
    EXPECT_EQ(activity(), QStringList{"Saved supplier ACCRA FOODS"});
}

TEST_F(SuppliersViewTest, AddArchiveRestoreAndDelete) {
    supplier("Accra Foods");
    show();
    click(child<QPushButton>(view, "newButton"));
    auto* sheet = qobject_cast<NameSheet*>(topSheet());
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(sheet->nameField(), "accra foods");
    EXPECT_FALSE(sheet->addButton()->isEnabled());   // taken, ignoring case
    // Replaces the taken name in one step, which has to enable the button again for the click
    // below. The blanks are dropped when the name is stored.
    sheet->nameField()->setText("  Tema Traders ");
    click(sheet->addButton());
    EXPECT_EQ(topSheet(), nullptr);
    // A successful add closes the sheet and selects the new supplier, so its editor is already
    // open.
    ASSERT_NE(view->editor(), nullptr);
    // This pointer is followed through archive, restore and delete.
    Supplier* tema = view->editor()->supplier();
    EXPECT_EQ(tema->name(), "Tema Traders");
    EXPECT_EQ(view->selection(), tema->id());

    // Archiving drops unsaved edits.
    type(child<QLineEdit>(view->editor(), "nameField"), "Renamed");
    click(child<QPushButton>(view->editor(), "archiveButton"));
    EXPECT_EQ(bannerText(view->bannerView()), "Archived Tema Traders. Its products keep it.");
    EXPECT_TRUE(tema->isArchived());
    EXPECT_EQ(tema->name(), "Tema Traders");
    // Archived suppliers are not being shown at this point, yet selecting by id still opens the
    // editor.
    SupplierEditor* editor = open(tema);
    // One button serves both directions, and its text tells which one a click takes.
    EXPECT_EQ(child<QPushButton>(editor, "archiveButton")->text(), "Restore Supplier");
    click(child<QPushButton>(editor, "archiveButton"));
    EXPECT_EQ(bannerText(view->bannerView()), "Restored Tema Traders.");

    Alerts::Script script;
    QTest::keyClick(open(tema), Qt::Key_Escape);   // nothing pending to cancel
    // The editor is fetched again after Escape, so this step also needs Escape to have left it
    // open.
    click(child<QPushButton>(view->editor(), "deleteButton"));   // unanswered: the default, Cancel
    EXPECT_TRUE(tema->isLive());
    EXPECT_EQ(script.asked().front().request.message, "Delete Tema Traders?");
    EXPECT_EQ(script.asked().front().request.informativeText, "No products name this supplier, so nothing else changes.");
    // Has to be set before the click, since the outcome is checked right after it.
    script.answer("Delete");
    click(child<QPushButton>(view->editor(), "deleteButton"));
    // Still read through the pointer from before, so the store must keep the deleted object in
    // memory.
    EXPECT_FALSE(tema->isLive());
    EXPECT_EQ(bannerText(view->bannerView()), "Deleted Tema Traders.");
    // Four actions, four entries in order. The taken name, the Escape and the cancelled delete
    // leave no trace.
    EXPECT_EQ(activity(), (QStringList{"Added supplier Tema Traders", "Archived supplier Tema Traders",
                                       "Restored supplier Tema Traders", "Deleted supplier Tema Traders"}));
}

TEST_F(SuppliersViewTest, FailedSaveRollsBackAndAnnouncesNothing) {
    Supplier* accra = supplier("Accra Foods");
    show();
    SupplierEditor* editor = open(accra);
    type(child<QLineEdit>(editor, "nameField"), "Accra Foods Ltd");
    // Active only around the click: opening the editor before it and the checks after it need a
    // store that works.
    store().setFailStatement([] { return true; });
    click(child<QPushButton>(editor, "saveButton"));
    store().setFailStatement({});
    EXPECT_FALSE(editor->errorMessage().isEmpty());
    EXPECT_EQ(view->editor(), editor);
    // The editor is open to carry the error, so the screen itself shows no banner.
    EXPECT_FALSE(view->bannerView()->banner().has_value());
    // The object in memory has its old name back too, not just the stored record.
    EXPECT_EQ(accra->name(), "Accra Foods");
    EXPECT_FALSE(store().hasChanges());
    EXPECT_TRUE(sounds.played().contains(SoundEffects::soundName(SoundEffect::error)));

    // A failed add is an error banner, with nothing left pending.
    store().setFailStatement([] { return true; });
    // Called directly, past the name sheet. There is no editor for a supplier that was never
    // stored, so the error goes to the banner.
    view->add("Tema Traders");
    store().setFailStatement({});
    ASSERT_TRUE(view->bannerView()->banner().has_value());
    EXPECT_TRUE(view->bannerView()->banner()->isError);
    EXPECT_FALSE(store().hasChanges());
    // Only Accra Foods: the supplier from the failed add has been taken out again.
    EXPECT_EQ(store().count<Supplier>(), 1);
}

TEST_F(SuppliersViewTest, AClerkReadsOnlyAndIsRefusedWhenTheWritesRunAnyway) {
    Supplier* accra = supplier("Accra Foods");
    show();
    SupplierEditor* editor = open(accra);   // made while an admin was signed in
    signInAs("clerk", UserRole::clerk);
    EXPECT_FALSE(child<QPushButton>(view, "newButton")->isVisible());
    // Asked for again after the sign-in, because the change of role may have replaced the editor.
    // The earlier pointer is not used from here on.
    SupplierEditor* readOnly = view->editor();
    ASSERT_NE(readOnly, nullptr);
    EXPECT_FALSE(child<QGroupBox>(readOnly, "detailsSection")->isEnabled());
    EXPECT_EQ(readOnly->findChild<QPushButton*>("saveButton"), nullptr);
    EXPECT_EQ(readOnly->findChild<QPushButton*>("archiveButton"), nullptr);

    // The old editor's methods, called directly, are refused when they run.
    const QString refused = "Only an admin or manager can change suppliers.";
    const std::function<void(SupplierEditor*)> writes[] = {
        [](SupplierEditor* e) { e->save(); }, [](SupplierEditor* e) { e->setArchived(true); },
        [](SupplierEditor* e) { e->remove(); }};
    for (const auto& write : writes) {
        // The calls go to the clerk's editor, which has no button leading to them. The refusal
        // therefore comes from a check of the role inside each method.
        write(readOnly);
        EXPECT_EQ(readOnly->errorMessage(), refused);
    }
    (void)editor;
    // The same sentence as in the editor, but on the banner, as in the failed add.
    view->add("Tema Traders");
    EXPECT_EQ(bannerText(view->bannerView()), refused);
    EXPECT_EQ(store().count<Supplier>(), 1);
    EXPECT_FALSE(accra->isArchived());
    EXPECT_TRUE(activity().isEmpty());
}

TEST_F(SuppliersViewTest, ScreenshotWithTheEditorOpen) {
    Supplier* accra = supplier("Accra Foods Wholesale Distribution Limited", "Kwame Asante", "024 111 2222", 4, 1);
    // Set after supplier() has saved. The save further down stores it together with the archived
    // state of Bolga Crafts.
    accra->setIsSample(true);
    supplier("Bolga Crafts", "", "020 555")->setIsArchived(true);
    supplier("Cape Traders", "Esi Mensah");
    store().save();
    show();
    // Brings the archived Bolga Crafts into the picture.
    click(child<QPushButton>(view, "showArchived"));
    open(accra);
    vltest::shot(&window.window, "suppliers-editor.png");
}

} // namespace
