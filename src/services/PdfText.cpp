#include "services/PdfText.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <cmath>

// Resources live in the core library; registering them is idempotent.
static void registerVelmoraResources() { Q_INIT_RESOURCE(resources); }

namespace vl::PdfText {

namespace {

// A height in points rounded up, forgiving the last bit of the fixed-point arithmetic of the layout.
double roundedUp(double points) { return std::ceil(points - 1e-9); }

QString withLineSeparators(QString text) {
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(u'\r', QChar::LineSeparator);
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}

bool hasLineBreak(const QString& text) {
    for (QChar c : text)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) return true;
    return false;
}

// Characters of scripts that are set one glyph after another: Latin (with the open vowels of Twi and
// Ewe), Greek and Cyrillic letters, punctuation, currency signs and symbols. Marks, joiners, direction
// marks, soft hyphens and the scripts that shaping rearranges or joins go through the shaping engine.
bool setWithoutShaping(char16_t c) {
    if (c >= 0x20 && c < 0x7F) return true;
    if (c >= 0xA0 && c < 0x300) return c != 0xAD;
    if (c >= 0x370 && c < 0x530) return !(c >= 0x483 && c < 0x48A);   // Cyrillic combining marks
    if (c >= 0x1E00 && c < 0x1F00) return true;
    if (c >= 0x2010 && c < 0x2028) return true;
    if (c >= 0x2030 && c < 0x205F) return true;
    if (c >= 0x20A0 && c < 0x20D0) return true;
    return c >= 0x2100 && c < 0x2300;
}

// Where a line may end after the character: spaces (they hang past the edge), a hyphen not before a
// digit, an en dash. The layout engine's full rules differ only in texts a report rarely holds.
bool breaksAfter(const QString& text, qsizetype i) {
    const char16_t c = text[i].unicode();
    if (c == u' ' || c == 0x2013) return true;
    return c == u'-' && i > 0 && i + 1 < text.size() && !text[i + 1].isDigit();
}

// Sets a run over lines lineWidth device pixels wide, each lineHeight apart, the first baseline at 0: a
// line ends at its last break that fits, and a word wider than a line breaks where it must. Lines
// past limit are dropped, and so are the spaces that end a line. Returns the number of lines kept.
int wrapRun(Run& run, const QString& text, double unit, double lineWidth, double lineHeight, double limit,
            Qt::Alignment align) {
    const size_t n = run.glyphs.size();
    std::vector<double> advance(n);
    for (size_t i = 0; i < n; ++i)
        advance[i] = (i + 1 < n ? run.positions[i + 1].x() : run.width * unit) - run.positions[i].x();
    std::vector<quint32> glyphs;
    std::vector<QPointF> positions;
    glyphs.reserve(n);
    positions.reserve(n);
    int lines = 0;
    size_t start = 0;
    while (start < n && (lines + 1) * lineHeight <= limit) {
        size_t end = n;          // the line holds start..end-1 and the next starts at end
        size_t breakAt = start;  // after the last break met so far
        double x = 0;
        for (size_t j = start; j < n; ++j) {
            if (text[qsizetype(j)] != u' ' && x + advance[j] > lineWidth && j > start) {
                end = breakAt > start ? breakAt : j;
                break;
            }
            x += advance[j];
            if (breaksAfter(text, qsizetype(j))) breakAt = j + 1;
        }
        size_t last = end;   // spaces ending the line are not drawn
        while (last > start && text[qsizetype(last - 1)] == u' ') --last;
        double used = 0;
        for (size_t j = start; j < last; ++j) used += advance[j];
        double offset = 0;
        if (align & Qt::AlignRight) offset = lineWidth - used;
        else if (align & Qt::AlignHCenter) offset = (lineWidth - used) / 2;
        double gx = offset;
        for (size_t j = start; j < last; ++j) {
            glyphs.push_back(run.glyphs[j]);
            positions.emplace_back(gx, lines * lineHeight);
            gx += advance[j];
        }
        ++lines;
        start = end;
    }
    run.glyphs = std::move(glyphs);
    run.positions = std::move(positions);
    return lines;
}

} // namespace

QString fontFamily() {
    static const QString family = [] {
        registerVelmoraResources();
        QString name;
        for (const char* file : {":/fonts/DejaVuSans.ttf", ":/fonts/DejaVuSans-Bold.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
            const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
            if (name.isEmpty() && !families.isEmpty()) name = families.first();
        }
        return name.isEmpty() ? QStringLiteral("DejaVu Sans") : name;
    }();
    return family;
}

QFont font(double points, bool bold, QPaintDevice* device) {
    QFont f(fontFamily());
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferOutline);
    return QFont(f, device);
}

Engine::Engine(QPaintDevice* device) : device_(device), unit_(device->logicalDpiY() / 72.0) {}

const QRawFont& Engine::rawFont(const QFont& font) const {
    for (const auto& [known, raw] : rawFonts_)
        if (known == font) return raw;
    return rawFonts_.emplace_back(font, QRawFont::fromFont(font)).second;
}

std::optional<Run> Engine::run(const QString& text, const QFont& font) const {
    if (text.isEmpty() || text.size() > 4096) return std::nullopt;
    for (QChar c : text)
        if (!setWithoutShaping(c.unicode())) return std::nullopt;
    const QRawFont& raw = rawFont(font);
    if (!raw.isValid()) return std::nullopt;
    Run r;
    r.font = raw;
    int count = int(text.size());
    r.glyphs.resize(size_t(count));
    if (!raw.glyphIndexesForChars(text.constData(), count, r.glyphs.data(), &count) || count != int(text.size()))
        return std::nullopt;
    for (quint32 g : r.glyphs)
        if (g == 0) return std::nullopt;   // a character the font lacks: another font stands in for it
    std::vector<QPointF> advances(static_cast<size_t>(count));
    if (!raw.advancesForGlyphIndexes(r.glyphs.data(), advances.data(), count,
                                     QRawFont::UseDesignMetrics | QRawFont::KernedAdvances))
        return std::nullopt;
    r.positions.resize(size_t(count));
    double x = 0;
    for (size_t i = 0; i < size_t(count); ++i) {
        r.positions[i] = QPointF(x, 0);
        x += advances[i].x();
    }
    r.width = x / unit_;
    return r;
}

double Engine::width(const QString& text, const QFont& font) const {
    if (const auto r = run(text, font)) return r->width;
    return QFontMetricsF(font, device_).horizontalAdvance(text) / unit_;
}

double Engine::lineHeight(const QFont& font) const {
    const QFontMetricsF metrics(font, device_);
    return (metrics.ascent() + metrics.descent()) / unit_;
}

std::pair<Block, double> Engine::layout(const QString& text, const QFont& font, const QColor& color, Qt::Alignment align,
                                        double width, bool wrap, double maxHeight, std::optional<double> knownWidth) const {
    Block block;
    block.font = font;
    block.color = color;
    if (text.isEmpty()) return {block, 0};

    // A text that fits its box on one line, the common case of a table cell, needs no layout engine:
    // it is drawn as one run with the line height a layout would give it.
    if (!hasLineBreak(text)) {
        std::optional<Run> run;
        if (!knownWidth) run = this->run(text, font);
        const double textWidth = knownWidth ? *knownWidth : run ? run->width : this->width(text, font);
        if (!wrap || textWidth <= width) {
            const QFontMetricsF metrics(font, device_);
            const double height = (metrics.ascent() + metrics.descent() + std::max(0.0, metrics.leading())) / unit_;
            if (height > maxHeight) return {block, 0};
            block.line = text;
            block.run = knownWidth ? this->run(text, font) : std::move(run);
            block.ascent = metrics.ascent() / unit_;
            if (align & Qt::AlignRight) block.offset = width - textWidth;
            else if (align & Qt::AlignHCenter) block.offset = (width - textWidth) / 2;
            return {block, roundedUp(height)};
        }
    }

    if (wrap && !hasLineBreak(text)) {
        std::optional<Run> run = this->run(text, font);
        if (run) {
            const QFontMetricsF metrics(font, device_);
            const double line = metrics.ascent() + metrics.descent() + std::max(0.0, metrics.leading());
            const int lines = wrapRun(*run, text, unit_, width * unit_, line, maxHeight * unit_ + 1e-6, align);
            block.line = text;
            block.run = std::move(run);
            block.ascent = metrics.ascent() / unit_;
            return {block, roundedUp(lines * line / unit_)};
        }
    }

    auto layout = std::make_shared<QTextLayout>(withLineSeparators(text), font, device_);
    QTextOption option(align);
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    const double lineWidth = width * unit_;
    const double limit = maxHeight * unit_;
    double height = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, height));
        if (height + line.height() > limit + 1e-6) {
            // The box ends here: this line and the rest of the text are not shown.
            line.setNumColumns(0);
            break;
        }
        height += line.height();
    }
    layout->endLayout();
    block.layout = std::move(layout);
    return {block, roundedUp(height / unit_)};
}

namespace {

// Neighbouring runs of one font and colour, gathered into one glyph run: the writer's cost is mostly
// per text it is handed, and a table page holds thousands of short ones.
class RunBatch {
public:
    void add(QPainter& painter, const Block& block, QPointF origin) {
        const Run& run = *block.run;
        if (!glyphs_.empty() && (run.font != font_ || block.color != color_)) flush(painter);
        font_ = run.font;
        color_ = block.color;
        for (size_t i = 0; i < run.glyphs.size(); ++i) {
            glyphs_.push_back(run.glyphs[i]);
            positions_.push_back(origin + run.positions[i]);
        }
    }
    void flush(QPainter& painter) {
        if (glyphs_.empty()) return;
        QGlyphRun glyphs;
        glyphs.setRawFont(font_);
        glyphs.setGlyphIndexes(QList<quint32>(glyphs_.begin(), glyphs_.end()));
        glyphs.setPositions(QList<QPointF>(positions_.begin(), positions_.end()));
        painter.setPen(color_);
        painter.drawGlyphRun(QPointF(0, 0), glyphs);
        glyphs_.clear();
        positions_.clear();
    }

private:
    QRawFont font_;
    QColor color_;
    std::vector<quint32> glyphs_;
    std::vector<QPointF> positions_;
};

} // namespace

bool paint(QPdfWriter& writer, const std::vector<Page>& pages, double unit) {
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0 && !writer.newPage()) {
            painter.end();
            return false;
        }
        for (const Rule& rule : pages[i].rules) {
            QPen pen(rule.color);
            pen.setWidthF(rule.width * unit);
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            painter.drawLine(QPointF(rule.x1 * unit, rule.y * unit), QPointF(rule.x2 * unit, rule.y * unit));
        }
        RunBatch batch;
        for (const Block& block : pages[i].texts) {
            if (block.run) {
                batch.add(painter, block, QPointF((block.x + block.offset) * unit, (block.y + block.ascent) * unit));
                continue;
            }
            batch.flush(painter);
            painter.setPen(block.color);
            if (block.layout) {
                block.layout->draw(&painter, QPointF(block.x * unit, block.y * unit));
            } else if (!block.line.isEmpty()) {
                painter.setFont(block.font);
                painter.drawText(QPointF((block.x + block.offset) * unit, (block.y + block.ascent) * unit), block.line);
            }
        }
        batch.flush(painter);
    }
    return painter.end();
}

} // namespace vl::PdfText
