/*
 * Keeps the whole text apart from the cut text that QLabel shows. Setting a text, resizing and
 * changing the font all lead to elide, which cuts the whole text to the current width and
 * remembers that width, so an unchanged one costs no new cut. Whatever makes the old cut stale
 * must reset elidedRoom_ first.
 */
#include "components/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>

namespace vl {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString& text) {
    if (text == full_ && !text.isEmpty()) return;
    full_ = text;
    elidedRoom_ = -1;
    updateGeometry();
    elide();
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    const QFontMetrics fm(font());
    // The ellipsis alone sets the least width, so a layout may squeeze the label down to it.
    return {fm.horizontalAdvance(QStringLiteral("\u2026")) + m.left() + m.right() + 2 * margin(),
            fm.height() + m.top() + m.bottom() + 2 * margin()};
}

QSize ElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    const QFontMetrics fm(font());
    // Measured from full_, not from the shown text; otherwise a label once cut would not ask for
    // its room back.
    return {fm.horizontalAdvance(full_) + m.left() + m.right() + 2 * margin(),
            fm.height() + m.top() + m.bottom() + 2 * margin()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        elidedRoom_ = -1;
        elide();
    }
}

void ElidedLabel::elide() {
    const int room = contentsRect().width() - 2 * margin();
    // A resize that keeps the width (the layout settling the height) keeps the text.
    if (room == elidedRoom_) return;
    elidedRoom_ = room;
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, room));
    if (shown != text()) setText(shown);
    setToolTip(shown == full_ ? QString() : full_);
}

} // namespace vl
