#include "services/ReportCSV.h"

#include "services/ReceiptDocument.h"
#include "utilities/CSV.h"

namespace vl::ReportCSV {

QString period(const QDate& first, const QDate& last) {
    return QStringLiteral("Period: ") + ReceiptDocument::dateText(first) + QStringLiteral(" \u2013 ") +
           ReceiptDocument::dateText(last);
}

QString period(const QDateTime& first, const QDateTime& last) {
    return period(first.toLocalTime().date(), last.toLocalTime().date());
}

QByteArray data(const QString& title, const QString& periodLine, const AppSettings* settings,
                const QStringList& headers, const QList<QStringList>& rows, const QDateTime& generatedAt) {
    // Each heading line is a one-cell row of the same writer, so a comma in a business name or in a
    // locale's date is quoted like any cell.
    const QString heading = ProductCSVService::csvText(
        {ReceiptDocument::businessNameFor(settings)},
        {{title},
         {periodLine},
         {QStringLiteral("Generated ") + ReceiptDocument::dateTimeText(generatedAt)},
         {QString()}});
    // csvData opens with the byte-order mark; the heading goes between it and the table.
    const QByteArray table = ProductCSVService::csvData(headers, rows);
    QByteArray out;
    out.reserve(table.size() + heading.size() * 2 + 8);
    out.append(table.left(3));
    out.append(heading.toUtf8());
    out.append(table.mid(3));
    return out;
}

} // namespace vl::ReportCSV
