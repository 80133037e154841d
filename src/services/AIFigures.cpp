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
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

const QLocale& british() {
    static const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
    return locale;
}

QString units(double v) { return Quantity::format(v); }
double netOf(const Row& r) { return roundToCents(r.sales - r.returns); }
double unitsOf(const Row& r) { return r.quantitySold - r.quantityReturned; }

QDateTime dayStart(const QDate& d) { return d.startOfDay(); }

// Sales of the period, counted whole: a returned sale still counts.
qint64 saleCount(const std::vector<Sale*>& sales, const QDate& from, const QDate& to,
                 const std::optional<QString>& category) {
    const Instant start = Instant::from(dayStart(from));
    const QDateTime after = dayStart(to.addDays(1));
    const Instant end = Instant::from(after.isValid() ? after : dayStart(to));
    qint64 n = 0;
    for (const Sale* sale : sales) {
        const Instant when = sale->saleDateInstant();
        if (!(when >= start && when < end)) continue;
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
    t.rows.push_back({QStringLiteral("Margin"), marginText(now), marginText(before), QString()});
    return t;
}

AIFigureTable overTimeTable(const std::vector<Row>& dayRows, const Periods& p) {
    const bool weekly = p.days >= 63;
    const int step = weekly ? 7 : 1;
    AIFigureTable t{weekly ? QStringLiteral("Net sales by week (GHS)") : QStringLiteral("Net sales by day (GHS)"),
                    {weekly ? QStringLiteral("Week") : QStringLiteral("Day"), QStringLiteral("Net sales")},
                    {}};
    QHash<QString, double> byDay;
    for (const Row& r : dayRows) byDay[r.sortKey] += netOf(r);
    const QString format = weekly ? QStringLiteral("'Week of' ddd d MMM yyyy") : QStringLiteral("ddd d MMM yyyy");
    for (QDate first = p.start; first.isValid() && first <= p.endDay; first = first.addDays(step)) {
        double value = 0;
        for (int i = 0; i < step; ++i) {
            const QDate day = first.addDays(i);
            if (day > p.endDay) break;
            value += byDay.value(day.toString(Qt::ISODate), 0.0);
        }
        t.rows.push_back({british().toString(first, format), amountText(roundToCents(value))});
    }
    return t;
}

AIFigureTable productsTable(const std::vector<Row>& now, const std::vector<Row>& before) {
    AIFigureTable t{QStringLiteral("Products (best sellers and biggest changes; GHS before tax)"),
                    {QStringLiteral("Product"), QStringLiteral("SKU"), QStringLiteral("Units now"),
                     QStringLiteral("Units before"), QStringLiteral("Net sales now"), QStringLiteral("Net sales before")},
                    {}};
    QHash<QString, const Row*> nowByKey, beforeByKey;
    for (const Row& r : now) nowByKey.insert(r.sortKey, &r);
    for (const Row& r : before) beforeByKey.insert(r.sortKey, &r);

    QStringList chosen;
    QSet<QString> taken;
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
    auto netIn = [](const QHash<QString, const Row*>& rows, const QString& key) {
        const Row* r = rows.value(key, nullptr);
        return r ? netOf(*r) : 0.0;
    };
    for (const auto* rows : {&now, &before})
        for (const Row& r : *rows) {
            if (seen.contains(r.sortKey)) continue;
            seen.insert(r.sortKey);
            changes.push_back({r.sortKey, std::fabs(netIn(nowByKey, r.sortKey) - netIn(beforeByKey, r.sortKey))});
        }
    const size_t top = std::min<size_t>(6, changes.size());
    std::partial_sort(changes.begin(), changes.begin() + ptrdiff_t(top), changes.end(),
                      [](const Change& a, const Change& b) { return a.size > b.size; });
    for (size_t i = 0; i < top; ++i) choose(changes[i].key);

    for (const QString& key : chosen) {
        const Row* n = nowByKey.value(key, nullptr);
        const Row* b = beforeByKey.value(key, nullptr);
        const Row* named = n ? n : b;
        t.rows.push_back({named->key, named->detail, n ? units(unitsOf(*n)) : QStringLiteral("0"),
                          b ? units(unitsOf(*b)) : QStringLiteral("0"), n ? amountText(netOf(*n)) : QStringLiteral("0.00"),
                          b ? amountText(netOf(*b)) : QStringLiteral("0.00")});
    }
    return t;
}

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

QString amountText(double amount) { return fixed(amount + 0.0, 2); }

QString changeText(double now, double before) {
    if (before == 0) return now == 0 ? QStringLiteral("no change") : QStringLiteral("new");
    const double percent = (now - before) / std::fabs(before) * 100;
    const QString digits = fixed(std::fabs(percent), 0);
    return (std::signbit(percent) ? QStringLiteral("-") : QStringLiteral("+")) + digits + QLatin1Char('%');
}

QString marginText(const Row& row) {
    const double net = netOf(row);
    if (!(net > 0)) return QStringLiteral("-");
    return fixed(roundToCents(net - row.cost) / net * 100, 1) + QLatin1Char('%');
}

Periods periods(const QDateTime& from, const QDateTime& to) {
    Periods p;
    p.start = from.toLocalTime().date();
    p.endDay = to.toLocalTime().date();
    p.days = p.start.daysTo(p.endDay) + 1;
    p.previousEnd = p.start.addDays(-1);
    p.previousStart = p.previousEnd.addDays(-(std::max<qint64>(p.days, 1) - 1));
    return p;
}

QString rangeText(const QDateTime& a, const QDateTime& b) {
    const QDate first = a.toLocalTime().date(), second = b.toLocalTime().date();
    const QString format = QStringLiteral("d MMM yyyy");
    if (first == second) return british().toString(first, format);
    return british().toString(first, format) + QStringLiteral(" \u2013 ") + british().toString(second, format);
}

Trend trend(const std::vector<Sale*>& sales, const std::vector<SaleReturn*>& returns, const QDateTime& from,
            const QDateTime& to, const std::optional<QString>& categoryName) {
    const Periods p = periods(from, to);
    const QDateTime start = dayStart(p.start), end = dayStart(p.endDay);
    const QDateTime prevStart = dayStart(p.previousStart), prevEnd = dayStart(p.previousEnd);

    const std::vector<Row> productsNow = SalesAnalytics::rows(sales, returns, start, end, Grouping::product, categoryName);
    const std::vector<Row> productsBefore =
        SalesAnalytics::rows(sales, returns, prevStart, prevEnd, Grouping::product, categoryName);
    const Row totalNow = SalesAnalytics::total(productsNow), totalBefore = SalesAnalytics::total(productsBefore);

    Trend t;
    t.periodText = rangeText(start, end);
    t.previousText = rangeText(prevStart, prevEnd);
    t.categoryName = categoryName;
    t.tables.push_back(totalsTable(totalNow, totalBefore, saleCount(sales, p.start, p.endDay, categoryName),
                                   saleCount(sales, p.previousStart, p.previousEnd, categoryName)));
    t.tables.push_back(
        overTimeTable(SalesAnalytics::rows(sales, returns, start, end, Grouping::day, categoryName), p));
    t.tables.push_back(productsTable(productsNow, productsBefore));
    if (!categoryName)
        t.tables.push_back(categoriesTable(SalesAnalytics::rows(sales, returns, start, end, Grouping::category),
                                           SalesAnalytics::rows(sales, returns, prevStart, prevEnd, Grouping::category)));
    t.isEmpty = productsNow.empty() && productsBefore.empty();
    return t;
}

Trend trend(Store& store, const QDateTime& from, const QDateTime& to, const std::optional<QString>& categoryName) {
    // Only what the two periods can hold: from the previous period's first day on.
    const QDateTime since = dayStart(periods(from, to).previousStart);
    const std::vector<Sale*> sales = store.fetch<Sale>(Filter<Sale>::ge(Sale::F::saleDate, since));
    const std::vector<SaleReturn*> returns =
        store.fetch<SaleReturn>(Filter<SaleReturn>::ge(SaleReturn::F::recordedAt, since));
    return trend(sales, returns, from, to, categoryName);
}

namespace {

QString orDash(const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; }

} // namespace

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

QDateTime reorderWindowStart(const QDateTime& now) {
    const QDate today = now.toLocalTime().date();
    return QDate(today.year(), today.month(), 1).addMonths(-12).startOfDay();
}

std::vector<ReorderItem> reorderItems(const std::vector<ReorderService::Row>& rows, const std::vector<Sale*>& sales,
                                      int daysOfCover, const QDateTime& now) {
    const QDate today = now.toLocalTime().date();
    const QDate current(today.year(), today.month(), 1);
    std::vector<QDate> months;
    for (int i = 0; i <= 12; ++i) months.push_back(current.addMonths(i - 12));
    std::vector<Instant> starts;
    for (const QDate& m : months) starts.push_back(Instant::from(m.startOfDay()));

    QHash<QUuid, std::vector<double>> unitsByVariant;
    for (const ReorderService::Row& row : rows)
        if (row.variant) unitsByVariant.insert(row.variant->id(), std::vector<double>(months.size(), 0.0));

    const Instant windowStart = starts.front();
    const Instant until = Instant::from(now);
    for (const Sale* sale : sales) {
        const Instant when = sale->saleDateInstant();
        if (!(when >= windowStart && when <= until)) continue;
        const size_t month = size_t(std::upper_bound(starts.begin(), starts.end(), when) - starts.begin()) - 1;
        for (const SaleLine* line : sale->lines()) {
            // A line whose variant was deleted since still names it by its stored id.
            const std::optional<QUuid> id = line->variant() ? std::optional(line->variant()->id()) : line->variantID();
            if (!id) continue;
            const auto found = unitsByVariant.find(*id);
            if (found == unitsByVariant.end()) continue;
            (*found)[month] += std::max(line->quantity() - line->quantityReturned(), 0.0);
        }
    }

    QStringList labels;
    for (const QDate& m : months) labels << british().toString(m, QStringLiteral("MMM yyyy"));
    labels.back() += QStringLiteral(" (so far, day ") + QString::number(today.day()) + QStringLiteral(" of ") +
                     QString::number(today.daysInMonth()) + QLatin1Char(')');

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
        item.leadTimeDays = row.result.days - daysOfCover;
        item.daysOfCover = daysOfCover;
        item.onHand = row.onHand;
        item.onOrder = row.onOrder;
        item.soldLast28 = row.soldLast28;
        item.soldLast7 = row.soldLast7;
        item.appSuggestion = row.result.quantity;
        const std::vector<double> sold = unitsByVariant.value(item.variantID, std::vector<double>(months.size(), 0.0));
        for (size_t i = 0; i < months.size(); ++i) item.monthly.emplace_back(labels[qsizetype(i)], sold[i]);
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace AIFigures

} // namespace vl
