#pragma once
// The reports screen over a started application with a signed-in admin, on the sample shop or on a
// few hand-made items.
#include "views/reports/ReportGrid.h"
#include "views/reports/ReportsView.h"
#include "views/stock/StockFixture.h"

#include "app/ActionBus.h"
#include "models/Purchasing.h"
#include "models/Sales.h"
#include "services/SampleData.h"

#include <QListWidget>
#include <QTableView>

#include <memory>

namespace vltest {

class ReportsFixture : public StockFixture {
protected:
    void seedSampleShop() {
        vl::SampleData::seed(store(), store().first<vl::AppSettings>(), admin, QDateTime::currentDateTime());
        processEvents();
    }
    vl::ReportsView* show(int width = 1100, int height = 700) {
        view = std::make_unique<vl::ReportsView>(context());
        view->resize(width, height);
        view->show();
        processEvents();
        return view.get();
    }
    void choose(vl::ReportKind kind) {
        view->findChild<QListWidget*>("reportList")->setCurrentRow(int(kind));
        processEvents();
    }
    vl::ReportGrid* grid() { return view->grid(); }
    QTableView* table() { return grid()->view(); }
    // The viewport point in the middle of a row's first shown column.
    QPoint rowPoint(int row) {
        int column = 0;
        while (table()->isColumnHidden(column)) ++column;
        return table()->visualRect(table()->model()->index(row, column)).center();
    }
    void clickRow(int row) {
        table()->scrollTo(table()->model()->index(row, 0));
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, rowPoint(row));
        processEvents();
    }
    // The first row of the shown table whose target is of the kind.
    int rowWith(vl::ReportTarget::Kind kind) {
        const auto& rows = view->table().rows;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].target && rows[i].target->kind == kind) return int(i);
        return -1;
    }
    vl::ActionBus& bus() { return context().actions; }

    std::unique_ptr<vl::ReportsView> view;
};

} // namespace vltest
