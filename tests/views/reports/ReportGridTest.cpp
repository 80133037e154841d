// The report grid on its own: column widths, wrapping, alignment, the hidden tooltip column, hover,
// clicks, the total line and the empty state.
#include "views/reports/ReportGrid.h"

#include "support/TestSupport.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace vl;

namespace {

ReportRow row(const QString& id, QStringList cells, std::optional<ReportTarget> target = std::nullopt) {
    return ReportRow{id, std::move(cells), std::move(target)};
}

// A text of about the given width in the regular font.
QString textOfWidth(int points) {
    const QFontMetrics fm(ReportGrid::regularFont());
    QString text;
    while (fm.horizontalAdvance(text + QStringLiteral("word ")) <= points) text += QStringLiteral("word ");
    return text.trimmed();
}

ReportTable sample() {
    ReportTable t;
    t.title = "Reorder";
    t.period = "As of now";
    t.headers = {"Item", "Why", "On Hand", "Order"};
    t.numeric = {2, 3};
    t.tooltipColumn = 1;
    t.rows = {row("A", {"Cola", "Sold 12 in 28 days", "4", "10"}, ReportTarget::product(QUuid::createUuid())),
              row("B", {"Bread", "", "2", "5"}), row("C", {"Rice"})};
    t.total = QStringList{"Total", "", "6", "15"};
    return t;
}

struct GridTest : ::testing::Test {
    GridTest() : grid([this](const ReportTarget& t) { opened.push_back(t); }) {
        grid.resize(800, 400);
        grid.show();
        vltest::processEvents();
    }
    ReportGrid grid;
    std::vector<ReportTarget> opened;
};

TEST_F(GridTest, WidthsAreMeasuredInTheirFontsAndHeldBetween54And280) {
    const QFont regular = ReportGrid::regularFont();
    const QFont bold = ReportGrid::boldFont();
    const QFontMetrics plain(regular), strong(bold);
    const QString wide = textOfWidth(900);
    ReportTable t;
    t.title = "T";
    t.headers = {"A", "Long Header Of Its Own", "Text", "Sum", "Tip"};
    t.tooltipColumn = 4;
    t.rows = {row("1", {"x", "y", wide, "1.00", "hidden"}), row("2", {"x"}), row("3", {"x", "", textOfWidth(300)})};
    t.total = QStringList{"", "", "", "10,000,000.00"};
    const auto w = ReportGrid::widths(t, regular, bold);
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(w[0], 54);                                                         // a short column
    EXPECT_EQ(w[1], std::clamp(strong.horizontalAdvance(t.headers[1]) + 22, 54, 280));   // its bold header
    EXPECT_EQ(w[2], 280);                                                        // a long text
    EXPECT_EQ(w[3], std::max(54, strong.horizontalAdvance("10,000,000.00") + 22));  // the bold total
    EXPECT_EQ(w[4], 0);                                                          // the tooltip column

    grid.setTable(t);
    EXPECT_EQ(grid.widths(), w);
    EXPECT_TRUE(grid.view()->isColumnHidden(4));
    EXPECT_EQ(grid.view()->horizontalHeader()->sectionSize(2), 280);
    // A long text wraps and is cut after the third line; the short row keeps one.
    const int line = std::max(plain.lineSpacing(), strong.lineSpacing());
    EXPECT_EQ(grid.view()->rowHeight(0), 3 * line + 10);
    EXPECT_EQ(grid.view()->rowHeight(1), line + 10);
    EXPECT_EQ(grid.view()->rowHeight(2), 2 * line + 10);
}

TEST_F(GridTest, NumericColumnsTrailTheTooltipColumnGoesIntoTheTooltip) {
    grid.setTable(sample());
    auto* model = grid.view()->model();
    auto align = [](const QVariant& v) { return v.value<Qt::Alignment>() & Qt::AlignHorizontal_Mask; };
    for (int r : {0, 3}) {   // a row and the total
        EXPECT_EQ(align(model->index(r, 0).data(Qt::TextAlignmentRole)), Qt::AlignLeft);
        EXPECT_EQ(align(model->index(r, 2).data(Qt::TextAlignmentRole)), Qt::AlignRight);
    }
    EXPECT_EQ(align(model->headerData(3, Qt::Horizontal, Qt::TextAlignmentRole)), Qt::AlignRight);
    EXPECT_TRUE(model->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    EXPECT_TRUE(model->index(3, 0).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(model->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    // A short row shows empty cells.
    EXPECT_EQ(model->index(2, 3).data().toString(), QString());

    struct Case { int row; QString tip; };
    for (const Case& c : {Case{0, "Sold 12 in 28 days\nClick to open."}, Case{1, ""}, Case{2, ""}, Case{3, ""}})
        EXPECT_EQ(model->index(c.row, 0).data(Qt::ToolTipRole).toString(), c.tip) << c.row;
}

TEST_F(GridTest, HoverKeepsTheNewRowWhicheverEventComesFirstAndOnlyTargetsLightUp) {
    grid.setTable(sample());
    grid.enterRow("A");
    EXPECT_EQ(grid.highlighted(), QString("A"));
    // A to B: the new row's enter before the old row's leave, then the other way round.
    grid.enterRow("B");
    grid.leaveRow("A");
    EXPECT_EQ(grid.hovered(), QString("B"));
    EXPECT_EQ(grid.highlighted(), std::nullopt);   // B opens nothing
    grid.leaveRow("B");
    grid.enterRow("A");
    EXPECT_EQ(grid.highlighted(), QString("A"));

    // The same through the viewport's own pointer events, sent by hand.
    QWidget* viewport = grid.view()->viewport();
    auto at = [&](int r) { return QPointF(grid.view()->visualRect(grid.view()->model()->index(r, 0)).center()); };
    QEnterEvent enter(at(1), viewport->mapTo(viewport->window(), at(1)), viewport->mapToGlobal(at(1)));
    QApplication::sendEvent(viewport, &enter);
    EXPECT_EQ(grid.hovered(), QString("B"));
    QMouseEvent move(QEvent::MouseMove, at(0), viewport->mapToGlobal(at(0)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    EXPECT_EQ(grid.highlighted(), QString("A"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport, &leave);
    EXPECT_EQ(grid.hovered(), std::nullopt);
}

TEST_F(GridTest, OnlyRowsWithATargetOpenAndTheTotalNever) {
    const ReportTable t = sample();
    grid.setTable(t);
    for (int r : {1, 2, 3, 0}) {
        QTest::mouseClick(grid.view()->viewport(), Qt::LeftButton, {},
                          grid.view()->visualRect(grid.view()->model()->index(r, 0)).center());
    }
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], *t.rows[0].target);
}

TEST_F(GridTest, EmptyStateEvenWithATotalAndMeasuredOncePerTable) {
    const ReportTable full = sample();
    ReportTable t = full;
    t.rows.clear();
    grid.setTable(t);
    EXPECT_TRUE(grid.showsEmptyState());
    grid.setTable(full);
    EXPECT_FALSE(grid.showsEmptyState());
    const int measured = grid.measureCount();
    // The same rows with another period line, hovering and scrolling: nothing measured again.
    ReportTable later = full;
    later.period = "As of later";
    grid.setTable(later);
    grid.enterRow("A");
    grid.view()->verticalScrollBar()->setValue(1);
    grid.repaint();
    EXPECT_EQ(grid.measureCount(), measured);
    EXPECT_EQ(grid.table().period, "As of later");
    // A new title starts afresh: no hovered row.
    later.title = "Other";
    grid.setTable(later);
    EXPECT_EQ(grid.hovered(), std::nullopt);
    EXPECT_EQ(grid.measureCount(), measured + 1);
}

// A search narrowing a table, widening it again, a row whose texts changed under the same id and
// two rows of one id: the widths and the rows' heights are always those of the table measured afresh.
TEST_F(GridTest, TablesSharingRowsMeasureAsATableMeasuredAfresh) {
    const QString wide = textOfWidth(700), wider = textOfWidth(900), narrow = QStringLiteral("Salt");
    ReportTable full;
    full.title = "Inventory Valuation";
    full.headers = {"Item", "SKU", "On Hand"};
    full.numeric = {2};
    for (int i = 0; i < 40; ++i)
        full.rows.push_back(row(QString::number(i), {i % 7 == 0 ? wide + QString::number(i) : narrow + QString::number(i),
                                                     QStringLiteral("SKU-%1").arg(i), QString::number(i * 3)}));
    full.total = QStringList{"Total (40 items)", "", "1170"};
    auto keep = [&](auto passes) {
        ReportTable t = full;
        t.rows.clear();
        for (const ReportRow& r : full.rows)
            if (passes(r)) t.rows.push_back(r);
        return t;
    };
    ReportTable changed = full;
    changed.rows[3].cells[0] = wider;
    ReportTable twice = keep([](const ReportRow& r) { return r.id.toInt() < 10; });
    twice.rows.push_back(row(QStringLiteral("2"), {wider, "SKU-X", "1"}));
    const ReportTable tables[] = {
        full,
        keep([](const ReportRow& r) { return r.cells[1].contains(u'1'); }),
        keep([](const ReportRow& r) { return r.cells[0].startsWith(QStringLiteral("Salt")); }),
        full,
        changed,
        twice,
        full,
    };
    int n = 0;
    for (const ReportTable& t : tables) {
        SCOPED_TRACE(n++);
        grid.setTable(t);
        ReportGrid fresh([](const ReportTarget&) {});
        fresh.resize(800, 400);
        fresh.setTable(t);
        EXPECT_EQ(grid.widths(), ReportGrid::widths(t, ReportGrid::regularFont(), ReportGrid::boldFont()));
        EXPECT_EQ(grid.widths(), fresh.widths());
        for (int r = 0; r <= int(t.rows.size()); ++r)
            EXPECT_EQ(grid.view()->rowHeight(r), fresh.view()->rowHeight(r)) << "row " << r;
    }
}

} // namespace
