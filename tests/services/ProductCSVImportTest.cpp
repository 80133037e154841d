// The product CSV import: what it creates and changes, its movements and log line, all or nothing on a
// failed save, the round trip through the export, and a spreadsheet's own file.
#include "ProductCSVFixture.h"

#include "services/ProductCSVService.h"
#include "utilities/TextDecoding.h"

using namespace vl;
using namespace vl::ProductCSVService;
using vltest::ProductCSVTest;

namespace {

const PreviewRow* rowOf(const Preview& p, const QString& sku) {
    for (const PreviewRow& r : p.rows)
        if (r.sku == sku) return &r;
    return nullptr;
}

} // namespace

TEST_F(ProductCSVTest, ImportCreatesUpdatesArchivesAndRestores) {
    const Preview p = preview("Product Name,SKU,Options,Category,Quantity On Hand,Status,Tax Group,Variant Price\n"
                              "Cap,CAP-M,Size: M,Hats,4,,,8\n"
                              "cap,CAP-L,size: L,HATS,0,Archived,,\n"
                              "Mug,MUG-1,,Kitchen,,,none,5\n"
                              "Mug,MUG-2,,,,Archived,,\n"
                              "Rice 5kg,RICE-5,,,12,,,\n"
                              "Rice 5kg,RICE-5,,,13,,,\n"
                              "T-shirt,TSH-M-RED,Size: M; Colour: Red,,,Archived,,\n"
                              "T-shirt,TSH-S-RED,Size: S; Colour: Red,,3,,,\n"
                              "Old soap,SOAP,,,,Active,,\n");
    ASSERT_FALSE(p.fileError);
    EXPECT_EQ(p.newCount(), 5);
    EXPECT_EQ(p.updateCount(), 3);
    EXPECT_EQ(p.skipCount(), 1);
    EXPECT_EQ(rowOf(p, "TSH-M-RED")->message, "archived");
    EXPECT_EQ(rowOf(p, "SOAP")->message, "restored");
    const size_t before = movements().size();

    const Summary s = importRows(p, *store, settings, admin);
    EXPECT_EQ(s, (Summary{.created = 5, .updated = 3, .skipped = 1, .productsCreated = 3}));
    EXPECT_FALSE(store->hasChanges());

    // Two rows of one new product with options: one product, sort orders 0 and 1, renamed by the later row.
    ProductVariant* capM = variant("CAP-M");
    ProductVariant* capL = variant("CAP-L");
    ASSERT_TRUE(capM && capL);
    Product* cap = capM->product();
    EXPECT_EQ(capL->product(), cap);
    EXPECT_EQ(cap->name(), "cap");
    EXPECT_EQ(cap->optionNames(), QStringList{"Size"});
    EXPECT_EQ(capM->sortOrder(), 0);
    EXPECT_EQ(capL->sortOrder(), 1);
    EXPECT_EQ(capL->optionValues(), QStringList{"L"});
    EXPECT_EQ(capM->priceOverride(), 8.0);
    EXPECT_EQ(capL->priceOverride(), std::nullopt);
    EXPECT_TRUE(capL->isArchived());
    EXPECT_FALSE(cap->isArchived());
    EXPECT_EQ(cap->taxGroup(), standard);   // the default group for a new product
    EXPECT_EQ(store->count<Category>(), 3);  // Groceries, Hats (made once), Kitchen
    EXPECT_EQ(cap->category()->name(), "Hats");
    EXPECT_EQ(capM->quantityOnHand(), 4);
    EXPECT_EQ(capL->quantityOnHand(), 0);

    // Rows without options make a product each; no variant price without options; "none" clears taxes.
    ProductVariant* mug1 = variant("MUG-1");
    ProductVariant* mug2 = variant("MUG-2");
    EXPECT_NE(mug1->product(), mug2->product());
    EXPECT_EQ(mug1->product()->taxGroup(), nullptr);
    EXPECT_EQ(mug1->priceOverride(), std::nullopt);
    EXPECT_TRUE(mug2->product()->isArchived());
    EXPECT_FALSE(mug2->isArchived());

    // Updates.
    EXPECT_EQ(riceBag->quantityOnHand(), 12);   // the repeated SKU was skipped
    EXPECT_TRUE(shirtM->isArchived());
    EXPECT_FALSE(shirt->isArchived());
    EXPECT_FALSE(soap->isArchived());
    ProductVariant* shirtS = variant("TSH-S-RED");
    EXPECT_EQ(shirtS->product(), shirt);
    EXPECT_EQ(shirtS->sortOrder(), 2);
    EXPECT_EQ(shirt->taxGroup(), nullptr);   // an existing product keeps its own

    // Movements: opening stock for the new variants with stock, a count correction for the update.
    std::vector<StockMovement*> made = movements();
    ASSERT_EQ(made.size() - before, 3u);
    made.erase(made.begin(), made.begin() + qsizetype(before));
    auto find = [&](const QString& sku) -> StockMovement* {
        for (StockMovement* m : made)
            if (m->sku() == sku) return m;
        return nullptr;
    };
    StockMovement* opening = find("CAP-M");
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->type(), MovementType::openingStock);
    EXPECT_EQ(opening->quantityBefore(), 0);
    EXPECT_EQ(opening->quantityChange(), 4);
    EXPECT_EQ(opening->quantityAfter(), 4);
    EXPECT_EQ(opening->adjustmentReason(), std::nullopt);
    EXPECT_EQ(opening->note(), "CSV import");
    EXPECT_EQ(opening->productName(), "Cap");   // the name when the stock came in
    EXPECT_EQ(opening->productID(), cap->id());
    EXPECT_EQ(opening->variantLabel(), "M");
    EXPECT_EQ(opening->userName(), "Ama Mensah");
    StockMovement* count = find("RICE-5");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->type(), MovementType::adjustment);
    EXPECT_EQ(count->adjustmentReasonRaw(), QString("countCorrection"));
    EXPECT_EQ(count->quantityBefore(), 10);
    EXPECT_EQ(count->quantityChange(), 2);
    EXPECT_EQ(count->quantityAfter(), 12);
    EXPECT_EQ(count->note(), "CSV import");
    EXPECT_EQ(find("TSH-S-RED")->quantityChange(), 3);

    const std::vector<ActivityEntry*> log = store->fetch<ActivityEntry>();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]->kindRaw(), "importExport");
    EXPECT_EQ(log[0]->summary(), "Imported products from CSV");
    EXPECT_EQ(log[0]->details(), "5 new SKU(s) in 3 new product(s), 3 updated, 1 skipped");
    EXPECT_EQ(log[0]->userName(), "Ama Mensah");
}

TEST_F(ProductCSVTest, ArchiveFlagsFollowWhatThePreviewSaid) {
    // An archived product with options whose variant is archived too: "Active" restores both flags.
    shirt->setIsArchived(true);
    shirtM->setIsArchived(true);
    // A product without options keeping an archived old variant: its row saying Archived (as the export
    // writes it) does not archive the product when another value of the row changes.
    auto* oldBag = makeVariant(rice, "RICE-OLD", {}, 0);
    oldBag->setIsArchived(true);
    store->save();

    const Preview p = preview("Name,SKU,Status,Reorder Point\n"
                              "T-shirt,TSH-M-RED,Active,\n"
                              "T-shirt,TSH-L-RED,Archived,3\n"
                              "Rice 5kg,RICE-OLD,Archived,2\n");
    ASSERT_EQ(p.rows.size(), 3u);
    EXPECT_EQ(p.rows[0].message, "restored");
    EXPECT_EQ(p.rows[1].message, "reorder point \u2192 3");
    EXPECT_EQ(p.rows[2].message, "reorder point \u2192 2");

    importRows(p, *store, settings, admin);
    EXPECT_FALSE(shirt->isArchived());
    EXPECT_FALSE(shirtM->isArchived());
    EXPECT_FALSE(shirtL->isArchived());   // the product was archived: the row asked for nothing more
    EXPECT_EQ(shirtL->reorderPoint(), 3);
    EXPECT_FALSE(rice->isArchived());
    EXPECT_TRUE(oldBag->isArchived());
    EXPECT_EQ(oldBag->reorderPoint(), 2);
}

TEST_F(ProductCSVTest, OnlySkippedRowsStillLogTheImport) {
    const Preview p = preview("Name,SKU\nCap,\nRice 5kg,RICE-5\n");
    ASSERT_EQ(p.skipCount(), 2);
    EXPECT_EQ(importRows(p, *store, nullptr, admin), (Summary{.skipped = 2}));
    const std::vector<ActivityEntry*> log = store->fetch<ActivityEntry>();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]->details(), "0 new SKU(s) in 0 new product(s), 0 updated, 2 skipped");
    EXPECT_FALSE(store->hasChanges());
}

TEST_F(ProductCSVTest, ACountedQuantityIsStoredAsCounted) {
    // 4 + (0.3 - 4) is 0.2999999999999998 in binary.
    ASSERT_EQ(shirtM->quantityOnHand(), 4);
    importRows(preview("SKU,Qty\nTSH-M-RED,0.3\n"), *store, settings, admin);
    ASSERT_EQ(movements().size(), 1u);
    EXPECT_EQ(movements()[0]->quantityAfter(), 0.3);
    EXPECT_EQ(shirtM->quantityOnHand(), 0.3);
    EXPECT_EQ(shirt->updatedAtInstant(), movements()[0]->timestampInstant());
}

TEST_F(ProductCSVTest, FailedSaveLeavesNothingOfTheImport) {
    const Preview p = preview("Name,SKU,Category,Supplier,Location,Qty\n"
                              "Cap,CAP-1,Hats,Kente Ltd,Shelf 9,4\n"
                              "Rice 5kg,RICE-5,Bulk,,,20\n");
    const std::vector<Product*> productsBefore = store->fetch<Product>();
    store->setFailStatement([n = 0]() mutable { return ++n == 3; });
    EXPECT_THROW(importRows(p, *store, settings, admin), StoreError);
    store->setFailStatement({});

    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(store->fetch<Product>(), productsBefore);
    EXPECT_EQ(variant("CAP-1"), nullptr);
    EXPECT_EQ(store->count<Category>(), 1);
    EXPECT_EQ(store->count<Supplier>(), 0);
    EXPECT_EQ(store->count<StorageLocation>(), 0);
    EXPECT_TRUE(movements().empty());
    EXPECT_EQ(store->count<ActivityEntry>(), 0);
    EXPECT_EQ(riceBag->quantityOnHand(), 10);
    EXPECT_EQ(rice->category(), groceries);

    // The same preview imports once the store can write again.
    EXPECT_EQ(importRows(p, *store, settings, admin).created, 1);
    EXPECT_EQ(riceBag->quantityOnHand(), 20);
}

TEST_F(ProductCSVTest, AnUnchangedExportImportsWithoutChangingAnything) {
    // Cells that need quoting, cells a spreadsheet would take for formulas, prices and quantities with
    // as many decimals as the file keeps, archived rows, overrides, taxes and every link.
    auto* supplier = store->create<Supplier>(QStringLiteral("Kente, Ltd"), false);
    store->insert(supplier);
    auto* shelf = store->create<StorageLocation>(QStringLiteral("\"Back\" shelf"), false);
    store->insert(shelf);
    shirt->setSupplier(supplier);
    shirt->setLocation(shelf);
    shirt->setTaxGroup(zeroRated);
    shirt->setPackSize(2.5);
    shirtM->setBarcode("0042");
    shirtM->setReorderPoint(1.25);
    shirtM->setTargetStock(12.125);
    shirtL->setIsArchived(true);
    auto* formula = makeProductWithOptions("=SUM(A1:A9)", {"Colour"});
    formula->setRetailPrice(0.1);
    formula->setCostPrice(0.07);
    makeVariant(formula, "+CMD", {"@red"}, 3.5);
    makeVariant(formula, "-2", {"Line\nbreak, \"quoted\""}, 0)->setPriceOverride(0);
    auto* soda = makeProduct("Soda");
    makeVariant(soda, "SODA", {}, 0)->setPriceOverride(1.5);
    store->save();

    const QByteArray file = csvData(headers(), exportRows(store->fetch<Product>(), admin));
    const Preview p = preview(TextDecoding::decode(file).text);
    ASSERT_FALSE(p.fileError);
    EXPECT_EQ(p.rows.size(), 7u);
    for (const PreviewRow& r : p.rows) {
        SCOPED_TRACE(r.sku.toStdString());
        EXPECT_EQ(r.action, Action::skip);
        EXPECT_EQ(r.message, "No changes.");
    }
    const auto movementCount = movements().size();
    EXPECT_EQ(importRows(p, *store, settings, admin), (Summary{.skipped = 7}));
    EXPECT_EQ(movements().size(), movementCount);
    EXPECT_EQ(store->count<Category>() + store->count<Supplier>() + store->count<StorageLocation>(), 3);
    EXPECT_EQ(store->count<Product>(), 5);
    EXPECT_EQ(store->count<ProductVariant>(), 7);

    // And the file reads back to the same rows it was written from.
    EXPECT_EQ(csvData(headers(), exportRows(store->fetch<Product>(), admin)), file);
}

TEST_F(ProductCSVTest, ASpreadsheetsWindows1252File) {
    // As a spreadsheet on Windows saves it: single-byte accents and curly quotes, CR LF, a quoted cell
    // with a comma and a line break, a trailing blank line and a price with a currency mark.
    const QByteArray bytes = "Item Name,Item Code,Selling Price,Qty,Category\r\n"
                             "Caf\xE9 au lait,CAF-1,\"GHS 1,250.00\",2,Boissons\r\n"
                             "\"Cr\xE8me br\xFBl\xE9""e, large\r\n\x93""Chef\x94s\",CRM-1,12.5,,Desserts \x96 cold\r\n"
                             ",,,,\r\n";
    const TextDecoding::DecodedText decoded = TextDecoding::decode(bytes);
    ASSERT_EQ(decoded.encoding, TextDecoding::Encoding::windows1252);
    const Preview p = preview(decoded.text);
    ASSERT_FALSE(p.fileError);
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.rows[0].name, QString::fromUtf8("Café au lait"));
    EXPECT_EQ(p.rows[0].message, "opening stock 2");
    EXPECT_EQ(p.rows[1].name, QString::fromUtf8("Crème brûlée, large\n\u201CChef\u201Ds"));
    EXPECT_EQ(p.rows[1].line, 3);

    EXPECT_EQ(importRows(p, *store, settings, admin).productsCreated, 2);
    Product* cafe = variant("CAF-1")->product();
    EXPECT_EQ(cafe->name(), QString::fromUtf8("Café au lait"));
    EXPECT_EQ(cafe->retailPrice(), 1250.0);
    EXPECT_EQ(variant("CRM-1")->product()->category()->name(), QString::fromUtf8("Desserts \u2013 cold"));

    // The same file saved as UTF-8 with a byte-order mark reads the same.
    const QByteArray utf8 = "\xEF\xBB\xBF" + decoded.text.toUtf8();
    const Preview again = preview(TextDecoding::decode(utf8).text);
    ASSERT_EQ(again.rows.size(), 2u);
    EXPECT_EQ(again.rows[0].message, "No changes.");
    EXPECT_EQ(again.rows[1].name, p.rows[1].name);
}

TEST_F(ProductCSVTest, NewVariantJoinsTheProductThePreviewCheckedItAgainst) {
    // A product named Hat without variants, then two with the same option: the first in store order that
    // has variants is the one a new SKU is checked against and added to.
    makeProductWithOptions("HAT", {"Colour"});
    auto* first = makeProductWithOptions("Hat", {"Size"});
    makeVariant(first, "HAT-S", {"S"}, 0);
    auto* second = makeProductWithOptions("hat", {"Size"});
    makeVariant(second, "HAT2-M", {"M"}, 0);
    store->save();

    Preview p = preview("Name,SKU,Options\nHat,HAT-S2,Size: s\n");
    EXPECT_EQ(p.rows[0].message, "\"Hat\" already has a variant s with another SKU.");
    p = preview("Name,SKU,Options\nHat,HAT-M,Size: M\n");
    ASSERT_EQ(p.rows[0].action, Action::create);
    importRows(p, *store, settings, admin);
    EXPECT_EQ(variant("HAT-M")->product(), first);
    EXPECT_EQ(variant("HAT-M")->sortOrder(), 1);
    EXPECT_EQ(second->variants().size(), 1u);
}
