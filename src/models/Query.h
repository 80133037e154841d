#pragma once
// The filter and sort vocabulary of fetch and count: a field compared with a constant
// (= ≠ > ≥ < ≤, text starts-with), a link whose record matches a filter of its own type, terms
// joined by "and", and sort keys of a field and a direction.
// Declarative on purpose, so a large type can be answered by SQL later without changing callers.
#include "StoreTypes.h"

#include <QDateTime>
#include <memory>
#include <vector>

namespace vl {

// Through: the to-one link `field` leads to a live record matching `through`.
enum class FilterOp : uint8_t { Eq, Ne, Gt, Ge, StartsWith, Lt, Le, Through };

struct FilterTerm {
    FilterTerm() = default;
    FilterTerm(int f, FilterOp o, Value v, std::shared_ptr<const std::vector<FilterTerm>> owner = {})
        : field(f), op(o), value(std::move(v)), through(std::move(owner)) {}
    int field = 0;
    FilterOp op = FilterOp::Eq;
    Value value;
    std::shared_ptr<const std::vector<FilterTerm>> through;   // the linked record's filter
};

inline Value toValue(std::monostate) { return std::monostate{}; }
inline Value toValue(std::nullopt_t) { return std::monostate{}; }
inline Value toValue(std::nullptr_t) { return static_cast<const RecordBase*>(nullptr); }
inline Value toValue(const QString& s) { return s; }
inline Value toValue(const char* s) { return QString::fromUtf8(s); }
inline Value toValue(const char16_t* s) { return QString::fromUtf16(s); }
inline Value toValue(int v) { return qint64(v); }
inline Value toValue(qint64 v) { return v; }
inline Value toValue(double v) { return v; }
inline Value toValue(bool v) { return v; }
inline Value toValue(Instant v) { return v; }
inline Value toValue(const QDateTime& v) { return Instant::from(v); }
inline Value toValue(const QUuid& v) { return v; }
template <class R, std::enable_if_t<std::is_base_of_v<RecordBase, R>, int> = 0>
Value toValue(const R* r) { return static_cast<const RecordBase*>(r); }
template <class X>
Value toValue(const std::optional<X>& v) { return v ? toValue(*v) : Value(std::monostate{}); }

template <class T>
class Filter {
public:
    using F = typename T::F;
    Filter() = default;   // matches every record

    template <class V> static Filter eq(F f, const V& v) { return Filter(f, FilterOp::Eq, toValue(v)); }
    template <class V> static Filter ne(F f, const V& v) { return Filter(f, FilterOp::Ne, toValue(v)); }
    template <class V> static Filter gt(F f, const V& v) { return Filter(f, FilterOp::Gt, toValue(v)); }
    template <class V> static Filter ge(F f, const V& v) { return Filter(f, FilterOp::Ge, toValue(v)); }
    template <class V> static Filter lt(F f, const V& v) { return Filter(f, FilterOp::Lt, toValue(v)); }
    template <class V> static Filter le(F f, const V& v) { return Filter(f, FilterOp::Le, toValue(v)); }
    static Filter startsWith(F f, const QString& prefix) { return Filter(f, FilterOp::StartsWith, prefix); }
    // The record the to-one link leads to is live and matches `owner` (sale lines whose sale's date
    // falls in a window). Records linked to nothing never match.
    template <class O>
    static Filter through(F link, const Filter<O>& owner) {
        Filter f(link, FilterOp::Through, std::monostate{});
        f.terms_.back().through = std::make_shared<const std::vector<FilterTerm>>(owner.terms());
        return f;
    }

    friend Filter operator&&(Filter a, const Filter& b) {
        a.terms_.insert(a.terms_.end(), b.terms_.begin(), b.terms_.end());
        return a;
    }
    const std::vector<FilterTerm>& terms() const { return terms_; }
    bool empty() const { return terms_.empty(); }

private:
    Filter(F f, FilterOp op, Value v) { terms_.push_back({static_cast<int>(f), op, std::move(v)}); }
    std::vector<FilterTerm> terms_;
};

struct SortTerm {
    int field = 0;
    bool descending = false;
    bool localized = false;   // text by the user's collation
};

template <class T>
struct SortKey {
    typename T::F field;
    bool descending = false;
    bool localized = false;
    SortTerm term() const { return {static_cast<int>(field), descending, localized}; }
};

template <class T> SortKey<T> ascending(typename T::F f) { return {f, false, false}; }
template <class T> SortKey<T> descending(typename T::F f) { return {f, true, false}; }
template <class T> SortKey<T> localized(typename T::F f, bool desc = false) { return {f, desc, true}; }

} // namespace vl
