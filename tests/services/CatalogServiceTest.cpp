/*
 * Checks how product drafts are validated, saved, described, archived and deleted, working on a
 * real store. A test builds a ProductDraft from tshirt() or simple(), or takes one of a stored
 * product, passes it to the CatalogService with a user, and reads products, variants, stock
 * movements and activity entries back from the same store. The StockService shares that store, so
 * a delivery or adjustment can come between taking a draft and saving it. describeStore() turns
 * the state into text, which lets the failure and permission tests show that a refused call
 * changed nothing.
 */
#include "services/CatalogService.h"

#include "models/Models.h"
#include "models/Purchasing.h"
#include "services/StockService.h"
#include "support/ShopFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace vl;

namespace {

// The base class has set up store by the time these members are built, which is why both services
// can be given *store in the initializer list. As they share it, a movement written through stock
// counts as history for catalog.
class CatalogServiceTest : public vltest::ShopTest {
protected:
    // The users are saved here so that a test starts with no pending changes. A rollback after a
    // failed save would otherwise discard them as well.
    CatalogServiceTest() : catalog(*store), stock(*store) {
        admin = makeUser("Ama Mensah", "admin");
        clerk = makeUser("Kofi Boateng", "clerk");
        store->save();
    }

    // A T-shirt in sizes S, M and colours Red, Blue: four new variants T-SH-S-RED … with no stock.
    static ProductDraft tshirt() {
        // The first option changes slowest, so the indexes used throughout the tests are 0 S/Red,
        // 1 S/Blue, 2 M/Red and 3 M/Blue. The front variant's TSH becomes the stem of the
        // generated SKUs, so it has to be set before generateVariants() runs.
        ProductDraft d;
        d.name = "T-shirt";
        d.costPrice = 2;
        d.retailPrice = 5;
        d.optionNames = {"Size", "Colour"};
        d.optionValueLists = {"S, M", "Red, Blue"};
        d.variants.front().sku = "TSH";
        d.generateVariants();
        return d;
    }

    // Gives a product without options. With the default opening stock of 0 a save writes no
    // movement, so the product has no history and can be deleted; an opening stock of 1 is enough
    // to block deletion.
    static ProductDraft simple(const QString& name, const QString& sku, double opening = 0) {
        ProductDraft d;
        d.name = name;
        d.variants.front().sku = sku;
        d.variants.front().openingStock = opening;
        return d;
    }

    // No sort is asked for, yet the tests read log[0] as the oldest entry and back() as the
    // newest, so they rely on fetch returning entries in the order they were added.
    std::vector<ActivityEntry*> activity() { return store->fetch<ActivityEntry>(); }
    // Searches by the product id held in the movement instead of going through the variants, so a
    // movement is found whatever became of its variant.
    std::vector<StockMovement*> movementsOf(const Product* p) {
        return store->fetch<StockMovement>(Filter<StockMovement>::eq(StockMovement::F::productID, p->id()));
    }

    CatalogService catalog;
    StockService stock;
    User* admin = nullptr;
    User* clerk = nullptr;
};

// Everything a save may touch, as text, so two states of a store compare in one assertion.
QString describeStore(Store& s) {
    // Lines come out in fetch order, so two texts are equal only if products and variants also
    // come back in the same order.
    QStringList out;
    for (const Product* p : s.fetch<Product>()) {
        out << QStringLiteral("product %1 cost=%2 retail=%3 archived=%4 options=%5")
                   .arg(p->name())
                   .arg(p->costPrice())
                   .arg(p->retailPrice())
                   .arg(p->isArchived())
                   .arg(p->optionNames().join(','));
        // allVariants() includes archived variants, so one that was wrongly archived or dropped
        // shows up as a difference.
        for (const ProductVariant* v : p->allVariants())
            out << QStringLiteral("  variant %1 %2 qty=%3 archived=%4 order=%5")
                       .arg(v->sku(), v->optionValues().join('/'))
                       .arg(v->quantityOnHand())
                       .arg(v->isArchived())
                       .arg(v->sortOrder());
    }
    // The totals catch rows that no product line shows, such as a movement or activity entry left
    // behind by a save that should have been undone.
    out << QStringLiteral("variants=%1 movements=%2 activity=%3")
               .arg(s.count<ProductVariant>())
               .arg(s.count<StockMovement>())
               .arg(s.count<ActivityEntry>());
    return out.join('\n');
}

} // namespace

// ---- validation ----------------------------------------------------------------------------------

TEST_F(CatalogServiceTest, ValidationRefusesInOrderWithItsSentence) {
    // This product has an option value, so messages call it "Other (L)"; the one saved after it
    // has no options and is plainly "Summer". Between them they own the SKUs and the barcode that
    // the cases below collide with.
    ProductDraft other = simple("Other", "ABC-1");
    other.variants.front().barcode = "AB12";
    other.optionNames = {"Size"};
    other.variants.front().optionValues = {"L"};
    catalog.save(other, admin);
    catalog.save(simple(QString::fromUtf8("Summer"), QString::fromUtf8("ÉTÉ-1")), admin);

    // NaN compares false with everything, so a plain test for less than zero would let it through,
    // and positive infinity isn't below zero either. The cases expect both to be refused all the
    // same.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // edit spoils a valid draft; kind and sentence are what validate() must then throw. what
    // labels the failure output, since the loop reports the same source line for each case.
    struct Case {
        const char* what;
        std::function<void(ProductDraft&)> edit;
        CatalogError::Kind kind;
        QString sentence;
    };
    // Where an edit breaks two rules, the expected error shows which is checked first: a blank
    // name wins over a cost of -1, and a cost of -0.01 over a retail price of -1. SKUs are trimmed
    // and compared without case, so " abc-1 " meets ABC-1 and the message quotes the trimmed text.
    // A clash inside the draft names the earlier variant: index 3 set to tsh-s-red is reported
    // against S / Red at index 0.
    const Case cases[] = {
        {"blank name before prices", [](ProductDraft& d) { d.name = "  \n"; d.costPrice = -1; },
         CatalogError::Kind::missingName, "Enter the product's name."},
        {"negative cost", [](ProductDraft& d) { d.costPrice = -0.01; d.retailPrice = -1; },
         CatalogError::Kind::negative, "Cost price can't be negative."},
        {"NaN cost", [&](ProductDraft& d) { d.costPrice = nan; }, CatalogError::Kind::negative,
         "Cost price can't be negative."},
        {"infinite retail price", [&](ProductDraft& d) { d.retailPrice = inf; }, CatalogError::Kind::negative,
         "Retail price can't be negative."},
        {"pack size 0", [](ProductDraft& d) { d.packSize = 0; }, CatalogError::Kind::badPackSize,
         "Pack size must be more than zero (1 = single units)."},
        {"NaN pack size", [&](ProductDraft& d) { d.packSize = nan; }, CatalogError::Kind::badPackSize,
         "Pack size must be more than zero (1 = single units)."},
        {"four options", [](ProductDraft& d) { d.optionNames = {"A", "B", "C", "D"}; }, CatalogError::Kind::tooManyOptions,
         "A product can have up to 3 options (for example Size, Colour and Material)."},
        {"same option twice", [](ProductDraft& d) { d.optionNames = {"Size", "size "}; },
         CatalogError::Kind::badOptionName, "Each option needs a name, and no two options can have the same name."},
        {"unnamed option", [](ProductDraft& d) { d.optionNames = {"Size", "Colour", " "}; },
         CatalogError::Kind::badOptionName, "Each option needs a name, and no two options can have the same name."},
        {"all archived", [](ProductDraft& d) { for (auto& v : d.variants) v.isArchived = true; },
         CatalogError::Kind::noVariants, "This product has no variants left. Add option values, or remove the options."},
        {"archived variant without SKU", [](ProductDraft& d) { d.variants[2].sku = " "; d.variants[2].isArchived = true; },
         CatalogError::Kind::missingSKU, "Enter a SKU for T-shirt (M / Red)."},
        {"SKU twice in the draft", [](ProductDraft& d) { d.variants[3].sku = "tsh-s-red"; },
         CatalogError::Kind::duplicateSKU,
         "SKU \"tsh-s-red\" is already used by \"T-shirt (S / Red)\". Each SKU must be unique."},
        {"SKU of another product, other case", [](ProductDraft& d) { d.variants[1].sku = " abc-1 "; },
         CatalogError::Kind::duplicateSKU, "SKU \"abc-1\" is already used by \"Other (L)\". Each SKU must be unique."},
        {"non-ASCII SKU of another product, other case",
         [](ProductDraft& d) { d.variants[1].sku = QString::fromUtf8("été-1"); }, CatalogError::Kind::duplicateSKU,
         QString::fromUtf8("SKU \"été-1\" is already used by \"Summer\". Each SKU must be unique.")},
        {"barcode of another product", [](ProductDraft& d) { d.variants[0].barcode = "AB12"; },
         CatalogError::Kind::duplicateBarcode, "Barcode AB12 is already used by \"Other (L)\". Each barcode must be unique."},
        {"barcode twice in the draft", [](ProductDraft& d) { d.variants[0].barcode = "X1"; d.variants[1].barcode = " X1"; },
         CatalogError::Kind::duplicateBarcode,
         "Barcode X1 is already used by \"T-shirt (S / Red)\". Each barcode must be unique."},
        {"negative variant price", [](ProductDraft& d) { d.variants[1].priceOverride = -1; },
         CatalogError::Kind::negative, "Variant price can't be negative."},
        {"negative opening stock", [](ProductDraft& d) { d.variants[1].openingStock = -1; },
         CatalogError::Kind::negative, "Opening stock can't be negative."},
        {"infinite opening stock", [&](ProductDraft& d) { d.variants[1].openingStock = inf; },
         CatalogError::Kind::negative, "Opening stock can't be negative."},
        {"negative reorder point", [](ProductDraft& d) { d.variants[1].reorderPoint = -2; },
         CatalogError::Kind::negative, "Reorder point can't be negative."},
        {"NaN target stock", [&](ProductDraft& d) { d.variants[1].targetStock = nan; },
         CatalogError::Kind::negative, "Target stock can't be negative."},
    };
    // Each case gets a new tshirt(), so one edit can't affect the next. A draft that passes runs
    // on to ADD_FAILURE, and an exception other than CatalogError isn't caught here and fails the
    // test.
    for (const Case& c : cases) {
        ProductDraft d = tshirt();
        c.edit(d);
        try {
            catalog.validate(d);
            ADD_FAILURE() << c.what << ": passed";
        } catch (const CatalogError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.what;
            EXPECT_EQ(e.message(), c.sentence) << c.what;
        }
    }
}

// The product editor checks option lists without values itself, with the catalogue's sentence.
TEST(CatalogError, OptionWithoutValuesNamesTheOption) {
    // Built directly, without a store or draft, because what matters is the kind and the option's
    // name filled into the sentence.
    const CatalogError e = CatalogError::optionWithoutValues("Size");
    EXPECT_EQ(e.kind(), CatalogError::Kind::optionWithoutValues);
    EXPECT_EQ(e.message(), "Enter at least one value for Size, separated by commas (S, M, L).");
}

// The counterpart of the refusals: zero prices, a pack size of 0.5 and three options lie just
// inside the limits that -0.01, 0 and four options break.
TEST_F(CatalogServiceTest, ValidationPassesTheEdgesThatAreAllowed) {
    ProductDraft other = simple("Other", "OTH");
    // Lower case, so that AB12 in the third edit differs from it by case alone.
    other.variants.front().barcode = "ab12";
    catalog.save(other, admin);

    // Blank barcodes count as none. The last edit gives two variants "  " and "", which would
    // clash with each other as duplicates if they were compared after trimming.
    std::vector<std::function<void(ProductDraft&)>> edits = {
        [](ProductDraft& d) { d.costPrice = 0; d.retailPrice = 0; d.packSize = 0.5; },
        [](ProductDraft& d) { d.optionNames = {"Size", "Colour", "Material"}; },
        [](ProductDraft& d) { d.variants[0].barcode = "AB12"; },   // barcodes compare exactly
        [](ProductDraft& d) { d.variants[0].priceOverride.reset(); d.variants[1].barcode = "  "; d.variants[2].barcode = ""; },
    };
    for (auto& edit : edits) {
        ProductDraft d = tshirt();
        edit(d);
        EXPECT_NO_THROW(catalog.validate(d));
    }

    // A stored product's own SKUs, edited in place, are not taken by itself.
    Product* p = catalog.save(tshirt(), admin);
    ProductDraft d = catalog.draft(p);
    // Turns TSH-S-RED into tsh-s-red, which equals the stored SKU once case is ignored. It passes
    // because the draft's productID names the product that owns that SKU.
    d.variants[0].sku = d.variants[0].sku.toLower();
    EXPECT_NO_THROW(catalog.validate(d));
    // ... but a new product may not reuse them.
    d.productID.reset();
    // Without the id the draft counts as another product, and all four of its SKUs are taken.
    EXPECT_THROW(catalog.validate(d), CatalogError);
}

// ---- saving --------------------------------------------------------------------------------------

TEST_F(CatalogServiceTest, NewProductRecordsOpeningStockAndLogsItsSKUs) {
    ProductDraft d = tshirt();
    d.name = "  T-shirt \n";
    // Drops M/Blue and leaves S/Red, S/Blue and M/Red with opening stocks 5, 0 and 2.5. The zero
    // writes no movement, so two are expected for three variants, and the log adds up 5 + 0 + 2.5
    // = 7.5.
    d.variants.resize(3);
    d.variants[0].openingStock = 5;
    d.variants[1].openingStock = 0;
    d.variants[2].openingStock = 2.5;
    d.variants[2].priceOverride = 6.5;
    d.variants[1].barcode = " 600123 ";
    Product* p = catalog.save(d, admin);

    EXPECT_EQ(p->name(), "T-shirt");
    EXPECT_EQ(p->optionNames(), (QStringList{"Size", "Colour"}));
    const auto variants = p->allVariants();
    ASSERT_EQ(variants.size(), 3u);
    EXPECT_EQ(variants[0]->quantityOnHand(), 5);
    EXPECT_EQ(variants[1]->quantityOnHand(), 0);
    EXPECT_EQ(variants[2]->quantityOnHand(), 2.5);
    EXPECT_EQ(variants[1]->barcode(), "600123");
    EXPECT_EQ(variants[2]->priceOverride(), 6.5);
    // The sort order is the variant's place in the draft, counted from 0.
    EXPECT_EQ(variants[2]->sortOrder(), 2);
    EXPECT_EQ(variants[2]->optionValues(), (QStringList{"M", "Red"}));

    const auto movements = movementsOf(p);
    // An assertion that stops the test, because the lines below index into the list.
    ASSERT_EQ(movements.size(), 2u);
    for (const StockMovement* m : movements) {
        EXPECT_EQ(m->typeRaw(), "openingStock");
        EXPECT_EQ(m->quantityBefore(), 0);
        EXPECT_EQ(m->productName(), "T-shirt");
        EXPECT_EQ(m->userName(), "Ama Mensah");
        // An opening movement carries no unit cost, even though the product has a cost price of 2.
        EXPECT_FALSE(m->unitCost().has_value());
    }
    EXPECT_EQ(movements[0]->quantityAfter(), 5);
    // Label and SKU are held as text in the movement, in addition to its link to the variant.
    EXPECT_EQ(movements[0]->variantLabel(), "S / Red");
    EXPECT_EQ(movements[0]->sku(), variants[0]->sku());
    EXPECT_EQ(movements[1]->quantityAfter(), 2.5);
    EXPECT_EQ(movements[1]->variant(), variants[2]);

    const auto log = activity();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]->kindRaw(), "product");
    EXPECT_EQ(log[0]->summary(), "Added product T-shirt");
    EXPECT_EQ(log[0]->details(), "3 SKU(s), opening stock 7.5");
    EXPECT_EQ(log[0]->userName(), "Ama Mensah");

    catalog.save(simple("Soap", "SOAP"), admin);
    // With no opening stock the second half of the details is left out and not shown as 0.
    EXPECT_EQ(activity().back()->details(), "1 SKU(s)");
}

// One save does several things at once: M/Red gets a new SKU, S/Red is deleted, S/Blue is archived
// and two XL variants are added. A variant missing from the draft is deleted if it has no history
// and archived if it has, so that its movements keep their variant.
TEST_F(CatalogServiceTest, EditAddsChangesArchivesAndDeletesVariants) {
    ProductDraft start = tshirt();   // S/Red, S/Blue, M/Red, M/Blue
    start.variants[1].openingStock = 3;   // S/Blue gets history
    Product* p = catalog.save(start, admin);
    const auto stored = p->allVariants();
    ProductVariant* sRed = stored[0];
    ProductVariant* sBlue = stored[1];

    ProductDraft d = catalog.draft(p);
    // Checked first because the outcome below rests on it: S/Blue has the movement of its opening
    // 3, while S/Red opened at 0 and has none.
    ASSERT_FALSE(d.variants[0].hasHistory);
    ASSERT_TRUE(d.variants[1].hasHistory);
    d.name = " Tee ";
    d.costPrice = 3;
    d.variants.erase(d.variants.begin(), d.variants.begin() + 2);   // drop S/Red (no history) and S/Blue (history)
    // After the erase, index 0 is M/Red and index 1 is M/Blue; the new variants follow at 2 and 3.
    d.variants[0].sku = "TSH-M-RED2";
    VariantDraft xl;
    xl.optionValues = {"XL", "Red"};
    xl.sku = "TSH-XL-RED";
    xl.openingStock = 4;
    d.variants.push_back(xl);
    VariantDraft stale;   // names a variant that isn't this product's: made anew
    // A random id matches no variant of this product. The save must neither fail on it nor adopt
    // it, but give the variant an id of its own.
    stale.existingID = QUuid::createUuid();
    stale.optionValues = {"XL", "Blue"};
    stale.sku = "TSH-XL-BLU";
    stale.openingStock = 0;
    d.variants.push_back(stale);

    // An edit returns the same object it was drafted from, so p can be read on below.
    ASSERT_EQ(catalog.save(d, admin), p);
    EXPECT_EQ(p->name(), "Tee");
    EXPECT_EQ(p->costPrice(), 3);
    EXPECT_EQ(sBlue->state(), State::Stored);
    EXPECT_TRUE(sBlue->isArchived());
    EXPECT_EQ(store->byId<ProductVariant>(sRed->id()), nullptr);

    const auto after = p->allVariants();
    ASSERT_EQ(after.size(), 5u);   // archived S/Blue keeps its sort order 1
    QStringList skus;
    for (const ProductVariant* v : after) skus << v->sku();
    // The draft gives M/Red order 0, M/Blue 1, XL/Red 2 and XL/Blue 3. The archived S/Blue shares
    // 1 with M/Blue and is expected ahead of it.
    EXPECT_EQ(skus, (QStringList{"TSH-M-RED2", "TSH-S-BLU", "TSH-M-BLU", "TSH-XL-RED", "TSH-XL-BLU"}));
    EXPECT_EQ(after[3]->quantityOnHand(), 4);
    EXPECT_NE(after[4]->id(), *stale.existingID);
    // Archiving leaves the stock figure as it was.
    EXPECT_EQ(after[1]->quantityOnHand(), 3);

    const auto movements = movementsOf(p);
    // One movement is S/Blue's opening 3 and the other XL/Red's opening 4; XL/Blue opened at 0 and
    // adds none.
    ASSERT_EQ(movements.size(), 2u);
    EXPECT_EQ(movements[1]->variantLabel(), "XL / Red");
    // The movement bears the new, trimmed name, so the product has to be renamed before its
    // movements are written.
    EXPECT_EQ(movements[1]->productName(), "Tee");

    const auto log = activity();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1]->summary(), "Edited product Tee");
    // The new SKU, the dropped variants and the added ones are all folded into the single word
    // "variants". The escapes are the cedi sign and an arrow.
    EXPECT_EQ(log[1]->details(),
              QString::fromUtf8("name \"T-shirt\" \u2192 \"Tee\"; cost \u20b52.00 \u2192 \u20b53.00; variants"));
}

TEST_F(CatalogServiceTest, DescribeChangesNamesEachPartInOrder) {
    auto* category = store->create<Category>();
    category->setName("Clothes");
    store->insert(category);
    ProductDraft start = tshirt();
    start.notes = "Cotton";
    Product* p = catalog.save(start, admin);

    ProductDraft d = catalog.draft(p);
    EXPECT_TRUE(catalog.describeChanges(p, d).isEmpty());
    d.name = "T-shirt  ";   // blanks only: no part
    d.retailPrice = 6;
    d.packSize = 12;
    d.categoryID = category->id();
    d.taxGroupID = QUuid::createUuid();   // present on one side only
    // Unlike the name, notes aren't trimmed for the comparison, so this one trailing blank is
    // enough to make the "notes" part.
    d.notes = "Cotton ";
    d.optionNames = {" Size", "Color"};
    d.isArchived = true;
    d.variants[0].openingStock = 9;   // not compared
    // Neither the padded name nor the opening stock leaves a part in the list.
    EXPECT_EQ(catalog.describeChanges(p, d).join("; "),
              QString::fromUtf8("retail price \u20b55.00 \u2192 \u20b56.00; pack size 1 \u2192 12; category; taxes; "
                                "notes; options; archived"));

    d = catalog.draft(p);
    std::swap(d.variants[0], d.variants[1]);   // order counts
    EXPECT_EQ(catalog.describeChanges(p, d), QStringList{"variants"});
    // A new draft undoes the swap, so that the reorder point is the single difference. This works
    // because describing changes leaves the product itself alone.
    d = catalog.draft(p);
    d.variants[2].reorderPoint = 1;
    EXPECT_EQ(catalog.describeChanges(p, d), QStringList{"variants"});

    ProductDraft plain = simple("Soap", "SOAP");
    Product* soap = catalog.save(plain, admin);
    d = catalog.draft(soap);
    // Without options the product sells at its own price: the description skips the override here
    // and the save below drops it.
    d.variants[0].priceOverride = 3;   // ignored without options
    EXPECT_TRUE(catalog.describeChanges(soap, d).isEmpty());
    d.variants[0].barcode = "123";
    // For a product without options the part is named after the fields, since the user has no
    // variants to think of.
    EXPECT_EQ(catalog.describeChanges(soap, d), QStringList{"SKU, barcode or stock levels"});
    catalog.save(d, admin);
    EXPECT_FALSE(soap->allVariants()[0]->priceOverride().has_value());

    d = catalog.draft(soap);
    d.isArchived = false;
    // The draft still says active while the stored product is now archived, so saving that draft
    // would bring the product back. That direction is called "restored".
    soap->setIsArchived(true);
    store->save();
    EXPECT_EQ(catalog.describeChanges(soap, d), QStringList{"restored"});
}

TEST_F(CatalogServiceTest, UnchangedSaveWritesTheTimeButLogsNothing) {
    Product* p = catalog.save(simple("Soap", "SOAP"), admin);
    const Instant first = p->updatedAtInstant();
    ProductDraft d = catalog.draft(p);
    // Trimming takes the blanks away, so the name equals the stored one and there is nothing to
    // log.
    d.name = "  Soap ";
    ASSERT_EQ(catalog.save(d, admin), p);
    EXPECT_EQ(p->name(), "Soap");
    // Not strictly later, because both saves can fall in the same tick of the clock.
    EXPECT_GE(p->updatedAtInstant(), first);
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(activity().size(), 1u);
}

TEST_F(CatalogServiceTest, DraftOfAVanishedProductIsSavedAsNew) {
    Product* p = catalog.save(simple("Soap", "SOAP"), admin);
    ProductDraft d = catalog.draft(p);
    // Allowed because the product opened at 0 and has no history. The draft keeps the ids of a
    // product and a variant that are now gone, and the save must create both anew.
    catalog.deleteProduct(p, admin);
    Product* again = catalog.save(d, admin);
    EXPECT_NE(again, p);
    EXPECT_EQ(again->allVariants().size(), 1u);
    EXPECT_EQ(activity().back()->summary(), "Added product Soap");
}

TEST_F(CatalogServiceTest, LinksWithUnknownIdsStayEmpty) {
    auto* supplier = store->create<Supplier>();
    supplier->setName("Acme");
    store->insert(supplier);
    ProductDraft d = simple("Soap", "SOAP");
    d.supplierID = supplier->id();
    // No location has this id. The link is left empty and the save goes through, while the
    // supplier's id is found and linked.
    d.locationID = QUuid::createUuid();
    Product* p = catalog.save(d, admin);
    EXPECT_EQ(p->supplier(), supplier);
    EXPECT_EQ(p->location(), nullptr);
}

// A delivery received while the product is open in the editor moves the cost; saving the open draft
// afterwards must not put the old cost back, unless the user typed a new one.
TEST_F(CatalogServiceTest, SavingAnOpenDraftKeepsTheCostOfADeliveryReceivedMeanwhile) {
    ProductDraft start = simple("Rice 5kg", "RICE", 10);
    start.costPrice = 2;
    Product* p = catalog.save(start, admin);
    ProductVariant* v = p->allVariants()[0];

    ProductDraft open = catalog.draft(p);
    // Kept to prove below that the refreshed draft really differs, so that the empty description
    // isn't just the result of comparing equal drafts.
    const ProductDraft original = open;
    // The new cost is a weighted average: 10 at 2 and 5 at 2.6 make (20 + 13) / 15 = 2.2. The open
    // draft still holds 2.
    stock.receive(v, 5, 2.6, "", admin, QDateTime::currentDateTime());
    ASSERT_EQ(p->costPrice(), 2.2);

    // The editor refreshes the stock figures of its draft only.
    open.variants[0].quantityOnHand = v->quantityOnHand();
    open.variants[0].hasHistory = true;
    ASSERT_NE(open, original);
    EXPECT_TRUE(catalog.describeChanges(p, open).isEmpty());
    catalog.save(open, admin);
    EXPECT_EQ(p->costPrice(), 2.2);
    // The newest entry is still the delivery's, so the save logged nothing. "Received:" is nine
    // characters long.
    EXPECT_EQ(activity().back()->summary().left(9), "Received:");

    // With a real edit the save is logged, but the draft's old cost of 2 must neither appear in
    // the details nor replace 2.2.
    open.notes = "Long grain";
    catalog.save(open, admin);
    EXPECT_EQ(p->costPrice(), 2.2);
    EXPECT_EQ(activity().back()->details(), "notes");

    // A cost the user typed wins.
    ProductDraft typed = catalog.draft(p);
    // Stock is now 15 at 2.2, and 15 more at 3 give (33 + 45) / 30 = 2.6. The draft was taken at
    // 2.2, so 2.5 counts as typed, and the description sets it against the current 2.6.
    stock.receive(v, 15, 3, "", admin, QDateTime::currentDateTime());
    typed.costPrice = 2.5;
    EXPECT_EQ(catalog.describeChanges(p, typed).join("; "), QString::fromUtf8("cost \u20b52.60 \u2192 \u20b52.50"));
    catalog.save(typed, admin);
    EXPECT_EQ(p->costPrice(), 2.5);
}

TEST_F(CatalogServiceTest, FailedSaveLeavesTheStoreAsItWasSaved) {
    ProductDraft start = tshirt();
    // Gives S/Red history, so the edit below has to archive it but delete S/Blue. The failed save
    // then has a rename, an archiving, a deletion and an addition to undo.
    start.variants[0].openingStock = 3;
    Product* p = catalog.save(start, admin);
    const QString saved = describeStore(*store);

    ProductDraft edit = catalog.draft(p);
    edit.name = "Tee";
    edit.costPrice = 9;
    edit.variants.erase(edit.variants.begin(), edit.variants.begin() + 2);
    VariantDraft xl;
    xl.optionValues = {"XL", "Red"};
    xl.sku = "TSH-XL-RED";
    xl.openingStock = 4;
    edit.variants.push_back(xl);
    ProductDraft fresh = simple("Soap", "SOAP", 6);

    // The hook answers true each time it is asked, so saves fail until it is cleared.
    store->setFailStatement([] { return true; });
    // The changes have to be rolled back before the StoreError reaches the caller; left pending,
    // they would be written by the next save that succeeds.
    for (const ProductDraft& d : {edit, fresh}) {
        EXPECT_THROW(catalog.save(d, admin), StoreError);
        EXPECT_FALSE(store->hasChanges());
        EXPECT_EQ(describeStore(*store), saved);
    }
    EXPECT_THROW(catalog.setArchived(p, true, admin), StoreError);
    EXPECT_FALSE(p->isArchived());
    Product* soap = nullptr;
    // Soap must really be stored before its deletion can fail, so the hook is lifted for this one
    // save.
    store->setFailStatement({});
    soap = catalog.save(simple("Soap", "SOAP"), admin);
    const QString withSoap = describeStore(*store);
    store->setFailStatement([] { return true; });
    EXPECT_THROW(catalog.deleteProduct(soap, admin), StoreError);
    EXPECT_EQ(describeStore(*store), withSoap);
    store->setFailStatement({});

    // The checks so far read the store that made the changes. A second, read-only store on the
    // same file shows what was actually written.
    auto reopened = Store::open(store->filePath(), {.readOnly = true, .failStatement = {}});
    EXPECT_EQ(describeStore(*reopened), withSoap);
}

// ---- drafts of stored products -----------------------------------------------------------------

TEST_F(CatalogServiceTest, DraftCopiesTheProductAndMarksHistory) {
    ProductDraft start = tshirt();
    // Index 3 is M/Blue, the one variant with opening stock and therefore the one with history.
    start.variants[3].openingStock = 2;
    start.variants[3].barcode = "B4";
    start.variants[3].priceOverride = 7;
    start.variants[3].reorderPoint = 1;
    start.variants[3].targetStock = 8;
    start.packSize = 6;
    start.notes = "n";
    Product* p = catalog.save(start, admin);
    // Archived variants whose values no active variant has: kept in the list, left out of the values.
    ProductDraft more = catalog.draft(p);
    more.optionValueLists = {"S, M, XL", "Red, Blue"};
    more.generateVariants();
    // Three sizes by two colours. The four existing variants keep their places and data, and
    // XL/Red and XL/Blue are added at 4 and 5.
    ASSERT_EQ(more.variants.size(), 6u);
    more.variants[0].optionValues = {"s", "Red"};   // the first spelling of a value is the one listed
    more.variants[4].isArchived = true;
    more.variants[5].isArchived = true;
    catalog.save(more, admin);

    const ProductDraft d = catalog.draft(p);
    EXPECT_EQ(d.productID, p->id());
    EXPECT_EQ(d.packSize, 6);
    EXPECT_EQ(d.notes, "n");
    EXPECT_EQ(d.costPrice, 2);
    EXPECT_EQ(d.storedCostPrice, 2);
    // The sizes are collected from active variants in order: s/Red gives "s", S/Blue's "S" is the
    // same value in another case and adds nothing, and M follows. XL is left out because both its
    // variants are archived.
    EXPECT_EQ(d.optionValueLists, (QStringList{"s, M", "Red, Blue"}));
    ASSERT_EQ(d.variants.size(), 6u);
    EXPECT_EQ(d.variants[5].optionValues, (QStringList{"XL", "Blue"}));
    EXPECT_TRUE(d.variants[5].isArchived);
    const VariantDraft& mBlue = d.variants[3];
    EXPECT_EQ(mBlue.barcode, "B4");
    EXPECT_EQ(mBlue.priceOverride, 7);
    EXPECT_EQ(mBlue.quantityOnHand, 2);
    EXPECT_EQ(mBlue.reorderPoint, 1);
    EXPECT_EQ(mBlue.targetStock, 8);
    // Existing stock appears as quantityOnHand instead, so saving this draft doesn't book the
    // opening 2 a second time.
    EXPECT_EQ(mBlue.openingStock, 0);
    for (size_t i = 0; i < d.variants.size(); ++i) EXPECT_EQ(d.variants[i].hasHistory, i == 3) << i;

    // Built twice, only the row ids differ.
    ProductDraft again = catalog.draft(p);
    // Row ids are made anew for each draft, so they are copied across before the whole drafts are
    // compared.
    for (size_t i = 0; i < again.variants.size(); ++i) again.variants[i].id = d.variants[i].id;
    EXPECT_EQ(again, d);

    // A product without variants gets the blank one.
    auto* bare = store->create<Product>(QStringLiteral("Bare"));
    // Put straight into the store, because catalog.save() refuses a draft without an active
    // variant.
    store->insert(bare);
    EXPECT_EQ(catalog.draft(bare).variants.size(), 1u);
}

// ---- history, archiving and deleting -----------------------------------------------------------

TEST_F(CatalogServiceTest, HistoryCountsEveryMovementOfTheVariantOrProduct) {
    Product* p = catalog.save(simple("Soap", "SOAP", 1), admin);
    EXPECT_TRUE(catalog.productHasHistory(p));
    EXPECT_TRUE(catalog.hasHistory(p->allVariants()[0]));

    ProductDraft d = catalog.draft(p);
    d.optionNames = {"Scent"};
    d.optionValueLists = {"Lime, Rose"};
    d.generateVariants();
    catalog.save(d, admin);
    const auto variants = p->allVariants();
    // Two and not three: the plain variant has history, so a save that dropped it would have
    // archived it and left three. It was reused for one of the scents.
    ASSERT_EQ(variants.size(), 2u);
    EXPECT_FALSE(catalog.hasHistory(variants[1]));   // new variant, product has history elsewhere

    // The product test reads the copied product id, which outlives the variant.
    Product* q = catalog.save(simple("Candle", "CANDLE"), admin);
    ProductVariant* v = q->allVariants()[0];
    // The adjustment leaves a movement for Candle. The variant is then removed past the service,
    // which gives a product with history but no variant to ask about it.
    stock.adjust(v, 2, AdjustmentReason::other, "", admin, QDateTime::currentDateTime());
    store->remove(v);
    store->save();
    EXPECT_TRUE(catalog.productHasHistory(q));
    EXPECT_FALSE(catalog.productHasHistory(catalog.save(simple("Wick", "WICK"), admin)));
}

TEST_F(CatalogServiceTest, ArchiveRestoreAndDelete) {
    Product* withHistory = catalog.save(simple("Soap", "SOAP", 1), admin);
    catalog.setArchived(withHistory, true, admin);
    EXPECT_TRUE(withHistory->isArchived());
    // Archiving sets the product's own flag and leaves those of its variants, so restoring has
    // nothing to put back on them.
    EXPECT_FALSE(withHistory->allVariants()[0]->isArchived());
    catalog.setArchived(withHistory, false, admin);
    EXPECT_FALSE(withHistory->isArchived());
    auto log = activity();
    EXPECT_EQ(log[log.size() - 2]->summary(), "Archived product Soap");
    EXPECT_EQ(log.back()->summary(), "Restored product Soap");
    EXPECT_EQ(log.back()->details(), "");
    EXPECT_EQ(log.back()->kindRaw(), "product");

    try {
        catalog.deleteProduct(withHistory, admin);
        ADD_FAILURE() << "deleted a product with history";
    } catch (const CatalogError& e) {
        EXPECT_EQ(e.kind(), CatalogError::Kind::hasHistory);
        EXPECT_EQ(e.message(), QString::fromUtf8("\"Soap\" has stock history, so it can't be deleted. Archive it instead "
                                                 "\u2014 it disappears from lists but its history stays."));
    }
    EXPECT_EQ(withHistory->state(), State::Stored);
    EXPECT_FALSE(store->hasChanges());

    // A product without history goes with its variants; an order line keeps its copied names.
    Product* plain = catalog.save(simple("Wick", "WICK"), admin);
    ProductVariant* wick = plain->allVariants()[0];
    auto* order = store->create<PurchaseOrder>();
    store->insert(order);
    auto* line = store->create<PurchaseOrderLine>();
    line->setProductName("Wick");
    line->setSku("WICK");
    store->insert(line);
    line->setVariant(wick);
    line->setOrder(order);
    store->save();
    // An order line doesn't count as stock history, so Wick can be deleted although it is on an
    // order. The line loses its link and keeps its text.
    catalog.deleteProduct(plain, admin);
    EXPECT_EQ(store->count<ProductVariant>(Filter<ProductVariant>::eq(ProductVariant::F::sku, "WICK")), 0);
    EXPECT_EQ(line->variant(), nullptr);
    EXPECT_EQ(line->sku(), "WICK");
    EXPECT_EQ(activity().back()->summary(), "Deleted product Wick");
    EXPECT_EQ(activity().back()->details(), "It had no stock history.");
}

TEST_F(CatalogServiceTest, OnlyAdminsAndManagersChangeProducts) {
    Product* p = catalog.save(simple("Soap", "SOAP"), admin);
    User* manager = makeUser("Efua", "manager");
    store->save();
    EXPECT_NO_THROW(catalog.save(catalog.draft(p), manager));
    const QString saved = describeStore(*store);
    // The casts give both entries the type const User*, without which the braced list has no
    // common type to deduce. Having no user at all is refused just like a clerk.
    for (const User* who : {static_cast<const User*>(clerk), static_cast<const User*>(nullptr)}) {
        // An admin could do all three: WICK is a free SKU and Soap has no history. The refusal can
        // therefore come from the user alone.
        const std::function<void()> attempts[] = {
            [&] { catalog.save(simple("Wick", "WICK"), who); },
            [&] { catalog.setArchived(p, true, who); },
            [&] { catalog.deleteProduct(p, who); },
        };
        for (const auto& attempt : attempts) {
            try {
                attempt();
                ADD_FAILURE() << "allowed";
            } catch (const CatalogError& e) {
                EXPECT_EQ(e.kind(), CatalogError::Kind::notAllowed);
                EXPECT_EQ(e.message(), "Only an admin or manager can change products.");
            }
        }
    }
    EXPECT_EQ(describeStore(*store), saved);
}
