#pragma once
// The activity log: every entry the services and screens have written, newest first, narrowed by an
// area and a search, and exported as CSV exactly as shown. It only reads.
//
// A log of years holds hundreds of thousands of entries, so the screen reads the newest ones when it
// opens and older stretches as the table needs them (the view scrolled to its end, or a search that
// has not filled the table yet), each through the store's date filter. What the table shows is always
// the newest part of the whole answer; the export reads the rest first.
#include "app/AppContext.h"
#include "components/LiveTableModel.h"
#include "models/Enums.h"
#include "models/Query.h"

#include <QWidget>

#include <QDateTime>

#include <functional>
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

// The log's rows: when, who, the area, what happened and its details. The view asks it for more rows
// when it is scrolled to the end; the screen says whether there are more and reads them.
class ActivityModel final : public LiveTableModel<ActivityEntry> {
public:
    enum Column { when, who, area, what, details, columnCount_ };
    explicit ActivityModel(QObject* parent = nullptr);

    void setFetchMore(std::function<bool()> can, std::function<void()> fetch) {
        canFetch_ = std::move(can);
        fetch_ = std::move(fetch);
    }
    bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid() && canFetch_ && canFetch_(); }
    void fetchMore(const QModelIndex& parent) override {
        if (!parent.isValid() && fetch_) fetch_();
    }

private:
    std::function<bool()> canFetch_;
    std::function<void()> fetch_;
};

class ActivityView final : public QWidget {
    Q_OBJECT
public:
    ActivityView(const AppContext& context, QWidget* parent = nullptr);
    ~ActivityView() override;

    // Every entry that passes the area and the search, newest first (the older ones read first).
    std::vector<ActivityEntry*> filtered();
    // The part of them the table holds so far.
    std::vector<ActivityEntry*> shown() const { return model_->records(); }
    // Whether every entry of the log has been read.
    bool readToTheEnd() const { return complete_; }
    // The CSV file of these entries.
    static QByteArray csvData(const std::vector<ActivityEntry*>& entries);
    void exportEntries();

private:
    void build();
    QWidget* buildTopBar();
    QWidget* buildTable();
    void refresh();
    void showRows();
    // Reads the next older stretch of the log, of about `wanted` entries.
    size_t readOlder(int wanted);
    void readMore();
    int stretchSize() const;
    void readEverything();
    Filter<ActivityEntry> olderFilter() const;
    void catchUp(const ChangeSet& changes);
    // Lower-cases the texts of the older entries read since, as they are read, for the search.
    void keepTexts();
    // Asks for more of the log while the table is not yet full of what passes.
    void fillLater();
    void fill();
    std::vector<ActivityEntry*> entries() const;

    AppContext context_;
    QDateTime opened_;
    // The entries since the screen's first stretch began, newest first: new entries come here.
    LiveQuery<ActivityEntry>* query_ = nullptr;
    QDateTime recentSince_;
    // The older stretches read since, newest first, down to `readSince_` (the whole log once complete).
    std::vector<ActivityEntry*> older_;
    QDateTime readSince_;
    bool complete_ = false;
    std::optional<size_t> olderInFile_;   // entries before the first stretch, once counted
    quint64 readCount_ = 0;   // moves with every stretch read
    bool filling_ = false;
    bool busy_ = false;
    ActivityModel* model_ = nullptr;
    // The lower-cased texts the search compares, kept per entry across keystrokes.
    // Where one entry's lower-cased texts lie in the search's buffer.
    struct TextSpan {
        qsizetype at = 0;
        qsizetype size = 0;
    };
    class SearchTexts;
    std::unique_ptr<SearchTexts> texts_;
    // What the last refresh showed, so a letter typed onto the search looks only at those entries.
    struct Shown {
        QString text;
        std::optional<ActivityKind> kind;
        quint64 generation = 0;
        quint64 readCount = 0;
        size_t olderSeen = 0;
        std::vector<ActivityEntry*> rows;
        std::vector<TextSpan> texts;   // each row's kept lower-cased texts, while a search is typed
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
