// Column encoding shared by every field: texts, UUIDs, text lists and filter comparisons.
#define VL_STORE_INTERIOR
#include "models/Schema.h"

#include <cmath>

namespace vl {

// Text and blob cells point into memory that SQLite owns, so a cell must be read or copied before
// the statement steps on, is reset or is finalized.
Cell cellOf(sqlite3_stmt* st, int col, FieldKind kind) {
    Cell c;
    if (kind == FieldKind::ToMany) return c;
    // The column's value is fetched once and read through the value calls, which skip the
    // statement's checks that every column call repeats (a few of them per cell otherwise).
    sqlite3_value* v = sqlite3_column_value(st, col);
    switch (kind) {
    // Only optional columns and links can hold NULL; asking the others would cost a call per cell.
    case FieldKind::OptUuid:
    case FieldKind::OptText:
    case FieldKind::OptNumber:
    case FieldKind::OptDate:
    case FieldKind::ToOne:
        // The type is asked before any read, because a read may convert the value and SQLite's
        // answer about its type is undefined after that.
        if (sqlite3_value_type(v) == SQLITE_NULL) {
            c.null = true;
            return c;
        }
        break;
    default:
        break;
    }
    switch (kind) {
    case FieldKind::Uuid:
    case FieldKind::OptUuid:
        // A blob of zero length comes back as a null pointer, just as NULL does; readUuid treats
        // both alike.
        c.p = static_cast<const char*>(sqlite3_value_blob(v));
        c.n = sqlite3_value_bytes(v);
        break;
    case FieldKind::Text:
    case FieldKind::OptText:
    case FieldKind::TextList:
        // The text call must come before the byte count: it may convert the value to UTF-8, and
        // the count has to be of that form ("é" counts 2).
        c.p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        c.n = sqlite3_value_bytes(v);
        break;
    case FieldKind::Int:
    case FieldKind::ToOne:
        c.i = sqlite3_value_int64(v);
        break;
    case FieldKind::Flag:
        c.i = sqlite3_value_int(v) != 0;
        break;
    case FieldKind::Number:
    case FieldKind::OptNumber:
    case FieldKind::Date:
    case FieldKind::OptDate:
        c.d = sqlite3_value_double(v);
        break;
    case FieldKind::ToMany:
        break;
    }
    return c;
}

namespace detail {

// NULL gives a null QString, while an empty text has a non-null pointer and still goes through
// intern.
QString readText(const Cell& c, int col, LoadContext& ctx) {
    return c.p ? ctx.intern(col, c) : QString();
}

int bindText(sqlite3_stmt* st, int col, const QString& s) {
    const QByteArray u = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the UTF-8 buffer dies when
    // this returns.
    return sqlite3_bind_text(st, col, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

int bindUuid(sqlite3_stmt* st, int col, const QUuid& u) {
    const QByteArray b = u.toRfc4122();
    return sqlite3_bind_blob(st, col, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

QUuid readUuid(const Cell& c) {
    // A blob of any other length reads as the null UUID instead of being cut or padded.
    if (!c.p || c.n != 16) return QUuid();
    return QUuid::fromRfc4122(QByteArrayView(c.p, c.n));
}

QByteArray encodeTextList(const QStringList& l) {
    return QJsonDocument(QJsonArray::fromStringList(l)).toJson(QJsonDocument::Compact);
}

namespace {

// The lists this program writes (["S","Blue"]) read without a JSON document: plain ASCII strings
// with the simple escapes. Anything else is left to the full reader, so both read alike.
bool decodePlainTextList(const char* p, int n, LoadContext& ctx, int col, QStringList& out) {
    const char* end = p + n;
    auto space = [&] { while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p; };
    space();
    if (p == end || *p++ != '[') return false;
    space();
    if (p < end && *p == ']') {
        ++p;
        space();
        return p == end;
    }
    // Filled only for strings with an escape, and reused from one element to the next.
    std::string unescaped;
    for (;;) {
        if (p == end || *p++ != '"') return false;
        const char* start = p;
        bool escaped = false;
        while (p < end && *p != '"') {
            const auto c = static_cast<unsigned char>(*p);
            // Refusing control characters and non-ASCII bytes here is no error; the caller then
            // runs the full reader.
            if (c < 0x20 || c >= 0x80) return false;
            if (c == '\\') {
                // The first escape copies the plain run before it, and later characters are
                // appended one by one. For a\"b the buffer goes from a to a" to a"b, while a
                // string without escapes is interned straight from the input.
                if (!escaped) unescaped.assign(start, size_t(p - start));
                escaped = true;
                if (++p == end) return false;
                switch (*p) {
                case '"': unescaped += '"'; break;
                case '\\': unescaped += '\\'; break;
                case '/': unescaped += '/'; break;
                case 'b': unescaped += '\b'; break;
                case 'f': unescaped += '\f'; break;
                case 'n': unescaped += '\n'; break;
                case 'r': unescaped += '\r'; break;
                case 't': unescaped += '\t'; break;
                default: return false;
                }
                ++p;
                continue;
            }
            if (escaped) unescaped += char(c);
            ++p;
        }
        if (p == end) return false;
        if (escaped) out.push_back(ctx.intern(col, unescaped.data(), int(unescaped.size())));
        else out.push_back(ctx.intern(col, start, int(p - start)));
        ++p;
        space();
        if (p == end) return false;
        if (*p == ']') break;
        if (*p++ != ',') return false;
        // The loop's start demands an opening quote, so a trailing comma as in ["a",] is refused.
        space();
    }
    ++p;
    space();
    return p == end;
}

} // namespace

QStringList decodeTextList(const Cell& c, int col, LoadContext& ctx) {
    const char* p = c.p;
    const int n = c.n;
    // The shortest list with an element is [""], 4 bytes, so two bytes or fewer, such as the []
    // written for an empty list, hold none.
    if (!p || n <= 2) return {};
    QStringList out;
    if (decodePlainTextList(p, n, ctx, col, out)) return out;
    // The quick reader may have added elements before it gave up: ["a","é"] leaves a behind, which
    // would otherwise appear twice.
    out.clear();
    // The raw data is parsed in place without a copy. Text that is not valid JSON, or not an
    // array, gives an empty list.
    const QJsonArray a = QJsonDocument::fromJson(QByteArray::fromRawData(p, n)).array();
    out.reserve(a.size());
    for (const QJsonValue& v : a) {
        // An element that is not a string turns into an empty text and keeps its place.
        const QByteArray u = v.toString().toUtf8();
        out.push_back(ctx.intern(col, u.constData(), int(u.size())));
    }
    return out;
}

namespace {
// Needs only <, and calls two values equal when neither is less. NaN would therefore come out
// Equal, so callers test a double constant for it first.
template <class X>
Cmp order(const X& a, const X& b) { return a < b ? Cmp::Less : (b < a ? Cmp::Greater : Cmp::Equal); }
bool isAbsent(const Value& c) { return std::holds_alternative<std::monostate>(c); }
}

Cmp compareValue(const QString& a, const Value& c) {
    if (const auto* s = std::get_if<QString>(&c)) { const int r = a.compare(*s); return r < 0 ? Cmp::Less : (r > 0 ? Cmp::Greater : Cmp::Equal); }
    return Cmp::Unordered;
}

Cmp compareValue(qint64 a, const Value& c) {
    // Two integers are compared as integers; only a double constant converts the field, so 3
    // against 3.5 is Less.
    if (const auto* i = std::get_if<qint64>(&c)) return order(a, *i);
    if (const auto* d = std::get_if<double>(&c)) return std::isnan(*d) ? Cmp::Unordered : order(double(a), *d);
    return Cmp::Unordered;
}

Cmp compareValue(double a, const Value& c) {
    // NaN is never stored; as a constant it matches nothing.
    if (const auto* d = std::get_if<double>(&c)) return std::isnan(*d) ? Cmp::Unordered : order(a, *d);
    if (const auto* i = std::get_if<qint64>(&c)) return order(a, double(*i));
    return Cmp::Unordered;
}

Cmp compareValue(bool a, const Value& c) {
    // Only a bool constant compares, with false before true; the integer 1 is Unordered against
    // true.
    if (const auto* b = std::get_if<bool>(&c)) return order(int(a), int(*b));
    return Cmp::Unordered;
}

Cmp compareValue(Instant a, const Value& c) {
    if (const auto* i = std::get_if<Instant>(&c)) return std::isnan(i->secs) ? Cmp::Unordered : order(a.secs, i->secs);
    return Cmp::Unordered;
}

Cmp compareValue(const QUuid& a, const Value& c) {
    if (const auto* u = std::get_if<QUuid>(&c)) return a == *u ? Cmp::Equal : (a < *u ? Cmp::Less : Cmp::Greater);
    return Cmp::Unordered;
}

// A list has no order or equality with any constant, so every comparison is Unordered.
Cmp compareValue(const QStringList& a, const Value& c) {
    (void)a;
    (void)c;
    return Cmp::Unordered;
}

Cmp compareValue(const RecordBase* a, const Value& c) {
    // Links compare by address: the same record is Equal, and two different records are Unordered,
    // never Less or Greater.
    if (const auto* r = std::get_if<const RecordBase*>(&c)) return a == *r ? Cmp::Equal : Cmp::Unordered;
    // An absent constant equals only a link that leads nowhere.
    if (isAbsent(c)) return a ? Cmp::Unordered : Cmp::Equal;
    return Cmp::Unordered;
}

} // namespace detail
} // namespace vl
