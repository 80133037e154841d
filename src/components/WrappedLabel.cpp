/*
 * Keeps each height QLabel computes, keyed by width, and drops them all when the text or something
 * else the layout depends on changes.
 */
#include "components/WrappedLabel.h"

#include <QEvent>

namespace vl {

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setWordWrap(true); }

int WrappedLabel::heightForWidth(int width) const {
    // Must come before the lookup, or a height of the old text could be returned for the new one.
    if (text_ != text()) {
        text_ = text();
        heights_.clear();
    }
    const auto at = heights_.constFind(width);
    if (at != heights_.cend()) return *at;
    const int height = QLabel::heightForWidth(width);
    heights_.insert(width, height);
    return height;
}

void WrappedLabel::changeEvent(QEvent* event) {
    // What the text's layout depends on besides the text and the width.
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        heights_.clear();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

} // namespace vl
