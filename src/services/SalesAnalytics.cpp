/*
 * Turns sales and returns into report rows by product, category, customer or day, with totals and
 * the text of the table's cells. Figures come either from walking each line of the period's
 * records or, by product and category, from sums the store makes; the second way falls back to the
 * walk when its groups can't give the same figures. Both ways find their row through Accumulator,
 * add unrounded amounts to it, and end in finish, which rounds and sorts. Cache keeps the last
 * result until the records, the period or the question changes.
 */
#include "services/SalesAnalytics.h"

#include "services/DateWindow.h"

#include "models/Models.h"
#include "models/Sales.h"
#include "services/ReceiptDocument.h"
#include "utilities/Formatting.h"

#include <QHash>

#include <algorithm>
#include <iterator>
#include <map>

namespace vl::SalesAnalytics {

namespace {

const QString kWalkIn = QStringLiteral("Walk-in (no customer)");
// Stored names are lower-cased into sort keys, so a customer really named "Walk-in (no customer)"
// gets the key "walk-in (no customer)" and a row apart from the sales without one.
const QString kWalkInSortKey = QStringLiteral("~walk-in");
// Goes through the same lower-casing as stored names, so a category typed as "no category" shares
// this row.
const QString kNoCategory = QStringLiteral("No Category");

// The rows of a table by their sortKey, with shortcuts around the work per line: a group is found by
// its stored text as it is (a SKU, a category or customer name) before that text is lower-cased, and
// by day through the day of the moment before, since sales come roughly in date order.
class Accumulator {
public:
    explicit Accumulator(Grouping by) : by_(by) {}

    // The index of the line's row, made when the group is new.
    size_t row(const QString& productName, const QString& variantLabel, const QString& sku, const QString& categoryName,
               const QString& customer, Instant moment) {
        switch (by_) {
        case Grouping::product:
            // Without a SKU the product is known by its shown name alone, lower-cased, and the
            // stored-text shortcut is skipped because there is no SKU to look up.
            if (sku.isEmpty()) {
                const QString key = itemNameOf(productName, variantLabel);
                return bySortKey(key.toLower(), key, sku);
            }
            // The name is passed as a function so it is built only when this SKU text is new. The
            // first line met decides the name shown; a later line with the same SKU and another
            // name joins the row without changing it.
            return byText(sku, [&] { return itemNameOf(productName, variantLabel); }, sku);
        case Grouping::category: {
            const QString& key = categoryName.isEmpty() ? kNoCategory : categoryName;
            return byText(key, [&] { return key; }, QString());
        }
        case Grouping::customer:
            if (customer.isEmpty()) return bySortKey(kWalkInSortKey, kWalkIn, QString());
            return byText(customer, [&] { return customer; }, QString());
        case Grouping::day:
            return byDay(moment);
        }
        return 0;
    }

    // The reference holds only until row() adds another row, since rows_ may then move in memory.
    // Call row() first and take the reference afterwards, for each line anew.
    Row& operator[](size_t i) { return rows_[i]; }
    // Call this last: the indexes still point at row numbers, but the rows are gone.
    std::vector<Row> take() { return std::move(rows_); }

private:
    // The one place where rows are made. key and detail count only when the sortKey is new;
    // otherwise the existing row keeps its own.
    size_t bySortKey(const QString& sortKey, const QString& key, const QString& detail) {
        const auto at = index_.constFind(sortKey);
        if (at != index_.constEnd()) return *at;
        Row fresh;
        fresh.key = key;
        fresh.detail = detail;
        fresh.sortKey = sortKey;
        // Inserted before the push_back, while the size is still the index the new row will get.
        index_.insert(sortKey, rows_.size());
        rows_.push_back(std::move(fresh));
        return rows_.size() - 1;
    }

    // text is the stored text whose lower-case form is the sortKey; key makes the shown name.
    template <class MakeKey>
    size_t byText(const QString& text, MakeKey key, const QString& detail) {
        const auto at = byText_.constFind(text);
        if (at != byText_.constEnd()) return *at;
        // Several stored texts can lead to one row: "AB-1" and "ab-1" each get an entry in
        // byText_, but both lower-case to "ab-1" and so share the index.
        const size_t i = bySortKey(text.toLower(), key(), detail);
        byText_.insert(text, i);
        return i;
    }

    size_t byDay(Instant moment) {
        // The day of the previous call is tried first. dayValid_ guards the first call, when day_
        // has no real bounds yet.
        if (!(dayValid_ && moment >= day_.start && moment < day_.end)) {
            // Days already met are found by their bounds; only a new day costs a time-zone conversion.
            auto after = days_.upper_bound(moment.secs);
            // upper_bound gives the first known day starting after the moment, so only the day
            // before it can hold the moment. Its end must still be checked, because days without
            // sales leave gaps: with 1 and 5 March known, a moment on 3 March lands on 1 March and
            // is past its end.
            if (after != days_.begin() && moment < std::prev(after)->second.end) {
                day_ = std::prev(after)->second;
            } else {
                const QDate date = moment.toDateTime().toLocalTime().date();
                day_.start = Instant::from(date.startOfDay());
                // The end is taken from the next day's own start rather than by adding 24 hours,
                // since a day on which the clocks change is shorter or longer.
                const QDateTime next = date.addDays(1).startOfDay();
                // If the next day has no valid start, the window is left empty. No moment then
                // matches it, and each one is converted again but still finds its row by the
                // date's sortKey.
                day_.end = next.isValid() ? Instant::from(next) : day_.start;
                // The ISO date is the sortKey because its text order is the date order, which
                // finish relies on; the readable date is only shown.
                day_.row = bySortKey(date.toString(Qt::ISODate), ReceiptDocument::dateText(date), QString());
                days_[day_.start.secs] = day_;
            }
            dayValid_ = true;
        }
        return day_.row;
    }

    struct Day {
        Instant start, end;
        size_t row = 0;
    };

    Grouping by_;
    QHash<QString, size_t> index_;    // sortKey -> row
    QHash<QString, size_t> byText_;   // stored text -> row
    bool dayValid_ = false;
    Day day_;
    std::map<double, Day> days_;      // by the day's start
    std::vector<Row> rows_;
};

QString money(double v) { return Fixed::twoDecimals(v); }

} // namespace

QString rawValue(Grouping grouping) {
    switch (grouping) {
    case Grouping::product: return QStringLiteral("product");
    case Grouping::category: return QStringLiteral("category");
    case Grouping::customer: return QStringLiteral("customer");
    case Grouping::day: return QStringLiteral("day");
    }
    return QStringLiteral("product");
}

// Searches through rawValue, so the two directions can't drift apart. The match is exact,
// including case, and unknown text gives nullopt rather than a default.
std::optional<Grouping> groupingFromRaw(const QString& raw) {
    for (Grouping g : allGroupings)
        if (rawValue(g) == raw) return g;
    return std::nullopt;
}

// Rounded again after the subtraction, since two cent values can leave a binary remainder: 0.3 -
// 0.1 is not exactly 0.2. finish compares these results for ties.
double Row::netSales() const { return roundToCents(sales - returns); }
// cost is already reduced by the cost of returned goods. Sales of 100, returns of 20 and a cost of
// 60 - 12 = 48 give net sales of 80, a profit of 32 and a margin of 0.4.
double Row::profit() const { return roundToCents(netSales() - cost); }
std::optional<double> Row::margin() const {
    const double net = netSales();
    // No margin when net sales are zero or negative, which happens when the period's returns reach
    // or exceed its sales; this also avoids dividing by zero.
    return net > 0 ? std::optional<double>(profit() / net) : std::nullopt;
}

// The linked customer's name wins over the text stored on the sale, so renaming a customer changes
// the rows of past sales too. An empty result means a walk-in sale.
QString customerKey(const Sale& sale) {
    if (const Customer* customer = sale.customer()) return customer->name();
    return sale.customerName().trimmed();
}

namespace {

// start is included and end is not, so a sale at the very start of the next day falls outside.
struct Period {
    Instant start, end;
};

// From the start of from's day to the end of to's day.
Period periodOf(const QDateTime& from, const QDateTime& to) {
    const QDateTime afterTo = to.toLocalTime().date().addDays(1).startOfDay();
    // From 3 March 15:00 to 5 March 09:00 becomes 3 March 00:00 up to, not including, 6 March
    // 00:00. The time of day in from and to doesn't matter, unless the day after has no valid
    // start and to itself becomes the end.
    return {Instant::from(from.toLocalTime().date().startOfDay()), Instant::from(afterTo.isValid() ? afterTo : to)};
}

// Returns count on the day they were recorded, not on the day of their sale. A period can
// therefore hold returns without the matching sales, and a row's net sales can be negative.
void addReturns(Accumulator& groups, const std::vector<SaleReturn*>& returns, Period period, Grouping by,
                const std::optional<QString>& category) {
    const bool byCustomer = by == Grouping::customer;
    for (const SaleReturn* saleReturn : returns) {
        const Instant when = saleReturn->recordedAtInstant();
        if (!(when >= period.start && when < period.end)) continue;
        // The sale is looked up only for customer rows, the one grouping that needs it. A return
        // without a sale leaves the name empty and so lands in the walk-in row.
        const Sale* sale = byCustomer ? saleReturn->sale() : nullptr;
        const QString customer = sale ? customerKey(*sale) : QString();
        for (const SaleReturnLine* line : saleReturn->lines()) {
            if (category && line->categoryName() != *category) continue;
            Row& row = groups[groups.row(line->productName(), line->variantLabel(), line->sku(), line->categoryName(),
                                         customer, when)];
            row.quantityReturned += line->quantity();
            row.returns += line->netAmount();
            // Tax and cost have no column of their own for returns, so they are taken straight off
            // the row; the net amount goes to returns and is subtracted in netSales.
            row.tax -= line->taxAmount();
            row.cost -= line->quantity() * line->unitCost();
        }
    }
}

// Rounds only here, once per row, so cent errors don't pile up line by line. Sorting comes after,
// because it compares the rounded net sales.
std::vector<Row> finish(Accumulator& groups, Grouping by) {
    std::vector<Row> result = groups.take();
    for (Row& row : result) {
        row.sales = roundToCents(row.sales);
        row.returns = roundToCents(row.returns);
        row.tax = roundToCents(row.tax);
        row.cost = roundToCents(row.cost);
    }
    if (by == Grouping::day) {
        std::stable_sort(result.begin(), result.end(), [](const Row& a, const Row& b) { return a.sortKey < b.sortKey; });
    } else {
        // Highest net sales first, ties by the shown name. Days instead stay in date order.
        std::stable_sort(result.begin(), result.end(), [](const Row& a, const Row& b) {
            const double na = a.netSales(), nb = b.netSales();
            if (na != nb) return na > nb;
            return a.key < b.key;
        });
    }
    return result;
}

// The same bounds as periodOf, as date-times for fetching. The two must stay in step, or the fetch
// would miss records the period counts.
std::pair<QDateTime, QDateTime> fetchWindow(const QDateTime& from, const QDateTime& to) {
    const QDateTime start = from.toLocalTime().date().startOfDay();
    const QDateTime afterTo = to.toLocalTime().date().addDays(1).startOfDay();
    return {start, afterTo.isValid() ? afterTo : to};
}

} // namespace

std::vector<Row> rows(const std::vector<Sale*>& sales, const std::vector<SaleReturn*>& returns, const QDateTime& from,
                      const QDateTime& to, Grouping by, const std::optional<QString>& category) {
    const Period period = periodOf(from, to);
    const bool byCustomer = by == Grouping::customer;

    Accumulator groups(by);
    // The rows that already counted the current sale. A sale with two shirt lines and one hat line
    // adds 1 to each category's saleCount, not 2 to the shirts.
    std::vector<size_t> countedForSale;
    for (const Sale* sale : sales) {
        const Instant when = sale->saleDateInstant();
        if (!(when >= period.start && when < period.end)) continue;
        const QString customer = byCustomer ? customerKey(*sale) : QString();
        countedForSale.clear();
        for (const SaleLine* line : sale->lines()) {
            if (category && line->categoryName() != *category) continue;
            const size_t at = groups.row(line->productName(), line->variantLabel(), line->sku(), line->categoryName(),
                                         customer, when);
            Row& row = groups[at];
            row.quantitySold += line->quantity();
            row.sales += line->netAmount();
            row.tax += line->taxAmount();
            row.cost += line->costTotal();
            if (std::find(countedForSale.begin(), countedForSale.end(), at) == countedForSale.end()) {
                countedForSale.push_back(at);
                row.saleCount += 1;
            }
        }
    }
    // Returns come after all sales, so a row met in both takes its shown name from the sale.
    // fromLineGroups keeps the same order.
    addReturns(groups, returns, period, by, category);
    return finish(groups, by);
}

namespace {

std::vector<Row> fromLineGroups(Store& store, const QDateTime& from, const QDateTime& to, Grouping by,
                                const std::optional<QString>& category, const std::vector<Group>& found);

} // namespace

GroupBy<SaleLine> productLineGroups() {
    using LF = SaleLine::F;
    // fromLineGroups reads these by position: texts 0 to 2 are SKU, product name and variant
    // label; values 0 to 2 are quantity, net and tax, and value 3 is the sum of quantity times
    // unit cost. The last field makes owners count sales. Change the order in both places
    // together.
    return GroupBy<SaleLine>{{LF::sku, LF::productName, LF::variantLabel}, {LF::quantity, LF::netAmount, LF::taxAmount},
                             {{LF::quantity, LF::unitCost}}, LF::sale};
}

// The groups must come from productLineGroups over the sale lines of this same period, with no
// category filter: returns, and any fallback walk, are read for from and to.
std::vector<Row> productRows(Store& store, const QDateTime& from, const QDateTime& to, const std::vector<Group>& lineGroups) {
    return fromLineGroups(store, from, to, Grouping::product, std::nullopt, lineGroups);
}

std::vector<Row> rows(Store& store, const QDateTime& from, const QDateTime& to, Grouping by,
                      const std::optional<QString>& category) {
    // Only the period's records: the rows count nothing outside it, and a five-year store is never
    // read whole for a month's figures.
    const auto [start, end] = fetchWindow(from, to);
    // A function rather than a value, so nothing is fetched unless the walk is really taken.
    auto returns = [&, start = start, end = end] {
        return store.fetch<SaleReturn>(during<SaleReturn>(SaleReturn::F::recordedAt, start, end));
    };
    auto walk = [&, start = start, end = end] {
        return rows(store.fetch<Sale>(during<Sale>(Sale::F::saleDate, start, end)), returns(), from, to, by, category);
    };
    // Customer and day rows depend on the linked customer's name and on the local date, which are
    // worked out per sale here, so these groupings are walked.
    if (by != Grouping::product && by != Grouping::category) return walk();

    // By product or category the sale lines are added up by the store, grouped by the texts they
    // were sold under, without reading them; each group then joins its row as a line of it would.
    using LF = SaleLine::F;
    const Period period = periodOf(from, to);
    auto lines = Filter<SaleLine>::through(
        LF::sale, Filter<Sale>::ge(Sale::F::saleDate, period.start) && Filter<Sale>::lt(Sale::F::saleDate, period.end));
    if (category) lines = lines && Filter<SaleLine>::eq(LF::categoryName, *category);
    GroupBy<SaleLine> spec = productLineGroups();
    // Only the texts change: text 0 is then the category name, while the values keep their
    // positions.
    if (by != Grouping::product) spec.by = {LF::categoryName};
    return fromLineGroups(store, from, to, by, category, store.groups<SaleLine>(lines, spec));
}

namespace {

// Adds ready-made sale line groups into rows, repairs or abandons them where several groups met in
// one row, then adds the period's returns. The figures are meant to equal those of the walk.
std::vector<Row> fromLineGroups(Store& store, const QDateTime& from, const QDateTime& to, Grouping by,
                                const std::optional<QString>& category, const std::vector<Group>& found) {
    const auto [start, end] = fetchWindow(from, to);
    auto returns = [&, start = start, end = end] {
        return store.fetch<SaleReturn>(during<SaleReturn>(SaleReturn::F::recordedAt, start, end));
    };
    auto walk = [&, start = start, end = end] {
        return rows(store.fetch<Sale>(during<Sale>(Sale::F::saleDate, start, end)), returns(), from, to, by, category);
    };
    using LF = SaleLine::F;
    const Period period = periodOf(from, to);
    auto lines = Filter<SaleLine>::through(
        LF::sale, Filter<Sale>::ge(Sale::F::saleDate, period.start) && Filter<Sale>::lt(Sale::F::saleDate, period.end));
    if (category) lines = lines && Filter<SaleLine>::eq(LF::categoryName, *category);
    const bool byProduct = by == Grouping::product;
    GroupBy<SaleLine> spec = productLineGroups();
    if (!byProduct) spec.by = {LF::categoryName};

    Accumulator groups(by);
    // How many groups joined each row; skuOfRow holds the SKU text of the first of them.
    std::vector<int> parts;
    std::vector<QString> skuOfRow;
    bool sameSku = true;   // rows of several groups all share one SKU text
    bool merged = false;
    for (const Group& g : found) {
        const size_t at = byProduct ? groups.row(g.text(1), g.text(2), g.text(0), QString(), QString(), Instant{})
                                    : groups.row(QString(), QString(), QString(), g.text(0), QString(), Instant{});
        if (at >= parts.size()) {
            parts.resize(at + 1, 0);
            skuOfRow.resize(at + 1);
        }
        if (parts[at]++ == 0) {
            skuOfRow[at] = g.text(0);
        } else {
            merged = true;
            // Stays true for a SKU sold as "Shirt" and later as "Polo". Turns false for "AB1"
            // meeting "ab1", for products without a SKU, and for categories, since asking the
            // store again by SKU couldn't join those.
            sameSku = sameSku && byProduct && !g.text(0).isEmpty() && g.text(0) == skuOfRow[at];
        }
        Row& row = groups[at];
        row.quantitySold += g.value(0);
        row.sales += g.value(1);
        row.tax += g.value(2);
        row.cost += g.value(3);
        // Right while the row has one group. With two, a sale holding lines of both would be
        // counted twice, which is why merged rows are replaced below.
        row.saleCount += g.owners;
    }
    if (merged) {
        // Texts that differ only in case, or "No Category" typed as a name, make one row of several
        // groups, whose sale count and sums only a walk gives exactly.
        if (!sameSku) return walk();
        // One SKU sold under several names (a renamed product): the SKU's own figures, added up
        // line by line in the order a walk adds them.
        spec.by = {LF::sku};
        QHash<QString, Group> bySku;
        for (Group& g : store.groups<SaleLine>(lines, spec)) bySku.insert(g.text(0), std::move(g));
        for (size_t at = 0; at < parts.size(); ++at) {
            // Rows made of a single group already have exact figures.
            if (parts[at] < 2) continue;
            const Group g = bySku.value(skuOfRow[at]);
            Row& row = groups[at];
            // Assigned, not added: the sums gathered above are replaced by the SKU's own. The
            // shown name stays that of the first group.
            row.quantitySold = g.value(0);
            row.sales = g.value(1);
            row.tax = g.value(2);
            row.cost = g.value(3);
            row.saleCount = g.owners;
        }
    }
    // Return lines one by one as the walk adds them, grouped per return and texts: while no return
    // holds two lines of one product, each group is one line, met in the walk's order; else the
    // period's returns are read and walked.
    using RF = SaleReturnLine::F;
    auto returned = Filter<SaleReturnLine>::through(
        RF::saleReturn,
        Filter<SaleReturn>::ge(SaleReturn::F::recordedAt, period.start) && Filter<SaleReturn>::lt(SaleReturn::F::recordedAt, period.end));
    if (category) returned = returned && Filter<SaleReturnLine>::eq(RF::categoryName, *category);
    const std::vector<Group> back = store.groups<SaleReturnLine>(
        returned, GroupBy<SaleReturnLine>{{RF::saleReturn, RF::sku, RF::productName, RF::variantLabel, RF::categoryName},
                                          {RF::quantity, RF::netAmount, RF::taxAmount},
                                          {{RF::quantity, RF::unitCost}},
                                          RF::saleReturn});
    // A group of several lines arrives as one sum, and adding sums instead of single lines can
    // change the last binary digits and so, at times, a rounded cent.
    if (std::any_of(back.begin(), back.end(), [](const Group& g) { return g.count != 1; })) {
        // The sales already in groups are kept; only the returns are walked.
        addReturns(groups, returns(), period, by, category);
        return finish(groups, by);
    }
    for (const Group& line : back) {
        // Text 0 is the return itself, there just to keep returns apart, so the texts used start
        // at 1. Customer and moment are left blank because only product and category rows get
        // here.
        Row& row = groups[groups.row(line.text(2), line.text(3), line.text(1), line.text(4), QString(), Instant{})];
        row.quantityReturned += line.value(0);
        row.returns += line.value(1);
        row.tax -= line.value(2);
        row.cost -= line.value(3);
    }
    return finish(groups, by);
}

} // namespace

// saleCount is left out, since a sale with lines in several rows would be counted once for each.
// The margin follows from the sums, not from averaging: net 100 at cost 50 and net 300 at cost 270
// give 80 / 400 = 20%, not the 30% midway between 50% and 10%.
Row total(const std::vector<Row>& rows) {
    Row sum;
    sum.key = QStringLiteral("Total");
    sum.sortKey = QStringLiteral("~total");
    for (const Row& row : rows) {
        sum.quantitySold += row.quantitySold;
        sum.quantityReturned += row.quantityReturned;
        sum.sales += row.sales;
        sum.returns += row.returns;
        sum.tax += row.tax;
        sum.cost += row.cost;
    }
    sum.sales = roundToCents(sum.sales);
    sum.returns = roundToCents(sum.returns);
    sum.tax = roundToCents(sum.tax);
    sum.cost = roundToCents(sum.cost);
    return sum;
}

// In the same order as cells, which must change with it. The row's name, detail and sale count are
// not among them.
const QStringList& headers() {
    static const QStringList titles{QStringLiteral("Qty Sold"),          QStringLiteral("Qty Returned"),
                                    QStringLiteral("Sales (ex tax)"),    QStringLiteral("Returns (ex tax)"),
                                    QStringLiteral("Net Sales (ex tax)"), QStringLiteral("Tax"),
                                    QStringLiteral("Cost"),              QStringLiteral("Profit"),
                                    QStringLiteral("Margin")};
    return titles;
}

QStringList cells(const Row& row) {
    const std::optional<double> margin = row.margin();
    return {Quantity::format(row.quantitySold),
            Quantity::format(row.quantityReturned),
            money(row.sales),
            money(row.returns),
            money(row.netSales()),
            money(row.tax),
            money(row.cost),
            money(row.profit()),
            margin ? Currency::percentText(*margin) : QString()};
}

// Remembers one result only. The reference points at the cache's own rows, so a later call that
// has to recompute overwrites what an earlier caller still holds.
const std::vector<Row>& Cache::rows(Store& store, const QDateTime& from, const QDateTime& to, Grouping by,
                                    const std::optional<QString>& category) {
    Key key;
    // A change to any of these record kinds makes the key differ. Customer is included because
    // customer rows show the linked customer's name.
    key.generations = {store.generation(Entity::Sale), store.generation(Entity::SaleLine),
                       store.generation(Entity::SaleReturn), store.generation(Entity::SaleReturnLine),
                       store.generation(Entity::Customer)};
    // The rows depend on the period's days alone, so two moments of one day ask for the same rows.
    const Period period = periodOf(from, to);
    key.start = period.start.secs;
    key.end = period.end.secs;
    key.by = by;
    key.category = category;
    if (store_ == &store && key_ == key) return rows_;

    rows_ = SalesAnalytics::rows(store, from, to, by, category);
    // Store and key are set only after the rows have been computed; if that throws, the old rows
    // stay paired with their old key.
    store_ = &store;
    key_ = std::move(key);
    return rows_;
}

} // namespace vl::SalesAnalytics
