#pragma once
// The capsule naming a purchase order's status, in the list's Status column and the detail's header.
#include "components/Badges.h"

namespace vl {

class StatusBadge final : public TagBadge {
    Q_OBJECT
public:
    explicit StatusBadge(PurchaseOrderStatus status, QWidget* parent = nullptr);
    void setStatus(PurchaseOrderStatus status);
    PurchaseOrderStatus status() const { return status_; }
    // The colour of a status; a cancelled order takes the secondary text colour of `widget`.
    static QColor colorOf(PurchaseOrderStatus status, const QWidget* widget);

    // The capsule as a list draws it in a cell: its font, and its rectangle at its own size, from the
    // cell's leading edge and centred on the cell's height.
    static QFont cellFont();
    static QRect cellCapsule(const QRect& cell, const QString& text);
    // The least width of a cell in which every status's capsule is whole.
    static int cellWidthForEveryStatus();

private:
    PurchaseOrderStatus status_;
};

} // namespace vl
