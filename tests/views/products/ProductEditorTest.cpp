// Opening, editing and saving products: the automatic save when another row is selected, its banner and
// its failure, new products, the editor's sections, history rows and the archive / restore / delete
// actions with their confirmation.
#include "ProductsFixture.h"

#include "components/NameSheet.h"
#include "components/Rows.h"
#include "components/SheetHost.h"
#include "platform/Alerts.h"

#include <QGroupBox>

using namespace vl;
using vltest::ProductsFixture;
using vltest::processEvents;

namespace {

// The tests drive the view through its named widgets and then compare the banner, the open draft
// in view->editing() and the records in store(). Editor widgets are mostly looked up again for
// each check, because sections come and go as the draft, the store or the current user changes, so
// a missing widget is often the expected result.
class ProductEditorTest : public ProductsFixture {
protected:
    QString editorTitle() { return editorChild<QLabel>("editorTitle")->text(); }
    // Every history row uses the same object name for its reason label, so the order of this list
    // is the order of the rows. The history test relies on that to check that the newest movement
    // comes first.
    QStringList historyReasons() {
        QStringList out;
        for (QLabel* l : view->editor()->findChildren<QLabel*>("historyReason")) out << l->text();
        return out;
    }
};

TEST_F(ProductEditorTest, SelectingARowOpensItAndAnotherRowSavesTheEdits) {
    addProduct("Beans", "B1", 3, 1, 2);
    addProduct("Rice", "R1", 5, 2, 4);
    show();
    clickRow("Beans");
    ASSERT_TRUE(view->editing());
    EXPECT_EQ(editorTitle(), "Beans");
    // Stock value is taken at cost: 3 on hand × 1.00 = 3.00. At the retail price of 2.00 it would
    // read 6.00.
    EXPECT_EQ(editorChild<QLabel>("editorStockLine")->text(), "3 on hand \u00B7 stock value \u20B53.00");
    EXPECT_FALSE(find<QLabel>("selectHint")->isVisible());

    // Selecting the same row again changes nothing; leaving without edits saves nothing.
    clickRow("Beans");
    clickRow("Rice");
    EXPECT_EQ(bannerText(), "");
    clickRow("Beans");

    QLineEdit* name = editorChild<QLineEdit>("nameField");
    name->selectAll();
    // The trailing space stays in the draft and so in the title, while the banner and the stored
    // name below come out trimmed.
    QTest::keyClicks(name, "Baked Beans ");
    EXPECT_EQ(editorTitle(), "Baked Beans ");
    typeInto(editorChild<MoneyRow>("retailPriceRow")->field(), "2.75");
    // Leaving the row is what saves here, since the Save button isn't pressed. The banner speaks
    // of Beans although Rice is already the open draft.
    clickRow("Rice");
    EXPECT_EQ(bannerText(), "Saved your changes to Baked Beans.");
    EXPECT_FALSE(bannerIsError());
    ASSERT_TRUE(view->editing());
    EXPECT_EQ(view->editing()->name, "Rice");
    // The lookup uses the trimmed name, so finding a record at all shows that the trim reached the
    // store and not just the banner.
    Product* beans = store().first<Product>(Filter<Product>::eq(Product::F::name, QStringLiteral("Baked Beans")));
    ASSERT_NE(beans, nullptr);
    EXPECT_EQ(beans->retailPrice(), 2.75);
}

TEST_F(ProductEditorTest, AFailedAutomaticSaveKeepsTheDraftOpenWithItsSentence) {
    addProduct("Beans", "B1");
    addProduct("Rice", "R1");
    show();
    clickRow("Beans");
    QLineEdit* sku = editorChild<QLineEdit>("skuField");
    sku->selectAll();
    // The lower-case "r1" collides with the stored "R1", so uniqueness ignores case. The sentence
    // quotes the SKU as typed.
    QTest::keyClicks(sku, "r1");
    clickRow("Rice");
    const QString sentence =
        "Changes to Beans weren't saved: SKU \"r1\" is already used by \"Rice\". Each SKU must be unique.";
    EXPECT_EQ(bannerText(), sentence);
    EXPECT_TRUE(bannerIsError());
    ASSERT_TRUE(view->editing());
    // A refused save has to hold the whole move back: draft, typed SKU and selected row all stay
    // on Beans. If the selection went on to Rice, the highlighted row and the form would describe
    // different products.
    EXPECT_EQ(view->editing()->name, "Beans");
    EXPECT_EQ(view->editing()->variants.front().sku, "r1");
    EXPECT_EQ(view->selection(), view->editing()->productID);
    EXPECT_EQ(view->editor()->errorText(), sentence);
    EXPECT_TRUE(editorChild<QLabel>("editorErrorLine")->isVisible());

    // Corrected, the next move saves it.
    typeInEditor("skuField", "B2");
    clickRow("Rice");
    EXPECT_EQ(bannerText(), "Saved your changes to Beans.");
    EXPECT_EQ(view->editing()->name, "Rice");
}

TEST_F(ProductEditorTest, NewProductSavesWithOpeningStockAndTheFilterCategory) {
    auto* dairy = store().create<Category>("Dairy", false);
    store().insert(dairy);
    store().save();
    processEvents();
    show();
    QComboBox* filter = find<QComboBox>("categoryFilter");
    // The filter has to be set before New Product is pressed, because the new draft takes its
    // category from it. Nothing later in the test chooses one.
    filter->setCurrentIndex(filter->findText("Dairy"));
    processEvents();
    click(find<QPushButton>("newProductButton"));
    ASSERT_TRUE(view->editing());
    EXPECT_TRUE(view->editing()->isNew());
    EXPECT_EQ(view->editing()->categoryID, dairy->id());
    EXPECT_EQ(editorTitle(), "New Product");
    EXPECT_EQ(editorChild<QPushButton>("saveButton")->toolTip(), "Add this product (Ctrl+S)");
    EXPECT_EQ(editorChild<QPushButton>("cancelButton")->text(), "Cancel");
    // History and archiving need a stored product, so neither is built while the draft is new.
    EXPECT_EQ(editorChild<QWidget>("historySection"), nullptr);
    EXPECT_EQ(editorChild<QWidget>("archiveButton"), nullptr);

    // A validation failure keeps it open with the sentence.
    clickEditor("saveButton");
    // The draft is still blank, so the save stops at the missing name. The draft must survive
    // this, as the fields typed next go into the same one.
    EXPECT_EQ(bannerText(), "Enter the product's name.");
    ASSERT_TRUE(view->editing());

    typeInEditor("nameField", "Yoghurt");
    typeInEditor("skuField", "YOG-1");
    typeInto(editorChild<NumberRow>("openingStockRow")->field(), "12");
    clickEditor("saveButton");
    EXPECT_EQ(bannerText(), "Added Yoghurt.");
    // A successful save from the button closes the editor, unlike the automatic save, which goes
    // on to open the newly selected row.
    EXPECT_FALSE(view->editing());
    Product* p = store().first<Product>(Filter<Product>::eq(Product::F::name, QStringLiteral("Yoghurt")));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->quantityOnHand(), 12);
    EXPECT_EQ(p->category(), dairy);
}

TEST_F(ProductEditorTest, SelectingARowWhileANewProductIsOpenDropsTheNewDraft) {
    addProduct("Rice", "R1");
    show();
    click(find<QPushButton>("newProductButton"));
    typeInEditor("nameField", "Unsaved");
    // An unsaved new product is dropped, not saved, when a row is picked. A single record in the
    // store and an empty banner show that no save was tried on its behalf.
    clickRow("Rice");
    EXPECT_EQ(view->editing()->name, "Rice");
    EXPECT_EQ(bannerText(), "");
    EXPECT_EQ(store().count<Product>(), 1);
}

TEST_F(ProductEditorTest, ANewProductRequestFromAnotherSectionOpensTheEditorOnce) {
    // The request has to wait until the screen is shown and is then used up by that showing.
    shell.app->actions().newProduct();   // made before the screen exists
    show();
    ASSERT_TRUE(view->editing());
    EXPECT_TRUE(view->editing()->isNew());
    view->cancel();
    // Were the first request still waiting, hiding and showing the view would open a second new
    // draft here.
    view->hide();
    view->show();
    processEvents();
    EXPECT_FALSE(view->editing());
    shell.app->actions().newProduct();   // while it is shown
    processEvents();
    ASSERT_TRUE(view->editing());
    EXPECT_TRUE(view->editing()->isNew());
}

TEST_F(ProductEditorTest, ACostMovedByADeliveryIsNeitherAnEditNorWrittenBack) {
    Product* beans = addProduct("Beans", "B1", 10, 10, 20);
    addProduct("Rice", "R1", 1);
    show();
    clickRow("Beans");
    receive(beans, 10, 20.0);   // (10 × 20 + 10 × 10) / 20 = 15
    ASSERT_EQ(beans->costPrice(), 15);
    ASSERT_TRUE(view->editing());
    // The open draft takes in the delivery: cost 15, stock 10 + 10 = 20 and the history flag. It
    // must still count as unchanged, so whatever it is compared with has to move along with it.
    EXPECT_EQ(view->editing()->costPrice, 15);
    EXPECT_EQ(view->editing()->variants.front().quantityOnHand, 20);
    EXPECT_TRUE(view->editing()->variants.front().hasHistory);
    EXPECT_FALSE(view->isChanged());
    EXPECT_EQ(editorChild<MoneyRow>("costPriceRow")->value(), 15);
    EXPECT_EQ(editorChild<QLabel>("onHandValue")->text(), "20");
    clickRow("Rice");
    EXPECT_EQ(bannerText(), "");
    // Writing back the cost of 10 with which the row was opened would undo the average the
    // delivery has just set.
    EXPECT_EQ(beans->costPrice(), 15);

    // With an edit pending, the delivery's cost still survives the automatic save.
    clickRow("Beans");
    typeInto(editorChild<MoneyRow>("retailPriceRow")->field(), "25");
    // This delivery starts from the result of the first one, 20 on hand at 15, which is why the
    // two halves of the sum carry equal quantities.
    receive(beans, 20, 30.0);   // (20 × 30 + 20 × 15) / 40 = 22.5
    clickRow("Rice");
    EXPECT_EQ(bannerText(), "Saved your changes to Beans.");
    // The save must carry the edited price without the cost known before this delivery. Writing
    // that one back would turn 22.5 into 15 again.
    EXPECT_EQ(beans->costPrice(), 22.5);
    EXPECT_EQ(beans->retailPrice(), 25);
}

TEST_F(ProductEditorTest, OptionsBuildTheVariantsGridAndArchiveStockedVariants) {
    show();
    click(find<QPushButton>("newProductButton"));
    typeInEditor("nameField", "Tee Shirt");
    clickEditor("addOptionsButton");
    // Adding options starts with one option called Size and a single variant, before any values
    // have been entered.
    EXPECT_EQ(view->editing()->optionNames, QStringList{"Size"});
    ASSERT_NE(editorChild<QGroupBox>("variantsSection"), nullptr);
    EXPECT_EQ(editorChild<QGroupBox>("variantsSection")->title(), "Variants (1)");
    EXPECT_EQ(editorChild<QWidget>("removeOptionButton_0"), nullptr);   // a single option has none

    // Missing values are refused with the option's name.
    clickEditor("updateVariantsButton");
    EXPECT_EQ(editorChild<QLabel>("optionsMessage")->text(), "Enter values for Size, separated by commas.");

    // Values are split at commas and trimmed, and empty ones are dropped. "M" repeats "m" apart
    // from case, so the first spelling wins and the result is S, m, L: three variants.
    typeInEditor("optionValuesField_0", "S, m, M ,, L");
    clickEditor("updateVariantsButton");
    EXPECT_EQ(editorChild<QWidget>("optionsMessage"), nullptr);
    EXPECT_EQ(editorChild<QGroupBox>("variantsSection")->title(), "Variants (3)");
    EXPECT_EQ(editorChild<QLabel>("variantLabel_1")->text(), "m");
    // No SKU was typed, so this one is generated, with the option value S after the hyphen.
    EXPECT_EQ(editorChild<QLineEdit>("variantSku_0")->text(), "TS-S");
    EXPECT_EQ(editorChild<QLabel>("variantHeader_4")->text(), "Opening");
    // The number at the end of the name is the row in the grid, counted from 0. Row 1 is m, which
    // gets 4 in stock, and row 2 is L, which gets its own price of 15.
    typeInto(editorChild<QLineEdit>("variantOpening_1"), "4");
    typeInto(editorChild<QLineEdit>("variantPrice_2"), "15");
    // A variant without a price of its own shows the product's price as its placeholder. No retail
    // price has been entered yet, hence 0.00.
    EXPECT_EQ(editorChild<QLineEdit>("variantPrice_0")->placeholderText(), "0.00");
    clickEditor("saveButton");
    ASSERT_EQ(bannerText(), "Added Tee Shirt.");
    Product* shirt = store().first<Product>(Filter<Product>::eq(Product::F::name, QStringLiteral("Tee Shirt")));
    ASSERT_NE(shirt, nullptr);
    ASSERT_EQ(shirt->allVariants().size(), 3u);
    EXPECT_EQ(shirt->allVariants()[1]->quantityOnHand(), 4);
    EXPECT_EQ(shirt->allVariants()[2]->priceOverride(), 15);

    // Dropping the stocked size archives it, and the grid shows it dimmed with its badge.
    clickRow("Tee Shirt");
    // The same column reads Opening while the product is new and On Hand once it is stored.
    EXPECT_EQ(editorChild<QLabel>("variantHeader_4")->text(), "On Hand");
    EXPECT_EQ(editorChild<QLabel>("variantOnHand_1")->text(), "4");
    // This drops m and adds XL. S and L keep their variants, and m, with 4 in stock, can't simply
    // be deleted.
    typeInEditor("optionValuesField_0", "S, L, XL");
    clickEditor("updateVariantsButton");
    EXPECT_EQ(editorChild<QLabel>("optionsMessage")->text(),
              "1 variant(s) no longer in the options have stock or history, so they'll be archived, not deleted.");
    // The title counts the three live variants S, L and XL. The grid still has a fourth row, with
    // the archived m placed after them at index 3.
    EXPECT_EQ(editorChild<QGroupBox>("variantsSection")->title(), "Variants (3)");
    EXPECT_EQ(editorChild<QLabel>("variantLabel_3")->text(), "m");
    EXPECT_FALSE(editorChild<QLineEdit>("variantSku_3")->isEnabled());
    // Although the product itself is stored, a variant that isn't yet stored still takes opening
    // stock.
    EXPECT_EQ(editorChild<QLineEdit>("variantOpening_2")->placeholderText(), "0");   // the new XL
    clickEditor("saveButton");
    ASSERT_EQ(bannerText(), "Saved Tee Shirt.");
    // Three stored variants plus XL make four, as m stays on the product with its stock.
    ASSERT_EQ(shirt->allVariants().size(), 4u);
    EXPECT_TRUE(shirt->allVariants()[3]->isArchived());
    EXPECT_EQ(shirt->allVariants()[3]->optionValues(), QStringList{"m"});

    // Two stocked variants refuse Remove Options.
    receive(shirt, 2, std::nullopt, 0);
    clickRow("Tee Shirt");
    clickEditor("removeOptionsButton");
    EXPECT_EQ(editorChild<QLabel>("optionsMessage")->text(),
              "More than one variant has stock or history, so the options can't be removed. Archive the product "
              "instead, or keep the options.");
    // The refusal must leave the draft's options untouched, not half removed.
    EXPECT_EQ(view->editing()->optionNames, QStringList{"Size"});
}

TEST_F(ProductEditorTest, HistoryListsTheEightNewestMovementsWithSignedChanges) {
    Product* beans = addProduct("Beans", "B1");
    show();
    clickRow("Beans");
    EXPECT_EQ(editorChild<QLabel>("historyEmpty")->text(), "No stock movements yet.");
    ASSERT_NE(editorChild<QWidget>("deleteButton"), nullptr);

    ProductVariant* v = beans->allVariants().front();
    // A fixed start with a later time for each movement gives the newest-first order a single
    // right answer.
    const QDateTime t0(QDate(2024, 3, 1), QTime(9, 0));
    // The movements go straight to the stock service, not through the editor, so the open form has
    // to notice them by itself. They leave 5 − 2 = 3 on hand, the figure checked in the newest
    // row.
    env().stock().receive(v, 5, std::nullopt, QString(), admin, t0);
    env().stock().adjust(v, -2, AdjustmentReason::damaged, "Dropped", admin, t0.addSecs(60));
    processEvents();
    // Recorded while the editor is open: listed at once, and the delete button is gone.
    EXPECT_EQ(historyReasons(), (QStringList{"Adjustment \u2014 Damaged", "Received"}));
    // Delete is offered just as long as a product has no history, so the first movement takes the
    // button away.
    EXPECT_EQ(editorChild<QWidget>("deleteButton"), nullptr);
    const auto changes = view->editor()->findChildren<QLabel*>("historyChange");
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0]->text(), "-2");
    EXPECT_EQ(changes[1]->text(), "+5");
    EXPECT_EQ(view->editor()->findChildren<QLabel*>("historyAfter")[0]->text(), "\u2192 3");
    const QString detail = view->editor()->findChildren<QLabel*>("historyDetail")[0]->text();
    // Comparing the end alone pins down the user's name and the adjustment's note without fixing
    // what stands before them.
    EXPECT_TRUE(detail.endsWith(" \u00B7 Ama Owner \u00B7 Dropped")) << detail.toStdString();

    // With the two earlier movements this makes ten, of which eight are listed. The newest one
    // leaves 3 + 8 = 11 on hand.
    for (int i = 0; i < 8; ++i) env().stock().receive(v, 1, std::nullopt, QString(), admin, t0.addSecs(120 + i));
    processEvents();
    EXPECT_EQ(historyReasons().size(), 8);
    EXPECT_EQ(view->editor()->history().front()->quantityAfter(), 11);
}

TEST_F(ProductEditorTest, ArchiveRestoreAndDeleteWithTheirBannersAndConfirmation) {
    addProduct("Beans", "B1");
    show();
    clickRow("Beans");
    EXPECT_EQ(editorChild<QPushButton>("archiveButton")->toolTip(),
              "Hide it from lists and stock screens. Its history stays.");
    clickEditor("archiveButton");
    EXPECT_EQ(bannerText(), "Archived Beans. Find it under Show: Archived.");
    EXPECT_FALSE(view->editing());
    // The list is still showing active products, so the archived row leaves it and has to be
    // looked for under Archived.
    EXPECT_TRUE(rowNames().isEmpty());

    QComboBox* showPicker = find<QComboBox>("showFilterPicker");
    showPicker->setCurrentIndex(showPicker->findText("Archived"));
    processEvents();
    clickRow("Beans");
    // One button serves both directions, and its caption follows the product's state. The check on
    // the ending allows for something in front of the words.
    EXPECT_TRUE(editorChild<QPushButton>("archiveButton")->text().endsWith("Restore Product"));
    clickEditor("archiveButton");
    EXPECT_EQ(bannerText(), "Restored Beans.");

    // The restored product is active again, so the list has to go back to Active before its row
    // can be clicked.
    showPicker->setCurrentIndex(showPicker->findText("Active"));
    processEvents();
    clickRow("Beans");
    typeInEditor("nameField", "Beans Tin");   // the confirmation names the draft as typed
    Alerts::Script script;
    // The answer is set before the click, so that the confirmation finds one when it is asked.
    script.answer("Cancel");
    clickEditor("deleteButton");
    ASSERT_EQ(script.messages(), QStringList{"Delete Beans Tin?"});
    EXPECT_EQ(script.asked().front().request.informativeText,
              "This product has no stock history, so it can be deleted for good. If you might need it again, Archive "
              "it instead.");
    // Cancel must leave both the record and the open draft as they were, and the second attempt
    // below depends on that.
    EXPECT_EQ(store().count<Product>(), 1);
    ASSERT_TRUE(view->editing());

    script.answer("Delete");
    clickEditor("deleteButton");
    // The confirmation named the draft, Beans Tin, but the banner names the stored product. The
    // new name was never saved.
    EXPECT_EQ(bannerText(), "Deleted Beans.");
    EXPECT_EQ(store().count<Product>(), 0);
    EXPECT_FALSE(view->editing());
}

TEST_F(ProductEditorTest, CancelClearsAnErrorBannerButKeepsASuccess) {
    addProduct("Beans", "B1");
    show();
    clickRow("Beans");
    // A lone space counts as no name when saving, yet the title goes on showing the draft as
    // typed.
    typeInEditor("nameField", " ");
    clickEditor("saveButton");
    EXPECT_EQ(bannerText(), "Enter the product's name.");
    EXPECT_EQ(editorTitle(), " ");
    clickEditor("cancelButton");
    // The message was about the draft being given up, so it goes with it.
    EXPECT_EQ(bannerText(), "");
    EXPECT_FALSE(view->editing());

    clickRow("Beans");
    typeInEditor("nameField", "Beans");
    clickEditor("saveButton");
    // Pressing Save reports success even though the name typed is the one already stored, whereas
    // leaving an unchanged row says nothing.
    EXPECT_EQ(bannerText(), "Saved Beans.");
    clickRow("Beans");
    clickEditor("cancelButton");
    // This message tells of a save that has been done, so cancelling a later, untouched draft
    // doesn't take it away.
    EXPECT_EQ(bannerText(), "Saved Beans.");
}

TEST_F(ProductEditorTest, WithoutTheRightNothingIsSavedAndTheFormIsReadOnly) {
    addProduct("Beans", "B1", 2);
    addProduct("Rice", "R1");
    show();
    clickRow("Beans");
    // The edit is made while the user may still save, so there is something to lose when the right
    // goes.
    typeInEditor("nameField", "Changed");
    // The right is checked when the save runs, not when the editor was drawn.
    User* clerk = shell.addUser("clerk", UserRole::clerk);
    shell.app->session().setCurrentUser(clerk);
    processEvents();
    // The automatic save is skipped without a message and the move goes ahead. The next two checks
    // confirm that there is no banner and no record called Changed.
    clickRow("Rice");
    EXPECT_EQ(bannerText(), "");
    EXPECT_EQ(store().count<Product>(Filter<Product>::eq(Product::F::name, QStringLiteral("Changed"))), 0);

    clickRow("Beans");
    EXPECT_FALSE(editorChild<QLineEdit>("nameField")->isEnabled());
    EXPECT_EQ(editorChild<QWidget>("actionsSection"), nullptr);
    EXPECT_EQ(editorChild<QWidget>("optionsSection"), nullptr);
    EXPECT_EQ(editorChild<QWidget>("addCategoryButton"), nullptr);
    EXPECT_NE(editorChild<QWidget>("receiveButton"), nullptr);   // a clerk may receive
    EXPECT_EQ(editorChild<QWidget>("adjustButton"), nullptr);
    shell.app->actions().newProduct();
    processEvents();
    // For a clerk the request is ignored, so the draft open at this point is still the one for
    // Beans.
    EXPECT_FALSE(view->editing()->isNew());
}

TEST_F(ProductEditorTest, AClerksPricePlaceholdersAreDimmedWithTheLockedCells) {
    ProductDraft shirt;
    shirt.name = "Tee Shirt";
    shirt.retailPrice = 60;
    shirt.optionNames = {"Size"};
    shirt.optionValueLists = {"S, M"};
    shirt.generateVariants();
    // The product is saved as the administrator before the session passes to the clerk, who
    // couldn't edit it.
    env().catalog().save(shirt, admin);
    shell.app->session().setCurrentUser(shell.addUser("clerk", UserRole::clerk));
    processEvents();
    show();
    clickRow("Tee Shirt");
    auto* price = editorChild<QLineEdit>("variantPrice_0");
    auto* sku = editorChild<QLineEdit>("variantSku_0");
    ASSERT_NE(price, nullptr);
    ASSERT_NE(sku, nullptr);
    // The comparison below reads the palette's disabled colours, which mean something just when
    // the cell really is disabled.
    ASSERT_FALSE(price->isEnabled());
    EXPECT_EQ(price->placeholderText(), "60.00");
    // Drawn over the field's base, the placeholder is no darker than the dimmed SKU beside it.
    auto shown = [](const QLineEdit* f, QPalette::ColorRole role) {
        const QColor c = f->palette().color(QPalette::Disabled, role);
        const QColor base = f->palette().color(QPalette::Disabled, QPalette::Base);
        const double a = c.alphaF();
        // This is the lightness seen once the colour is blended over the base by its alpha. Black
        // at alpha 0.5 over white gives 0.5 × 0 + 0.5 × 1 = 0.5, so a translucent placeholder and
        // an opaque text colour can be compared.
        return a * c.lightnessF() + (1 - a) * base.lightnessF();
    };
    EXPECT_GE(shown(price, QPalette::PlaceholderText), shown(sku, QPalette::Text));
}

TEST_F(ProductEditorTest, QuickAddCreatesTheTrimmedRecordLogsItAndSelectsIt) {
    auto* shelf = store().create<StorageLocation>("Back Room", false);
    store().insert(shelf);
    store().save();
    addProduct("Beans", "B1");
    show();
    clickRow("Beans");
    clickEditor("addLocationButton");
    SheetHost* host = SheetHost::find(view.get());
    ASSERT_NE(host, nullptr);
    auto* sheet = qobject_cast<NameSheet*>(host->currentSheet());
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(sheet->nameField(), "back room");
    EXPECT_FALSE(sheet->addButton()->isEnabled());   // differs only in case
    sheet->nameField()->clear();
    // The spaces around the name must not reach the record, so the lookups below use the trimmed
    // "Shelf A3". Return does the work of the Add button.
    QTest::keyClicks(sheet->nameField(), "  Shelf A3 ");
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    processEvents();
    EXPECT_FALSE(host->isPresenting());
    StorageLocation* added =
        store().first<StorageLocation>(Filter<StorageLocation>::eq(StorageLocation::F::name, QStringLiteral("Shelf A3")));
    ASSERT_NE(added, nullptr);
    // The draft refers to the new record by its id, and the picker has to offer and show it
    // without the product being reopened.
    EXPECT_EQ(view->editing()->locationID, added->id());
    EXPECT_EQ(editorChild<QComboBox>("locationPicker")->currentText(), "Shelf A3");
    ActivityEntry* entry = store().first<ActivityEntry>(
        Filter<ActivityEntry>::eq(ActivityEntry::F::summary, QStringLiteral("Added location Shelf A3")));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->userName(), "Ama Owner");
}

TEST_F(ProductEditorTest, AFailedQuickAddIsToldAndLeavesNothingPending) {
    addProduct("Beans", "B1");
    show();
    clickRow("Beans");
    clickEditor("addCategoryButton");
    SheetHost* host = SheetHost::find(view.get());
    auto* sheet = qobject_cast<NameSheet*>(host->currentSheet());
    ASSERT_NE(sheet, nullptr);
    // The failure is switched on after the sheet has opened, so that it strikes the quick add and
    // not the steps leading to it.
    store().setFailStatement([] { return true; });
    QTest::keyClicks(sheet->nameField(), "Snacks");
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    processEvents();
    // It has to be lifted before the checks, because the counts below query the same store.
    store().setFailStatement({});

    EXPECT_FALSE(host->isPresenting());
    EXPECT_FALSE(store().hasChanges());   // no later save writes it behind the user's back
    EXPECT_EQ(store().count<Category>(), 0);
    // The category and its activity entry must fail together. A log line left behind would tell of
    // a category that doesn't exist.
    EXPECT_EQ(store().count<ActivityEntry>(Filter<ActivityEntry>::eq(ActivityEntry::F::summary, QStringLiteral("Added category Snacks"))), 0);
    EXPECT_FALSE(view->editing()->categoryID.has_value());
    auto* error = editorChild<QLabel>("editorErrorLine");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisibleTo(view.get()));
    // Some text has to be there, but its wording isn't fixed, as it tells of a store failure and
    // not of a rule of the form.
    EXPECT_FALSE(error->text().isEmpty());
}

} // namespace
