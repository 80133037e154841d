// Designated initializers and derived values of customers, sales, sale lines and returns.
#include "models/Models.h"
#include "models/Sales.h"

#include <algorithm>
#include <cmath>

namespace vl {

namespace {

// Works for any record type with a sortOrder(). The sort is stable, so equal numbers keep their
// list order, and the entries must not be null because the comparison dereferences them.
template <class T>
void sortBySortOrder(std::vector<T*>& v) {
    std::stable_sort(v.begin(), v.end(), [](const T* a, const T* b) { return a->sortOrder() < b->sortOrder(); });
}

// Quantities that decide whether something is complete compare with this tolerance, so that lines
// of 0.1 and 0.2 returned as one 0.3 still count as returned in full.
constexpr double kQuantityTolerance = 1e-9;

} // namespace

void Customer::init(const QString& name, bool isSample) {
    setName(name);
    setIsSample(isSample);
}

std::vector<Sale*> Customer::sortedSales() const {
    // Sorts a copy of the list, so the customer's own order does not change.
    std::vector<Sale*> v = sales();
    // The comparison must stay strict: with >= two sales of the same instant would each come
    // before the other, which std::stable_sort does not allow.
    std::stable_sort(v.begin(), v.end(), [](const Sale* a, const Sale* b) { return a->saleDateInstant() > b->saleDateInstant(); });
    return v;
}

qint64 Customer::saleCount() const { return qint64(sales().size()); }

double Customer::totalSpent() const {
    double running = 0;
    for (const Sale* s : sales()) {
        double returned = 0;
        for (const SaleReturn* r : s->returns()) returned += r->total();
        // Sales of 100.10 and 50.25 with 20.10 returned on the first run 0, 80.00, 130.25.
        running = (running + s->total()) - returned;
    }
    // Rounds halves away from zero. Rounding here rather than per sale keeps small errors from
    // adding up; with no sales the result is 0.
    return std::round(running * 100) / 100;
}

std::optional<QDateTime> Customer::lastPurchase() const {
    std::optional<Instant> latest;
    for (const Sale* s : sales())
        if (!latest || s->saleDateInstant() > *latest) latest = s->saleDateInstant();
    // Instants are compared above and only the winner is converted to a QDateTime.
    return latest ? std::optional<QDateTime>(latest->toDateTime()) : std::nullopt;
}

QString Customer::summary() const {
    QStringList parts;
    if (!name().isEmpty()) parts << name();
    if (!phone().isEmpty()) parts << phone();
    return parts.join(QStringLiteral(" \u00B7 "));
}

void Sale::init(const QString& number) { setNumber(number); }

std::vector<SaleLine*> Sale::sortedLines() const {
    std::vector<SaleLine*> v = lines();
    sortBySortOrder(v);
    return v;
}

double Sale::itemCount() const {
    double sum = 0;
    for (const SaleLine* l : lines()) sum += l->quantity();
    return sum;
}

bool Sale::isBackdated() const {
    // Compares calendar days, not elapsed time: a sale at 23:50 entered at 00:10 is backdated
    // after 20 minutes, while one at 08:00 entered at 22:00 is not. The answer depends on the
    // local time zone.
    return saleDate().toLocalTime().date() < recordedAt().toLocalTime().date();
}

std::vector<SaleReturn*> Sale::sortedReturns() const {
    std::vector<SaleReturn*> v = returns();
    std::stable_sort(v.begin(), v.end(),
                     [](const SaleReturn* a, const SaleReturn* b) { return a->recordedAtInstant() < b->recordedAtInstant(); });
    return v;
}

double Sale::returnedTotal() const {
    double sum = 0;
    for (const SaleReturn* r : returns()) sum += r->total();
    return sum;
}

QString Sale::returnStatus() const {
    const double sold = itemCount();
    double returned = 0;
    for (const SaleLine* l : lines()) returned += l->quantityReturned();
    // Written as a negation so that a NaN sum also ends here, as does a sale without lines.
    if (!(returned > 0)) return QString();
    // With 3 sold and 2 returned, 3 exceeds 2 plus the tolerance, so this is a part return.
    // Returning as much as was sold, or more, falls through to the full status.
    if (sold > returned + kQuantityTolerance) return QStringLiteral("Part Returned");
    return QStringLiteral("Returned");
}

void SaleLine::init(qint64 sortOrder) { setSortOrder(sortOrder); }

QString SaleLine::itemName() const { return itemNameOf(productName(), variantLabel()); }

double SaleLine::quantityReturned() const {
    // Adds the lines of every return made against this sale line, so goods brought back in several
    // visits count together.
    double sum = 0;
    for (const SaleReturnLine* l : returnLines()) sum += l->quantity();
    return sum;
}

void SaleReturn::init(const QString& number) { setNumber(number); }

std::vector<SaleReturnLine*> SaleReturn::sortedLines() const {
    std::vector<SaleReturnLine*> v = lines();
    sortBySortOrder(v);
    return v;
}

void SaleReturnLine::init(qint64 sortOrder) { setSortOrder(sortOrder); }

QString SaleReturnLine::itemName() const { return itemNameOf(productName(), variantLabel()); }

} // namespace vl
