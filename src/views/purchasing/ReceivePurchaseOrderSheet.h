#pragma once
// One delivery against a purchase order: for each item still to come, what arrived and at what unit
// cost, with a live preview of the item's stock and averaged cost. The one write is the service's
// receive; the sheet ends with the success sentence, or with nothing when cancelled.
#include "app/AppContext.h"

#include <QHash>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vl {

class ErrorLine;
class PurchaseOrder;
class PurchaseOrderLine;

class ReceivePurchaseOrderSheet final : public QWidget {
    Q_OBJECT
public:
    ReceivePurchaseOrderSheet(const AppContext& context, PurchaseOrder* order, QWidget* parent = nullptr);

    // The lines still to come, in sort order.
    const std::vector<PurchaseOrderLine*>& lines() const { return lines_; }
    // The typed fields of a listed line.
    QLineEdit* arrivedField(const PurchaseOrderLine* line) const;
    QLineEdit* costField(const PurchaseOrderLine* line) const;
    // "Stock 5 → 15 · cost ₵10.00 → ₵10.67", "Stock stays 5", or the deleted-item text.
    QString preview(const PurchaseOrderLine* line) const;
    // The sum of arrived × cost as typed, to cents.
    double deliveryValue() const;
    QString errorText() const;

    void fillIn();
    void clearArrived();
    void receive();

signals:
    // A delivery was recorded, with its sentence.
    void done(const QString& message);
    void cancelled();

private:
    struct Row {
        PurchaseOrderLine* line;
        QLineEdit* arrived;
        QLineEdit* cost;
        QLabel* preview;
        QLabel* more;
    };
    void update();
    const Row* rowOf(const PurchaseOrderLine* line) const;

    AppContext context_;
    PurchaseOrder* order_;
    std::vector<PurchaseOrderLine*> lines_;
    std::vector<Row> rows_;
    QLineEdit* note_;
    QLabel* value_;
    ErrorLine* error_;
};

} // namespace vl
