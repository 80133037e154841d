#include "services/PdfText.h"

#include <QFontDatabase>
#include <QFontMetricsF>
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

double Engine::width(const QString& text, const QFont& font) const {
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
        const double textWidth = knownWidth ? *knownWidth : this->width(text, font);
        if (!wrap || textWidth <= width) {
            const QFontMetricsF metrics(font, device_);
            const double height = (metrics.ascent() + metrics.descent() + std::max(0.0, metrics.leading())) / unit_;
            if (height > maxHeight) return {block, 0};
            block.line = text;
            block.ascent = metrics.ascent() / unit_;
            if (align & Qt::AlignRight) block.offset = width - textWidth;
            else if (align & Qt::AlignHCenter) block.offset = (width - textWidth) / 2;
            return {block, roundedUp(height)};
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
        for (const Block& block : pages[i].texts) {
            painter.setPen(block.color);
            if (block.layout) {
                block.layout->draw(&painter, QPointF(block.x * unit, block.y * unit));
            } else if (!block.line.isEmpty()) {
                painter.setFont(block.font);
                painter.drawText(QPointF((block.x + block.offset) * unit, (block.y + block.ascent) * unit), block.line);
            }
        }
    }
    return painter.end();
}

} // namespace vl::PdfText
