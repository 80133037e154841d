#pragma once
// The table model of every list screen: rows of records (from a live query, or handed over by the
// screen), filtered in memory when the screen asks, shown through a table of columns.
//
// When the rows are read again the model works out what changed and reports it as Qt expects: rows
// that left are removed, rows that came are inserted, rows that moved are a layout change, and the
// rows that stayed are reported changed when a record may have changed since the last refresh (for
// records: when any generation of their store moved; for other rows: always). A view therefore keeps
// its scroll position, its current row and its selection through a refresh, and a refresh that changes
// nothing makes the view draw nothing. A change that most rows take part in, or one too scattered to
// report row by row, is one reset, which costs the view least; even then the selection that the model
// was given to keep comes back, by record.
//
// A record is found by its row, and a row by its record (or by its id), through look-ups rather
// than walks, so a screen can afford to ask at every refresh.
//
// In a screen:
//     model_ = new LiveTableModel<Supplier>({
//         {QStringLiteral("Name"), [](const Supplier& s) { return s.name(); }},
//         {QStringLiteral("Lead Time"), [](const Supplier& s) { return QString::number(s.leadTimeDays()); },
//          Qt::AlignRight | Qt::AlignVCenter},
//     }, this);
//     model_->attachTo(table_);         // the view's model, and its selection kept by record
//     model_->setFilter(passes);        // optional: the screen's search, in memory
//     model_->setQuery(query_);         // from here on the rows follow the query
//     connect(model_, &LiveTableModelBase::refreshed, this, &SuppliersView::showRows);
#include "models/LiveQuery.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QItemSelectionModel>
#include <QPointer>
#include <QUuid>

#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

class QAbstractItemView;

namespace vl {

// The part of the model that does not depend on the record type: the rows as opaque pointers,
// the change reporting, the look-up, the sort and the kept selection.
class LiveTableModelBase : public QAbstractTableModel {
    Q_OBJECT
public:
    // Gives the view this model and keeps the view's selection through every refresh.
    void attachTo(QAbstractItemView* view);
    // Keeps this selection through every refresh: the selected records stay selected, and the
    // current record stays current, wherever their rows go. Records that leave are deselected.
    void keepSelection(QItemSelectionModel* selection);
    QItemSelectionModel* keptSelection() const { return selection_; }
    // True while the rows are being read again. Selection signals that arrive meanwhile are the
    // model's doing (rows moving under the selection), not the user's.
    bool isRefreshing() const { return refreshing_; }

    // Sorts the rows in memory by a column's sort key (the order of the source breaks ties), and
    // keeps that order through later refreshes; a column of -1 keeps the source's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }

    // Reads the rows again from their source.
    virtual void refresh() = 0;
    // Tells the view that every row's cells may read differently (for columns that show something
    // outside the store, such as who is signed in), so it draws them again.
    void redraw();

    int rowCount(const QModelIndex& parent = {}) const override;

signals:
    // The rows were read again and every change is reported: the place for a screen to update what
    // depends on the rows (an empty state, a summary line, widgets placed on rows).
    void refreshed();

protected:
    explicit LiveTableModelBase(QObject* parent) : QAbstractTableModel(parent) {}

    // Makes `rows` the model's rows, reporting the difference. Rows are compared by identity.
    void applyRows(std::vector<void*> rows);
    void* rowAt(int row) const { return row >= 0 && size_t(row) < rows_.size() ? rows_[size_t(row)] : nullptr; }
    int rowOfRow(const void* row) const;
    const std::vector<void*>& rawRows() const { return rows_; }
    // The sort key of one row in one column.
    virtual QVariant sortKey(const void* row, int column) const = 0;
    // Called whenever the rows change, for look-ups that subclasses keep.
    virtual void rowsMoved() {}
    // A number that moves whenever anything the rows show may have changed, or none when the model
    // cannot tell (the rows that stayed are then always reported changed).
    virtual std::optional<quint64> contentStamp() const { return std::nullopt; }
    // Whether the rows listed are still what the source and filter give: nothing changed since.
    bool sourceUnchanged() const {
        const std::optional<quint64> stamp = contentStamp();
        return !refreshing_ && stamp && shownStamp_ && *stamp == *shownStamp_;
    }
    // The rows selected in the kept selection, in row order; selecting one row (-1: none) and making it current.
    std::vector<int> selectedRowNumbers() const;
    void selectRow(int row);

private:
    struct Kept {
        std::vector<void*> selected;
        void* current = nullptr;
        int currentColumn = 0;
    };
    Kept capture() const;
    void restore(const Kept& kept);
    void sortRows(std::vector<void*>& rows) const;
    void replace(std::vector<void*> rows);
    bool changeRowByRow(const std::vector<void*>& rows);
    std::optional<bool> removeOrInsertOnly(const std::vector<void*>& rows);
    void removeRuns(const std::vector<char>& leaving);
    void insertRuns(const std::vector<void*>& rows, const std::vector<char>& coming);

    std::vector<void*> rows_;
    mutable QHash<const void*, int> rowIndex_;
    mutable bool rowIndexValid_ = false;
    QPointer<QItemSelectionModel> selection_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool refreshing_ = false;
    std::optional<std::vector<void*>> queued_;
    std::optional<quint64> shownStamp_;
};

// Orders two sort keys: numbers by value, texts in the user's language without case, dates and times
// by time; an absent key sorts after every present one.
int compareSortKeys(const QVariant& a, const QVariant& b);

// One column: its title and alignment, and what it shows for a record. Only `text` is needed.
template <class T>
struct TableColumn {
    QString title;
    std::function<QString(const T&)> text;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    std::function<QString(const T&)> toolTip = {};
    // What the column sorts by; its text when absent.
    std::function<QVariant(const T&)> sortKey = {};
    std::function<QColor(const T&)> foreground = {};
    std::optional<QFont> font = {};
    // Any other role (a delegate's own roles, say); an invalid QVariant when it has nothing.
    std::function<QVariant(const T&, int role)> data = {};
};

template <class T>
class LiveTableModel : public LiveTableModelBase {
    static constexpr bool kIsRecord = std::is_base_of_v<RecordBase, std::remove_const_t<T>>;

public:
    using Column = TableColumn<T>;

    explicit LiveTableModel(std::vector<Column> columns, QObject* parent = nullptr)
        : LiveTableModelBase(parent), columns_(std::move(columns)) {}

    // The rows are the query's results, read again each time the query changes. The query is the
    // screen's; the model lets go of it when it is destroyed.
    void setQuery(LiveQuery<std::remove_const_t<T>>* query)
        requires kIsRecord
    {
        detach();
        query_ = query;
        if (query_) {
            queryConnections_[0] = connect(query_, &LiveQueryBase::changed, this, [this] { refresh(); });
            queryConnections_[1] = connect(query_, &QObject::destroyed, this, [this] { query_ = nullptr; });
        }
        refresh();
    }
    // The rows are these, until the screen hands over others: for rows that are not a query's, or
    // that the screen orders itself.
    void setRows(std::vector<T*> rows) {
        detach();
        given_ = std::move(rows);
        refresh();
    }
    // Only the records that pass are listed; an empty function lets every record through.
    // The filter is the screen's own, in memory: call refresh() when what it tests has changed.
    // `narrows` says that every record the new filter passes, the last one passed too (a letter typed
    // onto a search): while no record has changed since, only the rows listed are tested again.
    void setFilter(std::function<bool(const T&)> passes, bool narrows = false) {
        filter_ = std::move(passes);
        if (narrows && filter_ && sourceUnchanged()) {
            std::vector<void*> rows;
            rows.reserve(rawRows().size());
            for (void* r : rawRows())
                if (filter_(*static_cast<T*>(r))) rows.push_back(r);
            applyRows(std::move(rows));
            return;
        }
        refresh();
    }

    void refresh() override {
        std::vector<void*> rows;
        auto take = [&](const auto& source) {
            rows.reserve(source.size());
            for (T* r : source)
                if (!filter_ || filter_(*r)) rows.push_back(erase(r));
        };
        if constexpr (kIsRecord) {
            if (query_) take(query_->results());
            else take(given_);
        } else {
            take(given_);
        }
        applyRows(std::move(rows));
    }

    // The record of a row (nullptr outside the rows), and the row of a record or of an id (-1 when
    // it is not listed).
    T* recordAt(int row) const { return static_cast<T*>(rowAt(row)); }
    T* recordAt(const QModelIndex& index) const { return index.isValid() ? recordAt(index.row()) : nullptr; }
    int rowOf(const T* record) const { return rowOfRow(erase(record)); }
    int rowOfId(const QUuid& id) const
        requires requires(const T& r) { { r.id() } -> std::convertible_to<QUuid>; }
    {
        if (!idIndexValid_) {
            idIndex_.clear();
            const auto& rows = rawRows();
            idIndex_.reserve(qsizetype(rows.size()));
            for (size_t i = 0; i < rows.size(); ++i) idIndex_.insert(static_cast<const T*>(rows[i])->id(), int(i));
            idIndexValid_ = true;
        }
        return idIndex_.value(id, -1);
    }
    QModelIndex indexOf(const T* record, int column = 0) const {
        const int row = rowOf(record);
        return row < 0 ? QModelIndex() : index(row, column);
    }
    // The listed records, in row order.
    std::vector<T*> records() const {
        std::vector<T*> out;
        out.reserve(rawRows().size());
        for (void* r : rawRows()) out.push_back(static_cast<T*>(r));
        return out;
    }
    const Column& column(int c) const { return columns_[size_t(c)]; }

    // The kept selection, read and set by record.
    std::vector<T*> selectedRecords() const {
        std::vector<T*> out;
        if (!keptSelection()) return out;
        for (int row : selectedRowNumbers()) out.push_back(recordAt(row));
        return out;
    }
    T* selectedRecord() const {
        const auto all = selectedRecords();
        return all.empty() ? nullptr : all.front();
    }
    // Selects the record's row and makes it current; nullptr (or a record not listed) clears the selection.
    void selectRecord(const T* record) { selectRow(rowOf(record)); }

    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(columns_.size()); }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
        const T* r = recordAt(index);
        if (!r || index.column() >= int(columns_.size())) return {};
        // A record deleted since the last refresh shows nothing until the rows are read again.
        if constexpr (kIsRecord) {
            if (!r->isLive()) return {};
        }
        const Column& c = columns_[size_t(index.column())];
        switch (role) {
        case Qt::DisplayRole: return c.text ? QVariant(c.text(*r)) : QVariant();
        case Qt::TextAlignmentRole: return int(c.alignment);
        case Qt::ToolTipRole:
            if (c.toolTip) {
                const QString tip = c.toolTip(*r);
                if (!tip.isEmpty()) return tip;
            }
            break;
        case Qt::ForegroundRole:
            if (c.foreground) {
                const QColor color = c.foreground(*r);
                if (color.isValid()) return color;
            }
            break;
        case Qt::FontRole:
            if (c.font) return *c.font;
            break;
        default: break;
        }
        return c.data ? c.data(*r, role) : QVariant();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size())) return {};
        const Column& c = columns_[size_t(section)];
        if (role == Qt::DisplayRole) return c.title;
        if (role == Qt::TextAlignmentRole) return int((c.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
        return {};
    }

protected:
    QVariant sortKey(const void* row, int column) const override {
        const T& r = *static_cast<const T*>(row);
        const Column& c = columns_[size_t(column)];
        if (c.sortKey) return c.sortKey(r);
        return c.text ? QVariant(c.text(r)) : QVariant();
    }
    void rowsMoved() override { idIndexValid_ = false; }
    std::optional<quint64> contentStamp() const override {
        if constexpr (kIsRecord) {
            const Store* store = query_ ? &query_->store() : !given_.empty() ? given_.front()->store() : nullptr;
            if (!store) return std::nullopt;
            // Columns may show linked records (a product's category), so any type's change counts.
            quint64 sum = 0;
            for (int e = 0; e < kEntityCount; ++e) sum += store->generation(Entity(e));
            return sum;
        } else {
            return std::nullopt;
        }
    }

private:
    static void* erase(const T* record) { return const_cast<void*>(static_cast<const void*>(record)); }
    void detach() {
        for (auto& c : queryConnections_) disconnect(c);
        query_ = nullptr;
        given_.clear();
    }
    std::vector<Column> columns_;
    LiveQuery<std::remove_const_t<T>>* query_ = nullptr;
    QMetaObject::Connection queryConnections_[2];
    std::vector<T*> given_;
    std::function<bool(const T&)> filter_;
    mutable QHash<QUuid, int> idIndex_;
    mutable bool idIndexValid_ = false;
};

} // namespace vl
