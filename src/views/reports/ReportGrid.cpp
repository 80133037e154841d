/*
 * Shows a report table in a read-only table view, with column widths and row heights worked out
 * from the texts, or an empty-state page when there are no rows. setTable hands a changed table to
 * the model, measures the columns and then sets the widths and the heights of wrapped rows, in
 * that order. Measures are kept by row id between calls, so a row whose texts are still the same
 * shared strings is not measured again. The event filter turns mouse moves into a hovered row,
 * which the delegate asks for while painting, and a click or Return passes the row's target to the
 * action given at construction.
 */
#include "views/reports/ReportGrid.h"

#include "components/EmptyStateView.h"
#include "components/Style.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <unordered_map>

namespace vl {

namespace {

constexpr int kMinWidth = 54;
constexpr int kMaxWidth = 280;
// Added to the widest text: 12 for the padding on both sides and 10 to spare. A text 100 wide
// gives a column of 122, one 20 wide is raised to 54, and one 300 wide is held at 280 and may
// wrap.
constexpr int kExtra = 22;
constexpr int kPadH = 6;
constexpr int kPadV = 5;
constexpr int kMaxLines = 3;
constexpr double kShapingMargin = 4;   // pixels
// The rows whose measures are kept at most (a few reports' worth) before they are all let go.
constexpr size_t kKeptMeasures = 60000;

// Whether a row has a cell at the column.
const QString* cell(const QStringList& cells, int column) {
    // The pointer leads into the caller's list and holds only while that list is unchanged. A row
    // may have fewer cells than the table has headers, so callers must expect null.
    return column >= 0 && column < cells.size() ? &cells[column] : nullptr;
}

bool isTooltipColumn(const ReportTable& table, int column) {
    return table.tooltipColumn && *table.tooltipColumn == column;
}

Qt::Alignment alignmentOf(const ReportTable& table, int column) {
    return (table.numeric.count(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
}

// Draws a cell with the line's padding, the divider under it, and the row's highlight or the total's
// tint behind it. Texts wrap in the column and are cut by the row's height after the third line.
class ReportCellDelegate final : public QStyledItemDelegate {
public:
    ReportCellDelegate(const ReportGrid* grid, const ReportGridModel* model, QObject* parent)
        : QStyledItemDelegate(parent), grid_(grid), model_(model) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        const int row = index.row();
        const ReportTable& table = model_->table();
        const bool total = row == model_->totalRow();
        if (total) {
            painter->fillRect(option.rect, Style::withAlpha(option.palette.color(QPalette::Text), 0.08));
        } else {
            // highlighted() gives an id only when the hovered row opens something, so rows without
            // a target get no highlight.
            const auto lit = grid_->highlighted();
            if (lit && row < int(table.rows.size()) && table.rows[size_t(row)].id == *lit)
                painter->fillRect(option.rect, Style::withAlpha(Style::accent(), 0.1));
            painter->setPen(Style::withAlpha(option.palette.color(QPalette::Text), 0.12));
            painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        }
        painter->setFont(total ? model_->bold : model_->regular);
        painter->setPen(option.palette.color(QPalette::Text));
        // The width left here must stay the same as `room` in ReportGrid::applyWidths, or texts
        // would wrap into more lines than the row was made tall for.
        const QRect text = option.rect.adjusted(kPadH, kPadV, -kPadH, -kPadV);
        // Without the clip, a text of more than three lines would be painted over the rows below.
        painter->setClipRect(text);
        painter->drawText(text, int(alignmentOf(table, index.column())) | Qt::TextWordWrap,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

private:
    const ReportGrid* grid_;
    const ReportGridModel* model_;
};

} // namespace

// ---- the model -------------------------------------------------------------------------------------

void ReportGridModel::setCaption(const QString& period, const QString& note) {
    // No model signal is sent, since neither data() nor headerData() hands out the period or the
    // note.
    table_.period = period;
    table_.note = note;
}

void ReportGridModel::setTable(const ReportTable& table) {
    beginResetModel();
    table_ = table;
    endResetModel();
}

int ReportGridModel::rowCount(const QModelIndex& parent) const {
    // The total is one extra row after the table's own, so its index equals rows.size(). Code that
    // indexes table_.rows must rule it out first.
    return parent.isValid() ? 0 : int(table_.rows.size()) + (table_.total ? 1 : 0);
}

int ReportGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(table_.headers.size());
}

QVariant ReportGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int row = index.row();
    const bool total = row == totalRow();
    const QStringList& cells = total ? *table_.total : table_.rows[size_t(row)].cells;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (const QString* text = cell(cells, index.column())) return *text;
        return QString();
    case Qt::TextAlignmentRole: return QVariant::fromValue(alignmentOf(table_, index.column()));
    case Qt::FontRole: return total ? bold : regular;
    case Qt::ToolTipRole:
        if (total) return {};
        // The tip depends on the row alone, so it is the same over whichever cell the mouse rests.
        if (const QString tip = ReportGrid::tooltip(table_, table_.rows[size_t(row)]); !tip.isEmpty()) return tip;
        return {};
    default: return {};
    }
}

QVariant ReportGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= table_.headers.size()) return {};
    switch (role) {
    case Qt::DisplayRole: return table_.headers[section];
    case Qt::TextAlignmentRole:
        return QVariant::fromValue((table_.numeric.count(section) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case Qt::FontRole: return bold;
    default: return {};
    }
}

// ---- the grid --------------------------------------------------------------------------------------

QFont ReportGrid::regularFont() { return Style::font(Style::TextStyle::body); }
QFont ReportGrid::boldFont() { return Style::font(Style::TextStyle::body, QFont::DemiBold); }

ReportGrid::ReportGrid(OpenAction onOpen, QWidget* parent) : QWidget(parent), onOpen_(std::move(onOpen)) {
    setObjectName(QStringLiteral("reportGrid"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    column->addWidget(stack_);

    empty_ = new EmptyStateView(QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("Nothing to show"),
                                QStringLiteral("Nothing matches these filters. Widen the dates or clear the search and filters."),
                                stack_);
    empty_->setObjectName(QStringLiteral("reportEmptyState"));

    model_ = new ReportGridModel(this);
    model_->regular = regularFont();
    model_->bold = boldFont();
    view_ = new QTableView(stack_);
    view_->setObjectName(QStringLiteral("reportTable"));
    view_->setAccessibleName(QStringLiteral("Report"));
    view_->setModel(model_);
    view_->setItemDelegate(new ReportCellDelegate(this, model_, view_));
    // Tab leaves the table for the next control instead of walking through the cells.
    view_->setTabKeyNavigation(false);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setShowGrid(false);
    view_->setWordWrap(true);
    view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setMouseTracking(true);
    view_->viewport()->setMouseTracking(true);
    // Mouse events arrive at the viewport and key presses at the view itself, so the filter is
    // installed on both.
    view_->viewport()->installEventFilter(this);
    view_->installEventFilter(this);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Lets applyWidths set the row height from the font alone, without the style's own minimum
    // raising it. The horizontal header gets the same treatment below.
    view_->verticalHeader()->setMinimumSectionSize(1);
    QHeaderView* header = view_->horizontalHeader();
    header->setFont(model_->bold);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setMinimumSectionSize(0);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(false);
    connect(view_, &QTableView::clicked, this, [this](const QModelIndex& index) { open(index.row()); });

    stack_->addWidget(empty_);
    stack_->addWidget(view_);
    // The empty state stands until the first setTable brings rows.
    stack_->setCurrentWidget(empty_);
}

namespace {

// The width of a text on one line as the sum of its characters' advances, each measured once. Text
// shaping measures a five-year table in about half a second; the sum differs from it only by kerning,
// which the measured widest cell of each column and the column's padding take up.
class AdvanceSum {
public:
    // One slot for each UTF-16 code unit, with -1 for not yet measured. That is 65536 floats, or
    // 256 KB, so an instance is made once per pass and not per text.
    explicit AdvanceSum(const QFont& font) : metrics_(font), advances_(0x10000, -1.0f) {}
    double operator()(const QString& text) {
        double sum = 0;
        for (const QChar ch : text) {
            // Half of a surrogate pair has no width of its own, so a text holding one is shaped as
            // a whole and the sum so far is dropped.
            if (ch.isSurrogate()) return metrics_.horizontalAdvance(text);
            float& a = advances_[ch.unicode()];
            if (a < 0) a = float(metrics_.horizontalAdvance(ch));
            sum += a;
        }
        return sum;
    }

private:
    QFontMetricsF metrics_;
    std::vector<float> advances_;
};

} // namespace

namespace {

// The widths of a table whose cells' estimated advances `advance(row, column)` gives.
template <class Advance>
std::vector<int> widthsOf(const ReportTable& table, const QFont& regular, const QFont& bold, Advance advance) {
    const QFontMetrics plain(regular);
    const QFontMetrics strong(bold);
    const int columns = int(table.headers.size());
    std::vector<int> widest(size_t(columns), 0);
    for (int c = 0; c < columns; ++c)
        if (!isTooltipColumn(table, c)) widest[size_t(c)] = strong.horizontalAdvance(table.headers[c]);
    // Starts below zero so that even an empty text counts as a column's widest; widestText stays
    // null only where no row has a cell.
    std::vector<double> widestRow(size_t(columns), -1);
    std::vector<const QString*> widestText(size_t(columns), nullptr);
    for (size_t r = 0; r < table.rows.size(); ++r) {
        const ReportRow& row = table.rows[r];
        // Cells beyond the last header are ignored, and a short row simply adds nothing to the
        // later columns.
        const int n = std::min(columns, int(row.cells.size()));
        for (int c = 0; c < n; ++c) {
            if (isTooltipColumn(table, c)) continue;
            const double w = advance(r, c);
            if (w > widestRow[size_t(c)]) {
                widestRow[size_t(c)] = w;
                widestText[size_t(c)] = &row.cells[c];
            }
        }
    }
    for (int c = 0; c < columns; ++c) {
        if (!widestText[size_t(c)]) continue;
        const int shaped = plain.horizontalAdvance(*widestText[size_t(c)]);
        // The larger of the shaped width and the rounded-up estimate is taken, so neither way of
        // measuring finds the column too narrow for this text.
        widest[size_t(c)] = std::max({widest[size_t(c)], shaped, int(std::ceil(widestRow[size_t(c)]))});
    }
    if (table.total) {
        const int n = std::min(columns, int(table.total->size()));
        for (int c = 0; c < n; ++c)
            if (!isTooltipColumn(table, c))
                widest[size_t(c)] = std::max(widest[size_t(c)], strong.horizontalAdvance((*table.total)[c]));
    }
    std::vector<int> out(size_t(columns), 0);
    for (int c = 0; c < columns; ++c)
        if (!isTooltipColumn(table, c)) out[size_t(c)] = std::clamp(widest[size_t(c)] + kExtra, kMinWidth, kMaxWidth);
    return out;
}

// Whether two rows' cells are the very texts (shared, so neither can have changed since).
bool sameTexts(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].size() != b[i].size() || a[i].constData() != b[i].constData()) return false;
    return true;
}

} // namespace

// Works from its arguments alone and keeps nothing, unlike measureWidths, which reuses the
// advances of earlier calls.
std::vector<int> ReportGrid::widths(const ReportTable& table, const QFont& regular, const QFont& bold) {
    AdvanceSum estimate(regular);
    return widthsOf(table, regular, bold, [&](size_t r, int c) { return estimate(table.rows[r].cells[c]); });
}

std::vector<int> ReportGrid::measureWidths(const ReportTable& table) {
    // Advances hold for one font only, so a new font empties the store. The size is checked only
    // here, before the new rows go in, so a single large table can take the store past the limit
    // until the next call.
    if (!(measuredFont_ == model_->regular) || measures_.size() > kKeptMeasures) {
        measures_.clear();
        measuredFont_ = model_->regular;
    }
    // Each row's advances, kept while its cells are the same texts.
    AdvanceSum estimate(model_->regular);
    // These pointers lead into measures_ and are gathered while it is still being filled, so its
    // container must keep entries in place as it grows. They are set anew after any clearing above
    // and must not outlive the next one.
    shownMeasures_.assign(table.rows.size(), nullptr);
    for (size_t r = 0; r < table.rows.size(); ++r) {
        const ReportRow& row = table.rows[r];
        RowMeasure& m = measures_[row.id];
        if (!sameTexts(m.cells, row.cells) || m.advances.size() != size_t(row.cells.size())) {
            m.cells = row.cells;
            m.advances.resize(size_t(row.cells.size()));
            for (qsizetype c = 0; c < row.cells.size(); ++c) m.advances[size_t(c)] = estimate(row.cells[c]);
            // Makes applyWidths count this row's lines again even if the column widths stay as
            // they were.
            m.linesFor = 0;
        }
        shownMeasures_[r] = &m;
    }
    // Two rows of one id in a table: the earlier one's texts are measured afresh.
    for (size_t r = 0; r < table.rows.size(); ++r)
        if (!sameTexts(shownMeasures_[r]->cells, table.rows[r].cells)) shownMeasures_[r] = nullptr;
    // widthsOf asks only for columns the row has, so the index into the kept advances is in range.
    // A row left without a measure here is also counted afresh in applyWidths.
    return widthsOf(table, model_->regular, model_->bold, [&](size_t r, int c) {
        return shownMeasures_[r] ? shownMeasures_[r]->advances[size_t(c)] : estimate(table.rows[r].cells[c]);
    });
}

QString ReportGrid::tooltip(const ReportTable& table, const ReportRow& row) {
    QStringList lines;
    if (table.tooltipColumn)
        if (const QString* text = cell(row.cells, *table.tooltipColumn)) lines << *text;
    if (row.target) lines << QStringLiteral("Click to open.");
    return lines.join(QLatin1Char('\n'));
}

void ReportGrid::setTable(const ReportTable& table) {
    const ReportTable& shown = model_->table();
    // Both comparisons have to be made before the model takes the new table, because afterwards
    // there is no old one to compare with. hasTable_ keeps the model's initial blank table from
    // passing for one already shown.
    const bool sameTitle = hasTable_ && shown.title == table.title;
    const bool sameGrid = sameTitle && shown.headers == table.headers && shown.rows == table.rows &&
                          shown.total == table.total && shown.numeric == table.numeric &&
                          shown.tooltipColumn == table.tooltipColumn;
    if (sameGrid) {
        // Only the period or the note moved (the valuation's "As of" follows the clock): nothing to redraw.
        model_->setCaption(table.period, table.note);
        return;
    }
    hasTable_ = true;
    // Another title means another report, so the hover is forgotten. Under the same title the
    // hover and the scroll position carry over to the new rows.
    if (!sameTitle) {
        hovered_.reset();
        lit_ = false;
    }
    const QPoint scroll(view_->horizontalScrollBar()->value(), view_->verticalScrollBar()->value());
    model_->setTable(table);
    std::vector<int> measured = measureWidths(table);
    // The version moves only when a width differs. While it stands still, the line counts kept
    // with the rows remain valid and applyWidths does not wrap those rows again.
    if (measured != widths_) ++widthsVersion_;
    widths_ = std::move(measured);
    ++measured_;
    applyWidths();
    if (hovered_) {
        // The same row may now open something, or nothing.
        const QString id = *hovered_;
        // enterRow returns at once for the id already hovered, so it is cleared first to have the
        // target looked up again. If the row has gone, no match is found and nothing is lit.
        hovered_.reset();
        enterRow(id);
    }
    if (sameTitle) {
        // Put back only now because the scroll bars' ranges depend on the section sizes set in
        // applyWidths. A position past the new end is held to the range by setValue.
        view_->horizontalScrollBar()->setValue(scroll.x());
        view_->verticalScrollBar()->setValue(scroll.y());
    } else {
        view_->scrollToTop();
        view_->horizontalScrollBar()->setValue(0);
    }
    // Only the rows count: a table with a total but no rows still shows the empty state.
    stack_->setCurrentWidget(table.rows.empty() ? static_cast<QWidget*>(empty_) : view_);
}

void ReportGrid::applyWidths() {
    const ReportTable& table = model_->table();
    QHeaderView* header = view_->horizontalHeader();
    for (int c = 0; c < int(widths_.size()); ++c) {
        // Set for every column and not just the tooltip one, so that a column hidden for an
        // earlier table comes back.
        view_->setColumnHidden(c, isTooltipColumn(table, c));
        if (!isTooltipColumn(table, c)) header->resizeSection(c, widths_[size_t(c)]);
    }
    // One line is the common height; only a row holding a text wider than its column is measured
    // again for its wrapped lines (at most three). Only a column held at the widest can wrap.
    const QFontMetrics plain(model_->regular);
    const QFontMetrics strong(model_->bold);
    const int line = std::max(plain.lineSpacing(), strong.lineSpacing());
    QHeaderView* rows = view_->verticalHeader();
    // This also resizes the rows that already exist, so any made tall for an earlier table return
    // to one line before the loop below raises the ones that wrap now.
    rows->setDefaultSectionSize(line + 2 * kPadV);
    AdvanceSum plainEstimate(model_->regular);
    AdvanceSum strongEstimate(model_->bold);
    // Gives the number of lines, from 1 to 3, that the tallest cell needs.
    auto heightOf = [&](const QStringList& cells, const QFontMetrics& fm, AdvanceSum& estimate) {
        int lines = 1;
        for (int c = 0; c < int(widths_.size()) && c < cells.size(); ++c) {
            // A column under the limit is its widest text plus 22, of which the padding takes 12,
            // so each text in it fits on one line.
            if (widths_[size_t(c)] < kMaxWidth) continue;
            // At the widest this is 280 - 12 = 268.
            const int room = widths_[size_t(c)] - 2 * kPadH;
            // A text well inside its column by its characters' advances fits once shaped too: kerning
            // moves a line by a fraction of that margin. Only those near the edge are shaped to know.
            if (estimate(cells[c]) <= room - kShapingMargin || fm.horizontalAdvance(cells[c]) <= room) continue;
            const QRect wrapped = fm.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, cells[c]);
            // The leading after the last line is not part of the height, so the quotient is
            // rounded up: two lines at a spacing of 16 may measure 31, and 31 / 16 = 1.94 becomes
            // 2.
            lines = std::max(lines, std::min(kMaxLines, int(std::ceil(double(wrapped.height()) / fm.lineSpacing()))));
        }
        return lines;
    };
    bool anyWide = false;
    for (int w : widths_) anyWide = anyWide || w >= kMaxWidth;
    // The default height is then right for every row, the total included.
    if (!anyWide) return;
    for (int r = 0; r < int(table.rows.size()); ++r) {
        // A row measured for these widths before keeps its count of lines.
        const ReportRow& row = table.rows[size_t(r)];
        // Null for a row whose id is used again further down with other texts; its lines are
        // counted on each call and not kept.
        RowMeasure* kept = size_t(r) < shownMeasures_.size() ? shownMeasures_[size_t(r)] : nullptr;
        int lines;
        if (kept && kept->linesFor == widthsVersion_) {
            lines = kept->lines;
        } else {
            lines = heightOf(row.cells, plain, plainEstimate);
            if (kept) {
                kept->lines = lines;
                kept->linesFor = widthsVersion_;
            }
        }
        // With a line of 16, three lines take 3 * 16 + 10 = 58 against the common 26.
        if (lines > 1) rows->resizeSection(r, lines * line + 2 * kPadV);
    }
    if (table.total) {
        // The total has no id to keep a measure under, so its lines are counted each time, in the
        // bold font it is painted with.
        const int lines = heightOf(*table.total, strong, strongEstimate);
        if (lines > 1) rows->resizeSection(int(table.rows.size()), lines * line + 2 * kPadV);
    }
}

std::optional<QString> ReportGrid::highlighted() const { return lit_ ? hovered_ : std::nullopt; }

void ReportGrid::enterRow(const QString& id) {
    if (hovered_ == id) return;
    hovered_ = id;
    // Whether the row opens something is settled here, once per hover, not on every paint.
    lit_ = false;
    for (const ReportRow& row : model_->table().rows)
        if (row.id == id) {
            lit_ = row.target.has_value();
            break;
        }
    view_->viewport()->update();
}

// A leave for a row that is no longer the hovered one is ignored, so it cannot clear the highlight
// of the row entered since.
void ReportGrid::leaveRow(const QString& id) {
    if (hovered_ != id) return;
    hovered_.reset();
    lit_ = false;
    view_->viewport()->update();
}

void ReportGrid::hoverAt(const QPoint& viewportPos) {
    const int row = view_->rowAt(viewportPos.y());
    const auto& rows = model_->table().rows;
    // rowAt gives -1 below the last row, and the total's index equals rows.size(); both count as
    // no row.
    const std::optional<QString> under =
        row >= 0 && row < int(rows.size()) ? std::optional<QString>(rows[size_t(row)].id) : std::nullopt;
    // Moving between cells of one row ends here, without a repaint or a new cursor.
    if (under == hovered_) return;
    if (hovered_) leaveRow(*hovered_);
    if (under) enterRow(*under);
    const bool opens = row >= 0 && row < int(rows.size()) && rows[size_t(row)].target;
    view_->viewport()->setCursor(opens ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ReportGrid::open(int row) {
    const auto& rows = model_->table().rows;
    if (row < 0 || row >= int(rows.size())) return;   // the total line opens nothing
    // A row without a target does nothing, nor does a grid built without an action.
    if (const auto& target = rows[size_t(row)].target; target && onOpen_) onOpen_(*target);
}

bool ReportGrid::showsEmptyState() const { return stack_->currentWidget() == empty_; }

// Mouse events are only observed and go on to the view, which still needs them for its clicks and
// tooltips.
bool ReportGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport()) {
        switch (event->type()) {
        case QEvent::Enter: hoverAt(static_cast<QEnterEvent*>(event)->position().toPoint()); break;
        case QEvent::MouseMove: hoverAt(static_cast<QMouseEvent*>(event)->position().toPoint()); break;
        case QEvent::Leave:
            if (hovered_) leaveRow(*hovered_);
            break;
        default: break;
        }
    } else if (watched == view_ && event->type() == QEvent::KeyPress) {
        // Return opens the current row, as a click does.
        const auto* key = static_cast<QKeyEvent*>(event);
        // Selection is off, but the arrow keys still move the current index, and that is the row
        // opened.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && view_->currentIndex().isValid()) {
            open(view_->currentIndex().row());
            // The key is consumed even when the row opens nothing, as on the total line.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vl
