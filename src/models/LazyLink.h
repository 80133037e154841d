#pragma once
// A one-sided link (a movement's or a sale line's variant) read from the file before its target's
// type is in memory: kept as the target's row key until it is first followed, so reading a month of
// movements need not read the catalogue. 8 bytes, like the pointer it becomes.
#include "StoreTypes.h"

#include <cstdint>

namespace vl {

class RecordBase;

namespace detail {
// The record of `target` with row key `pk` in the store registered as `slot` (loading it, or its
// whole type, when need be); null when there is none.
RecordBase* followLink(unsigned slot, Entity target, qint64 pk);
} // namespace detail

template <class X>
class LazyLink {
public:
    LazyLink() = default;
    LazyLink(X* p) : bits_(reinterpret_cast<uintptr_t>(p)) {}   // NOLINT: a plain link converts
    // The row key `pk` of a target in the store registered as `slot`, not followed yet.
    static LazyLink pending(unsigned slot, qint64 pk) {
        LazyLink l;
        l.bits_ = (uintptr_t(pk) << 9) | (uintptr_t(slot & 0xff) << 1) | 1u;
        return l;
    }

    bool isPending() const { return bits_ & 1u; }
    qint64 pendingKey() const { return qint64(bits_ >> 9); }
    X* get() const {
        if (isPending()) {
            auto* r = static_cast<X*>(detail::followLink(unsigned(bits_ >> 1) & 0xff, X::kEntity, pendingKey()));
            // Followed once: the target stays in memory for as long as the record does.
            const_cast<LazyLink*>(this)->bits_ = reinterpret_cast<uintptr_t>(r);
        }
        return reinterpret_cast<X*>(bits_);
    }
    friend bool operator==(const LazyLink& a, const LazyLink& b) { return a.bits_ == b.bits_ || a.get() == b.get(); }

private:
    uintptr_t bits_ = 0;
};

template <class M> struct IsLazyLink : std::false_type {};
template <class X> struct IsLazyLink<LazyLink<X>> : std::true_type {};

template <class X>
X* valueOf(const LazyLink<X>& l) { return l.get(); }
template <class X>
X* linkOf(X* p) { return p; }
template <class X>
X* linkOf(const LazyLink<X>& l) { return l.get(); }

} // namespace vl
