#pragma once
// The enumerations that records keep as raw text: raw values are the case names exactly.
// Reading text that names no case gives the caller's fallback; reading never rewrites the text.
#include <QString>

#include <array>
#include <optional>

namespace vl {

enum class UserRole : uint8_t { admin, manager, clerk };
enum class StockStatus : uint8_t { ok, low, out };
enum class MovementType : uint8_t { openingStock, received, adjustment, sale, saleReturn };
enum class AdjustmentReason : uint8_t { damaged, expired, theft, countCorrection, other };
enum class ActivityKind : uint8_t {
    product, stock, sales, customer, purchasing, alerts, ai, importExport, supplier, list, user, settings,
    backup, sampleData, training, signIn
};
enum class SaleChannel : uint8_t { counter, phone, wholesale };
enum class PaymentMethod : uint8_t { cash, mobileMoney, card, bankTransfer, cheque, other };
enum class PurchaseOrderStatus : uint8_t { draft, ordered, partiallyReceived, received, cancelled, closedShort };

template <class E> struct EnumInfo;

struct EnumCase {
    const char* raw;
    const char* title;
};

#define VL_ENUM_INFO(E, ...)                                                           \
    template <> struct EnumInfo<E> {                                                   \
        static constexpr EnumCase cases[] = {__VA_ARGS__};                             \
        static constexpr size_t count = sizeof(cases) / sizeof(cases[0]);              \
    };

VL_ENUM_INFO(UserRole, {"admin", "Admin"}, {"manager", "Manager"}, {"clerk", "Clerk"})
VL_ENUM_INFO(StockStatus, {"ok", "In Stock"}, {"low", "Low Stock"}, {"out", "Out of Stock"})
VL_ENUM_INFO(MovementType, {"openingStock", "Opening Stock"}, {"received", "Received"}, {"adjustment", "Adjustment"},
             {"sale", "Sale"}, {"saleReturn", "Return"})
VL_ENUM_INFO(AdjustmentReason, {"damaged", "Damaged"}, {"expired", "Expired"}, {"theft", "Theft"},
             {"countCorrection", "Count Correction"}, {"other", "Other"})
VL_ENUM_INFO(ActivityKind, {"product", "Product"}, {"stock", "Stock"}, {"sales", "Sales & Returns"},
             {"customer", "Customers"}, {"purchasing", "Reordering & Purchase Orders"}, {"alerts", "Alerts"},
             {"ai", "AI Assistant"}, {"importExport", "Import / Export"}, {"supplier", "Supplier"},
             {"list", "Categories & Locations"}, {"user", "Users"}, {"settings", "Settings"}, {"backup", "Backup"},
             {"sampleData", "Sample Data"}, {"training", "Training Store"}, {"signIn", "Sign In"})
VL_ENUM_INFO(SaleChannel, {"counter", "Counter"}, {"phone", "Phone Order"}, {"wholesale", "Wholesale"})
VL_ENUM_INFO(PaymentMethod, {"cash", "Cash"}, {"mobileMoney", "Mobile Money"}, {"card", "Card"},
             {"bankTransfer", "Bank Transfer"}, {"cheque", "Cheque"}, {"other", "Other"})
VL_ENUM_INFO(PurchaseOrderStatus, {"draft", "Draft"}, {"ordered", "Ordered"}, {"partiallyReceived", "Partially Received"},
             {"received", "Received"}, {"cancelled", "Cancelled"}, {"closedShort", "Closed Short"})
#undef VL_ENUM_INFO

// The stored raw value of a case.
template <class E> QString rawValue(E e) { return QString::fromLatin1(EnumInfo<E>::cases[size_t(e)].raw); }
// The display title of a case (for ActivityKind, its display name).
template <class E> QString title(E e) { return QString::fromUtf8(EnumInfo<E>::cases[size_t(e)].title); }
// The case whose raw value is exactly the text (whole text, case-sensitive).
template <class E> std::optional<E> fromRaw(const QString& raw) {
    for (size_t i = 0; i < EnumInfo<E>::count; ++i)
        if (raw == QLatin1String(EnumInfo<E>::cases[i].raw)) return E(i);
    return std::nullopt;
}
template <class E> E fromRaw(const QString& raw, E fallback) { return fromRaw<E>(raw).value_or(fallback); }
// Every case in declaration order.
template <class E> std::array<E, EnumInfo<E>::count> allCases() {
    std::array<E, EnumInfo<E>::count> a{};
    for (size_t i = 0; i < a.size(); ++i) a[i] = E(i);
    return a;
}

// A reason under which an adjustment can only take stock away.
inline bool onlyReduces(AdjustmentReason r) {
    return r == AdjustmentReason::damaged || r == AdjustmentReason::expired || r == AdjustmentReason::theft;
}
inline QString displayName(ActivityKind k) { return title(k); }
// Orders that are still being worked on; orders that can take goods in.
inline bool isOpen(PurchaseOrderStatus s) {
    return s == PurchaseOrderStatus::draft || s == PurchaseOrderStatus::ordered || s == PurchaseOrderStatus::partiallyReceived;
}
inline bool canReceive(PurchaseOrderStatus s) {
    return s == PurchaseOrderStatus::ordered || s == PurchaseOrderStatus::partiallyReceived;
}

} // namespace vl
