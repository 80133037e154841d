#pragma once
#ifndef VL_STORE_INTERIOR
#error "The schema's field operations are private to src/models: use models/Store.h"
#endif
// The description of every record type: its table, its columns in field order, and typed
// operations on each field that the store uses to load, write, compare, sort and link records
// without knowing the record's C++ type.
#include "Record.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace vl {

enum class FieldKind : uint8_t { Uuid, OptUuid, Text, OptText, Int, Number, OptNumber, Flag, Date, OptDate, TextList, ToOne, ToMany };
enum class DeleteRule : uint8_t { None, Nullify, Cascade };

// Result of comparing a field with a constant; Unordered when one side is absent and the other is not.
enum class Cmp : int8_t { Less = -1, Equal = 0, Greater = 1, Unordered = 2 };

class Store;

// One column of a row as the file holds it: a number, or the bytes of a text or blob, and whether
// it is NULL (asked only of optional columns and links). A row read into cells can be made into a
// record later, on the thread that owns the records.
struct Cell {
    union {
        qint64 i;
        double d;
        const char* p;
    };
    int32_t n = 0;
    bool null = false;
    bool hashed = false;   // `hash` holds the text's hash for the column's pool
    uint32_t hash = 0;
    // A reader's number for the text, the same for the same bytes wherever they come in the
    // reader's stretch of one column (0: none), so the text is matched to its pooled string once.
    uint32_t ref = 0;
    Cell() : i(0) {}
};

// The cell of column `col` of the statement's current row, read as a field of `kind` is read.
Cell cellOf(sqlite3_stmt* st, int col, FieldKind kind);

// Resolves row keys of link columns while a type loads, and interns repeated texts.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    virtual RecordBase* resolve(Entity target, qint64 pk) = 0;
    // A one-sided link: the target when it is in memory (or its type is, and it is not there),
    // else its row key for later.
    template <class X>
    LazyLink<X> lazyLink(qint64 pk) {
        if (RecordBase* r = known(X::kEntity, pk)) return LazyLink<X>(static_cast<X*>(r));
        if (lazySlot() == 0 || typeInMemory(X::kEntity)) return LazyLink<X>();
        return LazyLink<X>::pending(lazySlot(), pk);
    }
    virtual RecordBase* known(Entity target, qint64 pk) = 0;
    virtual bool typeInMemory(Entity target) = 0;
    virtual unsigned lazySlot() = 0;   // 0: follow every link at once
    // Texts of one column that repeat share one string; `col` keeps each column's texts apart.
    virtual QString intern(int col, const Cell& c) = 0;
    virtual QString intern(int col, const char* utf8, int bytes) = 0;
    // The store's string for the text of column `col`'s cell (its bytes null for none), for a
    // field that holds it shared (the optional one is asked only when the column is not NULL).
    virtual const QString* sharedText(int col, const Cell& c) = 0;
    virtual const std::optional<QString>* sharedOptText(int col, const Cell& c) = 0;
    // The strings already found for one reader's numbered texts, per column (see Cell::ref), for
    // the cells that follow; null for cells read without numbers.
    using TextRefs = std::vector<std::vector<const void*>>;
    virtual void useTextRefs(TextRefs* refs) = 0;
};

class FieldOps {
public:
    virtual ~FieldOps() = default;
    virtual int bind(sqlite3_stmt* st, int col, const void* fields) const = 0;   // SQLite's result
    // Sets the field from column `col`'s cell (read by cellOf with this field's kind).
    virtual void read(const Cell& cell, int col, void* fields, LoadContext& ctx) const = 0;
    virtual bool equal(const void* a, const void* b) const = 0;
    virtual Cmp compare(const void* fields, const Value& c) const = 0;
    virtual bool startsWith(const void* fields, const QString& prefix) const = 0;
    virtual int compareFields(const void* a, const void* b) const = 0;   // absent sorts first
    virtual QString text(const void* fields) const = 0;                  // for localized sorting
    virtual void setDefault(void* fields) const = 0;                     // fresh id, current time
    virtual QUuid uuid(const void* fields) const = 0;                    // UUID fields only (absent: null)
    virtual double number(const void* fields) const = 0;                 // numbers and dates (absent: NaN)
    virtual size_t offset() const = 0;                                   // of the member within Fields
    // Links.
    virtual RecordBase* one(const void* fields) const = 0;
    virtual void setOne(void* fields, RecordBase* r) const = 0;
    virtual std::vector<RecordBase*> many(const void* fields) const = 0;
    virtual void manyAdd(void* fields, RecordBase* r) const = 0;
    // Adds a record that cannot be in the list yet (one just read from the file).
    virtual void manyAppend(void* fields, RecordBase* r) const = 0;
    virtual bool manyRemove(void* fields, RecordBase* r) const = 0;
    virtual void manyAssign(void* fields, const std::vector<RecordBase*>& rs) const = 0;
};

struct FieldDesc {
    const char* name = "";
    FieldKind kind = FieldKind::Text;
    Entity target = Entity::AppSettings;   // links only
    DeleteRule rule = DeleteRule::None;    // declared links only
    const char* inverseName = nullptr;      // as declared
    int inverse = -1;                       // field index on the target, filled in by the schema
    bool declared = false;                  // this side declares the relationship
    bool lazy = false;                      // a one-sided link kept as a row key until followed
    const FieldOps* ops = nullptr;
    bool isLink() const { return kind == FieldKind::ToOne || kind == FieldKind::ToMany; }
    bool isColumn() const { return kind != FieldKind::ToMany; }
};

struct EntitySchema {
    Entity entity{};
    const char* name = "";
    std::vector<FieldDesc> fields;
    std::vector<std::unique_ptr<FieldOps>> owned;
    int idField = -1;
    int fieldIndex(const char* n) const;
    int fieldAtOffset(size_t offset) const;
};

// The nineteen record types in schema order, with their links paired up.
const std::vector<const EntitySchema*>& schemaModels();
const EntitySchema& schemaOf(Entity e);
// The SQL that creates a store file, in order.
const std::vector<std::string>& schemaDDL();
// An SQL index of the file: its type, its columns by field number (the first is the one it looks
// up), its name and DDL.
struct IndexDDL {
    Entity entity{};
    std::vector<int> columns;
    std::string name;
    std::string sql;
};
// This version's indexes (the last statements of schemaDDL()).
const std::vector<IndexDDL>& schemaIndexes();
// The index sets that files of earlier versions hold, oldest first; such a file is brought to
// this version's set when opened for writing.
const std::vector<std::vector<IndexDDL>>& schemaEarlierIndexSets();
// The fields of a type that lead an SQL index (it looks them up), by field number.
const std::vector<int>& indexedFields(Entity e);

namespace detail {

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};

template <class M>
constexpr FieldKind kindOf() {
    if constexpr (IsShared<M>::value) return kindOf<typename M::Value>();
    else if constexpr (IsLazyLink<M>::value) return FieldKind::ToOne;
    else if constexpr (std::is_same_v<M, QUuid>) return FieldKind::Uuid;
    else if constexpr (std::is_same_v<M, std::optional<QUuid>>) return FieldKind::OptUuid;
    else if constexpr (std::is_same_v<M, QString>) return FieldKind::Text;
    else if constexpr (std::is_same_v<M, std::optional<QString>>) return FieldKind::OptText;
    else if constexpr (std::is_same_v<M, qint64>) return FieldKind::Int;
    else if constexpr (std::is_same_v<M, double>) return FieldKind::Number;
    else if constexpr (std::is_same_v<M, std::optional<double>>) return FieldKind::OptNumber;
    else if constexpr (std::is_same_v<M, bool>) return FieldKind::Flag;
    else if constexpr (std::is_same_v<M, Instant>) return FieldKind::Date;
    else if constexpr (std::is_same_v<M, std::optional<Instant>>) return FieldKind::OptDate;
    else if constexpr (std::is_same_v<M, QStringList>) return FieldKind::TextList;
    else if constexpr (std::is_pointer_v<M>) return FieldKind::ToOne;
    else if constexpr (IsVector<M>::value) return FieldKind::ToMany;
    else static_assert(sizeof(M) == 0, "unsupported field type");
}

QString readText(const Cell& c, int col, LoadContext& ctx);
int bindText(sqlite3_stmt* st, int col, const QString& s);
int bindUuid(sqlite3_stmt* st, int col, const QUuid& u);
QUuid readUuid(const Cell& c);
QByteArray encodeTextList(const QStringList& l);
QStringList decodeTextList(const Cell& c, int col, LoadContext& ctx);
Cmp compareValue(const QString& a, const Value& c);
Cmp compareValue(qint64 a, const Value& c);
Cmp compareValue(double a, const Value& c);
Cmp compareValue(bool a, const Value& c);
Cmp compareValue(Instant a, const Value& c);
Cmp compareValue(const QUuid& a, const Value& c);
Cmp compareValue(const QStringList& a, const Value& c);
Cmp compareValue(const RecordBase* a, const Value& c);
template <class X>
Cmp compareOptional(const std::optional<X>& a, const Value& c) {
    const bool cAbsent = std::holds_alternative<std::monostate>(c);
    if (!a) return cAbsent ? Cmp::Equal : Cmp::Unordered;
    if (cAbsent) return Cmp::Unordered;
    return compareValue(*a, c);
}
template <class X>
int threeWay(const X& a, const X& b) { return a < b ? -1 : (b < a ? 1 : 0); }
inline int threeWay(const QUuid& a, const QUuid& b) { return a < b ? -1 : (b < a ? 1 : 0); }
inline int threeWay(const QStringList& a, const QStringList& b) {
    const QString x = a.join(u'\n'), y = b.join(u'\n');
    return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
}

} // namespace detail

template <class T, class M>
class MemberOps final : public FieldOps {
public:
    using Fields = typename T::Fields;
    // What the field holds as readers see it: a shared text is its string.
    using P = std::remove_cvref_t<decltype(valueOf(std::declval<const M&>()))>;
    // The target a link points at.
    using Target = std::remove_pointer_t<P>;
    explicit MemberOps(M Fields::*m) : m_(m) {
        const Fields probe{};
        offset_ = size_t(reinterpret_cast<const char*>(&(probe.*m_)) - reinterpret_cast<const char*>(&probe));
    }
    size_t offset() const override { return offset_; }

    static const M& get(const void* f, M Fields::*m) { return static_cast<const Fields*>(f)->*m; }
    const M& get(const void* f) const { return static_cast<const Fields*>(f)->*m_; }
    decltype(auto) plain(const void* f) const { return valueOf(get(f)); }
    M& ref(void* f) const { return static_cast<Fields*>(f)->*m_; }

    int bind(sqlite3_stmt* st, int col, const void* f) const override {
        // A link never followed is written as it was read.
        if constexpr (IsLazyLink<M>::value) {
            if (get(f).isPending()) return sqlite3_bind_int64(st, col, get(f).pendingKey());
        }
        const P& v = plain(f);
        if constexpr (std::is_same_v<P, QUuid>) return detail::bindUuid(st, col, v);
        else if constexpr (std::is_same_v<P, std::optional<QUuid>>) return v ? detail::bindUuid(st, col, *v) : sqlite3_bind_null(st, col);
        else if constexpr (std::is_same_v<P, QString>) return detail::bindText(st, col, v);
        else if constexpr (std::is_same_v<P, std::optional<QString>>) return v ? detail::bindText(st, col, *v) : sqlite3_bind_null(st, col);
        else if constexpr (std::is_same_v<P, qint64>) return sqlite3_bind_int64(st, col, v);
        else if constexpr (std::is_same_v<P, double>) return sqlite3_bind_double(st, col, v);
        else if constexpr (std::is_same_v<P, std::optional<double>>) return v ? sqlite3_bind_double(st, col, *v) : sqlite3_bind_null(st, col);
        else if constexpr (std::is_same_v<P, bool>) return sqlite3_bind_int(st, col, v ? 1 : 0);
        else if constexpr (std::is_same_v<P, Instant>) return sqlite3_bind_double(st, col, v.secs);
        else if constexpr (std::is_same_v<P, std::optional<Instant>>) return v ? sqlite3_bind_double(st, col, v->secs) : sqlite3_bind_null(st, col);
        else if constexpr (std::is_same_v<P, QStringList>) {
            const QByteArray json = detail::encodeTextList(v);
            return sqlite3_bind_text(st, col, json.constData(), int(json.size()), SQLITE_TRANSIENT);
        } else if constexpr (std::is_pointer_v<P>) {
            const RecordBase* r = v;
            return r && r->isLive() ? sqlite3_bind_int64(st, col, r->pk()) : sqlite3_bind_null(st, col);
        } else { (void)st; (void)col; return SQLITE_OK; }
    }

    void read(const Cell& c, int col, void* f, LoadContext& ctx) const override {
        M& v = ref(f);
        if constexpr (std::is_same_v<M, SharedText>) v = M(ctx.sharedText(col, c));
        else if constexpr (std::is_same_v<M, SharedOptText>) v = c.null ? M() : M(ctx.sharedOptText(col, c));
        else if constexpr (std::is_same_v<M, QUuid>) v = detail::readUuid(c);
        else if constexpr (std::is_same_v<M, std::optional<QUuid>>) { if (c.null) v.reset(); else v = detail::readUuid(c); }
        else if constexpr (std::is_same_v<M, QString>) v = detail::readText(c, col, ctx);
        else if constexpr (std::is_same_v<M, std::optional<QString>>) { if (c.null) v.reset(); else v = detail::readText(c, col, ctx); }
        else if constexpr (std::is_same_v<M, qint64>) v = c.i;
        else if constexpr (std::is_same_v<M, double>) v = c.d;
        else if constexpr (std::is_same_v<M, std::optional<double>>) { if (c.null) v.reset(); else v = c.d; }
        else if constexpr (std::is_same_v<M, bool>) v = c.i != 0;
        else if constexpr (std::is_same_v<M, Instant>) v = Instant{c.d};
        else if constexpr (std::is_same_v<M, std::optional<Instant>>) { if (c.null) v.reset(); else v = Instant{c.d}; }
        else if constexpr (std::is_same_v<M, QStringList>) v = detail::decodeTextList(c, col, ctx);
        else if constexpr (IsLazyLink<M>::value) v = c.null ? M() : ctx.lazyLink<Target>(c.i);
        else if constexpr (std::is_pointer_v<M>) v = c.null ? nullptr : static_cast<Target*>(ctx.resolve(Target::kEntity, c.i));
        else { (void)c; (void)col; (void)ctx; }
    }

    bool equal(const void* a, const void* b) const override {
        if constexpr (std::is_same_v<M, double>) {
            return std::memcmp(&get(a), &get(b), sizeof(double)) == 0 || get(a) == get(b);
        } else {
            return get(a) == get(b);
        }
    }

    Cmp compare(const void* f, const Value& c) const override {
        const P& v = plain(f);
        if constexpr (detail::IsOptional<P>::value) return detail::compareOptional(v, c);
        else if constexpr (std::is_pointer_v<P>) {
            const RecordBase* r = v;
            return detail::compareValue(r && r->isLive() ? r : nullptr, c);
        } else if constexpr (detail::IsVector<P>::value) { (void)c; return Cmp::Unordered; }
        else return detail::compareValue(v, c);
    }

    bool startsWith(const void* f, const QString& prefix) const override {
        const P& v = plain(f);
        // Every text starts with the empty text (QString says no for a null one, which is what an
        // empty text read from the file is).
        if constexpr (std::is_same_v<P, QString>) return prefix.isEmpty() || v.startsWith(prefix, Qt::CaseSensitive);
        else if constexpr (std::is_same_v<P, std::optional<QString>>) return v && (prefix.isEmpty() || v->startsWith(prefix, Qt::CaseSensitive));
        else { (void)prefix; return false; }
    }

    int compareFields(const void* a, const void* b) const override {
        const P& x = plain(a);
        const P& y = plain(b);
        if constexpr (detail::IsOptional<P>::value) {
            if (!x || !y) return int(bool(x)) - int(bool(y));
            return detail::threeWay(*x, *y);
        } else if constexpr (std::is_pointer_v<P>) {
            // A link to a record that is not live reads as absent, and sorts so.
            const RecordBase* p = x; const RecordBase* q = y;
            const qint64 pp = p && p->isLive() ? p->pk() : 0, qq = q && q->isLive() ? q->pk() : 0;
            return detail::threeWay(pp, qq);
        } else if constexpr (detail::IsVector<P>::value) {
            return detail::threeWay(x.size(), y.size());
        } else {
            return detail::threeWay(x, y);
        }
    }

    QString text(const void* f) const override {
        const P& v = plain(f);
        if constexpr (std::is_same_v<P, QString>) return v;
        else if constexpr (std::is_same_v<P, std::optional<QString>>) return v.value_or(QString());
        else { (void)v; return {}; }
    }

    void setDefault(void* f) const override {
        M& v = ref(f);
        if constexpr (std::is_same_v<M, QUuid>) v = QUuid::createUuid();
        else if constexpr (std::is_same_v<M, Instant>) v = Instant::now();
        else (void)v;
    }

    QUuid uuid(const void* f) const override {
        if constexpr (std::is_same_v<M, QUuid>) return get(f);
        else if constexpr (std::is_same_v<M, std::optional<QUuid>>) return get(f).value_or(QUuid());
        else { (void)f; return {}; }
    }

    double number(const void* f) const override {
        const M& v = get(f);
        if constexpr (std::is_same_v<M, Instant>) return v.secs;
        else if constexpr (std::is_same_v<M, std::optional<Instant>>) return v ? v->secs : std::nan("");
        else if constexpr (std::is_same_v<M, double> || std::is_same_v<M, qint64>) return double(v);
        else if constexpr (std::is_same_v<M, std::optional<double>>) return v ? *v : std::nan("");
        else { (void)v; return std::nan(""); }
    }

    RecordBase* one(const void* f) const override {
        if constexpr (IsLazyLink<M>::value) return get(f).get();
        else if constexpr (std::is_pointer_v<M>) return get(f);
        else { (void)f; return nullptr; }
    }
    void setOne(void* f, RecordBase* r) const override {
        if constexpr (IsLazyLink<M>::value) ref(f) = M(static_cast<Target*>(r));
        else if constexpr (std::is_pointer_v<M>) ref(f) = static_cast<M>(r);
        else { (void)f; (void)r; }
    }
    std::vector<RecordBase*> many(const void* f) const override {
        if constexpr (detail::IsVector<M>::value) return {get(f).begin(), get(f).end()};
        else { (void)f; return {}; }
    }
    void manyAdd(void* f, RecordBase* r) const override {
        if constexpr (detail::IsVector<M>::value) {
            auto& v = ref(f);
            auto* p = static_cast<typename M::value_type>(r);
            if (std::find(v.begin(), v.end(), p) == v.end()) v.push_back(p);
        } else { (void)f; (void)r; }
    }
    void manyAppend(void* f, RecordBase* r) const override {
        if constexpr (detail::IsVector<M>::value) ref(f).push_back(static_cast<typename M::value_type>(r));
        else { (void)f; (void)r; }
    }
    bool manyRemove(void* f, RecordBase* r) const override {
        if constexpr (detail::IsVector<M>::value) {
            auto& v = ref(f);
            auto it = std::find(v.begin(), v.end(), static_cast<typename M::value_type>(r));
            if (it == v.end()) return false;
            v.erase(it);
            return true;
        } else { (void)f; (void)r; return false; }
    }
    void manyAssign(void* f, const std::vector<RecordBase*>& rs) const override {
        if constexpr (detail::IsVector<M>::value) {
            auto& v = ref(f);
            v.clear();
            for (RecordBase* r : rs) v.push_back(static_cast<typename M::value_type>(r));
        } else { (void)f; (void)rs; }
    }

private:
    M Fields::*m_;
    size_t offset_ = 0;
};

// Builds one record type's schema; fields must be added in the order of the record's F enum.
template <class T>
class SchemaBuilder {
public:
    using Fields = typename T::Fields;
    explicit SchemaBuilder(const char* name) { s_.entity = T::kEntity; s_.name = name; }

    template <class M>
    SchemaBuilder& field(typename T::F key, const char* name, M Fields::*m) {
        static_assert(!std::is_pointer_v<M> && !IsLazyLink<M>::value && !detail::IsVector<M>::value, "use link() for links");
        add(key, name, m, DeleteRule::None, nullptr, false);
        return *this;
    }
    // A link; `declared` links carry the delete rule and, when paired, the inverse's name.
    template <class M>
    SchemaBuilder& link(typename T::F key, const char* name, M Fields::*m) {
        add(key, name, m, DeleteRule::None, nullptr, false);
        return *this;
    }
    template <class M>
    SchemaBuilder& declared(typename T::F key, const char* name, M Fields::*m, DeleteRule rule, const char* inverse) {
        add(key, name, m, rule, inverse, true);
        return *this;
    }
    EntitySchema build() { return std::move(s_); }

private:
    template <class M>
    void add(typename T::F key, const char* name, M Fields::*m, DeleteRule rule, const char* inverse, bool isDeclared) {
        if (static_cast<size_t>(key) != s_.fields.size()) qFatal("schema of %s: field %s out of order", s_.name, name);
        FieldDesc d;
        d.name = name;
        d.kind = detail::kindOf<M>();
        if constexpr (std::is_pointer_v<M>) d.target = std::remove_pointer_t<M>::kEntity;
        if constexpr (IsLazyLink<M>::value) d.target = MemberOps<T, M>::Target::kEntity;
        if constexpr (detail::IsVector<M>::value) d.target = std::remove_pointer_t<typename M::value_type>::kEntity;
        d.rule = rule;
        d.lazy = IsLazyLink<M>::value;
        d.inverseName = inverse;
        d.declared = isDeclared;
        auto ops = std::make_unique<MemberOps<T, M>>(m);
        d.ops = ops.get();
        s_.owned.push_back(std::move(ops));
        if (std::string_view(name) == "id" && d.kind == FieldKind::Uuid) s_.idField = int(s_.fields.size());
        s_.fields.push_back(d);
    }
    EntitySchema s_;
};

} // namespace vl
