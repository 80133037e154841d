/*
 * Measures and paints two kinds of list cell straight from model roles. Both paint methods follow
 * the same path: the style draws the cell with its text removed, which keeps the background and
 * selection native, and the cell's own text is then drawn on top. The sizeHint methods repeat the
 * fonts and spacing constants that painting uses, so a change to one side has to be carried to the
 * other or the text no longer fits its cell.
 */
#include "components/TwoLineDelegate.h"

#include "components/Style.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

namespace vl {

namespace {
constexpr int kPadding = 6;
constexpr int kGap = 2;
} // namespace

// Adds both line heights, the gap and the padding above and below: lines of 16 and 13 pixels give
// 16 + 2 + 13 + 12 = 43. Without a view, the application font stands in for the body font.
int TwoLineDelegate::rowHeight(const QWidget* view) {
    const QFontMetrics body(view ? view->font() : QApplication::font());
    const QFontMetrics caption(Style::font(Style::TextStyle::caption));
    return body.height() + kGap + caption.height() + 2 * kPadding;
}

QSize TwoLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QFontMetrics body(option.font);
    const QFontMetrics caption(Style::font(Style::TextStyle::caption));
    const QString top = index.data(Qt::DisplayRole).toString();
    const QString below = index.data(captionRole).toString();
    // Replaces the base width with that of the wider unshortened line, while the height below can
    // only grow from the base hint.
    size.setWidth(std::max(body.horizontalAdvance(top), caption.horizontalAdvance(below)) + 2 * kPadding);
    size.setHeight(std::max(size.height(), rowHeight(option.widget)));
    return size;
}

void TwoLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The text is taken before it is cleared; otherwise the style would draw it too, underneath
    // the two lines.
    const QString top = opt.text;
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect area = option.rect.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    // Only the horizontal part of the alignment is kept, since each line is centred vertically in
    // its own rectangle.
    const Qt::Alignment horizontal = opt.displayAlignment & Qt::AlignHorizontal_Mask;
    const bool selected = option.state & QStyle::State_Selected;
    const QFont caption = Style::font(Style::TextStyle::caption);
    const QFontMetrics bodyMetrics(opt.font);
    const QFontMetrics captionMetrics(caption);

    painter->save();
    const QColor text = selected ? option.palette.highlightedText().color()
                                 : opt.palette.color(QPalette::Text);
    const QColor secondary = selected ? option.palette.highlightedText().color() : Style::secondaryText(widget);
    const QVariant foreground = index.data(Qt::ForegroundRole);
    painter->setFont(opt.font);
    // The model's own colour applies only to an unselected row; on the selection fill both lines
    // use the highlighted text colour to stay readable.
    painter->setPen(foreground.canConvert<QColor>() && !selected ? foreground.value<QColor>() : text);
    QRect line(area.left(), area.top(), area.width(), bodyMetrics.height());
    painter->drawText(line, int(horizontal | Qt::AlignVCenter), bodyMetrics.elidedText(top, Qt::ElideRight, line.width()));
    const QString below = index.data(captionRole).toString();
    if (!below.isEmpty()) {
        painter->setFont(caption);
        painter->setPen(secondary);
        // QRect::bottom() is the last row inside the rectangle, hence the + 1: a first line at top
        // 6 with height 16 has bottom 21, so the caption starts at 24, two pixels below it.
        QRect second(area.left(), line.bottom() + 1 + kGap, area.width(), captionMetrics.height());
        painter->drawText(second, int(horizontal | Qt::AlignVCenter),
                          captionMetrics.elidedText(below, Qt::ElideRight, second.width()));
    }
    painter->restore();
}

} // namespace vl

namespace vl {

namespace {

struct CapsuleLook {
    QColor text;
    QColor fill;
};

// The match is exact and case-sensitive; every other text gets the grey look.
CapsuleLook capsuleLook(const QString& text, const QWidget* widget) {
    if (text == QStringLiteral("Sample"))
        return {Style::color(Style::Color::purple), Style::withAlpha(Style::color(Style::Color::purple), 0.14)};
    return {Style::secondaryText(widget), Style::withAlpha(Style::color(Style::Color::gray), 0.18)};
}

QFont capsuleFont() { return Style::font(Style::TextStyle::caption2, QFont::DemiBold); }
constexpr int kCapsulePadding = 7;
constexpr int kCapsuleGap = 6;

int capsuleWidth(const QFontMetrics& fm, const QString& text) { return fm.horizontalAdvance(text) + 2 * kCapsulePadding; }

} // namespace

// Each capsule brings one gap after it, and one more gap leads the row: texts 30 and 40 pixels
// wide give 44 + 6 + 54 + 6 + 6 = 116. An empty list asks for no width.
QSize BadgeCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QStringList texts = index.data(badgesRole).toStringList();
    const QFontMetrics fm(capsuleFont());
    int width = 0;
    for (const QString& t : texts) width += capsuleWidth(fm, t) + kCapsuleGap;
    return {width + (texts.isEmpty() ? 0 : kCapsuleGap), std::max(option.rect.height(), fm.height() + 6)};
}

void BadgeCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const QStringList texts = index.data(badgesRole).toStringList();
    // Leaves before save(), so the painter's state stack stays balanced.
    if (texts.isEmpty()) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QFont font = capsuleFont();
    const QFontMetrics fm(font);
    painter->setFont(font);
    const int height = fm.height() + 4;
    // Starts one gap in, matching the extra gap that sizeHint counts.
    int x = option.rect.left() + kCapsuleGap;
    const int y = option.rect.center().y() - height / 2;
    for (const QString& t : texts) {
        const CapsuleLook look = capsuleLook(t, widget);
        const QRect capsule(x, y, capsuleWidth(fm, t), height);
        painter->setPen(Qt::NoPen);
        painter->setBrush(look.fill);
        // A radius of half the height turns the short ends into semicircles.
        painter->drawRoundedRect(capsule, height / 2.0, height / 2.0);
        painter->setPen(look.text);
        painter->drawText(capsule, Qt::AlignCenter, t);
        x += capsule.width() + kCapsuleGap;
    }
    painter->restore();
}

} // namespace vl
