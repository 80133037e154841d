#pragma once
// The money of a sale, worked out in one place for the sale sheet, the sales service and the receipts:
// each line's gross, its line discount, its share of the discount on the whole sale, the net before
// tax, the tax and the line total, then the sale's totals; and a line's tax spread over the taxes of
// its group and merged per tax into cents that add up to the sale's tax. Prices are before tax and tax
// is charged on the value left after both discounts. Every step rounds to cents (halves away from
// zero) in the order written here, so the same sale always gives the same cents.
#include "models/TaxComponent.h"

#include <QString>

#include <vector>

namespace vl::SaleCalculator {

// One line as the arithmetic needs it; taxRate is the line's whole tax rate as a fraction (0 untaxed).
struct LineInput {
    double quantity = 0;
    double unitPrice = 0;
    double lineDiscount = 0;
    double taxRate = 0;
    friend bool operator==(const LineInput&, const LineInput&) = default;
};

struct Line {
    double gross = 0;              // quantity x unit price
    double lineDiscount = 0;       // the line discount applied: 0 up to the gross
    double saleDiscountShare = 0;  // this line's part of the sale discount
    double net = 0;                // after both discounts, before tax
    double tax = 0;
    double total = 0;
    friend bool operator==(const Line&, const Line&) = default;
};

struct Totals {
    std::vector<Line> lines;       // one per input line, in the same order
    double subtotal = 0;
    double lineDiscountTotal = 0;
    double saleDiscount = 0;       // the sale discount applied: 0 up to the value after line discounts
    double net = 0;
    double tax = 0;
    double total = 0;
    friend bool operator==(const Totals&, const Totals&) = default;
};

// A piece of tax as shown to people: "VAT (15%)" and an amount.
struct TaxPiece {
    QString label;
    double amount = 0;
    friend bool operator==(const TaxPiece&, const TaxPiece&) = default;
};

// Discounts out of range are clamped here, not refused (refusing them is the sales checks' job).
Totals calculate(const std::vector<LineInput>& lines, double saleDiscount);

// One line's tax shared among its taxes in proportion to their rates, unrounded; nothing when there
// are no taxes or their rates add up to 0 or less.
std::vector<TaxPiece> split(double tax, const std::vector<TaxComponent>& components);

// The pieces of every line merged per label (in order of first appearance) and floored to cents; the
// cents they fall short of the tax total go one at a time to the labels that lost the most in the
// flooring. Works on magnitudes: the amounts are never negative, and cents are never taken away.
std::vector<TaxPiece> breakdown(const std::vector<std::vector<TaxPiece>>& parts, double total);

} // namespace vl::SaleCalculator
