#pragma once
// One purchase order in the list's inspector: its header and dates, the details form (supplier,
// needed-by date, notes), its lines with the item search, its actions, the error line, and the
// deliveries received against it. Every change goes through the purchase-order service; the pane
// answers its host through closed (an optional success text) and message (a text and an error flag).
#include "app/AppContext.h"

#include <QDateTime>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vl {

class ElidedLabel;
class ErrorLine;
class OrderLineFigure;
class OrderLineItemColumn;
class ProductVariant;
class PurchaseOrder;
class PurchaseOrderLine;
class StatusBadge;
class StockMovement;
class Supplier;
class TagBadge;
class ValueRow;
template <class T> class LiveQuery;

// One order line: its item, its typed quantity and unit cost (or the figures when it cannot change),
// what has arrived, its value, and a remove button.
class PurchaseOrderLineRow final : public QWidget {
    Q_OBJECT
public:
    PurchaseOrderLineRow(PurchaseOrderLine* line, bool editable, bool showReceived, QWidget* parent = nullptr);
    PurchaseOrderLine* line() const { return line_; }
    bool isEditable() const { return editable_; }
    QLineEdit* quantityField() const { return quantity_; }
    QLineEdit* costField() const { return cost_; }
    QLabel* receivedLabel() const { return received_; }
    // Puts the stored figures in the typed fields.
    void load();
    // Reads the typed fields and asks for a change when they differ from the line.
    void commit();
    // Follows the stored line; load() again when its ordered quantity moved.
    void follow();
    // The rows of one order ask for the same widths, so that their figures stand in columns.
    static void alignWith(const std::vector<PurchaseOrderLineRow*>& rows);

signals:
    void changeRequested(double quantity, double unitCost);
    void removeRequested();

private:
    PurchaseOrderLine* line_;
    bool editable_;
    double loadedQuantity_ = 0;
    ElidedLabel* sku_;
    QLabel* figures_ = nullptr;
    QLineEdit* quantity_ = nullptr;
    QLineEdit* cost_ = nullptr;
    QLabel* received_ = nullptr;
    QLabel* value_;
    OrderLineItemColumn* itemColumn_ = nullptr;
    OrderLineFigure* figuresColumn_ = nullptr;
    OrderLineFigure* receivedColumn_ = nullptr;
    OrderLineFigure* valueColumn_ = nullptr;
};

class PurchaseOrderDetailView final : public QWidget {
    Q_OBJECT
public:
    enum class Confirmation : uint8_t { cancel, closeShort, deleteOrder };

    PurchaseOrderDetailView(const AppContext& context, PurchaseOrder* order, QWidget* parent = nullptr);
    ~PurchaseOrderDetailView() override;

    PurchaseOrder* order() const { return order_; }
    // The lines and the supplier may change: the right to manage purchasing, a draft or ordered
    // status, and nothing received.
    bool editable() const;
    // The received movements of this order, oldest first.
    std::vector<StockMovement*> deliveries() const;
    // The item search's offer for the search text: at most 6 variants by name.
    std::vector<ProductVariant*> matches() const;
    // The close-short message's count of units still missing.
    double outstandingUnits() const;

    // Fills the form from the order.
    void load();
    void add(ProductVariant* variant);
    void submitSearch();
    void save();
    void markOrdered();
    void showDocument();
    void showMessage();
    void showReceive();
    // Asks, and on the destructive answer runs the service.
    void confirm(Confirmation which);

    QString errorText() const;
    std::vector<PurchaseOrderLineRow*> lineRows() const { return rows_; }
    QComboBox* supplierPicker() const { return supplier_; }
    QCheckBox* neededBySwitch() const { return hasExpected_; }
    QDateEdit* expectedEdit() const { return expected_; }
    QPlainTextEdit* notesEdit() const { return notes_; }
    QLineEdit* searchField() const { return search_; }
    QLineEdit* addQuantityField() const { return addQuantity_; }
    // The part that scrolls (header, form, lines, deliveries) and the bar of the error line and the
    // actions below it, which stays put.
    QScrollArea* body() const { return body_; }
    QWidget* actionBar() const { return actionBar_; }
    // The least width that shows the whole pane: its scrolled part with room for the scroll bar.
    int leastWidth() const;
    // The form's date value (the working copy, date and time).
    QDateTime expectedValue() const { return expectedValue_; }

signals:
    // The pane is done: a success text for the host to show, or none.
    void closed(const std::optional<QString>& message);
    // A text for the host's banner while the pane stays.
    void message(const QString& text, bool isError);
    // What leastWidth() gives changed (lines came or went, the fonts were settled).
    void leastWidthChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildHeader();
    QWidget* buildForm();
    QWidget* buildLines();
    QWidget* buildActions();
    QWidget* buildDeliveries();
    void refresh();
    void refreshLines();
    void refreshMatches();
    void refreshDeliveries();
    void refreshSupplierPicker();
    bool allowed(int permission);
    // Writes the form's details when they differ from the order's; may throw.
    void storeDetails();
    void updateLine(PurchaseOrderLine* line, double quantity, double unitCost);
    void removeLine(PurchaseOrderLine* line);
    void setError(const std::optional<QString>& text);
    void runConfirmed(Confirmation which);

    AppContext context_;
    PurchaseOrder* order_;
    QString number_;
    LiveQuery<Supplier>* suppliers_ = nullptr;
    LiveQuery<ProductVariant>* variants_ = nullptr;
    QDateTime expectedValue_;
    bool constructing_ = false;

    QScrollArea* body_ = nullptr;
    int lastLeast_ = -1;
    bool tabsDirty_ = false;   // rows or matches were made again: the Tab stops are put in order
    QWidget* actionBar_ = nullptr;

    QLabel* numberLabel_ = nullptr;
    StatusBadge* status_ = nullptr;
    TagBadge* overdue_ = nullptr;
    TagBadge* fromReorder_ = nullptr;
    QWidget* sample_ = nullptr;
    ValueRow* created_ = nullptr;
    ValueRow* ordered_ = nullptr;
    ValueRow* closedRow_ = nullptr;
    QComboBox* supplier_ = nullptr;
    QCheckBox* hasExpected_ = nullptr;
    QDateEdit* expected_ = nullptr;
    QLabel* leadCaption_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QLabel* itemsTitle_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* noItems_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<PurchaseOrderLineRow*> rows_;
    QWidget* adder_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLineEdit* addQuantity_ = nullptr;
    QVBoxLayout* matchesLayout_ = nullptr;
    std::vector<QPushButton*> matchButtons_;
    ErrorLine* error_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* markOrdered_ = nullptr;
    QPushButton* receive_ = nullptr;
    QWidget* dangerRow_ = nullptr;
    QPushButton* closeShort_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* delete_ = nullptr;
    QWidget* deliveriesBox_ = nullptr;
    QLabel* deliveriesTitle_ = nullptr;
    QVBoxLayout* deliveriesLayout_ = nullptr;
    std::vector<StockMovement*> shownDeliveries_;
};

} // namespace vl
