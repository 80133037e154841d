/*
 * Runs a table of stock and sales figures through the reorder calculation and compares each number
 * and the written sum with what is expected. The figures follow one path: sales give a daily rate,
 * the rate times the days gives the demand, target and stock turn that into a need, and the need
 * is rounded up to packs. Each case is also calculated in two steps, figures first and text
 * afterwards, which must give the same result as doing both at once.
 */
#include "services/ReorderCalculator.h"

#include <gtest/gtest.h>

using namespace vl;
using ReorderCalculator::Input;

TEST(ReorderCalculatorTest, WorksOutTheQuantityAndWritesTheSumOut) {
    // onHand, onOrder, target, pack, lead, cover, sold28, sold7
    struct Case {
        const char* what;
        Input in;
        // Sales of the last 7 days count twice, over 35 days: (20 + 8) / 35 = 0.8.
        double dailyRate;
        // Lead time plus cover, with a negative lead time taken as 0: -3 and 14 give 14.
        int days;
        // Rate × days + target − on hand − on order, which may be negative: 0.8 × 21 + 5 − 3 − 0 =
        // 18.8.
        double needed;
        // The need rounded up to whole packs, and 0 when nothing is needed: 18.8 in packs of 6
        // gives 24, 2.3 in packs of 0.5 gives 2.5. A pack size of 0 rounds to single units.
        double quantity;
        // UTF-8 bytes, hence fromUtf8 in the comparison below.
        const char* working;
    };
    const Case cases[] = {
        {"the worked example", {3, 0, 5, 6, 7, 14, 20, 8}, 0.8, 21, 18.8, 24,
         "Sold 20 in 28 days, 8 of them in the last 7 \u2192 0.8 a day. 0.8 \u00d7 21 days (7 lead time + 14 cover) = "
         "16.8, + 5 target \u2212 3 on hand \u2212 0 on order = 18.8 \u2192 order 24 (packs of 6)."},
        {"nothing to order", {5, 0, 0, 1, 7, 14, 0, 0}, 0, 21, -5, 0,
         "Sold 0 in 28 days, 0 of them in the last 7 \u2192 0 a day. 0 \u00d7 21 days (7 lead time + 14 cover) = 0, "
         "+ 0 target \u2212 5 on hand \u2212 0 on order = -5 \u2192 nothing to order."},
        {"a need of whole packs orders exactly those packs", {0, 0, 0, 6, 7, 5, 35, 0}, 1, 12, 12, 12,
         "Sold 35 in 28 days, 0 of them in the last 7 \u2192 1 a day. 1 \u00d7 12 days (7 lead time + 5 cover) = 12, "
         "+ 0 target \u2212 0 on hand \u2212 0 on order = 12 \u2192 order 12 (packs of 6)."},
        {"floating-point noise above a whole need orders no extra pack", {0, 0, 0, 1, 7, 14, 45, 0}, 45.0 / 35, 21,
         45.0 / 35 * 21, 27,
         "Sold 45 in 28 days, 0 of them in the last 7 \u2192 1.29 a day. 1.29 \u00d7 21 days (7 lead time + 14 cover) "
         "= 27, + 0 target \u2212 0 on hand \u2212 0 on order = 27 \u2192 order 27."},
        {"just over whole packs takes another pack", {0, 0, 0.01, 6, 7, 5, 35, 0}, 1, 12, 12.01, 18,
         "Sold 35 in 28 days, 0 of them in the last 7 \u2192 1 a day. 1 \u00d7 12 days (7 lead time + 5 cover) = 12, "
         "+ 0.01 target \u2212 0 on hand \u2212 0 on order = 12.01 \u2192 order 18 (packs of 6)."},
        {"a need of exactly nothing", {4, 1, 5, 1, 0, 0, 0, 0}, 0, 0, 0, 0,
         "Sold 0 in 28 days, 0 of them in the last 7 \u2192 0 a day. 0 \u00d7 0 days (0 lead time + 0 cover) = 0, "
         "+ 5 target \u2212 4 on hand \u2212 1 on order = 0 \u2192 nothing to order."},
        {"a negative lead time counts as none but is shown", {0, 0, 2.3, 1, -3, 14, 0, 0}, 0, 14, 2.3, 3,
         "Sold 0 in 28 days, 0 of them in the last 7 \u2192 0 a day. 0 \u00d7 14 days (-3 lead time + 14 cover) = 0, "
         "+ 2.3 target \u2212 0 on hand \u2212 0 on order = 2.3 \u2192 order 3."},
        {"no pack size rounds to units", {0, 0, 2.3, 0, 0, 0, 0, 0}, 0, 0, 2.3, 3,
         "Sold 0 in 28 days, 0 of them in the last 7 \u2192 0 a day. 0 \u00d7 0 days (0 lead time + 0 cover) = 0, "
         "+ 2.3 target \u2212 0 on hand \u2212 0 on order = 2.3 \u2192 order 3."},
        {"a fractional pack rounds to its multiples without a note", {0, 0, 2.3, 0.5, 0, 0, 0, 0}, 0, 0, 2.3, 2.5,
         "Sold 0 in 28 days, 0 of them in the last 7 \u2192 0 a day. 0 \u00d7 0 days (0 lead time + 0 cover) = 0, "
         "+ 2.3 target \u2212 0 on hand \u2212 0 on order = 2.3 \u2192 order 2.5."},
        {"negative stock adds to the need", {-4, 0, 0, 1, 7, 0, 0, 0}, 0, 7, 4, 4,
         "Sold 0 in 28 days, 0 of them in the last 7 \u2192 0 a day. 0 \u00d7 7 days (7 lead time + 0 cover) = 0, "
         "+ 0 target \u2212 -4 on hand \u2212 0 on order = 4 \u2192 order 4."},
        {"negative sales count as none but are shown", {0, 0, 0, 1, 7, 0, -6, -2}, 0, 7, 0, 0,
         "Sold -6 in 28 days, -2 of them in the last 7 \u2192 0 a day. 0 \u00d7 7 days (7 lead time + 0 cover) = 0, "
         "+ 0 target \u2212 0 on hand \u2212 0 on order = 0 \u2192 nothing to order."},
        {"the rate is shown to cents, the demand from the unrounded rate", {0, 0, 0, 1, 7, 14, 10, 3}, 13.0 / 35, 21,
         13.0 * 21 / 35, 8,
         "Sold 10 in 28 days, 3 of them in the last 7 \u2192 0.37 a day. 0.37 \u00d7 21 days (7 lead time + 14 cover) "
         "= 7.8, + 0 target \u2212 0 on hand \u2212 0 on order = 7.8 \u2192 order 8."},
    };
    for (const Case& c : cases) {
        const ReorderCalculator::Result r = ReorderCalculator::calculate(c.in);
        EXPECT_DOUBLE_EQ(r.dailyRate, c.dailyRate) << c.what;
        EXPECT_EQ(r.days, c.days) << c.what;
        // Sums such as 16.8 + 5 − 3 carry binary rounding errors, so the need is compared within a
        // tolerance. The quantity is compared exactly, because rounding to packs has to absorb
        // that noise.
        EXPECT_NEAR(r.needed, c.needed, 1e-12) << c.what;
        EXPECT_EQ(r.quantity, c.quantity) << c.what;
        EXPECT_EQ(r.working, QString::fromUtf8(c.working)) << c.what;
        EXPECT_EQ(ReorderCalculator::calculate(c.in), r) << c.what << ": same input, same result";

        // The figures alone, and the working written from them later, are what calculate gives.
        ReorderCalculator::Result alone = ReorderCalculator::figures(c.in);
        // figures leaves the text empty; working fills it in from the same input and the finished
        // numbers.
        EXPECT_TRUE(alone.working.isEmpty()) << c.what;
        alone.working = ReorderCalculator::working(c.in, alone);
        EXPECT_EQ(alone, r) << c.what;
    }
}
