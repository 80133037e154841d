#pragma once
// The content of every printable document (a sale receipt, a return receipt, a purchase order) as one
// plain value. Builders fill it; ReceiptService::pdfData lays it out and draws it. Nothing here knows
// which builder filled a document.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace vl {

class AppSettings;

struct ReceiptDocument {
    // One line of the item table: one cell per column, the first being the item's description, and a
    // smaller second line under the first cell ("" for none).
    struct Row {
        QStringList cells;
        QString subtitle;
        friend bool operator==(const Row&, const Row&) = default;
    };

    // One line of the totals block; value is already formatted. A bold total is the grand total, drawn
    // larger with a rule above it.
    struct Total {
        QString label;
        QString value;
        bool bold{false};
        friend bool operator==(const Total&, const Total&) = default;
    };

    struct InfoRow {
        QString label;
        QString value;
        friend bool operator==(const InfoRow&, const InfoRow&) = default;
    };

    QString businessName;
    QStringList businessLines;
    QString title;          // as stored; the heading prints it in capitals
    QString number;
    QList<InfoRow> info;
    QStringList columns;    // at most five: the table has five column widths
    QList<Row> rows;
    QList<Total> totals;
    QStringList notes;
    QString footer;         // "" for none

    // Two documents are the same document when title, number, rows and totals match and their info
    // blocks read the same (each pair as its label directly followed by its value). The heading,
    // columns, notes and footer are presentation and take no part.
    friend bool operator==(const ReceiptDocument& a, const ReceiptDocument& b);

    // The frame every document builder shares: the business heading and the footer of the settings
    // record (none when the store has none).
    //
    // The settings' business name trimmed, or "Velmora Inventory Manager" when that is empty or there
    // are no settings.
    static QString businessNameFor(const AppSettings* settings);
    // The settings' address, then phone, each trimmed and kept only when not empty; an address with
    // inner line breaks stays one line entry.
    static QStringList businessLinesFor(const AppSettings* settings);
    // The receipt footer exactly as stored; "" without settings.
    static QString footerFor(const AppSettings* settings);
    // A document with businessName, businessLines, title and number filled in, everything else empty.
    static ReceiptDocument framed(const AppSettings* settings, const QString& title, const QString& number);

    // Dates as documents show them, in the user's locale: the abbreviated date style (day, short month
    // name, year), with the short time style where a time is shown.
    static QString dateText(const QDate& date);
    static QString dateTimeText(const QDateTime& moment);
};

} // namespace vl
