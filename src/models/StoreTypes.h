#pragma once
// Vocabulary shared by the object store and the records: the record types, record states,
// persistent identifiers, filter values and the store's own error.
#include "Instant.h"
#include "utilities/AppError.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <variant>

namespace vl {

// The record types in schema order.
enum class Entity : uint8_t {
    AppSettings, User, Category, Supplier, StorageLocation, Tax, TaxGroup, Product, ProductVariant,
    StockMovement, ActivityEntry, Sale, SaleLine, SaleReturn, SaleReturnLine, Customer, PurchaseOrder,
    PurchaseOrderLine, ReorderApproval
};
inline constexpr int kEntityCount = 19;
inline constexpr int index(Entity e) { return static_cast<int>(e); }

// New: made, not inserted. Pending: inserted, not saved. Stored: in the file.
// Deleted: a stored record deleted since the last save. Gone: deleted and saved. Discarded: rolled back.
enum class State : uint8_t { New, Pending, Stored, Deleted, Gone, Discarded };

struct PersistentId {
    Entity type = Entity::AppSettings;
    qint64 pk = 0;
    friend bool operator==(const PersistentId&, const PersistentId&) = default;
};
inline size_t qHash(const PersistentId& id, size_t seed = 0) { return qHashMulti(seed, index(id.type), id.pk); }

class RecordBase;

// A constant in a filter. monostate stands for "absent".
using Value = std::variant<std::monostate, QString, qint64, double, bool, Instant, QUuid, const RecordBase*>;

class EntitySet {
public:
    void add(Entity e) { bits_.set(size_t(index(e))); }
    bool contains(Entity e) const { return bits_.test(size_t(index(e))); }
    bool empty() const { return bits_.none(); }
    void clear() { bits_.reset(); }
    EntitySet& operator|=(const EntitySet& o) { bits_ |= o.bits_; return *this; }
    bool intersects(const EntitySet& o) const { return (bits_ & o.bits_).any(); }
    friend bool operator==(const EntitySet&, const EntitySet&) = default;
    static EntitySet of(std::initializer_list<Entity> es) { EntitySet s; for (Entity e : es) s.add(e); return s; }

private:
    std::bitset<kEntityCount> bits_;
};

// What changed during one turn of the event loop.
struct ChangeSet {
    EntitySet inserted, deleted, updated;
    QSet<const RecordBase*> records;
    bool saved = false;
    bool rolledBack = false;
    EntitySet types() const { EntitySet s = inserted; s |= deleted; s |= updated; return s; }
    bool touches(Entity e) const { return inserted.contains(e) || deleted.contains(e) || updated.contains(e); }
};

class StoreError : public AppError {
public:
    enum class Kind { Open, Incompatible, Sql, Invalid };
    StoreError(Kind kind, QString message) : AppError(std::move(message)), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

} // namespace vl
