// Recording sales and returns, and their per-day numbers.
#include "services/SalesService.h"

#include "models/Models.h"
#include "models/Sales.h"
#include "services/ActivityLog.h"
#include "services/Permission.h"
#include "services/ReceiptDocument.h"
#include "services/Saving.h"
#include "services/StockPosting.h"
#include "utilities/Formatting.h"

#include <QHash>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vl {

namespace {

// A typed price may differ from the retail price by rounding noise without counting as a change.
constexpr double kPriceTolerance = 0.004;
// Discounts may exceed what they are taken off by this much, for the same reason.
constexpr double kDiscountTolerance = 0.001;

// Needed beside the range checks because comparisons with NaN are false: a NaN price would pass a
// plain "below 0" test, and infinity would pass "above 0".
bool isFinite(double v) { return std::isfinite(v); }

// A request may ask for a hair more than is left (typed 3.00005 for 3) without being refused.
constexpr double kReturnTolerance = 0.0001;
// Quantities that decide whether a line is returned in full compare with this tolerance, so 0.1 and
// then 0.7 of 0.8 sold complete the line.
constexpr double kCompleteTolerance = 1e-9;
// A stored counter longer than this is no counter of ours, and reading it would overflow.
constexpr qsizetype kMaxCounterDigits = 18;

// The counter after a number's stem: an optional sign and 1 to 18 digits, nothing else.
std::optional<qint64> readCounter(QStringView rest) {
    qsizetype i = 0;
    bool negative = false;
    // Steps over one sign, so the digit count and the loop below start behind it.
    if (!rest.isEmpty() && (rest[0] == u'+' || rest[0] == u'-')) {
        negative = rest[0] == u'-';
        i = 1;
    }
    const qsizetype digits = rest.size() - i;
    // Refuses an empty rest and a lone sign as well as a rest that is too long. With 18 digits at
    // most, value stays below 10^18, which a qint64 holds, so the loop needs no overflow check.
    if (digits < 1 || digits > kMaxCounterDigits) return std::nullopt;
    qint64 value = 0;
    for (; i < rest.size(); ++i) {
        const QChar c = rest[i];
        // One character that is not an ASCII digit rejects the whole text: "0042" reads as 42,
        // "12a" as no counter at all.
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return negative ? -value : value;
}

// An amount limited so that it does not pass zero against the sign of what was paid on the line:
// refunds never turn into charges.
double notPastZero(double amount, double paid) { return paid >= 0 ? std::max(amount, 0.0) : std::min(amount, 0.0); }
// An amount limited to what is left of the line's payment, on the side of its sign.
double notBeyond(double amount, double left) {
    // With 5.00 left, an amount of 5.01 becomes 5.00 and 3.00 stays as it is. For a line paid
    // below zero the limits are mirrored: with -5.00 left, -5.01 becomes -5.00.
    return left >= 0 ? std::min(amount, std::max(left, 0.0)) : std::max(amount, std::min(left, 0.0));
}

struct Refund {
    double net = 0;
    double tax = 0;
};

// The share of what the customer paid on a sale line that `quantity` more units bring back, given what
// the line's earlier return lines refunded. The return that completes the line takes exactly what is
// left, so all the returns of a line add up to its net and tax however the shares were rounded.
Refund refundOf(const SaleLine& line, double quantity) {
    // Depends on line.returnLines() holding the earlier returns and not the one being worked out.
    // Call it before the new return line is attached, or that line's quantity counts twice.
    const double sold = line.quantity();
    // Written as a negation so that NaN is caught too. Past this point sold is above 0 and can be
    // divided by.
    if (!(sold > 0)) return {};
    double previousQuantity = 0, previousNet = 0, previousTax = 0;
    for (const SaleReturnLine* earlier : line.returnLines()) {
        previousQuantity += earlier->quantity();
        previousNet += earlier->netAmount();
        previousTax += earlier->taxAmount();
    }
    // Rounding clears the binary noise of the sums, so a line refunded to the cent has exactly 0
    // left.
    const double leftNet = roundToCents(line.netAmount() - previousNet);
    const double leftTax = roundToCents(line.taxAmount() - previousTax);
    // Three units with a net of 10.00, returned one at a time: the first two refund 3.33 each, and
    // the third reaches the quantity sold and takes the 3.34 that is left. Asking for more than is
    // left also ends here, so it refunds no more than the remainder.
    if (previousQuantity + quantity >= sold - kCompleteTolerance)
        return {notPastZero(leftNet, line.netAmount()), notPastZero(leftTax, line.taxAmount())};
    const double share = quantity / sold;
    // The limit matters when shares round up. Five units with a net of 0.03 give 0.006 each,
    // rounded to 0.01. After three single returns nothing is left, so the fourth refunds 0 instead
    // of another cent.
    return {notBeyond(roundToCents(line.netAmount() * share), leftNet),
            notBeyond(roundToCents(line.taxAmount() * share), leftTax)};
}

} // namespace

// ---- errors ------------------------------------------------------------------------------------

ReturnError ReturnError::tooMany(const QString& item, double returnable) {
    // A negative or NaN remainder is reported as 0, which also selects the "returned in full"
    // message.
    const double left = returnable > 0 ? returnable : 0;
    const QString message =
        left > 0 ? QStringLiteral("Only ") + Quantity::format(left) + QStringLiteral(" of ") + item +
                       QStringLiteral(" can still be returned on this sale.")
                 : item + QStringLiteral(" has already been returned in full.");
    return {Kind::tooMany, message, item, left};
}
ReturnError ReturnError::nothingToReturn() {
    return {Kind::nothingToReturn, QStringLiteral("Enter how many of each item came back.")};
}
ReturnError ReturnError::reasonRequired() { return {Kind::reasonRequired, QStringLiteral("Enter why the goods came back.")}; }
ReturnError ReturnError::notAllowed() {
    return {Kind::notAllowed, QStringLiteral("Only an admin or manager can process returns.")};
}

// ---- numbers -----------------------------------------------------------------------------------

QString SalesService::Number::text() const { return stem + QStringLiteral("%1").arg(counter, 4, 10, QLatin1Char('0')); }

// Null for any other prefix: takeNumber then reads the stored numbers on each call, and
// rememberNumber does nothing. The memos are mutable, so const methods can fill them.
SalesService::CounterMemo* SalesService::memoFor(const QString& prefix) const {
    if (prefix == QLatin1String("S")) return &saleCounters_;
    if (prefix == QLatin1String("R")) return &returnCounters_;
    return nullptr;
}

// Works out the next free number without reserving it. Two calls with no save between them give
// the same number, so a caller saves its record under the number and then calls rememberNumber.
SalesService::Number SalesService::takeNumber(const QString& prefix, const QDateTime& now) const {
    const bool returns = prefix == QLatin1String("R");
    Number number;
    // For 5 March 2024 and prefix "S" the stem is "S-20240305-". The day is the local one, and the
    // C locale keeps the digits plain whatever language the user runs.
    number.stem = prefix + u'-' + QLocale::c().toString(now.toLocalTime(), QStringLiteral("yyyyMMdd")) + u'-';
    const quint64 generation = store_.generation(returns ? Entity::SaleReturn : Entity::Sale);
    CounterMemo* memo = memoFor(prefix);

    std::optional<qint64> largest;
    // The memo counts only for the same day and the same generation. After midnight the stem
    // differs, and after a change to the records the generation differs; either one leads to a
    // fresh read.
    if (memo && memo->valid && memo->stem == number.stem && memo->generation == generation) {
        largest = memo->largest;
    } else {
        QStringList numbers;
        if (returns) {
            for (const SaleReturn* r :
                 store_.fetch<SaleReturn>(Filter<SaleReturn>::startsWith(SaleReturn::F::number, number.stem)))
                numbers << r->number();
        } else {
            for (const Sale* s : store_.fetch<Sale>(Filter<Sale>::startsWith(Sale::F::number, number.stem)))
                numbers << s->number();
        }
        // Takes the largest counter, not the number of records, so gaps are not filled: with 0007
        // and 0012 stored the next is 0013. Numbers whose rest does not read as a counter are
        // passed over.
        for (const QString& text : numbers)
            if (const auto counter = readCounter(QStringView(text).mid(number.stem.size())))
                if (!largest || *counter > *largest) largest = *counter;
        // Stored even when the day has no numbers yet. That is why valid is kept apart from
        // largest: an empty largest in a valid memo means "read, and nothing found".
        if (memo) *memo = {number.stem, generation, largest, true};
    }
    // A counter below 1 can only come from a hand-edited number; ours start again from 1.
    number.counter = largest && *largest >= 1 ? *largest + 1 : 1;
    return number;
}

// Call this after the save, since it stores the generation that the save left behind. With the
// generation from before the save, the next takeNumber would find the memo out of date and read
// the records again.
void SalesService::rememberNumber(const QString& prefix, const Number& used) {
    // Just saved under this number, which is now the largest of its day.
    if (CounterMemo* memo = memoFor(prefix))
        *memo = {used.stem, store_.generation(prefix == QLatin1String("R") ? Entity::SaleReturn : Entity::Sale),
                 used.counter, true};
}

// A preview: if another sale or return is saved before this one, the number it is recorded under
// will be a later one.
QString SalesService::nextNumber(const QString& prefix, const QDateTime& now) const {
    return takeNumber(prefix, now).text();
}

// ---- working out a draft -----------------------------------------------------------------------

ProductVariant* SalesService::variant(const QUuid& id) const {
    // A failed read looks the same as an unknown id. Pricing a draft therefore carries on, and
    // validate turns the null into a missingItem error.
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
    // Taxes at 0% or below are left out, so a product whose group holds nothing else gets an empty
    // list, just like one without a group.
    for (const Tax* tax : group->sortedTaxes())
        if (tax->rate() > 0) out.push_back({tax->name(), tax->rate()});
    return out;
}

SaleCalculator::Totals SalesService::totals(const SaleDraft& draft) const {
    std::vector<SaleCalculator::LineInput> inputs;
    inputs.reserve(draft.lines.size());
    for (const SaleDraft::Line& line : draft.lines) {
        // A line whose variant, product or tax group is not found is priced at rate 0 instead of
        // being dropped. One input per draft line keeps the result's lines at the same index as
        // the draft's, which taxBreakdown and record rely on.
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
        // Each line's tax is split among its own product's taxes first, since products may have
        // different groups; breakdown then merges the pieces against the draft's tax total.
        parts.push_back(SaleCalculator::split(t.lines[i].tax, components(v ? v->product() : nullptr)));
    }
    return SaleCalculator::breakdown(parts, t.tax);
}

std::vector<StockShortfall> SalesService::shortfalls(const SaleDraft& draft) const {
    // QHash keeps no order, so the ids are also listed as they first appear, which gives callers a
    // stable order.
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
    // Stock is compared with the sum over a variant's lines. Two lines of 3 with 5 on hand each
    // fit alone, but together they want 6 and are reported.
    for (const QUuid& id : order) {
        const ProductVariant* v = variant(id);
        // Unknown variants are left out here; validate has already refused them by the time it
        // asks for shortfalls.
        if (!v) continue;
        const double sum = wanted.value(id);
        if (v->quantityOnHand() < sum) out.push_back({id, v->displayName(), v->quantityOnHand(), sum});
    }
    return out;
}

QDateTime SalesService::saleDate(const QDateTime& date, const QDateTime& now) {
    const QDateTime localNow = now.toLocalTime();
    const QDate day = date.toLocalTime().date();
    // Compares local days, so for today the exact moment is kept, milliseconds included, and the
    // time given in date is ignored.
    if (day == localNow.date()) return now;
    // Without a valid day or clock there is nothing to combine, so the caller's date goes back
    // unchanged.
    if (!day.isValid() || !localNow.isValid()) return date;

    const QTime clock = localNow.time();
    const QTime wanted(clock.hour(), clock.minute(), clock.second());
    const QDateTime result(day, wanted);
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // Both tests are needed: for a time skipped by a clock change, the QDateTime may be invalid or
    // may have been moved to another time of day.
    if (result.isValid() && result.time() == wanted) {
        // A time that occurs twice (the clocks went back past it) is taken at its first occurrence.
        const QTimeZone::OffsetData back = zone.previousTransition(result);
        if (back.atUtc.isValid()) {
            // Clocks going back from 03:00 to 02:00 take the offset from 7200 to 3600 seconds. A
            // result at the second 02:30, moved back 3600 seconds, reads 02:30 again on the same
            // day, so the earlier one is returned. For 04:30 the move gives 03:30, which is not
            // the wanted time, and result stands.
            const int before = zone.offsetFromUtc(back.atUtc.addSecs(-1));
            const QDateTime first = result.addSecs(-(before - back.offsetFromUtc));
            if (before > back.offsetFromUtc && first.date() == day && first.time() == wanted) return first;
        }
        return result;
    }
    // That time of day does not exist on that day (the clocks jumped past it): the first moment after
    // the jump.
    const QTimeZone::OffsetData jump = zone.nextTransition(day.startOfDay());
    // When the clocks jump from 02:00 to 03:00, a sale wanted at 02:30 is stored at 03:00. The day
    // test keeps out a transition that belongs to some later date.
    if (jump.atUtc.isValid() && jump.atUtc.toLocalTime().date() == day) return jump.atUtc.toLocalTime();
    return result.isValid() ? result : date;
}

void SalesService::add(const ProductVariant& variant, SaleDraft& draft) const {
    const double price = variant.retailPrice();
    for (SaleDraft::Line& line : draft.lines) {
        // The price can be compared exactly because a line made below holds the retail price
        // unchanged. A line with a changed price or a discount is left alone, so its terms do not
        // spread to the new unit.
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
    // The order of the checks decides which error a draft with several problems reports: the user
    // first, then the draft as a whole, the customer, each line in turn, the sale discount and
    // last the stock.
    if (!userCan(by, Permission::recordSales)) throw SaleError::notAllowed();
    if (draft.lines.empty()) throw SaleError::noLines();
    // Days are compared, not moments, so a time later today is accepted.
    if (draft.saleDate.toLocalTime().date() > now.toLocalTime().date()) throw SaleError::futureDate();

    if (draft.customerID) {
        const Customer* customer = nullptr;
        try {
            customer = store_.byId<Customer>(*draft.customerID);
        } catch (const StoreError&) {
            // A customer that cannot be read is refused like one that does not exist.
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
        // An archived product blocks its variants even when the variant itself is not archived.
        if (v->isArchived() || (product && product->isArchived())) throw SaleError::archived(name);
        if (!isFinite(line.quantity) || !(line.quantity > 0)) throw SaleError::badQuantity(name);
        if (!isFinite(line.unitPrice) || line.unitPrice < 0) throw SaleError::badPrice(name);
        // With a retail price of 9.99, a typed 9.993 is within the tolerance and open to anyone
        // who may record sales; 9.98 needs the permission to change prices.
        if (std::fabs(line.unitPrice - v->retailPrice()) > kPriceTolerance && !mayChangePrices)
            throw SaleError::priceChangeNotAllowed(name);
        const double gross = roundToCents(line.quantity * line.unitPrice);
        if (!isFinite(line.lineDiscount) || line.lineDiscount < 0 || line.lineDiscount > gross + kDiscountTolerance)
            throw SaleError::lineDiscountTooBig(name);
        // Adds up what is left after the line discounts, the ceiling for the sale discount. Two
        // units at 10.00 less 3.00 leave 17.00, so a sale discount of 17.00 passes and 17.01 is
        // refused.
        worth += gross - line.lineDiscount;
    }
    if (!isFinite(draft.saleDiscount) || draft.saleDiscount < 0 || draft.saleDiscount > worth + kDiscountTolerance)
        throw SaleError::saleDiscountTooBig();

    // Short stock does not forbid the sale; it asks for an active approver who holds the
    // permission. The needsApproval error carries the shortfalls, so the caller can show them and
    // try again with an approver.
    const std::vector<StockShortfall> shortBy = shortfalls(draft);
    if (shortBy.empty()) return;
    if (!approvedBy) throw SaleError::needsApproval(shortBy);
    if (!approvedBy->isActive() || !userCan(approvedBy, Permission::approveBeyondStock))
        throw SaleError::approverNotAllowed();
}

// ---- recording a sale ----------------------------------------------------------------------------

Sale* SalesService::record(const SaleDraft& draft, const User* by, const User* approvedBy, const QDateTime& now) {
    // Done outside the save, so a refused draft creates no records. The code below relies on it:
    // when shortBy is not empty, approvedBy is set.
    validate(draft, by, approvedBy, now);
    const SaleCalculator::Totals totals = this->totals(draft);
    // Read before the movements below are posted, while the stock on hand does not yet include
    // this sale.
    const std::vector<StockShortfall> shortBy = shortfalls(draft);
    const QString userName = actingName(by);

    // The number carries the day of now, not the sale's date: a sale entered today for last week
    // is numbered among today's sales. It is kept outside the lambda for rememberNumber after the
    // save.
    const Number taken = takeNumber(QStringLiteral("S"), now);
    // The sale, its lines, stock movements and activity entries are made in this one block.
    // Anything thrown inside undoes them together, so new writes that belong to the sale should go
    // in here as well.
    Sale* recorded = saveOrRollBack(store_, [&] {
        const QString number = taken.text();
        auto* sale = store_.create<Sale>(number);
        store_.insert(sale);
        sale->setSaleDate(saleDate(draft.saleDate, now));
        sale->setRecordedAt(now);
        sale->setChannel(draft.channel);
        sale->setPaymentMethod(draft.paymentMethod);
        // With a linked customer, the customer's name replaces the typed one, but a typed phone
        // wins and the customer's phone just fills a blank.
        const QString typedPhone = draft.customerPhone.trimmed();
        sale->setCustomerName(draft.customerName.trimmed());
        sale->setCustomerPhone(typedPhone);
        if (draft.customerID) {
            if (Customer* customer = store_.byId<Customer>(*draft.customerID)) {
                sale->setCustomer(customer);
                sale->setCustomerName(customer->name());
                if (typedPhone.isEmpty()) sale->setCustomerPhone(customer->phone());
            }
        }
        sale->setNote(draft.note.trimmed());
        sale->setSubtotal(totals.subtotal);
        sale->setLineDiscountTotal(totals.lineDiscountTotal);
        sale->setSaleDiscount(totals.saleDiscount);
        sale->setTaxTotal(totals.tax);
        sale->setTotal(totals.total);
        sale->setUserName(userName);
        if (!shortBy.empty()) sale->setOverrideApprovedBy(approvedBy ? approvedBy->name() : QString());

        // Read after both the sale date and the recording time have been set above.
        const bool backdated = sale->isBackdated();
        const QString datedText = backdated ? ReceiptDocument::dateText(sale->saleDate().toLocalTime().date()) : QString();
        QString movementNote;
        if (backdated) movementNote = QStringLiteral("Sale dated ") + datedText;
        // A sale that is both backdated and beyond stock gets both parts, as in "Sale dated ... .
        // Beyond stock, approved by ...". An ordinary sale leaves the note empty.
        if (!shortBy.empty()) {
            if (!movementNote.isEmpty()) movementNote += QStringLiteral(". ");
            movementNote += QStringLiteral("Beyond stock, approved by ") + sale->overrideApprovedBy();
        }
        movementNote = movementNote.trimmed();

        for (size_t i = 0; i < draft.lines.size(); ++i) {
            const SaleDraft::Line& typed = draft.lines[i];
            // Same index as the draft line, which holds because totals returns one line per draft
            // line in order.
            const SaleCalculator::Line& worked = totals.lines[i];
            ProductVariant* v = variant(typed.variantID);
            // Throwing here, halfway through the lines, is fine because the surrounding block
            // rolls back what was already inserted.
            if (!v) throw SaleError::missingItem();
            Product* product = v->product();

            auto* line = store_.create<SaleLine>(qint64(i));
            store_.insert(line);
            line->setSale(sale);
            line->setVariant(v);
            // From here the line takes its own copies of the product's ids, names, category, taxes
            // and cost. Returns copy most of them from this line later, so a field added here may
            // be needed in processReturn too.
            line->setProductID(product ? std::optional<QUuid>(product->id()) : std::nullopt);
            line->setVariantID(v->id());
            line->setProductName(product ? product->name() : QString());
            line->setVariantLabel(variantLabelOf(v->optionValues()));
            line->setSku(v->sku());
            const Category* category = product ? product->category() : nullptr;
            line->setCategoryName(category ? category->name() : QString());
            line->setQuantity(typed.quantity);
            line->setUnitPrice(typed.unitPrice);
            // The discount comes from the calculator, not from the draft, so that it agrees with
            // the net, tax and total stored beside it.
            line->setLineDiscount(worked.lineDiscount);
            line->setSaleDiscountShare(worked.saleDiscountShare);
            line->setNetAmount(worked.net);
            line->setTaxAmount(worked.tax);
            line->setLineTotal(worked.total);
            // Stores the tax names and rates in force now, so a later change of the tax group does
            // not alter this sale.
            line->setTaxComponentsRaw(TaxComponent::encode(components(product)));
            line->setUnitCost(product ? product->costPrice() : 0);

            // Negative because goods leave the stock. The movement is dated now even for a
            // backdated sale, whose own date stands in the note.
            StockPosting posting(v, MovementType::sale, -typed.quantity, userName, Instant::from(now));
            posting.note = movementNote;
            posting.reference = number;
            postStockMovement(store_, posting);
        }

        const qsizetype lineCount = qsizetype(draft.lines.size());
        QString details = lineCount == 1 ? QStringLiteral("1 line") : QString::number(lineCount) + QStringLiteral(" lines");
        details += QStringLiteral(", ") + Quantity::format(sale->itemCount()) + QStringLiteral(" item(s), ") +
                   title(sale->paymentMethod()) + QStringLiteral(", ") + title(sale->channel());
        if (backdated) details += QStringLiteral(", dated ") + datedText;
        if (!sale->customerName().isEmpty()) details += QStringLiteral(", customer ") + sale->customerName();
        // Inside the lambda this name means the activity entry and hides the Sale pointer declared
        // outside.
        ActivityEntry* recorded = logActivity(store_, ActivityKind::sales,
                                              QStringLiteral("Recorded sale ") + number + QStringLiteral(" \u2014 ") +
                                                  Currency::format(sale->total()),
                                              details, by);
        // Gives the entry the same moment as the sale and its movements instead of the time at
        // which it was logged.
        recorded->setTimestamp(now);

        // Selling beyond stock gets a second entry of its own that names the approver and lists
        // each shortfall.
        if (!shortBy.empty()) {
            QStringList texts;
            for (const StockShortfall& s : shortBy) texts << s.text();
            ActivityEntry* beyond = logActivity(store_, ActivityKind::sales,
                                                QStringLiteral("Sold beyond stock on ") + number +
                                                    QStringLiteral(", approved by ") + sale->overrideApprovedBy(),
                                                texts.join(QStringLiteral("; ")), by);
            beyond->setTimestamp(now);
        }

        return sale;
    });
    // Not reached when the save throws, so a number that was rolled back is not remembered as
    // used.
    rememberNumber(QStringLiteral("S"), taken);
    return recorded;
}

// ---- returns -----------------------------------------------------------------------------------

double SalesService::returnable(const SaleLine& line) {
    // Selling 0.8 and taking back 0.1 and then 0.7 can leave a remainder of about 1e-16, which
    // counts as 0. A negative remainder becomes 0 too.
    const double left = line.quantity() - line.quantityReturned();
    return left > kCompleteTolerance ? left : 0;
}

SalesService::LineRefund SalesService::refundFor(const SaleLine& line, double quantity) {
    const Refund r = refundOf(line, quantity);
    return {r.net, r.tax};
}

SaleReturn* SalesService::processReturn(Sale& sale, const std::vector<ReturnRequestLine>& request,
                                        const QString& reason, PaymentMethod refundMethod, const User* by,
                                        const QDateTime& now) {
    if (!userCan(by, Permission::processReturns)) throw ReturnError::notAllowed();

    // The lines asked for, in request order. One sale line named twice with the same damaged mark is
    // one line; its quantities are checked together either way.
    std::vector<ReturnRequestLine> wanted;
    for (const ReturnRequestLine& line : request) {
        // Drops zero, negative and NaN quantities, so a request holding nothing else ends in
        // nothingToReturn.
        if (!(line.quantity > 0)) continue;
        auto same = std::find_if(wanted.begin(), wanted.end(), [&](const ReturnRequestLine& w) {
            // Damaged and undamaged units of one sale line stay apart because just the undamaged
            // ones are restocked; each kind becomes its own return line.
            return w.saleLineID == line.saleLineID && w.damaged == line.damaged;
        });
        if (same != wanted.end()) same->quantity += line.quantity;
        else wanted.push_back(line);
    }
    if (wanted.empty()) throw ReturnError::nothingToReturn();

    const QString why = reason.trimmed();
    if (why.isEmpty()) throw ReturnError::reasonRequired();

    // Holds the lines of this sale alone, so an id from another sale is not found below and the
    // request is refused.
    QHash<QUuid, SaleLine*> saleLines;
    for (SaleLine* line : sale.sortedLines()) saleLines.insert(line->id(), line);
    QHash<QUuid, double> askedFor;
    // Sums over both damaged marks. With 3 units left, 2 damaged and 2 undamaged would each fit
    // alone, but together they ask for 4 and are refused.
    for (const ReturnRequestLine& line : wanted) askedFor[line.saleLineID] += line.quantity;
    for (const ReturnRequestLine& line : wanted) {
        const SaleLine* saleLine = saleLines.value(line.saleLineID, nullptr);
        if (!saleLine) throw ReturnError::nothingToReturn();
        // What is left within the tolerance of nothing has been returned in full.
        const double left = returnable(*saleLine);
        if (askedFor.value(line.saleLineID) > left + kReturnTolerance)
            throw ReturnError::tooMany(saleLine->itemName(), left);
    }

    const QString userName = actingName(by);
    const Number taken = takeNumber(QStringLiteral("R"), now);
    SaleReturn* processed = saveOrRollBack(store_, [&] {
        const QString number = taken.text();
        auto* saleReturn = store_.create<SaleReturn>(number);
        store_.insert(saleReturn);
        saleReturn->setSale(&sale);
        saleReturn->setSaleNumber(sale.number());
        saleReturn->setRecordedAt(now);
        saleReturn->setReason(why);
        saleReturn->setRefundMethod(refundMethod);
        saleReturn->setUserName(userName);

        const QString movementNote = (QStringLiteral("Returned from ") + sale.number() + QStringLiteral(". ") + why).trimmed();
        double restockedQuantity = 0;
        // Two entries for one sale line build on each other, as the first is attached before the
        // second is measured. Of 3 units with a net of 10.00, 1 damaged unit refunds 3.33 and the
        // 2 undamaged ones then complete the line with 6.67.
        for (size_t i = 0; i < wanted.size(); ++i) {
            const ReturnRequestLine& asked = wanted[i];
            SaleLine* saleLine = saleLines.value(asked.saleLineID);
            // Measured before this line joins the sale line's returns.
            const Refund refund = refundOf(*saleLine, asked.quantity);

            auto* line = store_.create<SaleReturnLine>(qint64(i));
            store_.insert(line);
            line->setSaleReturn(saleReturn);
            line->setSaleLine(saleLine);
            // Copied from the sale line and not from the product, so sale and return fall into the
            // same group in reports even if the product was renamed in between.
            line->setProductID(saleLine->productID());
            line->setProductName(saleLine->productName());
            line->setVariantLabel(saleLine->variantLabel());
            line->setSku(saleLine->sku());
            line->setCategoryName(saleLine->categoryName());
            line->setQuantity(asked.quantity);
            line->setNetAmount(refund.net);
            line->setTaxAmount(refund.tax);
            line->setTotal(roundToCents(refund.net + refund.tax));
            line->setTaxComponentsRaw(saleLine->taxComponentsRaw());
            // The cost at the time of sale, so a return takes back the same cost per unit that the
            // sale recorded.
            line->setUnitCost(saleLine->unitCost());

            ProductVariant* v = saleLine->variant();
            // Without a variant there is no stock to post to, so such a line is stored as not
            // restocked even when the goods are undamaged.
            if (!asked.damaged && v) {
                StockPosting posting(v, MovementType::saleReturn, asked.quantity, userName, Instant::from(now));
                posting.note = movementNote;
                posting.reference = number;
                postStockMovement(store_, posting);
                line->setRestocked(true);
                restockedQuantity += asked.quantity;
            } else {
                line->setRestocked(false);
            }
        }

        // Totals are summed from the stored lines, whose amounts are already in cents; the
        // rounding below removes the noise of adding doubles.
        double net = 0, tax = 0, total = 0, returned = 0;
        for (const SaleReturnLine* line : saleReturn->lines()) {
            net += line->netAmount();
            tax += line->taxAmount();
            total += line->total();
            returned += line->quantity();
        }
        saleReturn->setNetTotal(roundToCents(net));
        saleReturn->setTaxTotal(roundToCents(tax));
        saleReturn->setTotal(roundToCents(total));

        QString details = Quantity::format(returned) + QStringLiteral(" item(s), ") + Quantity::format(restockedQuantity) +
                          QStringLiteral(" back in stock");
        const double notRestocked = returned - restockedQuantity;
        if (notRestocked > 0) details += QStringLiteral(", ") + Quantity::format(notRestocked) + QStringLiteral(" damaged");
        details += QStringLiteral(". ") + title(saleReturn->refundMethod()) + QStringLiteral(". ") + saleReturn->reason();
        ActivityEntry* entry = logActivity(store_, ActivityKind::sales,
                                           QStringLiteral("Return ") + number + QStringLiteral(" on sale ") + sale.number() +
                                               QStringLiteral(" \u2014 ") + Currency::format(saleReturn->total()) +
                                               QStringLiteral(" refunded"),
                                           details, by);
        entry->setTimestamp(now);

        return saleReturn;
    });
    rememberNumber(QStringLiteral("R"), taken);
    return processed;
}

} // namespace vl
