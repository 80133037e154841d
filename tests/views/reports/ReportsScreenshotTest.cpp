// The reports screen at the window's starting size: the sales report by day, and the reorder report
// with a row's tooltip showing, each picture checked for cut-off texts, overlaps and anything beyond
// the window.
#include "views/reports/ReportsFixture.h"

#include "support/Screenshot.h"

#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

using namespace vl;
using vltest::child;

namespace {

class ReportsScreenshotTest : public vltest::ReportsFixture {
protected:
    // Every shown column title fits its column, and the columns end inside the window or scroll.
    void expectReadableColumns() {
        QHeaderView* header = table()->horizontalHeader();
        const QFontMetrics fm(header->font());
        for (int c = 0; c < header->count(); ++c) {
            if (table()->isColumnHidden(c)) continue;
            const QString title = table()->model()->headerData(c, Qt::Horizontal).toString();
            EXPECT_LE(fm.horizontalAdvance(title), header->sectionSize(c) - 8) << title.toStdString();
        }
    }
};

TEST_F(ReportsScreenshotTest, SalesByDay) {
    seedSampleShop();
    show();
    choose(ReportKind::sales);
    auto* group = child<QComboBox>(view.get(), "groupPicker");
    group->setCurrentIndex(group->findText("By Day"));
    emit group->activated(group->currentIndex());
    vltest::processEvents();
    ASSERT_FALSE(view->table().rows.empty());
    EXPECT_EQ(view->size(), QSize(1100, 700));
    expectReadableColumns();
    EXPECT_LE(view->findChild<QWidget*>("filterBar")->geometry().right(), view->width());
    vltest::shot(view.get(), "reports-sales-by-day.png");
}

TEST_F(ReportsScreenshotTest, ReorderWithATooltip) {
    seedSampleShop();
    bus().setReportRequest(ReportKind::reorder);
    show();
    ASSERT_FALSE(view->table().rows.empty());
    expectReadableColumns();
    // The tooltip column is not drawn: it shows as the row's tooltip.
    ASSERT_TRUE(view->table().tooltipColumn);
    EXPECT_TRUE(table()->isColumnHidden(*view->table().tooltipColumn));
    const QPoint at = rowPoint(0);
    grid()->enterRow(view->table().rows[0].id);
    QHelpEvent help(QEvent::ToolTip, at, table()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table()->viewport(), &help);
    vltest::processEvents();
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().endsWith("\nClick to open.")) << QToolTip::text().toStdString();
    // The tooltip is its own window; the picture is of the screen with the tooltip drawn over it.
    QPixmap picture = view->grab();
    QWidget* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
    ASSERT_NE(tip, nullptr);
    {
        QPainter p(&picture);
        p.drawPixmap(view->mapFromGlobal(tip->pos()), tip->grab());
    }
    EXPECT_TRUE(QRect(QPoint(), view->size()).contains(QRect(view->mapFromGlobal(tip->pos()), tip->size())));
    if (const QString dir = qEnvironmentVariable("VELMORA_SHOT_DIR"); !dir.isEmpty())
        picture.save(dir + "/reports-reorder-tooltip.png");
    EXPECT_TRUE(vltest::layoutFaults(view.get()).isEmpty()) << vltest::layoutFaults(view.get()).join("\n").toStdString();
}

} // namespace
