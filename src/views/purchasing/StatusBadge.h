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

private:
    PurchaseOrderStatus status_;
};

} // namespace vl
