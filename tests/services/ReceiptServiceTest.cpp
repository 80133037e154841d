// Document PDFs read back with Qt Pdf: every text in order, pages and their stamps; saving through the
// scripted save panel and printing through a recording printer.
#include "platform/Alerts.h"
#include "platform/FilePanels.h"
#include "platform/Printer.h"
#include "services/ReceiptService.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QPdfSelection>

using namespace vl;
using Doc = ReceiptDocument;

namespace {

// The PDF's pages as text, as a reader extracts them.
struct PdfText {
    QSizeF firstPageSize;
    QString title;
    QStringList pages;
};

// Loads the bytes through a buffer over a local copy, since QBuffer wants a non-const array. The
// copy and the buffer are declared before the reader, so they are destroyed after it and stay
// valid while it reads pages.
PdfText readBack(const QByteArray& pdf) {
    QByteArray copy = pdf;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument reader;
    reader.load(&buffer);
    PdfText text;
    // A function that returns a value can't use ASSERT, so a failed load is recorded here and the
    // caller gets a PdfText without pages. The tests then stop at their own check of the page
    // count.
    EXPECT_EQ(reader.status(), QPdfDocument::Status::Ready);
    // With no page there is no size to ask for, and firstPageSize keeps QSizeF's invalid default.
    if (reader.pageCount() > 0) text.firstPageSize = reader.pagePointSize(0);
    text.title = reader.metaData(QPdfDocument::MetaDataField::Title).toString();
    for (int i = 0; i < reader.pageCount(); ++i) text.pages << reader.getAllText(i).text();
    return text;
}

// Every expected text occurs in the page text, each after the one before it.
::testing::AssertionResult inOrder(const QString& text, const QStringList& expected) {
    // Search start for the next text, which is also the position named in the failure message.
    qsizetype from = 0;
    for (const QString& e : expected) {
        const qsizetype at = text.indexOf(e, from);
        if (at < 0)
            return ::testing::AssertionFailure() << "\"" << e.toStdString() << "\" missing after position " << from
                                                 << " in:\n" << text.toStdString();
        // Moving past the whole match means a repeated text needs its own occurrence: "₵3.00"
        // after "GETFund (2.5%)" can't be met by the one after "NHIL (2.5%)".
        from = at + e.size();
    }
    return ::testing::AssertionSuccess();
}

// Builds a receipt whose table length is the only thing that varies. Heading, totals and notes are
// fixed texts, so the totals don't follow from the rows; tests use lineCount just to push the
// table towards a page break.
Doc saleDocument(int lineCount) {
    Doc doc;
    doc.businessName = "Adwoa's Fabrics";
    doc.businessLines = {"12 Ring Road", "030 222 1111"};
    doc.title = "Sales Receipt";
    doc.number = "S-20240305-0001";
    doc.info = {{"Receipt No.", "S-20240305-0001"}, {"Date", "Mar 4, 2024, 4:40 PM"}, {"Payment", "Mobile Money"},
                {"Customer", "Ama Mensah · 024 412 3456"}, {"Served By", "Kofi Boateng"}};
    doc.columns = {"Item", "Qty", "Unit Price", "Discount", "Amount"};
    // Item numbers are padded to three digits so that one is not the start of another: "Item 1"
    // would also be found in "Item 10". Odd rows have a discount, even rows an empty cell, and a
    // lineCount of 0 leaves the table empty.
    for (int i = 1; i <= lineCount; ++i)
        doc.rows.push_back({{QString("Item %1").arg(i, 3, 10, QChar('0')), "2", "₵45.00", i % 2 ? "-₵5.00" : "", "₵85.00"},
                            QString("SKU-%1").arg(i)});
    // The figures agree with each other: 127.63 − 5.01 − 2.50 = 120.12, the taxes add 18.02 + 3.00
    // + 3.00 = 24.02, and the total is 144.14. Only that last line has its flag set.
    doc.totals = {{"Subtotal", "₵127.63", false},   {"Line Discounts", "-₵5.01", false}, {"Sale Discount", "-₵2.50", false},
                  {"Amount Before Tax", "₵120.12", false}, {"VAT (15%)", "₵18.02", false}, {"NHIL (2.5%)", "₵3.00", false},
                  {"GETFund (2.5%)", "₵3.00", false}, {"Total Tax", "₵24.02", false},  {"TOTAL", "₵144.14", true}};
    doc.notes = {"Note: Deliver on Friday", "Prices are before tax. Taxes are charged on the tax-exclusive value."};
    doc.footer = "Thank you for your business.";
    return doc;
}

QString stamp(int page, int of) {
    return QString("Adwoa's Fabrics · Sales Receipt S-20240305-0001 · Page %1 of %2").arg(page).arg(of);
}

TEST(ReceiptPdf, ReadsBackEveryTextInOrderOnOneA4Page) {
    const PdfText pdf = readBack(ReceiptService::pdfData(saleDocument(3)));
    ASSERT_EQ(pdf.pages.size(), 1);
    // A4 in whole points, 1/72 inch each: 210 × 297 mm is about 595 × 842.
    EXPECT_EQ(pdf.firstPageSize, QSizeF(595, 842));
    EXPECT_EQ(pdf.title, "Sales Receipt S-20240305-0001");
    // The search is case-sensitive, so the heading must appear in capitals although the document's
    // title is "Sales Receipt". The number is expected twice, under the heading and in the
    // details. The SKU follows the item name, before the quantity.
    EXPECT_TRUE(inOrder(pdf.pages[0], {
        "Adwoa's Fabrics", "12 Ring Road", "030 222 1111", "SALES RECEIPT", "S-20240305-0001",
        "Receipt No.", "S-20240305-0001", "Date", "Mar 4, 2024, 4:40 PM", "Payment", "Mobile Money",
        "Customer", "Ama Mensah · 024 412 3456", "Served By", "Kofi Boateng",
        "Item", "Qty", "Unit Price", "Discount", "Amount",
        "Item 001", "SKU-1", "2", "₵45.00", "-₵5.00", "₵85.00",
        "Item 002", "SKU-2", "2", "₵45.00", "₵85.00",
        "Item 003", "SKU-3",
        "Subtotal", "₵127.63", "Line Discounts", "-₵5.01", "Sale Discount", "-₵2.50", "Amount Before Tax", "₵120.12",
        "VAT (15%)", "₵18.02", "NHIL (2.5%)", "₵3.00", "GETFund (2.5%)", "₵3.00", "Total Tax", "₵24.02", "TOTAL", "₵144.14",
        "Note: Deliver on Friday", "Prices are before tax. Taxes are charged on the tax-exclusive value.",
        "Thank you for your business.", stamp(1, 1)}));
}

TEST(ReceiptPdf, LongSaleRunsOverPagesWithTitlesAndStampsOnEach) {
    const PdfText pdf = readBack(ReceiptService::pdfData(saleDocument(300)));
    const int pages = int(pdf.pages.size());
    // Fatal on purpose: the last check indexes pages - 2, which needs at least two pages.
    ASSERT_GT(pages, 5);
    // The lowest item number not yet found. It carries over from page to page, so at the top of
    // the loop it names the row that should open the table on this page.
    int nextRow = 1;
    for (int p = 0; p < pages; ++p) {
        const QString& text = pdf.pages[p];
        EXPECT_TRUE(text.contains(stamp(p + 1, pages))) << "page " << p + 1;
        // Exactly one stamp on a page; a second one drawn over or beside it would raise the count.
        EXPECT_EQ(text.count("Page "), 1) << "page " << p + 1;
        // Every page that continues the table repeats its column titles first.
        if (text.contains(QString("Item %1").arg(nextRow, 3, 10, QChar('0')))) {
            EXPECT_TRUE(inOrder(text, {"Unit Price", QString("Item %1").arg(nextRow, 3, 10, QChar('0'))})) << "page " << p + 1;
        }
        while (nextRow <= 300 && text.contains(QString("Item %1").arg(nextRow, 3, 10, QChar('0')))) ++nextRow;
    }
    // The counter moves only past a number found on the current page, so a lost row stalls it:
    // without Item 120 it would stay at 120. Ending at 301 means that all 300 were met.
    EXPECT_EQ(nextRow, 301) << "every row is printed, in order";
    // The last two pages are joined because the totals may have moved to a page of their own,
    // which leaves Item 300 on the page before.
    EXPECT_TRUE(inOrder(pdf.pages[pages - 2] + pdf.pages[pages - 1],
                        {"Item 300", "Subtotal", "TOTAL", "₵144.14", "Thank you for your business."}));
}

TEST(ReceiptPdf, ClosingBlockThatDoesNotFitStartsANewPageWithoutColumnTitles) {
    // Add rows until the totals no longer fit under the table: they move as one block.
    bool found = false;
    // The row count at which the block moves depends on the layout, so the test looks for it
    // instead of fixing a number. It stops at the first match.
    for (int rows = 1; rows < 40 && !found; ++rows) {
        const PdfText pdf = readBack(ReceiptService::pdfData(saleDocument(rows)));
        if (pdf.pages.size() < 2) continue;
        const QString last = pdf.pages.last();
        if (last.contains("Item ")) continue;  // the table itself reached the second page
        found = true;
        EXPECT_FALSE(last.contains("Unit Price"));
        EXPECT_FALSE(pdf.pages.first().contains("Subtotal"));
        // The stamp also fixes the page count: the closing block takes one page after the table's
        // single page.
        EXPECT_TRUE(inOrder(last, {"Subtotal", "TOTAL", "Note: Deliver on Friday", "Thank you for your business.",
                                   stamp(2, 2)}));
    }
    // Without this the test would pass with nothing checked if no row count gave such a page.
    EXPECT_TRUE(found);
}

TEST(ReceiptPdf, OddTablesDrawWhatFits) {
    Doc doc;
    doc.businessName = "Shop";
    doc.title = "Purchase Order";
    doc.number = "PO-1";
    // One title is empty and there is a sixth column, which is expected to be left out.
    doc.columns = {"Item", "Qty", "Unit Cost", "", "Amount", "Sixth Column"};
    // A row with six cells, one with none and one with only a name: rows need not have as many
    // cells as there are titles.
    doc.rows = {{{"Wide", "1", "₵1.00", "", "₵1.00", "Sixth Cell"}, ""}, {{}, ""}, {{"Only a name"}, ""}};
    doc.totals = {{"ORDER TOTAL", "₵1.00", true}};
    doc.footer = "   ";
    const PdfText pdf = readBack(ReceiptService::pdfData(doc));
    ASSERT_EQ(pdf.pages.size(), 1);
    EXPECT_TRUE(inOrder(pdf.pages[0], {"Shop", "PURCHASE ORDER", "PO-1", "Item", "Unit Cost", "Amount", "Wide", "₵1.00",
                                       "Only a name", "ORDER TOTAL", "Shop · Purchase Order PO-1 · Page 1 of 1"}));
    // "Sixth" is in both the column title and the cell, so one search covers the two.
    EXPECT_FALSE(pdf.pages[0].contains("Sixth"));
}

TEST(ReceiptPdf, EmptyTableStillShowsItsColumnTitles) {
    Doc doc = saleDocument(0);
    const PdfText pdf = readBack(ReceiptService::pdfData(doc));
    ASSERT_EQ(pdf.pages.size(), 1);
    EXPECT_TRUE(inOrder(pdf.pages[0], {"Item", "Qty", "Unit Price", "Discount", "Amount", "Subtotal"}));
}

// Each test gets its own folder, scripted panel and scripted alerts, and a real two-row PDF to
// save. An answer has to be scripted before savePDF is called, since the panel is asked during
// that call.
class ReceiptSaving : public ::testing::Test {
protected:
    vltest::TempFolder dir;
    FilePanels::Script panels;
    Alerts::Script alerts;
    const QByteArray pdf = ReceiptService::pdfData(saleDocument(2));

    // A file that can't be opened reads as empty, which can't be mistaken for the saved PDF.
    QByteArray contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(ReceiptSaving, SavesThroughThePanelUnderTheDocumentsName) {
    const QString path = dir.file("S-20240305-0001.pdf");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(200000, 'x'));  // an older, longer file is replaced whole
    // Closed before saving, so the old bytes are really in the file when it gets replaced.
    old.close();

    panels.choose(path);
    EXPECT_EQ(ReceiptService::savePDF(pdf, "S-20240305-0001"), path);
    EXPECT_EQ(contents(path), pdf);
    ASSERT_EQ(panels.savePanels().size(), 1);
    const SavePanelRequest shown = panels.savePanels().first();
    EXPECT_EQ(shown.title, "Save Receipt as PDF");
    EXPECT_EQ(shown.proposedName, "S-20240305-0001.pdf");
    EXPECT_EQ(shown.types, QList<FileType>{FileType::pdf});
    EXPECT_TRUE(shown.canCreateFolders);
    EXPECT_TRUE(alerts.asked().isEmpty());
}

TEST_F(ReceiptSaving, CancellingWritesNothing) {
    panels.cancel();
    EXPECT_EQ(ReceiptService::savePDF(pdf, "S-1"), std::nullopt);
    // Looks at the whole folder, so a partial or temporary file left behind would fail as well.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_TRUE(alerts.asked().isEmpty());
}

TEST_F(ReceiptSaving, FailedWriteIsToldAndLeavesNoFile) {
    // The parent folder doesn't exist, so the file can't be created there. The result is nullopt,
    // as on cancelling; the alert is what tells the two apart.
    const QString path = dir.file("no such folder/S-1.pdf");
    panels.choose(path);
    EXPECT_EQ(ReceiptService::savePDF(pdf, "S-1"), std::nullopt);
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_EQ(alerts.asked().size(), 1);
    EXPECT_EQ(alerts.asked()[0].request.message, "Couldn't save the receipt");
    EXPECT_FALSE(alerts.asked()[0].request.informativeText.isEmpty());
}

TEST_F(ReceiptSaving, EmptyDataIsRefusedBeforeAnyPanel) {
    // An answer is scripted although no panel should open: if one did, the request would be
    // recorded and a file could appear, and the checks below would show it.
    panels.choose(dir.file("S-1.pdf"));
    EXPECT_EQ(ReceiptService::savePDF({}, "S-1"), std::nullopt);
    EXPECT_TRUE(panels.savePanels().isEmpty());
    EXPECT_FALSE(QFile::exists(dir.file("S-1.pdf")));
    ASSERT_EQ(alerts.asked().size(), 1);
    EXPECT_EQ(alerts.asked()[0].request.message, "Couldn't save the receipt");
    EXPECT_EQ(alerts.asked()[0].request.informativeText, "There is no PDF to save.");
}

// Prints into memory: what a printer was asked to print.
class RecordingPrinter : public PrinterBackend {
public:
    // Extracts the text during the call, so nothing here refers to the document afterwards.
    void print(QPdfDocument& document, const QString& jobTitle) override {
        jobs << jobTitle;
        for (int i = 0; i < document.pageCount(); ++i) pages << document.getAllText(i).text();
    }
    QStringList jobs;
    // Pages of all jobs in one list; a test that prints once can compare its size with the page
    // count.
    QStringList pages;
};

class ReceiptPrinting : public ::testing::Test {
protected:
    void SetUp() override { Printer::setBackend(&printer); }
    // The backend is a bare pointer to a member of this fixture. TearDown runs before the members
    // are destroyed, so the pointer is cleared while the printer still exists.
    void TearDown() override { Printer::setBackend(nullptr); }
    RecordingPrinter printer;
    Alerts::Script alerts;
};

TEST_F(ReceiptPrinting, PrintsEveryPageUnderTheJobTitle) {
    ReceiptService::printPDF(ReceiptService::pdfData(saleDocument(40)), "Sales Receipt S-20240305-0001");
    EXPECT_EQ(printer.jobs, QStringList{"Sales Receipt S-20240305-0001"});
    ASSERT_GE(printer.pages.size(), 2);
    // The last page's stamp has to name the number of pages received, so a page dropped on the way
    // to the printer would show up.
    EXPECT_TRUE(printer.pages.last().contains(stamp(int(printer.pages.size()), int(printer.pages.size()))));
    EXPECT_TRUE(alerts.asked().isEmpty());
}

TEST_F(ReceiptPrinting, EmptyOrUnreadableDataPrintsNothing) {
    ReceiptService::printPDF({}, "Sales Receipt S-1");
    ASSERT_EQ(alerts.asked().size(), 1);
    EXPECT_EQ(alerts.asked()[0].request.message, "Couldn't print the document");
    EXPECT_EQ(alerts.asked()[0].request.informativeText, "There is no PDF to print.");
    ReceiptService::printPDF("not a PDF", "Sales Receipt S-1");
    // Read after both calls, so it covers the empty data as well as the unreadable bytes.
    EXPECT_TRUE(printer.jobs.isEmpty());
}

} // namespace
