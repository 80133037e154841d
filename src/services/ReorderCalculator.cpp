#include "services/ReorderCalculator.h"

#include "utilities/Formatting.h"

#include <algorithm>
#include <cmath>

namespace vl {

namespace ReorderCalculator {

namespace {

// A need of exactly n packs divides to n plus a little floating-point noise; without this tolerance
// the ceiling would order a whole extra pack.
constexpr double kWholePackTolerance = 1e-9;

// The working text shows figures to cents, halves away from zero.
double shown(double x) { return std::round(x * 100) / 100; }

QString q(double x) { return Quantity::format(x); }

} // namespace

Result figures(const Input& in) {
    Result r;
    r.days = std::max(in.leadTimeDays, 0) + std::max(in.daysOfCover, 0);
    // The last 7 days lie inside the 28 too, so they weigh twice: 28 + 7 day-weights.
    r.dailyRate = (std::max(in.soldLast28, 0.0) + std::max(in.soldLast7, 0.0)) / 35;
    const double demand = r.dailyRate * double(r.days);
    r.needed = demand + in.targetStock - in.onHand - in.onOrder;
    const double pack = in.packSize > 0 ? in.packSize : 1;
    r.quantity = r.needed <= 0 ? 0 : pack * std::ceil(r.needed / pack - kWholePackTolerance);
    return r;
}

QString working(const Input& in, const Result& r) {
    const double demand = r.dailyRate * double(r.days);
    const QString rate = q(shown(r.dailyRate));
    QString w = QStringLiteral("Sold ") + q(in.soldLast28) + QStringLiteral(" in 28 days, ") + q(in.soldLast7) +
                QStringLiteral(" of them in the last 7 \u2192 ") + rate + QStringLiteral(" a day. ");
    w += rate + QStringLiteral(" \u00d7 ") + QString::number(r.days) + QStringLiteral(" days (") +
         QString::number(in.leadTimeDays) + QStringLiteral(" lead time + ") + QString::number(in.daysOfCover) +
         QStringLiteral(" cover) = ") + q(shown(demand)) + QStringLiteral(", ");
    w += QStringLiteral("+ ") + q(in.targetStock) + QStringLiteral(" target \u2212 ") + q(in.onHand) +
         QStringLiteral(" on hand \u2212 ") + q(in.onOrder) + QStringLiteral(" on order = ") + q(shown(r.needed));
    if (r.quantity > 0) {
        w += QStringLiteral(" \u2192 order ") + q(r.quantity);
        if (in.packSize > 1) w += QStringLiteral(" (packs of ") + q(in.packSize) + u')';
        w += u'.';
    } else {
        w += QStringLiteral(" \u2192 nothing to order.");
    }
    return w;
}

Result calculate(const Input& in) {
    Result r = figures(in);
    r.working = working(in, r);
    return r;
}

} // namespace ReorderCalculator

} // namespace vl
