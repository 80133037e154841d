/*
 * Works out the dashboard's figures in two ways: free functions add up records handed to them, and
 * the Cache asks the store for grouped sums and keeps each result under a key of store
 * generations, local dates and limit. Inside the Cache, salesOverTime() and periodTotal() build on
 * days(), and days() and bestSellers() share one read of the period's sale lines, held in lines_.
 * When sales have been recorded since that read, takeInNewSales() adds them to it instead of
 * reading again. fresh() has to run before lines_ is used, because it is what drops everything
 * kept for another store. Sums stay unrounded while they grow and are rounded to cents at the end,
 * except in periodTotal(), which rounds day by day.
 */
#include "services/DashboardService.h"

#include "models/Models.h"
#include "models/Sales.h"
#include "services/SalesAnalytics.h"
#include "utilities/Formatting.h"

#include <QHash>
#include <QLocale>

#include <QSet>

#include <algorithm>
#include <cmath>

namespace vl::DashboardService {

namespace {

// Goes through the date, so a day whose midnight is skipped by a clock change starts at its first
// existing moment.
QDateTime startOfDay(const QDateTime& moment) { return moment.toLocalTime().date().startOfDay(); }

// The local day's start and the next day's start (the moment itself when that cannot be formed).
std::pair<Instant, Instant> dayBounds(const QDateTime& now) {
    const QDate day = now.toLocalTime().date();
    // The next day is found by the calendar, not by adding 24 hours, since a day with a clock
    // change lasts 23 or 25.
    const QDateTime next = day.addDays(1).startOfDay();
    return {Instant::from(day.startOfDay()), Instant::from(next.isValid() ? next : now)};
}

// Left unrounded: callers add many of these and round once, so cent errors don't pile up.
double linesNet(const std::vector<SaleLine*>& lines) {
    double sum = 0;
    for (const SaleLine* l : lines) sum += l->netAmount();
    return sum;
}
// Returned amounts are summed as they stand; the caller does the subtracting.
double linesNet(const std::vector<SaleReturnLine*>& lines) {
    double sum = 0;
    for (const SaleReturnLine* l : lines) sum += l->netAmount();
    return sum;
}

} // namespace

// Archived products and archived variants count in none of the stock figures. The sales part takes
// each sale's total as recorded, without looking at returns.
Tiles tiles(const std::vector<Product*>& products, const std::vector<Sale*>& sales, const QDateTime& now) {
    Tiles t;
    double value = 0;
    for (const Product* p : products) {
        if (p->isArchived()) continue;
        t.productCount += 1;
        bool low = false, out = false;
        double onHand = 0;
        for (const ProductVariant* v : p->variants()) {
            if (v->isArchived()) continue;
            t.skuCount += 1;
            onHand += v->quantityOnHand();
            const StockStatus s = v->stockStatus();
            // The flags gather over all variants and are judged once per product: one variant out
            // and another low makes the product count once, as out of stock, and not as low too.
            out = out || s == StockStatus::out;
            low = low || s == StockStatus::low;
        }
        t.units += onHand;
        // The cost is the product's, so the variants' quantities can be added first and valued
        // together.
        value += onHand * p->costPrice();
        if (out) t.outOfStockCount += 1;
        else if (low) t.lowStockCount += 1;
    }
    t.inventoryValue = roundToCents(value);

    const auto [start, end] = dayBounds(now);
    double total = 0;
    for (const Sale* s : sales) {
        const Instant when = s->saleDateInstant();
        // The range is half open: a sale at exactly the next midnight belongs to tomorrow.
        if (!(when >= start && when < end)) continue;
        t.salesTodayCount += 1;
        total += s->total();
    }
    t.salesToday = roundToCents(total);
    return t;
}

// Makes one point per day or week first, then adds sales and subtracts returns into a parallel
// list of sums, so periods without records still show a zero.
SalesSeries salesOverTime(const std::vector<Sale*>& sales, const std::vector<SaleReturn*>& returns, const QDateTime& from,
                          const QDateTime& to) {
    SalesSeries series;
    const QDate first = from.toLocalTime().date();
    const QDate last = to.toLocalTime().date();
    if (!first.isValid() || !last.isValid() || first > last) return series;

    // Both end days count. 1 March to 1 May is 62 days and stays daily; one day more makes 63 and
    // turns weekly.
    const qint64 days = first.daysTo(last) + 1;
    series.weekly = days > 62;
    const int step = series.weekly ? 7 : 1;
    QDate origin = first;
    if (series.weekly) {
        // Days to step back to the start of the week. For a Wednesday (3) with weeks from Monday
        // (1), (3 - 1 + 7) % 7 = 2; with weeks from Sunday (7) it is 3. The added 7 keeps the
        // remainder from going negative.
        const int back = (first.dayOfWeek() - int(QLocale().firstDayOfWeek()) + 7) % 7;
        origin = first.addDays(-back);
    }
    // In a weekly series the first point may lie before the first day asked for, and the last week
    // may run past the last day.
    for (QDate d = origin; d.isValid() && d <= last; d = d.addDays(step)) series.points.push_back({d.startOfDay(), 0});

    std::vector<double> sums(series.points.size(), 0.0);
    const Instant start = Instant::from(first.startOfDay());
    auto bucket = [&](Instant when) -> qint64 {
        const QDate day = when.toDateTime().toLocalTime().date();
        if (day > last) return -1;
        const qint64 k = origin.daysTo(day);
        // Tested before the division, which rounds toward zero: -3 / 7 would be 0 and put an
        // earlier day into the first week.
        if (k < 0) return -1;
        const qint64 at = k / step;
        return at < qint64(sums.size()) ? at : -1;
    };
    // Records come roughly in date order, so the day of the record before is tried first and the time
    // zone is consulted once per day met rather than once per record.
    Instant dayStart{1}, dayEnd{0};
    // The remembered range starts out empty (start 1, end 0), so the first record is bound to look
    // up its day.
    qint64 dayBucket = -1;
    auto place = [&](Instant when) -> qint64 {
        if (!(when >= dayStart && when < dayEnd)) {
            const QDate day = when.toDateTime().toLocalTime().date();
            dayStart = Instant::from(day.startOfDay());
            const QDateTime next = day.addDays(1).startOfDay();
            // If the next day can't be formed the range stays empty, and the next record simply
            // looks its day up again.
            dayEnd = next.isValid() ? Instant::from(next) : dayStart;
            dayBucket = bucket(when);
        }
        return dayBucket;
    };
    for (const Sale* s : sales) {
        const Instant when = s->saleDateInstant();
        // Needed besides the bucket's own check: in a weekly series the first week can reach back
        // before the period, and records from those days must not count.
        if (when < start) continue;
        const qint64 k = place(when);
        if (k >= 0) sums[size_t(k)] += linesNet(s->lines());
    }
    for (const SaleReturn* r : returns) {
        const Instant when = r->recordedAtInstant();
        if (when < start) continue;
        const qint64 k = place(when);
        // A return lowers the day it was recorded, not the day of its sale, so a point can end up
        // negative.
        if (k >= 0) sums[size_t(k)] -= linesNet(r->lines());
    }
    for (size_t i = 0; i < sums.size(); ++i) series.points[i].amount = roundToCents(sums[i]);
    return series;
}

std::vector<Bar> bestSellers(const std::vector<Sale*>& sales, const std::vector<SaleReturn*>& returns,
                             const std::vector<ProductVariant*>& variants, const QDateTime& from, const QDateTime& to,
                             int limit) {
    if (limit <= 0) return {};
    return bestOf(SalesAnalytics::rows(sales, returns, from, to, SalesAnalytics::Grouping::product), variants, limit);
}

// Takes the first rows with positive net sales in the order given and does no sorting, so the rows
// must arrive ranked. A bar whose SKU no variant carries keeps an empty productID.
std::vector<Bar> bestOf(const std::vector<SalesAnalytics::Row>& rows, const std::vector<ProductVariant*>& variants, int limit) {
    std::vector<Bar> bars;
    if (limit <= 0) return bars;
    for (const SalesAnalytics::Row& row : rows) {
        const double net = row.netSales();
        // Written as a negation so that a NaN is refused as well.
        if (!(net > 0)) continue;
        bars.push_back({row.key, net, row.quantitySold - row.quantityReturned, std::nullopt});
        if (int(bars.size()) == limit) break;
    }
    // The product of each bar's SKU, ignoring case: the last variant that carries it wins, so the
    // variants are read from the end, and only until every bar has its product.
    QHash<QString, std::vector<size_t>> wanted;   // lower-cased SKU -> bars
    // This second walk must skip exactly the rows the first one skipped, or index would drift and
    // products would land on the wrong bars.
    size_t index = 0;
    for (const SalesAnalytics::Row& row : rows) {
        if (index == bars.size()) break;
        if (!(row.netSales() > 0)) continue;
        // Several bars can share one SKU, for instance when it differs only in case, so each SKU
        // holds a list of bars.
        if (!row.detail.isEmpty()) wanted[row.detail.toLower()].push_back(index);
        ++index;
    }
    for (auto v = variants.rbegin(); v != variants.rend() && !wanted.isEmpty(); ++v) {
        const Product* p = (*v)->product();
        // A variant without a product doesn't use up its SKU; an earlier variant with the same one
        // can still supply the product.
        if ((*v)->sku().isEmpty() || !p) continue;
        const auto at = wanted.constFind((*v)->sku().toLower());
        if (at == wanted.constEnd()) continue;
        for (size_t i : *at) bars[i].productID = p->id();
        // Erasing the SKU keeps earlier variants from overwriting the match, and lets the loop
        // stop once nothing is wanted.
        wanted.erase(at);
    }
    return bars;
}

// Groups by the category's name, so two categories of the same name share a bar. The exact values
// grow in a list parallel to bars and are rounded only at the end.
std::vector<Bar> stockByCategory(const std::vector<Product*>& products) {
    std::vector<Bar> bars;
    QHash<QString, size_t> byLabel;
    std::vector<double> values;
    for (const Product* p : products) {
        if (p->isArchived()) continue;
        const Category* c = p->category();
        const QString label = c ? c->name() : QStringLiteral("No Category");
        auto at = byLabel.constFind(label);
        if (at == byLabel.constEnd()) {
            // The index is taken before the bar is appended, so it is the position the new bar
            // gets.
            at = byLabel.insert(label, bars.size());
            bars.push_back({label, 0, 0, std::nullopt});
            values.push_back(0);
        }
        const double onHand = p->quantityOnHand();
        values[*at] += onHand * p->costPrice();
        bars[*at].quantity += onHand;
    }
    for (size_t i = 0; i < bars.size(); ++i) bars[i].amount = roundToCents(values[i]);
    // Sorted after rounding, so amounts that look equal are ordered by label: 10.001 and 10.004
    // both show 10.00.
    std::stable_sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) {
        if (a.amount != b.amount) return a.amount > b.amount;
        return a.label < b.label;
    });
    return bars;
}

// --- Cache ------------------------------------------------------------------------------------------

Cache& Cache::shared() {
    static Cache cache;
    return cache;
}

// Answers whether the slot's kept value still holds. On a mismatch it takes over the new key at
// once, so a caller that gets false has to work out the value itself.
bool Cache::fresh(std::optional<Key>& slot, Key key, Store& store) {
    // Generations of two stores may happen to be equal, so a key alone can't tell them apart; a
    // change of store empties every slot and the shared lines.
    if (store_ != &store) {
        tilesKey_.reset();
        seriesKey_.reset();
        bestKey_.reset();
        categoryKey_.reset();
        totalKey_.reset();
        daysKey_.reset();
        lines_ = Lines{};
        store_ = &store;
    }
    if (slot == key) return true;
    slot = std::move(key);
    return false;
}

namespace {

std::vector<quint64> generations(Store& store, std::initializer_list<Entity> types) {
    std::vector<quint64> g;
    for (Entity e : types) g.push_back(store.generation(e));
    return g;
}

// Lines and returns have generations of their own, so all four types are needed to notice any
// change in net sales.
std::vector<quint64> salesGenerations(Store& store) {
    return generations(store, {Entity::Sale, Entity::SaleLine, Entity::SaleReturn, Entity::SaleReturnLine});
}

// The period of from and to as the sales figures count it: from the start of from's day to the end of
// to's day.
std::pair<QDateTime, QDateTime> periodWindow(const QDateTime& from, const QDateTime& to) {
    const QDateTime afterTo = to.toLocalTime().date().addDays(1).startOfDay();
    return {startOfDay(from), afterTo.isValid() ? afterTo : to};
}

} // namespace

namespace {

// A group's key as the store tells groups apart: each text's UTF-8 bytes after their length.
QByteArray keyBytes(const std::vector<Value>& key) {
    QByteArray out;
    for (const Value& v : key) {
        const QByteArray text = std::holds_alternative<QString>(v) ? std::get<QString>(v).toUtf8() : QByteArray();
        // The length keeps neighbouring texts apart: "ab", "c" and "a", "bc" join to the same
        // letters but have lengths 2, 1 and 1, 2. A value that isn't text counts as an empty one.
        const qint32 length = qint32(text.size());
        out.append(reinterpret_cast<const char*>(&length), sizeof length);
        out.append(text);
    }
    return out;
}

GroupBy<SaleLine> dayLineGroups(const std::vector<Instant>& bounds) {
    using LF = SaleLine::F;
    // This order fixes the positions used in takeInNewSales() and days(): 0 quantity, 1 net
    // amount, 2 tax, 3 quantity times unit cost.
    GroupBy<SaleLine> spec{{}, {LF::quantity, LF::netAmount, LF::taxAmount}, {{LF::quantity, LF::unitCost}}, std::nullopt};
    spec.byOwnerWindow(Sale::F::saleDate, bounds);
    return spec;
}

} // namespace

namespace {

// The sale lines of the period's sales, the bounds of its days (none when the period is not a
// run of whole days from the first to the last), and the groupings read of them: by day when there
// are days, then by product. The figures and the read ahead ask the store for exactly these.
struct PeriodLines {
    Filter<SaleLine> filter;
    std::vector<Instant> bounds;
    std::vector<GroupBy<SaleLine>> groupings;
};

PeriodLines periodLines(const QDateTime& from, const QDateTime& to) {
    const QDate first = from.toLocalTime().date(), last = to.toLocalTime().date();
    const auto [periodStart, periodEnd] = periodWindow(from, to);
    PeriodLines out{Filter<SaleLine>::through(SaleLine::F::sale, Filter<Sale>::ge(Sale::F::saleDate, Instant::from(periodStart)) &&
                                                                     Filter<Sale>::lt(Sale::F::saleDate, Instant::from(periodEnd))),
                    {},
                    {}};
    if (first.isValid() && last.isValid() && first <= last) {
        for (QDate d = first; d.isValid() && d <= last; d = d.addDays(1)) out.bounds.push_back(Instant::from(d.startOfDay()));
        // One bound more than there are days: 3 to 5 May gives the starts of the 3rd, 4th, 5th and
        // 6th, and day i runs from bound i up to bound i + 1.
        out.bounds.push_back(Instant::from(periodEnd));
        out.groupings.push_back(dayLineGroups(out.bounds));
    }
    // Comes after the day grouping, if there is one; lines() picks its results by this order.
    out.groupings.push_back(SalesAnalytics::productLineGroups());
    return out;
}

} // namespace

void Cache::readAhead(Store& store, const QDateTime& from, const QDateTime& to) {
    const QDate first = from.toLocalTime().date(), last = to.toLocalTime().date();
    // Generations aren't compared here: for a period already held, lines() first tries to take in
    // just the new sales.
    if (store_ == &store && lines_.valid && lines_.first == first && lines_.last == last) return;
    const PeriodLines asked = periodLines(from, to);
    store.groupsAhead<SaleLine>(asked.filter, asked.groupings);
}

// Hands back the kept lines if nothing moved, extends them if only new sales came, and otherwise
// reads the period again. It doesn't compare stores, so callers go through fresh() first.
const Cache::Lines& Cache::lines(Store& store, const QDateTime& from, const QDateTime& to) {
    const QDate first = from.toLocalTime().date(), last = to.toLocalTime().date();
    if (lines_.valid && lines_.first == first && lines_.last == last) {
        if (lines_.sales == store.generation(Entity::Sale) && lines_.lines == store.generation(Entity::SaleLine)) return lines_;
        if (takeInNewSales(store)) return lines_;
    }
    lines_ = Lines{};
    ++linesRead_;
    lines_.first = first;
    lines_.last = last;
    lines_.sales = store.generation(Entity::Sale);
    lines_.lines = store.generation(Entity::SaleLine);
    lines_.valid = true;
    const PeriodLines asked = periodLines(from, to);
    // Each day's lines in the order a walk of the day's sales meets them, as the figures by day add
    // them, and the lines by product, from one read of the period's lines.
    auto found = store.groups<SaleLine>(asked.filter, asked.groupings);
    // Without days only the product grouping was asked for, and the empty bounds make
    // takeInNewSales() decline later.
    if (asked.bounds.empty()) {
        lines_.products = std::move(found.back());
        lines_.lastSale.assign(lines_.products.size(), 0);
        return lines_;
    }
    lines_.bounds = asked.bounds;
    lines_.days.assign(lines_.bounds.size() - 1, Group{});
    // A day for which no group comes back still needs its four zeros, since a new sale may be
    // added to it later.
    for (Group& g : lines_.days) g.values.assign(4, 0.0);
    for (Group& g : found[0]) {
        const qint64 day = std::get<qint64>(g.key.at(0));
        if (day >= 0 && day < qint64(lines_.days.size())) lines_.days[size_t(day)] = std::move(g);
    }
    lines_.products = std::move(found[1]);
    // One entry per day, then one per product, so product i sits at days.size() + i. Zero means no
    // sale has been added to that group since the read.
    lines_.lastSale.assign(lines_.days.size() + lines_.products.size(), 0);
    return lines_;
}

// Every refusal comes before the first change to the sums, so false never leaves them half
// updated. The outcome has to equal a new read to the last bit, which is why the order of adding
// matters.
bool Cache::takeInNewSales(Store& store) {
    Lines& l = lines_;
    if (l.bounds.empty()) return false;
    const auto sales = store.changesSince(Entity::Sale, l.sales);
    const auto changed = store.changesSince(Entity::SaleLine, l.lines);
    if (!sales || !changed) return false;
    // Only sales recorded since, with lines of their own: their lines come after every line read,
    // in the order of their sales and then their own. Anything else is read again.
    QSet<const RecordBase*> added;
    for (const Store::Change& c : *sales) {
        // An edited or removed sale may have changed its day or taken lines away, which can't be
        // undone from the sums.
        if (!c.inserted) return false;
        added.insert(c.record);
    }
    struct New {
        quint64 rank;
        const SaleLine* line;
        size_t day;
    };
    std::vector<New> lines;
    for (const Store::Change& c : *changed) {
        if (!c.inserted) return false;
        const auto* line = static_cast<const SaleLine*>(c.record);
        if (!line->isLive()) continue;
        const Sale* sale = line->sale();
        if (!sale) continue;   // linked to no live sale: in no period
        // A new line on a sale already read would belong in the middle of the additions, and its
        // sale would be counted twice in owners.
        if (!added.contains(sale)) return false;
        const Instant when = sale->saleDateInstant();
        // Finds the first bound after the sale. With days 3 to 5 May, noon on the 4th finds the
        // bound of the 5th, index 2, so the day is 1; a sale at a day's very start falls in that
        // day.
        const auto at = std::upper_bound(l.bounds.begin(), l.bounds.end(), when);
        if (at == l.bounds.begin() || at == l.bounds.end()) continue;
        // The store hands a zero read from its file back as +0.0; one kept as -0.0 in memory is
        // left to a new read.
        for (double v : {line->quantity(), line->netAmount(), line->taxAmount(), line->unitCost()})
            if (v == 0 && std::signbit(v)) return false;
        lines.push_back({(quint64(sale->pk()) << 32) | quint64(line->pk()), line, size_t(at - l.bounds.begin()) - 1});
    }
    std::sort(lines.begin(), lines.end(), [](const New& a, const New& b) { return a.rank < b.rank; });

    // Built only when first needed and kept afterwards, since products are only ever appended
    // until the next full read.
    if (l.productAt.isEmpty())
        for (size_t i = 0; i < l.products.size(); ++i) l.productAt.insert(keyBytes(l.products[i].key), i);
    auto add = [](Group& g, qint64& lastSale, const SaleLine* line, qint64 sale) {
        g.count += 1;
        g.values[0] += line->quantity();
        g.values[1] += line->netAmount();
        g.values[2] += line->taxAmount();
        g.values[3] += line->quantity() * line->unitCost();
        // Lines arrive sorted by sale, so comparing with the last one is enough to count sales:
        // lines of sales 7, 7 and 8 add 2 to owners.
        if (lastSale != sale) {
            lastSale = sale;
            g.owners += 1;
        }
    };
    for (const New& n : lines) {
        const qint64 sale = n.line->sale()->pk();
        Group& day = l.days[n.day];
        if (day.key.empty()) day.key = {qint64(n.day)};
        add(day, l.lastSale[n.day], n.line, sale);
        // The texts must stand in the same order as in the product groups' keys, or known products
        // would be appended as new ones.
        std::vector<Value> key{n.line->sku(), n.line->productName(), n.line->variantLabel()};
        const QByteArray bytes = keyBytes(key);
        auto at = l.productAt.constFind(bytes);
        if (at == l.productAt.constEnd()) {
            Group fresh;
            fresh.key = std::move(key);
            fresh.values.assign(4, 0.0);
            l.products.push_back(std::move(fresh));
            // Appended together with the product; as products come last in lastSale, their
            // positions keep matching.
            l.lastSale.push_back(0);
            at = l.productAt.insert(bytes, l.products.size() - 1);
        }
        add(l.products[*at], l.lastSale[l.days.size() + *at], n.line, sale);
    }
    // Moved forward only once everything is added, so the next call starts after these sales and
    // doesn't count them again.
    l.sales = store.generation(Entity::Sale);
    l.lines = store.generation(Entity::SaleLine);
    return true;
}

// One entry per day of the period, including days without records, with unrounded figures. Sales
// come from the grouped lines, returns from their records.
const std::vector<Cache::Day>& Cache::days(Store& store, const QDateTime& from, const QDateTime& to) {
    const QDate first = from.toLocalTime().date(), last = to.toLocalTime().date();
    Key key{salesGenerations(store), first, last, 0};
    if (fresh(daysKey_, std::move(key), store)) return days_;
    days_.clear();
    if (!first.isValid() || !last.isValid() || first > last) return days_;
    const auto [periodStart, periodEnd] = periodWindow(from, to);
    const Lines& sold = lines(store, from, to);
    for (size_t i = 0; i + 1 < sold.bounds.size(); ++i) {
        Day day;
        day.start = sold.bounds[i];
        day.end = sold.bounds[i + 1];
        const Group& g = sold.days[i];
        // A day without lines keeps hasLines false, which leaves it out of periodTotal().
        if (g.count > 0) {
            day.figures.quantitySold += g.value(0);
            day.figures.sales += g.value(1);
            day.figures.tax += g.value(2);
            day.figures.cost += g.value(3);
            day.hasLines = true;
        }
        days_.push_back(std::move(day));
    }
    // The period's returns are few: read, and added up line by line on the day they came back.
    const auto returns = store.fetch<SaleReturn>(Filter<SaleReturn>::ge(SaleReturn::F::recordedAt, periodStart) &&
                                                 Filter<SaleReturn>::lt(SaleReturn::F::recordedAt, periodEnd));
    for (const SaleReturn* r : returns) {
        const Instant when = r->recordedAtInstant();
        const auto at = std::upper_bound(days_.begin(), days_.end(), when, [](Instant t, const Day& d) { return t < d.start; });
        // The search finds the first day starting after the return, so the day before it is the
        // candidate, and its end still has to be checked.
        if (at == days_.begin() || !(when < std::prev(at)->end)) continue;
        Day& day = *std::prev(at);
        for (const SaleReturnLine* line : r->lines()) {
            day.figures.quantityReturned += line->quantity();
            // Returns are kept as a positive figure beside sales, while tax and cost are lowered
            // directly. A day with nothing but returns still counts as having lines.
            day.figures.returns += line->netAmount();
            day.figures.tax -= line->taxAmount();
            day.figures.cost -= line->quantity() * line->unitCost();
            day.hasLines = true;
        }
    }
    return days_;
}

const Tiles& Cache::tiles(Store& store, const QDateTime& now) {
    const QDate today = now.toLocalTime().date();
    // The date is part of the key, so today's figures start over at midnight even if nothing in
    // the store changed.
    Key key{generations(store, {Entity::Product, Entity::ProductVariant, Entity::Sale}), today, today, 0};
    if (!fresh(tilesKey_, std::move(key), store)) {
        // Called with no sales, this leaves the two sales tiles at zero; they are filled in below.
        tiles_ = DashboardService::tiles(store.fetch<Product>(), {}, now);
        // Today's count and total are the store's sums: no sale is read for them.
        const auto [start, end] = dayBounds(now);
        const Sums today = store.sums<Sale>(Filter<Sale>::ge(Sale::F::saleDate, start) && Filter<Sale>::lt(Sale::F::saleDate, end),
                                            {Sale::F::total});
        tiles_.salesTodayCount = today.count;
        tiles_.salesToday = roundToCents(today.value(0));
    }
    return tiles_;
}

const SalesSeries& Cache::salesOverTime(Store& store, const QDateTime& from, const QDateTime& to) {
    Key key{salesGenerations(store), from.toLocalTime().date(), to.toLocalTime().date(), 0};
    if (fresh(seriesKey_, std::move(key), store)) return series_;
    // Borrowing the points from the free function keeps the choice of days or weeks and their
    // starts in one place.
    series_ = DashboardService::salesOverTime({}, {}, from, to);   // the points, every amount 0
    const std::vector<Day>& figures = days(store, from, to);
    if (series_.points.empty() || figures.empty()) return series_;
    const int step = series_.weekly ? 7 : 1;
    const QDate origin = series_.points.front().date.date();
    std::vector<double> sums(series_.points.size(), 0.0);
    QDate d = from.toLocalTime().date();
    for (const Day& day : figures) {
        // d walks along with figures, one day per entry. In a weekly series from Wednesday the 5th
        // with origin Monday the 3rd, the 5th to the 9th give 0 and the 10th gives 7 / 7 = 1.
        const qint64 at = origin.daysTo(d) / step;
        if (at >= 0 && at < qint64(sums.size())) sums[size_t(at)] += day.figures.sales - day.figures.returns;
        d = d.addDays(1);
    }
    for (size_t i = 0; i < sums.size(); ++i) series_.points[i].amount = roundToCents(sums[i]);
    return series_;
}

const std::vector<Bar>& Cache::bestSellers(Store& store, const QDateTime& from, const QDateTime& to, int limit) {
    // Products and variants belong in the key because bars carry product ids, and the limit
    // because it decides where the list is cut.
    Key key{generations(store, {Entity::Sale, Entity::SaleLine, Entity::SaleReturn, Entity::SaleReturnLine,
                                Entity::Product, Entity::ProductVariant}),
            from.toLocalTime().date(), to.toLocalTime().date(), limit};
    if (!fresh(bestKey_, std::move(key), store))
        best_ = limit <= 0 ? std::vector<Bar>{}
                           : bestOf(SalesAnalytics::productRows(store, from, to, lines(store, from, to).products),
                                    store.fetch<ProductVariant>(), limit);
    return best_;
}

const std::vector<Bar>& Cache::stockByCategory(Store& store) {
    // Stock has no period, so the dates stay empty and only the generations decide.
    Key key{generations(store, {Entity::Product, Entity::ProductVariant, Entity::Category}), {}, {}, 0};
    if (!fresh(categoryKey_, std::move(key), store)) categories_ = DashboardService::stockByCategory(store.fetch<Product>());
    return categories_;
}

const SalesAnalytics::Row& Cache::periodTotal(Store& store, const QDateTime& from, const QDateTime& to) {
    Key key{salesGenerations(store), from.toLocalTime().date(), to.toLocalTime().date(), 0};
    if (fresh(totalKey_, std::move(key), store)) return total_;
    // The rows by day of the period, as SalesAnalytics makes them: one per day with a line, in date
    // order, each figure rounded to cents; then their total.
    std::vector<SalesAnalytics::Row> rows;
    for (const Day& day : days(store, from, to)) {
        if (!day.hasLines) continue;
        // Rounded on a copy, since salesOverTime() needs the kept days unrounded. Rounding each
        // day first matters: 0.004 on each of two days gives 0.00 in total, where their sum,
        // 0.008, would round to 0.01.
        SalesAnalytics::Row row = day.figures;
        row.sales = roundToCents(row.sales);
        row.returns = roundToCents(row.returns);
        row.tax = roundToCents(row.tax);
        row.cost = roundToCents(row.cost);
        rows.push_back(std::move(row));
    }
    total_ = SalesAnalytics::total(rows);
    return total_;
}

} // namespace vl::DashboardService
