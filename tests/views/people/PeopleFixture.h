#pragma once
// A started application with a signed-in admin, and a window of 1100 × 700 that carries sheets, for the
// customers, suppliers and users screens.
#include "views/stock/StockFixture.h"

#include "components/BannerView.h"
#include "components/EmptyStateView.h"
#include "components/ErrorLine.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace vltest {

class PeopleFixture : public StockFixture {
protected:
    void SetUp() override {
        StockFixture::SetUp();
        window.window.resize(1100, 700);
        window.content->setLayout(new QVBoxLayout);
        window.content->layout()->setContentsMargins(0, 0, 0, 0);
    }
    template <class View>
    View* showView() {
        auto* view = new View(context(), window.content);
        window.content->layout()->addWidget(view);
        view->show();
        processEvents();
        return view;
    }
    QWidget* topSheet() { return window.host->currentSheet(); }
    // The texts of one column (and optionally one role) of a table, top to bottom.
    static QStringList column(QTableView* table, int c = 0, int role = Qt::DisplayRole) {
        QStringList out;
        for (int r = 0; r < table->model()->rowCount(); ++r) out << table->model()->index(r, c).data(role).toString();
        return out;
    }
    static void selectRow(QTableView* table, int row) {
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        processEvents();
    }
    static void type(QLineEdit* field, const QString& text) {
        field->clear();
        QTest::keyClicks(field, text);
    }
    static QString bannerText(vl::BannerView* banner) {
        return banner->banner() ? banner->banner()->text : QString();
    }

    SoundRecorder sounds;
    SheetWindow window;
};

} // namespace vltest
