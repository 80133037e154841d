#pragma once
// A started application with a signed-in admin, and the records the dashboard reads made straight in
// its store: items in categories, sales and returns dated relative to today, late orders and
// adjustments large enough to be unusual.
#include "views/stock/StockFixture.h"

#include "models/Purchasing.h"
#include "models/Sales.h"

#include <QDateTime>

namespace vltest {

class DashboardFixture : public StockFixture {
protected:
    struct Sold {
        QString product;
        QString sku;
        double quantity = 1;
        double net = 0;
    };

    // Noon of the day `daysAgo` before today.
    static QDateTime daysAgo(int days, int hour = 12) { return QDateTime(QDate::currentDate().addDays(-days), QTime(hour, 0)); }

    vl::Category* category(const QString& name) {
        auto* c = store().create<vl::Category>(name, false);
        store().insert(c);
        store().save();
        return c;
    }
    vl::ProductVariant* stocked(const QString& name, const QString& sku, double onHand, double cost,
                                vl::Category* in = nullptr, double reorderPoint = 0) {
        vl::ProductVariant* v = addItem(name, sku, onHand, cost);
        v->setReorderPoint(reorderPoint);
        if (in) v->product()->setCategory(in);
        store().save();
        return v;
    }
    vl::Sale* sell(const QDateTime& when, const std::vector<Sold>& lines) {
        auto* s = store().create<vl::Sale>(QStringLiteral("S-%1").arg(++counter_));
        s->setSaleDate(when);
        s->setRecordedAt(when);
        double total = 0;
        for (const Sold& l : lines) total += l.net;
        s->setTotal(total);
        store().insert(s);
        qint64 position = 0;
        for (const Sold& spec : lines) {
            auto* l = store().create<vl::SaleLine>(position++);
            l->setProductName(spec.product);
            l->setSku(spec.sku);
            l->setQuantity(spec.quantity);
            l->setNetAmount(spec.net);
            store().insert(l);
            l->setSale(s);
        }
        store().save();
        return s;
    }
    vl::SaleReturn* giveBack(const QDateTime& when, vl::Sale* of, const std::vector<Sold>& lines) {
        auto* r = store().create<vl::SaleReturn>(QStringLiteral("R-%1").arg(++counter_));
        r->setRecordedAt(when);
        store().insert(r);
        r->setSale(of);
        qint64 position = 0;
        for (const Sold& spec : lines) {
            auto* l = store().create<vl::SaleReturnLine>(position++);
            l->setProductName(spec.product);
            l->setSku(spec.sku);
            l->setQuantity(spec.quantity);
            l->setNetAmount(spec.net);
            store().insert(l);
            l->setSaleReturn(r);
        }
        store().save();
        return r;
    }
    // An order still waiting for its goods, expected `late` days ago.
    vl::PurchaseOrder* lateOrder(const QString& number, int late, const QString& supplier = QStringLiteral("Accra Foods")) {
        auto* o = store().create<vl::PurchaseOrder>(number);
        o->setStatusRaw(QStringLiteral("ordered"));
        o->setExpectedDate(daysAgo(late));
        o->setCreatedAt(daysAgo(late + 7));
        o->setSupplierName(supplier);
        store().insert(o);
        auto* l = store().create<vl::PurchaseOrderLine>(0);
        l->setQuantityOrdered(10);
        store().insert(l);
        l->setOrder(o);
        store().save();
        return o;
    }
    // Half of the stock written off an hour ago: unusual under the default rule.
    vl::StockMovement* writeOff(vl::ProductVariant* v, double change, double before) {
        auto* m = store().create<vl::StockMovement>(v, vl::MovementType::adjustment, change, before, QStringLiteral("Ama"));
        m->setTimestamp(QDateTime::currentDateTime().addSecs(-3600));
        m->setAdjustmentReason(vl::AdjustmentReason::damaged);
        store().insert(m);
        store().save();
        return m;
    }

private:
    int counter_ = 0;
};

} // namespace vltest
