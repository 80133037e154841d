/*
 * Checks the sale arithmetic against fixed tables of inputs and expected money, with no store or
 * fixture behind it. calculate turns lines and a sale discount into figures per line and totals,
 * split divides one line's tax among its named rates, and breakdown merges such pieces by label
 * and fits them to a given total. Amounts are compared as doubles to within a few units in the
 * last place, so a single misplaced cent fails.
 */
#include "services/SaleCalculator.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vl;
using namespace vl::SaleCalculator;

namespace {

// The columns follow the calculation: net is gross less both discounts, tax is charged on net, and
// total is net plus tax. For 3 at 10 with 2.5 off and 20% tax, a share of 2.75 leaves 24.75, taxed
// 4.95, total 29.70.
struct ExpectedLine {
    double gross, lineDiscount, share, net, tax, total;
};

struct CalcCase {
    const char* what;
    std::vector<LineInput> inputs;
    double saleDiscount;
    // A share is weighted by the line's worth after its own discount: lines worth 27.5 and 20
    // split 4.75 into 2.75 and 2. Shares are rounded to cents before the leftover is placed: 1
    // over lines of 10, 10 and 3 gives 0.43, 0.43 and 0.13, and the cent still missing makes the
    // first 0.44.
    std::vector<ExpectedLine> lines;
    double subtotal, lineDiscountTotal, appliedSaleDiscount, net, tax, total;
};

} // namespace

TEST(SaleCalculatorTest, WorksOutLinesAndTotalsToTheCent) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<CalcCase> cases = {
        {"the remainder cent of a sale discount goes to the first of equal lines",
         {{1, 10, 0, 0.219}, {1, 10, 0, 0.219}, {1, 10, 0, 0.219}},
         10,
         {{10, 0, 3.34, 6.66, 1.46, 8.12}, {10, 0, 3.33, 6.67, 1.46, 8.13}, {10, 0, 3.33, 6.67, 1.46, 8.13}},
         30, 0, 10, 20, 4.38, 24.38},
        {"the first of the two largest lines takes the cent",
         {{1, 10, 0, 0}, {1, 10, 0, 0}, {1, 3, 0, 0}},
         1,
         {{10, 0, 0.44, 9.56, 0, 9.56}, {10, 0, 0.43, 9.57, 0, 9.57}, {3, 0, 0.13, 2.87, 0, 2.87}},
         23, 0, 1, 22, 0, 22},
        {"a line discount above the line is capped at its gross",
         {{2, 5, 12, 0.15}},
         0,
         {{10, 10, 0, 0, 0, 0}},
         10, 10, 0, 0, 0, 0},
        {"a sale discount above the sale applies the sale's worth",
         {{1, 100, 0, 0}},
         150,
         {{100, 0, 100, 0, 0, 0}},
         100, 0, 100, 0, 0, 0},
        {"a negative sale discount applies nothing", {{1, 100, 0, 0}}, -5, {{100, 0, 0, 100, 0, 100}}, 100, 0, 0, 100, 0, 100},
        {"a discount that is not a number counts as 0",
         {{1, 100, nan, 0.1}},
         nan,
         {{100, 0, 0, 100, 10, 110}},
         100, 0, 0, 100, 10, 110},
        {"halves round away from zero", {{1, 0.125, 0, 0}}, 0, {{0.13, 0, 0, 0.13, 0, 0.13}}, 0.13, 0, 0, 0.13, 0, 0.13},
        // Cents are std::round(x * 100) / 100 on the doubles themselves: 2.675 * 100 comes out as exactly
        // 267.5 and rounds up, while 1.005 * 100 comes out just below 100.5 and rounds down.
        {"2.675 rounds up", {{1, 2.675, 0, 0}}, 0, {{2.68, 0, 0, 2.68, 0, 2.68}}, 2.68, 0, 0, 2.68, 0, 2.68},
        {"1.005 rounds down", {{1, 1.005, 0, 0}}, 0, {{1, 0, 0, 1, 0, 1}}, 1, 0, 0, 1, 0, 1},
        {"a negative line nets to zero while its gross and discount count",
         {{-2, 5, 0, 0.15}, {1, 4, 0, 0.15}},
         0,
         {{-10, -10, 0, 0, 0, 0}, {4, 0, 0, 4, 0.6, 4.6}},
         -6, -10, 0, 4, 0.6, 4.6},
        {"tax is charged after both discounts",
         {{3, 10, 2.5, 0.2}, {1, 20, 0, 0.2}},
         4.75,
         {{30, 2.5, 2.75, 24.75, 4.95, 29.7}, {20, 0, 2, 18, 3.6, 21.6}},
         50, 2.5, 4.75, 42.75, 8.55, 51.3},
        {"no lines give zeros, the sale discount included", {}, 7, {}, 0, 0, 0, 0, 0, 0},
    };

    for (const CalcCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Totals t = calculate(c.inputs, c.saleDiscount);
        // A wrong count ends the test here, because the loop below indexes both vectors with the
        // same i.
        ASSERT_EQ(t.lines.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_DOUBLE_EQ(t.lines[i].gross, c.lines[i].gross);
            EXPECT_DOUBLE_EQ(t.lines[i].lineDiscount, c.lines[i].lineDiscount);
            EXPECT_DOUBLE_EQ(t.lines[i].saleDiscountShare, c.lines[i].share);
            EXPECT_DOUBLE_EQ(t.lines[i].net, c.lines[i].net);
            EXPECT_DOUBLE_EQ(t.lines[i].tax, c.lines[i].tax);
            EXPECT_DOUBLE_EQ(t.lines[i].total, c.lines[i].total);
        }
        EXPECT_DOUBLE_EQ(t.subtotal, c.subtotal);
        EXPECT_DOUBLE_EQ(t.lineDiscountTotal, c.lineDiscountTotal);
        // This is the discount actually applied, which can differ from the one passed in: 150 off
        // a sale worth 100 comes back as 100, and -5 as 0.
        EXPECT_DOUBLE_EQ(t.saleDiscount, c.appliedSaleDiscount);
        EXPECT_DOUBLE_EQ(t.net, c.net);
        EXPECT_DOUBLE_EQ(t.tax, c.tax);
        EXPECT_DOUBLE_EQ(t.total, c.total);
    }
}

TEST(SaleCalculatorTest, SplitsALinesTaxByRate) {
    const std::vector<TaxComponent> ghana = {{"VAT", 0.15}, {"NHIL", 0.025}, {"GETFund", 0.025}};
    // Each piece is that tax's part of the combined rate: 20 * 0.15 / 0.2 is 15, and 20 * 0.025 /
    // 0.2 is 2.5.
    const std::vector<TaxPiece> pieces = split(20, ghana);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].label, "VAT (15%)");
    EXPECT_EQ(pieces[1].label, "NHIL (2.5%)");
    EXPECT_EQ(pieces[2].label, "GETFund (2.5%)");
    EXPECT_DOUBLE_EQ(pieces[0].amount, 15);
    EXPECT_DOUBLE_EQ(pieces[1].amount, 2.5);
    EXPECT_DOUBLE_EQ(pieces[2].amount, 2.5);

    EXPECT_TRUE(split(5, {}).empty());
    EXPECT_TRUE(split(5, {{"Nil", 0}, {"Nil too", 0}}).empty());
    // The two rates cancel to a sum of 0, which leaves nothing to divide by, so there are no
    // pieces even though the tax is 5.
    EXPECT_TRUE(split(5, {{"Credit", -0.1}, {"VAT", 0.1}}).empty());
}

TEST(SaleCalculatorTest, BreakdownHandsOutTheMissingCents) {
    struct Case {
        const char* what;
        std::vector<std::vector<TaxPiece>> parts;
        double total;
        std::vector<TaxPiece> expected;
    };
    // Merged amounts are floored to cents, then the cents missing from the total go out one at a
    // time, largest lost fraction first. With 0.004 and 0.002 against 0.05 both floor to 0, and
    // five cents go A, B, A, B, A.
    const std::vector<Case> cases = {
        {"two labels of 1.005 and a total of 2.01", {{{"A", 1.005}}, {{"B", 1.005}}}, 2.01, {{"A", 1.01}, {"B", 1.00}}},
        {"labels merge in order of first appearance",
         {{{"VAT (15%)", 1.5}, {"NHIL (2.5%)", 0.25}}, {{"VAT (15%)", 0.75}, {"NHIL (2.5%)", 0.125}}},
         2.63,
         {{"VAT (15%)", 2.25}, {"NHIL (2.5%)", 0.38}}},
        {"the largest lost fraction gets the cent", {{{"A", 0.101}, {"B", 0.109}}}, 0.21, {{"A", 0.10}, {"B", 0.11}}},
        {"a total below the floored pieces takes nothing away", {{{"A", 1.2}, {"B", 1.3}}}, 1, {{"A", 1.2}, {"B", 1.3}}},
        {"a large gap goes round the labels", {{{"A", 0.004}, {"B", 0.002}}}, 0.05, {{"A", 0.03}, {"B", 0.02}}},
        {"magnitudes only", {{{"A", -1.5}}}, -1.5, {{"A", 1.5}}},
        {"no pieces", {{}, {}}, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TaxPiece> got = breakdown(c.parts, c.total);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // Comparing by position also pins the order of the labels.
            EXPECT_EQ(got[i].label, c.expected[i].label);
            EXPECT_DOUBLE_EQ(got[i].amount, c.expected[i].amount);
        }
    }
}
