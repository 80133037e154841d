#include "utilities/CSV.h"

#include <utility>

namespace vl::ProductCSVService {

namespace {

constexpr char16_t byteOrderMark = u'\uFEFF';
constexpr char16_t quote = u'"';
constexpr char16_t comma = u',';
constexpr char16_t cr = u'\r';
constexpr char16_t lf = u'\n';

// Number of UTF-16 units of the line end starting at i (2 for CR LF, 1 for CR or LF), or 0 when none.
qsizetype lineEndLength(const QString& text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    if (c == lf)
        return 1;
    if (c == cr)
        return (i + 1 < text.size() && text.at(i + 1).unicode() == lf) ? 2 : 1;
    return 0;
}

bool needsQuoting(const QString& cell)
{
    for (const QChar ch : cell) {
        const char16_t c = ch.unicode();
        if (c == comma || c == quote || c == cr || c == lf)
            return true;
    }
    return false;
}

void appendCell(QString& out, const QString& cell)
{
    if (!needsQuoting(cell)) {
        out += cell;
        return;
    }
    out += QChar(quote);
    for (const QChar ch : cell) {
        if (ch.unicode() == quote)
            out += QChar(quote);
        out += ch;
    }
    out += QChar(quote);
}

} // namespace

CSVRows parseCSV(const QString& text)
{
    CSVRows result;
    QStringList row;
    QString cell;
    bool quoting = false;

    // The separators are all single UTF-16 units outside the surrogate range, so walking code units never
    // splits a character that matters; everything else is copied through unit by unit.
    const qsizetype n = text.size();
    qsizetype i = (n > 0 && text.at(0).unicode() == byteOrderMark) ? 1 : 0;
    while (i < n) {
        const QChar ch = text.at(i);
        const char16_t c = ch.unicode();
        if (quoting) {
            if (c == quote) {
                if (i + 1 < n && text.at(i + 1).unicode() == quote) {
                    cell += QChar(quote);
                    i += 2;
                } else {
                    // The closing quote adds nothing; what follows is read unquoted.
                    quoting = false;
                    i += 1;
                }
            } else if (c == cr) {
                cell += QChar(lf);
                i += lineEndLength(text, i);
            } else {
                cell += ch;
                i += 1;
            }
            continue;
        }
        if (c == quote) {
            quoting = true;
            i += 1;
        } else if (c == comma) {
            row.append(std::exchange(cell, QString()));
            i += 1;
        } else if (const qsizetype len = lineEndLength(text, i); len > 0) {
            row.append(std::exchange(cell, QString()));
            // A fresh list for the next row: clearing a list that was just shared allocates its old
            // capacity again, which would give every later row the room of the widest one.
            result.append(std::exchange(row, QStringList()));
            i += len;
        } else {
            cell += ch;
            i += 1;
        }
    }
    if (!cell.isEmpty() || !row.isEmpty()) {
        row.append(cell);
        result.append(row);
    }
    return result;
}

QString csvText(const QStringList& headers, const CSVRows& rows)
{
    QString out;
    // One allocation for the whole text: exports run to hundreds of thousands of rows.
    qsizetype size = 0;
    auto measure = [&size](const QStringList& cells) {
        for (const QString& c : cells) size += c.size() + 1;
        size += 2;
    };
    measure(headers);
    for (const QStringList& r : rows)
        measure(r);
    out.reserve(size + size / 16);
    auto appendRow = [&out](const QStringList& cells) {
        for (qsizetype k = 0; k < cells.size(); ++k) {
            if (k > 0)
                out += QChar(comma);
            appendCell(out, cells.at(k));
        }
        out += QStringLiteral("\r\n");
    };
    appendRow(headers);
    for (const QStringList& r : rows)
        appendRow(r);
    return out;
}

QByteArray csvData(const QStringList& headers, const CSVRows& rows)
{
    qsizetype size = 0;
    for (const QStringList& r : rows)
        for (const QString& c : r)
            size += c.size() + 1;
    CSVWriter writer(headers, size + size / 8);
    for (const QStringList& r : rows) {
        for (const QString& c : r)
            writer.add(c);
        writer.endRow();
    }
    return writer.take();
}

CSVWriter::CSVWriter(const QStringList& headers, qsizetype expectedBytes)
{
    bytes_.reserve(expectedBytes + 3);
    bytes_.append("\xEF\xBB\xBF", 3);
    for (const QString& h : headers)
        add(h);
    endRow();
}

void CSVWriter::add(const QString& cell)
{
    if (rowStarted_)
        bytes_ += ',';
    rowStarted_ = true;
    if (!needsQuoting(cell)) {
        bytes_ += cell.toUtf8();
        return;
    }
    QString quoted;
    appendCell(quoted, cell);
    bytes_ += quoted.toUtf8();
}

void CSVWriter::endRow()
{
    bytes_ += "\r\n";
    rowStarted_ = false;
}

QByteArray CSVWriter::take()
{
    return std::move(bytes_);
}

} // namespace vl::ProductCSVService
