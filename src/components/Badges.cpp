/*
 * Draws a text centred on a filled capsule and sizes the widget to fit that text. The base class
 * does the measuring and painting, while the derived badges choose text and colours, the fill
 * being a faint version of one colour. Text and font stay in QLabel, and the two colours are kept
 * here for the painter.
 */
#include "components/Badges.h"

#include "components/Style.h"

#include <QPainter>
#include <QPainterPath>

namespace vl {

namespace {
constexpr int kPadX = 6;
constexpr int kPadY = 2;
} // namespace

Badge::Badge(const QString& text, const QColor& textColor, const QColor& fill, QWidget* parent)
    : QLabel(parent), textColor_(textColor), fill_(fill) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(Style::font(Style::TextStyle::caption2, QFont::DemiBold));
    setAlignment(Qt::AlignCenter);
    // With a fixed policy a layout keeps the badge at its sizeHint(), so the capsule does not
    // stretch across a wide cell.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Badge::setColors(const QColor& textColor, const QColor& fill) {
    textColor_ = textColor;
    fill_ = fill;
    // Colours do not affect the size, so a repaint is enough.
    update();
}

QSize Badge::sizeHint() const {
    const QFontMetrics fm(font());
    // A text 50 pixels wide in a font 14 high gives 62 by 18.
    return {fm.horizontalAdvance(text()) + 2 * kPadX, fm.height() + 2 * kPadY};
}

void Badge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the smoothed edge inside the widget. At 62 by 18 the capsule is
    // 61 by 17, and a radius of half its height, 8.5, makes the ends full half circles.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(capsule, fill_);
    p.setPen(textColor_);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

namespace {

struct StockLook {
    const char* text;
    Style::Color color;
};

StockLook stockLook(StockStatus s) {
    switch (s) {
    case StockStatus::ok: return {"In Stock", Style::Color::green};
    case StockStatus::low: return {"Low Stock", Style::Color::orange};
    case StockStatus::out: return {"Out of Stock", Style::Color::red};
    }
    // Reached for a value outside the enum, which is then shown as in stock.
    return {"In Stock", Style::Color::green};
}

} // namespace

StockBadge::StockBadge(StockStatus status, QWidget* parent) : Badge({}, {}, {}, parent), status_(status) {
    setObjectName(QStringLiteral("stockBadge"));
    setStatus(status);
}

void StockBadge::setStatus(StockStatus status) {
    status_ = status;
    const StockLook look = stockLook(status);
    setText(QString::fromLatin1(look.text));
    const QColor c = Style::color(look.color);
    setColors(c, Style::withAlpha(c, 0.15));
    // The three texts differ in width, so the layout has to measure the badge again.
    updateGeometry();
}

ArchivedBadge::ArchivedBadge(QWidget* parent)
    : Badge(QStringLiteral("Archived"), {}, Style::withAlpha(Style::color(Style::Color::gray), 0.18), parent) {
    setObjectName(QStringLiteral("archivedBadge"));
    // The secondary text colour is looked up from this widget, so it is set once the base is
    // built; the fill passed to the base is kept.
    setColors(Style::secondaryText(this), fillColor());
}

SampleBadge::SampleBadge(QWidget* parent)
    : Badge(QStringLiteral("Sample"), Style::color(Style::Color::purple),
            Style::withAlpha(Style::color(Style::Color::purple), 0.14), parent) {
    setObjectName(QStringLiteral("sampleBadge"));
}

TagBadge::TagBadge(const QString& text, const QColor& color, QWidget* parent)
    : Badge(text, color, Style::withAlpha(color, 0.14), parent) {
    setObjectName(QStringLiteral("tagBadge"));
}

} // namespace vl
