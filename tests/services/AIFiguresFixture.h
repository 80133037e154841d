/*
 * Gives tests a store in a temporary folder and helpers that write sales and returns into it. Each
 * helper creates and inserts a record, adds and links its lines, and appends the record to `sales`
 * or `returns`. A test can pass those lists to the figures or ask the store itself. Nothing is
 * saved here, so a test that needs the rows on file calls save.
 */
#pragma once
// Sales and returns written as the sales service leaves them, for the AI figures' tests.
#include "models/Models.h"
#include "models/Sales.h"
#include "models/Store.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vltest {

// Filled by position in the tests, so the order of the fields matters. `net` is for the whole line
// and `unitCost` for one unit: 3, 30, 12 means three units sold for 30 together, costing 36.
struct Line {
    QString product;
    QString sku;
    QString category;
    double quantity = 1;
    double net = 0;
    double unitCost = 0;
    QString label = {};
    vl::ProductVariant* variant = nullptr;
};

class AIFiguresFixture : public ::testing::Test {
protected:
    AIFiguresFixture() : store(vl::Store::open(dir.file("inventory.store"))) {}

    static QDateTime at(int year, int month, int day, int hour = 12) {
        return QDateTime(QDate(year, month, day), QTime(hour, 0));
    }
    vl::Sale* sale(const QDateTime& when, const std::vector<Line>& lines) {
        auto* s = store->create<vl::Sale>(QStringLiteral("S-%1").arg(++counter_));
        s->setSaleDate(when);
        s->setRecordedAt(when);
        store->insert(s);
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& spec = lines[i];
            auto* l = store->create<vl::SaleLine>(qint64(i));
            l->setProductName(spec.product);
            l->setVariantLabel(spec.label);
            l->setSku(spec.sku);
            l->setCategoryName(spec.category);
            l->setQuantity(spec.quantity);
            l->setNetAmount(spec.net);
            l->setUnitCost(spec.unitCost);
            store->insert(l);
            l->setSale(s);
            if (spec.variant) {
                l->setVariant(spec.variant);
                l->setVariantID(spec.variant->id());
            }
        }
        sales.push_back(s);
        return s;
    }
    // A return of the given quantity of one line of `of`, or of a line of its own without a sale.
    vl::SaleReturn* giveBack(const QDateTime& when, vl::SaleLine* of, const Line& spec) {
        auto* r = store->create<vl::SaleReturn>(QStringLiteral("R-%1").arg(++counter_));
        r->setRecordedAt(when);
        store->insert(r);
        if (of) r->setSale(of->sale());
        auto* l = store->create<vl::SaleReturnLine>(qint64(0));
        l->setProductName(spec.product);
        l->setVariantLabel(spec.label);
        l->setSku(spec.sku);
        l->setCategoryName(spec.category);
        l->setQuantity(spec.quantity);
        l->setNetAmount(spec.net);
        l->setUnitCost(spec.unitCost);
        store->insert(l);
        l->setSaleReturn(r);
        if (of) l->setSaleLine(of);
        returns.push_back(r);
        return r;
    }

    // Must stay declared before `store`: the folder then exists when the store opens and is
    // destroyed after it.
    TempFolder dir;
    std::unique_ptr<vl::Store> store;
    // Clearing this list does not remove the records from the store.
    std::vector<vl::Sale*> sales;
    std::vector<vl::SaleReturn*> returns;

private:
    // Shared by both helpers: a sale S-1 followed by a return gives R-2.
    int counter_ = 0;
};

} // namespace vltest
