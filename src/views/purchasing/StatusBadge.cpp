#include "views/purchasing/StatusBadge.h"

#include "components/Style.h"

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
    return Style::color(C::gray);
}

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
