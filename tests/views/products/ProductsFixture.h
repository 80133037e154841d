/*
 * Starts the application shell for each test, signs in the user that setting it up returns, and
 * lets tests drive a products view by mouse and keyboard. Products and stock go in through the
 * services. The view exists only after show(), so the helpers that read rows, the editor or the
 * banner must come after it. The helpers that change something run the event loop before they
 * return, so the next check sees the refreshed screen.
 */
#pragma once
// A started store with an admin signed in, products made through the catalogue, and a products screen
// shown on its own, driven through its real widgets.
#include "app/ShellHarness.h"
#include "components/BannerView.h"
#include "models/Models.h"
#include "services/CatalogService.h"
#include "services/StockService.h"
#include "views/products/ProductsView.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace vltest {

class ProductsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        shell.start();
        admin = shell.setUp();
        shell.app->session().setCurrentUser(admin);
        processEvents();
    }
    // The view is built on the shell's context, so it goes first, while the app and its store
    // still exist.
    void TearDown() override { view.reset(); }

    vl::Store& store() { return shell.app->store(); }
    vl::AppEnvironment& env() { return shell.app->environment(); }

    // front() needs the new draft to hold a variant already; the SKU and opening stock belong to
    // that variant, while the name and prices belong to the product.
    vl::Product* addProduct(const QString& name, const QString& sku, double opening = 0, double cost = 0,
                            double retail = 0) {
        vl::ProductDraft d;
        d.name = name;
        d.costPrice = cost;
        d.retailPrice = retail;
        d.variants.front().sku = sku;
        d.variants.front().openingStock = opening;
        vl::Product* p = env().catalog().save(d, admin);
        processEvents();
        return p;
    }
    // The variant is picked by its position in allVariants(), 0 being the first. A cost of nullopt
    // is passed on as no cost, which is not the same as a cost of 0.
    void receive(vl::Product* p, double quantity, std::optional<double> cost, int variant = 0) {
        env().stock().receive(p->allVariants().at(size_t(variant)), quantity, cost, QString(), admin,
                              QDateTime::currentDateTime());
        processEvents();
    }

    vl::ProductsView& show() {
        view = std::make_unique<vl::ProductsView>(shell.app->context());
        view->resize(1280, 760);
        view->show();
        processEvents();
        return *view;
    }
    // A missing widget fails the test but does not stop it, and null is returned, so a caller that
    // uses the result directly would crash after the message.
    template <class T>
    T* find(const char* name) const {
        T* w = view->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Only a closed editor is reported here. A name that isn't found comes back as null without a
    // failure; click() and typeInto() catch that themselves.
    template <class T>
    T* editorChild(const QString& name) const {
        EXPECT_NE(view->editor(), nullptr);
        return view->editor() ? view->editor()->findChild<T*>(name) : nullptr;
    }
    QStringList rowNames() const {
        QStringList names;
        for (const vl::Product* p : view->filtered()) names << p->name();
        return names;
    }
    // The position in filtered() is used as the table's row, so the two must keep the same order.
    // With duplicate names the first wins; -1 means the name is filtered out or absent.
    int rowOf(const QString& name) const {
        const auto& rows = view->filtered();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->name() == name) return int(i);
        return -1;
    }
    // An item view takes its mouse events on the viewport, and visualRect() is in viewport
    // coordinates, so the click goes there. The assertion leaves only this helper: the calling
    // test carries on after it fails.
    void clickRow(const QString& name) {
        QTableView* table = view->table();
        const int row = rowOf(name);
        ASSERT_GE(row, 0) << name.toStdString();
        const QRect r = table->visualRect(view->model()->index(row, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, r.center());
        processEvents();
    }
    void click(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        processEvents();
    }
    void clickEditor(const char* name) { click(editorChild<QAbstractButton>(QString::fromLatin1(name))); }
    // Types into an editor field and commits it with Return, as a user finishing the field does.
    void typeInto(QLineEdit* field, const QString& text) {
        ASSERT_NE(field, nullptr);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        processEvents();
    }
    void typeInEditor(const QString& name, const QString& text) { typeInto(editorChild<QLineEdit>(name), text); }
    // No banner and a banner with an empty text both read as an empty string here.
    QString bannerText() const {
        const auto& b = view->bannerView()->banner();
        return b ? b->text : QString();
    }
    bool bannerIsError() const {
        const auto& b = view->bannerView()->banner();
        return b && b->isError;
    }

    Shell shell;
    vl::User* admin = nullptr;
    std::unique_ptr<vl::ProductsView> view;
};

} // namespace vltest
