#pragma once
// The shop's own figures as small tables of text: what is sent to the AI service inside a prompt,
// shown beside its answer and copied with it. Amounts have two decimals, "." and no grouping or
// currency sign; units are the shared quantity text; dates are British English.
#include "services/ReorderService.h"
#include "services/SalesAnalytics.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace vl {

class Sale;
class SaleReturn;
class Store;

// One titled table of formatted cells; the title is its identity.
struct AIFigureTable {
    QString title;
    QStringList headers;
    std::vector<QStringList> rows;

    const QString& id() const { return title; }
    // The title, the headers joined by " | ", then each row the same way; lines joined by "\n", none at
    // the end.
    QString promptText() const;
    friend bool operator==(const AIFigureTable&, const AIFigureTable&) = default;
};

namespace AIFigures {

// A period's figures against the period of the same length just before it.
struct Trend {
    QString periodText;
    QString previousText;
    std::optional<QString> categoryName;
    // Totals, net sales by day or week, products, and (without a category) categories.
    std::vector<AIFigureTable> tables;
    // Neither period has a sale or return line (in the category).
    bool isEmpty = true;
    friend bool operator==(const Trend&, const Trend&) = default;
};

// The trend of the calendar days from `from` to `to` (only their days count) over the sales and returns
// given, of one category when categoryName is given. Never fails.
Trend trend(const std::vector<Sale*>& sales, const std::vector<SaleReturn*>& returns, const QDateTime& from,
            const QDateTime& to, const std::optional<QString>& categoryName = std::nullopt);
// The same over the store, which adds up the two periods' sale and return lines without reading a
// sale or a line (the figures are the very doubles the walk over the periods' records gives).
Trend trend(Store& store, const QDateTime& from, const QDateTime& to,
            const std::optional<QString>& categoryName = std::nullopt);

// The two periods of a trend, as local start-of-day moments: the period's first and last day, and the
// previous period's first and last day.
struct Periods {
    QDate start, endDay, previousStart, previousEnd;
    qint64 days = 1;   // calendar days in the period; 0 or less when from lies after to
};
Periods periods(const QDateTime& from, const QDateTime& to);

// "6 Jan 2025" for one calendar day, else "6 Jan 2025 – 9 Mar 2025" (British English, en dash).
QString rangeText(const QDateTime& a, const QDateTime& b);

// The number texts of the tables: "%.2f", "%+.0f%%" of the relative change ("new" and "no change"
// when the value before is 0), and the margin "%.1f%%" of a row ("-" when its net is not above 0).
QString amountText(double amount);
QString changeText(double now, double before);
QString marginText(const SalesAnalytics::Row& row);

// One line of the reorder list as the AI sees it: the figures behind the app's own suggestion and the
// units sold in each of the last thirteen calendar months.
struct ReorderItem {
    QUuid variantID;
    QString sku;
    QString name;
    QString category;           // "" without a product or category
    double packSize = 1;
    int leadTimeDays = 0;
    int daysOfCover = 0;
    double onHand = 0;
    double onOrder = 0;
    double targetStock = 0;
    double soldLast28 = 0;
    double soldLast7 = 0;
    double appSuggestion = 0;
    std::vector<std::pair<QString, double>> monthly;   // oldest first; the current month last, "so far"

    const QUuid& id() const { return variantID; }
    // The item's figures and months, as kept with its advice.
    AIFigureTable table() const;
    // Two lines: the figures, then "  monthly units sold: " and the months.
    QString promptText() const;
    friend bool operator==(const ReorderItem& a, const ReorderItem& b) {
        return a.variantID == b.variantID && a.sku == b.sku && a.appSuggestion == b.appSuggestion &&
               a.monthly == b.monthly;
    }
};

// One item per row, in order, with each variant's units sold (net of what came back against the line)
// per calendar month from twelve months before now's month to now. Never fails.
std::vector<ReorderItem> reorderItems(const std::vector<ReorderService::Row>& rows, const std::vector<Sale*>& sales,
                                      int daysOfCover, const QDateTime& now);
// The same over the store's sales of those months, added up by the store: the very numbers of the
// walk over them, unsaved work included. Never fails (a store that cannot be read counts nothing sold).
std::vector<ReorderItem> reorderItems(Store& store, const std::vector<ReorderService::Row>& rows, int daysOfCover,
                                      const QDateTime& now);
// The first moment whose sales reorderItems counts: the start of the month twelve months before now's.
QDateTime reorderWindowStart(const QDateTime& now);

} // namespace AIFigures

} // namespace vl
