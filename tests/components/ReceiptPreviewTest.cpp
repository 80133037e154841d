// The receipt preview sheet: a PDF made here is shown, saved through a scripted panel and printed
// through the print seam into a PDF file that reads back with the same pages.
#include "components/DocumentPrinter.h"
#include "components/ReceiptPreviewSheet.h"
#include "components/SheetHost.h"
#include "platform/Alerts.h"
#include "platform/FilePanels.h"
#include "platform/Printer.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vl;

namespace {

// A PDF with the given pages, each one A4, in portrait or (false) landscape.
QByteArray makePdf(const std::vector<bool>& portrait) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // The list needs at least one page, since front() is read without a check. The first
    // orientation is set before the painter starts, because starting to paint opens page one.
    writer.setPageOrientation(portrait.front() ? QPageLayout::Portrait : QPageLayout::Landscape);
    QPainter painter(&writer);
    for (size_t i = 0; i < portrait.size(); ++i) {
        if (i > 0) {
            // A change of orientation takes effect with the next page, so it comes before
            // newPage(). With {true, false} page one stays portrait and page two is landscape.
            writer.setPageOrientation(portrait[i] ? QPageLayout::Portrait : QPageLayout::Landscape);
            writer.newPage();
        }
        painter.drawText(QPointF(60, 80), QString("Page %1").arg(i + 1));
        painter.drawRect(QRectF(40, 40, 200, 100));
    }
    // Ending the painter makes the writer finish the document. Bytes returned before that would
    // lack the closing part of the PDF and could not be read back.
    painter.end();
    return bytes;
}

// Loading from a path is finished when load() returns, so the status can be read at once. A file
// that is not a readable PDF gives -1, which no expected page count equals.
int pageCountOf(const QString& path) {
    QPdfDocument doc;
    doc.load(path);
    return doc.status() == QPdfDocument::Status::Ready ? doc.pageCount() : -1;
}

class ReceiptPreviewTest : public ::testing::Test {
protected:
    // The printer gets its folder from dir, so dir has to stay declared above it: members are
    // built in the order of their declaration.
    ReceiptPreviewTest() : printer(dir.path()) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(content);
        window.resize(1000, 800);
        host = new SheetHost(content);
        window.show();
        // Focus and shortcuts need an active window; the Ctrl+P test sends its keys to this one.
        QApplication::setActiveWindow(&window);
        Printer::setBackend(&printer);
    }
    // The backend is shared by the whole process while the printer dies with the fixture, so the
    // pointer is withdrawn first. Sheets are dismissed here because the window and its content
    // still exist while this body runs.
    ~ReceiptPreviewTest() override {
        Printer::setBackend(nullptr);
        host->dismissAll();
    }
    ReceiptPreviewSheet* open(const QByteArray& data, const QString& title = "Receipt S-20240503-0001") {
        sheet = new ReceiptPreviewSheet(ReceiptPreview::make(title, data));
        QObject::connect(sheet, &ReceiptPreviewSheet::done, [this] { ++dones; });
        host->present(sheet);
        // Pending layout and show events are run so that a test reads a sheet that has settled.
        vltest::processEvents();
        return sheet;
    }

    vltest::TempFolder dir;
    PdfFilePrinter printer;
    QWidget window;
    QWidget* content = new QWidget(&window);
    SheetHost* host;
    ReceiptPreviewSheet* sheet = nullptr;
    int dones = 0;
};

TEST_F(ReceiptPreviewTest, ShowsEveryPageOfTheDocument) {
    open(makePdf({true, true, false}));
    ASSERT_TRUE(sheet->pdfPreview()->pdf());
    EXPECT_EQ(sheet->pdfPreview()->pdf()->pageCount(), 3);
    EXPECT_EQ(sheet->pdfPreview()->pageMode(), QPdfView::PageMode::MultiPage);
    EXPECT_EQ(sheet->pdfPreview()->zoomMode(), QPdfView::ZoomMode::FitToWidth);
    EXPECT_EQ(sheet->findChild<QLabel*>("previewTitle")->text(), "Receipt S-20240503-0001");
    EXPECT_FALSE(sheet->savedLabel()->isVisible());
}

TEST_F(ReceiptPreviewTest, SavesThroughThePanelAndConfirms) {
    const QByteArray pdf = makePdf({true});
    open(pdf);
    FilePanels::Script panels;
    Alerts::Script alerts;

    const QString offered = dir.file("Receipt S-20240503-0001.pdf");
    // The panel's answer is set before the click, because the save has run its course by the time
    // the click returns.
    panels.choose(offered);
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_EQ(panels.savePanels().size(), 1);
    EXPECT_EQ(panels.savePanels()[0].title, "Save Receipt as PDF");
    EXPECT_EQ(panels.savePanels()[0].proposedName, "Receipt S-20240503-0001.pdf");
    EXPECT_EQ(panels.savePanels()[0].types, QList<FileType>{FileType::pdf});
    QFile saved(offered);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), pdf);
    EXPECT_EQ(sheet->saved(), "Saved Receipt S-20240503-0001.pdf");
    EXPECT_TRUE(sheet->savedLabel()->isVisible());
    EXPECT_EQ(sheet->savedLabel()->text(), "Saved Receipt S-20240503-0001.pdf");

    panels.choose(dir.file("copy.pdf"));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->saved(), "Saved copy.pdf");

    // A cancelled save and a failed one leave the earlier confirmation.
    panels.cancel();
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    // This folder is never made, so writing fails. That is the one alert expected below; the
    // cancelled panel raises none.
    panels.choose(dir.file("no such folder/x.pdf"));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->saved(), "Saved copy.pdf");
    EXPECT_EQ(alerts.messages(), QStringList{"Couldn't save the receipt"});
    EXPECT_EQ(host->currentSheet(), sheet);
}

TEST_F(ReceiptPreviewTest, PrintsEveryPageAndStaysOpen) {
    open(makePdf({true, false}), "Purchase Order PO-20240503-0002");
    QTest::mouseClick(sheet->printButton(), Qt::LeftButton);
    ASSERT_EQ(printer.jobs().size(), 1);
    EXPECT_EQ(printer.jobs()[0].title, "Purchase Order PO-20240503-0002");
    EXPECT_TRUE(printer.jobs()[0].printed);
    EXPECT_EQ(pageCountOf(printer.jobs()[0].file), 2);

    // Ctrl+P prints again; the sheet is still there.
    QTest::keySequence(&window, QKeySequence::Print);
    ASSERT_EQ(printer.jobs().size(), 2);
    EXPECT_EQ(pageCountOf(printer.jobs()[1].file), 2);
    EXPECT_EQ(host->currentSheet(), sheet);
    EXPECT_EQ(dones, 0);
}

TEST_F(ReceiptPreviewTest, DoneAndEscapeOnlyReportDone) {
    open(makePdf({true}));
    // Escape goes to the widget that has the focus inside the sheet, or to the sheet itself when
    // none has it. The sheet stays open afterwards, so Done can still be clicked and the count
    // reaches two.
    QTest::keyClick(sheet->focusWidget() ? sheet->focusWidget() : sheet, Qt::Key_Escape);
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    EXPECT_EQ(dones, 2);
    EXPECT_TRUE(printer.jobs().isEmpty());
}

TEST_F(ReceiptPreviewTest, BytesThatAreNoPdfShowNothingAndPrintNothing) {
    open("not a pdf at all");
    EXPECT_EQ(sheet->pdfPreview()->pdf(), nullptr);
    QTest::mouseClick(sheet->printButton(), Qt::LeftButton);
    EXPECT_TRUE(printer.jobs().isEmpty());
}

TEST(PDFPreviewTest, LoadsOnlyOtherBytes) {
    const QByteArray first = makePdf({true, true, true, true});
    PDFPreview view(first);
    // Four A4 pages fitted to a view this small leave a long way to scroll, so half of the maximum
    // is a place well above zero.
    view.resize(500, 400);
    view.show();
    vltest::processEvents();
    QPdfDocument* loaded = view.pdf();
    ASSERT_TRUE(loaded);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    const int place = view.verticalScrollBar()->value();
    EXPECT_GT(place, 0);

    view.setData(QByteArray(first));  // the same bytes again: the reader keeps the place
    // An unchanged document pointer shows that equal bytes were not loaded a second time.
    EXPECT_EQ(view.pdf(), loaded);
    EXPECT_EQ(view.verticalScrollBar()->value(), place);

    view.setData(makePdf({false}));
    ASSERT_TRUE(view.pdf());
    EXPECT_EQ(view.pdf()->pageCount(), 1);
}

TEST(DocumentPrinterTest, LandscapePagesAreTurnedToThePaper) {
    vltest::TempFolder dir;
    PdfFilePrinter printer(dir.path());
    Printer::setBackend(&printer);
    Printer::printPDF(makePdf({false, true}), "Report");
    // Empty data makes no job, which is why one job is counted after two calls.
    Printer::printPDF(QByteArray(), "Nothing");
    // The backend is withdrawn before the first ASSERT, which could leave the test early with a
    // pointer to this local printer still set.
    Printer::setBackend(nullptr);
    ASSERT_EQ(printer.jobs().size(), 1);
    QPdfDocument doc;
    doc.load(printer.jobs()[0].file);
    ASSERT_EQ(doc.pageCount(), 2);
    // Both pages come out on the paper's (portrait) sheets.
    for (int i = 0; i < 2; ++i) EXPECT_GT(doc.pagePointSize(i).height(), doc.pagePointSize(i).width());
}

} // namespace
