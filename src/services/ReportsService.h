#pragma once
// The five reports, every one a ReportTable of already formatted cells, so the grid, the CSV file and
// the PDF show exactly the same figures, and the one filter they all read.
//
// Money that is a quantity times a price is rounded to cents before it is written and added; totals
// are rounded again. Items are listed by name, ignoring case, ties in the order given.
#include "models/Enums.h"
#include "models/Store.h"
#include "services/ReorderService.h"
#include "services/SalesAnalytics.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <optional>
#include <set>
#include <vector>

namespace vl {

class Product;
class ProductVariant;
class PurchaseOrder;
class Sale;
class SaleReturn;
class StockMovement;

// The five reports in list order; raw values are the case names.
enum class ReportKind : uint8_t { inventoryValuation, stockMovement, sales, reorder, purchaseOrders };

template <> struct EnumInfo<ReportKind> {
    static constexpr EnumCase cases[] = {
        {"inventoryValuation", "Inventory Valuation"}, {"stockMovement", "Stock Movement"}, {"sales", "Sales"},
        {"reorder", "Reorder"}, {"purchaseOrders", "Purchase Orders"}};
    static constexpr size_t count = sizeof(cases) / sizeof(cases[0]);
};

// The reports that read the filter's from and to; the other two describe the store as it is now.
bool usesPeriod(ReportKind kind);

struct ReportFilter {
    enum class OrderStatusFilter : uint8_t { all, open, overdue, closed };

    QDateTime from;   // the start of the day 29 days before today: the last 30 days, today included
    QDateTime to;     // the moment the filter was made
    std::optional<QUuid> categoryID;
    std::optional<QUuid> supplierID;
    QString search;
    SalesAnalytics::Grouping salesGrouping = SalesAnalytics::Grouping::product;
    OrderStatusFilter orderStatus = OrderStatusFilter::all;
    bool includeZeroStock = false;
    bool includeUnmoved = false;

    ReportFilter();
    explicit ReportFilter(const QDateTime& now);
    friend bool operator==(const ReportFilter&, const ReportFilter&) = default;
};

template <> struct EnumInfo<ReportFilter::OrderStatusFilter> {
    static constexpr EnumCase cases[] = {{"all", "All"}, {"open", "Open"}, {"overdue", "Overdue"}, {"closed", "Closed"}};
    static constexpr size_t count = sizeof(cases) / sizeof(cases[0]);
};

// What a click on a report row opens. Equal when the case and its value are equal.
struct ReportTarget {
    enum class Kind : uint8_t { product, purchaseOrder, day };
    Kind kind = Kind::product;
    QUuid id;       // product or purchase order
    QDateTime day;  // the start of the day whose sales to show

    static ReportTarget product(const QUuid& productID) { return {Kind::product, productID, {}}; }
    static ReportTarget purchaseOrder(const QUuid& orderID) { return {Kind::purchaseOrder, orderID, {}}; }
    static ReportTarget ofDay(const QDateTime& startOfDay) { return {Kind::day, {}, startOfDay}; }
    friend bool operator==(const ReportTarget&, const ReportTarget&) = default;
};

struct ReportRow {
    QString id;   // the variant's or order's UUID text, or a sales row's sort key; unique in its table
    QStringList cells;
    std::optional<ReportTarget> target;
    friend bool operator==(const ReportRow&, const ReportRow&) = default;
};

struct ReportTable {
    QString title;
    QString period;
    QStringList headers;
    std::vector<ReportRow> rows;
    std::optional<QStringList> total;   // every report has one
    std::set<int> numeric;              // columns aligned to the right
    QString note;
    std::optional<int> tooltipColumn;   // shown by the grid as the row's tooltip; printed as a column

    // The cells of every row, then the total's.
    QList<QStringList> exportRows() const;
    friend bool operator==(const ReportTable&, const ReportTable&) = default;
};

namespace ReportsService {

// "Period: Mar 1, 2026 – Mar 31, 2026".
QString periodText(const ReportFilter& filter);
// "As of " and the moment with its time.
QString asOfText(const QDateTime& now);

// The search test of every report: the search trimmed and lower-cased is empty, or one of the fields
// lower-cased contains it.
bool matches(const QString& search, const QStringList& fields);
// The category and supplier test on a variant's product (null when it has none).
bool passes(const Product* product, const ReportFilter& filter);

ReportTable inventoryValuation(const std::vector<ProductVariant*>& variants, const ReportFilter& filter,
                               const QDateTime& now);
// The valuation's lines before the search: every item the rest of the filter keeps, in the report's
// order, with the texts the search looks at lower-cased and the figures the total adds up.
struct ValuationLines {
    struct Figures {
        double onHand = 0, atCost = 0, atRetail = 0;
    };
    std::vector<ReportRow> rows;
    std::vector<std::array<QString, 3>> searched;   // name, SKU and barcode, lower-cased
    std::vector<Figures> figures;
};
ValuationLines valuationLines(const std::vector<ProductVariant*>& variants, const ReportFilter& filter);
// The valuation of those lines that pass the search: the same table as inventoryValuation.
ReportTable inventoryValuation(const ValuationLines& lines, const QString& search, const QDateTime& now);
// movements need only those from the start of the period's first day on: earlier ones are not read.
ReportTable stockMovement(const std::vector<ProductVariant*>& variants, const std::vector<StockMovement*>& movements,
                          const ReportFilter& filter);
ReportTable sales(const std::vector<Sale*>& sales, const std::vector<SaleReturn*>& returns,
                  const std::vector<ProductVariant*>& variants, const std::optional<QString>& categoryName,
                  const ReportFilter& filter);
// The same table from rows already worked out for the filter's period, grouping and category.
ReportTable salesOf(std::vector<SalesAnalytics::Row> rows, const std::vector<ProductVariant*>& variants,
                    const std::optional<QString>& categoryName, const ReportFilter& filter);
// rows in the order the reorder list shows them, computed with daysOfCover.
ReportTable reorder(const std::vector<ReorderService::Row>& rows, int daysOfCover, const ReportFilter& filter,
                    const QDateTime& now);
ReportTable purchaseOrders(const std::vector<PurchaseOrder*>& orders, const ReportFilter& filter, const QDateTime& now);

// The name of the category the filter selects, when it selects one that exists.
std::optional<QString> categoryName(Store& store, const ReportFilter& filter);

// The reports of a store, each read through the store's filters (sales and returns of the period's
// days; the stock movement report from the store's sums of movements per variant, no movement read)
// and kept until a record it reads changes or the filter or the day of now changes, so a redraw with
// nothing changed costs next to nothing.
class Cache {
public:
    const ReportTable& inventoryValuation(Store& store, const ReportFilter& filter, const QDateTime& now);
    const ReportTable& stockMovement(Store& store, const ReportFilter& filter);
    const ReportTable& sales(Store& store, const ReportFilter& filter);
    const ReportTable& purchaseOrders(Store& store, const ReportFilter& filter, const QDateTime& now);

private:
    struct Slot {
        std::vector<quint64> generations;
        ReportFilter filter;   // with from and to at the start of their days, or empty for a report of now
        QDate today;
        ReportTable table;
        bool valid = false;
    };
    // Whether the slot holds the table of these inputs; when not, the slot takes the new inputs and
    // the caller fills in its table.
    bool fresh(Slot& slot, Store& store, std::initializer_list<Entity> types, const ReportFilter& filter,
               const QDate& today, bool readsPeriod = true);
    struct ValuationSlot : Slot {
        ValuationLines lines;
    };

    ValuationSlot valuationLines_;   // of the filter without its search

    QPointer<Store> store_;
    std::array<Slot, 5> slots_;
};

} // namespace ReportsService

} // namespace vl
