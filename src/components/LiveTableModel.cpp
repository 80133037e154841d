#include "components/LiveTableModel.h"

#include <QAbstractItemView>
#include <QCollator>
#include <QDateTime>
#include <QItemSelectionModel>

#include <algorithm>
#include <numeric>
#include <utility>

namespace vl {

namespace {

// Beyond this many separate runs of rows leaving or coming, one reset costs the view less than
// reporting each run (a search that keeps every other row, say).
constexpr int kMaxRuns = 64;
// In a list this long, a change that most of its rows take part in is one reset: the view lays out
// and draws what it shows once, instead of following thousands of rows leaving or coming (a search
// over a long log that keeps a few entries of every screenful, say).
constexpr size_t kLongList = 1024;

bool mostChange(size_t before, size_t after, size_t changed) {
    return std::max(before, after) >= kLongList && changed * 2 > std::max(before, after);
}

bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

template <class V>
int threeWay(const V& a, const V& b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

} // namespace

int compareSortKeys(const QVariant& a, const QVariant& b) {
    if (!a.isValid() || !b.isValid()) return int(!a.isValid()) - int(!b.isValid());
    if (isNumber(a) && isNumber(b)) return threeWay(a.toDouble(), b.toDouble());
    const int type = a.typeId();
    if (type == b.typeId()) {
        switch (type) {
        case QMetaType::QString: {
            static const QCollator collator = [] {
                QCollator c;
                c.setCaseSensitivity(Qt::CaseInsensitive);
                return c;
            }();
            const int order = collator.compare(a.toString(), b.toString());
            return order < 0 ? -1 : order > 0 ? 1 : 0;
        }
        case QMetaType::QDateTime: return threeWay(a.toDateTime(), b.toDateTime());
        case QMetaType::QDate: return threeWay(a.toDate(), b.toDate());
        case QMetaType::QTime: return threeWay(a.toTime(), b.toTime());
        default: break;
        }
    }
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less) return -1;
    if (order == QPartialOrdering::Greater) return 1;
    if (order == QPartialOrdering::Equivalent) return 0;
    return threeWay(a.toString(), b.toString());
}

// ---- rows ----------------------------------------------------------------------------------------

int LiveTableModelBase::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int LiveTableModelBase::rowOfRow(const void* row) const {
    if (!row) return -1;
    if (!rowIndexValid_) {
        rowIndex_.clear();
        rowIndex_.reserve(qsizetype(rows_.size()));
        for (size_t i = 0; i < rows_.size(); ++i) rowIndex_.insert(rows_[i], int(i));
        rowIndexValid_ = true;
    }
    return rowIndex_.value(row, -1);
}

void LiveTableModelBase::applyRows(std::vector<void*> rows) {
    // A refresh asked for by a slot of this one's own signals waits until this one has finished.
    if (refreshing_) {
        queued_ = std::move(rows);
        return;
    }
    std::optional<std::vector<void*>> next = std::move(rows);
    while (next) {
        std::vector<void*> now = std::move(*next);
        next.reset();
        sortRows(now);
        const Kept kept = capture();
        refreshing_ = true;
        bool reset = false;
        if (now != rows_ && !changeRowByRow(now)) {
            replace(std::move(now));
            reset = true;
        }
        // The records that stayed may have changed in any field since the last refresh: the view
        // reads them again. When nothing can have changed, the view has nothing new to draw.
        const std::optional<quint64> stamp = contentStamp();
        const bool contentMoved = !stamp || !shownStamp_ || *stamp != *shownStamp_;
        shownStamp_ = stamp;
        if (!reset && contentMoved && !rows_.empty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, std::max(columnCount() - 1, 0)));
        restore(kept);
        refreshing_ = false;
        next = std::exchange(queued_, std::nullopt);
    }
    emit refreshed();
}

void LiveTableModelBase::redraw() {
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, std::max(columnCount() - 1, 0)));
}

void LiveTableModelBase::replace(std::vector<void*> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    rowIndexValid_ = false;
    rowsMoved();
    endResetModel();
}

// Reports the change from the current rows to `rows` as removals, then one layout change for the
// rows that stayed but changed order, then insertions; false when a reset costs the view less: the
// change is too scattered (many separate runs), or most of a long list takes part in it.
bool LiveTableModelBase::changeRowByRow(const std::vector<void*>& rows) {
    // A search narrowing or widening the list only removes or only inserts: one walk finds that.
    if (const std::optional<bool> done = removeOrInsertOnly(rows)) return *done;
    // One look-up table of the new rows serves every step.
    QHash<const void*, int> newRow;
    newRow.reserve(qsizetype(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const qsizetype before = newRow.size();
        newRow.insert(rows[i], int(i));
        if (newRow.size() == before) return false;   // a row listed twice has no single place
    }
    std::vector<char> leaving(rows_.size());
    std::vector<int> stayingAt;   // the new row of each row that stays, in the current order
    stayingAt.reserve(rows_.size());
    std::vector<char> coming(rows.size(), 1);
    int runs = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const auto it = newRow.constFind(rows_[i]);
        leaving[i] = it == newRow.cend();
        if (leaving[i]) {
            if (i == 0 || !leaving[i - 1]) ++runs;
        } else {
            stayingAt.push_back(*it);
            coming[size_t(*it)] = 0;
        }
    }
    for (size_t i = 0; i < rows.size(); ++i)
        if (coming[i] && (i == 0 || !coming[i - 1])) ++runs;
    if (runs > kMaxRuns) return false;
    if (mostChange(rows_.size(), rows.size(), rows_.size() - stayingAt.size() + rows.size() - stayingAt.size()))
        return false;

    removeRuns(leaving);

    if (!std::is_sorted(stayingAt.begin(), stayingAt.end())) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // The rows that stay, in their new order; and where each current row goes.
        std::vector<int> order(rows_.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int a, int b) { return stayingAt[size_t(a)] < stayingAt[size_t(b)]; });
        std::vector<int> goesTo(rows_.size());
        std::vector<void*> ordered(rows_.size());
        for (size_t i = 0; i < order.size(); ++i) {
            goesTo[size_t(order[i])] = int(i);
            ordered[i] = rows_[size_t(order[i])];
        }
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& at : before) {
            const bool known = at.row() >= 0 && size_t(at.row()) < goesTo.size();
            after << (known ? createIndex(goesTo[size_t(at.row())], at.column()) : QModelIndex());
        }
        rows_ = std::move(ordered);
        rowIndexValid_ = false;
        rowsMoved();
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    insertRuns(rows, coming);
    return true;
}

// When `rows` is the current rows less some (or the current rows are `rows` less some), reports the
// removals (or insertions) and returns true, or returns false when a reset costs less; none when the
// change is of another kind. Rows are distinct, so a greedy walk finds the one way each list sits
// inside the other.
std::optional<bool> LiveTableModelBase::removeOrInsertOnly(const std::vector<void*>& rows) {
    const bool removing = rows.size() < rows_.size();
    const std::vector<void*>& longer = removing ? rows_ : rows;
    const std::vector<void*>& shorter = removing ? rows : rows_;
    std::vector<char> extra(longer.size());
    size_t j = 0;
    int runs = 0;
    for (size_t i = 0; i < longer.size(); ++i) {
        if (j < shorter.size() && longer[i] == shorter[j]) {
            ++j;
            continue;
        }
        extra[i] = 1;
        if (i == 0 || !extra[i - 1]) ++runs;
        // So many runs are past reporting one by one, whatever the rest of the change is.
        if (runs > kMaxRuns) return false;
    }
    if (j != shorter.size()) return std::nullopt;
    if (mostChange(rows_.size(), rows.size(), longer.size() - shorter.size())) return false;
    if (removing) removeRuns(extra);
    else insertRuns(rows, extra);
    return true;
}

// Back to front, so the rows still to remove keep their numbers.
void LiveTableModelBase::removeRuns(const std::vector<char>& leaving) {
    for (int last = int(rows_.size()) - 1; last >= 0;) {
        if (!leaving[size_t(last)]) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && leaving[size_t(first - 1)]) --first;
        beginRemoveRows({}, first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        rowIndexValid_ = false;
        rowsMoved();
        endRemoveRows();
        last = first - 1;
    }
}

// Front to back, so each run lands where the new rows have it.
void LiveTableModelBase::insertRuns(const std::vector<void*>& rows, const std::vector<char>& coming) {
    for (size_t first = 0; first < rows.size();) {
        if (!coming[first]) {
            ++first;
            continue;
        }
        size_t end = first;
        while (end < rows.size() && coming[end]) ++end;
        beginInsertRows({}, int(first), int(end) - 1);
        rows_.insert(rows_.begin() + qsizetype(first), rows.begin() + qsizetype(first), rows.begin() + qsizetype(end));
        rowIndexValid_ = false;
        rowsMoved();
        endInsertRows();
        first = end;
    }
}

// ---- sorting -------------------------------------------------------------------------------------

void LiveTableModelBase::sort(int column, Qt::SortOrder order) {
    sortColumn_ = column >= 0 && column < columnCount() ? column : -1;
    sortOrder_ = order;
    refresh();
}

void LiveTableModelBase::sortRows(std::vector<void*>& rows) const {
    if (sortColumn_ < 0 || sortColumn_ >= columnCount() || rows.size() < 2) return;
    std::vector<QVariant> keys;
    keys.reserve(rows.size());
    for (const void* r : rows) keys.push_back(sortKey(r, sortColumn_));
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    const bool descending = sortOrder_ == Qt::DescendingOrder;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const QVariant& ka = keys[a];
        const QVariant& kb = keys[b];
        // Rows without a key stay at the end whichever way the column is sorted.
        if (!ka.isValid() || !kb.isValid()) return ka.isValid() && !kb.isValid();
        const int c = compareSortKeys(ka, kb);
        return descending ? c > 0 : c < 0;
    });
    std::vector<void*> sorted;
    sorted.reserve(rows.size());
    for (size_t i : order) sorted.push_back(rows[i]);
    rows = std::move(sorted);
}

// ---- the kept selection --------------------------------------------------------------------------

void LiveTableModelBase::attachTo(QAbstractItemView* view) {
    view->setModel(this);
    keepSelection(view->selectionModel());
}

void LiveTableModelBase::keepSelection(QItemSelectionModel* selection) { selection_ = selection; }

std::vector<int> LiveTableModelBase::selectedRowNumbers() const {
    std::vector<int> out;
    if (!selection_ || selection_->model() != this) return out;
    for (const QItemSelectionRange& range : selection_->selection())
        for (int row = range.top(); row <= range.bottom(); ++row) out.push_back(row);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void LiveTableModelBase::selectRow(int row) {
    if (!selection_ || selection_->model() != this) return;
    if (row < 0 || size_t(row) >= rows_.size()) {
        selection_->clearSelection();
        selection_->clearCurrentIndex();
        return;
    }
    selection_->setCurrentIndex(index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

LiveTableModelBase::Kept LiveTableModelBase::capture() const {
    Kept kept;
    if (!selection_ || selection_->model() != this) return kept;
    for (int row : selectedRowNumbers()) kept.selected.push_back(rowAt(row));
    const QModelIndex current = selection_->currentIndex();
    kept.current = current.isValid() ? rowAt(current.row()) : nullptr;
    kept.currentColumn = current.isValid() ? current.column() : 0;
    return kept;
}

void LiveTableModelBase::restore(const Kept& kept) {
    if (!selection_ || selection_->model() != this) return;
    std::vector<int> wanted;
    for (const void* r : kept.selected)
        if (const int row = rowOfRow(r); row >= 0) wanted.push_back(row);
    std::sort(wanted.begin(), wanted.end());
    if (wanted != selectedRowNumbers()) {
        QItemSelection selection;
        const int lastColumn = std::max(columnCount() - 1, 0);
        for (int row : wanted) selection.select(index(row, 0), index(row, lastColumn));
        selection_->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    if (kept.current) {
        const int row = rowOfRow(kept.current);
        if (row >= 0 && selection_->currentIndex() != index(row, kept.currentColumn))
            selection_->setCurrentIndex(index(row, kept.currentColumn), QItemSelectionModel::NoUpdate);
    }
}

} // namespace vl
