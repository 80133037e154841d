#pragma once
// Receipts for sales and returns, and the one renderer of every ReceiptDocument: an A4 PDF drawn in
// DejaVu Sans (shipped in the resources, so the layout is the same on every machine), with its saving
// and printing through the FilePanels, Alerts and Printer seams.
#include "services/ReceiptDocument.h"
#include "services/SaleCalculator.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace vl {

class AppSettings;
class Sale;
class SaleReturn;

namespace ReceiptService {

// One piece of a line's tax: the tax's label ("VAT (15%)") and its share of the line's tax, in money.
using TaxPiece = SaleCalculator::TaxPiece;

// The receipt of a sale and the receipt of a return. settings is the store's settings record, or null
// when there is none. Neither changes anything in the store.
ReceiptDocument document(const Sale& sale, const AppSettings* settings);
ReceiptDocument document(const SaleReturn& saleReturn, const AppSettings* settings);

// The tax rows of a totals block: one list of pieces per document line, merged per label with their
// cents made to add up to total (the document's stored tax total).
QList<ReceiptDocument::Total> taxRows(const std::vector<std::vector<TaxPiece>>& pieces, double total);

// The document as PDF bytes: A4 portrait, every page stamped "<business> · <title> <number> · Page i of N".
// Empty only when no PDF could be drawn at all.
QByteArray pdfData(const ReceiptDocument& document);

// The page geometry of the PDF, in points, y measured from the top of the page.
namespace Layout {
inline constexpr double pageWidth = 595;
inline constexpr double pageHeight = 842;
inline constexpr double margin = 48;
inline constexpr double contentWidth = 499;
inline constexpr double bottomLimit = 770;
inline constexpr double columnWidths[5] = {189, 50, 88, 80, 92};
} // namespace Layout

// Saves PDF bytes through the save panel "Save Receipt as PDF", offering the name with ".pdf" added.
// The file is written under a temporary name and moved into place. Returns the file's path, or nothing
// when the user cancelled or the file could not be written; a failed write, and empty bytes (which are
// never written), are told in the alert "Couldn't save the receipt" with the reason.
std::optional<QString> savePDF(const QByteArray& data, const QString& name);

// Prints PDF bytes under the job title through the printer seam (the print dialog in the program).
// Empty bytes print nothing and are told in the alert "Couldn't print the document".
void printPDF(const QByteArray& data, const QString& jobTitle);

} // namespace ReceiptService

} // namespace vl
