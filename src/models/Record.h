#pragma once
// The common shape of every stored record: identity, state, and change tracking with a snapshot
// of the saved values taken on the first change after a save, so a roll back can restore both
// ends of every link.
#include "LazyLink.h"
#include "SharedText.h"
#include "StoreTypes.h"

#include <QStringList>

#include <cmath>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace vl {

class Store;
struct StoreAccess;

// Records live in blocks of this size, aligned to it, each beginning with its store: a record finds
// its store from its own address instead of holding a pointer to it.
inline constexpr uintptr_t kRecordBlockBytes = uintptr_t(1) << 20;

class RecordBase {
public:
    RecordBase(const RecordBase&) = delete;
    RecordBase& operator=(const RecordBase&) = delete;

    Store* store() const {
        return *reinterpret_cast<Store* const*>(reinterpret_cast<uintptr_t>(this) & ~(kRecordBlockBytes - 1));
    }
    Entity entity() const { return entity_; }
    qint64 pk() const { return pk_; }
    PersistentId persistentId() const { return {entity_, pk_}; }
    State state() const { return state_; }
    // What fetch, count and live queries see.
    bool isLive() const { return state_ == State::Pending || state_ == State::Stored; }
    // Whether the record holds a copy of its saved state (changed since the last save).
    bool hasSnapshot() const;

protected:
    RecordBase(Store* store, Entity entity) : entity_(entity) { Q_ASSERT(this->store() == store); (void)store; }
    ~RecordBase() = default;

    // Throws when the record can no longer be written (deleted, gone or discarded).
    void checkWritable() const;
    // Registers a change of this record with its store (touched set, generations, change signal).
    void noteChanged();
    void noteIdChanged();
    // Lets the store keep its look-up indexes on a field in step with a write.
    void noteFieldSet(size_t offset);
    void setToOne(int field, RecordBase* target);
    void ensureLoaded(Entity e) const;
    // Brings every member of the to-many list `field` into memory, so the list is complete.
    void ensureMembers(int field) const;
    static void checkFinite(double v);
    // A copy of a text that the store keeps, for a field that holds it shared.
    const QString* keepText(const QString& v) const;
    const std::optional<QString>* keepText(const std::optional<QString>& v) const;

    template <class P>
    static P* live(P* p) { return p && p->isLive() ? p : nullptr; }

private:
    friend class Store;
    friend struct StoreAccess;
    // Row keys never pass 2^31 - 1 (the store refuses a file holding one), so 32 bits keep the
    // common part of every record at 16 bytes.
    qint32 pk_ = 0;
    Entity entity_;
    State state_ = State::New;
    bool touched_ = false;
    // One bit per to-many list (in field order): set once every member the file holds is in memory.
    uint8_t listsComplete_ = 0;
    // The last fetch or list read that brought this record among others (0: none), so reading a
    // list of one of them can complete the same list of the others in the same query.
    uint32_t cohort_ = 0;
};

// T is the record class, FieldsT its stored fields (declared before T, so T may be incomplete here).
template <class T, class FieldsT>
class Record : public RecordBase {
protected:
    explicit Record(Store* store, Entity e) : RecordBase(store, e) {}

    using FieldsOf = FieldsT;

    // The store takes the snapshot of a stored record on its first change.
    void beginChange() {
        checkWritable();
        noteChanged();
    }

    template <class M, class V>
    void setField(M FieldsOf::*member, const V& value) {
        if constexpr (IsShared<M>::value) {
            const typename M::Value& v = value;
            checkWritable();
            if (f_.*member == v) return;
            beginChange();
            f_.*member = M(keepText(v));
            return;
        } else {
            setPlainField(member, value);
        }
    }

    template <class M, class V>
    void setPlainField(M FieldsOf::*member, const V& value) {
        const M& v = value;
        if constexpr (std::is_same_v<M, double>) checkFinite(v);
        if constexpr (std::is_same_v<M, std::optional<double>>) { if (v) checkFinite(*v); }
        if constexpr (std::is_same_v<M, Instant>) checkFinite(v.secs);
        if constexpr (std::is_same_v<M, std::optional<Instant>>) { if (v) checkFinite(v->secs); }
        // Even an equal value is refused on a deleted record: the caller's write went nowhere.
        checkWritable();
        if (f_.*member == v) return;
        beginChange();
        // A new record joins the id index when it is inserted, with whatever id it has then.
        if constexpr (std::is_same_v<M, QUuid>) { if (state() != State::New) noteIdChanged(); }
        f_.*member = v;
        if constexpr (std::is_same_v<M, std::optional<QUuid>> || std::is_same_v<M, Instant>)
            noteFieldSet(size_t(reinterpret_cast<const char*>(&(f_.*member)) - reinterpret_cast<const char*>(&f_)));
    }

    template <class M>
    void setDate(M FieldsOf::*member, const QDateTime& value) {
        setField(member, Instant::from(value));
    }
    void setOptDate(std::optional<Instant> FieldsOf::*member, const std::optional<QDateTime>& value) {
        setField(member, value ? std::optional<Instant>(Instant::from(*value)) : std::nullopt);
    }
    static std::optional<QDateTime> optDate(const std::optional<Instant>& i) {
        return i ? std::optional<QDateTime>(i->toDateTime()) : std::nullopt;
    }
    template <class P>
    std::vector<P*> liveList(int field, const std::vector<P*>& v) const {
        ensureMembers(field);
        return v;
    }

    FieldsOf f_;

private:
    friend class Store;
    friend struct StoreAccess;
    template <class>
    friend class EntityTable;
    template <class, class>
    friend class MemberOps;
};

} // namespace vl

// Accessor helpers for the record classes. Each names the Fields member and its setter.
#define VL_RECORD(Type)                                                         \
public:                                                                         \
    static constexpr ::vl::Entity kEntity = ::vl::Entity::Type;                 \
    explicit Type(::vl::Store* store) : ::vl::Record<Type, Type##Fields>(store, kEntity) {}

#define VL_VALUE(ValueType, name, Setter)                                        \
    const ValueType& name() const { return ::vl::valueOf(f_.name); }             \
    void Setter(const ValueType& v) { setField(&Fields::name, v); }

#define VL_DATE(name, Setter)                                                   \
    QDateTime name() const { return f_.name.toDateTime(); }                      \
    ::vl::Instant name##Instant() const { return f_.name; }                      \
    void Setter(const QDateTime& v) { setDate(&Fields::name, v); }               \
    void Setter(::vl::Instant v) { setField(&Fields::name, v); }

#define VL_OPT_DATE(name, Setter)                                               \
    std::optional<QDateTime> name() const { return optDate(f_.name); }           \
    std::optional<::vl::Instant> name##Instant() const { return f_.name; }       \
    void Setter(const std::optional<QDateTime>& v) { setOptDate(&Fields::name, v); }

// Link accessors are templates so that the linked type may still be incomplete where they are declared.
#define VL_TO_ONE(Target, name, Setter)                                         \
    template <class X = Target>                                                 \
    X* name() const { return live<X>(::vl::linkOf(f_.name)); }                                \
    template <class X = Target>                                                 \
    void Setter(X* v) { setToOne(static_cast<int>(F::name), static_cast<::vl::RecordBase*>(v)); } \
    void Setter(std::nullptr_t) { setToOne(static_cast<int>(F::name), nullptr); }

#define VL_TO_MANY(Target, name)                                                \
    template <class X = Target>                                                 \
    std::vector<X*> name() const { return liveList<X>(static_cast<int>(F::name), f_.name); }
