// The prepared case-insensitive search answers exactly as QString::contains ignoring case, for ASCII
// texts (its quick way) and for texts and needles whose case folding is not plain ASCII.
#include "utilities/TextRules.h"

#include <gtest/gtest.h>

#include <QStringList>

using vl::TextRules::CaseInsensitiveNeedle;

TEST(CaseInsensitiveNeedle, AnswersAsContainsIgnoringCase) {
    const QStringList texts{
        "", "S-20261221-0001", "Kwame Asante", "KENTE SHIRT (L)", "ks-l", "mug", "Mi", "ama@EXAMPLE.com",
        "Straße", "STRASSE", "İstanbul", "istanbul", "ΣΟΦΊΑ", "σοφία", "ς", "\u212Aelvin", "kelvin", "ſun", "sun",
        "Café", "CAFÉ", "ﬁsh", "fish", "\U0001F600 smile", "a\u0301", "Zz",
    };
    const QStringList needles{
        "m", "mi", "s-2026", "KENTE", "shirt (l", "asante", "example", "ß", "ss", "strasse", "i", "i̇", "ist",
        "σ", "ς", "Σοφ", "\u212A", "k", "kel", "ſ", "s", "sun", "é", "café", "ﬁ", "fi", "\U0001F600", "\u0301",
        "zz", "longer than any of the texts here", "-", " ",
    };
    for (const QString& needle : needles) {
        const CaseInsensitiveNeedle prepared(needle);
        for (const QString& text : texts)
            EXPECT_EQ(prepared.foundIn(text), text.contains(needle, Qt::CaseInsensitive))
                << "needle \"" << needle.toStdString() << "\" in \"" << text.toStdString() << '"';
    }
}
