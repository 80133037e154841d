#pragma once
// The sales history: the recorded sales of a window of days, narrowed by type and a search, summed in
// one line, exported as a report-style CSV file, with the selected sale in an inspector beside the list.
// It changes no record. Other screens reach it through the action bus: a sale to open, a range to show.
#include "app/AppContext.h"
#include "components/LiveTableModel.h"
#include "models/Enums.h"
#include "utilities/TextRules.h"

#include <QDateTime>
#include <QHash>
#include <QStyledItemDelegate>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTableView;

namespace vl {

class BannerView;
class EmptyStateView;
class FilterBar;
class Sale;
class SaleDetailView;
template <class T> class LiveQuery;

// A sale's date and time as lists show it: the abbreviated date and hours and minutes.
QString saleDateTimeText(const QDateTime& t);

// The history's rows: receipt, date, type, customer, items, total, payment, status, by.
class SaleListModel final : public LiveTableModel<Sale> {
public:
    enum Column { receipt, date, type, customer, items, total, payment, status, by, columnCount_ };
    // The Status column's badges, as a list of {text, colour name, tooltip} triples.
    static constexpr int kBadgesRole = Qt::UserRole + 1;
    explicit SaleListModel(QObject* parent = nullptr);
};

// Draws the Status column's badges as capsules, 4 points apart.
class SaleBadgesDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The Date column: the back-dated clock after the text.
class TrailingIconDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

class SalesHistoryView final : public QWidget {
    Q_OBJECT
public:
    SalesHistoryView(const AppContext& context, QWidget* parent = nullptr);

    // The window's bounds: the start of from's day, and the start of the day after to's (to itself
    // when there is no such day).
    static QDateTime windowStart(const QDateTime& from);
    static QDateTime windowEnd(const QDateTime& to);
    // Whether a sale of the window passes the type filter and the search (already trimmed and lower-cased).
    static bool passes(const Sale& sale, std::optional<SaleChannel> channel, const QString& query);
    static bool passes(const Sale& sale, std::optional<SaleChannel> channel, const TextRules::CaseInsensitiveNeedle& query);
    // "3 sales · ₵120.00 incl. tax", and " · ₵10.00 returned" when some sale has a return.
    static QString summaryText(const std::vector<Sale*>& sales, const QHash<const Sale*, double>& returnedBySale);
    // The sixteen headers and one row per sale of the CSV file.
    static const QStringList& csvHeaders();
    static QList<QStringList> csvRows(const std::vector<Sale*>& sales, const QHash<const Sale*, double>& returnedBySale);
    // What has been refunded on each sale of the window that has a return.
    QHash<const Sale*, double> returnedBySale() const;
    // "yyyy-MM-ddTHH:mm:ss" in UTC.
    static QString iso(const QDateTime& moment);

    // The listed sales, newest sale date first.
    std::vector<Sale*> filtered() const { return model_->records(); }
    QDateTime from() const { return from_; }
    QDateTime to() const { return to_; }
    void setFrom(const QDateTime& from);
    void setTo(const QDateTime& to);
    std::optional<QUuid> selection() const { return selection_; }
    void setSelection(std::optional<QUuid> id);
    SaleDetailView* detail() const;
    BannerView* banner() const { return banner_; }

    void takeRangeRequest();
    void takeRequest();
    void exportSales();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildFilterBar();
    QWidget* buildList();
    QWidget* buildInspector();
    void refresh();
    void showRows();
    void showInspector();
    void updateQuery();

    AppContext context_;
    QDateTime from_;
    QDateTime to_;
    std::optional<QUuid> selection_;
    LiveQuery<Sale>* query_ = nullptr;   // the sales of the window, newest sale date first

    SaleListModel* model_ = nullptr;
    QSplitter* splitter_ = nullptr;
    FilterBar* filterBar_ = nullptr;
    QLineEdit* search_ = nullptr;
    QComboBox* channel_ = nullptr;
    QPushButton* recordSale_ = nullptr;
    BannerView* banner_ = nullptr;
    QStackedWidget* content_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* inspector_ = nullptr;
    QWidget* inspectorBody_ = nullptr;
};

} // namespace vl
