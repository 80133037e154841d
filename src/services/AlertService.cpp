/*
 * Works out the alerts shown to the user from stock levels, late purchase orders and unusual stock
 * adjustments. A pass per source picks the records and words them, and the alerts are joined in
 * that order: stock, orders, changes. The free functions work on lists the caller passes in, while
 * the cache fetches from a store and reruns a pass only when its key of store generations, day or
 * rule differs. Both routes share the passes and the test for unusual changes, so a change to a
 * rule reaches both. Marking a movement as reviewed takes it out of the alerts.
 */
#include "services/AlertService.h"

#include "models/Models.h"
#include "models/Purchasing.h"
#include "services/ActivityLog.h"
#include "services/ItemOrder.h"
#include "services/Permission.h"
#include "services/ReceiptDocument.h"
#include "services/Saving.h"
#include "utilities/Formatting.h"

#include <algorithm>
#include <cmath>

namespace vl {

namespace {

// Slack added to the limit tests, so a share or value that floating-point rounding leaves just
// under its limit still counts as reaching it.
constexpr double kEpsilon = 1e-9;
const QString kMiddleDot = QStringLiteral(" \u00B7 ");

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// A quantity change as the alerts and the log write it: "+12", "-12".
QString changeText(double change) {
    const QString text = Quantity::format(change);
    return change > 0 ? QStringLiteral("+") + text : text;
}

bool isAdjustment(const StockMovement& m) { return m.type() == MovementType::adjustment; }

std::vector<StockAlert> stockPass(const std::vector<ProductVariant*>& variants) {
    // Only the items at or below their reorder point are put in name order: a stable sort of those
    // alone gives them in the order a sort of every item would.
    std::vector<ProductVariant*> kept;
    for (ProductVariant* v : variants) {
        const Product* p = v->product();
        // A variant without a product must be dropped here, because the loop below reads the
        // product's id unchecked.
        if (v->isArchived() || !p || p->isArchived()) continue;
        const double q = v->quantityOnHand();
        // Zero or negative stock is kept even when the reorder point is below it. With a reorder
        // point of 5, a quantity of 5 is kept and 6 is not.
        if (q <= 0 || q <= v->reorderPoint()) kept.push_back(v);
    }
    sortByDisplayName(kept);

    std::vector<StockAlert> out;
    for (const ProductVariant* v : kept) {
        const double q = v->quantityOnHand();
        const double r = v->reorderPoint();
        const bool out_ = q <= 0;
        const QString sku = v->sku().isEmpty() ? QString() : kMiddleDot + v->sku();
        StockAlert a;
        a.kind = out_ ? AlertKind::outOfStock : AlertKind::lowStock;
        a.title = v->displayName();
        a.detail = out_ ? Quantity::format(q) + QStringLiteral(" on hand") + sku
                        : Quantity::format(q) + QStringLiteral(" on hand, reorder point ") + Quantity::format(r) + sku;
        a.target = StockAlert::Target::product(v->product()->id());
        // The prefix makes the id differ by kind, so an item that goes from low to out of stock
        // gets a new alert id.
        a.id = (out_ ? QStringLiteral("out-") : QStringLiteral("low-")) + uuidText(v->id());
        out.push_back(std::move(a));
    }
    return out;
}

std::vector<StockAlert> orderPass(std::vector<PurchaseOrder*> orders, const QDateTime& now) {
    // An order without an expected date counts as the earliest, and is then skipped anyway.
    std::stable_sort(orders.begin(), orders.end(), [](const PurchaseOrder* a, const PurchaseOrder* b) {
        const auto ea = a->expectedDateInstant(), eb = b->expectedDateInstant();
        // Testing b first makes two undated orders equal; asking about a first would place each
        // before the other, which a sort comparator must not do.
        if (!eb) return false;
        if (!ea) return true;
        return *ea < *eb;
    });
    const QDate today = now.toLocalTime().date();
    std::vector<StockAlert> out;
    for (const PurchaseOrder* o : orders) {
        const QString& status = o->statusRaw();
        const bool ordered = status == QLatin1String("ordered");
        if (!ordered && status != QLatin1String("partiallyReceived")) continue;
        const auto expected = o->expectedDate();
        if (!expected) continue;
        const QDate expectedDay = expected->toLocalTime().date();
        // Whole local days are compared, so an order expected today is not late at any hour of
        // today.
        if (!(expectedDay < today)) continue;
        // An order whose goods have all come in is skipped even if its status still says it is
        // awaited.
        if (o->isFullyReceived()) continue;
        const int late = AlertService::daysLate(*o, now);
        StockAlert a;
        a.kind = AlertKind::overdueOrder;
        a.title = o->number() + kMiddleDot + (o->supplierName().isEmpty() ? QStringLiteral("No supplier") : o->supplierName());
        a.detail = QStringLiteral("Expected ") + ReceiptDocument::dateText(expectedDay) + QStringLiteral(" \u2014 ") +
                   QString::number(late) + QStringLiteral(" day") + (late == 1 ? QString() : QStringLiteral("s")) +
                   QStringLiteral(" late") + kMiddleDot + (ordered ? QStringLiteral("Ordered") : QStringLiteral("Partially Received"));
        a.date = *expected;
        a.target = StockAlert::Target::purchaseOrder(o->id());
        a.id = QStringLiteral("po-") + uuidText(o->id());
        out.push_back(std::move(a));
    }
    return out;
}

StockAlert changeAlert(const StockMovement& m) {
    StockAlert a;
    a.kind = AlertKind::unusualChange;
    a.title = m.itemName();
    // The absolute change is used, so a loss and a gain are both worth a positive amount: -12
    // units at a cost of 2.50 give 30.
    const double value = roundToCents(std::fabs(m.quantityChange()) * AlertService::unitCost(m));
    a.detail = m.reasonText() + QStringLiteral(": ") + changeText(m.quantityChange()) + QStringLiteral(" (") +
               Quantity::format(m.quantityBefore()) + QStringLiteral(" \u2192 ") + Quantity::format(m.quantityAfter()) +
               QStringLiteral("), ") + Currency::format(value) + QStringLiteral(" at cost") + kMiddleDot + m.userName();
    a.date = m.timestamp();
    a.target = StockAlert::Target::movement(m.id(), m.sku());
    a.id = QStringLiteral("mv-") + uuidText(m.id());
    return a;
}

// The adjustments from start on (no upper bound) that break the rule, newest first.
std::vector<StockMovement*> unusualFrom(const std::vector<StockMovement*>& movements, const UnusualChangeRule& rule,
                                        Instant start, std::optional<Instant> end) {
    std::vector<StockMovement*> out;
    for (StockMovement* m : movements) {
        const Instant t = m->timestampInstant();
        // Both ends belong to the window; without an end, later movements are kept too.
        if (t < start || (end && *end < t)) continue;
        if (!isAdjustment(*m) || !AlertService::isUnusual(*m, rule)) continue;
        out.push_back(m);
    }
    // The operands are swapped to put the newest first, and movements with equal times stay in the
    // order given.
    std::stable_sort(out.begin(), out.end(), [](const StockMovement* a, const StockMovement* b) {
        return b->timestampInstant() < a->timestampInstant();
    });
    return out;
}

// Lets in movements stamped up to a minute after now: at 12:00:00 one from 12:01:00 still counts.
Instant windowEnd(const QDateTime& now) { return Instant{Instant::from(now).secs + 60}; }

} // namespace

QString rawValue(AlertKind kind) {
    switch (kind) {
    case AlertKind::outOfStock: return QStringLiteral("outOfStock");
    case AlertKind::lowStock: return QStringLiteral("lowStock");
    case AlertKind::overdueOrder: return QStringLiteral("overdueOrder");
    case AlertKind::unusualChange: return QStringLiteral("unusualChange");
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return QStringLiteral("outOfStock");
}

UnusualChangeRule::UnusualChangeRule(const AppSettings* settings) {
    // Without settings the rule keeps the member defaults it was constructed with.
    if (!settings) return;
    percent = settings->unusualPercent();
    minUnits = settings->unusualMinUnits();
    minValue = settings->unusualMinValue();
}

QString UnusualChangeRule::summary() const {
    return Currency::percentText(percent) + QStringLiteral(" of the stock on hand and at least ") +
           Quantity::format(minUnits) + QStringLiteral(" units, or worth ") + Currency::format(minValue) +
           QStringLiteral(" or more at cost");
}

AlertError AlertError::notAllowedToReview() {
    return AlertError(QStringLiteral("Only an admin or manager can mark an unusual stock change as reviewed."));
}

namespace AlertService {

std::vector<StockAlert> alerts(const std::vector<ProductVariant*>& variants, const std::vector<PurchaseOrder*>& orders,
                               const std::vector<StockMovement*>& movements, const UnusualChangeRule& rule,
                               const QDateTime& now) {
    std::vector<StockAlert> out = stockPass(variants);
    std::vector<StockAlert> late = orderPass(orders, now);
    out.insert(out.end(), std::make_move_iterator(late.begin()), std::make_move_iterator(late.end()));
    // The window's list also holds reviewed changes, so they are left out here.
    for (const StockMovement* m : unusualChanges(movements, rule, now))
        if (m->reviewedBy().isEmpty()) out.push_back(changeAlert(*m));
    return out;
}

// Counts local calendar days, not spans of 24 hours: expected on 3 March at 23:00, an order is 1
// day late on 4 March at 01:00. No date, an invalid one or one still to come gives 0.
int daysLate(const PurchaseOrder& order, const QDateTime& now) {
    const auto expected = order.expectedDate();
    if (!expected) return 0;
    const QDate from = expected->toLocalTime().date();
    const QDate to = now.toLocalTime().date();
    if (!from.isValid() || !to.isValid()) return 0;
    const qint64 days = from.daysTo(to);
    return days > 0 ? int(days) : 0;
}

QDateTime unusualWindowStart(const QDateTime& now) {
    // Steps back by calendar days and takes the start of that day, so a clock change does not
    // shift the window: any time on 31 March gives the start of 1 March.
    const QDateTime start = now.toLocalTime().date().addDays(-30).startOfDay();
    return start.isValid() ? start : now;
}

std::vector<StockMovement*> unusualChanges(const std::vector<StockMovement*>& movements, const UnusualChangeRule& rule,
                                           const QDateTime& now) {
    return unusualFrom(movements, rule, Instant::from(unusualWindowStart(now)), windowEnd(now));
}

// A change is unusual when it is large in both share and units, or when its value at cost alone
// reaches the limit. With limits of 0.25 and 10 units, -12 from 40 passes (share 0.3), while -2
// from 4 has share enough but too few units.
bool isUnusual(const StockMovement& m, const UnusualChangeRule& rule) {
    const double c = m.quantityChange();
    // NaN differs from 0, so the first test lets it through and it needs its own.
    if (!(c != 0) || std::isnan(c)) return false;
    const double a = std::fabs(c);
    const double b = m.quantityBefore();
    // With nothing on hand before there is no share to work out, so the change counts as 100 %,
    // which also avoids dividing by zero.
    const bool share = b > 0 ? rule.percent <= a / b + kEpsilon : rule.percent <= 1.0 + kEpsilon;
    const bool units = rule.minUnits <= a + kEpsilon;
    // A limit of 0 or less switches the value test off; otherwise any change at all would meet it.
    // A negative cost counts as 0.
    const bool value = rule.minValue > 0 && rule.minValue <= a * std::max(unitCost(m), 0.0) + kEpsilon;
    return (share && units) || value;
}

double unitCost(const StockMovement& m) {
    // The cost recorded on the movement wins, even when it is 0. Otherwise the product's present
    // cost is used, so editing a product can change the value of an old movement.
    if (const auto own = m.unitCost()) return *own;
    const ProductVariant* v = m.variant();
    const Product* p = v ? v->product() : nullptr;
    return p ? p->costPrice() : 0;
}

void markReviewed(StockMovement& movement, const User* by, Store& store, const QDateTime& now) {
    // A review takes a possible theft off the dashboard, so it needs the right to do so.
    if (!userCan(by, Permission::reviewUnusualChanges)) throw AlertError::notAllowedToReview();
    // The review fields and the log entry are set inside one call, so they belong to the same
    // save. The reviewer's name must not be empty, since an empty one is how the alerts recognise
    // a change still to be reviewed.
    saveOrRollBack(store, [&] {
        movement.setReviewedBy(actingName(by));
        movement.setReviewedAt(std::optional<QDateTime>(now));
        logActivity(store, ActivityKind::alerts,
                    QStringLiteral("Reviewed an unusual stock change: ") + movement.itemName() + u' ' +
                        changeText(movement.quantityChange()),
                    movement.reasonText() + QStringLiteral(" by ") + movement.userName() + QStringLiteral(" on ") +
                        ReceiptDocument::dateTimeText(movement.timestamp()),
                    by);
    });
}

// --- Cache ------------------------------------------------------------------------------------------

Cache& Cache::shared() {
    static Cache cache;
    return cache;
}

// Returns a reference to the cache's own list, which a later call may rebuild; copy it to keep it
// longer. The three parts are refreshed separately, and the joined list is rebuilt only if one of
// them, or the number of changes shown, differs.
const std::vector<StockAlert>& Cache::alerts(Store& store, const UnusualChangeRule& rule, const QDateTime& now) {
    // Generations of two stores can't be compared, so another store discards everything held,
    // including pointers to the former store's movements.
    if (store_ != &store) {
        *this = Cache();
        store_ = &store;
    }
    // The day is part of the order and change keys, because lateness and the start of the window
    // move at midnight without any change to the data.
    const QDate today = now.toLocalTime().date();
    bool changed = false;

    const StockKey stockKey{store.generation(Entity::Product), store.generation(Entity::ProductVariant)};
    if (stockKey_ != stockKey) {
        stock_ = stockPass(store.fetch<ProductVariant>(Filter<ProductVariant>::eq(ProductVariant::F::isArchived, false)));
        stockKey_ = stockKey;
        changed = true;
    }

    // Order lines are in the key as well, so that a change to the lines alone also reruns the
    // pass.
    const OrderKey orderKey{store.generation(Entity::PurchaseOrder), store.generation(Entity::PurchaseOrderLine), today};
    if (orderKey_ != orderKey) {
        // Only orders still awaited can be late; the two lists are merged back into the store's order,
        // which decides between orders expected at the same moment.
        auto awaited = store.fetch<PurchaseOrder>(Filter<PurchaseOrder>::eq(PurchaseOrder::F::statusRaw, QStringLiteral("ordered")));
        auto partly = store.fetch<PurchaseOrder>(
            Filter<PurchaseOrder>::eq(PurchaseOrder::F::statusRaw, QStringLiteral("partiallyReceived")));
        std::vector<PurchaseOrder*> merged;
        merged.reserve(awaited.size() + partly.size());
        // std::merge needs both inputs already sorted by pk, so this relies on fetch returning
        // them that way: 1, 4 and 2 become 1, 2, 4.
        std::merge(awaited.begin(), awaited.end(), partly.begin(), partly.end(), std::back_inserter(merged),
                   [](const PurchaseOrder* a, const PurchaseOrder* b) { return a->pk() < b->pk(); });
        orders_ = orderPass(std::move(merged), now);
        orderKey_ = orderKey;
        changed = true;
    }

    // Products and variants are in the key because a movement without its own cost takes the
    // product's; the rule is there so that new limits apply at once.
    const ChangeKey changeKey{store.generation(Entity::StockMovement), store.generation(Entity::Product),
                              store.generation(Entity::ProductVariant), rule, today};
    if (changeKey_ != changeKey) {
        const QDateTime start = unusualWindowStart(now);
        // The adjustments of the window: every type text but the four other types' counts as one.
        using MF = Filter<StockMovement>;
        const auto F = [](MovementType t) { return MF::ne(StockMovement::F::typeRaw, rawValue(t)); };
        const auto recent = store.fetch<StockMovement>(MF::ge(StockMovement::F::timestamp, start) &&
                                                       F(MovementType::sale) && F(MovementType::received) &&
                                                       F(MovementType::saleReturn) && F(MovementType::openingStock));
        // No end is given, because now moves on between calls while the key stays the same; the
        // upper limit is applied afresh on each call below.
        unusual_ = unusualFrom(recent, rule, Instant::from(start), std::nullopt);
        unusual_.erase(std::remove_if(unusual_.begin(), unusual_.end(),
                                      [](const StockMovement* m) { return !m->reviewedBy().isEmpty(); }),
                       unusual_.end());
        changeKey_ = changeKey;
        changed = true;
    }
    // Newest first, so the changes timed after now + 60 s (rare: a clock put back) lead the list.
    const Instant end = windowEnd(now);
    // Skips the leading changes that are still too far ahead: one stamped 12:05:00 is hidden at
    // 12:00:00 and appears from 12:04:00.
    const auto firstShown = std::find_if(unusual_.begin(), unusual_.end(),
                                         [&](const StockMovement* m) { return !(end < m->timestampInstant()); });
    const qsizetype shown = unusual_.end() - firstShown;
    // Comparing counts is enough: while the key holds, the list is unchanged and the shown part is
    // its tail, so an equal count means the same changes.
    if (shown != shownChanges_) changed = true;

    if (changed || !listValid_) {
        // Copies the kept parts, which stay for the next rebuild, in the same order as the
        // uncached function.
        list_ = stock_;
        list_.insert(list_.end(), orders_.begin(), orders_.end());
        for (auto it = firstShown; it != unusual_.end(); ++it) list_.push_back(changeAlert(**it));
        shownChanges_ = shown;
        listValid_ = true;
    }
    return list_;
}

} // namespace AlertService

} // namespace vl
