#pragma once
// A text that many records hold alike (a product's name on each of its movements, a user's name,
// a movement's type): 8 bytes in the record, pointing at one immutable string that the record's
// store keeps for as long as it lives. Readers get the string itself, so a copy shares its buffer.
#include <QString>

#include <optional>

namespace vl {

template <class V>
class Shared {
public:
    using Value = V;
    Shared() : p_(&none()) {}
    // `p` must outlive every record and snapshot that holds it: the store's own strings, or a
    // string of static storage.
    explicit Shared(const V* p) : p_(p) {}

    const V& get() const { return *p_; }
    const V* address() const { return p_; }

    friend bool operator==(const Shared& a, const Shared& b) { return a.p_ == b.p_ || *a.p_ == *b.p_; }
    friend bool operator==(const Shared& a, const V& b) { return *a.p_ == b; }

    static const V& none() {
        static const V empty{};
        return empty;
    }

private:
    const V* p_;
};

using SharedText = Shared<QString>;
using SharedOptText = Shared<std::optional<QString>>;

// The value a record's reader hands out, whether the field holds it or a shared copy of it.
template <class V>
const V& valueOf(const V& v) { return v; }
template <class V>
const V& valueOf(const Shared<V>& v) { return v.get(); }

template <class M> struct IsShared : std::false_type {};
template <class V> struct IsShared<Shared<V>> : std::true_type {};

} // namespace vl

// A default text of a field held shared: a string of static storage, made once.
#define VL_SHARED_DEFAULT(literal) \
    ::vl::SharedText([]() -> const QString* { static const QString s = QStringLiteral(literal); return &s; }())
