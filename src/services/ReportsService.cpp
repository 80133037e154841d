/*
 * Builds the report tables from the store's records and keeps finished ones until something they
 * depend on changes. A builder filters its records, formats the cells and adds up the total from
 * the rows it kept. The stock movement and sales reports are split in two, so that figures read
 * record by record and figures summed by the store end in the same table code. The Cache uses the
 * summed ones: fresh() compares a slot's key with the store's generations and the filter, and when
 * it returns false the caller rebuilds the table.
 */
#include "services/ReportsService.h"

#include "models/Models.h"
#include "models/Purchasing.h"
#include "models/Sales.h"
#include "services/AlertService.h"
#include "services/DateWindow.h"
#include "services/ItemOrder.h"
#include "services/ReceiptDocument.h"
#include "utilities/Formatting.h"

#include <QHash>

#include <algorithm>

namespace vl {

namespace {

// Identifies a row by its variant or order: upper case without braces, so one record has the same
// text in each report.
QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }
QString qty(double v) { return Quantity::format(v); }
QString money(double v) { return Currency::format(v); }
// The plus marks the direction of a gain; zero and losses stay as Quantity::format writes them.
QString signedQty(double v) { return v > 0 ? QStringLiteral("+") + qty(v) : qty(v); }
QString itemsTotal(size_t n, const char* noun) {
    return QStringLiteral("Total (") + QString::number(n) + u' ' + QLatin1String(noun) + u')';
}

// The first instant of the period and the first instant after it: whole local days, to's day included.
std::pair<Instant, Instant> periodBounds(const ReportFilter& filter) {
    // Both ends are widened to whole days and the end is exclusive. From 3 May 14:00 to 5 May
    // 09:00 becomes 3 May 00:00 up to, but not including, 6 May 00:00, so a sale late on the 5th
    // still counts.
    const QDateTime start = filter.from.toLocalTime().date().startOfDay();
    const QDateTime after = filter.to.toLocalTime().date().addDays(1).startOfDay();
    // If the start of the next day cannot be made, the given end is used as it stands.
    return {Instant::from(start), Instant::from(after.isValid() ? after : filter.to)};
}

// One variant's figures for a period, gathered a movement at a time: movements after the period
// count towards working back from today's stock, those inside it by their type.
struct MovementSummary {
    // Units inside the period. sold is turned round so that units leaving count as positive; the
    // others keep the sign of the movement.
    double received = 0, sold = 0, returned = 0, adjusted = 0;
    // after is the signed change since the period ended, net the signed change within it.
    double after = 0, net = 0;
    // Set by a movement inside the period even when the changes cancel out to zero.
    bool moved = false;

    void add(const StockMovement& m, Instant periodStart, Instant periodEnd) {
        const Instant t = m.timestampInstant();
        const double c = m.quantityChange();
        // A movement from before the period falls through both branches: its effect is already
        // part of the stock that start() works out.
        if (t >= periodEnd) {
            after += c;
        } else if (t >= periodStart) {
            moved = true;
            net += c;
            switch (m.type()) {
            case MovementType::openingStock:
            case MovementType::received: received += c; break;
            case MovementType::sale: sold -= c; break;
            case MovementType::saleReturn: returned += c; break;
            case MovementType::adjustment: adjusted += c; break;
            }
        }
    }
    // So start + received − sold + returned + adjusted = end always holds.
    double end(double onHand) const { return onHand - after; }
    // With 10 on hand, 3 received since the period, and 5 received and 2 sold within it, after is
    // 3 and net is 3. The end is then 10 - 3 = 7 and the start 7 - 3 = 4, and 4 + 5 - 2 gives 7
    // again.
    double start(double onHand) const { return onHand - after - net; }
};

const QString& orderStatusTitle(const QString& raw) {
    static const QString titles[] = {QStringLiteral("Draft"),    QStringLiteral("Ordered"),   QStringLiteral("Partially Received"),
                                     QStringLiteral("Received"), QStringLiteral("Cancelled"), QStringLiteral("Closed Short")};
    // Indexed by the enum's value, so the titles must stand in the order of PurchaseOrderStatus
    // and a new case needs its title at the same place. A raw text that names no case is shown as
    // Draft.
    return titles[size_t(fromRaw<PurchaseOrderStatus>(raw, PurchaseOrderStatus::draft))];
}

// The search of a filter, trimmed and lower-cased once per report rather than once per row; a blank
// one passes every row without lower-casing anything. The same test as ReportsService::matches.
class Search {
public:
    explicit Search(const QString& text) : needle_(text.trimmed().toLower()) {}
    template <class... Fields>
    bool operator()(const Fields&... fields) const {
        return needle_.isEmpty() || (... || fields.toLower().contains(needle_));
    }
    // The same test on texts already lower-cased (kept beside lines that are searched many times).
    template <class... Fields>
    bool inLowered(const Fields&... lowered) const {
        // The caller must have lower-cased the texts with toLower(), as the needle was; a text
        // with capitals left in could be missed.
        return needle_.isEmpty() || (... || lowered.contains(needle_));
    }

private:
    QString needle_;
};

// A status text that names no case is not closed, so such an order is found under the open filter.
bool isClosedStatus(const QString& raw) {
    const auto s = fromRaw<PurchaseOrderStatus>(raw);
    return s && (*s == PurchaseOrderStatus::received || *s == PurchaseOrderStatus::cancelled ||
                 *s == PurchaseOrderStatus::closedShort);
}

} // namespace

// These reports depend on the filter's dates; the valuation and reorder tables describe a moment
// and carry an "As of" line instead.
bool usesPeriod(ReportKind kind) {
    return kind == ReportKind::stockMovement || kind == ReportKind::sales || kind == ReportKind::purchaseOrders;
}

ReportFilter::ReportFilter() : ReportFilter(QDateTime::currentDateTime()) {}

// Today and the 29 days before it make 30 days: on 30 June the period starts on 1 June.
ReportFilter::ReportFilter(const QDateTime& now)
    : from(now.toLocalTime().date().addDays(-29).startOfDay()), to(now) {}

// The total, when there is one, must stay the last line: ReportPDF::data finds the line to set in
// bold by that position.
QList<QStringList> ReportTable::exportRows() const {
    QList<QStringList> lines;
    lines.reserve(qsizetype(rows.size()) + 1);
    for (const ReportRow& row : rows) lines.push_back(row.cells);
    if (total) lines.push_back(*total);
    return lines;
}

namespace ReportsService {

QString periodText(const ReportFilter& filter) {
    return QStringLiteral("Period: ") + ReceiptDocument::dateText(filter.from.toLocalTime().date()) +
           QStringLiteral(" \u2013 ") + ReceiptDocument::dateText(filter.to.toLocalTime().date());
}

QString asOfText(const QDateTime& now) { return QStringLiteral("As of ") + ReceiptDocument::dateTimeText(now); }

// The search is one piece of text, not separate words: "red shirt" is found in "Dark Red Shirt"
// but not in "Shirt, red".
bool matches(const QString& search, const QStringList& fields) {
    const QString needle = search.trimmed().toLower();
    if (needle.isEmpty()) return true;
    for (const QString& field : fields)
        if (field.toLower().contains(needle)) return true;
    return false;
}

// Both filters must pass. A missing product, category or supplier fails a filter that is set;
// without filters even a null product passes.
bool passes(const Product* product, const ReportFilter& filter) {
    if (filter.categoryID) {
        const Category* c = product ? product->category() : nullptr;
        if (!c || c->id() != *filter.categoryID) return false;
    }
    if (!filter.supplierID) return true;
    const Supplier* s = product ? product->supplier() : nullptr;
    return s && s->id() == *filter.supplierID;
}

// The category, supplier and zero-stock choices are applied here, but the search is not:
// inventoryValuation() applies it to the result, and the Cache relies on that to reuse the lines
// while a search is typed. rows, searched and figures get one entry each per line and must stay
// the same length.
ValuationLines valuationLines(const std::vector<ProductVariant*>& variants, const ReportFilter& filter) {
    std::vector<ProductVariant*> candidates;
    for (ProductVariant* v : variants) {
        const Product* p = v->product();
        // The product is checked here, which is why the loop below can use it without a null test.
        if (!v->isArchived() && p && !p->isArchived()) candidates.push_back(v);
    }
    sortByDisplayName(candidates);

    ValuationLines lines;
    for (const ProductVariant* v : candidates) {
        const Product* p = v->product();
        if (!passes(p, filter)) continue;
        const double q = v->quantityOnHand();
        // Exactly zero is hidden; a negative stock stays listed and lowers the totals.
        if (!filter.includeZeroStock && q == 0) continue;
        const QString name = v->displayName();
        const double c = p->costPrice();
        const double r = v->retailPrice();
        // Each line is rounded before it is added, so the total is the sum of the amounts shown.
        // Two lines of 0.3 at 1.99 are 0.597 each: they show 0.60 and add up to 1.20, where
        // rounding only the sum would give 1.19.
        const double costValue = roundToCents(q * c);
        const double retailValue = roundToCents(q * r);
        const Category* category = p->category();
        const Supplier* supplier = p->supplier();
        lines.rows.push_back({uuidText(v->id()),
                              {name, v->sku(), category ? category->name() : QString(), supplier ? supplier->name() : QString(),
                               qty(q), money(c), money(costValue), money(r), money(retailValue), title(v->stockStatus())},
                              ReportTarget::product(p->id())});
        // inventoryValuation() reads these back by index, so all three must be there. The barcode
        // can be searched although it is not a column.
        lines.searched.push_back({name.toLower(), v->sku().toLower(), v->barcode().toLower()});
        lines.figures.push_back({q, costValue, retailValue});
    }
    return lines;
}

ReportTable inventoryValuation(const ValuationLines& lines, const QString& search, const QDateTime& now) {
    const Search matches(search);
    ReportTable t;
    t.title = QStringLiteral("Inventory Valuation");
    t.period = asOfText(now);
    t.headers = {QStringLiteral("Item"),          QStringLiteral("SKU"),          QStringLiteral("Category"),
                 QStringLiteral("Supplier"),      QStringLiteral("On Hand"),      QStringLiteral("Unit Cost"),
                 QStringLiteral("Value at Cost"), QStringLiteral("Retail Price"), QStringLiteral("Value at Retail"),
                 QStringLiteral("Status")};
    // Added up in the lines' order, as the walk over the items would.
    double units = 0, atCost = 0, atRetail = 0;
    for (size_t i = 0; i < lines.rows.size(); ++i) {
        const auto& texts = lines.searched[i];
        if (!matches.inLowered(texts[0], texts[1], texts[2])) continue;
        const ValuationLines::Figures& f = lines.figures[i];
        units += f.onHand;
        atCost += f.atCost;
        atRetail += f.atRetail;
        t.rows.push_back(lines.rows[i]);
    }
    // The sums are rounded again because adding cent amounts in binary floating point can leave a
    // tiny remainder.
    t.total = QStringList{itemsTotal(t.rows.size(), "items"), {}, {}, {}, qty(units), {}, money(roundToCents(atCost)),
                          {}, money(roundToCents(atRetail)), {}};
    // Positions count from 0 in the order of the headers; moving a column means changing these and
    // the cells of the total as well.
    t.numeric = {4, 5, 6, 7, 8};
    t.note = QStringLiteral("Cost is each product's current cost price (the weighted average of deliveries). Retail is before tax.");
    return t;
}

ReportTable inventoryValuation(const std::vector<ProductVariant*>& variants, const ReportFilter& filter,
                               const QDateTime& now) {
    return inventoryValuation(valuationLines(variants, filter), filter.search, now);
}

namespace {

using MovementSummaries = QHash<const ProductVariant*, MovementSummary>;

// The stock movement report from each variant's figures for the period.
ReportTable stockMovementOf(const std::vector<ProductVariant*>& variants, const MovementSummaries& byVariant,
                            const ReportFilter& filter) {
    // Archived variants stay among the candidates, since they are listed when they moved; a
    // variant without a product is dropped.
    const Search search(filter.search);
    std::vector<ProductVariant*> candidates;
    for (ProductVariant* v : variants)
        if (v->product()) candidates.push_back(v);
    sortByDisplayName(candidates);

    ReportTable t;
    t.title = QStringLiteral("Stock Movement");
    t.period = periodText(filter);
    t.headers = {QStringLiteral("Item"),     QStringLiteral("SKU"),      QStringLiteral("Start"), QStringLiteral("Received"),
                 QStringLiteral("Sold"),     QStringLiteral("Returned"), QStringLiteral("Adjusted"), QStringLiteral("End")};
    struct {
        double start = 0, received = 0, sold = 0, returned = 0, adjusted = 0, end = 0;
    } sum;
    // Stands for a variant with no movement in or after the period, whose start and end are then
    // both today's stock.
    const MovementSummary none;
    for (const ProductVariant* v : candidates) {
        const Product* p = v->product();
        if (!passes(p, filter)) continue;
        const QString name = v->displayName();
        if (!search(name, v->sku())) continue;
        const auto group = byVariant.constFind(v);
        const MovementSummary& s = group == byVariant.constEnd() ? none : *group;
        const double onHand = v->quantityOnHand();
        const double start = s.start(onHand), end = s.end(onHand);
        bool archived = false;
        // What moved is listed whatever its state, marked as archived when the variant or its
        // product is. What did not move appears only if includeUnmoved is set and both are active.
        // These skips come before the sums, so the total covers just the rows shown.
        if (v->isArchived()) {
            if (!s.moved) continue;
            archived = true;
        } else {
            archived = p->isArchived();
            if (!s.moved && !(filter.includeUnmoved && !p->isArchived())) continue;
        }
        sum.start += start;
        sum.received += s.received;
        sum.sold += s.sold;
        sum.returned += s.returned;
        sum.adjusted += s.adjusted;
        sum.end += end;
        t.rows.push_back({uuidText(v->id()),
                          {archived ? name + QStringLiteral(" (archived)") : name, v->sku(), qty(start), qty(s.received),
                           qty(s.sold), qty(s.returned), signedQty(s.adjusted), qty(end)},
                          ReportTarget::product(p->id())});
    }
    t.total = QStringList{itemsTotal(t.rows.size(), "items"), {}, qty(sum.start), qty(sum.received), qty(sum.sold),
                          qty(sum.returned), signedQty(sum.adjusted), qty(sum.end)};
    t.numeric = {2, 3, 4, 5, 6, 7};
    t.note = QStringLiteral("Received includes opening stock. Adjusted is damaged, expired, theft, count corrections and other "
                            "changes together. Start + Received \u2212 Sold + Returned + Adjusted = End.");
    return t;
}

// Each variant's figures for the period from the store's sums, without reading a movement: count
// and net change per variant and type over the period, from which come what was received (opening
// stock included), returned and adjusted; sold is what remains of the net change. Movements after
// the period count towards working back from today's stock.
MovementSummaries summariesFromSums(Store& store, const std::vector<ProductVariant*>& variants, const ReportFilter& filter) {
    using F = StockMovement::F;
    // These must be the same bounds that stockMovement() uses, or the two ways to the report would
    // disagree about its first and last day.
    const auto [start, end] = periodBounds(filter);
    const SplitSums byType = store.sumsBySplit<StockMovement>(during<StockMovement>(F::timestamp, start.toDateTime(), end.toDateTime()),
                                                              F::variant, F::typeRaw, {F::quantityChange});
    struct Figures {
        qint64 count = 0;
        double net = 0, received = 0, returned = 0, adjusted = 0;
    };
    const QString opening = rawValue(MovementType::openingStock), receipt = rawValue(MovementType::received),
                  sale = rawValue(MovementType::sale), saleReturn = rawValue(MovementType::saleReturn);
    // Keyed by the variant's stored key, as the sums are; the result below is keyed by the
    // variant's pointer, as stockMovementOf() expects.
    QHash<qint64, Figures> period;
    for (const auto& [key, sums] : byType.byKey()) {
        // A variant has one entry per type, so its figures build up over several turns of the
        // loop. Sales go into count and net alone, and sold is worked out from those at the end.
        Figures& f = period[key.first];
        const double change = sums.value(0);
        f.count += sums.count;
        f.net += change;
        if (key.second == opening || key.second == receipt) f.received += change;
        else if (key.second == saleReturn) f.returned += change;
        // A stored type that names no case reads as an adjustment.
        else if (key.second != sale) f.adjusted += change;
    }
    // Bounded on both sides, so the store's query walks the time index rather than every movement.
    const GroupedSums after = store.sumsBy<StockMovement>(
        during<StockMovement>(F::timestamp, end.toDateTime(), QDateTime(QDate(9999, 12, 31), QTime(0, 0))), F::variant,
        {F::quantityChange});

    MovementSummaries out;
    const Figures none;
    for (const ProductVariant* v : variants) {
        const auto found = period.constFind(v->pk());
        const Figures& n = found == period.constEnd() ? none : *found;
        const Sums& a = after.of(v);
        // A variant left out here still gets its row where the filter allows: stockMovementOf()
        // uses empty figures for it.
        if (n.count == 0 && a.count == 0) continue;
        MovementSummary& s = out[v];
        // Taken from the count and not from the net change: a gain of 2 and a loss of 2 leave net
        // at 0, yet the item moved.
        s.moved = n.count > 0;
        s.net = n.net;
        s.after = a.value(0);
        s.received = n.received;
        s.returned = n.returned;
        s.adjusted = n.adjusted;
        // With a net change of 3, 5 received, 1 returned and -1 adjusted, the rest is 3 - 5 - 1 +
        // 1 = -2, so 2 were sold. Taking sold as the remainder makes the equation in the report's
        // note hold by construction.
        s.sold = -(s.net - s.received - s.returned - s.adjusted);
    }
    return out;
}

} // namespace

ReportTable stockMovement(const std::vector<ProductVariant*>& variants, const std::vector<StockMovement*>& movements,
                          const ReportFilter& filter) {
    const auto [periodStart, periodEnd] = periodBounds(filter);
    // Each variant's movements are summed in one pass over all of them, so the work is linear in the
    // movements; those before the period change none of its figures.
    MovementSummaries byVariant;
    for (const StockMovement* m : movements) {
        if (m->timestampInstant() < periodStart) continue;
        // A movement without a variant has no row to go to and is skipped.
        if (const ProductVariant* v = m->variant()) byVariant[v].add(*m, periodStart, periodEnd);
    }
    return stockMovementOf(variants, byVariant, filter);
}

// Works the rows out from the given records, while Cache::sales() gets them from the store; both
// go on through salesOf().
ReportTable sales(const std::vector<Sale*>& sales, const std::vector<SaleReturn*>& returns,
                  const std::vector<ProductVariant*>& variants, const std::optional<QString>& categoryName,
                  const ReportFilter& filter) {
    return salesOf(SalesAnalytics::rows(sales, returns, filter.from, filter.to, filter.salesGrouping, categoryName), variants,
                   categoryName, filter);
}

// The rows come by value because those the search rejects are erased from them. That happens
// before the total is taken, so the total matches the rows shown.
ReportTable salesOf(std::vector<SalesAnalytics::Row> rows, const std::vector<ProductVariant*>& variants,
                    const std::optional<QString>& categoryName, const ReportFilter& filter) {
    const Search search(filter.search);
    using SalesAnalytics::Grouping;
    const Grouping by = filter.salesGrouping;
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const SalesAnalytics::Row& r) { return !search(r.key, r.detail); }),
               rows.end());
    // Gives a product's row its target, as the analytics row brings the SKU in its detail and no
    // id is read from it. SKUs are compared in lower case, empty ones are left out so that a row
    // without a SKU gets no target, and when two variants share one the later in the list wins.
    QHash<QString, QUuid> productOfSku;
    if (by == Grouping::product)
        for (const ProductVariant* v : variants)
            if (const Product* p = v->product(); p && !v->sku().isEmpty()) productOfSku.insert(v->sku().toLower(), p->id());

    const bool byProduct = by == Grouping::product;
    // Shared by the rows and the total, so both have the same columns. The SKU cell is there when
    // grouping by product and moves the figures one place to the right.
    auto cells = [&](const SalesAnalytics::Row& r) {
        QStringList c{r.key};
        if (byProduct) c << r.detail;
        const auto margin = r.margin();
        c << qty(r.quantitySold) << qty(r.quantityReturned) << money(r.sales) << money(r.returns) << money(r.netSales())
          << money(r.tax) << money(r.cost) << money(r.profit()) << (margin ? Currency::percentText(*margin) : QString());
        return c;
    };

    ReportTable t;
    // Indexed by the grouping's value, so the order must stay that of the Grouping enum.
    static const char* groupTitles[] = {"By Product", "By Category", "By Customer", "By Day"};
    t.title = QStringLiteral("Sales ") + QLatin1String(groupTitles[size_t(by)]);
    if (categoryName) t.title += QStringLiteral(" \u2014 ") + *categoryName;
    t.period = periodText(filter);
    switch (by) {
    case Grouping::product: t.headers = {QStringLiteral("Product"), QStringLiteral("SKU")}; break;
    case Grouping::category: t.headers = {QStringLiteral("Category")}; break;
    case Grouping::customer: t.headers = {QStringLiteral("Customer")}; break;
    case Grouping::day: t.headers = {QStringLiteral("Date")}; break;
    }
    // 2 when grouping by product and 1 otherwise, so the nine figures stand in columns 2 to 10 or
    // 1 to 9.
    const int firstFigure = int(t.headers.size());
    t.headers << QStringLiteral("Qty Sold") << QStringLiteral("Returned") << QStringLiteral("Sales") << QStringLiteral("Returns")
              << QStringLiteral("Net Sales") << QStringLiteral("Tax") << QStringLiteral("Cost") << QStringLiteral("Profit")
              << QStringLiteral("Margin");
    for (const SalesAnalytics::Row& r : rows) {
        std::optional<ReportTarget> target;
        if (byProduct) {
            const auto at = productOfSku.constFind(r.detail.toLower());
            if (at != productOfSku.constEnd()) target = ReportTarget::product(*at);
        } else if (by == Grouping::day) {
            // When grouping by day the sort key is read as an ISO date; a key that does not parse
            // leaves the row without a target.
            const QDate day = QDate::fromString(r.sortKey, QStringLiteral("yyyy-MM-dd"));
            if (day.isValid()) target = ReportTarget::ofDay(day.startOfDay());
        }
        t.rows.push_back({r.sortKey, cells(r), target});
    }
    QStringList total = cells(SalesAnalytics::total(rows));
    total[0] = QStringLiteral("Total");
    t.total = total;
    for (int i = 0; i < 9; ++i) t.numeric.insert(firstFigure + i);
    t.note = QStringLiteral("Amounts are before tax except Tax. Sales count on their sale date, returns on the day they came back.");
    return t;
}

// Keeps the rows in the order given and takes their quantities as they are; only the value at cost
// is worked out here.
ReportTable reorder(const std::vector<ReorderService::Row>& rows, int daysOfCover, const ReportFilter& filter,
                    const QDateTime& now) {
    const Search search(filter.search);
    ReportTable t;
    t.title = QStringLiteral("Reorder");
    t.period = asOfText(now);
    t.headers = {QStringLiteral("Supplier"),  QStringLiteral("Item"),      QStringLiteral("SKU"),
                 QStringLiteral("On Hand"),   QStringLiteral("On Order"),  QStringLiteral("Daily Sales"),
                 QStringLiteral("Suggested"), QStringLiteral("To Order"),  QStringLiteral("Value at Cost"),
                 QStringLiteral("Status"),    QStringLiteral("Working")};
    double value = 0;
    for (const ReorderService::Row& row : rows) {
        const ProductVariant* v = row.variant;
        if (!v) continue;
        const Product* p = v->product();
        if (!passes(p, filter)) continue;
        const QString name = v->displayName();
        if (!search(name, v->sku(), row.supplierName)) continue;
        // An approval's quantity wins over the suggestion even when it is 0, while the Suggested
        // column goes on showing the calculator's figure.
        const double toOrder = row.approval ? row.approval->quantity() : row.result.quantity;
        const double lineValue = roundToCents(toOrder * row.unitCost);
        value += lineValue;
        t.rows.push_back({uuidText(v->id()),
                          {row.supplierName.isEmpty() ? QStringLiteral("No supplier") : row.supplierName, name, v->sku(),
                           qty(row.onHand), qty(row.onOrder), qty(roundToCents(row.result.dailyRate)),
                           qty(row.result.quantity), qty(toOrder), money(lineValue), row.status(), row.result.working},
                          p ? std::optional<ReportTarget>(ReportTarget::product(p->id())) : std::nullopt});
    }
    t.total = QStringList{itemsTotal(t.rows.size(), "lines"), {}, {}, {}, {}, {}, {}, {}, money(roundToCents(value)), {}, {}};
    t.numeric = {3, 4, 5, 6, 7, 8};
    // The position of the Working column, which must follow it if the headers change.
    t.tooltipColumn = 10;
    t.note = QStringLiteral("Daily sales = (sold in 28 days + sold in the last 7) \u00F7 35. Suggested = daily sales \u00D7 (lead time + ") +
             QString::number(daysOfCover) +
             QStringLiteral(" days of cover) + target stock \u2212 on hand \u2212 on order, in whole packs.");
    return t;
}

ReportTable purchaseOrders(const std::vector<PurchaseOrder*>& orders, const ReportFilter& filter, const QDateTime& now) {
    const Search search(filter.search);
    const auto [periodStart, periodEnd] = periodBounds(filter);
    // Sorting a copy leaves the caller's list as it was. Numbers are compared as text, so "A10"
    // comes before "A9", and orders with equal numbers keep the order they came in.
    std::vector<PurchaseOrder*> sorted = orders;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const PurchaseOrder* a, const PurchaseOrder* b) { return a->number() < b->number(); });

    ReportTable t;
    t.title = QStringLiteral("Purchase Orders");
    t.period = periodText(filter);
    t.headers = {QStringLiteral("Order"),    QStringLiteral("Supplier"), QStringLiteral("Status"),
                 QStringLiteral("Created"),  QStringLiteral("Expected"), QStringLiteral("Lines"),
                 QStringLiteral("Ordered"),  QStringLiteral("Received"), QStringLiteral("Still to Come")};
    double ordered = 0, received = 0, toCome = 0;
    using StatusFilter = ReportFilter::OrderStatusFilter;
    for (const PurchaseOrder* o : sorted) {
        const Instant created = o->createdAtInstant();
        if (created < periodStart || created >= periodEnd) continue;
        if (filter.supplierID) {
            const Supplier* s = o->supplier();
            if (!s || s->id() != *filter.supplierID) continue;
        }
        // An order with all its goods in is not shown as late, even when its expected date has
        // passed.
        const bool overdue = o->isOverdue(now) && !o->isFullyReceived();
        const bool closed = isClosedStatus(o->statusRaw());
        // Open means not closed, so drafts are included. Under any other value of the filter none
        // of the three tests applies and the order stays.
        if ((filter.orderStatus == StatusFilter::open && closed) || (filter.orderStatus == StatusFilter::closed && !closed) ||
            (filter.orderStatus == StatusFilter::overdue && !overdue))
            continue;
        if (!search(o->number(), o->supplierName())) continue;

        // Each line's undelivered value is money in its own right, so it is rounded to cents before it
        // is added: an untouched order then has exactly its Ordered still to come.
        double stillToCome = 0;
        const auto status = fromRaw<PurchaseOrderStatus>(o->statusRaw());
        // An order whose status does not allow receiving has nothing to come, even if its lines
        // are not filled.
        if (status && canReceive(*status)) {
            // 10 ordered and 4 received at 2.50 leave 6 × 2.50 = 15.00. A line delivered beyond
            // its quantity counts as 0, so it does not reduce what the other lines still owe.
            for (const PurchaseOrderLine* l : o->lines())
                stillToCome += roundToCents(std::max(l->quantityOrdered() - l->quantityReceived(), 0.0) * l->unitCost());
            stillToCome = roundToCents(stillToCome);
        }
        QString expected;
        if (const auto e = o->expectedDate()) {
            expected = ReceiptDocument::dateText(e->toLocalTime().date());
            if (overdue) {
                // Adds a text such as " (1 day late)" or " (3 days late)" after the expected date.
                const int late = AlertService::daysLate(*o, now);
                expected += QStringLiteral(" (") + QString::number(late) + QStringLiteral(" day") +
                            (late == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" late)");
            }
        }
        const double orderedValue = o->orderedValue(), receivedValue = o->receivedValue();
        ordered += orderedValue;
        received += receivedValue;
        toCome += stillToCome;
        t.rows.push_back({uuidText(o->id()),
                          {o->number(), o->supplierName().isEmpty() ? QStringLiteral("No supplier") : o->supplierName(),
                           orderStatusTitle(o->statusRaw()) + (overdue ? QStringLiteral(" \u2014 Overdue") : QString()),
                           ReceiptDocument::dateText(o->createdAt().toLocalTime().date()), expected,
                           QString::number(o->lines().size()), money(orderedValue), money(receivedValue), money(stillToCome)},
                          ReportTarget::purchaseOrder(o->id())});
    }
    t.total = QStringList{itemsTotal(t.rows.size(), "orders"), {}, {}, {}, {}, {}, money(roundToCents(ordered)),
                          money(roundToCents(received)), money(roundToCents(toCome))};
    t.numeric = {5, 6, 7, 8};
    t.note = QStringLiteral("Orders are listed by the day they were created. Ordered is at the order's cost; Received is what "
                            "the deliveries cost; Still to Come is the undelivered part of Ordered and Partially Received "
                            "orders. Overdue = past the expected date and not fully received.");
    return t;
}

// Gives none when no category is chosen and also when the chosen id finds no category, so the
// caller cannot tell the two apart.
std::optional<QString> categoryName(Store& store, const ReportFilter& filter) {
    if (!filter.categoryID) return std::nullopt;
    const Category* c = store.byId<Category>(*filter.categoryID);
    return c ? std::optional<QString>(c->name()) : std::nullopt;
}

// --- Cache ------------------------------------------------------------------------------------------

bool Cache::fresh(Slot& slot, Store& store, std::initializer_list<Entity> types, const ReportFilter& filter,
                  const QDate& today, bool readsPeriod) {
    // A slot's generations mean something only for the store they came from; numbers from another
    // store could match by chance. A change of store therefore drops all slots before anything is
    // compared.
    if (store_ != &store) {
        for (Slot& s : slots_) s.valid = false;
        valuationLines_.valid = false;
        store_ = &store;
    }
    std::vector<quint64> generations;
    // The caller must name each type its report reads, including those that only supply a name.
    // With a type left out, a change to its records would leave the old table in use.
    for (Entity e : types) generations.push_back(store.generation(e));
    // Every report reads whole days of the period, so a period that ends "now" stays the same report
    // all day long; one that reads no period stays the same whatever dates the shared filter holds.
    ReportFilter days = filter;
    if (readsPeriod) {
        days.from = filter.from.toLocalTime().date().startOfDay();
        days.to = filter.to.toLocalTime().date().startOfDay();
    } else {
        days.from = days.to = QDateTime();
    }
    // The filter is compared as a whole, search text included, but with its dates already brought
    // to day level. today stays empty for reports that pass none.
    if (slot.valid && slot.generations == generations && slot.filter == days && slot.today == today) return true;
    // The new key is stored and the slot marked valid before the table is rebuilt. A caller that
    // gets false must fill the slot at once, or the next call would take the old table for a
    // current one.
    slot.generations = std::move(generations);
    slot.filter = std::move(days);
    slot.today = today;
    slot.valid = true;
    return false;
}

// Works on two levels: the slot holds the table for this filter and search, valuationLines_ the
// lines for the filter without the search. Typing "sh" and then "shi" misses the slot both times
// but finds the lines the second time, so the items are not fetched again.
const ReportTable& Cache::inventoryValuation(Store& store, const ReportFilter& filter, const QDateTime& now) {
    Slot& slot = slots_[size_t(ReportKind::inventoryValuation)];
    // The figures are those of the moment; only the "As of" line moves with the clock.
    if (!fresh(slot, store, {Entity::Product, Entity::ProductVariant, Entity::Category, Entity::Supplier}, filter, {},
               false)) {
        // A letter typed into the search goes through the lines already made, not through every item.
        ReportFilter unsearched = filter;
        unsearched.search.clear();
        if (!fresh(valuationLines_, store, {Entity::Product, Entity::ProductVariant, Entity::Category, Entity::Supplier},
                   unsearched, {}, false))
            valuationLines_.lines = valuationLines(store.fetch<ProductVariant>(), unsearched);
        slot.table = ReportsService::inventoryValuation(valuationLines_.lines, filter.search, now);
    }
    else
        slot.table.period = asOfText(now);
    // The reference points into the cache, and a later call can change the table behind it; a
    // caller that needs to keep this one must copy it.
    return slot.table;
}

const ReportTable& Cache::stockMovement(Store& store, const ReportFilter& filter) {
    // The figures are worked back from today's stock, so a new movement outdates this table even
    // when its period is long over. The StockMovement generation in the key takes care of that.
    Slot& slot = slots_[size_t(ReportKind::stockMovement)];
    if (!fresh(slot, store,
               {Entity::Product, Entity::ProductVariant, Entity::Category, Entity::Supplier, Entity::StockMovement}, filter,
               {})) {
        // Both calls must get the same list, because the summaries are keyed by the pointers in
        // it.
        const std::vector<ProductVariant*> variants = store.fetch<ProductVariant>();
        slot.table = stockMovementOf(variants, summariesFromSums(store, variants, filter), filter);
    }
    return slot.table;
}

const ReportTable& Cache::sales(Store& store, const ReportFilter& filter) {
    Slot& slot = slots_[size_t(ReportKind::sales)];
    if (!fresh(slot, store,
               {Entity::Sale, Entity::SaleLine, Entity::SaleReturn, Entity::SaleReturnLine, Entity::Customer,
                Entity::Product, Entity::ProductVariant, Entity::Category},
               filter, {})) {
        // The store adds up the period's sale lines by product or category without reading them.
        const std::optional<QString> category = categoryName(store, filter);
        // The variants are fetched for the targets of product rows; the figures do not come from
        // them.
        slot.table = salesOf(SalesAnalytics::rows(store, filter.from, filter.to, filter.salesGrouping, category),
                             store.fetch<ProductVariant>(), category, filter);
    }
    return slot.table;
}

const ReportTable& Cache::purchaseOrders(Store& store, const ReportFilter& filter, const QDateTime& now) {
    Slot& slot = slots_[size_t(ReportKind::purchaseOrders)];
    // Today's date is part of the key because the overdue marks and the days late are worked out
    // from now: yesterday's table is rebuilt after midnight even if no record changed.
    if (!fresh(slot, store, {Entity::PurchaseOrder, Entity::PurchaseOrderLine, Entity::Supplier}, filter,
               now.toLocalTime().date())) {
        // Narrowing the fetch to the period saves reading the other orders. purchaseOrders() tests
        // the dates again with the same bounds, so both must come from periodBounds().
        const auto [start, end] = periodBounds(filter);
        // The name is qualified because inside Cache the plain one would find this method instead
        // of the builder.
        slot.table = ReportsService::purchaseOrders(
            store.fetch<PurchaseOrder>(during<PurchaseOrder>(PurchaseOrder::F::createdAt, start.toDateTime(), end.toDateTime())),
            filter, now);
    }
    return slot.table;
}

} // namespace ReportsService

} // namespace vl
