/*
 * Opens a fresh store in the test's temporary folder and fills it on request. The builders create
 * a record through the store, set its fields, insert it and return a plain pointer, so that one
 * result can be passed to the next: a product to makeVariant, a variant to saleLine.
 */
#include "support/ShopFixture.h"

#include "models/Models.h"

namespace vltest {

// dir is declared before store, so the folder exists when the store opens and outlasts it on
// destruction.
ShopTest::ShopTest() : store(vl::Store::open(dir.file(QStringLiteral("inventory.store")))) {}

// Defined here because unique_ptr needs the complete Store type to delete it, and the header only
// declares it.
ShopTest::~ShopTest() = default;

vl::User* ShopTest::makeUser(const QString& name, const QString& role) {
    auto* u = store->create<vl::User>();
    u->setName(name);
    u->setUsername(name.section(QLatin1Char(' '), 0, 0).toLower());
    u->setRoleRaw(role);
    store->insert(u);
    return u;
}

vl::Product* ShopTest::makeProduct(const QString& name, double retail, double cost) {
    auto* p = store->create<vl::Product>(name);
    p->setRetailPrice(retail);
    p->setCostPrice(cost);
    store->insert(p);
    return p;
}

vl::Product* ShopTest::makeProductWithOptions(const QString& name, const QStringList& optionNames) {
    vl::Product* p = makeProduct(name);
    p->setOptionNames(optionNames);
    return p;
}

vl::ProductVariant* ShopTest::makeVariant(vl::Product* product, const QString& sku, const QStringList& values,
                                          double onHand) {
    // The number of variants is read before this one is linked below, so the first gets order 0
    // and the second 1.
    auto* v = store->create<vl::ProductVariant>(sku, values, qint64(product->variants().size()));
    v->setQuantityOnHand(onHand);
    store->insert(v);
    v->setProduct(product);
    return v;
}

vl::TaxGroup* ShopTest::makeTaxGroup(const QString& name, qint64 order,
                                     std::initializer_list<std::pair<const char*, double>> taxes) {
    auto* group = store->create<vl::TaxGroup>(name, order);
    store->insert(group);
    qint64 taxOrder = 0;
    for (const auto& [taxName, rate] : taxes) {
        auto* tax = store->create<vl::Tax>(QString::fromUtf8(taxName), rate, taxOrder++);
        store->insert(tax);
        store->addToMany(group, int(vl::TaxGroup::F::taxes), tax);
    }
    return group;
}

vl::Category* ShopTest::makeCategory(const QString& name) {
    auto* c = store->create<vl::Category>(name, false);
    store->insert(c);
    return c;
}

vl::SaleDraft::Line ShopTest::saleLine(const vl::ProductVariant* variant, double quantity, double price,
                                       double discount) {
    vl::SaleDraft::Line l;
    l.variantID = variant->id();
    l.quantity = quantity;
    l.unitPrice = price;
    l.lineDiscount = discount;
    return l;
}

} // namespace vltest
