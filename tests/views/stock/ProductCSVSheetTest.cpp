// Product CSV import through the open panel and the preview sheet, and the export through the save panel.
#include "views/stock/StockFixture.h"
#include "views/stock/ProductCSVSheet.h"

#include "components/ErrorLine.h"
#include "platform/FilePanels.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

using namespace vl;
using vltest::child;
using vltest::click;

namespace {

// Answers the file panels from a script and gathers what the screens report: banners from the
// callback, sheets through the window's host. Files are real ones in a temporary folder, so
// reading and writing are tested down to the bytes.
class ProductCSVSheetTest : public vltest::StockFixture {
protected:
    QString write(const char* name, const QByteArray& bytes) {
        const QString path = folder.file(QString::fromLatin1(name));
        // The bytes go out unchanged, so a test controls line ends and encoding. The destructor
        // closes the file and flushes it before the caller uses the path.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    ImportPreviewSheet* importFile(const QString& path) {
        // The answer is set before the import starts, because the open panel takes it during the
        // call. The result is null when no sheet came up.
        panels.choose(path);
        ProductCSVScreens::startImport(context(), window.content, [this](const Banner& b) { banners.push_back(b); });
        vltest::processEvents();
        return qobject_cast<ImportPreviewSheet*>(window.host->currentSheet());
    }
    QStringList column(ImportPreviewSheet* sheet, int c) {
        QStringList out;
        auto* table = child<QTableView>(sheet, "rowsTable");
        // Reads the model behind the view, so rows hidden by the filter buttons are missing here
        // too.
        for (int r = 0; r < table->model()->rowCount(); ++r) out << table->model()->index(r, c).data().toString();
        return out;
    }
    QString tile(ImportPreviewSheet* sheet, const char* name) {
        return child<QWidget>(sheet, name)->accessibleName();
    }

    vltest::TempFolder folder;
    FilePanels::Script panels;
    vltest::SoundRecorder sounds;
    vltest::SheetWindow window;
    std::vector<Banner> banners;
};

TEST_F(ProductCSVSheetTest, APreviewListsEveryRowAndTheImportTakesThemAll) {
    // Milk and Bread exist already, so the file can hold one row of each kind: a new SKU, a
    // changed cost, an unchanged row, a missing SKU, a repeated SKU, a new SKU without a name and
    // a cost that isn't a number. That makes 1 new, 1 to update and 5 skipped.
    ProductVariant* milk = addItem("Milk", "MLK-1", 5, 3.0);
    addItem("Bread", "BRD-1", 2, 1.0);
    const QString path = write("stock.csv", "Product Name,SKU,Cost Price,Quantity On Hand\r\n"
                                            "Tea,TEA-1,2.50,10\r\n"
                                            "Milk,MLK-1,4.00,\r\n"
                                            "Bread,BRD-1,1.00,\r\n"
                                            ",,1,\r\n"
                                            "Tea,TEA-1,2.50,\r\n"
                                            ",NEW-9,1,\r\n"
                                            "Cake,CK-1,abc,\r\n");
    ImportPreviewSheet* sheet = importFile(path);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(panels.openPanels().size(), 1);
    EXPECT_EQ(panels.openPanels()[0].title, "Import Products");
    EXPECT_EQ(child<QLabel>(sheet, "sheetTitle")->text(), QStringLiteral("Import Preview \u2014 stock.csv"));
    EXPECT_EQ(tile(sheet, "newTile"), "1 new");
    EXPECT_EQ(tile(sheet, "updateTile"), "1 to update");
    EXPECT_EQ(tile(sheet, "skipTile"), "5 skipped");
    EXPECT_EQ(child<QLabel>(sheet, "notice")->text(),
              "Nothing has been saved yet. Skipped rows are left out; fix them in the file and import it again if you "
              "need them.");
    EXPECT_EQ(column(sheet, ImportRowModel::line), (QStringList{"2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(column(sheet, ImportRowModel::action), (QStringList{"New", "Update", "Skip", "Skip", "Skip", "Skip", "Skip"}));
    const QStringList details = column(sheet, ImportRowModel::details);
    // Only the cost is named. The empty quantity cell counts as no change, not as a stock of zero.
    EXPECT_EQ(details[1], QStringLiteral("cost \u2192 \u20B54.00"));
    EXPECT_EQ(details[2], "No changes.");   // an unchanged row is skipped
    EXPECT_EQ(details[3], "No SKU.");
    EXPECT_EQ(details[4], "SKU TEA-1 is already on line 2 of this file.");
    EXPECT_EQ(details[5], "No product name for a new SKU.");
    EXPECT_TRUE(details[6].contains("abc")) << details[6].toStdString();
    // With no filter on, the table keeps the order of the session's rows and shows their messages
    // unaltered.
    for (size_t i = 0; i < sheet->session().preview.rows.size(); ++i)
        EXPECT_EQ(details[int(i)], sheet->session().preview.rows[i].message);

    auto* import = child<QPushButton>(sheet, "importButton");
    EXPECT_EQ(import->text(), "Import 2 Row(s)");
    EXPECT_TRUE(import->isEnabled());
    // A filter narrows what the table shows, not what will be imported: the button still counts
    // the Tea and the first Milk row.
    click(child<QToolButton>(sheet, "showSkip"));
    EXPECT_EQ(column(sheet, ImportRowModel::line), (QStringList{"4", "5", "6", "7", "8"}));
    EXPECT_EQ(import->text(), "Import 2 Row(s)");
    // The filters replace each other. If they added up, the five skipped rows would still be
    // listed next to MLK-1.
    click(child<QToolButton>(sheet, "showUpdate"));
    EXPECT_EQ(column(sheet, ImportRowModel::sku), QStringList{"MLK-1"});

    // The table is set back to the skipped rows, so neither row about to be imported is in view
    // when the button is pressed.
    click(child<QToolButton>(sheet, "showSkip"));
    click(import);   // every create and update row, whatever the filter shows
    EXPECT_EQ(window.host->currentSheet(), nullptr);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0].text, "Imported: 1 new SKU(s), 1 updated, 5 skipped.");
    EXPECT_EQ(banners[0].sound, std::optional(SoundEffect::done));
    EXPECT_DOUBLE_EQ(milk->product()->costPrice(), 4.0);
    EXPECT_NE(store().first<ProductVariant>(vl::Filter<ProductVariant>::eq(ProductVariant::F::sku, "TEA-1")), nullptr);
}

TEST_F(ProductCSVSheetTest, AFileThatCantBeUsed) {
    // An empty file still opens the sheet, which holds the error in place of the tiles and the
    // table, with the import button off.
    ImportPreviewSheet* sheet = importFile(write("empty.csv", ""));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(child<QLabel>(sheet, "fileError")->text(), QStringLiteral("\u26A0 The file is empty."));
    EXPECT_EQ(sheet->findChild<QWidget*>("newTile"), nullptr);
    EXPECT_EQ(sheet->findChild<QTableView*>("rowsTable"), nullptr);
    EXPECT_EQ(child<QPushButton>(sheet, "importButton")->text(), "Import 0 Row(s)");
    EXPECT_FALSE(child<QPushButton>(sheet, "importButton")->isEnabled());
    QTest::keyClick(sheet, Qt::Key_Escape);
    vltest::processEvents();
    EXPECT_EQ(window.host->currentSheet(), nullptr);
    EXPECT_TRUE(banners.empty());

    // Only skip rows: nothing to import.
    sheet = importFile(write("skips.csv", "Product Name,SKU\r\n,NEW-1\r\n"));
    ASSERT_NE(sheet, nullptr);
    // The only row has a SKU that isn't in the store and no name, so it is skipped and leaves a
    // count of zero to import.
    EXPECT_EQ(tile(sheet, "newTile"), "0 new");
    EXPECT_FALSE(child<QPushButton>(sheet, "importButton")->isEnabled());
    click(child<QPushButton>(sheet, "cancelButton"));
    EXPECT_TRUE(banners.empty());

    // A file that can't be read is told in a banner, with no sheet.
    panels.choose(folder.file("missing.csv"));
    ProductCSVScreens::startImport(context(), window.content, [this](const Banner& b) { banners.push_back(b); });
    vltest::processEvents();
    EXPECT_EQ(window.host->currentSheet(), nullptr);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_TRUE(banners[0].isError);
    // Only the start is compared, because the reason after the colon comes from the system and can
    // differ.
    EXPECT_TRUE(banners[0].text.startsWith("Couldn't read missing.csv: ")) << banners[0].text.toStdString();
}

TEST_F(ProductCSVSheetTest, AWindowsFileIsReadAsWindows1252) {
    // Neither accented byte is followed by the bytes UTF-8 would need after it, so the file isn't
    // valid UTF-8 and must be read as Windows-1252. A hex escape takes in every hex digit behind
    // it; the space and the "m" end these two.
    ImportPreviewSheet* sheet = importFile(write("latin.csv", "Product Name,SKU\r\nCaf\xE9 Cr\xE8me,CC-1\r\n"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(column(sheet, ImportRowModel::product), QStringList{QStringLiteral("Caf\u00E9 Cr\u00E8me")});
}

TEST_F(ProductCSVSheetTest, AFailedImportStaysOpenWithItsSentence) {
    ImportPreviewSheet* sheet = importFile(write("new.csv", "Product Name,SKU\r\nTea,TEA-1\r\n"));
    ASSERT_NE(sheet, nullptr);
    // While this hook is set, the store's statements fail, which stands for a disk or database
    // fault in the middle of the import.
    store().setFailStatement([] { return true; });
    click(child<QPushButton>(sheet, "importButton"));
    EXPECT_EQ(window.host->currentSheet(), sheet);
    EXPECT_TRUE(sheet->errorMessage().startsWith("Nothing was imported: ")) << sheet->errorMessage().toStdString();
    EXPECT_TRUE(banners.empty());
    // Taken off before counting, since the count has to ask the store as well. Zero variants shows
    // that the failed import left nothing behind.
    store().setFailStatement({});
    EXPECT_EQ(store().count<ProductVariant>(), 0);
    // Signed out meanwhile: refused when it runs.
    context().session.signOut();
    // The same sheet tries again after its failure. The right is checked when the import runs, so
    // having opened the sheet with that right is not enough.
    click(child<QPushButton>(sheet, "importButton"));
    EXPECT_EQ(sheet->errorMessage(), "Nothing was imported: Only an admin or manager can import or export products.");
    EXPECT_EQ(store().count<ProductVariant>(), 0);
}

TEST_F(ProductCSVSheetTest, ExportWritesEveryVariantAndLogsIt) {
    ProductVariant* small = addItem("Shirt", "SH-S", 1, 5.0, {}, {"S"});
    for (const char* size : {"M", "L"}) {
        auto* v = store().create<ProductVariant>(QStringLiteral("SH-") + size, QStringList{size}, 1);
        // Joins the new size to the product already stored, giving one product with three
        // variants.
        v->setProduct(small->product());
    }
    store().save();
    const QString path = folder.file("Products.csv");
    panels.choose(path);
    const std::optional<Banner> banner = ProductCSVScreens::exportProducts(context());
    ASSERT_TRUE(banner);
    // The banner counts products, not the rows written: the three variants belong to one shirt.
    EXPECT_EQ(banner->text, "Exported 1 products to Products.csv.");
    EXPECT_FALSE(banner->isError);
    ASSERT_EQ(panels.savePanels().size(), 1);
    EXPECT_EQ(panels.savePanels()[0].proposedName, "Products.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_EQ(lines.size(), 5);   // heading, three variants, and the empty rest after the last line end
    // The file starts with the UTF-8 byte order mark, which tells spreadsheet programs how to read
    // the accents.
    EXPECT_TRUE(lines[0].startsWith("\xEF\xBB\xBFProduct Name,SKU,Barcode"));
    auto* entry = store().first<ActivityEntry>(vl::Filter<ActivityEntry>::eq(ActivityEntry::F::summary, "Exported products to CSV"));
    ASSERT_NE(entry, nullptr);
    // The log keeps the full path, while the banner gives only the file's name.
    EXPECT_EQ(entry->details(), path);
    EXPECT_EQ(entry->kind(), ActivityKind::importExport);

    // Cancelling the save panel gives no banner and no second log entry, so the count stays at 1.
    panels.cancel();
    EXPECT_FALSE(ProductCSVScreens::exportProducts(context()));
    EXPECT_EQ(store().count<ActivityEntry>(vl::Filter<ActivityEntry>::eq(ActivityEntry::F::summary, "Exported products to CSV")), 1);
}

TEST_F(ProductCSVSheetTest, AnExportWhoseEntryCannotBeSavedSaysSoAndLeavesNothingPending) {
    addItem("Shirt", "SH-S", 1, 5.0, {}, {"S"});
    store().save();
    const QString path = folder.file("Products.csv");
    panels.choose(path);
    // Set after the panel's answer and the item are in place, so what fails is the saving of the
    // log entry. The file itself is written by then and stays.
    store().setFailStatement([] { return true; });
    const std::optional<Banner> banner = ProductCSVScreens::exportProducts(context());
    store().setFailStatement({});
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->isError);
    EXPECT_FALSE(banner->text.isEmpty());
    EXPECT_TRUE(QFile::exists(path));
    // The unsaved entry must be dropped as well. Left pending, it would go in with the next save
    // and log an export that was reported as failed.
    EXPECT_FALSE(store().hasChanges());
    EXPECT_EQ(store().count<ActivityEntry>(vl::Filter<ActivityEntry>::eq(ActivityEntry::F::summary, "Exported products to CSV")), 0);
}

TEST_F(ProductCSVSheetTest, AClerkNeitherImportsNorExports) {
    signInAs("clerk", UserRole::clerk);
    panels.choose(write("x.csv", "SKU\r\nA\r\n"));
    ProductCSVScreens::startImport(context(), window.content, [this](const Banner& b) { banners.push_back(b); });
    EXPECT_FALSE(ProductCSVScreens::exportProducts(context()));
    // The refusal comes before a panel opens, so the answer prepared above is not used in either
    // direction.
    EXPECT_TRUE(panels.openPanels().isEmpty());
    EXPECT_TRUE(panels.savePanels().isEmpty());
    EXPECT_EQ(window.host->currentSheet(), nullptr);
}

} // namespace
