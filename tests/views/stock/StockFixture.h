/*
 * Starts the application, signs in its admin and gives the stock tests helpers to store products,
 * switch user and drive widgets. The base SetUp has to run first, because the helpers reach the
 * store and the session through the started shell. Those that change data or click process pending
 * events before they return, so an open screen can react before the test reads it.
 */
#pragma once
// A started application with a signed-in admin and a few products, for the stock screens.
#include "app/ShellHarness.h"
#include "components/SheetWindow.h"
#include "components/SoundRecorder.h"
#include "models/Models.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vltest {

class StockFixture : public ::testing::Test {
protected:
    void SetUp() override {
        shell.start();
        admin = shell.setUp();
        shell.app->session().setCurrentUser(admin);
    }
    vl::Store& store() { return shell.app->store(); }
    vl::AppContext context() { return shell.app->context(); }

    // The quantity is written straight onto the variant and no movement is created here. Only the
    // product is passed to insert; setProduct ties the variant to it.
    vl::ProductVariant* addItem(const QString& name, const QString& sku, double onHand, double cost = 0,
                                const QString& barcode = {}, const QStringList& options = {}) {
        auto* p = store().create<vl::Product>(name);
        p->setCostPrice(cost);
        if (!options.isEmpty()) p->setOptionNames({QStringLiteral("Size")});
        store().insert(p);
        auto* v = store().create<vl::ProductVariant>(sku, options, 0);
        v->setProduct(p);
        v->setBarcode(barcode);
        v->setQuantityOnHand(onHand);
        store().save();
        processEvents();
        return v;
    }
    vl::User* signInAs(const QString& username, vl::UserRole role) {
        vl::User* u = shell.addUser(username, role);
        shell.app->session().setCurrentUser(u);
        processEvents();
        return u;
    }
    int movementCount() { return store().count<vl::StockMovement>(); }

    Shell shell;
    vl::User* admin = nullptr;
};

template <class W>
W* child(QWidget* parent, const char* name) {
    W* w = parent->findChild<W*>(QString::fromLatin1(name));
    // A fatal assertion cannot be used in a function that returns a value, so a miss is reported
    // by name and the caller still gets null.
    EXPECT_NE(w, nullptr) << name;
    return w;
}

inline void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton);
    processEvents();
}

} // namespace vltest
