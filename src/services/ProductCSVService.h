#pragma once
// Products in and out as CSV: the two-step import (a preview that checks every row against the store
// and the rest of the file and changes nothing, then the import of the accepted rows in one save) and the
// export of every variant in the same sixteen columns, so an exported file imports back unchanged.
//
// The CSV reader and writer themselves are in utilities/CSV.h, in this same namespace.
#include "utilities/AppError.h"
#include "utilities/CSV.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vl {

class Store;
class User;
class AppSettings;
class Product;
class ProductVariant;
class TaxGroup;

class ProductCSVError : public AppError {
public:
    // The acting user may not import or export products (nobody signed in, or a clerk).
    static ProductCSVError notAllowed();

private:
    explicit ProductCSVError(QString message) : AppError(std::move(message)) {}
};

} // namespace vl

namespace vl::ProductCSVService {

// What the import will do with a row.
enum class Action { create, update, skip };
// "New", "Update", "Skip".
QString rawValue(Action action);

struct OptionPair {
    QString name;
    QString value;
    friend bool operator==(const OptionPair&, const OptionPair&) = default;
};
using OptionPairs = QList<OptionPair>;

// The values of one row as the preview read them, applied by importRows as they stand. An absent field
// was not given and leaves the stored value alone.
struct ParsedRow {
    QString name;                                    // the Product Name cell, trimmed (may be empty)
    QString sku;                                     // the SKU cell, trimmed
    std::optional<QString> barcode;
    std::optional<OptionPairs> options;              // the Options cell when not empty
    std::optional<QString> category;
    std::optional<QString> supplier;
    std::optional<QString> location;
    std::optional<double> cost;
    std::optional<double> retail;
    // Absent: no Variant Price column (or the row is too short). Given as nullopt: the cell is empty,
    // so the variant takes the product's price.
    std::optional<std::optional<double>> variantPrice;
    std::optional<double> quantity;
    std::optional<double> reorderPoint;
    std::optional<double> targetStock;
    std::optional<double> packSize;
    // Absent: not given. Given as nullptr: no tax group.
    std::optional<TaxGroup*> taxGroup;
    std::optional<bool> archived;
    // For an update: what the Status cell does, decided against the variant as the preview saw it, so
    // an earlier row of the file that restores the product doesn't change what a later row does.
    enum class ArchiveChange { none, archiveProduct, archiveVariant, restore };
    ArchiveChange archiveChange = ArchiveChange::none;
    // The variant whose SKU matched (an update), or nullptr for a new SKU.
    ProductVariant* existing = nullptr;
    // For a new SKU with options: the stored product that the preview matched by name and checked the
    // row against, so the import adds the variant to exactly that product. nullptr when the row makes
    // a new product (or belongs to one made by an earlier row of the file).
    Product* product = nullptr;
};

struct PreviewRow {
    int line = 0;                // position in the file, the heading row being line 1
    QString sku;
    QString name;
    Action action = Action::skip;
    QString message;             // the error, the changes, or what will be created
    std::optional<ParsedRow> parsed;   // absent for rows skipped with an error
};

struct Preview {
    std::vector<PreviewRow> rows;
    std::optional<QString> fileError;   // the file as a whole can't be used; rows is then empty

    int newCount() const;
    int updateCount() const;
    int skipCount() const;
};

struct Summary {
    int created = 0;           // new variants (new SKUs)
    int updated = 0;           // existing variants updated
    int skipped = 0;           // the preview's skip rows
    int productsCreated = 0;
    friend bool operator==(const Summary&, const Summary&) = default;
};

// Reads the decoded text of a file and classifies each non-blank data row as a new SKU, an update or a
// skip, with its message. Reads the store's variants, products and tax groups; writes nothing and never
// fails (a failing read counts as an empty store).
Preview preview(const QString& csvText, Store& store);

// "Size: M; Colour: Red" as (name, value) pairs in order; absent when malformed.
std::optional<OptionPairs> parseOptions(const QString& text);

// Applies the preview's create and update rows: finds or creates categories, suppliers and locations by
// name, creates products and variants, updates existing ones, records the file's stock as movements,
// logs one activity entry and saves once. Needs Permission::importExportProducts. Anything failing after
// the first change is rolled back (the store keeps nothing of the import) and rethrown.
Summary importRows(const Preview& preview, Store& store, const AppSettings* settings, const User* by);

// The sixteen column headings the export writes and the import recognises.
const QStringList& headers();

// One row per variant (archived ones included) of the products sorted by name, each with the cells of
// headers(). Reads only. Needs Permission::importExportProducts.
CSVRows exportRows(const std::vector<Product*>& products, const User* by);

// Logs that the products were exported to the file at `path` and saves; a failed save is rolled back
// and thrown on (the file itself is written either way). Needs Permission::importExportProducts.
void logExport(Store& store, const QString& path, const User* by);

} // namespace vl::ProductCSVService
