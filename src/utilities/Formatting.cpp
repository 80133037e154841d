#include "utilities/Formatting.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>

namespace vl {

namespace {

// A non-negative decimal number as text: ASCII digits before and after the point.
struct DecimalText {
    std::string whole;
    std::string fraction;
};

// The shortest plain-notation text that reads back as the same double ("2.675", not 2.67499999…).
// Display rounding works on this text so that what the user typed is what gets rounded.
std::string shortestPlain(double magnitude) {
    char buffer[400]; // the longest plain form of any double (5e-324) has 326 characters
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

// Rounds a plain decimal text to `places` decimals, halves to even (a number formatter's rounding).
DecimalText roundHalfEven(const std::string& plain, std::size_t places) {
    const std::size_t point = plain.find('.');
    std::string whole = plain.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : plain.substr(point + 1);
    if (whole.empty()) whole.push_back('0');
    if (fraction.size() <= places) {
        fraction.append(places - fraction.size(), '0');
        return {whole, fraction};
    }

    std::string digits = whole + fraction.substr(0, places);
    const char next = fraction[places];
    const bool moreAfter = fraction.find_first_not_of('0', places + 1) != std::string::npos;
    const bool lastIsOdd = ((digits.back() - '0') % 2) == 1;
    if (next > '5' || (next == '5' && (moreAfter || lastIsOdd))) {
        std::size_t i = digits.size();
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
                if (i == 0) digits.insert(digits.begin(), '1');
            } else {
                ++digits[i];
                break;
            }
        }
    }
    const std::size_t wholeLength = digits.size() - places;
    return {digits.substr(0, wholeLength), digits.substr(wholeLength)};
}

// ASCII digits in the digits of `locale` (most locales use ASCII digits themselves).
QString localDigits(const std::string& ascii, const QLocale& locale) {
    const QString zero = locale.zeroDigit();
    if (zero == QLatin1String("0") || zero.isEmpty()) return QString::fromLatin1(ascii.data(), qsizetype(ascii.size()));
    const char32_t zeroPoint = zero.toUcs4().value(0, U'0');
    QString text;
    for (char c : ascii) {
        const char32_t point = zeroPoint + char32_t(c - '0');
        text += QString::fromUcs4(&point, 1);
    }
    return text;
}

// Spaces, tabs and the other space separators, but never a line break: those stay and make the text
// unreadable as an amount.
bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// Reads a whole text as one C-syntax floating-point number: optional sign, decimal digits with an optional
// point and exponent, or "0x" hexadecimal with a binary exponent. Nothing may be left over.
std::optional<double> readCNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    auto format = std::chars_format::general;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        format = std::chars_format::hex;
        text.remove_prefix(2);
    }
    // from_chars takes a minus of its own; a second sign is not a number.
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;

    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, format);
    // Out of range (beyond a double either way) is refused rather than read as infinity or zero.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    if (!std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

} // namespace

double roundToCents(double amount) { return std::round(amount * 100) / 100; }

QString Currency::format(double amount) {
    // Reports format tens of thousands of amounts at a time, so the digits are rounded and grouped in
    // place on the stack, with the same half-even rounding of the shortest text as roundHalfEven.
    const double magnitude = std::fabs(amount);
    QString text;
    if (!std::isfinite(magnitude)) {
        text = amount < 0 ? QStringLiteral("-") : QString();
        text += QChar(0x20B5);
        text += QLatin1String(std::isnan(magnitude) ? "nan" : "inf");
        return text;
    }
    char plain[400];   // the longest plain form of any double (5e-324) has 326 characters
    const char* end = std::to_chars(plain, plain + sizeof plain, magnitude, std::chars_format::fixed).ptr;
    const char* point = std::find(static_cast<const char*>(plain), end, '.');
    // The whole digits and the first two decimals, with a leading 0 for a carry to grow into.
    char digits[400];
    std::size_t n = 0;
    digits[n++] = '0';
    for (const char* c = plain; c < point; ++c) digits[n++] = *c;
    const char* fraction = point < end ? point + 1 : end;
    for (int i = 0; i < 2; ++i) digits[n++] = fraction + i < end ? fraction[i] : '0';
    if (fraction + 2 < end) {
        const char next = fraction[2];
        const bool moreAfter = std::find_if(fraction + 3, end, [](char c) { return c != '0'; }) != end;
        const bool lastIsOdd = ((digits[n - 1] - '0') % 2) == 1;
        if (next > '5' || (next == '5' && (moreAfter || lastIsOdd))) {
            std::size_t i = n;
            while (i > 0) {
                --i;
                if (digits[i] == '9') {
                    digits[i] = '0';
                } else {
                    ++digits[i];
                    break;
                }
            }
        }
    }
    // The spare leading 0 goes unless a carry reached it; the whole part keeps at least its "0".
    const std::size_t wholeEnd = n - 2;
    const std::size_t first = digits[0] == '0' ? 1 : 0;
    // Groups of three, as the Ghanaian English locale writes them: "1,234,567".
    char out[560];
    std::size_t m = 0;
    const std::size_t wholeLength = wholeEnd - first;
    for (std::size_t i = 0; i < wholeLength; ++i) {
        if (i != 0 && (wholeLength - i) % 3 == 0) out[m++] = ',';
        out[m++] = digits[first + i];
    }
    out[m++] = '.';
    out[m++] = digits[n - 2];
    out[m++] = digits[n - 1];
    // The sign is read off the unrounded amount: -0.004 is still a loss and shows as -₵0.00.
    text.reserve(qsizetype(m) + 2);
    if (amount < 0) text += u'-';
    text += QChar(0x20B5);
    text += QLatin1String(out, qsizetype(m));
    return text;
}

QString Currency::percentText(double fraction) {
    QLocale locale;
    const double percent = fraction * 100;
    if (!std::isfinite(percent)) return locale.toString(percent) + u'%';

    DecimalText rounded = roundHalfEven(shortestPlain(std::fabs(percent)), 2);
    while (!rounded.fraction.empty() && rounded.fraction.back() == '0') rounded.fraction.pop_back();
    // A rate that rounds to nothing reads as 0%, not -0%.
    const bool isZero = rounded.whole.find_first_not_of('0') == std::string::npos && rounded.fraction.empty();

    QString text = percent < 0 && !isZero ? locale.negativeSign() : QString();
    text += localDigits(rounded.whole, locale);
    if (!rounded.fraction.empty()) text += locale.decimalPoint() + localDigits(rounded.fraction, locale);
    text += u'%';
    return text;
}

QString Quantity::format(double quantity) {
    // Whole numbers inside the 64-bit range print as integers; a whole number beyond it would not convert,
    // so it takes the plain three-decimal path below, which prints the same digits.
    constexpr double twoTo63 = 9223372036854775808.0;
    if (std::isfinite(quantity) && std::trunc(quantity) == quantity && quantity >= -twoTo63 && quantity < twoTo63)
        return QString::number(static_cast<qint64>(quantity));

    char buffer[400]; // -DBL_MAX with three decimals has 314 characters
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, quantity, std::chars_format::fixed, 3);
    std::string text(buffer, result.ptr);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString Fixed::twoDecimals(double value) {
    char buffer[400];   // room for the fixed form of any double
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value + 0.0, std::chars_format::fixed, 2);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

std::optional<double> Money::parse(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    QString rest = text.mid(begin, end - begin);

    // "GH₵" before "₵", so that no stray "GH" is left behind.
    for (const char16_t* mark : {u"GH\u20B5", u"GHS", u"\u20B5", u",", u" "})
        rest.remove(QString::fromUtf16(mark), Qt::CaseSensitive);
    if (rest.isEmpty()) return std::nullopt;

    const QByteArray utf8 = rest.toUtf8();
    return readCNumber(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

} // namespace vl
