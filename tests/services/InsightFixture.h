/*
 * Builds shop records by creating each object through the store, filling its fields and inserting
 * it, then handing back the pointer so a test can link or change it further. Parents come before
 * children: a product before its variant, an order, sale or return before its lines, and each line
 * is linked to its parent once inserted. Stock, totals and movements are written as given and not
 * worked out from one another, so a test must pass numbers that agree. No builder calls save; that
 * step is left to the test.
 */
#pragma once
// A small shop written straight into a store file, for the alerts, dashboard and report tests: items
// with their stock, movements, orders, sales and returns, each made with only what a test names.
#include "models/Models.h"
#include "models/Purchasing.h"
#include "models/Sales.h"
#include "support/TestSupport.h"
#include "utilities/Formatting.h"

#include <QDateTime>
#include <QLocale>

#include <memory>
#include <optional>

namespace vltest {

// A null category or supplier leaves the product without that link, and empty options make a
// product without option names.
struct ItemSpec {
    QString name;
    QString sku;
    double onHand = 0;
    double reorderPoint = 0;
    double cost = 0;
    double retail = 0;
    vl::Category* category = nullptr;
    vl::Supplier* supplier = nullptr;
    QStringList options = {};
    QString barcode = {};
};

// The unit cost applies to both quantities, but only the received one is turned into a value.
struct OrderLineSpec {
    double ordered = 0;
    double received = 0;
    double unitCost = 0;
};

class InsightShop {
public:
    // Texts are checked as US English writes dates and numbers.
    InsightShop() : store(vl::Store::open(dir.file("inventory.store"))), locale_(QLocale()) {
        // The default locale is shared by the whole process, so the one in force was copied into
        // locale_ before this line replaces it.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    ~InsightShop() { QLocale::setDefault(locale_); }

    // Noon of a day in March 2026 (local time), or another time of that day.
    static QDateTime march(int day, int hour = 12, int minute = 0, int second = 0) {
        // A day outside 1 to 31 gives an invalid date and does not roll over into another month.
        return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second));
    }

    vl::Category* category(const QString& name) {
        auto* c = store->create<vl::Category>(name, false);
        store->insert(c);
        return c;
    }
    vl::Supplier* supplier(const QString& name) {
        auto* s = store->create<vl::Supplier>(name, false);
        store->insert(s);
        return s;
    }
    vl::Product* product(const QString& name, double cost = 0, double retail = 0) {
        auto* p = store->create<vl::Product>(name);
        p->setCostPrice(cost);
        p->setRetailPrice(retail);
        store->insert(p);
        return p;
    }
    vl::ProductVariant* variant(vl::Product* p, const QString& sku, double onHand, double reorderPoint = 0,
                                const QStringList& options = {}) {
        // The variants the product already has give the new one's position, so the first gets 0
        // and the second 1. This is read before the link below is made; without a product it is 0.
        auto* v = store->create<vl::ProductVariant>(sku, options, qint64(p ? p->variants().size() : 0));
        v->setQuantityOnHand(onHand);
        v->setReorderPoint(reorderPoint);
        store->insert(v);
        if (p) v->setProduct(p);
        return v;
    }
    // A product of its own with one variant.
    vl::ProductVariant* item(const ItemSpec& spec) {
        vl::Product* p = product(spec.name, spec.cost, spec.retail);
        if (spec.category) p->setCategory(spec.category);
        if (spec.supplier) p->setSupplier(spec.supplier);
        // One option name is set however many values the spec holds, so a spec should give a
        // single value.
        if (!spec.options.isEmpty()) p->setOptionNames({QStringLiteral("Option")});
        vl::ProductVariant* v = variant(p, spec.sku, spec.onHand, spec.reorderPoint, spec.options);
        v->setBarcode(spec.barcode);
        return v;
    }

    // Records the change and the quantity before it, but sets no stock on the variant. For stock
    // of 7 after a sale of 3, the test passes -3 and 10 here and gives the variant 7 itself.
    vl::StockMovement* movement(vl::ProductVariant* v, vl::MovementType type, double change, double before,
                                const QDateTime& when, std::optional<double> unitCost = std::nullopt,
                                std::optional<vl::AdjustmentReason> reason = std::nullopt,
                                const QString& user = QStringLiteral("Ama")) {
        auto* m = store->create<vl::StockMovement>(v, type, change, before, user);
        m->setTimestamp(when);
        m->setUnitCost(unitCost);
        m->setAdjustmentReason(reason);
        store->insert(m);
        return m;
    }

    // The status is stored as raw text, so a test can write one that no enum value stands for.
    // Without an expected date the order has none.
    vl::PurchaseOrder* order(const QString& number, const QString& status, std::optional<QDateTime> expected,
                             const std::vector<OrderLineSpec>& lines = {}, vl::Supplier* supplier = nullptr,
                             const QDateTime& created = march(1)) {
        auto* o = store->create<vl::PurchaseOrder>(number);
        o->setStatusRaw(status);
        o->setExpectedDate(expected);
        o->setCreatedAt(created);
        store->insert(o);
        if (supplier) {
            o->setSupplier(supplier);
            // The order keeps the supplier's name as well as the link, so both are filled for code
            // that reads either.
            o->setSupplierName(supplier->name());
        }
        qint64 position = 0;
        for (const OrderLineSpec& spec : lines) {
            auto* l = store->create<vl::PurchaseOrderLine>(position++);
            l->setQuantityOrdered(spec.ordered);
            l->setQuantityReceived(spec.received);
            l->setUnitCost(spec.unitCost);
            // Only what arrived counts: 10 ordered and 4 received at 2.50 gives 10.00, and 3
            // received at 0.333 gives 0.999, stored as 1.00.
            l->setReceivedValue(vl::roundToCents(spec.received * spec.unitCost));
            store->insert(l);
            l->setOrder(o);
        }
        return o;
    }

    // The net is the amount of the whole line, while the cost is for one unit.
    struct SoldLine {
        QString product;
        QString sku;
        double quantity = 1;
        double net = 0;
        double cost = 0;
        QString category = {};
    };
    // The total is stored as passed and not summed, so lines of 5 and 7 need a total of 12 from
    // the caller.
    vl::Sale* sale(const QDateTime& when, double total, const std::vector<SoldLine>& lines = {}) {
        // Sales and returns draw on one counter: two sales and then a return are S-1, S-2 and R-3.
        auto* s = store->create<vl::Sale>(QStringLiteral("S-%1").arg(++counter_));
        s->setSaleDate(when);
        s->setRecordedAt(when);
        s->setTotal(total);
        store->insert(s);
        qint64 position = 0;
        for (const SoldLine& spec : lines) {
            auto* l = store->create<vl::SaleLine>(position++);
            l->setProductName(spec.product);
            l->setSku(spec.sku);
            l->setCategoryName(spec.category);
            l->setQuantity(spec.quantity);
            l->setNetAmount(spec.net);
            l->setUnitCost(spec.cost);
            store->insert(l);
            l->setSale(s);
        }
        return s;
    }
    // The lines are not compared with those of the sale, and a null sale leaves the return without
    // a link.
    vl::SaleReturn* giveBack(const QDateTime& when, vl::Sale* of, const std::vector<SoldLine>& lines) {
        auto* r = store->create<vl::SaleReturn>(QStringLiteral("R-%1").arg(++counter_));
        r->setRecordedAt(when);
        store->insert(r);
        if (of) r->setSale(of);
        qint64 position = 0;
        for (const SoldLine& spec : lines) {
            auto* l = store->create<vl::SaleReturnLine>(position++);
            l->setProductName(spec.product);
            l->setSku(spec.sku);
            l->setCategoryName(spec.category);
            l->setQuantity(spec.quantity);
            l->setNetAmount(spec.net);
            l->setUnitCost(spec.cost);
            store->insert(l);
            l->setSaleReturn(r);
        }
        return r;
    }

    vl::User* user(const QString& name, vl::UserRole role) {
        // The second text is the name in lower case, so names that differ only in case share it.
        auto* u = store->create<vl::User>(name, name.toLower(), role);
        store->insert(u);
        return u;
    }

    // Declared before the store, so the folder exists when the store file is opened and is
    // destroyed only after the store.
    TempFolder dir;
    std::unique_ptr<vl::Store> store;

private:
    QLocale locale_;
    int counter_ = 0;
};

} // namespace vltest
