// Purchase orders: numbering, lines, details and the life cycle; receiving deliveries against them.
#include "services/PurchaseOrderService.h"

#include "models/Models.h"
#include "models/Purchasing.h"
#include "services/ActivityLog.h"
#include "services/Permission.h"
#include "services/Saving.h"
#include "services/StockPosting.h"
#include "utilities/Formatting.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vl {

namespace {

// A number's rest longer than this is no running number of ours, and reading it would overflow.
constexpr qsizetype kMaxNumberDigits = 18;

// One leading sign and 1 to 18 decimal digits, nothing else.
std::optional<qint64> readNumber(QStringView rest) {
    // For "-012" the sign moves i to 1, three digits remain, and the result is -12. A lone sign
    // leaves no digits and reads as nothing.
    qsizetype i = 0;
    bool negative = false;
    if (!rest.isEmpty() && (rest[0] == u'+' || rest[0] == u'-')) {
        negative = rest[0] == u'-';
        i = 1;
    }
    const qsizetype digits = rest.size() - i;
    // Eighteen digits give at most 999,999,999,999,999,999, well below the limit of qint64, so the
    // loop below needs no overflow check of its own.
    if (digits < 1 || digits > kMaxNumberDigits) return std::nullopt;
    qint64 value = 0;
    for (; i < rest.size(); ++i) {
        const QChar c = rest[i];
        // Compares with the plain digits 0 to 9 because Unicode has decimal digits of other
        // scripts, for which the subtraction below would give a wrong value.
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return negative ? -value : value;
}

// The finiteness test matters for infinity, which would pass the comparison alone; NaN fails
// either way.
bool isFiniteAtLeastZero(double x) { return std::isfinite(x) && x >= 0; }
bool isFinitePositive(double x) { return std::isfinite(x) && x > 0; }

// The scale is ten to the number of decimals kept: with 10000, 1.33333 becomes 1.3333. Halves
// round away from zero.
double roundedTo(double x, double scale) { return std::round(x * scale) / scale; }

// A window of the journal larger than this is not read to find an order's deliveries: the look-up by
// the order's products reads less.
constexpr int kMaxDeliveryWindow = 40000;

// Archiving a product archives its variants in effect, even when their own flags are unset. A
// variant without a product is judged by its own flag.
bool isArchivedItem(const ProductVariant& variant) {
    const Product* product = variant.product();
    return variant.isArchived() || (product && product->isArchived());
}

} // namespace

// ---- errors ------------------------------------------------------------------------------------

PurchaseOrderError PurchaseOrderError::notEditable(const QString& t) {
    // The last value repeats the status title on its own, so a caller can use it without taking
    // the message apart.
    return {Kind::notEditable,
            QStringLiteral("This order is ") + t +
                QStringLiteral(", so its lines can't be changed. Only Draft and Ordered orders with nothing received "
                               "can be edited."),
            t};
}
PurchaseOrderError PurchaseOrderError::itemArchived(const QString& n) {
    return {Kind::itemArchived, n + QStringLiteral(" is archived. Restore it before ordering or receiving it."), n};
}
// Thrown by receive when a line has a quantity but its variant is gone. Receiving 0 works because
// receive leaves such lines out before it looks at their items.
PurchaseOrderError PurchaseOrderError::itemMissing(const QString& n) {
    return {Kind::itemMissing,
            n + QStringLiteral(" has been deleted from Products, so it can't be received. Receive 0 of it."), n};
}
// Expects the text that title() gives for a status, since the Draft case is recognised by
// comparing that text. If the title of the draft status changes, this comparison has to change
// with it, or drafts get the other message.
PurchaseOrderError PurchaseOrderError::notReceivable(const QString& t) {
    const QString message = t == QLatin1String("Draft")
                                ? QStringLiteral("Mark the order as ordered before receiving against it.")
                                : QStringLiteral("This order is ") + t +
                                      QStringLiteral(", so nothing more can be received against it.");
    return {Kind::notReceivable, message, t};
}
PurchaseOrderError PurchaseOrderError::noLines() {
    return {Kind::noLines, QStringLiteral("Add at least one item to the order first.")};
}
PurchaseOrderError PurchaseOrderError::noSupplier() {
    return {Kind::noSupplier, QStringLiteral("Choose the supplier before marking the order as ordered.")};
}
// Also raised for infinite or NaN quantities. When receiving, zero is accepted for a single line
// and only negative or non-finite input ends up here.
PurchaseOrderError PurchaseOrderError::badQuantity() {
    return {Kind::badQuantity, QStringLiteral("Enter a quantity greater than zero.")};
}
// Also covers a cost that is infinite or NaN, not just one below zero.
PurchaseOrderError PurchaseOrderError::negativeCost() {
    return {Kind::negativeCost, QStringLiteral("The unit cost can't be negative.")};
}
PurchaseOrderError PurchaseOrderError::nothingArrived() {
    return {Kind::nothingArrived, QStringLiteral("Enter how many arrived of at least one item.")};
}
PurchaseOrderError PurchaseOrderError::cannotCancel() {
    return {Kind::cannotCancel, QStringLiteral("Only a Draft or Ordered order with nothing received can be cancelled. "
                                               "Use Close Short when part of it came.")};
}
PurchaseOrderError PurchaseOrderError::cannotCloseShort() {
    return {Kind::cannotCloseShort,
            QStringLiteral("Close Short is for an order that is partially received and won't be completed.")};
}
PurchaseOrderError PurchaseOrderError::cannotDelete() {
    return {Kind::cannotDelete, QStringLiteral("Only a Draft, or a Cancelled order with nothing received, can be "
                                               "deleted. Orders with deliveries stay as a record.")};
}
// Receiving is checked against its own permission, apart from the one for managing orders, hence
// two errors of the same kind with different messages.
PurchaseOrderError PurchaseOrderError::notAllowedToReceive() {
    return {Kind::notAllowed, QStringLiteral("Sign in to receive deliveries.")};
}
PurchaseOrderError PurchaseOrderError::notAllowedToManage() {
    return {Kind::notAllowed, QStringLiteral("Only an admin or manager can change purchase orders.")};
}

// ---- numbering ---------------------------------------------------------------------------------

qint64 PurchaseOrderService::nextNumberValue() const {
    // Stays empty until a number has been read, instead of starting at 0, so that negative numbers
    // count as well: if -5 is the only one, the next is -4.
    std::optional<qint64> largest;
    for (const PurchaseOrder* order : store_.fetch<PurchaseOrder>()) {
        // The first three characters are the prefix, whatever they are.
        const QString& number = order->number();
        if (number.size() <= 3) continue;
        // Numbers whose rest is not purely a signed integer are passed over. With "PO-0041" and
        // "PO-12A" stored, only 41 counts and the next value is 42.
        if (const auto n = readNumber(QStringView(number).mid(3)))
            if (!largest || *n > *largest) largest = *n;
    }
    return largest ? *largest + 1 : 1;
}

QString PurchaseOrderService::numberText(qint64 value) {
    // printf's "%04d": the sign counts towards the width.
    const QString digits = QString::number(value < 0 ? -value : value);
    // 7 becomes PO-0007 and 12345 stays whole as PO-12345. -5 becomes PO--005, which
    // nextNumberValue reads back as -5 after dropping three characters.
    return QStringLiteral("PO-") + (value < 0 ? QStringLiteral("-") + digits.rightJustified(3, u'0')
                                              : digits.rightJustified(4, u'0'));
}

// ---- orders and lines --------------------------------------------------------------------------

void PurchaseOrderService::checkManage(const User* by) const {
    if (!userCan(by, Permission::managePurchasing)) throw PurchaseOrderError::notAllowedToManage();
}

// The order and its log entry are made inside one saveOrRollBack, so they belong to the same save.
// The supplier may be null; its name is then stored empty, and markOrdered refuses the order until
// a name is there.
PurchaseOrder* PurchaseOrderService::create(Supplier* supplier, const User* by, const QDateTime& now) {
    checkManage(by);
    const QString number = numberText(nextNumberValue());
    return saveOrRollBack(store_, [&] {
        auto* order = store_.create<PurchaseOrder>(number);
        store_.insert(order);
        order->setCreatedAt(now);
        order->setCreatedBy(actingName(by));
        order->setSupplier(supplier);
        // The name is copied onto the order, and the documents and log entries read this copy
        // rather than the linked supplier.
        order->setSupplierName(supplier ? supplier->name() : QString());
        logActivity(store_, ActivityKind::purchasing, QStringLiteral("Created ") + number, order->supplierName(), by);
        return order;
    });
}

// Guards every change to the lines, and a change of supplier in saveDetails. The status alone is
// not enough: an order in an editable status is still refused once any quantity has been received.
void PurchaseOrderService::checkEditable(const PurchaseOrder& order) const {
    const PurchaseOrderStatus status = order.status();
    const bool editable = status == PurchaseOrderStatus::draft || status == PurchaseOrderStatus::ordered;
    if (!editable || order.hasReceivedAnything()) throw PurchaseOrderError::notEditable(title(status));
}

// Adds to the line that already holds this variant, or else appends a new one, and returns the
// line used. The checks run before the save begins, so a refused call has changed nothing.
PurchaseOrderLine* PurchaseOrderService::addLine(PurchaseOrder* order, ProductVariant* variant, double quantity,
                                                 std::optional<double> unitCost, const User* by) {
    checkManage(by);
    checkEditable(*order);
    if (!isFinitePositive(quantity)) throw PurchaseOrderError::badQuantity();
    if (isArchivedItem(*variant)) throw PurchaseOrderError::itemArchived(variant->displayName());
    const Product* product = variant->product();
    // A cost passed in wins, even 0; otherwise the product's current cost is taken, or 0 for a
    // variant without a product.
    const double cost = unitCost ? *unitCost : product ? product->costPrice() : 0;
    if (!isFiniteAtLeastZero(cost)) throw PurchaseOrderError::negativeCost();

    const std::vector<PurchaseOrderLine*> lines = order->sortedLines();
    return saveOrRollBack(store_, [&] {
        for (PurchaseOrderLine* line : lines) {
            // A line whose variant was deleted reads its variant as absent and never matches.
            if (line->variant() == variant) {
                // Adding 3 to a line of 5 makes it 8. The line keeps the unit cost it had; the
                // cost worked out above is used only for a new line.
                line->setQuantityOrdered(line->quantityOrdered() + quantity);
                return line;
            }
        }
        // Continues from the last sorted line rather than from the number of lines: with positions
        // 0, 1 and 4 the new line gets 5, where a count would give 3 and put it before the last.
        auto* line = store_.create<PurchaseOrderLine>(lines.empty() ? qint64(0) : lines.back()->sortOrder() + 1);
        store_.insert(line);
        line->setOrder(order);
        line->copyItem(variant);
        line->setQuantityOrdered(quantity);
        line->setUnitCost(cost);
        return line;
    });
}

// Replaces quantity and cost, unlike addLine, which adds to the quantity. A line that belongs to
// no order is ignored silently, before the permission is even checked.
void PurchaseOrderService::updateLine(PurchaseOrderLine* line, double quantity, double unitCost, const User* by) {
    PurchaseOrder* order = line->order();
    if (!order) return;
    checkManage(by);
    checkEditable(*order);
    if (!isFinitePositive(quantity)) throw PurchaseOrderError::badQuantity();
    if (!isFiniteAtLeastZero(unitCost)) throw PurchaseOrderError::negativeCost();
    saveOrRollBack(store_, [&] {
        line->setQuantityOrdered(quantity);
        line->setUnitCost(unitCost);
    });
}

void PurchaseOrderService::removeLine(PurchaseOrderLine* line, const User* by) {
    PurchaseOrder* order = line->order();
    if (!order) return;
    checkManage(by);
    checkEditable(*order);
    saveOrRollBack(store_, [&] { store_.remove(line); });
}

// The expected date and notes can be saved in any status; only a different supplier needs an
// editable order. An absent date clears the stored one.
void PurchaseOrderService::saveDetails(PurchaseOrder* order, Supplier* supplier,
                                       const std::optional<QDateTime>& expectedDate, const QString& notes,
                                       const User* by) {
    checkManage(by);
    // Compares which supplier is linked, not its name. Saving with the same supplier therefore
    // leaves the name stored on the order as it was, even if the supplier has since been renamed.
    const bool supplierChanges = order->supplier() != supplier;
    if (supplierChanges) checkEditable(*order);
    saveOrRollBack(store_, [&] {
        if (supplierChanges) {
            order->setSupplier(supplier);
            order->setSupplierName(supplier ? supplier->name() : QString());
        }
        order->setExpectedDate(expectedDate);
        order->setNotes(notes.trimmed());
        logActivity(store_, ActivityKind::purchasing, QStringLiteral("Saved ") + order->number(), QString(), by);
    });
}

// The only step from Draft to Ordered. It asks for at least one line and a supplier name that is
// not just blanks, and it tests the name stored on the order, not the link.
void PurchaseOrderService::markOrdered(PurchaseOrder* order, const User* by, const QDateTime& now) {
    checkManage(by);
    if (order->status() != PurchaseOrderStatus::draft) throw PurchaseOrderError::notEditable(title(order->status()));
    if (order->lines().empty()) throw PurchaseOrderError::noLines();
    if (order->supplierName().trimmed().isEmpty()) throw PurchaseOrderError::noSupplier();

    saveOrRollBack(store_, [&] {
        order->setStatus(PurchaseOrderStatus::ordered);
        order->setOrderedAt(now);
        order->setOrderedBy(actingName(by));
        // A date the user entered is kept. Otherwise the supplier's lead time, or 7 days without a
        // linked supplier, is added to the local day: ordered on 3 March with a lead time of 10,
        // it is expected at the start of 13 March.
        if (!order->expectedDate()) {
            const Supplier* supplier = order->supplier();
            const qint64 leadTime = supplier ? supplier->leadTimeDays() : 7;
            order->setExpectedDate(now.toLocalTime().date().addDays(leadTime).startOfDay());
        }
        QString details = QString::number(order->lines().size()) + QStringLiteral(" line(s), ") +
                          Currency::format(order->orderedValue());
        if (const auto expected = order->expectedDate())
            details += QStringLiteral(", expected ") + ReceiptDocument::dateText(expected->toLocalTime().date());
        logActivity(store_, ActivityKind::purchasing,
                    QStringLiteral("Ordered ") + order->number() + QStringLiteral(" from ") + order->supplierName(),
                    details, by);
    });
}

void PurchaseOrderService::closeShort(PurchaseOrder* order, const User* by, const QDateTime& now) {
    checkManage(by);
    // The stored text itself: an unknown status is no partly received order.
    if (order->statusRaw() != rawValue(PurchaseOrderStatus::partiallyReceived))
        throw PurchaseOrderError::cannotCloseShort();
    // Ends the order without touching stock or the received figures. The outstanding quantities
    // are added up only for the log entry.
    saveOrRollBack(store_, [&] {
        order->setStatus(PurchaseOrderStatus::closedShort);
        order->setClosedAt(now);
        double missing = 0;
        for (const PurchaseOrderLine* line : order->lines()) missing += line->quantityOutstanding();
        logActivity(store_, ActivityKind::purchasing,
                    QStringLiteral("Closed ") + order->number() + QStringLiteral(" short"),
                    Quantity::format(missing) + QStringLiteral(" unit(s) never came"), by);
    });
}

// Allowed in the same states in which lines can be edited. The closing time is set here too, so
// having one does not mean that the order was received.
void PurchaseOrderService::cancel(PurchaseOrder* order, const User* by, const QDateTime& now) {
    checkManage(by);
    const PurchaseOrderStatus status = order->status();
    const bool cancellable = status == PurchaseOrderStatus::draft || status == PurchaseOrderStatus::ordered;
    if (!cancellable || order->hasReceivedAnything()) throw PurchaseOrderError::cannotCancel();
    saveOrRollBack(store_, [&] {
        order->setStatus(PurchaseOrderStatus::cancelled);
        order->setClosedAt(now);
        logActivity(store_, ActivityKind::purchasing, QStringLiteral("Cancelled ") + order->number(),
                    order->supplierName(), by);
    });
}

void PurchaseOrderService::deleteOrder(PurchaseOrder* order, const User* by) {
    checkManage(by);
    const PurchaseOrderStatus status = order->status();
    // A draft may go on its status alone, while a cancelled order must also have nothing received.
    const bool deletable = status == PurchaseOrderStatus::draft ||
                           (status == PurchaseOrderStatus::cancelled && !order->hasReceivedAnything());
    if (!deletable) throw PurchaseOrderError::cannotDelete();
    // Copied first because the log entry is written after the order has been removed, when it
    // should no longer be read.
    const QString number = order->number();
    saveOrRollBack(store_, [&] {
        store_.remove(order);
        logActivity(store_, ActivityKind::purchasing, QStringLiteral("Deleted ") + number, QString(), by);
    });
}

// ---- receiving ---------------------------------------------------------------------------------

double PurchaseOrderService::averagedCost(double cost, double onHand, double quantity, double unitCost) {
    // Stock below zero counts as none. With -4 on hand, 5 units arriving at 3.50 give a cost of
    // 3.50, as there is nothing held to average with.
    const double held = std::max(onHand, 0.0);
    // Avoids dividing by zero. Written as a negated comparison so that a NaN sum also returns the
    // old cost.
    if (!(quantity + held > 0)) return cost;
    // Weights each cost by its units: 10 held at 2.00 and 5 arriving at 3.50 give (20 + 17.5) / 15
    // = 2.5. Four decimals are kept, finer than cents, so that rounding adds up less over many
    // deliveries.
    return roundedTo((cost * held + quantity * unitCost) / (quantity + held), 10000);
}

// Works in two stages: all input is checked first, then everything is booked inside one
// saveOrRollBack. One bad line therefore refuses the whole delivery before any stock or cost has
// moved.
void PurchaseOrderService::receive(PurchaseOrder* order, const std::vector<ReceiptLine>& lines, const QString& note,
                                   const User* by, const QDateTime& now) {
    if (!userCan(by, Permission::receiveStock)) throw PurchaseOrderError::notAllowedToReceive();
    const PurchaseOrderStatus status = order->status();
    if (!canReceive(status)) throw PurchaseOrderError::notReceivable(title(status));

    QHash<QUuid, PurchaseOrderLine*> orderLines;
    for (PurchaseOrderLine* line : order->lines()) orderLines.insert(line->id(), line);

    // Lines of other orders take no part: neither in the checks nor in what is booked and logged.
    struct Booking {
        PurchaseOrderLine* line;
        double quantity;
        double unitCost;
    };
    std::vector<Booking> arrived;
    for (const ReceiptLine& r : lines) {
        PurchaseOrderLine* line = orderLines.value(r.lineID, nullptr);
        if (!line) continue;
        if (!(std::isfinite(r.quantity) && r.quantity >= 0)) throw PurchaseOrderError::badQuantity();
        if (!isFiniteAtLeastZero(r.unitCost)) throw PurchaseOrderError::negativeCost();
        // Lines with 0 drop out here, after their cost was checked but before their item is, so a
        // deleted or archived item does not block the rest of the delivery.
        if (r.quantity != 0) arrived.push_back({line, r.quantity, r.unitCost});
    }
    if (arrived.empty()) throw PurchaseOrderError::nothingArrived();
    // Runs only over what arrived, and as a pass of its own, so that the booking below can rely on
    // each line having a variant.
    for (const Booking& b : arrived) {
        const ProductVariant* variant = b.line->variant();
        if (!variant) throw PurchaseOrderError::itemMissing(b.line->itemName());
        if (isArchivedItem(*variant)) throw PurchaseOrderError::itemArchived(variant->displayName());
    }

    const QString number = order->number();
    const QString trimmedNote = note.trimmed();
    const QString movementNote =
        QStringLiteral("Received on ") + number + (trimmedNote.isEmpty() ? QString() : QStringLiteral(". ") + trimmedNote);
    const QString userName = actingName(by);

    saveOrRollBack(store_, [&] {
        double units = 0;
        double value = 0;
        for (const Booking& b : arrived) {
            ProductVariant* variant = b.line->variant();
            Product* product = variant->product();
            // Earlier lines of this delivery for the product's other variants are already on hand.
            if (product)
                product->setCostPrice(
                    averagedCost(product->costPrice(), product->quantityOnHand(), b.quantity, b.unitCost));
            // Must follow the averaging above, which needs the stock before this line. With 10
            // held at 2.00 and 5 arriving at 3.50, posting first would count the 5 twice: (30 +
            // 17.5) / 20 = 2.375 instead of 2.5.
            StockPosting posting(variant, MovementType::received, b.quantity, userName, Instant::from(now));
            posting.unitCost = b.unitCost;
            posting.note = movementNote;
            // findDeliveries looks movements up by this reference, so it has to be exactly the
            // order's number.
            posting.reference = number;
            postStockMovement(store_, posting);
            // Raised by the same quantity as the movement just posted; findDeliveries depends on
            // the two agreeing to recognise a complete set of deliveries.
            b.line->setQuantityReceived(b.line->quantityReceived() + b.quantity);
            // Rounded to cents at each receipt: 3 units at 1.333 add 4.00, not 3.999. The value
            // for the log is summed unrounded and rounded once at the end.
            b.line->setReceivedValue(roundToCents(b.line->receivedValue() + b.quantity * b.unitCost));
            units += b.quantity;
            value += b.quantity * b.unitCost;
        }

        // Decided after all lines are booked, since an earlier look would miss quantities from
        // this same delivery.
        const PurchaseOrderStatus reached =
            order->isFullyReceived() ? PurchaseOrderStatus::received : PurchaseOrderStatus::partiallyReceived;
        order->setStatus(reached);
        // A partly received order stays open without a closing time. The time is the same `now`
        // the movements were given, which is what lets findDeliveries search around it.
        if (reached == PurchaseOrderStatus::received) order->setClosedAt(now);
        logActivity(store_, ActivityKind::purchasing,
                    QStringLiteral("Received ") + Quantity::format(units) + QStringLiteral(" unit(s) on ") + number,
                    QString::number(arrived.size()) + QStringLiteral(" line(s), ") +
                        Currency::format(roundToCents(value)) + QStringLiteral(". Order now ") + title(reached),
                    by);
    });
}

// ---- deliveries --------------------------------------------------------------------------------

std::vector<StockMovement*> PurchaseOrderService::deliveries(const PurchaseOrder& order) {
    // Results are kept per order until the generation of movements, orders or order lines changes;
    // then all of them are dropped, because the cache holds plain pointers to orders and movements
    // that may be gone.
    const std::array<quint64, 3> key{store_.generation(Entity::StockMovement), store_.generation(Entity::PurchaseOrder),
                                     store_.generation(Entity::PurchaseOrderLine)};
    if (key != deliveriesKey_) {
        deliveries_.clear();
        deliveriesKey_ = key;
    }
    auto it = deliveries_.find(&order);
    // An empty result is stored as well, so an order without deliveries is not searched for again
    // on each call.
    if (it == deliveries_.end()) it = deliveries_.insert(&order, findDeliveries(order));
    return *it;
}

std::vector<StockMovement*> PurchaseOrderService::findDeliveries(const PurchaseOrder& order) {
    // The journal has no index on references, so the deliveries are first looked for where receiving
    // puts them, and each find is taken only when the order's own received figures account for it:
    // receiving adds every delivery to its line, so when the movements found add up, item by item, to
    // what the lines say arrived, there is no other. Anything else (figures that do not agree, as the
    // sample shop's or an order whose delivered items were removed) is looked up through the order's
    // products, which is complete whatever the figures say.
    using MF = Filter<StockMovement>;
    const QString number = order.number();
    const MF received = MF::eq(StockMovement::F::reference, number) && MF::eq(StockMovement::F::typeRaw, rawValue(MovementType::received));
    auto oldestFirst = [](std::vector<StockMovement*> found) {
        // Compares whole seconds only. The sort is stable, so movements within the same second
        // keep the order they came in.
        std::stable_sort(found.begin(), found.end(), [](const StockMovement* a, const StockMovement* b) {
            return a->timestampInstant().secs < b->timestampInstant().secs;
        });
        return found;
    };

    // Received quantities are summed per variant, so two lines for the same item are compared as
    // one figure.
    QHash<const ProductVariant*, double> arrived;
    bool traceable = true;
    for (const PurchaseOrderLine* line : order.lines()) {
        if (!line->isLive() || line->quantityReceived() == 0) continue;
        // A deleted variant cannot be matched to movements, so the two quick searches are skipped.
        // The quantity is still entered under the null key, which keeps `arrived` from being empty
        // and so prevents the early return below.
        if (!line->variant()) traceable = false;
        arrived[line->variant()] += line->quantityReceived();
    }
    const PurchaseOrderStatus status = order.status();
    const bool statusSaysReceived = status == PurchaseOrderStatus::partiallyReceived || status == PurchaseOrderStatus::received ||
                                    status == PurchaseOrderStatus::closedShort;
    // With neither a figure on the lines nor a status that speaks of receiving, the answer is
    // empty without any query. If only the status says so, the search through the products still
    // runs.
    if (arrived.isEmpty() && !statusSaysReceived) return {};

    auto accountedFor = [&](const std::vector<StockMovement*>& found) {
        if (arrived.isEmpty() || !traceable) return false;
        QHash<const ProductVariant*, double> sums;
        for (const StockMovement* m : found) {
            // A movement without a variant, or for an item the lines do not show as received,
            // means the figures and the journal disagree, so the whole find is rejected.
            if (!m->variant() || !arrived.contains(m->variant())) return false;
            sums[m->variant()] += m->quantityChange();
        }
        for (auto a = arrived.cbegin(); a != arrived.cend(); ++a) {
            const double got = sums.value(a.key());
            // Sums of fractions may differ in their last digits, as 0.1 + 0.2 does from 0.3. The
            // allowance is 1e-9 up to a quantity of 1 and grows with it, to about 1e-6 at 1000.
            if (std::abs(got - a.value()) > 1e-9 * std::max(1.0, std::abs(a.value()))) return false;
        }
        return true;
    };
    if (traceable && !arrived.isEmpty()) {
        // The delivery that completed the order is the one it was closed with.
        const std::optional<Instant> closed = order.closedAtInstant();
        if (closed) {
            // Looks one second to either side of the closing time. This is enough when the whole
            // order came in one delivery; with earlier deliveries the sums fall short and the
            // wider window is tried.
            const std::vector<StockMovement*> last = store_.fetch<StockMovement>(
                received && MF::ge(StockMovement::F::timestamp, Instant{closed->secs - 1}) &&
                MF::le(StockMovement::F::timestamp, Instant{closed->secs + 1}));
            if (accountedFor(last)) return oldestFirst(last);
        }
        // Receiving follows the order being placed, and ends with its close.
        const Instant from = order.orderedAtInstant().value_or(order.createdAtInstant());
        // Starts a second before the order was placed, or created if it has no ordering time.
        // Without a closing time the window has no upper end.
        MF window = MF::ge(StockMovement::F::timestamp, Instant{from.secs - 1});
        if (closed) window = window && MF::le(StockMovement::F::timestamp, Instant{closed->secs + 1});
        // Counts all movements in the window, not just this order's, because that is how many
        // would have to be read to pick out the matching ones.
        if (store_.count<StockMovement>(window) <= kMaxDeliveryWindow) {
            const std::vector<StockMovement*> found = store_.fetch<StockMovement>(received && window);
            if (accountedFor(found)) return oldestFirst(found);
        }
    }

    // Uses the product ids held on the lines, which does not need the variant to exist any more.
    // The set makes sure a product with several variants on the order is queried once, so no
    // movement is found twice.
    QSet<QUuid> products;
    for (const PurchaseOrderLine* line : order.lines())
        if (line->isLive() && line->productID()) products.insert(*line->productID());
    std::vector<StockMovement*> found;
    for (const QUuid& product : products) {
        const std::vector<StockMovement*> some = store_.fetch<StockMovement>(received && MF::eq(StockMovement::F::productID, product));
        found.insert(found.end(), some.begin(), some.end());
    }
    // The set yields products in no fixed order, so the finds are first put in key order. The
    // stable sort by time then gives movements of the same second the same sequence on every run.
    std::sort(found.begin(), found.end(), [](const StockMovement* a, const StockMovement* b) { return a->pk() < b->pk(); });
    return oldestFirst(found);
}

} // namespace vl
