#pragma once
// The journal of every change of stock, newest first: narrowed by a search, a movement type, an
// adjustment reason and a window of days, summed in one line, and exported as CSV exactly as shown.
// It changes no record; its Receive and Adjust buttons ask the main window for the stock sheet.
#include "app/AppContext.h"
#include "components/LiveTableModel.h"
#include "models/Enums.h"

#include <QDateTime>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace vl {

class BannerView;
class EmptyStateView;
class FilterBar;
class StockMovement;
template <class T> class LiveQuery;

// The journal's rows: when, what, why, by how much, and by whom.
class StockMovementModel final : public LiveTableModel<StockMovement> {
public:
    enum Column { when, product, sku, reason, change, stockAfter, unitCost, user, note, columnCount_ };
    explicit StockMovementModel(QObject* parent = nullptr);
};

class StockMovementsView final : public QWidget {
    Q_OBJECT
public:
    StockMovementsView(const AppContext& context, QWidget* parent = nullptr);

    // The filter as set on the screen.
    struct Filter {
        QString search;
        std::optional<MovementType> type;
        std::optional<AdjustmentReason> reason;
        QDateTime from;
        QDateTime to;
    };
    Filter filter() const;
    // The window's bounds: the start of from's day, and the start of the day after to's.
    static QDateTime windowStart(const QDateTime& from);
    static QDateTime windowEnd(const QDateTime& to);
    // Whether a movement inside the window passes the type, reason and search tests.
    static bool passes(const StockMovement& m, const Filter& f);
    // The movements shown, newest first.
    std::vector<StockMovement*> filtered() const { return model_->records(); }
    // "12 movements · +40 in, -7.5 out".
    static QString summaryText(const std::vector<StockMovement*>& movements);
    // The CSV file of these movements.
    static QByteArray csvData(const std::vector<StockMovement*>& movements);

    void setFrom(const QDateTime& from);
    void setTo(const QDateTime& to);
    void takeRequest();
    void exportMovements();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* buildFilterBar();
    QWidget* buildTable();
    void connectControls();
    void refresh();
    void showRows();

    AppContext context_;
    QDateTime from_;
    QDateTime to_;
    LiveQuery<StockMovement>* query_ = nullptr;   // the movements from the window's start on, newest first

    StockMovementModel* model_ = nullptr;
    // The filter last handed to the model, so a search that only narrows it looks at the rows listed alone.
    std::optional<Filter> lastFilter_;
    FilterBar* filterBar_ = nullptr;
    QLineEdit* search_ = nullptr;
    QComboBox* type_ = nullptr;
    QComboBox* reason_ = nullptr;
    QPushButton* adjust_ = nullptr;
    QPushButton* receive_ = nullptr;
    BannerView* banner_ = nullptr;
    QStackedWidget* content_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* summary_ = nullptr;
};

} // namespace vl
