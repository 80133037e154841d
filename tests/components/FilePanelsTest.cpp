/*
 * Runs the save and open panels against scripted answers and checks the names they offer, the
 * bytes they write, the failures they report and the folder they start in. A test queues an answer
 * with choose or cancel, calls the panel function, then reads the recorded request back from the
 * script. The answer has to be queued before the call, because a call that finds none counts as
 * cancelled. Where alerts matter, a second script records them in place of a message box. The
 * folder last chosen for a kind of file carries over from one call to the next, so the steps of
 * the last test depend on their order.
 */
#include "platform/Alerts.h"
#include "platform/FilePanels.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vl;

namespace {

// A file that can't be opened reads as empty, so a missing file fails a comparison with expected
// content instead of stopping the test.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(FilePanelsTest, OfferedNames) {
    struct Case {
        QString given, csv, pdf;
    };
    // The CSV name gains its ending unless it already ends in exactly ".csv": "Report.csv" stays,
    // while "Report.CSV" becomes "Report.CSV.csv". The PDF name gains its ending every time, even
    // after ".pdf".
    for (const Case& c : std::vector<Case>{{"Stock Movements", "Stock Movements.csv", "Stock Movements.pdf"},
                                           {"Report.csv", "Report.csv", "Report.csv.pdf"},
                                           {"Report.CSV", "Report.CSV.csv", "Report.CSV.pdf"},
                                           {"Sales Report.pdf", "Sales Report.pdf.csv", "Sales Report.pdf.pdf"}}) {
        EXPECT_EQ(FilePanels::csvFileName(c.given), c.csv);
        EXPECT_EQ(FilePanels::pdfFileName(c.given), c.pdf);
    }
}

TEST(FilePanelsTest, SaveWritesTheChosenFile) {
    vltest::TempFolder dir;
    FilePanels::Script panels;
    const QString path = dir.file("Products.csv");
    panels.choose(path);
    EXPECT_EQ(FilePanels::saveCSV("Products", "a,b\r\n"), path);
    // The bytes land as given; the carriage return before the line feed is neither dropped nor
    // doubled.
    EXPECT_EQ(readAll(path), "a,b\r\n");
    ASSERT_EQ(panels.savePanels().size(), 1);
    const SavePanelRequest& r = panels.savePanels().front();
    EXPECT_EQ(r.title, "Export");
    EXPECT_EQ(r.proposedName, "Products.csv");
    EXPECT_EQ(r.types, QList<FileType>{FileType::csv});
    EXPECT_TRUE(r.canCreateFolders);

    // An existing file is replaced whole.
    panels.choose(path);
    // The new content is shorter than the old, one byte against five, so leftover bytes of the
    // first save would show.
    EXPECT_EQ(FilePanels::saveCSV("Products", "c"), path);
    EXPECT_EQ(readAll(path), "c");

    const QString pdf = dir.file("Sales Report.pdf");
    panels.choose(pdf);
    EXPECT_EQ(FilePanels::savePDF("Sales Report", "%PDF-1.4"), pdf);
    EXPECT_EQ(panels.savePanels().last().title, "Save as PDF");
    EXPECT_EQ(panels.savePanels().last().proposedName, "Sales Report.pdf");
    EXPECT_EQ(panels.savePanels().last().types, QList<FileType>{FileType::pdf});
}

TEST(FilePanelsTest, CancelReturnsNothingAndWritesNothing) {
    vltest::TempFolder dir;
    FilePanels::Script panels;
    Alerts::Script alerts;
    // One cancel is queued for three calls; the first takes it and the other two find the queue
    // empty. Cancelling is no failure, so no alert is raised.
    panels.cancel();
    EXPECT_EQ(FilePanels::saveCSV("Products", "x"), std::nullopt);
    EXPECT_EQ(FilePanels::savePDF("Report", "x"), std::nullopt);  // nothing queued: cancelled too
    EXPECT_EQ(FilePanels::openCSV(), std::nullopt);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(alerts.asked().isEmpty());
}

TEST(FilePanelsTest, AFailedWriteIsToldAndReturnsNothing) {
    vltest::TempFolder dir;
    FilePanels::Script panels;
    Alerts::Script alerts;
    // The folder is never created, so opening the file for writing fails; saving doesn't make
    // missing folders by itself. Each failed save raises one alert, with its own message for CSV
    // and for PDF.
    const QString nowhere = dir.file("missing folder/Products.csv");
    panels.choose(nowhere);
    EXPECT_EQ(FilePanels::saveCSV("Products", "x"), std::nullopt);
    panels.choose(dir.file("missing folder/Report.pdf"));
    EXPECT_EQ(FilePanels::savePDF("Report", "x"), std::nullopt);
    ASSERT_EQ(alerts.asked().size(), 2);
    EXPECT_EQ(alerts.messages(), (QStringList{"Couldn't save the file", "Couldn't save the PDF"}));
    EXPECT_FALSE(alerts.asked()[0].request.informativeText.isEmpty());
    EXPECT_EQ(alerts.asked()[0].request.buttons, QStringList{"OK"});
    EXPECT_FALSE(QFile::exists(nowhere));
}

TEST(FilePanelsTest, OpenChoosesCsvOrTextFilesOnly) {
    FilePanels::Script panels;
    // None of these paths is opened, so they need not exist. The ending is matched without regard
    // to case here, unlike in csvFileName.
    for (const QString& name : QStringList{"/data/products.csv", "/data/PRODUCTS.CSV", "/data/products.txt"}) {
        panels.choose(name);
        EXPECT_EQ(FilePanels::openCSV(), name);
    }
    // The type is checked on the returned path too: a PDF that the panel hands back is treated
    // like a cancel.
    panels.choose("/data/receipt.pdf");
    EXPECT_EQ(FilePanels::openCSV(), std::nullopt);
    ASSERT_FALSE(panels.openPanels().isEmpty());
    const OpenPanelRequest& r = panels.openPanels().front();
    EXPECT_EQ(r.title, "Import Products");
    EXPECT_EQ(r.prompt, "Preview");
    EXPECT_EQ(r.types, (QList<FileType>{FileType::csv, FileType::plainText}));
}

} // namespace

// A panel whose request names no folder starts where a file of its kind was last chosen, else in the
// Documents folder (the home folder without one), never in the folder the program was started from.
TEST(FilePanelsTest, APanelStartsInTheFolderLastUsedForItsKindElseDocuments) {
    FilePanels::Script panels;
    const QString documents = QDir::home().filePath("Documents");
    QDir(documents).removeRecursively();
    vltest::TempFolder csvFolder;
    vltest::TempFolder pdfFolder;
    auto lastSave = [&] { return panels.savePanels().last().directory; };

    // With Documents removed and no folder named, the home folder is what remains to start in.
    panels.cancel();
    FilePanels::saveCSV("Products", "a");
    EXPECT_EQ(lastSave(), QDir::homePath());
    ASSERT_TRUE(QDir().mkpath(documents));
    panels.choose(csvFolder.file("Products.csv"));
    FilePanels::saveCSV("Products", "a");
    // The request was recorded before the file was chosen, so it still shows Documents; the chosen
    // folder first counts for the next panel.
    EXPECT_EQ(lastSave(), documents);

    // The CSV's folder is the CSV panels' next start, saving or opening; a PDF panel keeps Documents
    // until a PDF is saved somewhere.
    panels.cancel();
    FilePanels::saveCSV("Customers", "b");
    EXPECT_EQ(lastSave(), csvFolder.path());
    panels.cancel();
    // The save before this was cancelled, and a cancel leaves the remembered folder as it was.
    FilePanels::openCSV();
    EXPECT_EQ(panels.openPanels().last().directory, csvFolder.path());
    panels.choose(pdfFolder.file("Report.pdf"));
    FilePanels::savePDF("Report", "%PDF-1.4");
    EXPECT_EQ(lastSave(), documents);
    panels.cancel();
    FilePanels::savePDF("Report", "%PDF-1.4");
    EXPECT_EQ(lastSave(), pdfFolder.path());

    // A panel that names its folder starts there; a remembered folder that is gone gives Documents again.
    OpenPanelRequest named;
    named.title = "Restore from Backup";
    named.types = {FileType::backup};
    // The folder named is neither Documents nor home, so neither fallback could pass for it.
    named.directory = csvFolder.path();
    panels.cancel();
    FilePanels::open(named);
    EXPECT_EQ(panels.openPanels().last().directory, csvFolder.path());
    const QString gone = pdfFolder.path();
    ASSERT_TRUE(QDir(gone).removeRecursively());
    panels.cancel();
    FilePanels::savePDF("Report", "%PDF-1.4");
    EXPECT_EQ(lastSave(), documents);
    EXPECT_NE(lastSave(), QDir::currentPath());
}
