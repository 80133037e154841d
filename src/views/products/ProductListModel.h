#pragma once
// The products list: which products pass the Show filter, the lookup filters and the search text, and
// the table model that shows them. The model holds the rows it was last given; the screen hands it a
// new list whenever the store or a filter changes, and the rows of products still listed keep their
// place in the view's selection.
#include "app/ActionBus.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QUuid>

#include <optional>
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
// The products that pass every filter, in the order given.
std::vector<Product*> filterProducts(const std::vector<Product*>& products, const ProductListFilter& filter);
// The stock value at cost of the listed products: on hand times cost, added up unrounded.
double stockValueAtCost(const std::vector<Product*>& products);

class ProductListModel : public QAbstractTableModel {
    Q_OBJECT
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

    // The rows to show. The same products in the same order only repaint; otherwise the model resets.
    void setProducts(std::vector<Product*> products);
    const std::vector<Product*>& products() const { return rows_; }
    Product* productAt(int row) const;
    int rowOf(const QUuid& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Minimum and ideal widths of a column, in points.
    static int minimumWidth(int column);
    static int idealWidth(int column);

private:
    std::vector<Product*> rows_;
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
