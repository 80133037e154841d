/*
 * Turns sales, returns and reorder rows into the tables and text lines that go into a prompt. A
 * trend compares a period with the equally long one before it: the dates are fixed first, then
 * each period's rows are read, and the same table builders finish the work. Reorder items join a
 * row's stock figures with thirteen months of units sold. Both jobs can run over sales already in
 * memory or through the store's grouped reads, and the two ways must give the same numbers. Where
 * grouped reads can't answer for a reorder, the walk over sales takes over.
 */
#include "services/AIFigures.h"

#include "models/Models.h"
#include "models/Sales.h"
#include "models/Store.h"
#include "utilities/Formatting.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vl {

// One line for the title, one for the headers and one per row, so a table without rows still gives
// its first two lines.
QString AIFigureTable::promptText() const {
    QStringList lines{title, headers.join(QStringLiteral(" | "))};
    for (const QStringList& row : rows) lines << row.join(QStringLiteral(" | "));
    return lines.join(QLatin1Char('\n'));
}

namespace AIFigures {

namespace {

using SalesAnalytics::Grouping;
using SalesAnalytics::Row;

// printf's "%.Nf" in the C locale, by the standard library's exact conversion.
QString fixed(double v, int decimals) {
    // No locale takes part, so the decimal mark is a point and no thousands separators appear,
    // whatever the computer's region.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

// Built once and shared. Day and month names come out in English on any system language, which
// keeps the prompt's wording the same everywhere.
const QLocale& british() {
    static const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
    return locale;
}

QString units(double v) { return Quantity::format(v); }
// The difference is rounded to cents at once, so the binary remainder of a subtraction doesn't
// travel into profit, margin or the ranking of changes.
double netOf(const Row& r) { return roundToCents(r.sales - r.returns); }
// Not held at zero: a period in which more came back than was sold gives negative units.
double unitsOf(const Row& r) { return r.quantitySold - r.quantityReturned; }

QDateTime dayStart(const QDate& d) { return d.startOfDay(); }

// Sales of the period, counted whole: a returned sale still counts.
qint64 saleCount(const std::vector<Sale*>& sales, const QDate& from, const QDate& to,
                 const std::optional<QString>& category) {
    // The range runs from the first day's start up to, but not including, the start of the day
    // after the last. A sale one second before that midnight counts and one exactly on it doesn't.
    // If the date has no valid successor, the last day's own start is the limit.
    const Instant start = Instant::from(dayStart(from));
    const QDateTime after = dayStart(to.addDays(1));
    const Instant end = Instant::from(after.isValid() ? after : dayStart(to));
    qint64 n = 0;
    for (const Sale* sale : sales) {
        const Instant when = sale->saleDateInstant();
        if (!(when >= start && when < end)) continue;
        // With a category, a sale counts once however many of its lines match, and a sale without
        // lines doesn't count. Without a category, the date alone decides.
        if (category) {
            const auto& lines = sale->lines();
            if (std::none_of(lines.begin(), lines.end(),
                             [&](const SaleLine* l) { return l->categoryName() == *category; }))
                continue;
        }
        ++n;
    }
    return n;
}

// Both periods go through the same steps, so a row's change compares like with like. Profit is
// taken from the rounded net sales, which makes it agree with the net figure printed above it.
AIFigureTable totalsTable(const Row& now, const Row& before, qint64 countNow, qint64 countBefore) {
    const double netNow = netOf(now), netBefore = netOf(before);
    const double profitNow = roundToCents(netNow - now.cost), profitBefore = roundToCents(netBefore - before.cost);
    AIFigureTable t{QStringLiteral("Totals (GHS, before tax, after returns)"),
                    {QStringLiteral("Figure"), QStringLiteral("This period"), QStringLiteral("Previous period"),
                     QStringLiteral("Change")},
                    {}};
    t.rows.push_back({QStringLiteral("Net sales"), amountText(netNow), amountText(netBefore), changeText(netNow, netBefore)});
    t.rows.push_back({QStringLiteral("Units sold (net of returns)"), units(unitsOf(now)), units(unitsOf(before)),
                      changeText(unitsOf(now), unitsOf(before))});
    t.rows.push_back({QStringLiteral("Sales recorded"), QString::number(countNow), QString::number(countBefore),
                      changeText(double(countNow), double(countBefore))});
    t.rows.push_back({QStringLiteral("Returns"), amountText(now.returns), amountText(before.returns),
                      changeText(now.returns, before.returns)});
    t.rows.push_back({QStringLiteral("Gross profit"), amountText(profitNow), amountText(profitBefore),
                      changeText(profitNow, profitBefore)});
    // The empty last cell keeps the row as wide as the headers.
    t.rows.push_back({QStringLiteral("Margin"), marginText(now), marginText(before), QString()});
    return t;
}

// Each day's net sales by its "yyyy-MM-dd" key (were a key to repeat, the values add up).
QHash<QString, double> dayNets(const std::vector<Row>& dayRows) {
    QHash<QString, double> byDay;
    for (const Row& r : dayRows) byDay[r.sortKey] += netOf(r);
    return byDay;
}

// From 63 days on, the rows are weeks counted from the period's first day, not from a Monday. A
// period of 62 days gives 62 rows, one of 63 gives 9, and one of 65 gives 10, the last covering
// two days.
AIFigureTable overTimeTable(const QHash<QString, double>& byDay, const Periods& p) {
    const bool weekly = p.days >= 63;
    const int step = weekly ? 7 : 1;
    AIFigureTable t{weekly ? QStringLiteral("Net sales by week (GHS)") : QStringLiteral("Net sales by day (GHS)"),
                    {weekly ? QStringLiteral("Week") : QStringLiteral("Day"), QStringLiteral("Net sales")},
                    {}};
    const QString format = weekly ? QStringLiteral("'Week of' ddd d MMM yyyy") : QStringLiteral("ddd d MMM yyyy");
    // An invalid start gives no rows, and a step past the last valid date ends the loop.
    for (QDate first = p.start; first.isValid() && first <= p.endDay; first = first.addDays(step)) {
        double value = 0;
        for (int i = 0; i < step; ++i) {
            const QDate day = first.addDays(i);
            // Keeps days after the period out of a short last week.
            if (day > p.endDay) break;
            // A day without an entry counts as zero, so quiet days still get a row of 0.00. The
            // key must have the form dayNets() and read() use, or the sales would silently vanish
            // from the table.
            value += byDay.value(day.toString(Qt::ISODate), 0.0);
        }
        t.rows.push_back({british().toString(first, format), amountText(roundToCents(value))});
    }
    return t;
}

// Picks products in three passes: the first 12 rows of this period, the first 8 of the previous
// one and the 6 largest changes in net sales. A product picked twice is shown once, so the table
// has at most 26 rows. The first two passes trust the order in which the rows arrive.
AIFigureTable productsTable(const std::vector<Row>& now, const std::vector<Row>& before) {
    AIFigureTable t{QStringLiteral("Products (best sellers and biggest changes; GHS before tax)"),
                    {QStringLiteral("Product"), QStringLiteral("SKU"), QStringLiteral("Units now"),
                     QStringLiteral("Units before"), QStringLiteral("Net sales now"), QStringLiteral("Net sales before")},
                    {}};
    // The pointers lead into the two vectors, which must not change while the maps are in use.
    QHash<QString, const Row*> nowByKey, beforeByKey;
    for (const Row& r : now) nowByKey.insert(r.sortKey, &r);
    for (const Row& r : before) beforeByKey.insert(r.sortKey, &r);

    QStringList chosen;
    QSet<QString> taken;
    // The set answers whether a key was taken, while the list keeps the order of picking, which
    // becomes the order of the rows.
    auto choose = [&](const QString& key) {
        if (taken.contains(key)) return;
        taken.insert(key);
        chosen << key;
    };
    for (size_t i = 0; i < now.size() && i < 12; ++i) choose(now[i].sortKey);
    for (size_t i = 0; i < before.size() && i < 8; ++i) choose(before[i].sortKey);

    // Every key of either period with its change in net sales, the largest changes first.
    struct Change {
        QString key;
        double size;
    };
    std::vector<Change> changes;
    QSet<QString> seen;
    // A product missing from a period counts as zero there, so one that is new or gone changes by
    // its full net sales. Falling from 500 to nothing is a change of 500 and ranks above a rise
    // from 600 to 900.
    auto netIn = [](const QHash<QString, const Row*>& rows, const QString& key) {
        const Row* r = rows.value(key, nullptr);
        return r ? netOf(*r) : 0.0;
    };
    for (const auto* rows : {&now, &before})
        for (const Row& r : *rows) {
            // A product sold in both periods is met twice, but its change is the same from either
            // side and is listed once.
            if (seen.contains(r.sortKey)) continue;
            seen.insert(r.sortKey);
            changes.push_back({r.sortKey, std::fabs(netIn(nowByKey, r.sortKey) - netIn(beforeByKey, r.sortKey))});
        }
    // Capped at the number of changes, since the sort's middle position may not lie past the end.
    // Only the leading entries are put in order, and equal changes may come in either order.
    const size_t top = std::min<size_t>(6, changes.size());
    std::partial_sort(changes.begin(), changes.begin() + ptrdiff_t(top), changes.end(),
                      [](const Change& a, const Change& b) { return a.size > b.size; });
    for (size_t i = 0; i < top; ++i) choose(changes[i].key);

    for (const QString& key : chosen) {
        const Row* n = nowByKey.value(key, nullptr);
        const Row* b = beforeByKey.value(key, nullptr);
        // Each chosen key came from one of the two periods, so at least one row exists. This
        // period's name and detail win when both do.
        const Row* named = n ? n : b;
        t.rows.push_back({named->key, named->detail, n ? units(unitsOf(*n)) : QStringLiteral("0"),
                          b ? units(unitsOf(*b)) : QStringLiteral("0"), n ? amountText(netOf(*n)) : QStringLiteral("0.00"),
                          b ? amountText(netOf(*b)) : QStringLiteral("0.00")});
    }
    return t;
}

// This period's categories come first in their given order, then those that only the previous
// period has, with zeros for now. No category is left out, unlike the products.
AIFigureTable categoriesTable(const std::vector<Row>& now, const std::vector<Row>& before) {
    AIFigureTable t{QStringLiteral("Categories (GHS before tax)"),
                    {QStringLiteral("Category"), QStringLiteral("Net sales now"), QStringLiteral("Net sales before"),
                     QStringLiteral("Units now"), QStringLiteral("Units before")},
                    {}};
    QHash<QString, const Row*> beforeByKey;
    for (const Row& r : before) beforeByKey.insert(r.sortKey, &r);
    QSet<QString> shown;
    for (const Row& r : now) {
        const Row* b = beforeByKey.value(r.sortKey, nullptr);
        shown.insert(r.sortKey);
        t.rows.push_back({r.key, amountText(netOf(r)), b ? amountText(netOf(*b)) : QStringLiteral("0.00"),
                          units(unitsOf(r)), b ? units(unitsOf(*b)) : QStringLiteral("0")});
    }
    for (const Row& b : before) {
        if (shown.contains(b.sortKey)) continue;
        t.rows.push_back({b.key, QStringLiteral("0.00"), amountText(netOf(b)), QStringLiteral("0"), units(unitsOf(b))});
    }
    return t;
}

} // namespace

// Adding zero turns a negative zero into a plain one, so it prints as 0.00 and not as -0.00.
QString amountText(double amount) { return fixed(amount + 0.0, 2); }

// A percentage of zero doesn't exist, so a zero base gives words instead. Dividing by the base's
// absolute value makes the sign follow the direction even from a negative base: 120 to 150 gives
// +25%, and -50 to 50 gives +200%.
QString changeText(double now, double before) {
    if (before == 0) return now == 0 ? QStringLiteral("no change") : QStringLiteral("new");
    const double percent = (now - before) / std::fabs(before) * 100;
    const QString digits = fixed(std::fabs(percent), 0);
    // The sign comes from the unrounded value, so a fall of 0.3 percent reads -0% and an unchanged
    // figure +0%.
    return (std::signbit(percent) ? QStringLiteral("-") : QStringLiteral("+")) + digits + QLatin1Char('%');
}

// Without positive net sales a margin has no meaning and a dash stands in. Net sales of 200 with a
// cost of 150 give 50 / 200, shown as 25.0%.
QString marginText(const Row& row) {
    const double net = netOf(row);
    if (!(net > 0)) return QStringLiteral("-");
    return fixed(roundToCents(net - row.cost) / net * 100, 1) + QLatin1Char('%');
}

// Both ends are whole local days and both count. From 10 to 16 May makes 7 days, so the previous
// period ends on 9 May and starts 6 days earlier, on 3 May. The two periods touch without sharing
// a day.
Periods periods(const QDateTime& from, const QDateTime& to) {
    Periods p;
    p.start = from.toLocalTime().date();
    p.endDay = to.toLocalTime().date();
    p.days = p.start.daysTo(p.endDay) + 1;
    p.previousEnd = p.start.addDays(-1);
    // When the end lies before the start the day count is zero or less; the previous period is
    // then held to one day.
    p.previousStart = p.previousEnd.addDays(-(std::max<qint64>(p.days, 1) - 1));
    return p;
}

// A period of one day is written as a single date, compared by local day and not by time.
QString rangeText(const QDateTime& a, const QDateTime& b) {
    const QDate first = a.toLocalTime().date(), second = b.toLocalTime().date();
    const QString format = QStringLiteral("d MMM yyyy");
    if (first == second) return british().toString(first, format);
    return british().toString(first, format) + QStringLiteral(" \u2013 ") + british().toString(second, format);
}

// Works over sales and returns already in memory. The figures must match those of the overload
// that reads through the store, so a change to one way of counting belongs in both.
Trend trend(const std::vector<Sale*>& sales, const std::vector<SaleReturn*>& returns, const QDateTime& from,
            const QDateTime& to, const std::optional<QString>& categoryName) {
    const Periods p = periods(from, to);
    const QDateTime start = dayStart(p.start), end = dayStart(p.endDay);
    const QDateTime prevStart = dayStart(p.previousStart), prevEnd = dayStart(p.previousEnd);

    const std::vector<Row> productsNow = SalesAnalytics::rows(sales, returns, start, end, Grouping::product, categoryName);
    const std::vector<Row> productsBefore =
        SalesAnalytics::rows(sales, returns, prevStart, prevEnd, Grouping::product, categoryName);
    // The totals are added up from the product rows, so the totals table and the products table
    // rest on the same figures.
    const Row totalNow = SalesAnalytics::total(productsNow), totalBefore = SalesAnalytics::total(productsBefore);

    Trend t;
    t.periodText = rangeText(start, end);
    t.previousText = rangeText(prevStart, prevEnd);
    t.categoryName = categoryName;
    t.tables.push_back(totalsTable(totalNow, totalBefore, saleCount(sales, p.start, p.endDay, categoryName),
                                   saleCount(sales, p.previousStart, p.previousEnd, categoryName)));
    t.tables.push_back(overTimeTable(dayNets(SalesAnalytics::rows(sales, returns, start, end, Grouping::day, categoryName)), p));
    t.tables.push_back(productsTable(productsNow, productsBefore));
    // With a category chosen, a table of categories would have just that one, so it is left out.
    if (!categoryName)
        t.tables.push_back(categoriesTable(SalesAnalytics::rows(sales, returns, start, end, Grouping::category),
                                           SalesAnalytics::rows(sales, returns, prevStart, prevEnd, Grouping::category)));
    // Products in either period are enough: a period without sales after one with sales is still a
    // trend to explain.
    t.isEmpty = productsNow.empty() && productsBefore.empty();
    return t;
}

namespace {

// What a trend reads of one period's sale lines, in one read of the lines through their sale's date
// (of the category, when one is given): the lines by product, by category (without a category), by
// day (when days are asked for) and, with a category, the count of their sales.
struct PeriodRead {
    QDateTime from, to;                     // the period's first and last day
    Instant start, end;                     // from the first day's start to the last day's end
    std::optional<QString> category;
    Filter<SaleLine> lines;
    std::vector<Instant> bounds;            // each day's start, then the end of the last day
    std::vector<GroupBy<SaleLine>> specs;
    int byCategory = -1, byDay = -1, sales = -1;   // where those groupings are in specs
};

// Prepares one period's read without running it. The product grouping is at index 0, where read()
// expects it, and the others note their index as they are added, with -1 meaning not asked for.
PeriodRead periodRead(const QDate& first, const QDate& last, const std::optional<QString>& category, bool days) {
    using LF = SaleLine::F;
    PeriodRead r;
    r.from = dayStart(first);
    r.to = dayStart(last);
    const QDateTime after = dayStart(last.addDays(1));
    r.start = Instant::from(r.from);
    r.end = Instant::from(after.isValid() ? after : r.to);
    r.category = category;
    // The date limits are put on the sale that owns the line, with the same half-open range as
    // saleCount().
    r.lines = Filter<SaleLine>::through(LF::sale, Filter<Sale>::ge(Sale::F::saleDate, r.start) && Filter<Sale>::lt(Sale::F::saleDate, r.end));
    if (category) r.lines = r.lines && Filter<SaleLine>::eq(LF::categoryName, *category);
    r.specs.push_back(SalesAnalytics::lineGroups(Grouping::product));
    if (!category) {
        r.byCategory = int(r.specs.size());
        r.specs.push_back(SalesAnalytics::lineGroups(Grouping::category));
    } else {
        r.sales = int(r.specs.size());
        // No key fields, so all lines fall into one group. It is read for its number of owning
        // sales, which counts a sale with two matching lines once.
        r.specs.push_back(GroupBy<SaleLine>{{}, {}, {}, LF::sale});
    }
    // An invalid or reversed range asks for no days, and read() then leaves the daily figures
    // empty.
    if (days && first.isValid() && last.isValid() && first <= last) {
        // Each start is worked out from its date, because a local day isn't 24 hours long when the
        // clocks change. Three days give four bounds and so the windows 0, 1 and 2.
        for (QDate d = first; d.isValid() && d <= last; d = d.addDays(1)) r.bounds.push_back(Instant::from(dayStart(d)));
        r.bounds.push_back(r.end);
        r.byDay = int(r.specs.size());
        GroupBy<SaleLine> byDay{{}, {LF::netAmount}, {}, LF::sale};
        byDay.byOwnerWindow(Sale::F::saleDate, r.bounds);
        r.specs.push_back(byDay);
    }
    return r;
}

struct PeriodFigures {
    std::vector<Row> products, categories;
    QHash<QString, double> days;   // each day's net sales by its "yyyy-MM-dd" key
    qint64 saleCount = 0;
};

// Runs the prepared groupings in one go and turns them into rows. The results come in the order of
// the specs, so the indexes noted by periodRead() find them.
PeriodFigures read(Store& store, const PeriodRead& r) {
    using RF = SaleReturnLine::F;
    const std::vector<std::vector<Group>> found = store.groups<SaleLine>(r.lines, r.specs);
    PeriodFigures f;
    f.products = SalesAnalytics::rowsOfLineGroups(store, r.from, r.to, Grouping::product, r.category, found[0]);
    if (r.byCategory >= 0)
        f.categories = SalesAnalytics::rowsOfLineGroups(store, r.from, r.to, Grouping::category, std::nullopt,
                                                         found[size_t(r.byCategory)]);
    if (r.sales >= 0) {
        const std::vector<Group>& all = found[size_t(r.sales)];
        // No group means that no line matched, and so no sale.
        f.saleCount = all.empty() ? 0 : all.front().owners;
    } else {
        // Counted on the sales themselves, so a sale without lines is included, as it is in
        // saleCount().
        f.saleCount = store.count<Sale>(Filter<Sale>::ge(Sale::F::saleDate, r.start) && Filter<Sale>::lt(Sale::F::saleDate, r.end));
    }
    if (r.byDay < 0) return f;
    // Each day as the rows by day give it: its lines' and its return lines' net amounts added up in
    // the order a walk meets them, each to cents, then the difference to cents.
    const size_t n = r.bounds.size() - 1;
    std::vector<double> sold(n, 0.0), returned(n, 0.0);
    // The group's key is the number of its day window. A day without a group keeps its zero, and a
    // key that is missing, of another type or out of range is passed over.
    auto place = [](const std::vector<Group>& groups, std::vector<double>& into) {
        for (const Group& g : groups) {
            const qint64* day = g.key.empty() ? nullptr : std::get_if<qint64>(&g.key.front());
            if (day && *day >= 0 && *day < qint64(into.size())) into[size_t(*day)] = g.value(0);
        }
    };
    place(found[size_t(r.byDay)], sold);
    // Returns count on the day they were recorded, not on the day of the sale. With 100 sold on
    // Monday and 30 of it returned on Wednesday, Monday stays at 100 and Wednesday goes down by
    // 30.
    auto back = Filter<SaleReturnLine>::through(RF::saleReturn, Filter<SaleReturn>::ge(SaleReturn::F::recordedAt, r.bounds.front()) &&
                                                                    Filter<SaleReturn>::lt(SaleReturn::F::recordedAt, r.bounds.back()));
    if (r.category) back = back && Filter<SaleReturnLine>::eq(RF::categoryName, *r.category);
    GroupBy<SaleReturnLine> backByDay{{}, {RF::netAmount}, {}, std::nullopt};
    // The same bounds as for the sales, so that one index means the same day in both lists.
    backByDay.byOwnerWindow(SaleReturn::F::recordedAt, r.bounds);
    place(store.groups<SaleReturnLine>(back, backByDay), returned);
    // The index is also the distance from the first day, which gives back the date for the key
    // overTimeTable() looks up.
    for (size_t i = 0; i < n; ++i)
        f.days.insert(QDate(r.from.date()).addDays(qint64(i)).toString(Qt::ISODate),
                      roundToCents(roundToCents(sold[i]) - roundToCents(returned[i])));
    return f;
}

} // namespace

Trend trend(Store& store, const QDateTime& from, const QDateTime& to, const std::optional<QString>& categoryName) {
    // The store adds up each period's lines in one read, without making a sale or a line: the same
    // rows, sums and counts as the walk over the periods' sales and returns. The previous period is
    // read on a reader of its own meanwhile.
    const Periods p = periods(from, to);
    const PeriodRead now = periodRead(p.start, p.endDay, categoryName, true);
    // No days are asked for, as the table over time covers the current period alone.
    const PeriodRead before = periodRead(p.previousStart, p.previousEnd, categoryName, false);
    // Takes the very lines and specs that read() asks for further down, and comes before the
    // current period's read so the two can overlap. Moved below that read, it would gain nothing.
    store.groupsAhead<SaleLine>(before.lines, before.specs);
    const PeriodFigures figuresNow = read(store, now);
    const PeriodFigures figuresBefore = read(store, before);
    const Row totalNow = SalesAnalytics::total(figuresNow.products), totalBefore = SalesAnalytics::total(figuresBefore.products);

    Trend t;
    t.periodText = rangeText(now.from, now.to);
    t.previousText = rangeText(before.from, before.to);
    t.categoryName = categoryName;
    t.tables.push_back(totalsTable(totalNow, totalBefore, figuresNow.saleCount, figuresBefore.saleCount));
    t.tables.push_back(overTimeTable(figuresNow.days, p));
    t.tables.push_back(productsTable(figuresNow.products, figuresBefore.products));
    // With a category, periodRead() makes no category grouping and both lists are empty.
    if (!categoryName) t.tables.push_back(categoriesTable(figuresNow.categories, figuresBefore.categories));
    t.isEmpty = figuresNow.products.empty() && figuresBefore.products.empty();
    return t;
}

namespace {

// Keeps a label from standing without a value in the table and the prompt.
QString orDash(const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; }

} // namespace

// Carries the same figures as promptText(), laid out for reading. A figure added to one belongs in
// the other too, or the table would no longer show what was sent.
AIFigureTable ReorderItem::table() const {
    AIFigureTable t{name + QStringLiteral(" (") + sku + QLatin1Char(')'), {QStringLiteral("Figure"), QStringLiteral("Value")}, {}};
    t.rows = {
        {QStringLiteral("Category"), orDash(category)},
        {QStringLiteral("On hand"), units(onHand)},
        {QStringLiteral("On order"), units(onOrder)},
        {QStringLiteral("Target stock"), units(targetStock)},
        {QStringLiteral("Pack size"), units(packSize)},
        {QStringLiteral("Supplier lead time (days)"), QString::number(leadTimeDays)},
        {QStringLiteral("Days of cover"), QString::number(daysOfCover)},
        {QStringLiteral("Sold in the last 28 days"), units(soldLast28)},
        {QStringLiteral("Sold in the last 7 days"), units(soldLast7)},
        {QStringLiteral("App's suggestion"), units(appSuggestion)},
    };
    for (const auto& [month, sold] : monthly) t.rows.push_back({QStringLiteral("Sold in ") + month, units(sold)});
    return t;
}

// Two lines of text: the labelled figures, then the months, indented to show that they belong to
// the item above. The SKU leads because an answer is matched to its item by it.
QString ReorderItem::promptText() const {
    const QString first = QStringLiteral("SKU ") + sku + QStringLiteral(" | ") + name + QStringLiteral(" | category: ") +
                          orDash(category) + QStringLiteral(" | on hand ") + units(onHand) + QStringLiteral(" | on order ") +
                          units(onOrder) + QStringLiteral(" | target stock ") + units(targetStock) +
                          QStringLiteral(" | pack size ") + units(packSize) + QStringLiteral(" | lead time ") +
                          QString::number(leadTimeDays) + QStringLiteral(" days | days of cover ") +
                          QString::number(daysOfCover) + QStringLiteral(" | sold last 28 days ") + units(soldLast28) +
                          QStringLiteral(" | sold last 7 days ") + units(soldLast7) + QStringLiteral(" | app suggests ") +
                          units(appSuggestion);
    QStringList months;
    for (const auto& [month, sold] : monthly) months << month + QLatin1Char(' ') + units(sold);
    return first + QStringLiteral("\n  monthly units sold: ") + months.join(QStringLiteral(", "));
}

// Goes back twelve months from the first of the current month, so any day in March gives 1 March
// of the year before. It must stay equal to the first start in monthsOf(), since the sales for the
// walk are fetched from here.
QDateTime reorderWindowStart(const QDateTime& now) {
    const QDate today = now.toLocalTime().date();
    return QDate(today.year(), today.month(), 1).addMonths(-12).startOfDay();
}

namespace {

// The thirteen months of reorderItems: their first days, oldest first, and their labels.
struct Months {
    // The three lists run in parallel with thirteen entries each, and an index into them is the
    // month's index in the unit lists as well.
    QDate today;
    std::vector<QDate> firsts;
    std::vector<Instant> starts;
    QStringList labels;
};

Months monthsOf(const QDateTime& now) {
    Months m;
    m.today = now.toLocalTime().date();
    const QDate current(m.today.year(), m.today.month(), 1);
    // Index 0 is the same month a year ago and index 12 the current one.
    for (int i = 0; i <= 12; ++i) m.firsts.push_back(current.addMonths(i - 12));
    for (const QDate& d : m.firsts) m.starts.push_back(Instant::from(d.startOfDay()));
    for (const QDate& d : m.firsts) m.labels << british().toString(d, QStringLiteral("MMM yyyy"));
    // The current month is marked as unfinished, for instance with "(so far, day 9 of 30)", so
    // that its smaller number isn't taken for a drop in sales.
    m.labels.back() += QStringLiteral(" (so far, day ") + QString::number(m.today.day()) + QStringLiteral(" of ") +
                       QString::number(m.today.daysInMonth()) + QLatin1Char(')');
    return m;
}

using UnitsByVariant = QHash<QUuid, std::vector<double>>;

// The variants the rows ask about, each with a month of nothing sold per month.
UnitsByVariant wantedOf(const std::vector<ReorderService::Row>& rows, const Months& m) {
    // A variant that sold nothing still needs its thirteen zeros, and the map's keys later decide
    // which lines count. Rows without a variant get no entry, and two rows of one variant share
    // theirs.
    UnitsByVariant units;
    for (const ReorderService::Row& row : rows)
        if (row.variant) units.insert(row.variant->id(), std::vector<double>(m.firsts.size(), 0.0));
    return units;
}

// The id a sale line counts for: its variant's, or the one it keeps once its variant is gone.
std::optional<QUuid> variantIdOf(const SaleLine& line) {
    return line.variant() ? std::optional(line.variant()->id()) : line.variantID();
}

// A sale's lines of one variant, as the walk adds them into its month.
void addLinesOf(const Sale& sale, const QUuid& variant, double& into) {
    // What came back is taken off line by line and never below zero: 5 sold with 2 returned adds
    // 3, and a line with more returned than sold adds nothing instead of eating into others.
    for (const SaleLine* line : sale.lines())
        if (variantIdOf(*line) == variant) into += std::max(line->quantity() - line->quantityReturned(), 0.0);
}

// Gives one item per row in the rows' order, including rows without a variant, which keep an
// item's default values and get thirteen zeros.
std::vector<ReorderItem> itemsOf(const std::vector<ReorderService::Row>& rows, const UnitsByVariant& units,
                                 const Months& m, int daysOfCover) {
    std::vector<ReorderItem> items;
    items.reserve(rows.size());
    for (const ReorderService::Row& row : rows) {
        ReorderItem item;
        const ProductVariant* v = row.variant;
        if (v) {
            item.variantID = v->id();
            item.sku = v->sku();
            item.name = v->displayName();
            item.targetStock = v->targetStock();
            if (const Product* p = v->product()) {
                item.packSize = p->packSize();
                if (const Category* c = p->category()) item.category = c->name();
            }
        }
        // The row holds lead time and cover as one sum, so the cover is taken off again: 21 days
        // with a cover of 14 leave a lead time of 7. The cover passed in must be the one the rows
        // were worked out with.
        item.leadTimeDays = row.result.days - daysOfCover;
        item.daysOfCover = daysOfCover;
        item.onHand = row.onHand;
        item.onOrder = row.onOrder;
        item.soldLast28 = row.soldLast28;
        item.soldLast7 = row.soldLast7;
        item.appSuggestion = row.result.quantity;
        const std::vector<double> sold = units.value(item.variantID, std::vector<double>(m.firsts.size(), 0.0));
        for (size_t i = 0; i < m.firsts.size(); ++i) item.monthly.emplace_back(m.labels[qsizetype(i)], sold[i]);
        items.push_back(std::move(item));
    }
    return items;
}

// The units through the store's groups, without reading a sale or a line but those of returned sales
// of the variants asked about; none where the groups cannot tell what the walk adds up (a line of a
// variant that is gone, counted by the id it keeps; a return outside what the returns read show).
std::optional<UnitsByVariant> unitsFromGroups(Store& store, const std::vector<ReorderService::Row>& rows, const Months& m,
                                              const QDateTime& now) {
    using LF = SaleLine::F;
    UnitsByVariant units = wantedOf(rows, m);
    // Groups name a variant by its stored key, so one that is gone or has no positive key can't be
    // matched, and the walk has to do the work.
    for (const ReorderService::Row& row : rows)
        if (row.variant && (!row.variant->isLive() || row.variant->pk() <= 0)) return std::nullopt;
    const Instant windowStart = m.starts.front(), until = Instant::from(now);
    // Both ends belong to the window, as in unitsOfSales(): a sale at this very moment counts and
    // one dated later doesn't.
    const Filter<Sale> window = Filter<Sale>::ge(Sale::F::saleDate, windowStart) && Filter<Sale>::le(Sale::F::saleDate, until);
    std::vector<Instant> bounds = m.starts;
    // Thirteen windows need a fourteenth bound, the start of next month. Should that not lie after
    // now, it is moved to one second past it so that a sale made now still falls into the last
    // window.
    bounds.push_back(Instant::from(m.firsts.back().addMonths(1).startOfDay()));
    if (!(bounds.back() > until)) bounds.back() = Instant{until.secs + 1};
    const Filter<SaleLine> counted = Filter<SaleLine>::gt(LF::quantity, 0.0) && Filter<SaleLine>::through(LF::sale, window);

    // Units per month and variant as the walk adds them when nothing came back against a line: only
    // lines of some quantity add anything then, each its quantity. The store reads them on a reader
    // of its own while the returns are looked at here.
    GroupBy<SaleLine> perMonth{{LF::variant}, {LF::quantity}, {}, std::nullopt};
    perMonth.byOwnerWindow(Sale::F::saleDate, bounds);
    // The filter and grouping must be the same as in the later read that collects this result.
    store.groupsAhead<SaleLine>(counted, perMonth);

    // The lines something came back against, each once, with their variant, from the return lines
    // alone: a month of a variant asked about with such a line is added up again sale by sale.
    using RF = SaleReturnLine::F;
    QHash<qint64, const ProductVariant*> wantedByKey;
    for (const ReorderService::Row& row : rows)
        if (row.variant) wantedByKey.insert(row.variant->pk(), row.variant);
    // Grouping by line brings a line with several returns just once. No date limit is set here;
    // sales outside the window are dropped one by one below.
    GroupBy<SaleReturnLine> perLine{{RF::saleLine}, {}, {}, RF::saleLine};
    perLine.byOwnerField(LF::variant);
    QHash<qint64, const Sale*> returnedSales;
    std::vector<std::pair<QUuid, size_t>> returnedMonths;
    for (const Group& g : store.groups<SaleReturnLine>(Filter<SaleReturnLine>(), perLine)) {
        const qint64* key = g.key.size() == 2 ? std::get_if<qint64>(&g.key[0]) : nullptr;
        const qint64* variant = g.key.size() == 2 ? std::get_if<qint64>(&g.key[1]) : nullptr;
        // A line of no variant, or of one that is gone, adds to the variants asked about only when it
        // is counted below, which then gives up.
        if (!key || !*key || !variant || !wantedByKey.contains(*variant)) continue;
        const SaleLine* line = store.byPersistentId<SaleLine>({Entity::SaleLine, *key});
        const Sale* sale = line && line->isLive() ? line->sale() : nullptr;
        if (!sale || !sale->isLive() || sale->saleDateInstant() < windowStart || sale->saleDateInstant() > until) continue;
        const std::optional<QUuid> id = variantIdOf(*line);
        if (!id || !units.contains(*id)) continue;
        // Finds the first month that starts after the sale and steps back one. With months
        // starting 1 January, 1 February and 1 March, a sale on 10 February finds index 2 and gets
        // 1, and a sale exactly at a month's start belongs to that month. The window check above
        // rules out a step back from index 0.
        const size_t month =
            size_t(std::upper_bound(m.starts.begin(), m.starts.end(), sale->saleDateInstant()) - m.starts.begin()) - 1;
        const std::pair<QUuid, size_t> cell{*id, month};
        // A month with several returned lines is listed once, so it is added up again only once.
        if (std::find(returnedMonths.begin(), returnedMonths.end(), cell) == returnedMonths.end()) returnedMonths.push_back(cell);
        returnedSales.insert(sale->pk(), sale);
    }
    bool readable = true;
    // The variant's lines of such a month sale by sale, in the walk's order: a sale of one line that
    // nothing came back against adds its quantity; any other sale adds its lines one by one, as the
    // walk does.
    std::vector<double> again(returnedMonths.size(), 0.0);
    for (size_t i = 0; readable && i < returnedMonths.size(); ++i) {
        const auto& [id, month] = returnedMonths[i];
        // The filter wants the variant itself, not its id. The ids listed come from the rows, so
        // one of them has it.
        const ProductVariant* v = nullptr;
        for (const ReorderService::Row& row : rows)
            if (row.variant && row.variant->id() == id) v = row.variant;
        // The limit at now matters for the current month, whose window reaches past it.
        const Filter<Sale> inMonth = Filter<Sale>::ge(Sale::F::saleDate, m.starts[month]) &&
                                     Filter<Sale>::lt(Sale::F::saleDate, bounds[month + 1]) && Filter<Sale>::le(Sale::F::saleDate, until);
        const GroupBy<SaleLine> perSale{{LF::sale}, {LF::quantity}, {}, std::nullopt};
        for (const Group& g : store.groups<SaleLine>(Filter<SaleLine>::gt(LF::quantity, 0.0) && Filter<SaleLine>::eq(LF::variant, v) &&
                                                         Filter<SaleLine>::through(LF::sale, inMonth),
                                                     perSale)) {
            const qint64* key = g.key.empty() ? nullptr : std::get_if<qint64>(&g.key.front());
            const Sale* sale = key ? returnedSales.value(*key, nullptr) : nullptr;
            // Sums of fractions depend on their order. With 0.1 so far and lines of 0.2 and 0.3,
            // adding one by one gives 0.6000000000000001, while adding their sum of 0.5 gives 0.6.
            // A sale with several lines is therefore loaded and added as the walk would add it.
            if (!sale && key && g.count > 1) sale = store.byPersistentId<Sale>({Entity::Sale, *key});
            if (sale) addLinesOf(*sale, id, again[i]);
            else again[i] += g.value(0);
        }
    }

    // Holds the store's variants and not just those asked about. That tells a line of another
    // variant, which is simply passed over, from a line whose variant is gone, which ends this way
    // of counting.
    QHash<qint64, const ProductVariant*> byKey;
    for (const ProductVariant* v : store.fetch<ProductVariant>()) byKey.insert(v->pk(), v);
    for (const Group& g : store.groups<SaleLine>(counted, perMonth)) {
        const qint64* month = g.key.size() == 2 ? std::get_if<qint64>(&g.key[0]) : nullptr;
        const qint64* key = g.key.size() == 2 ? std::get_if<qint64>(&g.key[1]) : nullptr;
        const ProductVariant* v = key && *key ? byKey.value(*key, nullptr) : nullptr;
        // A line of no variant, or of one that is gone, counts for the id it keeps, which only its
        // record holds.
        if (!month || !v) readable = false;
        if (!readable) continue;
        const auto found = units.find(v->id());
        // Set and not added, because each month and variant pair comes as one group with its full
        // sum.
        if (found != units.end() && *month >= 0 && size_t(*month) < found->size()) (*found)[size_t(*month)] = g.value(0);
    }
    if (!readable) return std::nullopt;
    // Must come after the groups are put in place, since their sums know nothing of returns. With
    // 10 sold and 4 of them returned, the group gives 10 and the second count replaces it with 6.
    for (size_t i = 0; i < returnedMonths.size(); ++i) units[returnedMonths[i].first][returnedMonths[i].second] = again[i];
    return units;
}

// The walk over the sales given.
UnitsByVariant unitsOfSales(const std::vector<ReorderService::Row>& rows, const std::vector<Sale*>& sales,
                            const Months& m, const QDateTime& now) {
    // The date check is made here again, so the caller may pass more sales than the window holds.
    UnitsByVariant units = wantedOf(rows, m);
    const Instant windowStart = m.starts.front();
    const Instant until = Instant::from(now);
    for (const Sale* sale : sales) {
        const Instant when = sale->saleDateInstant();
        if (!(when >= windowStart && when <= until)) continue;
        // Index 0 can't be stepped below, because sales before the first month were passed over
        // above.
        const size_t month = size_t(std::upper_bound(m.starts.begin(), m.starts.end(), when) - m.starts.begin()) - 1;
        for (const SaleLine* line : sale->lines()) {
            // A line whose variant was deleted since still names it by its stored id.
            const std::optional<QUuid> id = variantIdOf(*line);
            // Without a variant or a kept id, nothing tells which item the line belongs to.
            if (!id) continue;
            const auto found = units.find(*id);
            if (found == units.end()) continue;
            (*found)[month] += std::max(line->quantity() - line->quantityReturned(), 0.0);
        }
    }
    return units;
}

} // namespace

// For callers that already hold the sales. The months are worked out once and passed to both
// steps, so labels and figures can't come from different days.
std::vector<ReorderItem> reorderItems(const std::vector<ReorderService::Row>& rows, const std::vector<Sale*>& sales,
                                      int daysOfCover, const QDateTime& now) {
    const Months m = monthsOf(now);
    return itemsOf(rows, unitsOfSales(rows, sales, m, now), m, daysOfCover);
}

// Tries the grouped reads first and falls back to the walk, so a store failure costs speed or
// sales figures but still yields an item for each row.
std::vector<ReorderItem> reorderItems(Store& store, const std::vector<ReorderService::Row>& rows, int daysOfCover,
                                      const QDateTime& now) {
    const Months m = monthsOf(now);
    std::optional<UnitsByVariant> units;
    try {
        units = unitsFromGroups(store, rows, m, now);
    } catch (const StoreError&) {
        // Read as the walk reads, where a failure counts as nothing sold.
    }
    // Empty either because a read failed or because unitsFromGroups() gave up. Nothing of a
    // partial count is kept, so no sale is counted twice.
    if (!units) {
        std::vector<Sale*> sales;
        try {
            // Has no upper limit, as the walk itself leaves out sales dated after now.
            sales = store.fetch<Sale>(Filter<Sale>::ge(Sale::F::saleDate, reorderWindowStart(now)));
        } catch (const StoreError&) {
            // The months then go out without sales.
        }
        units = unitsOfSales(rows, sales, m, now);
    }
    // Filled by one of the two ways at this point, so reading the value is sound.
    return itemsOf(rows, *units, m, daysOfCover);
}

} // namespace AIFigures

} // namespace vl
