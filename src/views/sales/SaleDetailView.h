#pragma once
// One sale, read-only, beside the sales history: heading and tags, details, items, totals with the tax
// rows, the returns taken against it, and its two actions (the receipt, a return). Everything is read
// from the live records each time the store changes, so a return recorded from it shows at once.
#include "app/AppContext.h"

#include <QWidget>

class QPushButton;
class QScrollArea;

namespace vl {

class Sale;

class SaleDetailView final : public QWidget {
    Q_OBJECT
public:
    SaleDetailView(const AppContext& context, Sale& sale, QWidget* parent = nullptr);

    Sale* sale() const { return sale_; }
    // Whether the user may return and some line still has something to return.
    bool canReturn() const;
    // The amount an Items row shows: the line's rounded gross less its own discount.
    static double lineAmount(double quantity, double unitPrice, double lineDiscount);

    void showReceipt();
    void showReturnReceipt(const QUuid& returnID);
    void openReturnSheet();

signals:
    // One line for the host to show: the outcome of a recorded return.
    void message(const QString& text);

private:
    void rebuild();
    QWidget* buildContent();

    AppContext context_;
    Sale* sale_;
    QScrollArea* scroll_ = nullptr;
    bool rebuildQueued_ = false;
};

} // namespace vl
