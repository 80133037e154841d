// The sale draft's sentences, and what the sales service works out from a draft while it is entered:
// item look-up, prices, taxes, shortfalls, the stored sale moment, adding an item, and the checks.
#include "services/SaleDraft.h"

#include "models/Models.h"
#include "models/Sales.h"
#include "services/Permission.h"
#include "services/SalesService.h"
#include "utilities/Formatting.h"

#include <QTimeZone>

#include <cmath>

namespace vl {

namespace {

// A typed price may differ from the retail price by rounding noise without counting as a change.
constexpr double kPriceTolerance = 0.004;
// Discounts may exceed what they are taken off by this much, for the same reason.
constexpr double kDiscountTolerance = 0.001;

bool isFinite(double v) { return std::isfinite(v); }

} // namespace

// ---- shortfalls and errors ---------------------------------------------------------------------

QString StockShortfall::text() const {
    return itemName + QStringLiteral(": selling ") + Quantity::format(wanted) + QStringLiteral(", ") +
           Quantity::format(onHand) + QStringLiteral(" on hand");
}

SaleError SaleError::badQuantity(const QString& item) {
    return {Kind::badQuantity, QStringLiteral("Enter a quantity greater than zero for ") + item + u'.', item};
}
SaleError SaleError::badPrice(const QString& item) {
    return {Kind::badPrice, QStringLiteral("The price of ") + item + QStringLiteral(" can't be negative."), item};
}
SaleError SaleError::priceChangeNotAllowed(const QString& item) {
    return {Kind::priceChangeNotAllowed,
            QStringLiteral("Only an admin or manager can change the price of ") + item +
                QStringLiteral(". Put it back to the product's price, or ask them to record the sale."),
            item};
}
SaleError SaleError::lineDiscountTooBig(const QString& item) {
    return {Kind::lineDiscountTooBig,
            QStringLiteral("The discount on ") + item + QStringLiteral(" is more than the line is worth."), item};
}
SaleError SaleError::archived(const QString& item) {
    return {Kind::archived, item + QStringLiteral(" is archived. Restore it before selling it."), item};
}
SaleError SaleError::needsApproval(std::vector<StockShortfall> shortfalls) {
    QStringList texts;
    for (const StockShortfall& s : shortfalls) texts << s.text();
    return {Kind::needsApproval,
            QStringLiteral("There isn't enough stock for this sale \u2014 ") + texts.join(QStringLiteral("; ")) +
                QStringLiteral(". An admin or manager must approve with their PIN."),
            QString(), std::move(shortfalls)};
}
SaleError SaleError::customerArchived(const QString& customer) {
    return {Kind::customerArchived,
            customer + QStringLiteral(" is archived. Restore them in Customers before selling to them."), customer};
}
SaleError SaleError::noLines() { return {Kind::noLines, QStringLiteral("Add at least one item to the sale.")}; }
SaleError SaleError::missingItem() {
    return {Kind::missingItem, QStringLiteral("An item on this sale no longer exists. Remove it and add it again.")};
}
SaleError SaleError::saleDiscountTooBig() {
    return {Kind::saleDiscountTooBig, QStringLiteral("The sale discount is more than the sale is worth.")};
}
SaleError SaleError::futureDate() {
    return {Kind::futureDate, QStringLiteral("A sale can't be dated in the future. Choose today or an earlier day.")};
}
SaleError SaleError::approverNotAllowed() {
    return {Kind::approverNotAllowed, QStringLiteral("Only an admin or manager can approve selling beyond stock.")};
}
SaleError SaleError::notAllowed() {
    return {Kind::notAllowed, QStringLiteral("Your role can't do that. Ask an admin or manager.")};
}
SaleError SaleError::missingCustomer() {
    return {Kind::missingCustomer, QStringLiteral("The customer on this sale no longer exists. Choose them again.")};
}

// ---- working out a draft -----------------------------------------------------------------------

ProductVariant* SalesService::variant(const QUuid& id) const {
    try {
        return store_.byId<ProductVariant>(id);
    } catch (const StoreError&) {
        return nullptr;
    }
}

std::vector<TaxComponent> SalesService::components(const Product* product) {
    std::vector<TaxComponent> out;
    const TaxGroup* group = product ? product->taxGroup() : nullptr;
    if (!group) return out;
    for (const Tax* tax : group->sortedTaxes())
        if (tax->rate() > 0) out.push_back({tax->name(), tax->rate()});
    return out;
}

SaleCalculator::Totals SalesService::totals(const SaleDraft& draft) const {
    std::vector<SaleCalculator::LineInput> inputs;
    inputs.reserve(draft.lines.size());
    for (const SaleDraft::Line& line : draft.lines) {
        double rate = 0;
        if (const ProductVariant* v = variant(line.variantID))
            if (const Product* p = v->product())
                if (const TaxGroup* g = p->taxGroup()) rate = g->effectiveRate();
        inputs.push_back({line.quantity, line.unitPrice, line.lineDiscount, rate});
    }
    return SaleCalculator::calculate(inputs, draft.saleDiscount);
}

std::vector<SaleCalculator::TaxPiece> SalesService::taxBreakdown(const SaleDraft& draft) const {
    const SaleCalculator::Totals t = totals(draft);
    std::vector<std::vector<SaleCalculator::TaxPiece>> parts;
    parts.reserve(draft.lines.size());
    for (size_t i = 0; i < draft.lines.size(); ++i) {
        const ProductVariant* v = variant(draft.lines[i].variantID);
        parts.push_back(SaleCalculator::split(t.lines[i].tax, components(v ? v->product() : nullptr)));
    }
    return SaleCalculator::breakdown(parts, t.tax);
}

std::vector<StockShortfall> SalesService::shortfalls(const SaleDraft& draft) const {
    std::vector<QUuid> order;
    QHash<QUuid, double> wanted;
    for (const SaleDraft::Line& line : draft.lines) {
        auto at = wanted.find(line.variantID);
        if (at == wanted.end()) {
            order.push_back(line.variantID);
            wanted.insert(line.variantID, line.quantity);
        } else {
            *at += line.quantity;
        }
    }
    std::vector<StockShortfall> out;
    for (const QUuid& id : order) {
        const ProductVariant* v = variant(id);
        if (!v) continue;
        const double sum = wanted.value(id);
        if (v->quantityOnHand() < sum) out.push_back({id, v->displayName(), v->quantityOnHand(), sum});
    }
    return out;
}

QDateTime SalesService::saleDate(const QDateTime& date, const QDateTime& now) {
    const QDateTime localNow = now.toLocalTime();
    const QDate day = date.toLocalTime().date();
    if (day == localNow.date()) return now;
    if (!day.isValid() || !localNow.isValid()) return date;

    const QTime clock = localNow.time();
    const QTime wanted(clock.hour(), clock.minute(), clock.second());
    const QDateTime result(day, wanted);
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (result.isValid() && result.time() == wanted) {
        // A time that occurs twice (the clocks went back past it) is taken at its first occurrence.
        const QTimeZone::OffsetData back = zone.previousTransition(result);
        if (back.atUtc.isValid()) {
            const int before = zone.offsetFromUtc(back.atUtc.addSecs(-1));
            const QDateTime first = result.addSecs(-(before - back.offsetFromUtc));
            if (before > back.offsetFromUtc && first.date() == day && first.time() == wanted) return first;
        }
        return result;
    }
    // That time of day does not exist on that day (the clocks jumped past it): the first moment after
    // the jump.
    const QTimeZone::OffsetData jump = zone.nextTransition(day.startOfDay());
    if (jump.atUtc.isValid() && jump.atUtc.toLocalTime().date() == day) return jump.atUtc.toLocalTime();
    return result.isValid() ? result : date;
}

void SalesService::add(const ProductVariant& variant, SaleDraft& draft) const {
    const double price = variant.retailPrice();
    for (SaleDraft::Line& line : draft.lines) {
        if (line.variantID == variant.id() && line.unitPrice == price && line.lineDiscount == 0) {
            line.quantity += 1;
            return;
        }
    }
    SaleDraft::Line line;
    line.variantID = variant.id();
    line.quantity = 1;
    line.unitPrice = price;
    line.lineDiscount = 0;
    draft.lines.push_back(line);
}

void SalesService::validate(const SaleDraft& draft, const User* by, const User* approvedBy,
                            const QDateTime& now) const {
    if (!userCan(by, Permission::recordSales)) throw SaleError::notAllowed();
    if (draft.lines.empty()) throw SaleError::noLines();
    if (draft.saleDate.toLocalTime().date() > now.toLocalTime().date()) throw SaleError::futureDate();

    if (draft.customerID) {
        const Customer* customer = nullptr;
        try {
            customer = store_.byId<Customer>(*draft.customerID);
        } catch (const StoreError&) {
            customer = nullptr;
        }
        if (!customer) throw SaleError::missingCustomer();
        if (customer->isArchived()) throw SaleError::customerArchived(customer->name());
    }

    const bool mayChangePrices = userCan(by, Permission::changePrices);
    double worth = 0;
    for (const SaleDraft::Line& line : draft.lines) {
        const ProductVariant* v = variant(line.variantID);
        if (!v) throw SaleError::missingItem();
        const Product* product = v->product();
        const QString name = v->displayName();
        if (v->isArchived() || (product && product->isArchived())) throw SaleError::archived(name);
        if (!isFinite(line.quantity) || !(line.quantity > 0)) throw SaleError::badQuantity(name);
        if (!isFinite(line.unitPrice) || line.unitPrice < 0) throw SaleError::badPrice(name);
        if (std::fabs(line.unitPrice - v->retailPrice()) > kPriceTolerance && !mayChangePrices)
            throw SaleError::priceChangeNotAllowed(name);
        const double gross = roundToCents(line.quantity * line.unitPrice);
        if (!isFinite(line.lineDiscount) || line.lineDiscount < 0 || line.lineDiscount > gross + kDiscountTolerance)
            throw SaleError::lineDiscountTooBig(name);
        worth += gross - line.lineDiscount;
    }
    if (!isFinite(draft.saleDiscount) || draft.saleDiscount < 0 || draft.saleDiscount > worth + kDiscountTolerance)
        throw SaleError::saleDiscountTooBig();

    const std::vector<StockShortfall> shortBy = shortfalls(draft);
    if (shortBy.empty()) return;
    if (!approvedBy) throw SaleError::needsApproval(shortBy);
    if (!approvedBy->isActive() || !userCan(approvedBy, Permission::approveBeyondStock))
        throw SaleError::approverNotAllowed();
}

} // namespace vl
