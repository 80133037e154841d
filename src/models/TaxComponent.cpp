/*
 * Turns a list of named tax rates into one string and back, as name|rate entries joined by
 * semicolons. Encoding replaces the two separators inside names, so that decoding can split on
 * them without escapes. Decoding skips malformed entries and keeps the rest. Numbers are written
 * in the shortest form that reads back as the same double, whatever the locale.
 */
#include "models/TaxComponent.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <string>

namespace vl {

namespace {

QString toChars(double v, std::chars_format fmt) {
    // The largest double needs 309 digits and a sign in fixed form, and rateText sends tiny values
    // to scientific form, so the result fits.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, fmt);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

// The whole text is a decimal floating-point number: [+-] digits [. digits] [e [+-] digits], with at
// least one digit before the exponent. No spaces, no decimal comma, no hexadecimal, no inf or nan.
bool isDecimalNumber(const QString& t) {
    qsizetype i = 0;
    const qsizetype n = t.size();
    auto isDigit = [&](qsizetype k) { return k < n && t[k] >= u'0' && t[k] <= u'9'; };
    if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
    // Counts digits on both sides of the point: "5." and ".5" pass, a lone "." does not.
    qsizetype digits = 0;
    while (isDigit(i)) { ++i; ++digits; }
    if (i < n && t[i] == u'.') {
        ++i;
        while (isDigit(i)) { ++i; ++digits; }
    }
    if (digits == 0) return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
        if (!isDigit(i)) return false;
        while (isDigit(i)) ++i;
    }
    return i == n;
}

std::optional<double> readRate(const QString& t) {
    if (!isDecimalNumber(t)) return std::nullopt;
    std::string s = t.toStdString();
    // from_chars takes no leading plus sign.
    const char* first = s.data();
    if (*first == '+') ++first;
    double v = 0;
    const auto res = std::from_chars(first, s.data() + s.size(), v, std::chars_format::general);
    // Text such as "1e999" passes the syntax check but is out of range for a double, and is
    // rejected here.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace

QString TaxComponent::rateText(double rate) {
    // Also catches negative zero, which would otherwise keep its sign.
    if (rate == 0) return QStringLiteral("0.0");
    // So 0.00005 becomes "5e-05", while 8 becomes "8.0" below.
    if (std::fabs(rate) < 0.0001) return toChars(rate, std::chars_format::scientific);
    QString t = toChars(rate, std::chars_format::fixed);
    if (!t.contains(u'.') && std::isfinite(rate)) t += QStringLiteral(".0");
    return t;
}

QString TaxComponent::encode(const std::vector<TaxComponent>& components) {
    QStringList entries;
    entries.reserve(qsizetype(components.size()));
    for (const TaxComponent& c : components) {
        QString safe = c.name;
        // A name "A|B;C" is stored as "A/B,C" and comes back that way.
        safe.replace(u'|', u'/');
        safe.replace(u';', u',');
        entries << safe + u'|' + rateText(c.rate);
    }
    return entries.join(u';');
}

std::vector<TaxComponent> TaxComponent::decode(const QString& text) {
    std::vector<TaxComponent> out;
    const QStringList pieces = text.split(u';', Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        const QStringList parts = piece.split(u'|');
        if (parts.size() != 2) continue;
        const auto rate = readRate(parts[1]);
        if (!rate) continue;
        out.push_back({parts[0], *rate});
    }
    return out;
}

} // namespace vl
