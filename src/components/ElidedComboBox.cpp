/*
 * Measures and draws a combo box whose text may be cut. textRoom takes the style's text field less
 * the icon, shownText elides the choice to that, and both the painting and the tooltip go by the
 * result. A change of choice, items, size, font or style refreshes the tooltip; a change of choice
 * or items also has the layout ask for the size again.
 */
#include "components/ElidedComboBox.h"

#include <QEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace vl {

namespace {
constexpr int kLeastLetters = 6;
}

ElidedComboBox::ElidedComboBox(QWidget* parent) : QComboBox(parent) {
    // The base hints then rest on a count of letters, not on the longest item, so the box can be
    // squeezed.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(kLeastLetters);
    auto changed = [this] {
        updateGeometry();
        refreshToolTip();
    };
    connect(this, &QComboBox::currentTextChanged, this, changed);
    connect(model(), &QAbstractItemModel::rowsInserted, this, changed);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model(), &QAbstractItemModel::dataChanged, this, changed);
    connect(model(), &QAbstractItemModel::modelReset, this, changed);
}

int ElidedComboBox::textRoom() const {
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    // An icon 16 wide takes 20 with its gap, so a field of 100 leaves 80 for the text.
    const int icon = opt.currentIcon.isNull() ? 0 : opt.iconSize.width() + 4;
    return std::max(0, field.width() - icon);
}

QString ElidedComboBox::shownText() const {
    const QString text = currentText();
    // Advances are rounded: a pixel to spare keeps a choice that fits from being elided.
    if (fontMetrics().horizontalAdvance(text) <= textRoom()) return text;
    return fontMetrics().elidedText(text, Qt::ElideRight, textRoom());
}

QSize ElidedComboBox::sizeHint() const {
    const QSize least = QComboBox::sizeHint();
    int widest = 0;
    for (int i = 0; i < count(); ++i) {
        int w = fontMetrics().horizontalAdvance(itemText(i)) + 2;
        if (!itemIcon(i).isNull()) w += iconSize().width() + 4;
        widest = std::max(widest, w);
    }
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // The style adds its frame and arrow around the widest item: text 80 wide with an icon of 16
    // goes in as 80 + 2 + 16 + 4 = 102.
    const QSize whole = style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(widest, least.height()), this);
    return {std::max(least.width(), whole.width()), least.height()};
}

QSize ElidedComboBox::minimumSizeHint() const { return QComboBox::minimumSizeHint(); }

void ElidedComboBox::paintEvent(QPaintEvent*) {
    // A choice set with the box's signals blocked tells nothing: the tooltip follows what is drawn.
    refreshToolTip();
    QStylePainter painter(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    // An editable box shows its text in its own line edit, so there is nothing to replace.
    if (!isEditable()) opt.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

void ElidedComboBox::resizeEvent(QResizeEvent* event) {
    QComboBox::resizeEvent(event);
    refreshToolTip();
}

bool ElidedComboBox::event(QEvent* event) {
    const bool handled = QComboBox::event(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) refreshToolTip();
    return handled;
}

void ElidedComboBox::refreshToolTip() {
    // The whole choice, only while the box cuts it; a tooltip of the same text would only repeat it.
    const QString tip = isElided() ? currentText() : QString();
    // Painting comes through here each time, and setToolTip sends an event even for an unchanged
    // text.
    if (toolTip() != tip) setToolTip(tip);
}

} // namespace vl
