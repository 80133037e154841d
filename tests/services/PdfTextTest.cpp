// The PDF text engine's one-line runs: which texts are set from the font's glyphs without shaping, and
// that a run measures what the shaping engine measures, so a right-aligned cell ends where its column does.
#include "services/PdfText.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontMetricsF>
#include <QPdfWriter>

using namespace vl;

TEST(PdfTextRuns, SetSimpleTextsFromGlyphsAndLeaveTheRestToShaping) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    QPdfWriter writer(&buffer);
    const PdfText::Engine engine(&writer);
    const QFont body = PdfText::font(9, false, &writer);
    const QFont bold = PdfText::font(9, true, &writer);

    struct Case {
        QString text;
        bool run;
    };
    const std::vector<Case> cases{
        {"Item 0001", true},
        {"₵1,540.00", true},
        {"Kɔkɔɔ Garí – 2×5 kg · 25%", true},
        {"Ɛkuɔ ŋ ʋ", true},
        {"Crème brûlée (archived)", true},
        {"Молоко 1 л", true},
        {"e\u0301", false},                  // a combining accent is placed by shaping
        {"Soft\u00ADhyphen", false},
        {"مرحبا", false},                      // joined letters
        {"नमस्ते", false},
        {"Rice 米", false},                    // a character the font lacks, drawn by another font
        {"😀", false},
        {"", false},
    };
    for (const QFont& font : {body, bold})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text.toStdString());
            const auto run = engine.run(c.text, font);
            EXPECT_EQ(run.has_value(), c.run);
            if (!run) continue;
            EXPECT_EQ(run->glyphs.size(), size_t(c.text.size()));
            EXPECT_NEAR(run->width, QFontMetricsF(font, &writer).horizontalAdvance(c.text) / engine.unit(), 1e-6);
            EXPECT_NEAR(engine.width(c.text, font), run->width, 1e-9);
        }
}
