/*
 * Works out the money of a sale: first each line's gross, discounts, net and tax, then the totals,
 * then a tax listing by label. calculate needs two passes, since a line's part of the sale
 * discount depends on what all lines are worth after their own discounts. split cuts a tax amount
 * into unrounded pieces by component rate, and breakdown merges lists of such pieces and rounds
 * once at the end. The functions share no state.
 */
#include "services/SaleCalculator.h"

#include "utilities/Formatting.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vl::SaleCalculator {

namespace {

// The larger of a typed amount and 0, where an amount that is not a number counts as 0.
double atLeastZero(double v) { return v > 0 ? v : 0; }

} // namespace

// Amounts are rounded to cents at each step, so the totals add up figures that are already
// rounded. An empty input returns a default Totals, whatever the sale discount.
Totals calculate(const std::vector<LineInput>& inputs, double saleDiscount) {
    Totals totals;
    if (inputs.empty()) return totals;

    const size_t n = inputs.size();
    totals.lines.resize(n);
    std::vector<double> afterLineDiscount(n);
    double worth = 0;
    for (size_t i = 0; i < n; ++i) {
        Line& line = totals.lines[i];
        line.gross = roundToCents(inputs[i].quantity * inputs[i].unitPrice);
        const double typed = atLeastZero(inputs[i].lineDiscount);
        // Capped at the gross, so a discount of 15 on a line of 10 takes off 10.
        line.lineDiscount = roundToCents(typed > line.gross ? line.gross : typed);
        afterLineDiscount[i] = line.gross - line.lineDiscount;
        worth += afterLineDiscount[i];
    }

    const double wanted = atLeastZero(saleDiscount);
    const double applied = roundToCents(wanted > worth ? worth : wanted);
    // When the line discounts leave nothing, there is nothing to share and the division by worth
    // must not run.
    if (worth > 0) {
        double shared = 0;
        for (size_t i = 0; i < n; ++i) {
            // Shares are proportional and rounded one by one, so they can miss the applied amount:
            // 10.00 over three lines of 10.00 gives 3.33 each, 9.99 in all, and the first line
            // then becomes 3.34.
            totals.lines[i].saleDiscountShare = roundToCents((applied * afterLineDiscount[i]) / worth);
            shared += totals.lines[i].saleDiscountShare;
        }
        // The cent lost to rounding the shares goes to the largest line, the earliest of equals.
        const double remainder = roundToCents(applied - shared);
        if (remainder != 0) {
            size_t largest = 0;
            for (size_t i = 1; i < n; ++i)
                if (afterLineDiscount[i] > afterLineDiscount[largest]) largest = i;
            Line& line = totals.lines[largest];
            line.saleDiscountShare = roundToCents(line.saleDiscountShare + remainder);
        }
    }

    double gross = 0, lineDiscounts = 0, net = 0, tax = 0;
    for (size_t i = 0; i < n; ++i) {
        Line& line = totals.lines[i];
        const double left = afterLineDiscount[i] - line.saleDiscountShare;
        line.net = roundToCents(left > 0 ? left : 0);
        // Tax is taken after both discounts; taxRate is a fraction, so 0.2 on a net of 50.00 gives
        // 10.00.
        line.tax = roundToCents(inputs[i].taxRate * line.net);
        line.total = roundToCents(line.net + line.tax);
        gross += line.gross;
        lineDiscounts += line.lineDiscount;
        net += line.net;
        tax += line.tax;
    }
    totals.subtotal = roundToCents(gross);
    totals.lineDiscountTotal = roundToCents(lineDiscounts);
    totals.saleDiscount = applied;
    totals.net = roundToCents(net);
    totals.tax = roundToCents(tax);
    totals.total = roundToCents(totals.net + totals.tax);
    return totals;
}

std::vector<TaxPiece> split(double tax, const std::vector<TaxComponent>& components) {
    double rates = 0;
    for (const TaxComponent& c : components) rates += c.rate;
    std::vector<TaxPiece> pieces;
    // Written as a negated test so that a NaN sum of rates also ends here, before the division.
    if (components.empty() || !(rates > 0)) return pieces;
    pieces.reserve(components.size());
    for (const TaxComponent& c : components)
        pieces.push_back({c.name + QStringLiteral(" (") + Currency::percentText(c.rate) + u')', (tax * c.rate) / rates});
    return pieces;
}

std::vector<TaxPiece> breakdown(const std::vector<std::vector<TaxPiece>>& parts, double total) {
    std::vector<QString> labels;
    std::vector<double> sums;
    for (const auto& part : parts)
        for (const TaxPiece& piece : part) {
            // Labels keep the order in which they first appear, and equal labels are summed before
            // any rounding.
            const auto at = std::find(labels.begin(), labels.end(), piece.label);
            if (at == labels.end()) {
                labels.push_back(piece.label);
                sums.push_back(piece.amount);
            } else {
                sums[size_t(at - labels.begin())] += piece.amount;
            }
        }
    if (labels.empty()) return {};

    const size_t n = labels.size();
    std::vector<double> cents(n), fraction(n);
    double flooredSum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double c = std::fabs(sums[i]) * 100;
        // The 1e-7 absorbs floating-point error just below a whole cent (1.005 * 100 = 100.49999...).
        cents[i] = std::floor(c + 0.0000001);
        fraction[i] = c - cents[i];
        flooredSum += cents[i];
    }
    const double shortfall = std::round(std::fabs(total) * 100) - flooredSum;
    // The finite check guards the conversion to size_t below.
    if (shortfall > 0 && std::isfinite(shortfall)) {
        std::vector<size_t> order(n);
        std::iota(order.begin(), order.end(), size_t(0));
        // The largest cut-off fractions come first, ties in label order. Sums of 0.333, 0.333 and
        // 0.334 with a total of 1.00 floor to 33 cents each, and the missing cent goes to the
        // third.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return fraction[a] > fraction[b]; });
        // Handing out one cent at a time round the order gives every label the same whole rounds and the
        // first few of the order one cent more; done in one step so a large gap costs no more than a small.
        const double rounds = std::floor(shortfall / double(n));
        const auto extra = size_t(shortfall - rounds * double(n));
        for (size_t k = 0; k < n; ++k) cents[order[k]] += rounds + (k < extra ? 1 : 0);
    }

    std::vector<TaxPiece> merged;
    merged.reserve(n);
    // Amounts are built from absolute values, so a negative tax comes back as positive pieces.
    for (size_t i = 0; i < n; ++i) merged.push_back({labels[i], cents[i] / 100});
    return merged;
}

} // namespace vl::SaleCalculator
