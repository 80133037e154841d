/*
 * Turns PDF bytes into a loaded document and hands it to the one backend installed for the
 * process, whose pointer current() holds, null until setBackend is called.
 */
#include "platform/Printer.h"

#include <QBuffer>
#include <QPdfDocument>

namespace vl {

namespace {

PrinterBackend*& current() {
    static PrinterBackend* backend = nullptr;
    return backend;
}

} // namespace

void Printer::printPDF(const QByteArray& data, const QString& jobTitle) {
    PrinterBackend* backend = current();
    if (!backend || data.isEmpty()) return;
    // Declared before the document so that it is destroyed after it: the document reads from this
    // buffer.
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) return;
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) return;
    backend->print(document, jobTitle);
}

void Printer::setBackend(PrinterBackend* backend) { current() = backend; }
PrinterBackend* Printer::backend() { return current(); }

} // namespace vl
