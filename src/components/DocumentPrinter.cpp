/*
 * Paints a PDF onto a QPrinter as images. Both printer classes prepare a QPrinter and pass it to
 * printDocument, which has QPdfDocument render a page at a bounded resolution and stretches the
 * image to its place. Printer settings come before that call, because the painter starts the job
 * there.
 */
#include "components/DocumentPrinter.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

namespace vl {

namespace {
// Pages are rendered at no more than this many dots per inch: enough for print, and an A4 page stays a
// few tens of megabytes however fine the printer's own resolution is.
constexpr double kMaxRenderDpi = 300;
} // namespace

bool printDocument(QPdfDocument& document, QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const QSizeF area = printer.pageRect(QPrinter::DevicePixel).size();
    const double deviceDpi = printer.resolution();
    for (int i = 0; i < document.pageCount(); ++i) {
        if (i > 0 && !printer.newPage()) break;
        const QSizeF page = document.pagePointSize(i);
        // The sheet is already started here, so a page without a size leaves it blank, and the
        // divisions below never meet a zero.
        if (page.isEmpty() || area.isEmpty()) continue;
        const bool turn = (page.width() > page.height()) != (area.width() > area.height());
        const QSizeF onPaper = turn ? page.transposed() : page;
        // The smaller ratio makes both sides fit: an area of 2000 by 3000 and a page of 500 by 600
        // give 4 and 5, so 4 is used.
        const double scale = std::min(area.width() / onPaper.width(), area.height() / onPaper.height());
        const QSizeF upright = page * scale;  // the page's own size on the device, before turning

        // A 1200 dpi printer gives 0.25, so a page 8000 dots wide is rendered 2000 pixels wide; at
        // 150 dpi the limit of 1 stops needless enlarging.
        const double renderScale = std::min(1.0, kMaxRenderDpi / deviceDpi);
        const QSize pixels = (upright * renderScale).toSize().expandedTo(QSize(1, 1));
        const QImage image = document.render(i, pixels);

        painter.save();
        // With the origin at the centre, a turn keeps the page centred and the rectangle below
        // needs no separate case.
        painter.translate(area.width() / 2, area.height() / 2);
        if (turn) painter.rotate(90);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(-upright.width() / 2, -upright.height() / 2), upright), image);
        painter.restore();
    }
    return painter.end();
}

void SystemPrinter::print(QPdfDocument& document, const QString& jobTitle) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobTitle);
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("printDialog"));
    if (dialog.exec() != QDialog::Accepted) return;
    printDocument(document, printer);
}

PdfFilePrinter::PdfFilePrinter(QString folder, int resolution) : folder_(std::move(folder)), resolution_(resolution) {}

void PdfFilePrinter::print(QPdfDocument& document, const QString& jobTitle) {
    // Numbered from the jobs so far, failed ones included: the first is print-1.pdf.
    Job job{jobTitle, QDir(folder_).filePath(QStringLiteral("print-%1.pdf").arg(jobs_.size() + 1)), false};
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(resolution_);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(job.file);
    printer.setDocName(jobTitle);
    job.printed = printDocument(document, printer);
    jobs_.append(job);
}

} // namespace vl
