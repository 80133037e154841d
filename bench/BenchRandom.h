#pragma once
// A seeded random source that gives the same sequence on every machine and compiler: xoshiro256**
// seeded through splitmix64, with its own bounded, real and weighted draws (the standard library's
// distributions differ between implementations, which would make the generated store differ too).
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace vlbench {

class Rng {
public:
    // `stream` separates independent sequences of one seed, so that changing how one part of the
    // shop is drawn does not shift every other part.
    explicit Rng(uint64_t seed, uint64_t stream = 0) {
        uint64_t x = seed ^ (stream * 0x9E3779B97F4A7C15ull);
        for (uint64_t& s : s_) s = splitmix(x);
    }

    uint64_t next() {
        const uint64_t result = rotl(s_[1] * 5, 7) * 9;
        const uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }

    // Uniform in [0, n), without modulo bias (Lemire's multiply-and-reject).
    uint64_t below(uint64_t n) {
        if (n <= 1) return 0;
        __uint128_t m = static_cast<__uint128_t>(next()) * n;
        uint64_t low = static_cast<uint64_t>(m);
        if (low < n) {
            const uint64_t threshold = (0 - n) % n;
            while (low < threshold) {
                m = static_cast<__uint128_t>(next()) * n;
                low = static_cast<uint64_t>(m);
            }
        }
        return static_cast<uint64_t>(m >> 64);
    }
    // Uniform whole number in [lo, hi], both included.
    int between(int lo, int hi) { return lo + int(below(uint64_t(hi - lo) + 1)); }
    // Uniform in [0, 1) with 53 random bits.
    double real() { return double(next() >> 11) * 0x1.0p-53; }
    double range(double lo, double hi) { return lo + (hi - lo) * real(); }
    bool chance(double p) { return real() < p; }

    template <class C>
    const auto& pick(const C& items) { return items[size_t(below(uint64_t(std::size(items))))]; }

    // The index of one of the weights, each as likely as its share of their sum.
    size_t weighted(std::initializer_list<double> weights) {
        double sum = 0;
        for (double w : weights) sum += w;
        double u = real() * sum;
        size_t i = 0;
        for (double w : weights) {
            if (u < w) return i;
            u -= w;
            ++i;
        }
        return weights.size() - 1;
    }

    // A version 4 UUID made of this sequence's bits.
    QUuid uuid() {
        const uint64_t a = next(), b = next();
        return QUuid(uint(a >> 32), ushort(a >> 16), ushort((a & 0x0FFF) | 0x4000),
                     uchar(((b >> 56) & 0x3F) | 0x80), uchar(b >> 48), uchar(b >> 40), uchar(b >> 32),
                     uchar(b >> 24), uchar(b >> 16), uchar(b >> 8), uchar(b));
    }

private:
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    static uint64_t splitmix(uint64_t& x) {
        uint64_t z = (x += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint64_t s_[4];
};

// Picks an index by weight among the first n entries of a growing list of weights, in O(log n):
// the list only grows at its end (products and customers arrive over time), so a running sum serves.
class PrefixPicker {
public:
    void add(double weight) { cum_.push_back((cum_.empty() ? 0.0 : cum_.back()) + weight); }
    size_t size() const { return cum_.size(); }
    double total(size_t n) const { return n == 0 ? 0.0 : cum_[n - 1]; }
    double weight(size_t i) const { return cum_[i] - (i == 0 ? 0.0 : cum_[i - 1]); }
    // An index below n; n must be at least 1.
    size_t pick(Rng& rng, size_t n) const {
        const double u = rng.real() * cum_[n - 1];
        const auto it = std::upper_bound(cum_.begin(), cum_.begin() + std::ptrdiff_t(n), u);
        return std::min(size_t(it - cum_.begin()), n - 1);
    }

private:
    std::vector<double> cum_;
};

// Splits a whole total over slots in proportion to their weights, exactly (the parts add up to the
// total), by rounding the running sum rather than each part.
inline std::vector<int> apportion(long long total, const std::vector<double>& weights) {
    std::vector<int> out(weights.size(), 0);
    double sum = 0;
    for (double w : weights) sum += w;
    if (sum <= 0 || total <= 0) return out;
    double running = 0;
    long long given = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
        running += weights[i];
        const long long upTo = i + 1 == weights.size() ? total : std::llround(double(total) * running / sum);
        out[i] = int(std::max(0LL, upTo - given));
        given += out[i];
    }
    return out;
}

} // namespace vlbench
