#pragma once
// How typed text is measured and checked: what a person sees as one character (a grapheme cluster,
// so "é" written as e + accent and a flag emoji each count once), and which code points count as
// letters, marks and numbers of any script.
#include <QString>
#include <QStringList>

namespace vl::TextRules {

// Trims white space and line breaks at both ends (typed names, usernames, PINs and notes).
QString trimmed(const QString& text);

// The number of user-perceived characters (extended grapheme clusters).
int characterCount(const QString& text);

// The text cut into its user-perceived characters, so an accent or an emoji is one piece.
QStringList graphemes(const QString& text);

// Whether the code point is a Unicode letter, mark or number (general categories L*, M*, N*).
bool isAlphanumeric(char32_t codePoint);

// Whether the code point counts as a number in Unicode (general categories Nd, Nl, No).
bool isNumber(char32_t codePoint);

// Every code point of the text is a letter, mark or number, or one of the extra code points given.
bool isAlphanumericOr(const QString& text, QStringView extras);

// A search text prepared once for a search over many texts: foundIn(text) is exactly
// text.contains(needle, Qt::CaseInsensitive), but a text of ASCII alone is compared unit by unit
// against the needle's case folding instead of folding every character of it on every search.
class CaseInsensitiveNeedle {
public:
    explicit CaseInsensitiveNeedle(const QString& needle);
    bool foundIn(QStringView text) const;
    const QString& text() const { return needle_; }

private:
    QString needle_;
    QString folded_;      // the needle's case folding
    bool ascii_ = false;  // the folding is ASCII alone
};

} // namespace vl::TextRules
