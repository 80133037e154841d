/*
 * Opens a fresh store file in a temporary folder, builds the order service and the reorder service
 * on that same store, and seeds three users and a supplier before the test body runs. The helpers
 * create an object through the store, insert it and then set or link what the test asked for.
 * Those for orders, lines and sales also save; those for users, suppliers, products and variants
 * leave saving to a later call. At the end, printers turn receipt rows and texts into readable
 * failure output.
 */
#pragma once
// A small shop for the purchasing tests: a user of each role, two suppliers, products with variants,
// and helpers that make orders, lines and sales exactly as a test needs them (saved).
#include "models/Models.h"
#include "models/Purchasing.h"
#include "models/Sales.h"
#include "services/PurchaseOrderService.h"
#include "services/ReorderService.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace vltest {

// GoogleTest constructs a new fixture object for each test, so stock, orders and log entries from
// one test do not reach the next.
class PurchasingFixture : public ::testing::Test {
protected:
    PurchasingFixture() : store(vl::Store::open(dir.file("inventory.store"))), orders(*store), reorder(*store) {
        admin = makeUser("Ama Mensah", "admin");
        manager = makeUser("Esi Owusu", "manager");
        clerk = makeUser("Kofi Boateng", "clerk");
        akuma = makeSupplier("Akuma Traders", 3);
        akuma->setContactName("  Yaw Akuma ");
        akuma->setPhone("024 555 0101");
        akuma->setEmail("orders@akuma.example");
        akuma->setAddress("12 Ring Road, Accra");
        // One save covers the users and the supplier, because their helpers only insert.
        store->save();
    }

    vl::User* makeUser(const QString& name, const QString& role) {
        auto* u = store->create<vl::User>();
        u->setName(name);
        // The first word in lower case becomes the username, so two names with the same first word
        // get the same username.
        u->setUsername(name.section(' ', 0, 0).toLower());
        u->setRoleRaw(role);
        store->insert(u);
        return u;
    }
    vl::Supplier* makeSupplier(const QString& name, qint64 leadTime) {
        auto* s = store->create<vl::Supplier>(name, false);
        s->setLeadTimeDays(leadTime);
        store->insert(s);
        return s;
    }
    vl::Product* makeProduct(const QString& name, double cost, vl::Supplier* supplier = nullptr, double pack = 1) {
        auto* p = store->create<vl::Product>(name);
        p->setCostPrice(cost);
        p->setPackSize(pack);
        store->insert(p);
        p->setSupplier(supplier);
        return p;
    }
    vl::ProductVariant* makeVariant(vl::Product* p, const QString& sku, const QStringList& values, double onHand,
                                    double target = 0) {
        // The position is the variant count before this one is linked: 0 for the first, 1 for the
        // second. Without a product it is 0.
        auto* v = store->create<vl::ProductVariant>(sku, values, qint64(p ? p->variants().size() : 0));
        v->setQuantityOnHand(onHand);
        v->setTargetStock(target);
        store->insert(v);
        if (p) v->setProduct(p);
        return v;
    }
    // An order with the given number and stored status, saved.
    vl::PurchaseOrder* makeOrder(const QString& number, const QString& statusRaw = "draft",
                                 vl::Supplier* supplier = nullptr) {
        auto* o = store->create<vl::PurchaseOrder>(number);
        store->insert(o);
        // Raw text is stored directly, without going through the order service, so a test can
        // start from whatever status it needs.
        o->setStatusRaw(statusRaw);
        o->setSupplier(supplier);
        o->setSupplierName(supplier ? supplier->name() : QString());
        // The time is the same for each order; a test that tells orders apart by date must change
        // it afterwards.
        o->setCreatedAt(QDateTime(QDate(2026, 3, 2), QTime(9, 15)));
        o->setCreatedBy("Esi Owusu");
        store->save();
        return o;
    }
    vl::PurchaseOrderLine* makeLine(vl::PurchaseOrder* o, vl::ProductVariant* v, double ordered, double cost,
                                    double received = 0, double receivedValue = 0) {
        auto* l = store->create<vl::PurchaseOrderLine>(qint64(o->lines().size()));
        store->insert(l);
        l->setOrder(o);
        // The copy comes before the quantities and cost, so the arguments have the last word.
        l->copyItem(v);
        l->setQuantityOrdered(ordered);
        l->setUnitCost(cost);
        l->setQuantityReceived(received);
        l->setReceivedValue(receivedValue);
        store->save();
        return l;
    }
    // A sale dated `dated` with one line per (variant, quantity).
    vl::Sale* makeSale(const QDateTime& dated, const std::vector<std::pair<vl::ProductVariant*, double>>& lines) {
        auto* s = store->create<vl::Sale>(QStringLiteral("S-%1").arg(++sales_));
        store->insert(s);
        s->setSaleDate(dated);
        qint64 i = 0;
        for (const auto& [v, q] : lines) {
            auto* l = store->create<vl::SaleLine>(i++);
            store->insert(l);
            l->setSale(s);
            l->setVariant(v);
            // The id is stored beside the link; a null variant gives a line with neither.
            if (v) l->setVariantID(v->id());
            l->setQuantity(q);
        }
        store->save();
        return s;
    }
    std::vector<vl::ActivityEntry*> log() { return store->fetch<vl::ActivityEntry>(); }
    QStringList summaries() {
        QStringList s;
        for (const vl::ActivityEntry* e : log()) s << e->summary();
        return s;
    }
    // Runs a call that must throw E; returns its message ("(accepted)" when it did not throw).
    template <class E>
    QString refusal(const std::function<void()>& call) {
        // An exception that is not an E passes through and fails the test, so a wrong error type
        // is not mistaken for a refusal.
        try {
            call();
        } catch (const E& e) {
            return e.message();
        }
        return QStringLiteral("(accepted)");
    }
    // The hook keeps answering true once set. Build orders, lines and sales first, since their
    // helpers save through this store too.
    void failEverySave() { store->setFailStatement([] { return true; }); }

    // Members are built in this order and destroyed in reverse: the folder must exist before the
    // store file and outlive it, and the services need the store.
    TempFolder dir;
    std::unique_ptr<vl::Store> store;
    vl::PurchaseOrderService orders;
    vl::ReorderService reorder;
    vl::User* admin = nullptr;
    vl::User* manager = nullptr;
    vl::User* clerk = nullptr;
    vl::Supplier* akuma = nullptr;

private:
    int sales_ = 0;
};

} // namespace vltest

// Readable failure output for the texts the purchasing tests compare.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
namespace vl {
// GoogleTest finds these overloads through the namespace of the printed type, so they must stay in
// vl.
inline void PrintTo(const ReceiptDocument::Row& r, std::ostream* os) {
    *os << '[' << r.cells.join(" | ").toStdString() << "] / " << r.subtitle.toStdString();
}
inline void PrintTo(const ReceiptDocument::Total& t, std::ostream* os) {
    *os << t.label.toStdString() << " = " << t.value.toStdString() << (t.bold ? " (bold)" : "");
}
inline void PrintTo(const ReceiptDocument::InfoRow& r, std::ostream* os) {
    *os << r.label.toStdString() << ": " << r.value.toStdString();
}
} // namespace vl
