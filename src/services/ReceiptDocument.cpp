#include "services/ReceiptDocument.h"

#include "models/Models.h"

#include <QLocale>
#include <QRegularExpression>

namespace vl {

namespace {

// The info block compares as one text per pair, so ("Date", "x") and ("Dat", "ex") read the same.
QStringList infoTexts(const QList<ReceiptDocument::InfoRow>& info) {
    QStringList texts;
    texts.reserve(info.size());
    for (const auto& row : info) texts << row.label + row.value;
    return texts;
}

// The locale's long date pattern without its weekday and with the short month name: "MMM d, yyyy" for
// American English, "d MMM yyyy" for British English. Locales keep their own order of day, month and year.
QString abbreviatedDatePattern(const QLocale& locale) {
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekdayBefore(QStringLiteral("dddd[,.\\s]*"));
    static const QRegularExpression weekdayAfter(QStringLiteral("[,.\\s]*dddd"));
    pattern.remove(weekdayBefore);
    pattern.remove(weekdayAfter);
    pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    pattern = pattern.trimmed();
    if (pattern.isEmpty()) pattern = locale.dateFormat(QLocale::ShortFormat);
    return pattern;
}

} // namespace

bool operator==(const ReceiptDocument& a, const ReceiptDocument& b) {
    return a.title == b.title && a.number == b.number && a.rows == b.rows && a.totals == b.totals &&
           infoTexts(a.info) == infoTexts(b.info);
}

QString ReceiptDocument::businessNameFor(const AppSettings* settings) {
    const QString name = settings ? settings->businessName().trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("Velmora Inventory Manager") : name;
}

QStringList ReceiptDocument::businessLinesFor(const AppSettings* settings) {
    QStringList lines;
    if (!settings) return lines;
    for (const QString& text : {settings->address().trimmed(), settings->phone().trimmed()})
        if (!text.isEmpty()) lines << text;
    return lines;
}

QString ReceiptDocument::footerFor(const AppSettings* settings) {
    return settings ? settings->receiptFooter() : QString();
}

ReceiptDocument ReceiptDocument::framed(const AppSettings* settings, const QString& title, const QString& number) {
    ReceiptDocument document;
    document.businessName = businessNameFor(settings);
    document.businessLines = businessLinesFor(settings);
    document.title = title;
    document.number = number;
    return document;
}

QString ReceiptDocument::dateText(const QDate& date) {
    const QLocale locale;
    return locale.toString(date, abbreviatedDatePattern(locale));
}

QString ReceiptDocument::dateTimeText(const QDateTime& moment) {
    const QLocale locale;
    const QDateTime local = moment.toLocalTime();
    return locale.toString(local.date(), abbreviatedDatePattern(locale)) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace vl
