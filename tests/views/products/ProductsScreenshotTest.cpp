// The products screen at the window's starting size, each picture checked for cut-off texts, overlaps and
// anything beyond the window.
#include "ProductsFixture.h"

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

} // namespace
