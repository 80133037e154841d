/*
 * Decides which products a list shows and draws them as table cells. productFilter turns the Show
 * choice, the three lookup ids and the search text into one test, which the screen gives to the
 * model and filterProducts applies to a plain vector. The search part runs either through
 * matchesSearch, which reads the product's own strings, or through ProductSearchTexts, which keeps
 * folded copies and must give the same answer. The model's columns are lambdas for text, sort keys
 * and extra roles, and the delegate paints the name and status cells from those roles without
 * touching the product.
 */
#include "views/products/ProductListModel.h"

#include "components/Style.h"
#include "models/Models.h"
#include "utilities/Formatting.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace vl {

namespace {

// Shown in the category and location cells of a product that has no such link.
const QString kDash = QStringLiteral("\u2014");
const QString kVariantsMark = QStringLiteral("\u2750");

// Without a wanted id every product passes, linked or not. With one, a product that has no link
// fails, as does one linked to another record.
template <class T>
bool passesLookup(const T* linked, const std::optional<QUuid>& wanted) {
    if (!wanted) return true;
    return linked && linked->id() == *wanted;
}

} // namespace

// Low and out leave archived products out, so an archived product with no stock is listed under
// archived and all, not under out.
bool passesShowFilter(const Product* product, ProductFilter filter) {
    switch (filter) {
    case ProductFilter::active: return !product->isArchived();
    case ProductFilter::low: return !product->isArchived() && product->stockStatus() == StockStatus::low;
    case ProductFilter::out: return !product->isArchived() && product->stockStatus() == StockStatus::out;
    case ProductFilter::archived: return product->isArchived();
    case ProductFilter::all: return true;
    }
    // Reached only by a value outside the enum, such as one cast from an int; it hides nothing.
    return true;
}

bool matchesSearch(const Product* product, const QString& query) {
    if (query.isEmpty()) return true;
    // The query is already lower-cased; comparing without case spares a lower-cased copy of every
    // name and SKU at every keystroke. Order does not matter here, so the variants are not sorted.
    if (product->name().contains(query, Qt::CaseInsensitive)) return true;
    for (const ProductVariant* v : product->variants()) {
        if (v->sku().contains(query, Qt::CaseInsensitive)) return true;
        // A barcode is compared as stored: letters in it are matched only by the same case.
        if (v->barcode().contains(query)) return true;
        // The values are joined as they are in the folded texts, so a query may span two of them:
        // "red / l" finds a variant with the values Red and L.
        const QStringList& values = v->optionValues();
        if (!values.isEmpty() && values.join(QStringLiteral(" / ")).contains(query, Qt::CaseInsensitive)) return true;
    }
    return false;
}

namespace {
// Between two texts of one product: no typed query holds it, so no match runs from one into the next.
constexpr QChar kSeparator = QChar(0x1F);
} // namespace

// The kept texts hold for one store at one pair of generation counts; a change to either count
// drops them all, not just those of the changed product. The keys are plain pointers, so an entry
// must not outlive its generation. The returned reference survives later insertions, because
// unordered_map does not move its elements, but not the next clear.
const ProductSearchTexts::Texts& ProductSearchTexts::of(const Product& product) {
    const Store* store = product.store();
    const quint64 products = store->generation(Entity::Product), variants = store->generation(Entity::ProductVariant);
    if (store != store_ || products != products_ || variants != variants_) {
        texts_.clear();
        store_ = store;
        products_ = products;
        variants_ = variants;
    }
    auto [it, fresh] = texts_.try_emplace(&product);
    if (fresh) {
        // For a product "Tea" with the SKU "T-1" and the values Red and L, this builds the three
        // texts Tea, T-1 and Red / L with separators between them. Without the separators the
        // query "eat" would match across the end of the name and the start of the SKU.
        QString all = product.name();
        for (const ProductVariant* v : product.variants()) {
            all += kSeparator + v->sku();
            if (!v->optionValues().isEmpty()) all += kSeparator + v->optionValues().join(QStringLiteral(" / "));
            it->second.barcodes += v->barcode() + kSeparator;
        }
        it->second.folded = all.toCaseFolded();
    }
    return it->second;
}

bool ProductSearchTexts::matches(const Product& product, const QString& query, const QString& foldedQuery) {
    if (query.isEmpty()) return true;
    // The joined texts contain the separator where the product's own strings do not, so a query
    // holding it is compared field by field instead.
    if (query.contains(kSeparator)) return matchesSearch(&product, query);
    const Texts& t = of(product);
    // Comparing without case is comparing the case-folded texts.
    return t.folded.contains(foldedQuery) || t.barcodes.contains(query);
}

// The filter and query are captured by value, so the test can outlive the arguments. The texts
// pointer is captured as it is and must stay valid for as long as the test is used. The cheap id
// and status tests come first, so texts are built only for products that pass them.
std::function<bool(const Product&)> productFilter(const ProductListFilter& filter, ProductSearchTexts* texts) {
    const QString query = filter.search.trimmed().toLower();
    return [filter, query, folded = query.toCaseFolded(), texts](const Product& p) {
        if (!passesShowFilter(&p, filter.show) || !passesLookup(p.category(), filter.categoryID) ||
            !passesLookup(p.supplier(), filter.supplierID) || !passesLookup(p.location(), filter.locationID))
            return false;
        return texts ? texts->matches(p, query, folded) : matchesSearch(&p, query);
    };
}

// Works without kept texts, so each call reads the strings again. The pointers are dereferenced
// and must not be null.
std::vector<Product*> filterProducts(const std::vector<Product*>& products, const ProductListFilter& filter) {
    const auto passes = productFilter(filter);
    std::vector<Product*> out;
    out.reserve(products.size());
    for (Product* p : products)
        if (passes(*p)) out.push_back(p);
    return out;
}

// An empty list gives 0. Three pieces at 2.50 and ten at 0.40 give 7.50 + 4.00 = 11.50.
double stockValueAtCost(const std::vector<Product*>& products) {
    double total = 0;
    for (const Product* p : products) total += p->quantityOnHand() * p->costPrice();
    return total;
}

// ---- model -------------------------------------------------------------------------------------

ProductListModel::ProductListModel(QObject* parent)
    : LiveTableModel<Product>(
          [] {
              using P = Product;
              const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
              // Sized by the enum and filled by index, so a new Column value needs an entry here
              // as well as in both width tables below.
              std::vector<TableColumn<P>> c(columnCount_);
              c[nameColumn] = {QStringLiteral("Name"), [](const P& p) { return p.name(); }};
              c[nameColumn].toolTip = [](const P& p) {
                  return p.optionNames().isEmpty() ? QString() : QStringLiteral("Has variants");
              };
              c[skuColumn] = {QStringLiteral("SKU"), [](const P& p) { return p.skuSummary(); }};
              c[skuColumn].foreground = [](const P& p) {
                  return p.optionNames().isEmpty() ? QColor() : Style::secondaryText(nullptr);
              };
              c[onHandColumn] = {QStringLiteral("On Hand"), [](const P& p) { return Quantity::format(p.quantityOnHand()); },
                                 right};
              // Sorting uses the number, because as formatted text "10" would come before "9".
              c[onHandColumn].sortKey = [](const P& p) { return QVariant(p.quantityOnHand()); };
              c[retailColumn] = {QStringLiteral("Retail"), [](const P& p) { return Currency::format(p.retailPrice()); },
                                 right};
              c[retailColumn].sortKey = [](const P& p) { return QVariant(p.retailPrice()); };
              c[statusColumn] = {QStringLiteral("Status"),
                                 [](const P& p) { return p.isArchived() ? QString() : title(p.stockStatus()); }};
              c[categoryColumn] = {QStringLiteral("Category"),
                                   [](const P& p) { return p.category() ? p.category()->name() : kDash; }};
              c[locationColumn] = {QStringLiteral("Location"),
                                   [](const P& p) { return p.location() ? p.location()->name() : kDash; }};
              // The painter's roles, answered in every column.
              auto roles = [](const P& p, int role) -> QVariant {
                  switch (role) {
                  case BadgesRole: {
                      QStringList badges;
                      if (p.isSample()) badges << QStringLiteral("Sample");
                      if (p.isArchived()) badges << QStringLiteral("Archived");
                      return badges;
                  }
                  case HasVariantsRole: return !p.optionNames().isEmpty();
                  // An archived product gives an invalid variant, which the delegate reads as
                  // "draw no capsule"; the status text above is empty for the same products.
                  case StockStatusRole: return p.isArchived() ? QVariant() : QVariant(int(p.stockStatus()));
                  case ProductIDRole: return p.id();
                  default: return {};
                  }
              };
              for (auto& column : c) column.data = roles;
              return c;
          }(),
          parent) {}

int ProductListModel::minimumWidth(int column) {
    // In the order of the Column enum, one entry per column. The screen also holds a dragged
    // column to these values.
    static const int widths[] = {180, 70, 55, 70, 80, 70, 60};
    return column >= 0 && column < columnCount_ ? widths[column] : 60;
}

int ProductListModel::idealWidth(int column) {
    // Together these ask for 755, against 585 for the minimums; a table between the two cannot
    // give every column its ideal width.
    static const int widths[] = {240, 95, 65, 80, 90, 100, 85};
    return column >= 0 && column < columnCount_ ? widths[column] : 80;
}

// ---- painting ----------------------------------------------------------------------------------

namespace {

struct Capsule {
    QString text;
    QColor textColor;
    QColor fill;
};

// Recognises the badge by the very text BadgesRole puts in the list, so the two places must change
// together. Any other badge is drawn grey.
Capsule capsuleFor(const QString& badge, const QWidget* widget) {
    if (badge == QLatin1String("Sample")) {
        const QColor c = Style::color(Style::Color::purple);
        return {badge, c, Style::withAlpha(c, 0.14)};
    }
    return {badge, Style::secondaryText(widget), Style::withAlpha(Style::color(Style::Color::gray), 0.18)};
}

// Every status other than out and low is drawn green.
Capsule stockCapsule(StockStatus status) {
    const Style::Color color = status == StockStatus::out   ? Style::Color::red
                               : status == StockStatus::low ? Style::Color::orange
                                                            : Style::Color::green;
    const QColor c = Style::color(color);
    return {title(status), c, Style::withAlpha(c, 0.15)};
}

// Draws a capsule with its left edge at x, centred on the rect's middle; returns its width.
int drawCapsule(QPainter* p, const Capsule& capsule, int x, const QRect& rect) {
    const QFont font = Style::font(Style::TextStyle::caption2, QFont::DemiBold);
    const QFontMetrics fm(font);
    // Six pixels of padding on each side of the text. A text 38 wide and 14 high gives a capsule
    // of 50 by 18.
    const int w = fm.horizontalAdvance(capsule.text) + 12;
    const int h = fm.height() + 4;
    // Moved in by half a pixel and made one smaller, so the antialiased edge stays inside the
    // reported width: for w = 50 the shape runs from x + 0.5 to x + 49.5.
    const QRectF r(x + 0.5, rect.center().y() - h / 2.0 + 0.5, w - 1, h - 1);
    QPainterPath path;
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p->fillPath(path, capsule.fill);
    // The pen and font stay changed afterwards; paint() undoes that with its save and restore.
    p->setPen(capsule.textColor);
    p->setFont(font);
    p->drawText(r, Qt::AlignCenter, capsule.text);
    return w;
}

} // namespace

void ProductCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int column = index.column();
    if (column != ProductListModel::nameColumn && column != ProductListModel::statusColumn) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The background and selection first, without the text.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    painter->save();
    const QRect r = option.rect.adjusted(4, 0, -4, 0);
    if (column == ProductListModel::statusColumn) {
        const QVariant status = index.data(ProductListModel::StockStatusRole);
        if (status.isValid()) drawCapsule(painter, stockCapsule(StockStatus(status.toInt())), r.left(), r);
        painter->restore();
        return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    const QColor textColor = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    painter->setFont(option.font);
    painter->setPen(textColor);
    const QString name = index.data(Qt::DisplayRole).toString();
    const QFontMetrics fm(option.font);
    int x = r.left();
    const int room = r.width();
    // Sixty pixels are held back for the mark and the badges, but the name keeps at least 20. A
    // column 240 wide leaves 232 after the insets, so the name is cut at 172.
    const QString shown = fm.elidedText(name, Qt::ElideRight, std::max(20, room - 60));
    painter->drawText(QRect(x, r.top(), room, r.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      shown);
    x += fm.horizontalAdvance(shown) + 6;
    if (index.data(ProductListModel::HasVariantsRole).toBool()) {
        painter->setPen(selected ? textColor : Style::secondaryText(widget));
        painter->drawText(QRect(x, r.top(), r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          kVariantsMark);
        x += fm.horizontalAdvance(kVariantsMark) + 6;
    }
    for (const QString& badge : index.data(ProductListModel::BadgesRole).toStringList()) {
        // A badge that would start at or past the right edge is left out, along with those after
        // it.
        if (x >= r.right()) break;
        x += drawCapsule(painter, capsuleFor(badge, widget), x, r) + 6;
    }
    painter->restore();
}

QSize ProductCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    const QFontMetrics fm(Style::font(Style::TextStyle::caption2, QFont::DemiBold));
    // A capsule is the font height plus 4, so plus 10 leaves three pixels free above and below it.
    s.setHeight(std::max(s.height(), fm.height() + 10));
    return s;
}

} // namespace vl
