#pragma once
// How a list's columns share the width of their view, so that no column runs past the view's edge
// (a table scrolled sideways hides what its last columns say). Every column keeps at least its least
// width, and gets its ideal width while there is room; the stretching columns take what is left.
// When the view is too narrow for every column at its least width (a list beside an open pane), the
// columns that matter least give way first: they are hidden until the view is wide enough again.
#include <vector>

class QTableView;

namespace vl {

struct ColumnWidth {
    int minimum = 0;
    int ideal = 0;
    // 0: always shown; otherwise the column is hidden when there is no room for it, the lowest first.
    int giveWay = 0;
    // Takes a share of the width that is left once every column has its ideal width.
    bool stretches = false;
};

// The width of each column in a view `available` pixels wide; 0 for a column hidden for want of room.
// When even the columns that never give way do not fit at their least widths, those get them (and
// the view scrolls sideways, as there is no better choice).
std::vector<int> fitColumnWidths(const std::vector<ColumnWidth>& columns, int available);

// Sizes the table's columns to its view now and whenever the view's width changes: the widths of
// fitColumnWidths, a hidden column for each 0. The table's model must have these columns.
void keepColumnsFitted(QTableView* table, std::vector<ColumnWidth> columns);

} // namespace vl
