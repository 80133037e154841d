#pragma once
// The one CSV reader and the one CSV writer of the program. Every comma-separated file the program reads
// or writes goes through these: the product import reads with parseCSV, and every export (products, stock
// movements, activity log, report-style files) writes with csvText or csvData, so the quoting rules, the
// CR LF line end and the byte-order mark are the same in every file.
//
// They live in the ProductCSVService namespace, which the product import and export extend in
// services/ProductCSVService.h.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vl::ProductCSVService {

// Rows of cells in file order. Rows may differ in length; nothing pads or trims them.
using CSVRows = QList<QStringList>;

// Reads decoded CSV text into rows of cells. Never fails: any text (unbalanced quotes, ragged rows) gives
// some list of rows, possibly empty.
// - A leading U+FEFF is dropped; one anywhere else stays in its cell.
// - LF, CR and a CR LF pair each end one row; an empty line is a row of one empty cell; a final line end
//   adds no row, a final line without one still gives its row.
// - A double quote starts quoting wherever it stands; inside quotes "" is one quote, a lone quote ends
//   quoting and the text after it continues the same cell. Line breaks inside quotes are stored as LF.
// - An unclosed quote takes everything up to the end of the text into its cell.
CSVRows parseCSV(const QString& text);

// The heading row followed by the data rows as CSV text. A cell holding a comma, a double quote, a CR or
// an LF is enclosed in double quotes with each inner quote doubled; every other cell is written as it is.
// Cells are joined by ",", rows by CR LF, and the text always ends with CR LF.
QString csvText(const QStringList& headers, const CSVRows& rows);

// The bytes of a CSV file: the UTF-8 byte-order mark EF BB BF, then csvText in UTF-8.
QByteArray csvData(const QStringList& headers, const CSVRows& rows);

// Writes exactly the bytes of csvData a cell at a time, for exports too large to hold as a table of
// cells first (a year of stock movements is hundreds of thousands of rows).
class CSVWriter {
public:
    explicit CSVWriter(const QStringList& headers, qsizetype expectedBytes = 0);
    void add(const QString& cell);   // the next cell of the current row
    void endRow();
    QByteArray take();

private:
    QByteArray bytes_;
    bool rowStarted_ = false;
};

} // namespace vl::ProductCSVService
