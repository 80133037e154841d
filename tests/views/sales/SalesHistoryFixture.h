/*
 * Fills a running application's store with sales in two ways. record() sends a draft to the sales
 * service for goods that addItem() has created, and giveBack() returns lines of such a sale
 * through the same service, both dated now and in the admin's name. stored() skips the service and
 * writes a sale with one line straight into the store, needing no product behind its texts. All
 * three process events before they return, so a view that is already open has had the chance to
 * follow.
 */
#pragma once
// A started application with a signed-in admin, for the sales history, its detail and the return
// sheet: sales recorded through the sales service (real arithmetic) or written as stored records with
// the dates, channel and texts a test needs.
#include "views/stock/StockFixture.h"

#include "app/AppEnvironment.h"
#include "models/Sales.h"
#include "services/SaleDraft.h"
#include "services/SalesService.h"

#include <initializer_list>

namespace vltest {

class SalesHistoryFixture : public StockFixture {
protected:
    // The discount is an amount off the whole line, not per unit: 3 at 2.50 with a discount of
    // 1.00 comes to 6.50.
    struct LineSpec {
        vl::ProductVariant* variant;
        double quantity;
        double price;
        double discount = 0;
    };

    // A group of taxes (name, rate) given to the variant's product.
    void tax(vl::ProductVariant* v, std::initializer_list<std::pair<const char*, double>> taxes) {
        // Each call makes a new group, even under the same name. Products that should share one
        // are given the first product's group. Rates are fractions, so 0.15 is 15%.
        auto* group = store().create<vl::TaxGroup>(QStringLiteral("Standard"), 0);
        store().insert(group);
        qint64 order = 0;
        for (const auto& [name, rate] : taxes) {
            auto* t = store().create<vl::Tax>(QString::fromUtf8(name), rate, order++);
            store().insert(t);
            store().addToMany(group, int(vl::TaxGroup::F::taxes), t);
        }
        v->product()->setTaxGroup(group);
        store().save();
    }

    vl::Sale* record(std::initializer_list<LineSpec> lines, double saleDiscount = 0,
                     vl::PaymentMethod payment = vl::PaymentMethod::cash, const QString& customer = {}) {
        vl::SaleDraft draft;
        draft.paymentMethod = payment;
        draft.saleDiscount = saleDiscount;
        draft.customerName = customer;
        for (const LineSpec& l : lines) draft.lines.push_back({QUuid::createUuid(), l.variant->id(), l.quantity, l.price, l.discount});
        vl::Sale* sale = context().environment.sales().record(draft, admin, admin, QDateTime::currentDateTime());
        processEvents();
        return sale;
    }

    // Lines are named by their place in sortedLines(), starting at 0, and the index is not
    // checked. The damaged mark covers the whole call, so mixing good and damaged units takes two
    // calls. Reason and refund method are fixed: "Faulty", in cash.
    vl::SaleReturn* giveBack(vl::Sale* sale, const std::vector<std::pair<int, double>>& lines, bool damaged = false) {
        std::vector<vl::ReturnRequestLine> request;
        const auto sorted = sale->sortedLines();
        for (const auto& [index, q] : lines) request.push_back({sorted[size_t(index)]->id(), q, damaged});
        vl::SaleReturn* r = context().environment.sales().processReturn(*sale, request, QStringLiteral("Faulty"),
                                                                        vl::PaymentMethod::cash, admin,
                                                                        QDateTime::currentDateTime());
        processEvents();
        return r;
    }

    // Tests fill this by position, so a new field belongs at the end; put anywhere else, it would
    // shift their values.
    struct Stored {
        QString number;
        QDateTime saleDate;
        // Left invalid, it takes the sale date, which makes a sale that is not back-dated.
        QDateTime recordedAt = {};
        QString channel = QStringLiteral("counter");
        QString customer = {};
        QString user = QStringLiteral("Ama Owner");
        QString product = QStringLiteral("Milk");
        QString sku = QStringLiteral("MLK-1");
        double total = 10;
        QString phone = {};
        QString note = {};
    };
    vl::Sale* stored(const Stored& s) {
        auto* sale = store().create<vl::Sale>(s.number);
        sale->setSaleDate(s.saleDate);
        sale->setRecordedAt(s.recordedAt.isValid() ? s.recordedAt : s.saleDate);
        sale->setChannelRaw(s.channel);
        sale->setCustomerName(s.customer);
        sale->setCustomerPhone(s.phone);
        sale->setNote(s.note);
        sale->setUserName(s.user);
        sale->setSubtotal(s.total);
        sale->setTotal(s.total);
        store().insert(sale);
        // One unit at the full total, so line, subtotal and total agree, and no tax or discount is
        // set.
        auto* line = store().create<vl::SaleLine>(0);
        line->setProductName(s.product);
        line->setSku(s.sku);
        line->setQuantity(1);
        line->setUnitPrice(s.total);
        line->setSale(sale);
        store().insert(line);
        store().save();
        processEvents();
        return sale;
    }
};

} // namespace vltest
