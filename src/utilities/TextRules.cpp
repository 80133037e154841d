#include "utilities/TextRules.h"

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

} // namespace vl::TextRules
