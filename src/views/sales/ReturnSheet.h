#pragma once
// Goods brought back against one sale: per line how many units and whether they are damaged, why they
// came back and how the money goes back, with the refund previewed as it is typed by the sales
// service's own rules. The return itself is recorded by SalesService::processReturn.
#include "app/AppContext.h"
#include "models/Enums.h"

#include <QHash>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vl {

class ErrorLine;
class Sale;
class SaleLine;
class SaleReturn;

class ReturnSheet final : public QWidget {
    Q_OBJECT
public:
    ReturnSheet(const AppContext& context, Sale& sale, QWidget* parent = nullptr);

    // The refund the typed quantities would give: each entry cut back to what the line can still
    // return, each line's share worked out as the service works it out.
    double refundTotal() const;
    // Records the return; on success emits finished with it, else shows the service's sentence.
    void process();

    const QHash<QUuid, double>& quantities() const { return quantities_; }
    PaymentMethod refundMethod() const;
    QString errorMessage() const;

signals:
    // The recorded return, or nullptr when the user cancelled.
    void finished(SaleReturn* recorded);

private:
    void refresh();

    AppContext context_;
    Sale& sale_;
    std::vector<SaleLine*> lines_;
    QHash<QUuid, double> quantities_;
    QSet<QUuid> damaged_;
    QLineEdit* reason_ = nullptr;
    QComboBox* refundMethod_ = nullptr;
    QLabel* refund_ = nullptr;
    ErrorLine* error_ = nullptr;
    QPushButton* process_ = nullptr;
};

} // namespace vl
