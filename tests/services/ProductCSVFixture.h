/*
 * Fills and saves a store with products in the states an import has to tell apart, and gives tests
 * short ways to preview CSV text and look up the results. A test usually previews a text, imports
 * that preview with the settings and admin made here, then checks the variants, the movements and
 * these same objects.
 */
#pragma once
// A small shop for the product CSV tests: two tax groups (Standard the default), a plain product, a
// product with two options, and an archived product.
#include "models/Models.h"
#include "services/ProductCSVService.h"
#include "support/ShopFixture.h"

#include <gtest/gtest.h>

namespace vltest {

class ProductCSVTest : public ShopTest {
protected:
    ProductCSVTest() {
        admin = makeUser("Ama Mensah", "admin");
        clerk = makeUser("Kofi Boateng", "clerk");
        standard = makeTaxGroup("Standard", 0);
        zeroRated = makeTaxGroup("Zero Rated", 1);
        settings = store->create<vl::AppSettings>(QStringLiteral("Adwoa's Shop"));
        settings->setDefaultTaxGroupID(standard->id());
        store->insert(settings);
        groceries = makeCategory("Groceries");

        rice = makeProduct("Rice 5kg");
        rice->setCostPrice(2);
        rice->setRetailPrice(3.5);
        rice->setCategory(groceries);
        rice->setTaxGroup(standard);
        riceBag = makeVariant(rice, "RICE-5", {}, 10);
        riceBag->setBarcode("6001");

        // Has no category or tax group, so a test can check that an import does not give an
        // existing product the default group.
        shirt = makeProductWithOptions("T-shirt", {"Size", "Colour"});
        shirt->setCostPrice(4);
        shirt->setRetailPrice(10);
        shirtM = makeVariant(shirt, "TSH-M-RED", {"M", "Red"}, 4);
        shirtL = makeVariant(shirt, "TSH-L-RED", {"L", "Red"}, 6);
        // Sells at 12 while the medium shirt keeps the product's 10.
        shirtL->setPriceOverride(12);

        soap = makeProduct("Old soap");
        // Only the product is marked archived here, not its variant.
        soap->setIsArchived(true);
        soapBar = makeVariant(soap, "SOAP", {}, 0);
        store->save();
    }

    vl::ProductCSVService::Preview preview(const QString& csv) { return vl::ProductCSVService::preview(csv, *store); }
    // Null when no variant has the SKU, which tests use to show that nothing was created.
    vl::ProductVariant* variant(const QString& sku) {
        return store->first<vl::ProductVariant>(vl::Filter<vl::ProductVariant>::eq(vl::ProductVariant::F::sku, sku));
    }
    // Empty after the setup, as the fixture's stock is set without movements.
    std::vector<vl::StockMovement*> movements() { return store->fetch<vl::StockMovement>(); }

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
