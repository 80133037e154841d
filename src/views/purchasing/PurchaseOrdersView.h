#pragma once
// The purchase orders: an Open/All filter and a search over number, supplier and items, a summary of
// what is still to come, overdue marks, the CSV export of the listed orders, new drafts through a
// sheet, and the selected order in an inspector pane. It changes no order itself: the sheet and the
// detail pane go through the purchase-order service.
#include "app/AppContext.h"
#include "components/LiveTableModel.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTableView;

namespace vl {

class BannerView;
class EmptyStateView;
class NewPurchaseOrderSheet;
class PurchaseOrder;
class PurchaseOrderDetailView;
class Supplier;

class PurchaseOrderTableModel final : public LiveTableModel<PurchaseOrder> {
public:
    enum Column { number, supplier, status, created, expected, lines, value, columnCount_ };
    explicit PurchaseOrderTableModel(QObject* parent = nullptr);
};

class PurchaseOrdersView final : public QWidget {
    Q_OBJECT
public:
    enum class Filter : uint8_t { open, all };

    PurchaseOrdersView(const AppContext& context, QWidget* parent = nullptr);
    ~PurchaseOrdersView() override;

    // Whether an order passes the filter and the search text as typed.
    static bool passes(const PurchaseOrder& order, Filter filter, const QString& search);
    // The listed orders: filtered and searched, numbers greatest first as texts.
    std::vector<PurchaseOrder*> filtered() const;
    // "3 open order(s) · ₵120.00 still to come · 1 overdue", over every order.
    static QString summaryText(const std::vector<PurchaseOrder*>& orders, const QDateTime& now, int* overdue = nullptr);

    Filter filter() const { return filter_; }
    void setFilter(Filter filter);
    std::optional<QUuid> selection() const { return selection_; }
    void select(std::optional<QUuid> id);
    PurchaseOrderDetailView* detail() const { return detail_; }
    BannerView* banner() const { return banner_; }

    // The export's eleven headers, and the file of these orders made at `now`.
    static QStringList csvHeaders();
    QByteArray csvData(const std::vector<PurchaseOrder*>& orders, const QDateTime& now, int* rowCount = nullptr) const;
    void exportOrders();
    void openNewOrder();
    void takeRequests();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void refresh();
    void showRows();
    void showSummary();
    void showInspector();
    void shareWidth();
    int listLeast() const;
    void createOrder(Supplier* supplier);
    // The order's number, supplier and lines' names and SKUs, lower-cased and joined by line feeds.
    const QString& searchText(const PurchaseOrder& order) const;

    AppContext context_;
    LiveQuery<PurchaseOrder>* orders_ = nullptr;
    LiveQuery<Supplier>* suppliers_ = nullptr;
    Filter filter_ = Filter::open;
    std::optional<QUuid> selection_;
    bool onScreen_ = false;
    QPointer<NewPurchaseOrderSheet> newSheet_;   // the new-order sheet while it is up
    mutable std::array<quint64, 2> searchKey_{};
    mutable QHash<const PurchaseOrder*, QString> searchTexts_;

    PurchaseOrderTableModel* model_ = nullptr;
    QLineEdit* search_ = nullptr;
    QButtonGroup* filterButtons_ = nullptr;
    QPushButton* newOrder_ = nullptr;
    BannerView* banner_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QStackedWidget* content_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    QTableView* table_ = nullptr;
    QWidget* inspector_ = nullptr;
    QWidget* paneContent_ = nullptr;
    PurchaseOrderDetailView* detail_ = nullptr;
    bool paneSizedByUser_ = false;   // the divider was dragged: the pane keeps the width given it
    QLabel* summary_ = nullptr;
};

} // namespace vl
