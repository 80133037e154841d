#pragma once
// The activity log, newest first: narrowed by a search over the summary, details and user and by an
// area, and exported as CSV exactly as shown. It only reads.
//
// Each entry's lower-cased texts are kept with the store's generation of entries, so a keystroke over
// half a million entries compares, and does not lower-case them all again.
#include "app/AppContext.h"
#include "components/LiveTableModel.h"
#include "models/Enums.h"

#include <QWidget>

#include <optional>
#include <unordered_map>
#include <vector>

class QComboBox;
class QLineEdit;
class QStackedWidget;
class QTableView;

namespace vl {

class ActivityEntry;
class BannerView;
class EmptyStateView;
template <class T> class LiveQuery;

class ActivityModel final : public LiveTableModel<ActivityEntry> {
public:
    enum Column { when, who, area, what, details, columnCount_ };
    explicit ActivityModel(QObject* parent = nullptr);
};

class ActivityView final : public QWidget {
    Q_OBJECT
public:
    ActivityView(const AppContext& context, QWidget* parent = nullptr);

    // The entries shown, newest first.
    std::vector<ActivityEntry*> filtered() const { return model_->records(); }
    // The CSV file of these entries: "When,Who,Area,What,Details" and a line per entry.
    static QByteArray csvData(const std::vector<ActivityEntry*>& entries);
    void exportEntries();

private:
    struct Lowered {
        QString summary, details, user;
    };
    const Lowered& lowered(const ActivityEntry& entry);
    void refresh();
    void showRows();

    AppContext context_;
    LiveQuery<ActivityEntry>* query_ = nullptr;
    ActivityModel* model_ = nullptr;
    std::unordered_map<const ActivityEntry*, Lowered> lowered_;
    quint64 loweredGeneration_ = ~quint64(0);
    QLineEdit* search_ = nullptr;
    QComboBox* area_ = nullptr;
    BannerView* banner_ = nullptr;
    QStackedWidget* content_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    QTableView* table_ = nullptr;
};

} // namespace vl
