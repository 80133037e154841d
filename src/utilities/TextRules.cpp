#include "utilities/TextRules.h"

#include <algorithm>

#include <QChar>
#include <QList>
#include <QTextBoundaryFinder>

namespace vl::TextRules {

QString trimmed(const QString& text) { return text.trimmed(); }

int characterCount(const QString& text) {
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

bool isAlphanumeric(char32_t codePoint) {
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

bool isNumber(char32_t codePoint) { return QChar::isNumber(codePoint); }

bool isAlphanumericOr(const QString& text, QStringView extras) {
    // toUcs4 turns an unpaired surrogate into U+FFFD, which is neither, so broken text is refused.
    const QList<uint> codePoints = text.toUcs4();
    for (uint cp : codePoints) {
        const auto c = char32_t(cp);
        if (isAlphanumeric(c)) continue;
        if (c < 0x80 && extras.contains(QChar(char16_t(c)))) continue;
        return false;
    }
    return true;
}

CaseInsensitiveNeedle::CaseInsensitiveNeedle(const QString& needle) : needle_(needle), folded_(needle.toCaseFolded()) {
    // Folding maps each code point to one (the simple folding the case-insensitive search uses), so
    // the folded needle lines up with the needle unit by unit; a needle that folds to ASCII (the
    // Kelvin sign folds to "k") can only match ASCII units of a text.
    ascii_ = std::all_of(folded_.cbegin(), folded_.cend(), [](QChar c) { return c.unicode() < 0x80; }) &&
             folded_.size() == needle_.size();
}

bool CaseInsensitiveNeedle::foundIn(QStringView text) const {
    if (!ascii_) return text.contains(needle_, Qt::CaseInsensitive);
    const qsizetype n = text.size(), m = folded_.size();
    if (m == 0) return true;
    const char16_t* t = text.utf16();
    const char16_t* f = reinterpret_cast<const char16_t*>(folded_.utf16());
    for (qsizetype i = 0; i < n; ++i)
        if (t[i] >= 0x80) return text.contains(needle_, Qt::CaseInsensitive);
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (qsizetype i = 0; i + m <= n; ++i) {
        qsizetype j = 0;
        while (j < m && lower(t[i + j]) == f[j]) ++j;
        if (j == m) return true;
    }
    return false;
}

QStringList graphemes(const QString& text) {
    QStringList parts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype last = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype at = finder.position();
        if (at > last) parts << text.mid(last, at - last);
        last = at;
    }
    return parts;
}

} // namespace vl::TextRules
