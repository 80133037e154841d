#pragma once
// How the purchasing screens read typed figures and write dates. Typed quantities stay text until they
// are used; reading one here is the only way a screen turns it into a number.
#include <QDateTime>
#include <QString>

#include <optional>

namespace vl::PurchasingText {

// A typed quantity: spaces and tabs trimmed from both ends, every "," dropped, and the rest one plain
// decimal number with a point (sign, digits, optional exponent). Absent when nothing is left, when the
// text is no such number, and for "nan", "inf" or an exponent beyond a double's range: no non-finite
// figure ever reaches a service.
std::optional<double> quantity(const QString& text);

// Trimmed of whitespace and line breaks at both ends (what the searches compare).
QString trimmed(const QString& text);

// The user's abbreviated date ("12 Mar 2025"), and the same with the short time ("12 Mar 2025, 14:05").
QString dateText(const QDateTime& at);
QString dateTimeText(const QDateTime& at);

} // namespace vl::PurchasingText
