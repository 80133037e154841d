/*
 * Turns product CSV text into a preview, carries that preview out on the store, and turns products
 * back into rows of the same columns. The preview reads the store without changing it: each row is
 * matched by SKU, checked, and given an action, a message and its parsed values. The import never
 * reads the text again but works from those parsed rows and the record pointers in them, so a
 * preview belongs to the store it was made from and needs those records to stay alive. Import,
 * export and the export's log entry each check the acting user first.
 */
#include "services/ProductCSVService.h"

#include "models/Models.h"
#include "services/ActivityLog.h"
#include "services/Permission.h"
#include "services/Saving.h"
#include "services/StockPosting.h"
#include "utilities/Formatting.h"

#include <QCollator>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>

namespace vl {

// Thrown by importRows, exportRows and logExport as their first step, before they read or change
// anything.
ProductCSVError ProductCSVError::notAllowed() {
    return ProductCSVError(QStringLiteral("Only an admin or manager can import or export products."));
}

} // namespace vl

namespace vl::ProductCSVService {

namespace {

const QChar kQuote = QLatin1Char('"');
const QString kArrow = QStringLiteral(" \u2192 ");

// ---- columns -----------------------------------------------------------------------------------

enum Column {
    // The order is shared: kLabels, the ColumnMap positions, headers() and the cell list in
    // exportRows all follow it, so a column added here needs its place in each of them, and its
    // headings in aliases(). kColumnCount stays last because it gives the arrays their size.
    productName, sku, barcode, options, category, supplier, location, costPrice, retailPrice, variantPrice,
    quantityOnHand, reorderPoint, targetStock, taxGroup, status, packSize, kColumnCount
};

// The column names: the export's headings and the labels of the import's messages.
const std::array<const char*, kColumnCount> kLabels = {
    "Product Name", "SKU", "Barcode", "Options", "Category", "Supplier", "Location", "Cost Price", "Retail Price",
    "Variant Price", "Quantity On Hand", "Reorder Point", "Target Stock", "Tax Group", "Status", "Pack Size"};

QString label(Column c) { return QString::fromLatin1(kLabels[size_t(c)]); }

// The headings a spreadsheet may use for each column, lower-case; no heading stands under two columns.
const QHash<QString, Column>& aliases() {
    // Built on the first call and kept for the life of the process. The lower-cased form of each
    // label in kLabels stands in this table, which is what lets an exported file be read back; a
    // renamed label needs its new form added here.
    static const QHash<QString, Column> table = [] {
        const std::array<std::pair<Column, std::vector<const char*>>, kColumnCount> list = {{
            {productName, {"product name", "name", "product", "item", "item name", "description"}},
            {sku, {"sku", "item code", "code", "product code"}},
            {barcode, {"barcode", "ean", "upc"}},
            {options, {"options", "variant", "variants"}},
            {category, {"category"}},
            {supplier, {"supplier", "vendor"}},
            {location, {"location", "storage location", "shelf"}},
            {costPrice, {"cost price", "cost", "unit cost"}},
            {retailPrice, {"retail price", "price", "selling price"}},
            {variantPrice, {"variant price", "price override"}},
            {quantityOnHand, {"quantity on hand", "quantity", "qty", "stock", "on hand", "stock quantity"}},
            {reorderPoint, {"reorder point", "reorder level", "reorder at"}},
            {targetStock, {"target stock", "target", "max stock"}},
            {taxGroup, {"tax group", "taxes", "tax"}},
            {status, {"status", "active"}},
            {packSize, {"pack size", "pack", "case size", "carton size"}},
        }};
        QHash<QString, Column> t;
        for (const auto& [column, names] : list)
            for (const char* n : names) t.insert(QString::fromLatin1(n), column);
        return t;
    }();
    return table;
}

using ColumnMap = std::array<qsizetype, kColumnCount>;   // position of each column, -1 when not mapped

// Headings match after trimming and ignoring case, and unknown ones are passed over, leaving their
// columns unread.
ColumnMap mapColumns(const QStringList& headingRow) {
    ColumnMap map;
    map.fill(-1);
    for (qsizetype i = 0; i < headingRow.size(); ++i) {
        const auto it = aliases().constFind(headingRow[i].trimmed().toLower());
        // The first heading for a column wins. With the headings "Name, SKU, Description" both the
        // first and the third mean productName, so the map keeps position 0 and the third column
        // is ignored.
        if (it != aliases().cend() && map[size_t(*it)] < 0) map[size_t(*it)] = i;
    }
    return map;
}

// A row with no cells at all counts as blank too, since all_of is true for an empty range.
bool isBlank(const QStringList& row) {
    return std::all_of(row.begin(), row.end(), [](const QString& c) { return c.trimmed().isEmpty(); });
}

QString quoted(const QString& text) { return kQuote + text + kQuote; }

// Keeps the order and length of the list, so two lowered lists can be compared position by
// position and a joined one can serve as a key.
QStringList lowered(const QStringList& list) {
    QStringList out;
    out.reserve(list.size());
    for (const QString& s : list) out << s.toLower();
    return out;
}

QStringList namesOf(const OptionPairs& pairs) {
    QStringList out;
    for (const OptionPair& p : pairs) out << p.name;
    return out;
}
QStringList valuesOf(const OptionPairs& pairs) {
    QStringList out;
    for (const OptionPair& p : pairs) out << p.value;
    return out;
}

// ---- archiving ---------------------------------------------------------------------------------

// What a Status cell does to a stored variant. The preview lists it and the import carries out exactly
// that: archiving hides the variant of a product with options and the whole of a product without;
// restoring clears whichever flag hides the row; an archived product stays as it is for a row that
// says archived.
using ArchiveChange = ParsedRow::ArchiveChange;

// Reads both flags as they stand at preview time. For example, "Archived" on a live Size M variant
// gives archiveVariant, the same word on a product without options gives archiveProduct, and
// "Active" gives restore when either the product or the variant is hidden.
ArchiveChange archiveChange(bool archived, const Product* product, const ProductVariant* variant) {
    if (product->isArchived()) return archived ? ArchiveChange::none : ArchiveChange::restore;
    if (variant->isArchived() == archived) return ArchiveChange::none;
    if (!archived) return ArchiveChange::restore;
    return product->optionNames().isEmpty() ? ArchiveChange::archiveProduct : ArchiveChange::archiveVariant;
}

// ---- describing an update ----------------------------------------------------------------------

bool differsByName(const QString& stored, const QString& given) {
    return stored.compare(given, Qt::CaseInsensitive) != 0;
}

// A cell that was not given never differs; a given name differs when the record has no link yet or
// links to a record of another name. Case alone is no difference, because the import finds the
// record ignoring case as well.
template <class T>
bool linkDiffers(const T* stored, const std::optional<QString>& given) {
    return given && (!stored || differsByName(stored->name(), *given));
}

// Compares the row with the stored record and words one entry per field that would change. The
// result decides more than the message: an empty list makes classify report "No changes." instead
// of an update. A field that applyUpdate or applyProductFields writes therefore needs its
// comparison here, or a row changing just that field would be left out.
QStringList describeUpdate(const ParsedRow& row, const ProductVariant* variant) {
    QStringList changes;
    const Product* product = variant->product();
    if (!product) return changes;
    const bool hasOptions = !product->optionNames().isEmpty();

    if (!row.name.isEmpty() && row.name != product->name()) changes << QStringLiteral("name") + kArrow + row.name;
    if (row.barcode && *row.barcode != variant->barcode())
        changes << QStringLiteral("barcode") + kArrow + *row.barcode;
    if (linkDiffers(product->category(), row.category))
        changes << QStringLiteral("category") + kArrow + *row.category;
    if (linkDiffers(product->supplier(), row.supplier))
        changes << QStringLiteral("supplier") + kArrow + *row.supplier;
    if (linkDiffers(product->location(), row.location))
        changes << QStringLiteral("location") + kArrow + *row.location;
    // Costs within 0.0001 count as equal: stored 12.5 against 12.50005 is not listed, against
    // 12.51 it is. The tolerance governs the listing alone; when the row is updated for another
    // reason, the given cost is written as it stands.
    if (row.cost && std::abs(*row.cost - product->costPrice()) > 0.0001)
        changes << QStringLiteral("cost") + kArrow + Currency::format(*row.cost);
    if (row.retail && std::abs(*row.retail - product->retailPrice()) > 0.0001)
        changes << QStringLiteral("retail price") + kArrow + Currency::format(*row.retail);
    // Two optionals are nested here: the outer one says the cell was there, the inner one holds
    // its price. A blank cell gives an empty inner value, which clears the variant's own price, so
    // it is a change only when one is stored.
    if (hasOptions && row.variantPrice) {
        const std::optional<double>& given = *row.variantPrice;
        const std::optional<double> stored = variant->priceOverride();
        if (!given && stored)
            changes << QStringLiteral("variant price") + kArrow + QStringLiteral("product price");
        else if (given && (!stored || *stored != *given))
            changes << QStringLiteral("variant price") + kArrow + Currency::format(*given);
    }
    if (row.quantity && *row.quantity != variant->quantityOnHand())
        changes << QStringLiteral("stock ") + Quantity::format(variant->quantityOnHand()) + kArrow +
                       Quantity::format(*row.quantity);
    if (row.reorderPoint && *row.reorderPoint != variant->reorderPoint())
        changes << QStringLiteral("reorder point") + kArrow + Quantity::format(*row.reorderPoint);
    if (row.targetStock && *row.targetStock != variant->targetStock())
        changes << QStringLiteral("target") + kArrow + Quantity::format(*row.targetStock);
    if (row.packSize && *row.packSize != product->packSize())
        changes << QStringLiteral("pack size") + kArrow + Quantity::format(*row.packSize);
    // The outer optional says a tax group was given and the pointer inside may be null, which
    // stands for no tax group and is worded as "none".
    if (row.taxGroup && *row.taxGroup != product->taxGroup())
        changes << QStringLiteral("taxes") + kArrow + (*row.taxGroup ? (*row.taxGroup)->name() : QStringLiteral("none"));
    switch (row.archiveChange) {
    case ArchiveChange::none: break;
    case ArchiveChange::restore: changes << QStringLiteral("restored"); break;
    case ArchiveChange::archiveProduct:
    case ArchiveChange::archiveVariant: changes << QStringLiteral("archived"); break;
    }
    return changes;
}

// ---- the preview's working state ---------------------------------------------------------------

template <class T>
std::vector<T*> fetchOrNothing(Store& store) {
    // An AppError while reading yields an empty list, so the preview goes on as if the store held
    // no such records. importRows calls fetch directly instead and lets the error through.
    try {
        return store.fetch<T>();
    } catch (const AppError&) {
        return {};
    }
}

// One preview call's view of the store and of the rows read so far.
class Classifier {
public:
    // Reads variants and tax groups once, so that each row is matched by a hash lookup instead of
    // a search through the store. SKUs are keyed trimmed and lower-cased, the form classify looks
    // them up in.
    explicit Classifier(Store& store) : store_(store) {
        const std::vector<ProductVariant*> variants = fetchOrNothing<ProductVariant>(store);
        taxGroups_ = fetchOrNothing<TaxGroup>(store);
        skus_.reserve(qsizetype(variants.size()));
        for (ProductVariant* v : variants) {
            skus_.insert(v->sku().trimmed().toLower(), v);
            // Variants without a barcode are left out, as they would otherwise all share the empty
            // key.
            if (!v->barcode().isEmpty()) barcodes_.insert(v->barcode(), v->sku());
        }
    }

    // Has to run before the first classify: map_ starts filled with zeros, which would send every
    // column to the first cell, whereas an unmapped column is marked with -1.
    void setColumns(const ColumnMap& map) { map_ = map; }
    PreviewRow classify(const QStringList& cells, int line);

private:
    // Keeps two cases apart: nothing when the column is not in the file or the row is too short to
    // reach it, and an empty text when the cell is there but blank. Variant Price and Options give
    // the two different meanings.
    std::optional<QString> cell(const QStringList& cells, Column c) const {
        const qsizetype at = map_[size_t(c)];
        if (at < 0 || at >= cells.size()) return std::nullopt;
        return cells[at].trimmed();
    }
    // For the columns where a blank cell means the same as no column: the stored value stays as it
    // is.
    std::optional<QString> nonEmptyCell(const QStringList& cells, Column c) const {
        std::optional<QString> text = cell(cells, c);
        if (text && text->isEmpty()) return std::nullopt;
        return text;
    }
    std::optional<double> number(const QStringList& cells, Column c, std::optional<QString>& error) const;
    std::optional<QString> checkNewVariant(ParsedRow& row, const QStringList& optionKeys, int line);
    Product* storedProductNamed(const QString& name);
    const QSet<QString>& storedValueKeys(const Product* product);

    Store& store_;
    ColumnMap map_{};
    QHash<QString, ProductVariant*> skus_;           // lower-cased SKU -> stored variant (the later wins)
    QHash<QString, QString> barcodes_;               // barcode as stored -> the SKU that holds it
    std::vector<TaxGroup*> taxGroups_;
    QHash<QString, int> seenSKUs_;                   // lower-cased SKU -> the line that first had it
    QHash<QString, QStringList> newProductOptions_;  // lower-cased name -> lower-cased option names
    QHash<QString, int> fileVariants_;               // product and lower-cased values -> the line that made it
    std::optional<QHash<QString, Product*>> productsByName_;
    // Stored product -> the lower-cased option values of its variants, made once on the product's first
    // row so that a file of many new SKUs for one product does not walk its variants on every row.
    QHash<const Product*, QSet<QString>> storedValueKeys_;
};

// Returns nothing for a blank cell without touching error. The error text is shared by all number
// cells of a row and keeps the first problem met, so with a cost of "abc" and a quantity of "-2"
// the message is about the cost. A negative number is still returned, so the caller must look at
// error before using any value.
std::optional<double> Classifier::number(const QStringList& cells, Column c, std::optional<QString>& error) const {
    const std::optional<QString> text = nonEmptyCell(cells, c);
    if (!text) return std::nullopt;
    // Money::parse refuses NaN, infinities and numbers beyond a double's range, so "nan" or "1e999"
    // is a cell that isn't a number like any other.
    const std::optional<double> value = Money::parse(*text);
    if (!value) {
        if (!error) error = label(c) + QLatin1Char(' ') + quoted(*text) + QStringLiteral(" isn't a number.");
        return std::nullopt;
    }
    if (*value < 0 && !error) error = label(c) + QStringLiteral(" can't be negative.");
    return value;
}

// The one rule that finds the stored product a new SKU with options belongs to: the first product in
// store order with that name (ignoring case) that has variants. The import adds the variant to the
// product found here, so the row is checked against the product it will change.
Product* Classifier::storedProductNamed(const QString& name) {
    // Built on the first new SKU that gives options, so a file that only updates stored SKUs never
    // fetches the products. The map is then kept for the whole preview, which also means every row
    // of one name gets the same product.
    if (!productsByName_) {
        productsByName_.emplace();
        for (Product* p : fetchOrNothing<Product>(store_)) {
            if (p->variants().empty()) continue;
            const QString key = p->name().toLower();
            if (!productsByName_->contains(key)) productsByName_->insert(key, p);
        }
    }
    return productsByName_->value(name.toLower(), nullptr);
}

// The returned reference points into the hash and holds only until the next product's set is
// inserted, so use it at once and don't keep it across another call.
const QSet<QString>& Classifier::storedValueKeys(const Product* product) {
    auto it = storedValueKeys_.find(product);
    if (it == storedValueKeys_.end()) {
        QSet<QString> keys;
        for (const ProductVariant* v : product->variants()) keys.insert(lowered(v->optionValues()).join(QChar(0x1F)));
        it = storedValueKeys_.insert(product, keys);
    }
    return *it;
}

// The checks of a new SKU that gives options: against a stored product of that name, or against the
// other rows that make the same new product. Records the row when it passes.
std::optional<QString> Classifier::checkNewVariant(ParsedRow& row, const QStringList& optionKeys, int line) {
    // Names and values are compared in lower case, while the messages use the texts as typed or
    // stored.
    const QString nameKey = row.name.toLower();
    const QStringList values = valuesOf(*row.options);
    const QStringList valueKeys = lowered(values);
    QString variantKey;

    if (Product* found = storedProductNamed(row.name)) {
        const QStringList storedNames = found->optionNames();
        // The order of the names counts as well: a product with Size, Colour refuses a row giving
        // "Colour: Red; Size: M". Values are stored by position, so a different order would put
        // them under the wrong option.
        if (lowered(storedNames) != optionKeys)
            return quoted(found->name()) + QStringLiteral(" already exists with options ") +
                   (storedNames.isEmpty() ? QStringLiteral("none") : storedNames.join(QStringLiteral(", "))) +
                   QStringLiteral(". The options must match.");
        if (storedValueKeys(found).contains(valueKeys.join(QChar(0x1F))))
            return quoted(found->name()) + QStringLiteral(" already has a variant ") +
                   values.join(QStringLiteral(" / ")) + QStringLiteral(" with another SKU.");
        // The prefixes keep stored products, keyed by id, apart from new ones, keyed by name. A
        // new product "Shirt" with M and Red gets the key "n:shirt" followed by "m" and "red".
        variantKey = QStringLiteral("p:") + found->id().toString();
        if (const auto it = fileVariants_.constFind(variantKey + valueKeys.join(QChar(0x1F))); it != fileVariants_.cend())
            return quoted(found->name()) + QStringLiteral(" already has a variant ") + values.join(QStringLiteral(" / ")) +
                   QStringLiteral(" on line ") + QString::number(*it) + QStringLiteral(" of this file.");
        newProductOptions_.insert(nameKey, optionKeys);
        // Hands the stored product to the import, which adds the variant to this one without
        // searching by name again.
        row.product = found;
    } else {
        // The first accepted row of a new product sets its option names, and the later rows have
        // to repeat them in the same order.
        if (const auto it = newProductOptions_.constFind(nameKey); it != newProductOptions_.cend() && *it != optionKeys)
            return QStringLiteral("Other rows for ") + quoted(row.name) +
                   QStringLiteral(" have different options. Every row of one product needs the same option names.");
        variantKey = QStringLiteral("n:") + nameKey;
        if (const auto it = fileVariants_.constFind(variantKey + valueKeys.join(QChar(0x1F))); it != fileVariants_.cend())
            return quoted(row.name) + QStringLiteral(" already has a variant ") + values.join(QStringLiteral(" / ")) +
                   QStringLiteral(" on line ") + QString::number(*it) + QStringLiteral(" of this file.");
        newProductOptions_.insert(nameKey, optionKeys);
    }
    // Keyed with a separator that no typed value holds, so "a", "b c" and "a b", "c" stay apart.
    fileVariants_.insert(variantKey + valueKeys.join(QChar(0x1F)), line);
    // Nothing returned means the row passed. The refusals above return before the insert, so a
    // refused row does not occupy its combination of values and a later row may still use it.
    return std::nullopt;
}

// Runs from the cheap checks of single cells to those that compare the row with others. Each
// refusal returns at once, so a row carries the message of the first problem found.
PreviewRow Classifier::classify(const QStringList& cells, int line) {
    PreviewRow out;
    out.line = line;
    out.sku = cell(cells, sku).value_or(QString());
    out.name = cell(cells, productName).value_or(QString());
    // Sets the message and leaves parsed empty, which is enough for importRows to pass the row
    // over.
    auto skip = [&](const QString& message) {
        out.message = message;
        return out;
    };

    if (out.sku.isEmpty()) return skip(QStringLiteral("No SKU."));
    const QString skuKey = out.sku.toLower();
    if (const auto it = seenSKUs_.constFind(skuKey); it != seenSKUs_.cend())
        return skip(QStringLiteral("SKU ") + out.sku + QStringLiteral(" is already on line ") + QString::number(*it) +
                    QStringLiteral(" of this file."));
    seenSKUs_.insert(skuKey, line);

    ParsedRow row;
    row.name = out.name;
    row.sku = out.sku;
    row.existing = skus_.value(skuKey, nullptr);
    // A stored SKU may come without a name, which then stays unchanged; a new one needs a name for
    // its product.
    if (!row.existing && row.name.isEmpty()) return skip(QStringLiteral("No product name for a new SKU."));

    std::optional<QString> error;
    row.cost = number(cells, costPrice, error);
    row.retail = number(cells, retailPrice, error);
    // Uses cell and not nonEmptyCell because a blank here is an instruction: it removes the
    // variant's own price. With no such column in the file, variantPrice stays unset and the
    // stored price is kept.
    if (const std::optional<QString> priceCell = cell(cells, variantPrice)) {
        if (priceCell->isEmpty())
            row.variantPrice.emplace(std::nullopt);
        else if (const std::optional<double> price = number(cells, variantPrice, error))
            row.variantPrice.emplace(*price);
    }
    row.quantity = number(cells, quantityOnHand, error);
    row.reorderPoint = number(cells, reorderPoint, error);
    row.targetStock = number(cells, targetStock, error);
    row.packSize = number(cells, packSize, error);
    // Checked once after all the number cells, since number returns negative values along with the
    // error.
    if (error) return skip(*error);
    // Negative sizes were refused with the other numbers above, so zero is the one value left to
    // catch.
    if (row.packSize && *row.packSize == 0)
        return skip(QStringLiteral("Pack Size must be more than zero (1 = single units)."));

    // A blank cell leaves the stored barcode alone, so this column can set or change a barcode but
    // not clear one.
    row.barcode = nonEmptyCell(cells, barcode);
    if (row.barcode) {
        const auto it = barcodes_.constFind(*row.barcode);
        // A row may repeat the barcode its own SKU already holds. The insert below lets the file's
        // rows clash with each other too: if new SKUs A and B both give 123, B is refused with A
        // named as the holder.
        if (it != barcodes_.cend() && it->trimmed().toLower() != skuKey)
            return skip(QStringLiteral("Barcode ") + *row.barcode + QStringLiteral(" is already used by SKU ") + *it +
                        QLatin1Char('.'));
        barcodes_.insert(*row.barcode, out.sku);
    }

    row.category = nonEmptyCell(cells, category);
    row.supplier = nonEmptyCell(cells, supplier);
    row.location = nonEmptyCell(cells, location);

    if (const std::optional<QString> text = nonEmptyCell(cells, taxGroup)) {
        auto named = [&](const QString& name) -> TaxGroup* {
            for (TaxGroup* g : taxGroups_)
                if (g->name().compare(name, Qt::CaseInsensitive) == 0) return g;
            return nullptr;
        };
        const QString key = text->toLower();
        const bool noTaxWord = key == QLatin1String("none") || key == QLatin1String("exempt") || key == QLatin1String("no tax");
        // Stored groups come before the fixed words, so a group that is itself named "Exempt" is
        // chosen by that text instead of being read as no tax.
        if (TaxGroup* g = named(*text)) {
            row.taxGroup = g;
        } else if (noTaxWord) {
            // The optional is set and holds a null pointer, which makes the import clear the
            // group; an unset optional would keep the stored group or, for a new product, the
            // default one.
            row.taxGroup = static_cast<TaxGroup*>(nullptr);
        } else {
            QStringList names;
            for (const TaxGroup* g : taxGroups_) names << g->name();
            return skip(QStringLiteral("Tax group ") + quoted(*text) +
                        QStringLiteral(" doesn't exist. Add it in Settings > Taxes, or use one of: ") +
                        names.join(QStringLiteral(", ")) + QLatin1Char('.'));
        }
    }

    if (const std::optional<QString> text = nonEmptyCell(cells, status)) {
        const QString key = text->toLower();
        static const QStringList active = {"active", "yes", "true", "1"};
        static const QStringList archived = {"archived", "inactive", "no", "false", "0"};
        if (active.contains(key))
            row.archived = false;
        else if (archived.contains(key))
            row.archived = true;
        else
            return skip(QStringLiteral("Status ") + quoted(*text) + QStringLiteral(" should be Active or Archived."));
    }

    // The blank cell is told from the absent column here as well: a blank against a stored product
    // with options is a mismatch, while an absent column skips that check altogether.
    const std::optional<QString> optionsCell = cell(cells, options);
    QStringList optionKeys;
    if (optionsCell && !optionsCell->isEmpty()) {
        row.options = parseOptions(*optionsCell);
        if (!row.options)
            return skip(QStringLiteral("Options ") + quoted(*optionsCell) + QStringLiteral(" should look like ") +
                        quoted(QStringLiteral("Size: M; Colour: Red")) + QLatin1Char('.'));
        if (row.options->size() > 3) return skip(QStringLiteral("A product can have up to 3 options."));
        optionKeys = lowered(namesOf(*row.options));
    }

    if (row.existing) {
        const Product* product = row.existing->product();
        const QStringList productKeys = product ? lowered(product->optionNames()) : QStringList();
        // Only option names are compared, in order. The values given for a stored variant are
        // neither checked against it nor written to it.
        if (optionsCell && (!optionKeys.isEmpty() || !productKeys.isEmpty()) && optionKeys != productKeys)
            return skip(QStringLiteral("Options don't match the product's options (") +
                        (product ? product->optionNames().join(QStringLiteral(", ")) : QStringLiteral("none")) +
                        QStringLiteral("). Change options in the app."));
        // Must come before describeUpdate, which takes the words "restored" and "archived" from
        // this field.
        if (product && row.archived) row.archiveChange = archiveChange(*row.archived, product, row.existing);
        const QStringList changes = describeUpdate(row, row.existing);
        if (changes.isEmpty()) {
            out.message = QStringLiteral("No changes.");
        } else {
            out.action = Action::update;
            out.message = changes.join(QStringLiteral("; "));
        }
        out.parsed = std::move(row);
        return out;
    }

    // The last check, because passing it records the row's values in fileVariants_. Run earlier,
    // it would reserve a combination for a row that another check then refuses.
    if (!optionKeys.isEmpty())
        if (const std::optional<QString> refusal = checkNewVariant(row, optionKeys, line)) return skip(*refusal);

    // The message of a new row joins its values and its opening stock, for example "M / Red,
    // opening stock 5". With neither it reads "New product". A quantity of zero is not mentioned,
    // and the import posts no movement for it.
    QStringList parts;
    if (row.options) parts << valuesOf(*row.options).join(QStringLiteral(" / "));
    if (row.quantity && *row.quantity > 0) parts << QStringLiteral("opening stock ") + Quantity::format(*row.quantity);
    out.action = Action::create;
    out.message = parts.isEmpty() ? QStringLiteral("New product") : parts.join(QStringLiteral(", "));
    out.parsed = std::move(row);
    return out;
}

// ---- the import's working state ----------------------------------------------------------------

// A category, supplier or location by name (ignoring case), made when the store has none yet.
template <class T>
class NamedRecords {
public:
    // When two stored records share a name apart from case, the first in the list is used.
    NamedRecords(Store& store, const std::vector<T*>& existing) : store_(store) {
        for (T* r : existing) {
            const QString key = r->name().toLower();
            if (!byName_.contains(key)) byName_.insert(key, r);
        }
    }
    // A record made here goes into the map at once, so ten rows naming the same new supplier
    // create it once and share it. Its spelling is that of the first row that names it.
    T* findOrCreate(const QString& name) {
        const QString key = name.toLower();
        if (T* found = byName_.value(key, nullptr)) return found;
        T* made = store_.template create<T>(name, false);
        store_.insert(made);
        byName_.insert(key, made);
        return made;
    }

private:
    Store& store_;
    QHash<QString, T*> byName_;
};

// importRows fills this by position, so the order of the fields has to match the list there.
struct ImportLookups {
    NamedRecords<Category> categories;
    NamedRecords<Supplier> suppliers;
    NamedRecords<StorageLocation> locations;
};

// Writes just the cells the row gives; unset ones keep what the product has. These fields belong
// to the product and not the variant, so when several rows of one product give different costs,
// the last row in the file decides.
void applyProductFields(Product* product, const ParsedRow& row, ImportLookups& lookups, Instant now) {
    if (!row.name.isEmpty()) product->setName(row.name);
    if (row.category) product->setCategory(lookups.categories.findOrCreate(*row.category));
    if (row.supplier) product->setSupplier(lookups.suppliers.findOrCreate(*row.supplier));
    if (row.location) product->setLocation(lookups.locations.findOrCreate(*row.location));
    if (row.cost) product->setCostPrice(*row.cost);
    if (row.retail) product->setRetailPrice(*row.retail);
    if (row.taxGroup) product->setTaxGroup(*row.taxGroup);
    if (row.packSize && *row.packSize > 0) product->setPackSize(*row.packSize);
    product->setUpdatedAt(now);
}

// The stock becomes exactly the file's quantity, not before + (quantity - before) with its rounding.
void postImportMovement(Store& store, ProductVariant* variant, MovementType type, double quantity,
                        std::optional<AdjustmentReason> reason, const QString& userName, Instant now) {
    // The posting carries both the difference and the final figure: with 7 on hand and 10 in the
    // file it moves 3 and ends at 10, and with 4 in the file it moves -3.
    StockPosting posting(variant, type, quantity - variant->quantityOnHand(), userName, now);
    posting.quantityAfter = quantity;
    posting.reason = reason;
    posting.note = QStringLiteral("CSV import");
    postStockMovement(store, posting);
}

// Expects a variant that has a product; importRows checks that first, because the pointer is used
// here without a test.
void applyUpdate(Store& store, const ParsedRow& row, ImportLookups& lookups, Instant now, const QString& userName) {
    ProductVariant* variant = row.existing;
    Product* product = variant->product();
    applyProductFields(product, row, lookups, now);
    const bool hasOptions = !product->optionNames().isEmpty();
    if (row.barcode) variant->setBarcode(*row.barcode);
    // A price given for a product without options is ignored, just as describeUpdate leaves it out
    // of the message. For one with options, an empty inner value clears the override.
    if (row.variantPrice && hasOptions) variant->setPriceOverride(*row.variantPrice);
    if (row.reorderPoint) variant->setReorderPoint(*row.reorderPoint);
    if (row.targetStock) variant->setTargetStock(*row.targetStock);
    switch (row.archiveChange) {
    case ArchiveChange::none: break;
    case ArchiveChange::archiveProduct: product->setIsArchived(true); break;
    case ArchiveChange::archiveVariant: variant->setIsArchived(true); break;
    case ArchiveChange::restore:
        // Both flags are cleared because either one hides the row: with only the product's
        // cleared, a variant archived by itself would stay hidden. Other variants of the product
        // keep their own flags.
        product->setIsArchived(false);
        variant->setIsArchived(false);
        break;
    }
    // Compared with the stock as it is now and not as it was at the preview. If sales changed it
    // in between, the count still ends at the file's quantity, and no movement is posted when the
    // two already agree.
    if (row.quantity && *row.quantity != variant->quantityOnHand()) {
        postImportMovement(store, variant, MovementType::adjustment, *row.quantity, AdjustmentReason::countCorrection,
                           userName, now);
    }
}

} // namespace

// ---- public ------------------------------------------------------------------------------------

QString rawValue(Action action) {
    // The switch has no default, so compilers that check enum switches can point out an action
    // added later. Skip leaves the switch and uses the return below it.
    switch (action) {
    case Action::create: return QStringLiteral("New");
    case Action::update: return QStringLiteral("Update");
    case Action::skip: break;
    }
    return QStringLiteral("Skip");
}

namespace {
// Walks all rows on each call; nothing is cached, so the counts follow any change to the rows.
int countOf(const Preview& p, Action a) {
    return int(std::count_if(p.rows.begin(), p.rows.end(), [a](const PreviewRow& r) { return r.action == a; }));
}
} // namespace

int Preview::newCount() const { return countOf(*this, Action::create); }
int Preview::updateCount() const { return countOf(*this, Action::update); }
int Preview::skipCount() const { return countOf(*this, Action::skip); }

// Reads "Size: M; Colour: Red" into name and value pairs in the order typed. It is all or nothing:
// one piece that cannot be read refuses the whole text. A semicolon at the very end does no harm,
// since empty pieces are dropped.
std::optional<OptionPairs> parseOptions(const QString& text) {
    OptionPairs pairs;
    QSet<QString> seen;
    for (const QString& piece : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Colons with nothing before them are passed over; the first colon after some text splits the
        // piece, and everything after it (further colons included) is the value.
        qsizetype start = 0;
        while (start < piece.size() && piece[start] == QLatin1Char(':')) ++start;
        // For ":Size: M:L" start is 1 and the colon is found at 5, which gives the name "Size" and
        // the value "M:L".
        const qsizetype colon = piece.indexOf(QLatin1Char(':'), start);
        if (colon < 0) return std::nullopt;
        const QString name = piece.mid(start, colon - start).trimmed();
        const QString value = piece.mid(colon + 1).trimmed();
        if (name.isEmpty() || value.isEmpty()) return std::nullopt;
        const QString key = name.toLower();
        // The same name twice is refused ignoring case, so "Size: M; size: L" gives nothing.
        if (seen.contains(key)) return std::nullopt;
        seen.insert(key);
        pairs.append({name, value});
    }
    if (pairs.isEmpty()) return std::nullopt;
    return pairs;
}

// Problems with the file as a whole go into fileError, and problems with one row into that row's
// message. Nothing is written to the store.
Preview preview(const QString& csvText, Store& store) {
    Preview result;
    CSVRows rows = parseCSV(csvText);
    while (!rows.isEmpty() && isBlank(rows.last())) rows.removeLast();
    if (rows.isEmpty()) {
        result.fileError = QStringLiteral("The file is empty.");
        return result;
    }
    const ColumnMap map = mapColumns(rows.first());
    // SKU is the one column the file must have, because rows are matched to stored variants by it.
    // Other columns not found are treated as not given.
    if (map[sku] < 0) {
        result.fileError = QStringLiteral("The file needs a SKU column (the first row should be the column headings "
                                          "\u2014 export your products to see the layout).");
        return result;
    }

    Classifier classifier(store);
    // The first row is always taken as the headings, so the loop below starts at index 1.
    classifier.setColumns(map);
    result.rows.reserve(size_t(rows.size()));
    for (qsizetype i = 1; i < rows.size(); ++i) {
        if (isBlank(rows[i])) continue;
        result.rows.push_back(classifier.classify(rows[i], int(i + 1)));
    }
    if (result.rows.empty()) result.fileError = QStringLiteral("No rows found under the column headings.");
    return result;
}

Summary importRows(const Preview& preview, Store& store, const AppSettings* settings, const User* by) {
    if (!userCan(by, Permission::importExportProducts)) throw ProductCSVError::notAllowed();

    Summary summary;
    // Taken from the preview and not counted in the loop, so rows found without changes are
    // included if their action is skip.
    summary.skipped = preview.skipCount();
    // Each map is filled before the first row is applied and then grows with the records the rows
    // create.
    ImportLookups lookups{{store, store.fetch<Category>()},
                          {store, store.fetch<Supplier>()},
                          {store, store.fetch<StorageLocation>()}};
    TaxGroup* defaultGroup = nullptr;
    if (settings && settings->defaultTaxGroupID())
        defaultGroup = store.first<TaxGroup>(Filter<TaxGroup>::eq(TaxGroup::F::id, *settings->defaultTaxGroupID()));

    const QString userName = actingName(by);
    const Instant now = Instant::now();
    // New products with options made by this import, by lower-cased name, so later rows of the same
    // product add their variants to it.
    QHash<QString, Product*> madeWithOptions;

    // All rows and the log entry go through one call, so they are meant to stand or fall together.
    // The work inside changes summary by reference, and an exception leaves the function before it
    // is returned.
    saveOrRollBack(store, [&] {
        for (const PreviewRow& previewRow : preview.rows) {
            if (previewRow.action == Action::skip || !previewRow.parsed) continue;
            const ParsedRow& row = *previewRow.parsed;

            if (row.existing) {
                // A variant without a product has nothing to apply the row to; it is passed over
                // and not counted as updated.
                if (!row.existing->product()) continue;
                applyUpdate(store, row, lookups, now, userName);
                ++summary.updated;
                continue;
            }

            Product* product = nullptr;
            // Rows with options share a product: first the stored one found by the preview, then
            // one made earlier in this run. New Shirt rows for S, M and L therefore give one
            // product and three SKUs. Rows without options skip this, so each of them makes its
            // own product even when the names are equal.
            if (row.options) product = row.product ? row.product : madeWithOptions.value(row.name.toLower(), nullptr);
            if (!product) {
                product = store.create<Product>(row.name);
                store.insert(product);
                // Set before applyProductFields so that a Tax Group cell, "none" included,
                // replaces the default. A variant added to a stored product does not pass here and
                // leaves that product's group alone.
                product->setTaxGroup(defaultGroup);
                if (row.options) {
                    product->setOptionNames(namesOf(*row.options));
                    // Needed by the next row of this product: without the entry it would create a
                    // second product of the same name.
                    madeWithOptions.insert(row.name.toLower(), product);
                }
                ++summary.productsCreated;
            }
            applyProductFields(product, row, lookups, now);
            const bool hasOptions = !product->optionNames().isEmpty();
            // A product without options is archived as a whole and one with options by variant,
            // the same split that archiveChange makes for stored rows.
            if (row.archived && !hasOptions) product->setIsArchived(*row.archived);

            // The last argument is the number of variants the product has before setProduct links
            // this one to it.
            auto* variant = store.create<ProductVariant>(row.sku, row.options ? valuesOf(*row.options) : QStringList(),
                                                         qint64(product->variants().size()));
            store.insert(variant);
            variant->setProduct(product);
            variant->setBarcode(row.barcode.value_or(QString()));
            // Without options, or without the column, the variant gets no price of its own, and a
            // blank cell has the same effect.
            variant->setPriceOverride(hasOptions && row.variantPrice ? *row.variantPrice : std::nullopt);
            variant->setReorderPoint(row.reorderPoint.value_or(0));
            variant->setTargetStock(row.targetStock.value_or(0));
            if (row.archived && hasOptions) variant->setIsArchived(*row.archived);
            // Posted after the variant is in the store and linked to its product. Stock reaches
            // the variant through this movement instead of being set directly, so the opening
            // quantity has a record behind it.
            if (row.quantity && *row.quantity > 0)
                postImportMovement(store, variant, MovementType::openingStock, *row.quantity, std::nullopt, userName, now);
            ++summary.created;
        }

        const QString details = QString::number(summary.created) + QStringLiteral(" new SKU(s) in ") +
                                QString::number(summary.productsCreated) + QStringLiteral(" new product(s), ") +
                                QString::number(summary.updated) + QStringLiteral(" updated, ") +
                                QString::number(summary.skipped) + QStringLiteral(" skipped");
        // Logged inside the same save as the rows. The entry is written even when every row was
        // skipped, with zero counts for the rest.
        logActivity(store, ActivityKind::importExport, QStringLiteral("Imported products from CSV"), details, by);
    });
    return summary;
}

// Made from kLabels, so the headings follow the column order. exportRows returns data rows alone,
// and the caller has to put this list above them.
const QStringList& headers() {
    static const QStringList list = [] {
        QStringList l;
        for (const char* h : kLabels) l << QString::fromLatin1(h);
        return l;
    }();
    return list;
}

// Gives one row per variant and repeats the product's own fields on each. The order of the cells
// has to be that of Column, because nothing but position ties a cell to its heading.
CSVRows exportRows(const std::vector<Product*>& products, const User* by) {
    if (!userCan(by, Permission::importExportProducts)) throw ProductCSVError::notAllowed();

    // By name as the user's locale orders it, ignoring case; equal names keep the order given.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The sort key of each name is computed once here instead of at every comparison.
    std::vector<std::pair<QCollatorSortKey, Product*>> sorted;
    sorted.reserve(products.size());
    // Keys of the case-folded names: a collator of the C locale compares keys by code point whatever
    // its case setting, and folding makes those keys ignore case as well.
    for (Product* p : products) sorted.emplace_back(collator.sortKey(p->name().toCaseFolded()), p);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });

    auto money = [](double v) { return Fixed::twoDecimals(v); };
    CSVRows rows;
    for (const auto& [key, product] : sorted) {
        const QStringList optionNames = product->optionNames();
        // The four links may each be null and then give an empty cell, which the import reads as
        // not given.
        const QString categoryName = product->category() ? product->category()->name() : QString();
        const QString supplierName = product->supplier() ? product->supplier()->name() : QString();
        const QString locationName = product->location() ? product->location()->name() : QString();
        const QString taxName = product->taxGroup() ? product->taxGroup()->name() : QString();
        const QString cost = money(product->costPrice());
        const QString retail = money(product->retailPrice());
        const QString pack = Quantity::format(product->packSize());
        for (const ProductVariant* v : product->allVariants()) {
            const QStringList values = v->optionValues();
            QStringList pairs;
            // Stops at the shorter of the two lists, so a variant with fewer values than the
            // product has options does not read past its end. The pairs are joined in the form
            // parseOptions reads, such as "Size: M; Colour: Red".
            for (qsizetype i = 0; i < std::min(optionNames.size(), values.size()); ++i)
                pairs << optionNames[i] + QStringLiteral(": ") + values[i];
            // One Status cell stands for both flags, so a live variant of an archived product is
            // exported as Archived.
            const bool archived = product->isArchived() || v->isArchived();
            rows.append(QStringList{
                product->name(), v->sku(), v->barcode(), pairs.join(QStringLiteral("; ")), categoryName, supplierName,
                locationName, cost, retail, v->priceOverride() ? money(*v->priceOverride()) : QString(),
                Quantity::format(v->quantityOnHand()), Quantity::format(v->reorderPoint()),
                Quantity::format(v->targetStock()), taxName,
                archived ? QStringLiteral("Archived") : QStringLiteral("Active"), pack});
        }
    }
    return rows;
}

// Only records that an export was made, with the path as the entry's details; the file itself is
// not written here.
void logExport(Store& store, const QString& path, const User* by) {
    if (!userCan(by, Permission::importExportProducts)) throw ProductCSVError::notAllowed();
    saveOrRollBack(store, [&] {
        logActivity(store, ActivityKind::importExport, QStringLiteral("Exported products to CSV"), path, by);
    });
}

} // namespace vl::ProductCSVService
