// The reorder list, its approvals and the draft orders made from them.
#include "services/ReorderService.h"

#include "models/Models.h"
#include "models/Purchasing.h"
#include "models/Sales.h"
#include "services/ActivityLog.h"
#include "services/DateWindow.h"
#include "services/Permission.h"
#include "services/Saving.h"
#include "utilities/Formatting.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace vl {

namespace {

// Approved and suggested quantities closer than this are the same quantity.
constexpr double kSameQuantity = 0.0001;
// Without a supplier there is no lead time to go by.
constexpr int kDefaultLeadTimeDays = 7;

// approve, approveAll, reset and createPurchaseOrders call this before they touch the store, so a
// refused user changes nothing. It throws rather than returning a flag, so a caller can't overlook
// the refusal.
void checkManage(const User* by) {
    if (!userCan(by, Permission::managePurchasing)) throw ReorderError::notAllowed();
}

QString q(double x) { return Quantity::format(x); }

// Fetches that fail count as nothing found: the list shows what it can.
template <class T, class... Args>
std::vector<T*> fetchOrNothing(Store& store, Args&&... args) {
    try {
        // Only StoreError is taken as an empty result; any other exception still reaches the
        // caller.
        return store.fetch<T>(std::forward<Args>(args)...);
    } catch (const StoreError&) {
        return {};
    }
}

} // namespace

// ---- errors ------------------------------------------------------------------------------------

ReorderError ReorderError::negativeQuantity() {
    // approve throws this for NaN and infinite quantities too, not just for those below zero.
    return {Kind::negativeQuantity, QStringLiteral("The quantity to order can't be negative.")};
}
ReorderError ReorderError::nothingApproved() {
    // createPurchaseOrders also throws this when approvals exist but all of them are for a
    // quantity of 0.
    return {Kind::nothingApproved,
            QStringLiteral("Approve at least one line first. Only approved lines become purchase orders.")};
}
ReorderError ReorderError::notAllowed() {
    return {Kind::notAllowed, QStringLiteral("Only an admin or manager can approve reorders or create purchase orders.")};
}

// ---- rows --------------------------------------------------------------------------------------

QUuid ReorderService::Row::id() const { return variant ? variant->id() : QUuid(); }

QString ReorderService::Row::status() const {
    return approval ? QStringLiteral("Approved by ") + approval->approvedBy() : QStringLiteral("Automatic");
}

// Passing true also lists variants whose lines in the window all have no quantity, with figures of
// 0; rows passes false, as it reads a missing variant as 0 anyway.
ReorderService::SoldQuantities ReorderService::soldQuantities(const QDateTime& now) const { return soldFigures(now, true); }

// Gives nothing where the sums can't stand in for a full reading, and lets a StoreError through,
// where soldQuantities falls back to reading in both cases.
std::optional<ReorderService::SoldQuantities> ReorderService::soldQuantitiesFromSums(const QDateTime& now) const {
    return soldFromSums(now, true);
}

// Tries the grouped sums first, which avoid loading each sale and its lines, and reads the sales
// one by one when the sums give up or the store fails. Both ways are meant to yield the same
// figures, so a change to how one nets returns or keys variants must be made in the other as well.
ReorderService::SoldQuantities ReorderService::soldFigures(const QDateTime& now, bool everyVariant) const {
    try {
        if (std::optional<SoldQuantities> sold = soldFromSums(now, everyVariant)) return std::move(*sold);
    } catch (const StoreError&) {
        // Read as before, where failures count as nothing sold.
    }
    return soldQuantitiesByReading(now);
}

// Works in three steps: the store adds up the gross quantities per variant, the lines with returns
// are then corrected one by one, and a count of returns confirms that none was missed. Whenever a
// line can't be matched to a present variant, or the counts differ, the whole result is dropped,
// because a partial one would look like low sales.
std::optional<ReorderService::SoldQuantities> ReorderService::soldFromSums(const QDateTime& now, bool everyVariant) const {
    const QDate today = now.toLocalTime().date();
    // Today counts as one of the days, hence 27 and 6 rather than 28 and 7: on 28 March the
    // windows begin at the start of 1 March and of 22 March, local time.
    const QDateTime start28 = today.addDays(-27).startOfDay();
    const QDateTime start7 = today.addDays(-6).startOfDay();
    const Filter<Sale> window28 = through<Sale>(Sale::F::saleDate, start28, now);
    const Filter<Sale> window7 = through<Sale>(Sale::F::saleDate, start7, now);
    using Lines = Filter<SaleLine>;

    // A line without returns counts its quantity when it has one, and nothing otherwise; the lines of
    // no quantity are asked for apart only so their variants are listed, as a reading lists them.
    GroupBy<SaleLine> quantities;
    quantities.by = {SaleLine::F::variant};
    quantities.sums = {SaleLine::F::quantity};
    GroupBy<SaleLine> variants;
    variants.by = {SaleLine::F::variant};
    // Lines of zero or less are kept out of the sums because a reading nets them to 0; a line of
    // -2 would otherwise take 2 from the variant's other sales.
    const Lines counted = Lines::gt(SaleLine::F::quantity, 0.0);
    const std::vector<Group> sold28 = store_.groups(counted && Lines::through(SaleLine::F::sale, window28), quantities);
    const std::vector<Group> sold7 = store_.groups(counted && Lines::through(SaleLine::F::sale, window7), quantities);
    const std::vector<Group> uncounted =
        everyVariant ? store_.groups(Lines::le(SaleLine::F::quantity, 0.0) && Lines::through(SaleLine::F::sale, window28), variants)
                     : std::vector<Group>();

    // Groups hold the variant's row key. A line without a variant, or with one that is gone, is keyed
    // by the id it keeps, which only its record holds.
    QHash<qint64, const ProductVariant*> byKey;
    for (const ProductVariant* v : store_.fetch<ProductVariant>()) byKey.insert(v->pk(), v);
    // Gives null for a missing key, a key that isn't an integer, a key of 0, and a row key that no
    // fetched variant has.
    auto variantOf = [&](const Group& g) -> const ProductVariant* {
        const qint64* key = g.key.empty() ? nullptr : std::get_if<qint64>(&g.key.front());
        return key && *key ? byKey.value(*key, nullptr) : nullptr;
    };
    SoldQuantities sold;
    for (const Group& g : sold28) {
        const ProductVariant* v = variantOf(g);
        // Skipping the group would lose sales that a reading still files under the variant id kept
        // on the line, so the sums are given up instead.
        if (!v) return std::nullopt;
        sold[v->id()].first += g.value(0);
    }
    for (const Group& g : uncounted) {
        const ProductVariant* v = variantOf(g);
        if (!v) return std::nullopt;
        // Indexing alone adds the variant with 0 and 0 when it is new, and leaves figures already
        // summed as they are.
        sold[v->id()];
    }
    for (const Group& g : sold7) {
        const ProductVariant* v = variantOf(g);
        if (!v) return std::nullopt;
        sold[v->id()].second += g.value(0);
    }

    // Returns come after their sale: the returns recorded since the window began hold every return
    // against its sales, which the count of all returns against them confirms, and a return's lines
    // are lines of its own sale, as every return is recorded. Their sale lines, each once, are netted
    // as a reading nets them.
    const Instant from28 = Instant::from(start28);
    const Instant from7 = Instant::from(start7);
    const Instant until = Instant::from(now);
    // The test the returns' sales must pass to match the windows used for the sums, with both ends
    // included. A return counts by the date of its sale, not by the date it was recorded.
    auto dated = [&](const Sale* sale, Instant from) {
        return sale && sale->isLive() && sale->saleDateInstant() >= from && sale->saleDateInstant() <= until;
    };
    qint64 againstWindow = 0;
    QSet<const SaleLine*> netted;
    // There is no upper limit on recordedAt: a return recorded after now still lowers its sale's
    // line, since quantityReturned takes no date and a reading would net it too.
    for (const SaleReturn* r : store_.fetch<SaleReturn>(Filter<SaleReturn>::ge(SaleReturn::F::recordedAt, start28))) {
        if (!dated(r->sale(), from28)) continue;
        // Counted before the lines are looked at, so that a return without usable lines still
        // matches the store's count of returns below.
        ++againstWindow;
        for (const SaleReturnLine* returned : r->lines()) {
            const SaleLine* line = returned->saleLine();
            if (!line || !line->isLive()) continue;
            // A line of another sale than its return's is beyond what the returns' count confirms.
            if (line->sale() != r->sale()) return std::nullopt;
            // quantityReturned covers the whole line, so a line met in two returns must be
            // corrected once. With 5 sold and 2 and 1 returned, the change is -3; applying it
            // again would leave -1 instead of 2.
            if (netted.contains(line)) continue;
            netted.insert(line);
            const ProductVariant* v = line->variant();
            if (!v) return std::nullopt;
            const double quantity = line->quantity();
            // The difference between the net quantity and what the sums already hold for this
            // line. For 5 sold and 2 returned it is 3 - 5 = -2, turning the summed 5 into 3. For 2
            // sold and 3 returned it is 0 - 2 = -2, never below the line's own share. A line of
            // zero or less was not summed, so its change is 0.
            const double change = std::max(quantity - line->quantityReturned(), 0.0) - (quantity > 0 ? quantity : 0.0);
            auto& figures = sold[v->id()];
            figures.first += change;
            // The 7-day figure was summed from a narrower window, so it is corrected only if the
            // sale lies in that window as well; otherwise it would lose units it never held.
            if (dated(line->sale(), from7)) figures.second += change;
        }
    }
    // Grouping by nothing puts all returns against the window's sales into one group, whose count
    // is the total; no group at all means no returns.
    const std::vector<Group> returns = store_.groups(Filter<SaleReturn>::through(SaleReturn::F::sale, window28), GroupBy<SaleReturn>{});
    const qint64 allAgainstWindow = returns.empty() ? 0 : returns.front().count;
    // If the store counts 4 returns against these sales and the loop met 3, one was recorded
    // before the window began, and its line would still stand at its gross quantity.
    if (allAgainstWindow != againstWindow) return std::nullopt;
    return sold;
}

// The slower way, which defines what the sums must reproduce: it walks the sales of the 28 days
// and nets each line by itself. If the sales can't be fetched the result is empty, and the
// variants then count as unsold.
ReorderService::SoldQuantities ReorderService::soldQuantitiesByReading(const QDateTime& now) const {
    const QDate today = now.toLocalTime().date();
    const Instant start7 = Instant::from(today.addDays(-6).startOfDay());

    SoldQuantities sold;
    const Filter<Sale> window = through<Sale>(Sale::F::saleDate, today.addDays(-27).startOfDay(), now);
    for (const Sale* sale : fetchOrNothing<Sale>(store_, window)) {
        // Decided once per sale, as its lines share its date. The upper end needs no test here
        // because the window already stops at now.
        const bool lastWeek = sale->saleDateInstant() >= start7;
        for (const SaleLine* line : sale->lines()) {
            // The present variant's id comes first, then the id kept on the line, and a line with
            // neither is left out. The result can therefore hold ids for which no variant exists
            // any more.
            QUuid key;
            if (const ProductVariant* v = line->variant()) key = v->id();
            else if (line->variantID()) key = *line->variantID();
            else continue;
            // Held at 0 for each line separately, so that a line with more returned than sold
            // doesn't eat into the variant's other sales.
            const double net = std::max(line->quantity() - line->quantityReturned(), 0.0);
            auto& figures = sold[key];
            figures.first += net;
            if (lastWeek) figures.second += net;
        }
    }
    return sold;
}

// Adds up what is outstanding over all open orders, drafts included, so a draft just made from
// this list already lowers the next suggestion. If the orders can't be fetched, nothing counts as
// on order.
QHash<QUuid, double> ReorderService::quantitiesOnOrder() const {
    QHash<QUuid, double> onOrder;
    for (const PurchaseOrder* order : fetchOrNothing<PurchaseOrder>(store_)) {
        // An unknown status text reads as draft, which is open.
        if (!isOpen(order->status())) continue;
        for (const PurchaseOrderLine* line : order->lines())
            if (const ProductVariant* v = line->variant()) onOrder[v->id()] += line->quantityOutstanding();
    }
    return onOrder;
}

// Joins sales, open orders and approvals by variant id, runs the calculator for each variant that
// isn't archived, and keeps those that need ordering or carry an approval. The rows hold pointers
// to the store's variants and approvals, not copies.
std::vector<ReorderService::Row> ReorderService::rows(int daysOfCover, const QDateTime& now) const {
    std::vector<Row> out;
    const std::vector<ProductVariant*> variants = fetchOrNothing<ProductVariant>(store_);
    if (variants.empty()) return out;

    const SoldQuantities sold = soldFigures(now, false);
    const QHash<QUuid, double> onOrder = quantitiesOnOrder();
    QHash<QUuid, ReorderApproval*> approvals;
    // Of several approvals of one variant the first met counts.
    for (ReorderApproval* a : fetchOrNothing<ReorderApproval>(store_))
        if (const ProductVariant* v = a->variant())
            if (!approvals.contains(v->id())) approvals.insert(v->id(), a);

    for (ProductVariant* variant : variants) {
        const Product* product = variant->product();
        // An approval for such a variant isn't listed either, and as createPurchaseOrders works
        // from these rows, it neither orders nor removes it.
        if (variant->isArchived() || !product || product->isArchived()) continue;
        const Supplier* supplier = product->supplier();
        const QUuid id = variant->id();
        const auto figures = sold.value(id, {0.0, 0.0});

        ReorderCalculator::Input input;
        input.onHand = variant->quantityOnHand();
        input.onOrder = onOrder.value(id, 0.0);
        input.targetStock = variant->targetStock();
        input.packSize = product->packSize();
        // The default stands in for a missing supplier only; a supplier with a lead time of 0
        // keeps 0.
        input.leadTimeDays = supplier ? int(supplier->leadTimeDays()) : kDefaultLeadTimeDays;
        input.daysOfCover = daysOfCover;
        input.soldLast28 = figures.first;
        input.soldLast7 = figures.second;

        // For example, 56 sold in 28 days and 14 in the last 7 give (56 + 14) / 35 = 2 a day. Over
        // 7 days of lead time and 14 of cover that is 42; with a target of 10 and 20 on hand, 32
        // are needed, which in packs of 12 makes 36.
        ReorderCalculator::Result result = ReorderCalculator::figures(input);
        ReorderApproval* approval = approvals.value(id, nullptr);
        // An approved row stays listed even when nothing is suggested any more, so it can still be
        // reset or ordered.
        if (!(result.quantity > 0) && !approval) continue;
        // Written after the test above, so the text is built just for rows that are shown.
        result.working = ReorderCalculator::working(input, result);

        Row row;
        row.variant = variant;
        row.supplierName = supplier ? supplier->name() : QString();
        // Left unset without a supplier, which is how createPurchaseOrders recognises the lines of
        // the supplierless group.
        if (supplier) row.supplierID = supplier->id();
        row.onHand = input.onHand;
        row.onOrder = input.onOrder;
        row.soldLast28 = input.soldLast28;
        row.soldLast7 = input.soldLast7;
        row.result = std::move(result);
        row.approval = approval;
        row.unitCost = product->costPrice();
        out.push_back(std::move(row));
    }

    // By supplier as people read names (case aside), the exact name keeping one supplier's lines
    // together where two names differ only in case; then by item; rows without a supplier name last.
    // Keys of case-folded names: a collator of the C locale compares by code point whatever its case
    // setting, and folding makes those keys ignore case as well.
    QCollator folded;
    folded.setCaseSensitivity(Qt::CaseInsensitive);
    QCollator exact;
    exact.setCaseSensitivity(Qt::CaseSensitive);
    // The sort keys are worked out once per row, so the comparisons don't collate the names again;
    // index leads back to the row in out.
    struct Keyed {
        size_t index;
        bool noSupplier;
        QCollatorSortKey supplier;
        QCollatorSortKey supplierExact;
        QCollatorSortKey item;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(out.size());
    // Many rows share a supplier, so the two keys of each name are made once and copied from here.
    QHash<QString, std::pair<QCollatorSortKey, QCollatorSortKey>> supplierKeys;
    for (size_t i = 0; i < out.size(); ++i) {
        const QString& name = out[i].supplierName;
        auto found = supplierKeys.find(name);
        if (found == supplierKeys.end())
            found = supplierKeys.insert(name, {folded.sortKey(name.toCaseFolded()), exact.sortKey(name)});
        keyed.push_back({i, name.isEmpty(), found->first, found->second, folded.sortKey(out[i].variant->displayName().toCaseFolded())});
    }
    // Rows that compare equal keep the order in which the variants were fetched.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        // When just one of the two has no supplier name, a goes first exactly if b is the one
        // without.
        if (a.noSupplier != b.noSupplier) return b.noSupplier;
        if (const int c = a.supplier.compare(b.supplier)) return c < 0;
        if (const int c = a.supplierExact.compare(b.supplierExact)) return c < 0;
        const QString& an = out[a.index].supplierName;
        const QString& bn = out[b.index].supplierName;
        // Two different names can still collate as equal; comparing the plain text then keeps
        // their rows from mixing.
        if (an != bn) return an < bn;
        return a.item.compare(b.item) < 0;
    });
    std::vector<Row> sorted;
    sorted.reserve(out.size());
    // The comparison above reads names from out, so rows are moved only after sorting is finished.
    // Each index occurs once, so no row is moved twice.
    for (const Keyed& k : keyed) sorted.push_back(std::move(out[k.index]));
    return sorted;
}

// ---- approvals ---------------------------------------------------------------------------------

void ReorderService::approve(const Row& row, std::optional<double> quantity, const std::optional<QString>& aiReason,
                             const User* by, const QDateTime& now) {
    checkManage(by);
    const double suggested = row.result.quantity;
    // A quantity passed in wins, then the one already approved, then the suggestion. Approving
    // again without a quantity a row approved at 24 and now suggested at 36 thus keeps 24.
    const double approved = quantity ? *quantity : row.approval ? row.approval->quantity() : suggested;
    // Also refuses NaN; an infinite quantity is no quantity to order.
    if (!(approved >= 0) || !std::isfinite(approved)) throw ReorderError::negativeQuantity();

    const QString userName = actingName(by);
    const QString item = row.variant->displayName();
    // The approval and its log entry are made within one save, so that neither is kept without the
    // other.
    saveOrRollBack(store_, [&] {
        ReorderApproval* approval = row.approval;
        if (approval) {
            approval->setQuantity(approved);
            approval->setApprovedBy(userName);
        } else {
            approval = store_.create<ReorderApproval>(row.variant, approved, suggested, userName);
            store_.insert(approval);
        }
        approval->setApprovedAt(now);
        // Approving without a reason clears an earlier one; createPurchaseOrders picks the wording
        // of the line's note by whether this text is empty.
        approval->setAiReason(aiReason.value_or(QString()));

        if (aiReason) {
            logActivity(store_, ActivityKind::purchasing,
                        QStringLiteral("Accepted the AI suggestion to order ") + q(approved) + u' ' + item,
                        QStringLiteral("App suggested ") + q(suggested) + QStringLiteral(". AI: ") + *aiReason, by);
        } else {
            // A changed quantity is logged with both figures, an unchanged one with the full
            // working. 12 and 12.00005 lie within the tolerance and count as unchanged.
            const QString details = std::abs(approved - suggested) > kSameQuantity
                                        ? QStringLiteral("Suggested ") + q(suggested) + QStringLiteral("; changed to ") +
                                              q(approved)
                                        : row.result.working;
            logActivity(store_, ActivityKind::purchasing,
                        QStringLiteral("Approved reorder of ") + q(approved) + u' ' + item, details, by);
        }
    });
}

// Approves the suggestions that have no approval yet and gives their number. Rows already approved
// are passed over, so quantities set by hand are kept. With nothing to approve it returns 0
// without saving or logging.
int ReorderService::approveAll(const std::vector<Row>& rows, const User* by, const QDateTime& now) {
    checkManage(by);
    std::vector<const Row*> picked;
    for (const Row& row : rows)
        if (!row.approval && row.result.quantity > 0) picked.push_back(&row);
    if (picked.empty()) return 0;

    const QString userName = actingName(by);
    return saveOrRollBack(store_, [&] {
        for (const Row* row : picked) {
            auto* approval = store_.create<ReorderApproval>(row->variant, row->result.quantity, row->result.quantity, userName);
            store_.insert(approval);
            approval->setApprovedAt(now);
        }
        const int count = int(picked.size());
        // One entry covers the whole batch rather than one for each line.
        logActivity(store_, ActivityKind::purchasing,
                    QStringLiteral("Approved ") + QString::number(count) + QStringLiteral(" reorder line(s) as suggested"),
                    QString(), by);
        return count;
    });
}

void ReorderService::reset(const Row& row, const User* by) {
    checkManage(by);
    if (!row.approval) return;
    const QString item = row.variant->displayName();
    saveOrRollBack(store_, [&] {
        // The caller's row still points to the removed approval, so the list has to be read again
        // through rows before that row is used.
        store_.remove(row.approval);
        logActivity(store_, ActivityKind::purchasing,
                    QStringLiteral("Reset the reorder line for ") + item + QStringLiteral(" to automatic"), QString(), by);
    });
}

// ---- draft orders ------------------------------------------------------------------------------

std::vector<PurchaseOrder*> ReorderService::createPurchaseOrders(int daysOfCover, const User* by, const QDateTime& now) {
    checkManage(by);
    // The rows are worked out afresh instead of being taken from the caller, so suggestions and
    // workings in the notes match the store at this moment. The ordered quantities come from the
    // approvals.
    const std::vector<Row> all = rows(daysOfCover, now);
    std::vector<const Row*> approved;
    std::vector<const Row*> toOrder;
    for (const Row& row : all) {
        if (!row.approval) continue;
        // Approvals of 0 are collected here but not in toOrder: they make no order line, yet are
        // used up with the rest at the end.
        approved.push_back(&row);
        if (row.approval->quantity() > 0) toOrder.push_back(&row);
    }
    if (toOrder.empty()) throw ReorderError::nothingApproved();

    // Groups by supplier id in the order of their first line; lines without a supplier form one group.
    std::vector<std::vector<const Row*>> groups;
    // Holds positions in groups rather than pointers, which would dangle when groups grows.
    QHash<QUuid, size_t> groupOf;   // the null id stands for "no supplier"
    for (const Row* row : toOrder) {
        const QUuid key = row->supplierID.value_or(QUuid());
        auto found = groupOf.find(key);
        if (found == groupOf.end()) {
            found = groupOf.insert(key, groups.size());
            groups.emplace_back();
        }
        groups[*found].push_back(row);
    }

    const QString userName = actingName(by);
    return saveOrRollBack(store_, [&] {
        // Read once and counted up by group: with a first number of 41, three groups become 41, 42
        // and 43.
        const qint64 first = orders_.nextNumberValue();
        std::vector<PurchaseOrder*> created;
        for (size_t i = 0; i < groups.size(); ++i) {
            const std::vector<const Row*>& group = groups[i];
            auto* order = store_.create<PurchaseOrder>(PurchaseOrderService::numberText(first + qint64(i)));
            store_.insert(order);
            order->setCreatedAt(now);
            order->setCreatedBy(userName);
            // The group's first row can speak for all, since its rows share one supplier id.
            const Product* product = group.front()->variant->product();
            order->setSupplier(product ? product->supplier() : nullptr);
            order->setSupplierName(group.front()->supplierName);
            order->setFromReorderList(true);

            for (size_t k = 0; k < group.size(); ++k) {
                const Row& row = *group[k];
                const ReorderApproval& a = *row.approval;
                auto* line = store_.create<PurchaseOrderLine>(qint64(k));
                store_.insert(line);
                line->setOrder(order);
                line->copyItem(row.variant);
                // The approved quantity is taken as it stands and not rounded to packs again, so a
                // changed quantity reaches the order unaltered.
                line->setQuantityOrdered(a.quantity());
                line->setUnitCost(row.unitCost);
                // This is the suggestion as just recalculated, which may differ from the one shown
                // when the line was approved.
                const double s = row.result.quantity;
                QString note;
                // The AI reason is tested first, so an accepted AI quantity is described as such
                // even if it also differs from the suggestion. An approval of 24 against a
                // suggestion of 36 reads "AI suggestion 24 (app suggested 36)".
                if (!a.aiReason().isEmpty())
                    note = QStringLiteral("AI suggestion ") + q(a.quantity()) + QStringLiteral(" (app suggested ") + q(s) +
                           QStringLiteral("), accepted by ") + a.approvedBy() + QStringLiteral(": ") + a.aiReason();
                else if (a.wasEdited())
                    note = QStringLiteral("Suggested ") + q(s) + QStringLiteral(", approved ") + q(a.quantity()) +
                           QStringLiteral(" by ") + a.approvedBy();
                else
                    note = row.result.working + QStringLiteral(" Approved by ") + a.approvedBy() + u'.';
                line->setSuggestionNote(note);
            }

            const QString supplierText = order->supplierName().isEmpty() ? QStringLiteral("No supplier yet")
                                                                         : order->supplierName();
            // Logged after the lines are in place, because the text gives their number and the
            // order's value.
            logActivity(store_, ActivityKind::purchasing,
                        QStringLiteral("Created ") + order->number() + QStringLiteral(" from the reorder list"),
                        supplierText + QStringLiteral(": ") + QString::number(group.size()) +
                            QStringLiteral(" line(s), ") + Currency::format(order->orderedValue()),
                        by);
            created.push_back(order);
        }
        // The approvals go last, since the notes above read from them, and within the same save,
        // so that a failure doesn't use them up without orders.
        for (const Row* row : approved) store_.remove(row->approval);
        return created;
    });
}

// The permission is checked before the settings, so a user without it gets the error even when
// there is no settings record. Values outside the range are pulled to its ends: 200 is stored as
// 180 and -5 as 0.
void ReorderService::setDaysOfCover(AppSettings* settings, int days, const User* by) {
    if (!userCan(by, Permission::managePurchasing)) throw ReorderError::notAllowed();
    if (!settings) return;
    saveOrRollBack(store_, [&] { settings->setReorderDaysOfCover(std::clamp(days, 0, 180)); });
}

} // namespace vl
