#pragma once
// The text engine of the PDF documents (receipts, purchase orders, reports): the bundled DejaVu Sans,
// text measured and laid out at the writer's own resolution, and pages that are laid out in full
// before the first one is painted, so a footer can carry the final page count.
//
// Coordinates are points with the origin at the top left of the page and y growing downwards.
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRawFont>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPaintDevice;
class QPdfWriter;
class QTextLayout;

namespace vl::PdfText {

// The family of the shipped DejaVu Sans, registered once per process.
QString fontFamily();
// DejaVu Sans of the size, regular or bold, with its metrics taken on the device.
QFont font(double points, bool bold, QPaintDevice* device);

// A text of one line set from the font's own glyphs and advances, kerning included, with no shaping
// engine: for texts whose every character the font has and none of which needs shaping.
struct Run {
    QRawFont font;
    std::vector<quint32> glyphs;
    std::vector<QPointF> positions;   // device pixels from the start of the line on its baseline
    double width = 0;                 // points
};

// One laid-out text, ready to draw.
struct Block {
    std::shared_ptr<QTextLayout> layout;   // text of more than one line
    QString line;                          // or a text set on one line, drawn in font
    std::optional<Run> run;                // the line's glyphs, when it needs no shaping
    QFont font;
    QColor color;
    double x = 0, y = 0;                   // the top left of its box
    double offset = 0;                     // from x to the start of the single line (its alignment)
    double ascent = 0;                     // of the single line's font
    bool isEmpty() const { return !layout && line.isEmpty(); }
};

struct Rule {
    double x1 = 0, x2 = 0, y = 0;
    double width = 0.5;
    QColor color;
};

struct Page {
    std::vector<Block> texts;
    std::vector<Rule> rules;
};

class Engine {
public:
    explicit Engine(QPaintDevice* device);

    // Device pixels per point.
    double unit() const { return unit_; }
    // The width of the text set on one line, in points.
    double width(const QString& text, const QFont& font) const;
    // The text's glyphs on one line when it needs no shaping (see Run), else nothing.
    std::optional<Run> run(const QString& text, const QFont& font) const;
    // The font's ascent plus descent, in points.
    double lineHeight(const QFont& font) const;

    // Lays the text out in a box width points wide: wrapped at word boundaries (a word longer than the
    // box breaks anywhere), or set on one line. Lines below maxHeight are cut. Returns the block (placed
    // at 0, 0) and the height of its lines in points, rounded up to whole points. knownWidth is the
    // text's one-line width when the caller measured it already.
    std::pair<Block, double> layout(const QString& text, const QFont& font, const QColor& color, Qt::Alignment align,
                                    double width, bool wrap = true, double maxHeight = 1e9,
                                    std::optional<double> knownWidth = std::nullopt) const;

private:
    const QRawFont& rawFont(const QFont& font) const;

    QPaintDevice* device_;
    double unit_;
    // The raw form of each font asked for; a document uses a handful.
    mutable std::vector<std::pair<QFont, QRawFont>> rawFonts_;
};

// Paints the pages in order, starting a new page of the writer before each but the first; neighbouring
// runs of one font and colour go to the writer as one. False when the painter could not start or the
// writer could not add a page.
bool paint(QPdfWriter& writer, const std::vector<Page>& pages, double unit);

} // namespace vl::PdfText
