#pragma once
// The products section: the list pane (search, Show filter, lookup filters, the table, the summary) and,
// while a product is open, its editor beside it. The screen owns the open draft and its unchanged copy,
// saves pending changes when the user moves to another product, and does every save, archive, restore
// and delete through the catalogue service, reporting the outcome in its banner.
#include "app/AppContext.h"
#include "views/products/ProductEditor.h"
#include "views/products/ProductListModel.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTableView;

namespace vl {

class BannerView;
class EmptyStateView;
class Product;
template <class T> class LiveQuery;
class Category;
class Supplier;
class StorageLocation;

class ProductsView : public QWidget {
    Q_OBJECT
public:
    explicit ProductsView(const AppContext& context, QWidget* parent = nullptr);
    ~ProductsView() override;

    // The screen's state, for the main window and tests.
    const std::optional<ProductDraft>& editing() const { return editing_; }
    const std::optional<ProductDraft>& original() const { return original_; }
    std::optional<QUuid> selection() const { return selection_; }
    const ProductListFilter& listFilter() const { return filter_; }
    std::vector<Product*> filtered() const { return model_->records(); }
    ProductEditor* editor() const { return editor_; }
    BannerView* bannerView() const { return banner_; }
    ProductListModel* model() const { return model_; }
    QTableView* table() const { return table_; }
    // True when the open draft differs from the draft as it was opened.
    bool isChanged() const;

    // The operations of the screen.
    void open(std::optional<QUuid> id);
    void startNew();
    // Saves a changed, existing product; true unless the save was tried and failed.
    bool commitPending();
    void save();
    void cancel();
    void archive(bool archive);
    void deleteProduct();
    void takeRequests();
    // The user closed the inspector: pending changes are saved first.
    void closeInspector();
    // Copies the saved stock figures and cost into the open draft and its unchanged copy alike.
    void refreshStockFields();

    void setSearch(const QString& text);
    void setShowFilter(ProductFilter filter);
    void setCategoryFilter(std::optional<QUuid> id);
    void setSupplierFilter(std::optional<QUuid> id);
    void setLocationFilter(std::optional<QUuid> id);

signals:
    // The Import and Export buttons (the flows behind them live with the CSV screens).
    void importRequested();
    void exportRequested();
    // The editor asks for the stock change sheet; call refreshStockFields() once a change is recorded.
    void stockSheetRequested(const vl::StockSheetRequest& request);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeQueries();
    QWidget* buildListPane();
    void buildToolbar(QWidget* pane);
    QWidget* buildListArea(QWidget* pane);
    QWidget* buildSummaryRow(QWidget* pane);
    void buildInspector();
    void connectChanges();
    void refresh();
    void showRows();
    void refreshPickers();
    void refreshPermissions();
    void refreshSummary();
    void showSelection();
    void setEditing(std::optional<ProductDraft> draft);
    void replaceEditor();
    void userSelected();
    // Saves a pending change as the screen goes away; a failure is told in an alert, after the next
    // screen is up when `whenShown` is set (the section changed), at once when the screen is destroyed.
    void leave(bool whenShown = false);
    void placeFileButtons();
    Product* productWithID(const std::optional<QUuid>& id) const;
    void setBanner(const QString& text, bool isError);
    void pushErrorText();

    AppContext context_;
    std::unique_ptr<LiveQuery<Product>> products_;
    std::unique_ptr<LiveQuery<Category>> categories_;
    std::unique_ptr<LiveQuery<Supplier>> suppliers_;
    std::unique_ptr<LiveQuery<StorageLocation>> locations_;

    ProductListFilter filter_;
    std::optional<QUuid> selection_;
    std::optional<ProductDraft> editing_;
    std::optional<ProductDraft> original_;
    bool showingSelection_ = false;
    bool left_ = false;

    QSplitter* splitter_ = nullptr;
    QLineEdit* search_ = nullptr;
    QComboBox* show_ = nullptr;
    QPushButton* newProduct_ = nullptr;
    QComboBox* categoryPicker_ = nullptr;
    QComboBox* supplierPicker_ = nullptr;
    QComboBox* locationPicker_ = nullptr;
    QWidget* filterRow_ = nullptr;
    QWidget* pickers_ = nullptr;
    QWidget* fileButtons_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* export_ = nullptr;
    BannerView* banner_ = nullptr;
    QStackedWidget* listArea_ = nullptr;
    EmptyStateView* noProducts_ = nullptr;
    EmptyStateView* noMatches_ = nullptr;
    QTableView* table_ = nullptr;
    ProductListModel* model_ = nullptr;
    // Shared with the filter each refresh hands the model: the searched texts, folded once per change.
    std::unique_ptr<ProductSearchTexts> searchTexts_ = std::make_unique<ProductSearchTexts>();
    std::optional<ProductListFilter> lastFilter_;   // the filter last handed to the model
    QLabel* summary_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* inspector_ = nullptr;
    QPointer<ProductEditor> editor_;
    QString editorIdentity_;
};

} // namespace vl
