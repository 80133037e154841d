#pragma once
// The products list: which products pass the Show filter, the lookup filters and the search text, and
// the table model that shows them. The model holds the rows it was last given; the screen hands it a
// new list whenever the store or a filter changes, and the rows of products still listed keep their
// place in the view's selection.
#include "app/ActionBus.h"
#include "components/LiveTableModel.h"

#include <QStyledItemDelegate>
#include <QUuid>

#include <optional>
#include <unordered_map>
#include <vector>

namespace vl {

class Product;

struct ProductListFilter {
    ProductFilter show = ProductFilter::active;
    std::optional<QUuid> categoryID;
    std::optional<QUuid> supplierID;
    std::optional<QUuid> locationID;
    QString search;   // as typed; trimmed and lower-cased when applied
};

// The Show filter alone.
bool passesShowFilter(const Product* product, ProductFilter filter);
// The search alone, with a query already trimmed and lower-cased; an empty query lets every product through.
bool matchesSearch(const Product* product, const QString& query);
// Each product's searched texts, case-folded and kept until a product or variant changes, so a
// keystroke compares rather than folds: the name, SKUs and option values in one string, the barcodes
// (compared as stored) in another.
class ProductSearchTexts {
public:
    // Whether the product matches a query already trimmed and lower-cased (and that query case-folded),
    // as matchesSearch says.
    bool matches(const Product& product, const QString& query, const QString& foldedQuery);

private:
    struct Texts {
        QString folded;
        QString barcodes;
    };
    const Texts& of(const Product& product);
    std::unordered_map<const Product*, Texts> texts_;
    quint64 products_ = 0, variants_ = 0;
    const void* store_ = nullptr;
};

// Every filter at once, as one test of a product (the search prepared once, not once per product),
// comparing through the kept texts when the screen keeps them.
std::function<bool(const Product&)> productFilter(const ProductListFilter& filter, ProductSearchTexts* texts = nullptr);
// The products that pass every filter, in the order given.
std::vector<Product*> filterProducts(const std::vector<Product*>& products, const ProductListFilter& filter);
// The stock value at cost of the listed products: on hand times cost, added up unrounded.
double stockValueAtCost(const std::vector<Product*>& products);

class ProductListModel final : public LiveTableModel<Product> {
public:
    enum Column { nameColumn, skuColumn, onHandColumn, retailColumn, statusColumn, categoryColumn, locationColumn,
                  columnCount_ };
    // Extra roles the cell painter reads.
    enum Role {
        BadgesRole = Qt::UserRole + 1,   // QStringList: "Sample", "Archived", in that order
        HasVariantsRole,                 // bool: the product has options
        StockStatusRole,                 // int (StockStatus), absent for an archived product
        ProductIDRole,                   // QUuid
    };

    explicit ProductListModel(QObject* parent = nullptr);

    // Minimum and ideal widths of a column, in points.
    static int minimumWidth(int column);
    static int idealWidth(int column);
};

// Paints the name cell (name, variants mark, badges) and the status capsule.
class ProductCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace vl
