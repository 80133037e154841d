/*
 * Gives each purchase order status its colour and title, for the live badge and for capsules drawn
 * in list cells. The static cell functions work out font, rectangle and column width without
 * making a widget.
 */
#include "views/purchasing/StatusBadge.h"

#include "components/Style.h"

#include <QFontMetrics>

#include <algorithm>

namespace vl {

QColor StatusBadge::colorOf(PurchaseOrderStatus status, const QWidget* widget) {
    using C = Style::Color;
    switch (status) {
    case PurchaseOrderStatus::draft: return Style::color(C::gray);
    case PurchaseOrderStatus::ordered: return Style::color(C::blue);
    case PurchaseOrderStatus::partiallyReceived: return Style::color(C::orange);
    case PurchaseOrderStatus::received: return Style::color(C::green);
    case PurchaseOrderStatus::cancelled: return Style::secondaryText(widget);
    case PurchaseOrderStatus::closedShort: return Style::color(C::purple);
    }
    // Reached only by a value outside the cases above.
    return Style::color(C::gray);
}

namespace {
constexpr int kCellInset = 4;
}

QFont StatusBadge::cellFont() { return Style::font(Style::TextStyle::caption2, QFont::DemiBold); }

QRect StatusBadge::cellCapsule(const QRect& cell, const QString& text) {
    const QFontMetrics fm(cellFont());
    const QSize size(fm.horizontalAdvance(text) + 12, fm.height() + 4);
    return QRect(QPoint(cell.left() + kCellInset, cell.center().y() - size.height() / 2), size);
}

int StatusBadge::cellWidthForEveryStatus() {
    int widest = 0;
    // right() is the last pixel inside the rectangle, hence the + 1. A text 60 wide makes a
    // capsule 72 wide starting at 4, so right() is 75, the edge 76 and the result 80 with the
    // trailing inset.
    for (PurchaseOrderStatus s : allCases<PurchaseOrderStatus>())
        widest = std::max(widest, cellCapsule(QRect(0, 0, 1, 40), title(s)).right() + 1);
    return widest + kCellInset;
}

// The colour is looked up with the parent because this widget does not exist yet while its base is
// being built.
StatusBadge::StatusBadge(PurchaseOrderStatus status, QWidget* parent)
    : TagBadge(title(status), colorOf(status, parent), parent), status_(status) {
    setObjectName(QStringLiteral("statusBadge"));
}

void StatusBadge::setStatus(PurchaseOrderStatus status) {
    status_ = status;
    setText(title(status));
    const QColor c = colorOf(status, this);
    setColors(c, Style::withAlpha(c, 0.14));
    updateGeometry();
}

} // namespace vl
