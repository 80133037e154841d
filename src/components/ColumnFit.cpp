#include "components/ColumnFit.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <optional>

namespace vl {

std::vector<int> fitColumnWidths(const std::vector<ColumnWidth>& columns, int available) {
    const size_t n = columns.size();
    std::vector<int> least(n), ideal(n);
    for (size_t i = 0; i < n; ++i) {
        least[i] = std::max(0, columns[i].minimum);
        ideal[i] = std::max(least[i], columns[i].ideal);
    }
    std::vector<char> shown(n, 1);
    auto total = [&](const std::vector<int>& widths) {
        long long sum = 0;
        for (size_t i = 0; i < n; ++i)
            if (shown[i]) sum += widths[i];
        return sum;
    };
    // The lowest giveWay goes first; of equal ones, the column further right.
    while (total(least) > available) {
        std::optional<size_t> first;
        for (size_t i = 0; i < n; ++i)
            if (shown[i] && columns[i].giveWay > 0 && (!first || columns[i].giveWay <= columns[*first].giveWay)) first = i;
        if (!first) break;
        shown[*first] = 0;
    }

    std::vector<int> widths(n, 0);
    const long long leastSum = total(least), idealSum = total(ideal);
    if (leastSum >= available) {
        for (size_t i = 0; i < n; ++i)
            if (shown[i]) widths[i] = least[i];
        return widths;
    }
    long long left = 0;
    if (idealSum <= available) {
        for (size_t i = 0; i < n; ++i)
            if (shown[i]) widths[i] = ideal[i];
        left = available - idealSum;
    } else {
        // Between least and ideal: every column gets the same share of the way from one to the other.
        const long long room = available - leastSum, span = idealSum - leastSum;
        long long given = 0;
        for (size_t i = 0; i < n; ++i) {
            if (!shown[i]) continue;
            const long long more = room * (ideal[i] - least[i]) / span;
            widths[i] = least[i] + int(more);
            given += more;
        }
        left = room - given;   // the pixels the rounding down kept back
    }
    std::vector<size_t> takers;
    for (size_t i = 0; i < n; ++i)
        if (shown[i] && columns[i].stretches) takers.push_back(i);
    if (takers.empty() && idealSum > available) {
        // No column stretches: the rounding's few pixels go to the first that is short of its ideal.
        for (size_t i = 0; i < n; ++i)
            if (shown[i] && widths[i] < ideal[i]) {
                takers.push_back(i);
                break;
            }
    }
    const long long count = static_cast<long long>(takers.size());
    for (long long k = 0; k < count; ++k) widths[takers[size_t(k)]] += int(left / count + (k < left % count ? 1 : 0));
    return widths;
}

namespace {

// Fits the columns again whenever the table's view changes its width.
class ColumnFitter final : public QObject {
public:
    ColumnFitter(QTableView* table, std::vector<ColumnWidth> columns)
        : QObject(table), table_(table), viewport_(table->viewport()), columns_(std::move(columns)) {
        viewport_->installEventFilter(this);
        connect(table_->horizontalHeader(), &QHeaderView::sectionCountChanged, this, &ColumnFitter::fit);
        fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A view sized while it was hidden may take its width as it is shown, with no resize told.
        // (Neither comes while the table is being destroyed, when the view outlives the table a little.)
        // Only a new width fits again: a column the user widened brings a sideways scroll bar, which
        // makes the view lower, and that must not take the user's width back.
        if (watched == viewport_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show) &&
            table_->viewport()->width() != fittedWidth_)
            fit();
        return false;
    }

    void fit() {
        // Hiding or widening a column may show or hide a scroll bar, which resizes the view again
        // while the columns are being sized: that width is fitted next, a few times at the most, as a
        // scroll bar that comes and goes with the widths would otherwise never settle.
        if (fitting_) {
            again_ = true;
            return;
        }
        fitting_ = true;
        for (int round = 0; round < 3; ++round) {
            again_ = false;
            QHeaderView* header = table_->horizontalHeader();
            fittedWidth_ = table_->viewport()->width();
            const std::vector<int> widths = fitColumnWidths(columns_, fittedWidth_);
            for (int c = 0; c < header->count() && size_t(c) < widths.size(); ++c) {
                const int width = widths[size_t(c)];
                if (header->isSectionHidden(c) != (width == 0)) table_->setColumnHidden(c, width == 0);
                if (width > 0 && header->sectionSize(c) != width) header->resizeSection(c, width);
            }
            if (!again_ || table_->viewport()->width() == fittedWidth_) break;
        }
        fitting_ = false;
    }

private:
    QTableView* table_;
    QObject* viewport_;
    std::vector<ColumnWidth> columns_;
    bool fitting_ = false;
    bool again_ = false;
    int fittedWidth_ = -1;
};

} // namespace

void keepColumnsFitted(QTableView* table, std::vector<ColumnWidth> columns) {
    QHeaderView* header = table->horizontalHeader();
    header->setStretchLastSection(false);
    int least = header->minimumSectionSize();
    for (const ColumnWidth& c : columns) least = std::min(least, std::max(1, c.minimum));
    header->setMinimumSectionSize(least);
    header->setSectionResizeMode(QHeaderView::Interactive);
    new ColumnFitter(table, std::move(columns));
}

} // namespace vl
