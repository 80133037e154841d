// The product CSV preview (every kind of refused row, the heading aliases, update messages) and the
// export's cells.
#include "ProductCSVFixture.h"

#include "services/ProductCSVService.h"
#include "services/StockService.h"

using namespace vl;
using namespace vl::ProductCSVService;
using vltest::ProductCSVTest;

namespace {

// Needs a preview with at least one row, because back() on an empty vector is undefined. The
// reference points into p, so it is good only while that preview lives.
const PreviewRow& lastRow(const Preview& p) { return p.rows.back(); }

} // namespace

// A file-level error replaces the row list, so each case expects both the message and zero rows.
// Separators, spaces and a byte order mark count as nothing: a file made up of them is empty, and
// below a heading they give "No rows found" instead.
TEST_F(ProductCSVTest, FileLevelErrors) {
    const QString empty = "The file is empty.";
    const QString noSKU = "The file needs a SKU column (the first row should be the column headings \u2014 export your "
                          "products to see the layout).";
    const QString noRows = "No rows found under the column headings.";
    const std::vector<std::pair<QString, QString>> cases = {
        {"", empty},
        {"\uFEFF", empty},
        {" \n,\t,\r\n\n", empty},
        {"SKU,Name\r\n", noRows},
        {"SKU,Name\n,\n \n", noRows},
        {"\nSKU,Name\nA-1,Cap\n", noSKU},             // a blank first line is the heading row
        {"Name,Retail Price (GHS)\nCap,3\n", noSKU},
    };
    for (const auto& [csv, error] : cases) {
        SCOPED_TRACE(csv.toStdString());
        const Preview p = preview(csv);
        // Comparing the optional with a plain string also fails when no error was set, so no
        // separate check for presence is needed.
        EXPECT_EQ(p.fileError, error);
        EXPECT_TRUE(p.rows.empty());
    }
}

// Each case is refused for one stated reason. Where a rule compares rows with each other, the
// earlier rows set up the clash and the last one meets it.
TEST_F(ProductCSVTest, RefusedRowsSayWhy) {
    struct Case {
        const char* csv;   // the last row is the one checked
        const char* message;
    };
    const std::vector<Case> cases = {
        {"Name,SKU\nCap,", "No SKU."},
        {"Name,SKU,Cost\nX,AB-1,abc\nY,ab-1,", "SKU ab-1 is already on line 2 of this file."},
        {"SKU\nNEW-1", "No product name for a new SKU."},
        {"Name,SKU,Cost,Pack Size\nCap,N-1,abc,-1", "Cost Price \"abc\" isn't a number."},
        {"Name,SKU,Qty\nCap,N-1,nan", "Quantity On Hand \"nan\" isn't a number."},
        {"Name,SKU,Price\nCap,N-1,inf", "Retail Price \"inf\" isn't a number."},
        {"Name,SKU,Target\nCap,N-1,1e999", "Target Stock \"1e999\" isn't a number."},
        {"Name,SKU,Variant Price\nCap,N-1,-infinity", "Variant Price \"-infinity\" isn't a number."},
        {"Name,SKU,Reorder Point\nCap,N-1,-2", "Reorder Point can't be negative."},
        {"Name,SKU,Pack Size\nCap,N-1,-1", "Pack Size can't be negative."},
        {"Name,SKU,Pack Size\nCap,N-1,0", "Pack Size must be more than zero (1 = single units)."},
        {"Name,SKU,Barcode\nCap,N-1,6001", "Barcode 6001 is already used by SKU RICE-5."},
        {"Name,SKU,Barcode\nCap,N-1,777\nHat,N-2,777", "Barcode 777 is already used by SKU N-1."},
        {"Name,SKU,Tax\nCap,N-1,VAT",
         "Tax group \"VAT\" doesn't exist. Add it in Settings > Taxes, or use one of: Standard, Zero Rated."},
        {"Name,SKU,Status\nCap,N-1,Hidden", "Status \"Hidden\" should be Active or Archived."},
        {"Name,SKU,Options\nCap,N-1,Size: M; Colour",
         "Options \"Size: M; Colour\" should look like \"Size: M; Colour: Red\"."},
        {"Name,SKU,Options\nCap,N-1,A: 1; B: 2; C: 3; D: 4", "A product can have up to 3 options."},
        {"Name,SKU,Options\nT-shirt,TSH-M-RED,Size: M",
         "Options don't match the product's options (Size, Colour). Change options in the app."},
        {"Name,SKU,Options\nT-shirt,TSH-M-RED,",
         "Options don't match the product's options (Size, Colour). Change options in the app."},
        {"Name,SKU,Options\nRice 5kg,RICE-5,Size: M", "Options don't match the product's options (). Change options in the app."},
        {"Name,SKU,Options\nt-shirt,TSH-S,Size: S",
         "\"T-shirt\" already exists with options Size, Colour. The options must match."},
        {"Name,SKU,Options\nRice 5KG,RICE-X,Size: S", "\"Rice 5kg\" already exists with options none. The options must match."},
        {"Name,SKU,Options\nT-shirt,TSH-M2,size: m; colour: red",
         "\"T-shirt\" already has a variant m / red with another SKU."},
        {"Name,SKU,Options\nT-shirt,T-1,Size: S; Colour: Red\nT-shirt,T-2,Size: s; Colour: red",
         "\"T-shirt\" already has a variant s / red on line 2 of this file."},
        {"Name,SKU,Options\nCap,C-1,Size: M\ncap,C-2,size: m", "\"cap\" already has a variant m on line 2 of this file."},
        {"Name,SKU,Options\nShirt,S-1,Size: M\nshirt,S-2,Colour: Red",
         "Other rows for \"shirt\" have different options. Every row of one product needs the same option names."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csv);
        const Preview p = preview(QString::fromUtf8(c.csv));
        // The fatal checks come first because lastRow needs a row to return. They end the whole
        // test, so cases after a failing one are not run.
        ASSERT_FALSE(p.fileError) << p.fileError->toStdString();
        ASSERT_FALSE(p.rows.empty());
        EXPECT_EQ(lastRow(p).action, Action::skip);
        EXPECT_EQ(lastRow(p).message, QString::fromUtf8(c.message));
        // Action::skip is also the result for a valid row that changes nothing. An empty parsed
        // value is what marks a row as refused.
        EXPECT_FALSE(lastRow(p).parsed);
    }
}

// These rows are all valid, including those skipped as "No changes.", so every one of them must
// carry parsed values.
TEST_F(ProductCSVTest, AcceptedRowsSayWhatTheyWillDo) {
    struct Case {
        const char* csv;
        Action action;
        const char* message;
    };
    // Zero opening stock is left out of the message, so a quantity of 0 gives "New product" and 5
    // gives "opening stock 5". SKUs and categories match ignoring case (rice-5, GROCERIES), but a
    // name that differs only in case is a change, as with T-Shirt. A cost of 2.00004 is too close
    // to the stored one to count as a change. When several fields change, their parts are joined
    // with "; " in a fixed order, whatever the order of the columns.
    const std::vector<Case> cases = {
        {"Name,SKU,Options,Qty\nCap,CAP-1,Size: M; Colour: Red,5", Action::create, "M / Red, opening stock 5"},
        {"Name,SKU,Qty\nCap,CAP-1,0", Action::create, "New product"},
        {"Name,SKU\nRice 5kg,rice-5", Action::skip, "No changes."},
        {"Name,SKU,Options\nT-shirt,TSH-S-RED,Size: S; Colour: Red", Action::create, "S / Red"},
        // Rows without options are never compared with other products: each becomes its own product.
        {"Name,SKU\nRice 5kg,RICE-10", Action::create, "New product"},
        {"Name,SKU,Tax\nRice 5kg,RICE-5,none", Action::update, "taxes \u2192 none"},
        {"Name,SKU,Status\nOld soap,SOAP,Archived", Action::skip, "No changes."},
        {"Name,SKU,Status\nOld soap,SOAP,yes", Action::update, "restored"},
        {"Name,SKU,Variant Price\nT-shirt,TSH-L-RED,", Action::update, "variant price \u2192 product price"},
        {"Name,SKU,Variant Price\nRice 5kg,RICE-5,4", Action::skip, "No changes."},
        {"Name,SKU,Cost\nRice 5kg,RICE-5,2.00004", Action::skip, "No changes."},
        // Without an Options column an update row is not checked for its options.
        {"Name,SKU,Qty\nT-shirt,TSH-M-RED,5", Action::update, "stock 4 \u2192 5"},
        {"Name,SKU,Barcode,Category,Supplier,Location,Cost,Price,Variant Price,Qty,Reorder Point,Target,Pack Size,Tax,"
         "Status\nT-Shirt,TSH-L-RED,999,Tops,Kente Ltd,Shelf 2,5,15,,7,2,20,6,Zero Rated,Archived",
         Action::update,
         "name \u2192 T-Shirt; barcode \u2192 999; category \u2192 Tops; supplier \u2192 Kente Ltd; location \u2192 "
         "Shelf 2; cost \u2192 \u20B55.00; retail price \u2192 \u20B515.00; variant price \u2192 product price; stock 6 "
         "\u2192 7; reorder point \u2192 2; target \u2192 20; pack size \u2192 6; taxes \u2192 Zero Rated; archived"},
        {"Name,SKU,Category\nRice 5kg,RICE-5,GROCERIES", Action::skip, "No changes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csv);
        const Preview p = preview(QString::fromUtf8(c.csv));
        // Fatal, because rows[0] is read straight after it.
        ASSERT_EQ(p.rows.size(), 1u);
        EXPECT_EQ(p.rows[0].action, c.action);
        EXPECT_EQ(p.rows[0].message, QString::fromUtf8(c.message));
        EXPECT_TRUE(p.rows[0].parsed);
    }
}

// The words for "no tax" are a fallback: a group's own name is tried before them, so creating a
// group can change what the same cell means.
TEST_F(ProductCSVTest, TaxWordsMeanNoGroupUnlessAGroupHasThatName) {
    Preview p = preview("Name,SKU,Tax\nCap,C-1,Exempt\nHat,H-1,no tax");
    ASSERT_EQ(p.rows.size(), 2u);
    // The field has two levels. An empty outer optional means the row says nothing about tax,
    // while one that holds nullptr means the row asks for no group. Comparing with a filled
    // optional keeps the two apart.
    EXPECT_EQ(p.rows[0].parsed->taxGroup, std::optional<TaxGroup*>(nullptr));
    EXPECT_EQ(p.rows[1].parsed->taxGroup, std::optional<TaxGroup*>(nullptr));

    TaxGroup* exempt = makeTaxGroup("Exempt", 2);
    // The preview has to be built again, since the earlier one already holds the answer found
    // before the group existed. The lower-case "exempt" now finds the group, so names match
    // ignoring case.
    p = preview("Name,SKU,Tax\nCap,C-1,exempt\nHat,H-1,");
    EXPECT_EQ(p.rows[0].parsed->taxGroup, std::optional<TaxGroup*>(exempt));
    // A blank cell leaves the outer optional empty, which is not the same as writing "none".
    EXPECT_FALSE(p.rows[1].parsed->taxGroup);
}

TEST_F(ProductCSVTest, HeadingsAreReadThroughTheirAliases) {
    // Item Code, " QTY " and Selling Price name columns; "Retail Price (GHS)" names none; of two SKU
    // columns the left one counts; blank rows count for line numbers but give no row.
    const Preview p = preview("Description,Item Code,code, QTY ,Retail Price (GHS),Selling Price,Price Override\r\n"
                              "Cap,CAP-1,IGNORED,3,99,9,\r\n"
                              "\r\n"
                              ",,,,\r\n"
                              "Hat,HAT-1,X,,,\"1,250.50\"\r\n");
    ASSERT_FALSE(p.fileError);
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.rows[0].line, 2);
    EXPECT_EQ(p.rows[0].sku, "CAP-1");
    EXPECT_EQ(p.rows[0].message, "opening stock 3");
    // The 9 comes from Selling Price. The 99 beside it sits under a heading that is not recognised
    // and is ignored.
    EXPECT_EQ(p.rows[0].parsed->retail, 9.0);
    EXPECT_EQ(p.rows[0].parsed->variantPrice, std::make_optional(std::optional<double>()));   // no override
    EXPECT_EQ(p.rows[1].line, 5);
    // The quotes keep the comma inside one cell, and the number reader then drops it as a
    // thousands separator, so "1,250.50" becomes 1250.5.
    EXPECT_EQ(p.rows[1].parsed->retail, 1250.5);
    // Hat has six cells under seven headings. A missing cell leaves the outer optional empty,
    // whereas the blank last cell of Cap fills it with an empty price.
    EXPECT_FALSE(p.rows[1].parsed->variantPrice);   // the row ends before that column
    EXPECT_EQ(p.newCount(), 2);
    EXPECT_EQ(p.updateCount(), 0);
    EXPECT_EQ(p.skipCount(), 0);
}

TEST_F(ProductCSVTest, OptionsText) {
    using Pairs = std::optional<OptionPairs>;
    // A part splits at the first colon after its name, so later colons stay in the value ("M:
    // tall") and colons in front of the name are dropped. One closing ";" is allowed, but a space
    // after it makes a further part with no name, which fails the whole text. Names must differ
    // ignoring case, and one bad part refuses everything instead of giving a partial list.
    const std::vector<std::pair<QString, Pairs>> cases = {
        {"Size: M; Colour: Red", OptionPairs{{"Size", "M"}, {"Colour", "Red"}}},
        {"Size: M;", OptionPairs{{"Size", "M"}}},
        {"Size: M; ", std::nullopt},
        {"Size: M: tall", OptionPairs{{"Size", "M: tall"}}},
        {"::Size:M", OptionPairs{{"Size", "M"}}},
        {"Size::M", OptionPairs{{"Size", ":M"}}},
        {"Size: M; size: L", std::nullopt},
        {"Size: M; Colour", std::nullopt},
        {"Size:", std::nullopt},
        {"Size: ", std::nullopt},
        {" : M", std::nullopt},
        {";;", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(parseOptions(text), expected);
    }
}

// Products are sorted by name ignoring case, so apple comes before Banana. The names and stock set
// up here give each sorting and formatting rule a row of its own.
TEST_F(ProductCSVTest, ExportWritesEveryVariantInTheImportsColumns) {
    auto* banana = makeProduct("Banana");
    makeVariant(banana, "BAN", {}, 2.5);
    auto* apple = makeProduct("apple");
    makeVariant(apple, "APL", {}, 0);
    makeProduct("Empty");   // no variants, no row
    auto* zobo1 = makeProduct("Zobo");
    makeVariant(zobo1, "ZOBO-1", {}, 0);
    auto* zobo2 = makeProduct("zobo");   // equal to the one before, ignoring case: keeps its place
    makeVariant(zobo2, "ZOBO-2", {}, 0);
    // Archives one variant while its product stays active, so the Status cell has to take both
    // levels into account.
    shirtL->setIsArchived(true);
    shirtL->setBarcode("5000");
    shirt->setPackSize(12);
    rice->setCostPrice(3);
    rice->setRetailPrice(12.5);
    store->save();

    EXPECT_EQ(headers(), (QStringList{"Product Name", "SKU", "Barcode", "Options", "Category", "Supplier", "Location",
                                      "Cost Price", "Retail Price", "Variant Price", "Quantity On Hand", "Reorder Point",
                                      "Target Stock", "Tax Group", "Status", "Pack Size"}));
    const CSVRows rows = exportRows(store->fetch<Product>(), admin);
    QStringList skus;
    for (const QStringList& r : rows) {
        // The cells are read by position below, so every row needs the same 16 columns that
        // headers() lists.
        EXPECT_EQ(r.size(), 16);
        skus << r[1];
    }
    EXPECT_EQ(skus, (QStringList{"APL", "BAN", "SOAP", "RICE-5", "TSH-M-RED", "TSH-L-RED", "ZOBO-1", "ZOBO-2"}));
    // Quantities are written as short as possible (2.5, 10), while money has two decimals (3.00,
    // 12.50).
    EXPECT_EQ(rows[1][10], "2.5");
    EXPECT_EQ(rows[2][14], "Archived");   // the archived product
    // The blank tenth cell means the variant has no price of its own. It does not repeat the
    // retail price.
    EXPECT_EQ(rows[3], (QStringList{"Rice 5kg", "RICE-5", "6001", "", "Groceries", "", "", "3.00", "12.50", "", "10",
                                    "0", "0", "Standard", "Active", "1"}));
    EXPECT_EQ(rows[4], (QStringList{"T-shirt", "TSH-M-RED", "", "Size: M; Colour: Red", "", "", "", "4.00", "10.00", "",
                                    "4", "0", "0", "", "Active", "12"}));
    EXPECT_EQ(rows[5][2], "5000");
    // This variant has its own price, so the cell is filled, unlike the same cell of TSH-M-RED.
    EXPECT_EQ(rows[5][9], "12.00");
    EXPECT_EQ(rows[5][14], "Archived");   // an archived variant of an active product
    // The exported options text must be readable by the import's own parser, or an exported file
    // would be refused when it is read back.
    EXPECT_EQ(parseOptions(rows[4][3]), (OptionPairs{{"Size", "M"}, {"Colour", "Red"}}));
}

TEST_F(ProductCSVTest, ExportedCostsRoundAsTheScreenShowsThem) {
    // 10 received at 4.50 onto 30 at 4.00 makes a cost of exactly 4.125, which the screen shows as 4.12.
    auto* cap = makeProduct("Cap");
    cap->setCostPrice(4);
    ProductVariant* capM = makeVariant(cap, "CAP", {}, 30);
    store->save();
    // The new cost is the average weighted by quantity: (30 x 4.00 + 10 x 4.50) / 40 = 165 / 40 =
    // 4.125. The old cost and stock must therefore be in place before this call.
    StockService(*store).receive(capM, 10, 4.5, QString(), admin, QDateTime::currentDateTime());
    // An exact comparison works because 4.125 has an exact binary form. That also makes it a true
    // tie between 4.12 and 4.13, which is what the last check needs.
    ASSERT_EQ(cap->costPrice(), 4.125);
    const CSVRows rows = exportRows({cap}, admin);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][7], "4.12");
}

TEST_F(ProductCSVTest, ExportAndImportNeedTheRight) {
    // Building a preview takes no user, so the file is known to be readable and the refusals below
    // come from the rights check.
    const Preview p = preview("Name,SKU\nCap,CAP-1");
    // The cast gives both entries the type User*. A bare nullptr has a type of its own, and the
    // list's type could not be deduced.
    for (User* who : {static_cast<User*>(nullptr), clerk}) {
        EXPECT_THROW(exportRows(store->fetch<Product>(), who), ProductCSVError);
        // Caught by hand instead of with EXPECT_THROW so that the message can be compared too.
        // Without the failure line after the call, an import that threw nothing would pass.
        try {
            importRows(p, *store, settings, who);
            ADD_FAILURE() << "the import went ahead";
        } catch (const ProductCSVError& e) {
            EXPECT_EQ(e.message(), "Only an admin or manager can import or export products.");
        }
    }
    // The refusal must come before any edit, so the store has nothing waiting to be saved and the
    // new SKU does not exist.
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(variant("CAP-1"), nullptr);
}
