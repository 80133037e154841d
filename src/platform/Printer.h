#pragma once
// Our seam over printing. A PDF document is printed through the installed backend: the program's shows
// the print dialog and prints on QPrinter (components/DocumentPrinter.h); a test's prints to a PDF file.
#include <QByteArray>
#include <QString>

class QPdfDocument;

namespace vl {

class PrinterBackend {
public:
    virtual ~PrinterBackend() = default;
    // Prints every page of a loaded document under the job title.
    virtual void print(QPdfDocument& document, const QString& jobTitle) = 0;
};

class Printer {
public:
    Printer() = delete;

    // Reads the bytes as a PDF document and prints it, each page scaled to fit the paper and turned to
    // suit it. Bytes that are not a readable PDF print nothing. Without a backend nothing is printed.
    static void printPDF(const QByteArray& data, const QString& jobTitle);

    // Not owned; nullptr removes it.
    static void setBackend(PrinterBackend* backend);
    static PrinterBackend* backend();
};

} // namespace vl
