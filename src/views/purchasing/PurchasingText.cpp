/*
 * Reads typed quantities into numbers and writes dates and times as display text. Quantities are
 * read the same way in every locale, while dates follow the default locale and are shown in local
 * time. Text that is no plain number gives no value, and an invalid date gives an empty string.
 */
#include "views/purchasing/PurchasingText.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace vl::PurchasingText {

std::optional<double> quantity(const QString& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (from < to && blank(text[from])) ++from;
    while (to > from && blank(text[to - 1])) --to;
    QString rest = text.mid(from, to - from);
    // Commas are dropped wherever they stand, so "1,250.5" reads as 1250.5 and "1,5" as 15.
    rest.remove(u',');
    // Only plain decimal spellings: the locale-free reader would also take "nan" and "inf".
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (rest.isEmpty() || !plain.match(rest).hasMatch()) return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(rest, &ok);
    // Refuses "1e999", which fits the pattern but is too large for a double.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString trimmed(const QString& text) { return text.trimmed(); }

namespace {

// Shortens the locale's long format: "dddd, MMMM d, yyyy" becomes "MMM d, yyyy".
QString abbreviatedDateFormat() {
    QString format = QLocale().dateFormat(QLocale::LongFormat);
    format.remove(QStringLiteral("dddd, ")).remove(QStringLiteral("dddd "));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format;
}

} // namespace

QString dateText(const QDateTime& at) {
    if (!at.isValid()) return {};
    static const QString format = abbreviatedDateFormat();
    return QLocale().toString(at.toLocalTime().date(), format);
}

QString dateTimeText(const QDateTime& at) {
    if (!at.isValid()) return {};
    QString time = QLocale().timeFormat(QLocale::ShortFormat);
    time.remove(QStringLiteral(":ss"));
    return dateText(at) + QStringLiteral(", ") + QLocale().toString(at.toLocalTime().time(), time);
}

} // namespace vl::PurchasingText
