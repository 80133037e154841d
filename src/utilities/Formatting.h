#pragma once
// The one place where amounts, quantities and rates become text and typed amounts become numbers.
// Every screen, document, export and message goes through these, so their output is a format of its own.
// None of them reads the C library's locale: QApplication sets it from the environment.
#include <QString>

#include <optional>

namespace vl {

// Rounds money for arithmetic: to cents, halves away from zero. Every step of a calculation uses this;
// it is deliberately not the display rounding of Currency::format.
double roundToCents(double amount);

namespace Currency {

// Money text such as "₵1,234.50" or "-₵3.00": always Ghanaian grouping and two decimals, whatever the
// user's locale; the minus comes from the unrounded amount, and display rounding is half to even on the
// shortest decimal form of the amount.
QString format(double amount);

// Percent text of a fraction, such as "17.5%" for 0.175: up to two decimals, no grouping, with the
// decimal mark of the user's locale (QLocale()).
QString percentText(double fraction);

} // namespace Currency

namespace Quantity {

// Quantity text: a whole number as bare digits ("12", "-3"), anything else with up to three decimals and
// no trailing zeros ("2.5", "2.346"). Product exports and activity texts quote it.
QString format(double quantity);

} // namespace Quantity

namespace Fixed {

// C's "%.2f" without the C library's locale, for number cells of the program's CSV files: the exact
// binary value rounded to two decimals (a cost of 4.125 gives "4.12", 2.675 gives "2.67" because its
// double lies just below), no grouping, "." as the decimal mark. A negative zero reads "0.00".
QString twoDecimals(double value);

} // namespace Fixed

namespace Money {

// Reads a typed amount such as "₵1,234.50", "GH₵ 20" or "GHS 1 000": currency marks, commas and spaces
// are dropped and the rest must be one C-syntax number. Absent when the text holds none, and for NaN,
// infinities and numbers beyond a double's range, which no amount can be.
std::optional<double> parse(const QString& text);

} // namespace Money

} // namespace vl
