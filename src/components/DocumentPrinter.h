#pragma once
// Printing a PDF document on QPrinter: each page rendered from the document, scaled to fit the paper's
// printable area, centred, and turned a quarter when its orientation differs from the paper's.
#include "platform/Printer.h"

#include <QList>
#include <QString>

class QPrinter;

namespace vl {

// Draws every page of the document on the printer; false when the printer could not be started.
bool printDocument(QPdfDocument& document, QPrinter& printer);

// The program's printer: the print dialog, then the pages.
class SystemPrinter final : public PrinterBackend {
public:
    void print(QPdfDocument& document, const QString& jobTitle) override;
};

// A printer for tests and checks: no dialog; each job is printed into a new PDF file in a folder.
class PdfFilePrinter final : public PrinterBackend {
public:
    struct Job {
        QString title;
        QString file;
        bool printed = false;
    };
    explicit PdfFilePrinter(QString folder, int resolution = 150);
    void print(QPdfDocument& document, const QString& jobTitle) override;
    const QList<Job>& jobs() const { return jobs_; }

private:
    QString folder_;
    int resolution_;
    QList<Job> jobs_;
};

} // namespace vl
