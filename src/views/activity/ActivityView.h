#pragma once
// The activity log: every entry the services and screens have written, newest first, narrowed by an
// area and a search, and exported as CSV exactly as shown. It only reads.
#include "app/AppContext.h"
#include "components/LiveTableModel.h"
#include "models/Enums.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace vl {

class ActivityEntry;
class BannerView;
class EmptyStateView;
template <class T> class LiveQuery;

// The log's rows: when, who, the area, what happened and its details.
class ActivityModel final : public LiveTableModel<ActivityEntry> {
public:
    enum Column { when, who, area, what, details, columnCount_ };
    explicit ActivityModel(QObject* parent = nullptr);
};

class ActivityView final : public QWidget {
    Q_OBJECT
public:
    ActivityView(const AppContext& context, QWidget* parent = nullptr);
    ~ActivityView() override;

    // The entries shown, newest first.
    std::vector<ActivityEntry*> filtered() const { return model_->records(); }
    // The CSV file of these entries.
    static QByteArray csvData(const std::vector<ActivityEntry*>& entries);
    void exportEntries();

private:
    void build();
    QWidget* buildTopBar();
    QWidget* buildTable();
    void refresh();
    void showRows();

    AppContext context_;
    LiveQuery<ActivityEntry>* query_ = nullptr;   // every entry, newest first
    ActivityModel* model_ = nullptr;
    // The lower-cased texts the search compares, kept per entry across keystrokes.
    class SearchTexts;
    std::unique_ptr<SearchTexts> texts_;
    // What the last refresh showed, so a letter typed onto the search looks only at those entries.
    struct Shown {
        QString text;
        std::optional<ActivityKind> kind;
        quint64 generation = 0;
        std::vector<ActivityEntry*> rows;
    };
    std::optional<Shown> shown_;
    QLineEdit* search_ = nullptr;
    QComboBox* area_ = nullptr;
    QPushButton* export_ = nullptr;
    BannerView* banner_ = nullptr;
    QStackedWidget* content_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    QTableView* table_ = nullptr;
};

} // namespace vl
