#pragma once
// One report table as a grid of fixed-width columns that scrolls both ways under a header that stays
// in view: numeric columns at the trailing edge, the total in bold at the end, a highlight under the
// pointer on rows that open something, each row's tooltip, and a click that opens a row's target.
// The grid changes no data and knows nothing of the five reports.
//
// The widths are measured once per table handed in (never on a paint, a hover or a scroll): measuring
// every cell of five years of rows takes long enough to be felt.
#include "services/ReportsService.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QWidget>

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

class QStackedWidget;
class QTableView;

namespace vl {

class EmptyStateView;

// The rows, then the total, as the grid's table view reads them.
class ReportGridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReportGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void setTable(const ReportTable& table);
    // The lines that the grid does not draw; the rows stay as they are.
    void setCaption(const QString& period, const QString& note);
    const ReportTable& table() const { return table_; }
    // The row index of the total line, or -1.
    int totalRow() const { return table_.total ? int(table_.rows.size()) : -1; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QFont regular;
    QFont bold;

private:
    ReportTable table_;
};

class ReportGrid final : public QWidget {
    Q_OBJECT
public:
    using OpenAction = std::function<void(const ReportTarget&)>;
    explicit ReportGrid(OpenAction onOpen, QWidget* parent = nullptr);

    // A table whose rows, headers, total and columns equal the shown one's keeps its widths and
    // hover; another title starts the grid afresh (no hovered row, scrolled to its start).
    void setTable(const ReportTable& table);
    const ReportTable& table() const { return model_->table(); }

    // Each header's column width in points: the widest of the header and total (bold) and the cells
    // (regular) on one line, rounded up, plus 22, kept between 54 and 280; 0 for the tooltip column.
    static std::vector<int> widths(const ReportTable& table, const QFont& regular, const QFont& bold);
    const std::vector<int>& widths() const { return widths_; }
    // The tooltip column's text, then "Click to open." when the row opens something, a line apart.
    static QString tooltip(const ReportTable& table, const ReportRow& row);

    // The pointer entering and leaving a row: leaving clears the hover only while it is still that
    // row's, so a move straight to the next row keeps the next row highlighted in either order.
    void enterRow(const QString& id);
    void leaveRow(const QString& id);
    const std::optional<QString>& hovered() const { return hovered_; }
    // The hovered row's id when that row has a target: the row drawn highlighted.
    std::optional<QString> highlighted() const;

    QTableView* view() const { return view_; }
    bool showsEmptyState() const;
    // How many times the widths were measured, for the tests that guard against measuring too often.
    int measureCount() const { return measured_; }

    // The fonts of the cells and of the header and total lines.
    static QFont regularFont();
    static QFont boldFont();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The widths of the table, from the advances kept of the rows it shares with the last one.
    std::vector<int> measureWidths(const ReportTable& table);
    void applyWidths();
    void hoverAt(const QPoint& viewportPos);
    void open(int row);

    OpenAction onOpen_;
    ReportGridModel* model_;
    QStackedWidget* stack_;
    EmptyStateView* empty_;
    QTableView* view_;
    std::vector<int> widths_;
    std::optional<QString> hovered_;
    bool lit_ = false;   // the hovered row has a target
    int measured_ = 0;
    bool hasTable_ = false;
    // What was measured of each row shown, by its id, while its cells are the very texts measured: a
    // letter typed into a search measures none of the rows it keeps again.
    struct RowMeasure {
        QStringList cells;
        std::vector<double> advances;   // each cell's, on one line, in the regular font
        quint64 linesFor = 0;           // the widths (their version) its count of lines is for; 0 none
        int lines = 1;
    };
    std::unordered_map<QString, RowMeasure> measures_;   // its nodes stay put as it grows
    std::vector<RowMeasure*> shownMeasures_;             // of the rows shown, in their order
    QFont measuredFont_;
    quint64 widthsVersion_ = 1;   // moves whenever the widths differ from the last

};

} // namespace vl
