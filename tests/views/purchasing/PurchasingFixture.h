/*
 * Supplies builders that write purchasing records into the store, and a window that holds the list
 * and its sheets. The builders save and run the event loop before they return, so a view that is
 * already open can react before the test goes on. showList() sets window and list, which host()
 * and topSheet() depend on. A test that works in the application's main window can leave
 * showList() out, and TearDown() then has no window to take down.
 */
#pragma once
// A started application with a signed-in admin, for the purchase-order screens: suppliers, items and
// orders built straight in the store, and the list shown in a window of the smallest size.
#include "views/stock/StockFixture.h"

#include "models/Purchasing.h"
#include "services/PurchaseOrderService.h"
#include "app/AppEnvironment.h"
#include "components/SheetHost.h"
#include "utilities/Formatting.h"
#include "views/purchasing/PurchaseOrdersView.h"

#include <QWidget>
#include <QVBoxLayout>

#include <memory>

namespace vltest {

class PurchasingFixture : public StockFixture {
protected:
    vl::PurchaseOrderService& purchasing() { return shell.app->environment().purchasing(); }

    vl::Supplier* addSupplier(const QString& name, int leadDays = 7, const QString& email = {}, bool archived = false) {
        auto* s = store().create<vl::Supplier>(name, false);
        s->setLeadTimeDays(leadDays);
        s->setEmail(email);
        s->setIsArchived(archived);
        store().insert(s);
        store().save();
        processEvents();
        return s;
    }
    // An order with the given status and lines of (variant, ordered, received, unit cost).
    struct LineSpec {
        vl::ProductVariant* variant;
        double ordered;
        // Left out, these give a line of which nothing has arrived and which costs nothing, so
        // {milk, 5} is five units still to come at 0.00.
        double received = 0;
        double cost = 0;
    };
    // Sets the fields directly instead of going through the service, so status and quantities are
    // taken as given and it is up to the caller to make them agree.
    vl::PurchaseOrder* addOrder(const QString& number, vl::PurchaseOrderStatus status, vl::Supplier* supplier,
                                std::initializer_list<LineSpec> lines = {}, std::optional<QDateTime> expected = std::nullopt,
                                QDateTime created = QDateTime::currentDateTime()) {
        auto* o = store().create<vl::PurchaseOrder>(number);
        o->setStatus(status);
        o->setCreatedAt(created);
        o->setCreatedBy(QStringLiteral("Ama Owner"));
        // A null supplier leaves both the link and the stored name unset, as on a draft whose
        // supplier is still to be chosen.
        if (supplier) {
            o->setSupplier(supplier);
            o->setSupplierName(supplier->name());
        }
        o->setExpectedDate(expected);
        store().insert(o);
        // Lines are numbered from 0 in the sequence given; a test that adds one later has to
        // continue from there.
        qint64 order = 0;
        for (const LineSpec& spec : lines) {
            auto* l = store().create<vl::PurchaseOrderLine>(order++);
            l->copyItem(spec.variant);
            l->setQuantityOrdered(spec.ordered);
            l->setQuantityReceived(spec.received);
            // Rounded because a product such as 24 × 4.2 need not come out as exactly 100.80 in
            // binary.
            l->setReceivedValue(vl::roundToCents(spec.received * spec.cost));
            l->setUnitCost(spec.cost);
            l->setOrder(o);
            store().insert(l);
        }
        store().save();
        processEvents();
        return o;
    }

    // The list in a window of 1100 × 700 whose content carries the sheets.
    vl::PurchaseOrdersView* showList() {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        list = new vl::PurchaseOrdersView(context(), window.get());
        layout->addWidget(list);
        window->resize(1100, 700);
        window->show();
        processEvents();
        return list;
    }
    vl::SheetHost* host() { return vl::SheetHost::of(list); }
    // Gives null when there is no host, no open sheet or a sheet of another type, so a test can
    // use it to check that a sheet is absent.
    template <class Sheet> Sheet* topSheet() {
        processEvents();
        return host() ? qobject_cast<Sheet*>(host()->currentSheet()) : nullptr;
    }
    // Sheets are dismissed and their queued work is run while the list still exists; only then
    // does the window go, taking the list with it.
    void TearDown() override {
        if (window) {
            if (auto* h = vl::SheetHost::find(list)) h->dismissAll();
            processEvents();
            window.reset();
        }
        processEvents();
    }

    std::unique_ptr<QWidget> window;
    // Owned by window as its child, so it must not be deleted separately; null until showList()
    // has run.
    vl::PurchaseOrdersView* list = nullptr;
};

} // namespace vltest
