// The products screen at the window's starting size, each picture checked for cut-off texts, overlaps and
// anything beyond the window.
#include "ProductsFixture.h"

#include "components/ElidedComboBox.h"
#include "support/Screenshot.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>

using namespace vl;
using vltest::ProductsFixture;
using vltest::processEvents;

namespace {

class ProductsScreenshotTest : public ProductsFixture {
protected:
    // Every picture also checks that the list's columns end inside its view, beside the editor too.
    void shot(const char* name) {
        vltest::shot(view.get(), QString::fromLatin1(name));
        auto* table = view->findChild<QTableView*>(QStringLiteral("productTable"));
        ASSERT_NE(table, nullptr);
        if (table->isVisible()) {
            EXPECT_EQ(vltest::columnFaults(table), QStringList()) << name;
        }
    }
    void showAtStartingSize() {
        show();
        view->resize(1100, 700);
        processEvents();
    }
};

TEST_F(ProductsScreenshotTest, EmptyStoreAndNoMatches) {
    showAtStartingSize();
    shot("shot-products-empty.png");
    addProduct("Beans", "B1", 3, 1, 2);
    QTest::keyClicks(find<QLineEdit>("productSearchField"), "zzz");
    processEvents();
    shot("shot-products-nomatch.png");
}

TEST_F(ProductsScreenshotTest, EditorOpenOnAProductWithVariants) {
    addProduct("Baked Beans", "BB-1", 12, 1.2, 2.5);
    addProduct("Rice 5kg", "RC-5", 2, 30, 45);
    ProductDraft shirt;
    shirt.name = "Tee Shirt";
    shirt.retailPrice = 60;
    shirt.costPrice = 25;
    shirt.optionNames = {"Size", "Colour"};
    shirt.optionValueLists = {"S, M", "Red, Blue"};
    shirt.generateVariants();
    shirt.variants.front().openingStock = 6;
    Product* p = env().catalog().save(shirt, admin);
    env().stock().adjust(p->allVariants()[0], -2, AdjustmentReason::damaged, "Torn seam", admin,
                         QDateTime::currentDateTime());
    receive(p, 10, 24.0, 1);
    // Blue gives way to Green: the Blue variant with a delivery stays, archived, in the grid.
    ProductDraft recoloured = env().catalog().draft(p);
    recoloured.optionValueLists = {"S, M", "Red, Green"};
    recoloured.generateVariants();
    env().catalog().save(recoloured, admin);
    showAtStartingSize();
    clickRow("Tee Shirt");
    view->editor()->findChild<QWidget*>("editorScroll")->setFocus();
    shot("shot-products-editor.png");
    auto* scroll = view->editor()->findChild<QScrollArea*>("editorScroll");
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    shot("shot-products-editor-bottom.png");
    view->resize(1400, 900);
    scroll->verticalScrollBar()->setValue(0);
    shot("shot-products-editor-wide.png");
    view->resize(1100, 700);
    click(find<QPushButton>("newProductButton"));
    shot("shot-products-new.png");
}

// Every picker of the editor shows its whole choice, or ends it in "…" with the whole of it in its
// tooltip: a tax group, and a category, supplier and location longer than the form is wide.
TEST_F(ProductsScreenshotTest, EditorPickersShowTheirWholeChoiceOrAnEllipsis) {
    const QString longName = QStringLiteral("Household Provisions, Cleaning Supplies and Kitchen Goods Imported");
    auto* category = store().create<Category>(longName, false);
    store().insert(category);
    auto* supplier = store().create<Supplier>(QStringLiteral("Accra Wholesale Provisions and General Trading Limited"), false);
    store().insert(supplier);
    auto* location = store().create<StorageLocation>(QStringLiteral("Back Store, Second Shelf from the Door"), false);
    store().insert(location);
    auto* standard = store().create<TaxGroup>(QStringLiteral("Standard"), 0);
    store().insert(standard);
    auto* vat = store().create<Tax>(QStringLiteral("VAT"), 0.15, 0);
    store().insert(vat);
    store().addToMany(standard, int(TaxGroup::F::taxes), vat);
    store().save();
    ProductDraft rice;
    rice.name = QStringLiteral("Rice 5kg");
    rice.categoryID = category->id();
    rice.supplierID = supplier->id();
    rice.locationID = location->id();
    rice.taxGroupID = standard->id();
    rice.variants.front().sku = QStringLiteral("RC-5");
    env().catalog().save(rice, admin);
    processEvents();
    showAtStartingSize();
    clickRow("Rice 5kg");
    // The editor's own picture: the list's filters beside it are the list's.
    vltest::shot(view->editor(), QStringLiteral("shot-products-editor-pickers.png"));

    auto* taxes = view->editor()->findChild<QComboBox*>(QStringLiteral("taxPicker"));
    ASSERT_NE(taxes, nullptr);
    EXPECT_TRUE(taxes->currentText().startsWith("Standard"));
    auto check = [&] {
        for (const char* name : {"taxPicker", "categoryPicker", "supplierPicker", "locationPicker"}) {
            SCOPED_TRACE(name);
            auto* picker = qobject_cast<ElidedComboBox*>(view->editor()->findChild<QComboBox*>(QString::fromLatin1(name)));
            ASSERT_NE(picker, nullptr);
            const QString shown = picker->shownText();
            if (shown == picker->currentText()) {
                EXPECT_TRUE(picker->toolTip().isEmpty());
            } else {
                EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
                EXPECT_TRUE(picker->currentText().startsWith(shown.chopped(1)));
                EXPECT_EQ(picker->toolTip(), picker->currentText());
            }
        }
    };
    check();
    EXPECT_FALSE(qobject_cast<ElidedComboBox*>(taxes)->isElided());

    // A group made while the editor is open, with a longer name: the box grows to show it when chosen.
    auto* levies = store().create<TaxGroup>(QStringLiteral("Standard Rate with the Health and Education Levies"), 1);
    store().insert(levies);
    store().addToMany(levies, int(TaxGroup::F::taxes), vat);
    store().save();
    processEvents();
    taxes->setCurrentIndex(taxes->findData(levies->id()));
    processEvents();
    vltest::shot(view->editor(), QStringLiteral("shot-products-editor-pickers-levies.png"));
    check();
}

} // namespace
