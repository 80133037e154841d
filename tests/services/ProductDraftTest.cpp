/*
 * Checks how a product draft turns option names and comma-separated value lists into variant rows,
 * and how it turns them back into a product without options. Generating splits the lists, pairs
 * each combination with an existing row where it can, and makes SKUs for new rows from a stem plus
 * a short code per value. What happens to rows left over depends on whether they were saved and
 * whether they hold stock or history, so the helpers build rows in exactly those states. The tests
 * work on drafts in memory, with no store, and follow rows by their ids because the calls may
 * reorder, drop or replace them.
 */
#include "services/ProductDraft.h"

#include <gtest/gtest.h>

using namespace vl;

namespace {

// The existingID is what marks a row as saved. It is random and separate from the row's own id.
// Stock or history on top of it decides whether a leftover row is archived or dropped.
VariantDraft stored(QStringList values, QString sku, double onHand = 0, bool history = false) {
    VariantDraft v;
    v.existingID = QUuid::createUuid();
    v.optionValues = std::move(values);
    v.sku = std::move(sku);
    v.quantityOnHand = onHand;
    v.hasHistory = history;
    return v;
}

VariantDraft unsaved(QStringList values, QString sku) {
    VariantDraft v;
    v.optionValues = std::move(values);
    v.sku = std::move(sku);
    return v;
}

// Names and lists go together by position: lists[i] holds the values typed for names[i]. The given
// variants replace the blank row that a new draft starts with.
ProductDraft withOptions(QStringList names, QStringList lists, std::vector<VariantDraft> variants) {
    ProductDraft d;
    d.name = QStringLiteral("T-shirt");
    d.optionNames = std::move(names);
    d.optionValueLists = std::move(lists);
    d.variants = std::move(variants);
    return d;
}

std::vector<QString> skus(const ProductDraft& d) {
    std::vector<QString> out;
    for (const VariantDraft& v : d.variants) out.push_back(v.sku);
    return out;
}

} // namespace

// Callers may use variants.front() on a new draft, because it starts with one row and not with an
// empty list.
TEST(ProductDraft, NewDraftHasOneBlankVariant) {
    ProductDraft d;
    EXPECT_TRUE(d.isNew());
    EXPECT_EQ(d.packSize, 1);
    ASSERT_EQ(d.variants.size(), 1u);
    const VariantDraft& v = d.variants.front();
    EXPECT_FALSE(v.existingID.has_value());
    EXPECT_TRUE(v.optionValues.isEmpty());
    EXPECT_TRUE(v.sku.isEmpty());
    EXPECT_FALSE(v.priceOverride.has_value());
    EXPECT_FALSE(v.hasHistory);
    // Two fresh drafts differ only in the row ids.
    ProductDraft other;
    EXPECT_NE(d, other);
    // Equality includes the row id, so the ids must be made the same before the rest can be
    // compared.
    other.variants.front().id = v.id;
    EXPECT_EQ(d, other);
}

// Repeats are found ignoring case and the first spelling stays: "s, M,,m , L" gives s, M, L. Blank
// parts disappear, so a list of commas and spaces has no values.
TEST(ProductDraft, ValuesSplitTrimAndDropRepeats) {
    struct Case {
        QString text;
        QStringList expected;
    };
    const Case cases[] = {
        {"s, M,,m , L", {"s", "M", "L"}},
        {"", {}},
        {" , ,, \n,", {}},
        {"Red, red, RED", {"Red"}},
        {"  Large\t,X-Large", {"Large", "X-Large"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ProductDraft::values(c.text), c.expected) << c.text.toStdString();
}

TEST(ProductDraft, SkuStemFromNameOrFirstSku) {
    struct Case {
        QString name;
        QString expected;
    };
    // One word gives its first four letters, and a hyphen does not split it (Coca-Cola is COCA).
    // Several words give their first characters, at most three, so the fourth word of the "Men's"
    // name adds nothing. A name with no letters or digits falls back to ITEM.
    const Case fromName[] = {
        {"Rice", "RICE"},
        {"Coca-Cola", "COCA"},
        {"Fresh Milk 1L", "FM1"},
        {"Fresh Milk", "FM"},
        {"Men's cotton T-shirt large", "MCT"},
        {"", "ITEM"},
        {"!!!", "ITEM"},
        {"Ox", "OX"},
        // A letter with a combining accent is one character.
        {QString::fromUtf8("cre\u0300me brulee"), QString::fromUtf8("CB")},
        {QString::fromUtf8("cre\u0300me"), QString::fromUtf8("CRE\u0300M")},
    };
    for (const Case& c : fromName) {
        ProductDraft d;
        d.name = c.name;
        EXPECT_EQ(d.skuStem(), c.expected) << c.name.toStdString();
    }

    // The draft is named T-shirt, but a SKU that is already typed wins over the name.
    ProductDraft d = withOptions({"Size"}, {"S, M, L"},
                                 {unsaved({"S"}, ""), unsaved({"M"}, "  TSH-S-RED "), unsaved({"L"}, "X")});
    EXPECT_EQ(d.skuStem(), "TSH");   // first SKU that is not blank, part before its first "-"
    d.variants.resize(1);
    d.variants[0].sku = "TSH-S-RED";
    EXPECT_EQ(d.skuStem(), "TSH-S-RED");   // a single variant keeps its whole SKU
    // A second row alone is not enough to shorten the stem. The SKU is cut at "-" when there are
    // several variants and also options, since then its tail is taken as value codes.
    d.variants.push_back(unsaved({"M"}, ""));
    d.optionNames.clear();
    EXPECT_EQ(d.skuStem(), "TSH-S-RED");   // without options too
}

// The last option changes fastest, like the final digit of a counter: S-Red, S-Blue, M-Red,
// M-Blue.
TEST(ProductDraft, GenerateBuildsCombinationsFirstOptionSlowest) {
    ProductDraft d;
    d.name = "T-shirt";
    d.optionNames = {"Size", "Colour"};
    d.optionValueLists = {"S, M", "Red, Blue"};
    d.variants.front().reorderPoint = 4;
    d.variants.front().targetStock = 9;
    d.generateVariants();
    ASSERT_EQ(d.variants.size(), 4u);
    const std::vector<QStringList> values = {{"S", "Red"}, {"S", "Blue"}, {"M", "Red"}, {"M", "Blue"}};
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(d.variants[i].optionValues, values[i]);
    // No SKU is typed yet, so the stem comes from the name: T-shirt gives TSHI. Each value then
    // adds up to three capitals, which turns Blue into BLU.
    EXPECT_EQ(skus(d), (std::vector<QString>{"TSHI-S-RED", "TSHI-S-BLU", "TSHI-M-RED", "TSHI-M-BLU"}));
    // The blank row took the first combination; the others copy its stock levels.
    for (const VariantDraft& v : d.variants) {
        EXPECT_EQ(v.reorderPoint, 4);
        EXPECT_EQ(v.targetStock, 9);
        EXPECT_FALSE(v.isArchived);
    }
}

TEST(ProductDraft, GenerateCodesKeepLettersAndNumbers) {
    // The code for a value skips punctuation and spaces before it is cut to three characters, so
    // X-Large gives XLA and not X-L. The stem SH comes from the old rows, which match no new value
    // and are dropped.
    ProductDraft d = withOptions({"Size"}, {"X-Large, 500 ml, é"}, {unsaved({"A"}, "SH-A"), unsaved({"B"}, "SH-B")});
    d.generateVariants();
    EXPECT_EQ(skus(d), (std::vector<QString>{"SH-XLA", "SH-500", QString::fromUtf8("SH-É")}));
}

// Every option needs at least one value. The three drafts lack that in different ways: a list of
// blanks, no options at all, and a name with no list.
TEST(ProductDraft, GenerateChangesNothingWithoutValues) {
    const ProductDraft start = withOptions({"Size", "Colour"}, {"S, M", " , ,"}, {unsaved({}, "")});
    for (ProductDraft d : {start, withOptions({}, {}, start.variants), withOptions({"Size"}, {}, start.variants)}) {
        const ProductDraft before = d;
        d.generateVariants();
        // Row ids are part of the comparison, so this also shows that the rows were not rebuilt
        // with the same contents.
        EXPECT_EQ(d, before);
    }
}

// Six rows become four: two match the new combinations, two leftovers are archived behind them,
// and two are dropped. Matching ignores case, so the typed "red" finds the stored "Red".
TEST(ProductDraft, GenerateReusesMatchingRowsAndArchivesStockedLeftovers) {
    ProductDraft d = withOptions({"Size", "Colour"}, {"S, M", "red"},
                                 {
                                     stored({"S", "Red"}, "TSH-S-RED", 5),
                                     stored({"M", "Red"}, "TSH-M-RED"),
                                     stored({"L", "Red"}, "TSH-L-RED", 0, true),   // history: archived
                                     stored({"XL", "Red"}, "TSH-XL-RED", 2),        // stock: archived
                                     stored({"XS", "Red"}, "TSH-XS-RED"),           // neither: dropped
                                     unsaved({"XXL", "Red"}, "TSH-XXL-RED"),        // never saved: dropped
                                 });
    // A copy and not a reference, because generating may replace the rows and leave a reference
    // dangling.
    const VariantDraft first = d.variants[0];
    d.variants[1].isArchived = true;   // an archived row that matches again comes back
    d.generateVariants();
    ASSERT_EQ(d.variants.size(), 4u);
    EXPECT_EQ(skus(d), (std::vector<QString>{"TSH-S-RED", "TSH-M-RED", "TSH-L-RED", "TSH-XL-RED"}));
    EXPECT_EQ(d.variants[0].id, first.id);
    EXPECT_EQ(d.variants[0].optionValues, (QStringList{"S", "red"}));   // the letters typed now win
    EXPECT_EQ(d.variants[0].quantityOnHand, 5);
    EXPECT_FALSE(d.variants[1].isArchived);
    EXPECT_TRUE(d.variants[2].isArchived);
    EXPECT_TRUE(d.variants[3].isArchived);
    // An archived leftover keeps its old spelling, unlike a matched row, which takes the typed
    // one.
    EXPECT_EQ(d.variants[3].optionValues, (QStringList{"XL", "Red"}));
}

TEST(ProductDraft, GenerateAddsANewValueAfterTheExistingOnes) {
    ProductDraft d = withOptions({"Size"}, {"S, M, L"}, {stored({"S"}, "TSH-S", 3), stored({"M"}, "TSH-M", 1)});
    d.variants[0].reorderPoint = 2;
    d.generateVariants();
    ASSERT_EQ(d.variants.size(), 3u);
    EXPECT_EQ(skus(d), (std::vector<QString>{"TSH-S", "TSH-M", "TSH-L"}));
    EXPECT_EQ(d.variants[0].quantityOnHand, 3);
    EXPECT_FALSE(d.variants[2].existingID.has_value());
    // Stock levels for the new row come from the first row. The quantity is not copied, or the
    // draft would claim 3 units of L that nobody counted.
    EXPECT_EQ(d.variants[2].reorderPoint, 2);
    EXPECT_EQ(d.variants[2].quantityOnHand, 0);
}

// A saved row without option values takes the first combination, so its stock and history carry on
// under S instead of being archived.
TEST(ProductDraft, GenerateGivesOptionsToASavedSingleVariant) {
    VariantDraft single = stored({}, "TEE", 6, true);
    single.reorderPoint = 3;
    single.targetStock = 10;
    ProductDraft d = withOptions({"Size"}, {"S, M"}, {single});
    d.generateVariants();
    ASSERT_EQ(d.variants.size(), 2u);
    EXPECT_EQ(d.variants[0].existingID, single.existingID);
    EXPECT_EQ(d.variants[0].sku, "TEE");   // a stored variant keeps its SKU
    EXPECT_EQ(d.variants[0].optionValues, QStringList{"S"});
    // With one variant the whole SKU is the stem, so TEE gives TEE-M.
    EXPECT_EQ(d.variants[1].sku, "TEE-M");
    EXPECT_EQ(d.variants[1].reorderPoint, 3);
    EXPECT_EQ(d.variants[1].targetStock, 10);
}

TEST(ProductDraft, RemoveOptionsKeepsAtMostOneStockedVariant) {
    // A row counts as stocked if it has units on hand or only history. With two such rows there is
    // no single one to keep, so the call returns false and leaves the draft as it was.
    const ProductDraft twoStocked = withOptions({"Size"}, {"S, M"}, {stored({"S"}, "A", 1), stored({"M"}, "B", 0, true)});
    ProductDraft d = twoStocked;
    EXPECT_FALSE(d.removeOptions());
    EXPECT_EQ(d, twoStocked);

    d = withOptions({"Size"}, {"S, M, L"}, {stored({"S"}, "A"), unsaved({"M"}, "B"), stored({"L"}, "C", 4)});
    // The ids are noted before the call because the stocked row moves from third place to the
    // front. Saved row A follows it as archived, and unsaved row B is dropped.
    const QUuid stockedID = d.variants[2].id;
    const QUuid otherID = d.variants[0].id;
    ASSERT_TRUE(d.removeOptions());
    EXPECT_TRUE(d.optionNames.isEmpty());
    EXPECT_TRUE(d.optionValueLists.isEmpty());
    ASSERT_EQ(d.variants.size(), 2u);
    EXPECT_EQ(d.variants[0].id, stockedID);
    EXPECT_TRUE(d.variants[0].optionValues.isEmpty());
    EXPECT_FALSE(d.variants[0].isArchived);
    EXPECT_EQ(d.variants[1].id, otherID);
    EXPECT_TRUE(d.variants[1].isArchived);

    // Nothing stocked: the first row stays; unsaved rows go.
    d = withOptions({"Size"}, {"S, M"}, {unsaved({"S"}, "A"), unsaved({"M"}, "B")});
    const QUuid firstID = d.variants[0].id;
    ASSERT_TRUE(d.removeOptions());
    ASSERT_EQ(d.variants.size(), 1u);
    EXPECT_EQ(d.variants[0].id, firstID);

    // Even with no rows to start from, the draft ends up with one, so it keeps the shape of a
    // product with a single variant.
    d.variants.clear();
    ASSERT_TRUE(d.removeOptions());
    EXPECT_EQ(d.variants.size(), 1u);
}
