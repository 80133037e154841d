// Columns share their view's width: ideal widths and a stretch when there is room, a fair squeeze
// between least and ideal, and the columns that matter least hidden when even that does not fit.
#include "components/ColumnFit.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

#include <numeric>

using namespace vl;

namespace {

// Order, Supplier (stretches), Status, Created, Lines: the shape of a list beside a pane.
const std::vector<ColumnWidth> kColumns = {
    {70, 80}, {120, 190, 0, true}, {118, 130}, {80, 95, 2}, {36, 44, 1},
};

TEST(ColumnFitTest, WidthsAtEveryRoomFromWideToTooNarrow) {
    struct Case {
        const char* what;
        int available;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {"ideal widths, the stretching column takes the rest", 700, {80, 351, 130, 95, 44}},
        {"exactly the ideal widths", 539, {80, 190, 130, 95, 44}},
        // 57 pixels over the least widths, shared by each column's way to its ideal (10, 70, 12, 15
        // and 8 of 115); the 4 that rounding down keeps back go to the stretching column.
        {"between least and ideal", 481, {74, 158, 123, 87, 39}},
        {"exactly the least widths", 424, {70, 120, 118, 80, 36}},
        {"one pixel short: the lowest to give way goes", 423, {73, 145, 121, 84, 0}},
        {"Lines and Created gone", 320, {71, 130, 119, 0, 0}},
        {"the columns that never give way at their least, beyond the view", 200, {70, 120, 118, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<int> widths = fitColumnWidths(kColumns, c.available);
        EXPECT_EQ(widths, c.widths) << c.what;
        const int used = std::accumulate(widths.begin(), widths.end(), 0);
        if (c.available >= 308) {
            EXPECT_EQ(used, c.available) << c.what;
        }
    }
}

TEST(ColumnFitTest, OfEqualRankTheColumnFurtherRightGoesFirstAndNoStretchLeavesRoomUnused) {
    const std::vector<ColumnWidth> columns = {{50, 50}, {40, 60, 1}, {40, 60, 1}};
    EXPECT_EQ(fitColumnWidths(columns, 100), (std::vector<int>{50, 50, 0}));
    EXPECT_EQ(fitColumnWidths(columns, 400), (std::vector<int>{50, 60, 60}));
    // An ideal below the least counts as the least.
    EXPECT_EQ(fitColumnWidths({{60, 10}}, 30), (std::vector<int>{60}));
}

TEST(ColumnFitTest, ATableFollowsItsViewAsItNarrowsAndWidens) {
    QStandardItemModel model(3, int(kColumns.size()));
    QTableView table;
    table.setModel(&model);
    table.verticalHeader()->hide();
    keepColumnsFitted(&table, kColumns);
    const auto shown = [&] {
        std::vector<int> widths;
        for (int c = 0; c < model.columnCount(); ++c) widths.push_back(table.isColumnHidden(c) ? 0 : table.columnWidth(c));
        return widths;
    };
    for (int width : {800, 360, 900}) {
        table.resize(width, 300);
        table.show();
        QCoreApplication::processEvents();
        const int view = table.viewport()->width();
        EXPECT_EQ(shown(), fitColumnWidths(kColumns, view)) << width;
        EXPECT_EQ(table.horizontalScrollBar()->maximum(), 0) << width;
    }

    // A column the user widens keeps its width, though the view then scrolls sideways, and through
    // the view growing lower as the scroll bar comes; the next new width fits the columns again.
    table.horizontalHeader()->resizeSection(0, 400);
    QCoreApplication::processEvents();
    EXPECT_GT(table.horizontalScrollBar()->maximum(), 0);
    table.resize(table.width(), 260);
    QCoreApplication::processEvents();
    EXPECT_EQ(table.columnWidth(0), 400);
    table.resize(700, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), fitColumnWidths(kColumns, table.viewport()->width()));
    EXPECT_EQ(table.horizontalScrollBar()->maximum(), 0);
}

} // namespace
