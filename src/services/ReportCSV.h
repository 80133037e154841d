#pragma once
// The writer of every report-style CSV file: the sales history and analytics exports, the reports, the
// customer list and the purchase-order list. A file opens with five heading lines (whose figures, what
// they are, for which period, when they were made, then an empty line) and goes on as an ordinary table,
// written by the one CSV writer (utilities/CSV.h), so spreadsheets open every such file the same way.
// No cell is altered: what the caller hands in is what the file holds.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace vl {
class AppSettings;
}

namespace vl::ReportCSV {

// "Period: " + the first day + " – " + the last day, each in the abbreviated date style of the user's
// locale (the receipts' date form).
QString period(const QDate& first, const QDate& last);
// The same for two instants, each taken on its local day.
QString period(const QDateTime& first, const QDateTime& last);

// The file's bytes: the UTF-8 byte-order mark, the business name (the settings' trimmed, or
// "Velmora Inventory Manager"), the title, the period line, "Generated " and `generatedAt` in the
// abbreviated date and short time style, an empty line, the headers and the rows. Never fails.
QByteArray data(const QString& title, const QString& period, const AppSettings* settings,
                const QStringList& headers, const QList<QStringList>& rows,
                const QDateTime& generatedAt = QDateTime::currentDateTime());

} // namespace vl::ReportCSV
