#pragma once
// A moment in time as the store keeps it: seconds since 1970-01-01 UTC as a double.
// Comparing and sorting instants is a plain double comparison, which keeps scans over a million
// movements cheap; QDateTime (local time) is made only when a value is read for people.
#include <QDateTime>
#include <chrono>
#include <cmath>
#include <compare>

namespace vl {

struct Instant {
    double secs = 0;

    static Instant now() {
        using namespace std::chrono;
        const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
        return Instant{double(us) / 1e6};
    }
    static Instant from(const QDateTime& dt) { return Instant{double(dt.toMSecsSinceEpoch()) / 1000.0}; }
    QDateTime toDateTime() const {
        return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(secs * 1000.0)));
    }
    friend auto operator<=>(Instant, Instant) = default;
    friend bool operator==(Instant, Instant) = default;
};

} // namespace vl
