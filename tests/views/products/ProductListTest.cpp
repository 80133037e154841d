// The list pane: search, the Show and lookup filters, the empty states and the summary line.
#include "ProductsFixture.h"

#include "components/EmptyStateView.h"
#include "views/products/ProductListModel.h"

#include <QHeaderView>
#include <QStackedWidget>

using namespace vl;
using vltest::ProductsFixture;
using vltest::processEvents;

namespace {

// The tests share one small catalogue and read the list as the user sees it: row names in order,
// the page shown in the list area and the summary line. Filters and searches act through the real
// widgets, and each helper lets pending events run so that the rows are up to date when they are
// read.
class ProductListTest : public ProductsFixture {
protected:
    // Six products, each there for a case of its own: five active ones and the archived Old Tea.
    // The numbers given to addProduct are quantity, cost and retail price.
    void makeCatalogue() {
        addProduct("ABC Soap", "SOAP-1", 4, 2.5, 5);
        addProduct("Rice", "abc-01", 10, 3, 6);
        Product* milk = addProduct("Milk", "MLK", 0, 1, 2);   // out of stock
        milk->allVariants().front()->setBarcode("ABC123");
        ProductDraft shirt;
        shirt.name = "Shirt";
        shirt.optionNames = {"Size", "Colour"};
        // One value for each of the two options gives a single variant, Abc / Red. Its 3 in stock
        // have no cost, so Shirt adds nothing to the stock value.
        shirt.optionValueLists = {"Abc", "Red"};
        shirt.generateVariants();
        shirt.variants.front().openingStock = 3;
        env().catalog().save(shirt, admin);
        Product* tea = addProduct("Old Tea", "TEA", 1, 1, 1);
        env().catalog().setArchived(tea, true, admin);
        Product* beans = addProduct("Beans", "BNS", 2, 1, 1);   // low: at its reorder point
        // With 2 on hand and a reorder point of 2, Beans counts as low, so reaching the point is
        // enough.
        beans->allVariants().front()->setReorderPoint(2);
        // The barcode and the reorder point are set on the records themselves, not through the
        // catalogue service, and need this save.
        store().save();
        processEvents();
    }
    void search(const QString& text) {
        QLineEdit* field = find<QLineEdit>("productSearchField");
        // Each search starts from an empty field, as typed keys would otherwise be added to the
        // previous query.
        field->clear();
        if (text.contains(QLatin1Char('\n')))
            field->setText(text);   // what a paste would bring in
        else
            QTest::keyClicks(field, text);
        processEvents();
    }
    void chooseShow(const QString& title) {
        QComboBox* picker = find<QComboBox>("showFilterPicker");
        picker->setCurrentIndex(picker->findText(title));
        processEvents();
    }
    // The object name of the current page tells the tests which empty state is showing.
    QWidget* shownListArea() { return find<QStackedWidget>("productListArea")->currentWidget(); }
};

TEST_F(ProductListTest, SearchMatchesNameSkuOptionValuesAndBarcodeAsStored) {
    makeCatalogue();
    show();
    // "abc" finds ABC Soap by name, Rice by its SKU abc-01 and Shirt by an option value. Typing
    // "ABC" doesn't find Milk either, although its barcode is ABC123, while "123" does, as digits
    // have no case. A query of blanks alone counts as no search.
    const struct {
        const char* query;
        QStringList expected;
    } cases[] = {
        {"", {"ABC Soap", "Beans", "Milk", "Rice", "Shirt"}},
        {"  \n ", {"ABC Soap", "Beans", "Milk", "Rice", "Shirt"}},
        {"abc", {"ABC Soap", "Rice", "Shirt"}},   // not Milk: its barcode has upper-case letters
        {"ABC", {"ABC Soap", "Rice", "Shirt"}},
        {"123", {"Milk"}},
        {"abc / red", {"Shirt"}},
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        search(QString::fromUtf8(c.query));
        EXPECT_EQ(rowNames(), c.expected) << c.query;
    }
    // These checks rest on the last query in the table, "zzz", which leaves no rows.
    EXPECT_EQ(shownListArea()->objectName(), "noMatchesState");
    // The total of 6 includes the archived tea, though the Active filter hides it even without a
    // search.
    EXPECT_EQ(find<QLabel>("summaryLabel")->text(), "0 of 6 products \u00B7 stock value \u20B50.00 at cost");
}

TEST_F(ProductListTest, ShowFiltersAndTheSummaryFollowTheListedRows) {
    makeCatalogue();
    show();
    // Milk, with nothing on hand, belongs under Out of Stock and not also under Low Stock. Both it
    // and Beans are still active. All has to come last, because the summary is read with that
    // choice in place.
    const struct {
        const char* title;
        QStringList expected;
    } cases[] = {
        {"Active", {"ABC Soap", "Beans", "Milk", "Rice", "Shirt"}},
        {"Low Stock", {"Beans"}},
        {"Out of Stock", {"Milk"}},
        {"Archived", {"Old Tea"}},
        {"All", {"ABC Soap", "Beans", "Milk", "Old Tea", "Rice", "Shirt"}},
    };
    for (const auto& c : cases) {
        chooseShow(QString::fromLatin1(c.title));
        EXPECT_EQ(rowNames(), c.expected) << c.title;
    }
    // All: 4 × 2.50 + 10 × 3 + 1 × 1 (archived tea) + 2 × 1 = 43.
    EXPECT_EQ(find<QLabel>("summaryLabel")->text(), "6 of 6 products \u00B7 stock value \u20B543.00 at cost");
    EXPECT_TRUE(find<QLabel>("selectHint")->isVisible());
    search("rice");
    // The search narrows the first number and the value, 10 × 3 = 30, but not the total of 6.
    EXPECT_EQ(find<QLabel>("summaryLabel")->text(), "1 of 6 products \u00B7 stock value \u20B530.00 at cost");
}

TEST_F(ProductListTest, CellsShowBadgesDashesAndVariantCounts) {
    makeCatalogue();
    show();
    chooseShow("All");
    ProductListModel* m = view->model();
    const int shirt = rowOf("Shirt"), tea = rowOf("Old Tea"), rice = rowOf("Rice");
    // A product with options shows its number of variants where a simple product such as Rice
    // shows its SKU.
    EXPECT_EQ(m->index(shirt, ProductListModel::skuColumn).data().toString(), "1 variant");
    EXPECT_TRUE(m->index(shirt, ProductListModel::nameColumn).data(ProductListModel::HasVariantsRole).toBool());
    EXPECT_EQ(m->index(rice, ProductListModel::skuColumn).data().toString(), "abc-01");
    EXPECT_EQ(m->index(rice, ProductListModel::onHandColumn).data().toString(), "10");
    EXPECT_EQ(m->index(rice, ProductListModel::retailColumn).data().toString(), "\u20B56.00");
    EXPECT_EQ(m->index(rice, ProductListModel::categoryColumn).data().toString(), "\u2014");
    // An archived product has no stock status. A badge beside its name says so instead.
    EXPECT_EQ(m->index(tea, ProductListModel::statusColumn).data().toString(), "");
    EXPECT_EQ(m->index(tea, ProductListModel::nameColumn).data(ProductListModel::BadgesRole).toStringList(),
              QStringList{"Archived"});
    EXPECT_EQ(m->index(rice, ProductListModel::statusColumn).data().toString(), "In Stock");
    // Headers do not sort.
    QTest::mouseClick(view->table()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(view->table()->columnViewportPosition(1) + 10, 5));
    processEvents();
    EXPECT_EQ(rowNames().front(), "ABC Soap");
}

TEST_F(ProductListTest, LookupFiltersHideProductsWithoutTheRecord) {
    auto* dairy = store().create<Category>("Dairy", false);
    store().insert(dairy);
    store().save();
    Product* milk = addProduct("Milk", "MLK", 1);
    addProduct("Rice", "RC", 1);
    milk->setCategory(dairy);
    store().save();
    processEvents();
    show();
    QComboBox* picker = find<QComboBox>("categoryFilter");
    EXPECT_EQ(picker->itemText(0), "All Categories");
    picker->setCurrentIndex(picker->findText("Dairy"));
    processEvents();
    EXPECT_EQ(rowNames(), QStringList{"Milk"});
    picker->setCurrentIndex(0);
    processEvents();
    // Going back to the first entry lifts the filter, so Rice, which has no category, is listed
    // again.
    EXPECT_EQ(rowNames(), (QStringList{"Milk", "Rice"}));
    EXPECT_EQ(find<QComboBox>("supplierFilter")->count(), 1);   // no suppliers: no divider either
}

TEST_F(ProductListTest, EmptyStoreAndAllArchivedShowTheirEmptyStates) {
    show();
    EXPECT_EQ(shownListArea()->objectName(), "noProductsState");
    auto* empty = find<EmptyStateView>("noProductsState");
    EXPECT_EQ(empty->title(), "No products yet");
    EXPECT_EQ(empty->message(), "Add your first product with New Product, or bring a whole list in with Import (a CSV "
                                "file from Excel).");
    EXPECT_EQ(find<QLabel>("summaryLabel")->text(), "0 of 0 products \u00B7 stock value \u20B50.00 at cost");
    // With no product to select, the hint to pick one would be pointless.
    EXPECT_FALSE(find<QLabel>("selectHint")->isVisible());

    Product* p = addProduct("Tea", "T1");
    env().catalog().setArchived(p, true, admin);
    processEvents();
    // The store now holds a product, so the page for an empty store no longer fits. The Active
    // filter is what hides the archived Tea.
    EXPECT_EQ(shownListArea()->objectName(), "noMatchesState");
}

TEST_F(ProductListTest, AClerkSeesNoNewProductOrFileButtonsAndTheOtherMessage) {
    User* clerk = shell.addUser("clerk", UserRole::clerk);
    // The clerk is made current before the view is shown, so the buttons and the message are right
    // from the first display.
    shell.app->session().setCurrentUser(clerk);
    show();
    EXPECT_FALSE(find<QPushButton>("newProductButton")->isVisible());
    EXPECT_FALSE(find<QWidget>("fileButtons")->isVisible());
    EXPECT_EQ(find<EmptyStateView>("noProductsState")->message(), "Products appear here once a manager adds them.");
}

TEST_F(ProductListTest, ARefreshKeepsTheSelectionAndTheOpenEditor) {
    addProduct("Beans", "B1", 1);
    addProduct("Rice", "R1", 1);
    show();
    clickRow("Rice");
    ASSERT_TRUE(view->editing());
    // Apples sorts to row 0 and pushes Rice from row 1 to row 2. The selection has to follow the
    // product: held by row number, it would land on Beans while the editor still showed Rice.
    addProduct("Apples", "A1", 1);   // a row above it
    EXPECT_EQ(rowNames(), (QStringList{"Apples", "Beans", "Rice"}));
    const QModelIndexList selected = view->table()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), 2);
    ASSERT_TRUE(view->editing());
    EXPECT_EQ(view->editing()->name, "Rice");
}

} // namespace
