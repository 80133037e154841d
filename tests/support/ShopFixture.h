#pragma once
// A store of its own for each test, with the builders the service tests set their shop up with: users by
// role, products, variants with stock, tax groups and categories, and sale lines. Each builder inserts
// and returns the record; nothing is saved until the test saves.
#include "services/SaleDraft.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

namespace vl {
class Category;
class Product;
class ProductVariant;
class Store;
class TaxGroup;
class User;
} // namespace vl

namespace vltest {

class ShopTest : public ::testing::Test {
protected:
    ShopTest();
    ~ShopTest() override;

    // The username is the first word of the name, lower-cased ("Ama Mensah" signs in as "ama").
    vl::User* makeUser(const QString& name, const QString& role);
    vl::Product* makeProduct(const QString& name, double retail = 0, double cost = 0);
    vl::Product* makeProductWithOptions(const QString& name, const QStringList& optionNames);
    // The next variant of the product, in sort order.
    vl::ProductVariant* makeVariant(vl::Product* product, const QString& sku, const QStringList& values, double onHand);
    // A group of taxes given as (name, rate), in that order.
    vl::TaxGroup* makeTaxGroup(const QString& name, qint64 order,
                               std::initializer_list<std::pair<const char*, double>> taxes = {});
    vl::Category* makeCategory(const QString& name);
    static vl::SaleDraft::Line saleLine(const vl::ProductVariant* variant, double quantity, double price,
                                        double discount = 0);

    TempFolder dir;
    std::unique_ptr<vl::Store> store;
};

} // namespace vltest
