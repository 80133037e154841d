#pragma once
// The reorder formula for one variant: expected demand over the supplier's lead time and the days of
// cover, plus the target stock, less what is on hand and on order, rounded up to whole packs; with the
// sum written out in words for the reorder list, the activity log and the order lines' notes.
// Pure: it reads no store, clock or settings.
#include <QString>

namespace vl {

namespace ReorderCalculator {

struct Input {
    double onHand = 0;        // may be negative
    double onOrder = 0;       // still to come on open orders
    double targetStock = 0;   // kept on top of the expected demand
    double packSize = 1;      // units per supplier pack; 0 or less counts as 1
    int leadTimeDays = 0;
    int daysOfCover = 0;
    double soldLast28 = 0;    // net units sold in the 28-day window
    double soldLast7 = 0;     // the part of soldLast28 sold in its last 7 days
    friend bool operator==(const Input&, const Input&) = default;
};

struct Result {
    double dailyRate = 0;     // unrounded
    int days = 0;             // lead time + days of cover, each at least 0
    double needed = 0;        // before rounding to packs; may be 0 or negative
    double quantity = 0;      // 0, or a whole number of packs
    QString working;          // the sum in words, one line
    friend bool operator==(const Result&, const Result&) = default;
};

Result calculate(const Input& input);
// The same figures without the working, which costs more than the sum itself: for a list that shows
// the working of only the few variants that need ordering.
Result figures(const Input& input);
// The working of figures(input), as calculate(input) gives it.
QString working(const Input& input, const Result& figures);

} // namespace ReorderCalculator

} // namespace vl
