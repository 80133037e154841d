#pragma once
// A small shop for the product CSV tests: two tax groups (Standard the default), a plain product, a
// product with two options, and an archived product.
#include "models/Models.h"
#include "services/ProductCSVService.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vltest {

class ProductCSVTest : public ::testing::Test {
protected:
    ProductCSVTest() : store(vl::Store::open(dir.file("inventory.store"))) {
        admin = makeUser("Ama Mensah", "ama", "admin");
        clerk = makeUser("Kofi Boateng", "kofi", "clerk");
        standard = makeGroup("Standard", 0);
        zeroRated = makeGroup("Zero Rated", 1);
        settings = store->create<vl::AppSettings>(QStringLiteral("Adwoa's Shop"));
        settings->setDefaultTaxGroupID(standard->id());
        store->insert(settings);
        groceries = store->create<vl::Category>(QStringLiteral("Groceries"), false);
        store->insert(groceries);

        rice = makeProduct("Rice 5kg", {});
        rice->setCostPrice(2);
        rice->setRetailPrice(3.5);
        rice->setCategory(groceries);
        rice->setTaxGroup(standard);
        riceBag = makeVariant(rice, "RICE-5", {}, 10);
        riceBag->setBarcode("6001");

        shirt = makeProduct("T-shirt", {"Size", "Colour"});
        shirt->setCostPrice(4);
        shirt->setRetailPrice(10);
        shirtM = makeVariant(shirt, "TSH-M-RED", {"M", "Red"}, 4);
        shirtL = makeVariant(shirt, "TSH-L-RED", {"L", "Red"}, 6);
        shirtL->setPriceOverride(12);

        soap = makeProduct("Old soap", {});
        soap->setIsArchived(true);
        soapBar = makeVariant(soap, "SOAP", {}, 0);
        store->save();
    }

    vl::User* makeUser(const QString& name, const QString& username, const QString& role) {
        auto* u = store->create<vl::User>();
        u->setName(name);
        u->setUsername(username);
        u->setRoleRaw(role);
        store->insert(u);
        return u;
    }
    vl::TaxGroup* makeGroup(const QString& name, qint64 order) {
        auto* g = store->create<vl::TaxGroup>(name, order);
        store->insert(g);
        return g;
    }
    vl::Product* makeProduct(const QString& name, const QStringList& optionNames) {
        auto* p = store->create<vl::Product>(name);
        p->setOptionNames(optionNames);
        store->insert(p);
        return p;
    }
    vl::ProductVariant* makeVariant(vl::Product* p, const QString& sku, const QStringList& values, double onHand) {
        auto* v = store->create<vl::ProductVariant>(sku, values, qint64(p->variants().size()));
        v->setQuantityOnHand(onHand);
        store->insert(v);
        v->setProduct(p);
        return v;
    }

    vl::ProductCSVService::Preview preview(const QString& csv) { return vl::ProductCSVService::preview(csv, *store); }
    vl::ProductVariant* variant(const QString& sku) {
        return store->first<vl::ProductVariant>(vl::Filter<vl::ProductVariant>::eq(vl::ProductVariant::F::sku, sku));
    }
    std::vector<vl::StockMovement*> movements() { return store->fetch<vl::StockMovement>(); }

    TempFolder dir;
    std::unique_ptr<vl::Store> store;
    vl::User* admin = nullptr;
    vl::User* clerk = nullptr;
    vl::TaxGroup* standard = nullptr;
    vl::TaxGroup* zeroRated = nullptr;
    vl::AppSettings* settings = nullptr;
    vl::Category* groceries = nullptr;
    vl::Product* rice = nullptr;
    vl::ProductVariant* riceBag = nullptr;
    vl::Product* shirt = nullptr;
    vl::ProductVariant* shirtM = nullptr;
    vl::ProductVariant* shirtL = nullptr;
    vl::Product* soap = nullptr;
    vl::ProductVariant* soapBar = nullptr;
};

} // namespace vltest
