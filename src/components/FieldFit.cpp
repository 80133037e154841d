#include "components/FieldFit.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

namespace vl {

int placeholderWidth(const QLineEdit* field) {
    const int frame = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field) : 0;
    const QMargins m = field->textMargins();
    // Two pixels between the frame and the text on each side, as QLineEdit draws it; a clear button
    // keeps its room (and its margin) even while it is faded out over an empty field.
    int width = QFontMetrics(field->font()).horizontalAdvance(field->placeholderText()) + 2 * frame + 4 + m.left() + m.right();
    const int iconSize = field->style()->pixelMetric(QStyle::PM_LineEditIconSize, nullptr, field);
    const int iconMargin = field->style()->pixelMetric(QStyle::PM_LineEditIconMargin, nullptr, field);
    for (const QToolButton* side : field->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (!side->isHidden()) width += iconSize + 6 + iconMargin;
    return width + 1;
}

void keepPlaceholderWhole(QLineEdit* field) { field->setMinimumWidth(placeholderWidth(field)); }

} // namespace vl
