// The PDF text engine's one-line runs: which texts are set from the font's glyphs without shaping, and
// that a run measures what the shaping engine measures, so a right-aligned cell ends where its column does.
#include "services/PdfText.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontMetricsF>
#include <QPdfWriter>
#include <QTextLayout>

#include <cmath>

using namespace vl;

// Tries each text in the regular and the bold font. An empty result from run means the text is
// left to shaping.
TEST(PdfTextRuns, SetSimpleTextsFromGlyphsAndLeaveTheRestToShaping) {
    // Bytes, buffer and writer are declared in this order so that each outlives the one that uses
    // it. The written bytes are not looked at; the writer is there as the device the fonts are
    // measured for.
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
            // The line above has already judged a missing run, and there is nothing to measure in
            // one.
            if (!run) continue;
            // One glyph for each UTF-16 unit, which the wrapping test below relies on to pair
            // glyphs with characters.
            EXPECT_EQ(run->glyphs.size(), size_t(c.text.size()));
            // The metrics answer in the writer's device units, so they are divided by the engine's
            // unit before comparing.
            EXPECT_NEAR(run->width, QFontMetricsF(font, &writer).horizontalAdvance(c.text) / engine.unit(), 1e-6);
            EXPECT_NEAR(engine.width(c.text, font), run->width, 1e-9);
        }
}

// Lays out each text twice, with QTextLayout for the expected lines and with the engine for the
// actual ones, then rebuilds the engine's lines from glyph positions and compares text, height and
// alignment.
TEST(PdfTextRuns, WrapWhereTheLayoutEngineWrapsAndAlignEachLine) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    QPdfWriter writer(&buffer);
    const PdfText::Engine engine(&writer);
    const QFont font = PdfText::font(9, false, &writer);
    const double unit = engine.unit();

    // The lines the layout engine makes of a text, each without the spaces that end it, and their height.
    auto engineLines = [&](const QString& text, double width, double& height) {
        QTextLayout layout(text, font, &writer);
        QTextOption option;
        // Breaks between words where it can, and inside a word only when the word alone is wider
        // than the line.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList lines;
        height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Has to come before the height is read, as it adds the font's leading to it.
            line.setLeadingIncluded(true);
            line.setLineWidth(width * unit);
            height += line.height();
            QString part = text.mid(line.textStart(), line.textLength());
            while (part.endsWith(u' ')) part.chop(1);
            lines << part;
        }
        layout.endLayout();
        // Rounds up to a whole unit. The small subtraction absorbs floating-point error, so
        // 24.0000000001 stays 24 and does not become 25.
        height = std::ceil(height / unit - 1e-9);
        return lines;
    };

    struct Case {
        QString text;
        double width;
    };
    const std::vector<Case> cases{
        {"A long stock keeping unit that wraps inside its narrowed column", 120},
        {"Asanteman Instant Coffee 6 x 330ml", 60},
        {"Supercalifragilisticexpialidocious", 40},   // one word wider than the line
        {"Rice 50kg Supercalifragilisticexpialidocious", 50},
        {"Multi-purpose cleaner 500ml", 45},
        {"Two  spaces   between words", 30},
        {"₵1,540.00 ₵2,000.00", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        double expectedHeight = 0;
        const QStringList expected = engineLines(c.text, c.width, expectedHeight);
        // A case that fits on one line would prove nothing about wrapping.
        ASSERT_GT(expected.size(), 1);
        // Which character each glyph draws.
        QHash<quint32, QChar> charOf;
        const auto whole = engine.run(c.text, font);
        ASSERT_TRUE(whole.has_value());
        // Works backwards from glyph to character, which needs different characters of a text to
        // have different glyphs; for a shared glyph the later character would replace the earlier.
        for (qsizetype i = 0; i < c.text.size(); ++i) charOf.insert(whole->glyphs[size_t(i)], c.text[i]);

        for (Qt::Alignment align : {Qt::AlignLeft, Qt::AlignRight}) {
            const auto [block, height] = engine.layout(c.text, font, Qt::black, align, c.width);
            ASSERT_TRUE(block.run.has_value());
            // A line's glyphs share a baseline.
            QStringList lines;
            std::vector<double> lineStart, lineEnd;
            // No baseline is expected at -1, so the first glyph always opens a line.
            double y = -1;
            for (size_t i = 0; i < block.run->glyphs.size(); ++i) {
                const QPointF p = block.run->positions[i];
                // The exact comparison is meant: a new y is the only sign of a new line.
                if (p.y() != y) {
                    lines << QString();
                    lineStart.push_back(p.x() / unit);
                    y = p.y();
                }
                lines.last() += charOf.value(block.run->glyphs[i]);
                lineEnd.resize(size_t(lines.size()));
                // Overwritten by each glyph, so it ends as the x where the line's last glyph
                // starts, not where that glyph ends.
                lineEnd.back() = p.x() / unit;
            }
            EXPECT_EQ(lines, expected);
            EXPECT_EQ(height, expectedHeight);
            for (size_t k = 0; k < lineStart.size(); ++k) {
                EXPECT_LE(lineEnd[k], c.width);
                if (align == Qt::AlignLeft) {
                    EXPECT_EQ(lineStart[k], 0);
                } else {
                    // Each wrapped line is narrower than the column, so right alignment has to
                    // leave a gap before it.
                    EXPECT_GT(lineStart[k], 0) << "line " << k << " moved to the right edge";
                }
            }
        }
    }
}
