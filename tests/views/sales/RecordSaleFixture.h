/*
 * Drives the record-sale sheet with key presses and clicks, as a user would, and reads back what
 * it shows as plain strings. SetUp signs in the admin and saves the tax group; a test then adds
 * its items and calls open(), which sets the sheet pointer that the other helpers search in. Until
 * then that pointer is null, so the field, row and totals helpers can't be used. The input helpers
 * process events before they return, so a check can follow them directly.
 */
#pragma once
// The started application in its window at 1100 × 700, an admin signed in, a small shop with a
// three-tax group, and the record-sale sheet opened the way the toolbar opens it.
#include "app/ShellHarness.h"
#include "components/SoundRecorder.h"
#include "components/SheetHost.h"
#include "models/Models.h"
#include "models/Sales.h"
#include "services/AuthService.h"
#include "services/SalesService.h"
#include "views/main/MainView.h"
#include "views/sales/RecordSaleSheet.h"
#include "views/start/RootView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace vltest {

class RecordSaleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        shell.startWithWindow();
        shell.app->window()->resize(1100, 700);
        admin = shell.setUp();
        shell.app->session().setCurrentUser(admin);
        // Keyboard focus belongs to the active window, and the typing helpers depend on it.
        QApplication::setActiveWindow(shell.app->window());
        processEvents();

        standard = store().create<vl::TaxGroup>(QStringLiteral("Standard"), 0);
        store().insert(standard);
        // The rates add up to 0.20.
        const std::tuple<const char*, double, int> taxes[] = {{"VAT", 0.15, 0}, {"NHIL", 0.025, 1}, {"GETFund", 0.025, 2}};
        for (auto [name, rate, order] : taxes) {
            auto* tax = store().create<vl::Tax>(QString::fromLatin1(name), rate, order);
            store().insert(tax);
            store().addToMany(standard, int(vl::TaxGroup::F::taxes), tax);
        }
        store().save();
    }
    vl::Store& store() { return shell.app->store(); }
    vl::AppContext context() { return shell.app->context(); }
    vl::SheetHost* sheets() { return shell.app->window()->sheetHost(); }
    // Gives null while a screen other than the main one is showing.
    vl::MainView* main() { return qobject_cast<vl::MainView*>(shell.app->window()->rootView()->currentScreen()); }

    // Adds a product with a single variant and saves at once. The barcode is empty and the product
    // has no tax group unless the test asks for them.
    vl::ProductVariant* addItem(const QString& name, const QString& sku, double price, double onHand,
                                const QString& barcode = {}, bool taxed = false) {
        auto* p = store().create<vl::Product>(name);
        p->setRetailPrice(price);
        store().insert(p);
        if (taxed) p->setTaxGroup(standard);
        auto* v = store().create<vl::ProductVariant>(sku, QStringList{}, 0);
        v->setProduct(p);
        v->setBarcode(barcode);
        v->setQuantityOnHand(onHand);
        store().save();
        processEvents();
        return v;
    }
    // The admin member keeps pointing at the first user, so a test can still act as the admin
    // after switching.
    vl::User* signInAs(const QString& username, vl::UserRole role) {
        vl::User* u = shell.addUser(username, role);
        shell.app->session().setCurrentUser(u);
        processEvents();
        return u;
    }

    // Opens the sheet through the Sales menu's request, dated by the shell's clock.
    vl::RecordSaleSheet* open() {
        shell.app->actions().bumpRecordSaleRequest();
        processEvents();
        sheet = qobject_cast<vl::RecordSaleSheet*>(main()->sheet(vl::MainSheet::recordSale));
        EXPECT_NE(sheet, nullptr);
        // The clock reads shell.now at every call, so a test can move the time on while the sheet
        // is open.
        if (sheet) sheet->setClock([this] { return shell.now; });
        processEvents();
        return sheet;
    }

    // Searches the whole sheet unless given a parent. A missing widget fails the test by name but
    // doesn't stop it, since ASSERT can't be used in a function that returns a value.
    template <class W> W* child(const char* name, QWidget* in = nullptr) {
        W* w = (in ? in : static_cast<QWidget*>(sheet))->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLineEdit* search() { return child<QLineEdit>("searchField"); }
    // Works as a barcode scanner does, sending the code and then Return. It doesn't clear the
    // field first, unlike typeSearch.
    void scan(const QString& code) {
        search()->setFocus();
        QTest::keyClicks(search(), code);
        QTest::keyClick(search(), Qt::Key_Return);
        processEvents();
    }
    void typeSearch(const QString& text) {
        search()->clear();
        QTest::keyClicks(search(), text);
        processEvents();
    }
    // Types into a field, replacing its text; `commit` ends with Tab.
    void type(QLineEdit* f, const QString& text, bool commit = true) {
        f->setFocus();
        f->selectAll();
        QTest::keyClicks(f, text);
        // Tab moves the focus away, which ends the editing of the field.
        if (commit) QTest::keyClick(f, Qt::Key_Tab);
        processEvents();
    }
    QList<QWidget*> lineRows() {
        QList<QWidget*> rows;
        for (QWidget* w : sheet->findChildren<QWidget*>(QStringLiteral("lineRow")))
            if (!w->isHidden()) rows << w;
        // findChildren doesn't promise the order on screen, so the rows are sorted from top to
        // bottom; index 0 is the top line.
        std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        return rows;
    }
    // The row has to exist: past the end value() gives null, and child() would then search the
    // whole sheet.
    QLineEdit* lineField(int row, const char* name) { return child<QLineEdit>(name, lineRows().value(row)); }
    QStringList listed() {
        QStringList names;
        auto* list = child<QTableView>("matchList");
        if (!list->isVisible()) return names;
        for (int r = 0; r < list->model()->rowCount(); ++r) names << list->model()->index(r, 0).data().toString();
        return names;
    }
    // The totals box as "label amount" lines.
    QStringList totalsRows() {
        auto* box = child<QWidget>("totalsBox");
        QList<QLabel*> labels = box->findChildren<QLabel*>(QStringLiteral("totalLabel"));
        QList<QLabel*> amounts = box->findChildren<QLabel*>(QStringLiteral("totalAmount"));
        // Labels and amounts are paired by position, so hidden ones must go from both lists or the
        // pairs would shift.
        labels.removeIf([](QLabel* l) { return l->isHidden(); });
        amounts.removeIf([](QLabel* l) { return l->isHidden(); });
        // Lets the layout settle, as the sorting below relies on each label's y.
        processEvents();
        auto byY = [](QLabel* a, QLabel* b) { return a->y() < b->y(); };
        std::sort(labels.begin(), labels.end(), byY);
        std::sort(amounts.begin(), amounts.end(), byY);
        QStringList out;
        for (int i = 0; i < labels.size() && i < amounts.size(); ++i) out << labels[i]->text() + " " + amounts[i]->text();
        return out;
    }
    void pressRecord() {
        QTest::mouseClick(child<QPushButton>("recordButton"), Qt::LeftButton);
        processEvents();
    }
    QStringList recordedTexts() {
        QStringList out;
        for (const auto& r : sheet->recorded()) out << r.text;
        return out;
    }
    int saleCount() { return store().count<vl::Sale>(); }

    Shell shell;
    SoundRecorder sounds;
    vl::User* admin = nullptr;
    vl::TaxGroup* standard = nullptr;
    // Set by open() and not owned here.
    vl::RecordSaleSheet* sheet = nullptr;
};

} // namespace vltest
