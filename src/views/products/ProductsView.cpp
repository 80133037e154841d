/*
 * Runs the products screen: a filtered table and, while a draft is open, an editor beside it.
 * Filter changes end in refresh(), which gives the model a new test; the model's refreshed signal
 * leads to showRows for the empty states, the highlight and the summary. Picking a row sets
 * selection_ first and opens the product afterwards, through commitPending, so edits to the
 * product being left are saved before its draft is replaced. The difference between editing_ and
 * original_ is the unsaved work; setEditing sets both and replaceEditor brings the editor widget
 * in line. Errors go to the banner and from there into the editor.
 */
#include "views/products/ProductsView.h"

#include "app/ActionBus.h"
#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "components/BannerView.h"
#include "components/ColumnFit.h"
#include "components/EmptyStateView.h"
#include "components/Style.h"
#include "models/LiveQuery.h"
#include "models/Models.h"
#include "platform/Alerts.h"
#include "services/CatalogService.h"
#include "utilities/Formatting.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace vl {

namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// Covers the three lookup titles used here: Category is the irregular one, Supplier and Location
// just take an s.
QString pluralOf(const QString& title) {
    return title == QLatin1String("Category") ? QStringLiteral("Categories") : title + QLatin1Char('s');
}

// Fills a lookup picker: "All …", a divider when there are items, then the items by name; keeps the
// chosen id when it is still listed.
template <class T>
void fillLookup(QComboBox* picker, const QString& title, const std::vector<T*>& items, const std::optional<QUuid>& chosen) {
    // Clearing and filling moves the current index. Unblocked, that signal would overwrite the
    // chosen id in the filter and call refresh(), which fills the pickers again.
    const QSignalBlocker block(picker);
    // Filled again only when the list differs: a picker filled anew resizes, and the whole toolbar
    // is laid out and drawn again, at every keystroke of the search.
    const int offset = items.empty() ? 1 : 2;
    // Three items make five rows: the All entry, the divider and the items. With no items one row
    // is expected, so a picker that has just been created, with no rows at all, still gets its All
    // entry.
    bool same = picker->count() == int(items.size()) + offset;
    for (size_t i = 0; same && i < items.size(); ++i) {
        const int row = int(i) + offset;
        same = picker->itemData(row).toUuid() == items[i]->id() && picker->itemText(row) == items[i]->name();
    }
    if (same) {
        // An id that is not in the list is shown as row 0, the All entry.
        const int at = chosen ? picker->findData(*chosen) : -1;
        if (picker->currentIndex() != (at >= 0 ? at : 0)) picker->setCurrentIndex(at >= 0 ? at : 0);
        return;
    }
    picker->clear();
    picker->addItem(QStringLiteral("All ") + pluralOf(title));
    if (!items.empty()) picker->insertSeparator(1);
    for (const T* item : items) picker->addItem(item->name(), item->id());
    const int at = chosen ? picker->findData(*chosen) : -1;
    picker->setCurrentIndex(at >= 0 ? at : 0);
}

// A wrapped message centred in its column is given the height its text needs at the column's width.
void fitMessage(EmptyStateView* view) {
    auto* message = view->findChild<QLabel*>(QStringLiteral("emptyStateMessage"));
    if (!message) return;
    // A message 200 wide gets 208 and stays on one line; one 900 wide is held to 360 and wraps,
    // and the height below is then worked out for that width.
    const int width = std::min(360, message->fontMetrics().horizontalAdvance(message->text()) + 8);
    message->setMinimumWidth(width);
    message->setMinimumHeight(message->heightForWidth(width));
}

// The All entry carries no data, so it comes back as no id, as does a picker with nothing current.
std::optional<QUuid> chosenID(const QComboBox* picker) {
    const QVariant v = picker->currentData();
    return v.isValid() ? std::optional<QUuid>(v.toUuid()) : std::nullopt;
}

} // namespace

ProductsView::ProductsView(const AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("productsView"));
    setWindowTitle(QStringLiteral("Products"));
    // Comes first, because refresh() and showRows() read the results of these queries.
    makeQueries();

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("productsSplitter"));
    splitter_->setChildrenCollapsible(false);
    outer->addWidget(splitter_);
    QWidget* pane = buildListPane();
    buildInspector();
    // The list pane must stay at index 0, where replaceEditor looks up its minimum width.
    splitter_->addWidget(pane);
    splitter_->addWidget(inspector_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 1);   // a wider window widens both, so neither is cut

    // The handlers connected here use the pickers, the banner and the inspector, so all of them
    // have to exist by now.
    connectChanges();
    refreshPermissions();
    refresh();
    // The filter is set by now, so the first rows read are the ones shown; from here on the list
    // follows its query, and the screen follows the list.
    model_->setQuery(products_.get());
    connect(model_, &LiveTableModelBase::refreshed, this, &ProductsView::showRows);
    // Called once by hand, because the connection above is made after the model was given its
    // query.
    showRows();
}

void ProductsView::makeQueries() {
    Store& store = context_.store;
    // The filter is left empty on purpose: narrowing is the model's work, so these results stay
    // the full list. showRows needs that to tell "no products" from "no matches", and
    // refreshSummary for its total. The entity set names the other records whose values the rows
    // show or are filtered by.
    products_ = std::make_unique<LiveQuery<Product>>(
        store, Filter<Product>{}, std::vector<SortKey<Product>>{localized<Product>(Product::F::name)},
        EntitySet::of({Entity::ProductVariant, Entity::Category, Entity::StorageLocation, Entity::Supplier}));
    categories_ = std::make_unique<LiveQuery<Category>>(
        store, Filter<Category>{}, std::vector<SortKey<Category>>{localized<Category>(Category::F::name)});
    suppliers_ = std::make_unique<LiveQuery<Supplier>>(
        store, Filter<Supplier>{}, std::vector<SortKey<Supplier>>{localized<Supplier>(Supplier::F::name)});
    locations_ = std::make_unique<LiveQuery<StorageLocation>>(
        store, Filter<StorageLocation>{},
        std::vector<SortKey<StorageLocation>>{localized<StorageLocation>(StorageLocation::F::name)});
}

// The toolbar, the banner, the list (or its empty state) and the summary line, top to bottom.
QWidget* ProductsView::buildListPane() {
    auto* pane = new QWidget(splitter_);
    pane->setObjectName(QStringLiteral("productListPane"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildToolbar(pane);
    // buildToolbar returns nothing, so the toolbar is found by its object name, which must match
    // the one set there.
    column->addWidget(pane->findChild<QWidget*>(QStringLiteral("productsToolbar")));
    column->addWidget(divider(pane));

    banner_ = new BannerView(pane);
    banner_->setObjectName(QStringLiteral("banner"));
    column->addWidget(banner_);
    // The editor repeats the banner's error under its own header, and this keeps the two in step.
    connect(banner_, &BannerView::bannerChanged, this, &ProductsView::pushErrorText);

    column->addWidget(buildListArea(pane), 1);
    column->addWidget(divider(pane));
    column->addWidget(buildSummaryRow(pane));
    return pane;
}

QWidget* ProductsView::buildListArea(QWidget* pane) {
    listArea_ = new QStackedWidget(pane);
    listArea_->setObjectName(QStringLiteral("productListArea"));
    // The message is empty here because it depends on the user's permissions; showRows fills it
    // in.
    noProducts_ = new EmptyStateView(QStringLiteral("shippingbox"), QStringLiteral("No products yet"), QString(), listArea_);
    noProducts_->setObjectName(QStringLiteral("noProductsState"));
    noMatches_ = new EmptyStateView(QStringLiteral("line.3.horizontal.decrease.circle"),
                                    QStringLiteral("No matching products"),
                                    QStringLiteral("Change the search or filters to see more."), listArea_);
    noMatches_->setObjectName(QStringLiteral("noMatchesState"));

    table_ = new QTableView(listArea_);
    table_->setTabKeyNavigation(false);   // Tab moves on to the next control, as in any form
    table_->setObjectName(QStringLiteral("productTable"));
    model_ = new ProductListModel(this);
    model_->attachTo(table_);
    table_->setItemDelegate(new ProductCellDelegate(table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The rows keep the order of the query, by name, and the header cannot be clicked to change
    // it.
    table_->setSortingEnabled(false);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(false);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setContextMenuPolicy(Qt::NoContextMenu);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionsClickable(false);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->horizontalHeader()->setMinimumSectionSize(40);
    // Beside the editor the list is too narrow for every column: the location, the category, the
    // price and then the stock status make way, in that order, so that the name, the SKU and what is
    // on hand always show. The name takes what room is left over.
    using M = ProductListModel;
    std::vector<ColumnWidth> widths(M::columnCount_);
    // In the order of the Column enum. Zero marks a column that stays; among the others the lowest
    // number goes first, so location (1) is hidden before category (2), retail (3) and status (4).
    const int giveWay[M::columnCount_] = {0, 0, 0, 3, 4, 2, 1};
    for (int c = 0; c < M::columnCount_; ++c)
        widths[size_t(c)] = {M::minimumWidth(c), M::idealWidth(c), giveWay[c], c == M::nameColumn};
    keepColumnsFitted(table_, std::move(widths));
    // Columns can be made wider at will but never narrower than their minimum (a hidden one is 0 wide).
    connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int c, int, int size) {
        // Setting the width raises this signal again, but then size equals minimum and the handler
        // stops. A SKU column dragged to 50 goes back to 70; size 0 is let through, since that is
        // a hidden column.
        const int minimum = ProductListModel::minimumWidth(c);
        if (size > 0 && size < minimum) table_->setColumnWidth(c, minimum);
    });
    // Connected after attachTo, because a view gets a new selection model together with its model.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ProductsView::userSelected);
    listArea_->addWidget(noProducts_);
    listArea_->addWidget(noMatches_);
    listArea_->addWidget(table_);
    return listArea_;
}

QWidget* ProductsView::buildSummaryRow(QWidget* pane) {
    auto* summaryRow = new QWidget(pane);
    summaryRow->setObjectName(QStringLiteral("summaryRow"));
    auto* summaryLayout = new QHBoxLayout(summaryRow);
    summaryLayout->setContentsMargins(12, 6, 12, 6);
    summary_ = new QLabel(summaryRow);
    summary_->setObjectName(QStringLiteral("summaryLabel"));
    hint_ = new QLabel(QStringLiteral("Select a product to see and edit it."), summaryRow);
    hint_->setObjectName(QStringLiteral("selectHint"));
    for (QLabel* l : {summary_, hint_}) {
        l->setTextFormat(Qt::PlainText);
        l->setFont(Style::font(Style::TextStyle::caption));
        Style::setTextColor(l, Style::secondaryText(this));
    }
    summaryLayout->addWidget(summary_);
    summaryLayout->addStretch(1);
    summaryLayout->addWidget(hint_);
    return summaryRow;
}

void ProductsView::buildInspector() {
    inspector_ = new QWidget(splitter_);
    inspector_->setObjectName(QStringLiteral("productInspector"));
    inspector_->setMaximumWidth(800);
    // Escape closes the editor from anywhere on the screen, the list and its search as well as the form.
    auto* closeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    closeKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(closeKey, &QShortcut::activated, this, [this] {
        // Cancelling drops the edits without saving them. With no editor open the key does
        // nothing.
        if (editor_) cancel();
    });
    // The editor's Ctrl+S works wherever the focus is on the screen, so a save is never lost to a
    // focus that moved out of the form.
    auto* saveKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this);
    saveKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(saveKey, &QShortcut::activated, this, [this] {
        // Asks the editor rather than calling save() directly, so the field being typed in reaches
        // the draft first.
        if (editor_) editor_->requestSave();
    });
    auto* inspectorLayout = new QVBoxLayout(inspector_);
    inspectorLayout->setContentsMargins(0, 0, 0, 0);
    // Stays hidden until replaceEditor has an editor to put in it.
    inspector_->hide();
}

void ProductsView::connectChanges() {
    // The list follows its query by itself; the store's changes, once per turn of the event loop, bring
    // the open draft's stock figures and the pickers up to date.
    connect(&context_.store, &Store::changed, this, [this] {
        refreshStockFields();
        refreshPickers();
    });
    connect(&context_.session, &SessionStore::permissionsChanged, this, [this] {
        refreshPermissions();
        // The editor is built again when the right to edit has changed. It starts from editing_,
        // so changes already in the draft carry over.
        if (editing_) replaceEditor();
        refresh();
    });

    // Requests left on the bus. Queued, so that a request made by this screen's own reaction (or in the
    // same step as the switch to this section) is taken once, after the current change has finished.
    ActionBus& bus = context_.actions;
    connect(&bus, &ActionBus::newProductRequestChanged, this, [this] {
        // While the screen is hidden the request is left on the bus, and showEvent takes it later.
        // The visibility test comes first for that reason, as taking the request removes it.
        if (isVisible() && context_.actions.takeNewProductRequest()) startNew();
    }, Qt::QueuedConnection);
    connect(&bus, &ActionBus::productFilterRequestChanged, this, [this] { if (isVisible()) takeRequests(); },
            Qt::QueuedConnection);
    connect(&bus, &ActionBus::showProductIDChanged, this, [this] { if (isVisible()) takeRequests(); },
            Qt::QueuedConnection);
}

// Saves an open edit when the screen is destroyed without having been hidden. After a hide, left_
// is already set and this does nothing. The child widgets still exist at this point, so the banner
// can be used.
ProductsView::~ProductsView() { leave(); }

void ProductsView::buildToolbar(QWidget* pane) {
    auto* toolbar = new QWidget(pane);
    toolbar->setObjectName(QStringLiteral("productsToolbar"));
    auto* rows = new QVBoxLayout(toolbar);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(8);

    auto* first = new QHBoxLayout;
    search_ = new QLineEdit(toolbar);
    search_->setObjectName(QStringLiteral("productSearchField"));
    search_->setPlaceholderText(QStringLiteral("Search name, SKU, barcode"));
    search_->setAccessibleName(QStringLiteral("Search name, SKU, barcode"));
    search_->setClearButtonEnabled(true);
    // The whole prompt stays readable however narrow the list gets beside the editor.
    search_->setMinimumWidth(search_->fontMetrics().horizontalAdvance(search_->placeholderText()) + 16);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Kept as typed, spaces and capitals included; refresh() and productFilter trim and
        // lower-case it when they compare.
        filter_.search = text;
        refresh();
    });
    show_ = new QComboBox(toolbar);
    show_->setObjectName(QStringLiteral("showFilterPicker"));
    show_->setAccessibleName(QStringLiteral("Show"));
    show_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    show_->setToolTip(QStringLiteral("Active, Low Stock, Out of Stock, Archived or All"));
    // The enum value goes along as item data, and setShowFilter finds the row by it, so the order
    // of the entries does not matter elsewhere.
    for (ProductFilter f : allCases<ProductFilter>()) show_->addItem(title(f), int(f));
    connect(show_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) setShowFilter(ProductFilter(show_->itemData(index).toInt()));
    });
    newProduct_ = new QPushButton(Style::icon(QStringLiteral("plus")), QStringLiteral("New Product"), toolbar);
    newProduct_->setObjectName(QStringLiteral("newProductButton"));
    newProduct_->setToolTip(QStringLiteral("New Product (Ctrl+N)"));
    newProduct_->setDefault(true);
    Style::makeProminent(newProduct_, QStringLiteral("plus"));
    newProduct_->setAutoDefault(false);
    connect(newProduct_, &QPushButton::clicked, this, &ProductsView::startNew);
    first->addWidget(search_, 1);
    first->addWidget(show_);
    first->addWidget(newProduct_);
    rows->addLayout(first);

    filterRow_ = new QWidget(toolbar);
    filterRow_->setObjectName(QStringLiteral("filterRow"));
    auto* filterLines = new QVBoxLayout(filterRow_);
    filterLines->setContentsMargins(0, 0, 0, 0);
    filterLines->setSpacing(8);
    auto* line1 = new QHBoxLayout;
    line1->setSpacing(8);
    auto* line2 = new QHBoxLayout;
    line2->setSpacing(8);
    filterLines->addLayout(line1);
    filterLines->addLayout(line2);

    pickers_ = new QWidget(filterRow_);
    auto* pickerLayout = new QHBoxLayout(pickers_);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(8);
    // The member pointer says which id of filter_ the picker writes, so one handler serves all
    // three pickers. The signal comes from the user's choice alone, since fillLookup changes the
    // pickers with signals blocked.
    auto makePicker = [&](const QString& title, const char* name, std::optional<QUuid> ProductListFilter::*field) {
        auto* picker = new QComboBox(pickers_);
        picker->setObjectName(QString::fromLatin1(name));
        picker->setAccessibleName(title);
        picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        picker->setToolTip(QStringLiteral("Show one ") + title.toLower());
        connect(picker, &QComboBox::currentIndexChanged, this, [this, picker, field] {
            filter_.*field = chosenID(picker);
            refresh();
        });
        pickerLayout->addWidget(picker);
        return picker;
    };
    categoryPicker_ = makePicker(QStringLiteral("Category"), "categoryFilter", &ProductListFilter::categoryID);
    supplierPicker_ = makePicker(QStringLiteral("Supplier"), "supplierFilter", &ProductListFilter::supplierID);
    locationPicker_ = makePicker(QStringLiteral("Location"), "locationFilter", &ProductListFilter::locationID);

    fileButtons_ = new QWidget(filterRow_);
    fileButtons_->setObjectName(QStringLiteral("fileButtons"));
    auto* fileLayout = new QHBoxLayout(fileButtons_);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    import_ = new QPushButton(Style::icon(QStringLiteral("square.and.arrow.down")), QStringLiteral("Import"), fileButtons_);
    import_->setObjectName(QStringLiteral("importButton"));
    import_->setToolTip(QStringLiteral("Import products from a CSV file \u2014 Excel opens and saves CSV (Ctrl+Shift+I)"));
    export_ = new QPushButton(Style::icon(QStringLiteral("square.and.arrow.up")), QStringLiteral("Export"), fileButtons_);
    export_->setObjectName(QStringLiteral("exportButton"));
    export_->setToolTip(QStringLiteral("Export all products to a CSV file for Excel (Ctrl+Shift+E)"));
    for (QPushButton* b : {import_, export_}) {
        b->setAutoDefault(false);
        fileLayout->addWidget(b);
    }
    connect(import_, &QPushButton::clicked, this, [this] {
        // Checked again at the click, although refreshPermissions already hides the button from
        // those without the right.
        if (context_.session.can(Permission::importExportProducts)) emit importRequested();
    });
    connect(export_, &QPushButton::clicked, this, [this] {
        if (context_.session.can(Permission::importExportProducts)) emit exportRequested();
    });
    // The file buttons are not placed here: placeFileButtons adds them to one of the two lines.
    // Both lines have a stretch before the place where they go, which keeps them at the right
    // edge.
    line1->addWidget(pickers_);
    line1->addStretch(1);
    line2->addStretch(1);
    // Lets eventFilter see the row's resizes, which decide whether the file buttons still fit
    // beside the pickers.
    filterRow_->installEventFilter(this);
    rows->addWidget(filterRow_);
}

// ---- state -------------------------------------------------------------------------------------

bool ProductsView::isChanged() const { return editing_ && original_ && *editing_ != *original_; }

Product* ProductsView::productWithID(const std::optional<QUuid>& id) const {
    if (!id) return nullptr;
    Product* p = context_.store.byId<Product>(*id);
    // A record that the store still returns but that is no longer live counts as gone, so callers
    // need to test only for nullptr.
    return p && p->isLive() ? p : nullptr;
}

void ProductsView::setSearch(const QString& text) {
    if (search_->text() != text) search_->setText(text);   // textChanged refreshes
}

void ProductsView::setShowFilter(ProductFilter f) {
    const int at = show_->findData(int(f));
    if (show_->currentIndex() != at) {
        // The user's own choice arrives here through the same signal that setCurrentIndex raises,
        // so a change made in code is blocked to keep this from running twice.
        const QSignalBlocker block(show_);
        show_->setCurrentIndex(at);
    }
    // Comes after the picker has been set, so the picker shows the right entry even when the
    // filter itself is unchanged.
    if (filter_.show == f) return;
    filter_.show = f;
    refresh();
}

void ProductsView::setCategoryFilter(std::optional<QUuid> id) {
    // Set before refreshPickers, which moves each picker to whatever id filter_ holds.
    filter_.categoryID = id;
    refreshPickers();
    refresh();
}
void ProductsView::setSupplierFilter(std::optional<QUuid> id) {
    filter_.supplierID = id;
    refreshPickers();
    refresh();
}
void ProductsView::setLocationFilter(std::optional<QUuid> id) {
    filter_.locationID = id;
    refreshPickers();
    refresh();
}

// ---- drawing -----------------------------------------------------------------------------------

void ProductsView::refresh() {
    refreshPickers();
    // A letter typed onto the search only narrows it: while no product has changed, the model tests
    // only the products it lists.
    const QString search = filter_.search.trimmed().toLower();
    const ProductListFilter* last = lastFilter_ ? &*lastFilter_ : nullptr;
    // Going from "mu" to "mug" narrows, because whatever contains "mug" contains "mu". Going back
    // to "mu" does not, nor does any change of Show or of a lookup, and then all products are
    // tested again. The first call has no earlier filter and also tests them all.
    const bool narrows = last && last->show == filter_.show && last->categoryID == filter_.categoryID &&
                         last->supplierID == filter_.supplierID && last->locationID == filter_.locationID &&
                         search.contains(last->search.trimmed().toLower());
    // Written after the comparison: last points into lastFilter_, so storing earlier would compare
    // the new filter with itself and make every change look like a narrowing.
    lastFilter_ = filter_;
    model_->setFilter(productFilter(filter_, searchTexts_.get()), narrows);   // the model's refreshed() shows the rows
}

void ProductsView::showRows() {
    // Looks at the unfiltered query, so a filter that hides everything leads to the no matches
    // state below and not to the invitation to add a first product.
    const bool none = products_->results().empty();
    if (none) {
        noProducts_->setContent(QStringLiteral("shippingbox"), QStringLiteral("No products yet"),
                                context_.session.can(Permission::editProducts)
                                    ? QStringLiteral("Add your first product with New Product, or bring a whole list "
                                                     "in with Import (a CSV file from Excel).")
                                    : QStringLiteral("Products appear here once a manager adds them."));
        // Comes after setContent, as it measures the text the label holds.
        fitMessage(noProducts_);
        listArea_->setCurrentWidget(noProducts_);
    } else if (model_->rowCount() == 0) {
        fitMessage(noMatches_);
        listArea_->setCurrentWidget(noMatches_);
    } else {
        listArea_->setCurrentWidget(table_);
    }
    // The rows may have moved or gone, so the highlight is put back by product id each time.
    showSelection();
    refreshSummary();
}

void ProductsView::refreshPickers() {
    fillLookup(categoryPicker_, QStringLiteral("Category"), categories_->results(), filter_.categoryID);
    fillLookup(supplierPicker_, QStringLiteral("Supplier"), suppliers_->results(), filter_.supplierID);
    fillLookup(locationPicker_, QStringLiteral("Location"), locations_->results(), filter_.locationID);
}

void ProductsView::refreshPermissions() {
    newProduct_->setVisible(context_.session.can(Permission::editProducts));
    fileButtons_->setVisible(context_.session.can(Permission::importExportProducts));
    // Comes after the visibility is set, because the placing depends on whether the buttons are
    // hidden.
    placeFileButtons();
}

void ProductsView::placeFileButtons() {
    // The file buttons sit beside the pickers while the row is wide enough, else on a line of their own at
    // the right edge.
    auto* lines = static_cast<QVBoxLayout*>(filterRow_->layout());
    auto* line1 = static_cast<QHBoxLayout*>(lines->itemAt(0)->layout());
    auto* line2 = static_cast<QHBoxLayout*>(lines->itemAt(1)->layout());
    // isHidden reports the buttons' own state. isVisible would be false for as long as the screen
    // itself is not shown, as it is during construction.
    const bool visible = !fileButtons_->isHidden();
    // With pickers 420 wide and buttons 180 wide, 608 is needed: a row of 608 holds both, while in
    // a row of 600 the buttons go to the second line.
    const int needed = pickers_->sizeHint().width() + 8 + fileButtons_->sizeHint().width();
    const bool oneLine = !visible || needed <= filterRow_->width();
    QHBoxLayout* target = oneLine ? line1 : line2;
    // Nothing is touched when the buttons are already on the right line, so most resizes cause no
    // new layout. Otherwise they are taken from both lines, as removing a widget from a layout
    // that does not hold it has no effect.
    if (target->indexOf(fileButtons_) < 0) {
        line1->removeWidget(fileButtons_);
        line2->removeWidget(fileButtons_);
        target->addWidget(fileButtons_);
    }
}

bool ProductsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == filterRow_ && event->type() == QEvent::Resize) placeFileButtons();
    // The event is passed on, so the row still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void ProductsView::refreshSummary() {
    const std::vector<Product*> listed = model_->records();
    // The first number and the stock value cover the listed products; the second number counts all
    // products, whatever the filters.
    summary_->setText(QString::number(listed.size()) + QStringLiteral(" of ") +
                      QString::number(products_->results().size()) + QStringLiteral(" products \u00B7 stock value ") +
                      Currency::format(stockValueAtCost(listed)) + QStringLiteral(" at cost"));
    // The hint is for a user who has something to pick and nothing open, so it goes away with an
    // empty list as well as with an open draft.
    hint_->setVisible(!editing_ && !listed.empty());
}

void ProductsView::showSelection() {
    // Puts the table's highlight on the selected product without treating it as the user's choice.
    showingSelection_ = true;
    // A selected product that the filters hide also gives -1. The highlight is then cleared, but
    // selection_ and the open editor stay as they are.
    const int row = selection_ ? model_->rowOfId(*selection_) : -1;
    QItemSelectionModel* sm = table_->selectionModel();
    if (row < 0) {
        sm->clearSelection();
    } else {
        const QModelIndex at = model_->index(row, 0);
        if (!sm->isRowSelected(row, {}))
            sm->select(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Moves the keyboard position to the row so that the arrow keys go on from there; NoUpdate
        // leaves the selection alone.
        sm->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
    }
    // The flag must come down at the end of every call, or userSelected would ignore all later
    // clicks; hence no early return in this method.
    showingSelection_ = false;
}

void ProductsView::userSelected() {
    // Rows moving under the selection while the list is read again are not the user's choice.
    if (showingSelection_ || model_->isRefreshing()) return;
    const Product* p = model_->selectedRecord();
    const std::optional<QUuid> id = p ? std::optional<QUuid>(p->id()) : std::nullopt;
    // Choosing the row that is already selected opens nothing again.
    if (id == selection_) return;
    // Recorded at once, so that the queued call can tell whether it is still wanted: when rows A
    // and B are picked before the queue runs, the call for A finds B selected and does nothing.
    selection_ = id;
    // Opened after the click has been handled, so a save it starts never runs inside the view's own
    // selection handling.
    QMetaObject::invokeMethod(this, [this, id] { if (selection_ == id) open(id); }, Qt::QueuedConnection);
}

void ProductsView::setBanner(const QString& text, bool isError) {
    banner_->setBanner(isError ? Banner::failure(text) : Banner::success(text));
}

void ProductsView::pushErrorText() {
    if (!editor_) return;
    const auto& b = banner_->banner();
    // A success message, or no banner at all, takes the editor's error line away.
    editor_->setErrorText(b && b->isError ? std::optional<QString>(b->text) : std::nullopt);
}

// ---- the editor --------------------------------------------------------------------------------

void ProductsView::setEditing(std::optional<ProductDraft> draft) {
    // Both drafts start out equal, so nothing counts as changed until the editor reports an edit.
    // The argument is copied first and moved second; the other way round, editing_ would take what
    // was left after the move.
    editing_ = draft;
    original_ = std::move(draft);
    replaceEditor();
    refreshSummary();
}

void ProductsView::replaceEditor() {
    // Empty for no draft, the product's id for a saved one, and "new" for any new one. Two new
    // drafts therefore share an identity, which startNew has to take into account.
    const QString identity = !editing_ ? QString()
                             : editing_->productID ? editing_->productID->toString(QUuid::WithoutBraces)
                                                   : QStringLiteral("new");
    const bool canEdit = context_.session.can(Permission::editProducts);
    // The same product with the same rights keeps its widget and just takes the new values, so the
    // focus and the typing survive. Anything else needs a new editor.
    if (editor_ && identity == editorIdentity_ && editor_->canEdit() == canEdit) {
        if (editing_) editor_->setDraft(*editing_);
        return;
    }
    if (editor_) {
        editor_->hide();
        editor_->deleteLater();   // it may be the sender of the action that closes it
        editor_ = nullptr;
    }
    editorIdentity_ = identity;
    if (!editing_) {
        inspector_->hide();
        return;
    }
    editor_ = new ProductEditor(context_, *editing_, canEdit, inspector_);
    inspector_->layout()->addWidget(editor_);
    connect(editor_, &ProductEditor::draftEdited, this, [this] {
        // editing_ follows each edit while original_ stays as it was opened, which is how the
        // unsaved work is found. The draft is read from the current editor, and the test covers
        // the time when there is none.
        if (editor_ && editing_) editing_ = editor_->draft();
    });
    connect(editor_, &ProductEditor::saveRequested, this, &ProductsView::save);
    connect(editor_, &ProductEditor::cancelRequested, this, &ProductsView::cancel);
    connect(editor_, &ProductEditor::archiveRequested, this, &ProductsView::archive);
    connect(editor_, &ProductEditor::deleteRequested, this, &ProductsView::deleteProduct);
    connect(editor_, &ProductEditor::stockSheetRequested, this, &ProductsView::stockSheetRequested);
    // The banner may already hold an error from before this editor existed, and its change signal
    // will not come again for that.
    pushErrorText();
    // The sizes are set only when the inspector appears, so a width the user has dragged stays
    // while going from one product to the next.
    if (inspector_->isHidden()) {
        inspector_->show();
        // The editor takes the width its whole form wants while the list keeps its own minimum.
        const int total = splitter_->width();
        const int listMinimum = splitter_->widget(0)->minimumSizeHint().width();
        // With 1400 in all, a list minimum of 500 and an ideal of 760, the editor gets 760. With
        // 1100 in all it gets 600, so the list keeps its 500. The editor's own minimum wins when
        // even that is too little.
        const int editor = std::max(std::min(editor_->idealWidth(), total - listMinimum), editor_->minimumWidth());
        splitter_->setSizes({total - editor, editor});
    }
}

void ProductsView::open(std::optional<QUuid> id) {
    // Also true for a new draft when no product is selected, since both ids are absent: clearing
    // the selection leaves a new draft open.
    if (editing_ && editing_->productID == id) return;
    if (!commitPending()) {
        // The draft stays open with its error, so nothing typed is lost.
        selection_ = editing_ ? editing_->productID : std::nullopt;
        // The user's click has already moved the highlight, so it is put back on the product whose
        // changes could not be saved.
        showSelection();
        return;
    }
    if (Product* p = productWithID(id)) {
        // Read from the store after commitPending, so the new draft starts from saved values.
        setEditing(context_.environment.catalog().draft(p));
        return;
    }
    // Reached when the wanted product no longer exists: a new draft stays open, while the editor
    // of a saved product is closed below.
    if (editing_ && editing_->isNew()) return;
    setEditing(std::nullopt);
}

bool ProductsView::commitPending() {
    // True means the caller may go on. That covers nothing open, nothing changed, and a new draft,
    // which is added by save() alone and not by moving away from it.
    if (!editing_ || !original_ || !isChanged() || editing_->isNew()) return true;
    if (!context_.session.can(Permission::editProducts)) return true;
    try {
        context_.environment.catalog().save(*editing_, context_.session.currentUser());
        setBanner(QStringLiteral("Saved your changes to ") + editing_->name.trimmed() + QLatin1Char('.'), false);
        // Without an original nothing counts as changed, so the same edits are not saved and
        // reported a second time before setEditing sets a new pair.
        original_.reset();
        return true;
    } catch (const AppError& error) {
        // Uses the name the product was opened with, since the typed one may be empty or the very
        // reason for the failure.
        setBanner(QStringLiteral("Changes to ") + original_->name + QStringLiteral(" weren't saved: ") + error.message(),
                  true);
        return false;
    }
}

void ProductsView::startNew() {
    if (!context_.session.can(Permission::editProducts)) return;
    // When the open product cannot be saved, its draft and the error stay and no new product is
    // started.
    if (!commitPending()) return;
    selection_.reset();
    showSelection();
    ProductDraft draft;
    // Without a settings record the draft keeps the tax group it was created with.
    if (const auto* settings = context_.store.first<AppSettings>()) draft.taxGroupID = settings->defaultTaxGroupID();
    // The new product starts with the lookups the list is filtered by, so unless they are changed,
    // it passes those filters once saved.
    draft.categoryID = filter_.categoryID;
    draft.supplierID = filter_.supplierID;
    draft.locationID = filter_.locationID;
    editing_.reset();   // a new draft already open is replaced by a fresh editor
    // Takes the old editor away now. Going straight to setEditing, an open new draft and this one
    // would both be "new", and the old widget would be kept.
    replaceEditor();
    setEditing(draft);
    // A name typed at once, after Ctrl+N or the button, goes into the new product.
    if (editor_) editor_->focusName();
}

void ProductsView::save() {
    if (!editing_) return;
    if (!context_.session.can(Permission::editProducts)) return;
    // Must come before editing_ is read: ending the typing makes the editor report the edit, and
    // the handler copies its draft into editing_.
    if (editor_) editor_->endTextEditing();
    // Read now, because setEditing clears editing_ before the method ends.
    const bool wasNew = editing_->isNew();
    try {
        Product* saved = context_.environment.catalog().save(*editing_, context_.session.currentUser());
        setBanner((wasNew ? QStringLiteral("Added ") : QStringLiteral("Saved ")) + saved->name() + QLatin1Char('.'),
                  false);
        // A successful save closes the editor and clears the highlight. On failure none of this
        // runs, and the draft stays open with the error shown.
        selection_.reset();
        setEditing(std::nullopt);
        showSelection();
    } catch (const AppError& error) {
        setBanner(error.message(), true);
    }
}

void ProductsView::cancel() {
    // Only an error is cleared. archive() and deleteProduct() set their success message just
    // before calling this, and it has to stay readable.
    if (const auto& b = banner_->banner(); b && b->isError) banner_->clear();
    selection_.reset();
    setEditing(std::nullopt);
    showSelection();
}

void ProductsView::archive(bool archiving) {
    if (!editing_ || !editing_->productID) return;
    // Looked up again by id, since the product may have gone while its editor was open; in that
    // case nothing happens.
    Product* p = productWithID(editing_->productID);
    if (!p) return;
    if (!context_.session.can(Permission::editProducts)) return;
    try {
        context_.environment.catalog().setArchived(p, archiving, context_.session.currentUser());
        setBanner(archiving ? QStringLiteral("Archived ") + p->name() + QStringLiteral(". Find it under Show: Archived.")
                            : QStringLiteral("Restored ") + p->name() + QLatin1Char('.'),
                  false);
        // Closes the editor without saving the draft. The archiving itself was done on the stored
        // product.
        cancel();
    } catch (const AppError& error) {
        setBanner(error.message(), true);
    }
}

void ProductsView::deleteProduct() {
    if (!editing_ || !editing_->productID) return;
    Product* p = productWithID(editing_->productID);
    if (!p) return;
    if (!context_.session.can(Permission::editProducts)) return;
    // Copied before the deletion, because the message needs the name when the record may no longer
    // be readable.
    const QString name = p->name();
    try {
        context_.environment.catalog().deleteProduct(p, context_.session.currentUser());
        setBanner(QStringLiteral("Deleted ") + name + QLatin1Char('.'), false);
        cancel();
    } catch (const AppError& error) {
        setBanner(error.message(), true);
    }
}

void ProductsView::closeInspector() {
    // Saves first, unlike cancel(). When the save fails the inspector stays open with its error.
    if (!commitPending()) return;
    cancel();
}

void ProductsView::refreshStockFields() {
    if (!editing_ || !editing_->productID) return;
    Product* p = context_.store.byId<Product>(*editing_->productID);
    if (!p || !p->isLive()) return;
    const CatalogService& catalog = context_.environment.catalog();
    const std::vector<ProductVariant*> saved = p->allVariants();
    // Both drafts get the same saved figures, so a stock change alone never counts as an edit, and the
    // cost that a delivery moved is the one the next save keeps.
    auto sync = [&](ProductDraft& d) {
        for (VariantDraft& v : d.variants) {
            // A variant added in the editor and not yet saved has no stored figures to take over.
            if (!v.existingID) continue;
            auto it = std::find_if(saved.begin(), saved.end(),
                                   [&](const ProductVariant* s) { return s->id() == *v.existingID; });
            if (it == saved.end()) continue;
            v.quantityOnHand = (*it)->quantityOnHand();
            // Goes from false to true but not back, so a history known to the draft is not
            // forgotten.
            v.hasHistory = v.hasHistory || catalog.hasHistory(*it);
        }
        if (d.storedCostPrice && *d.storedCostPrice != p->costPrice()) {
            // With a stored cost of 4.00 moved to 4.50 by a delivery, an untouched 4.00 in the
            // draft becomes 4.50 too. A cost of 5.00 typed by the user stays, and just the stored
            // figure below moves. The comparison has to come before that figure is replaced.
            if (d.costPrice == *d.storedCostPrice) d.costPrice = p->costPrice();
            d.storedCostPrice = p->costPrice();
        }
    };
    ProductDraft next = *editing_;
    sync(next);
    // Done even when the open draft turns out equal below, so that the two drafts are brought up
    // to the same stored figures.
    if (original_) sync(*original_);
    // Many store changes have nothing to do with this product; the editor is then left alone.
    if (next == *editing_) return;
    editing_ = std::move(next);
    if (editor_) editor_->setDraft(*editing_);
}

void ProductsView::takeRequests() {
    ActionBus& bus = context_.actions;
    if (const auto f = bus.productFilterRequest()) {
        // Taken off the bus before it is acted on, so the change signal this raises finds nothing
        // left to do.
        bus.setProductFilterRequest(std::nullopt);
        // The category belongs to the filter request and is read only along with it. Without one,
        // the category filter is cleared like the other two.
        const std::optional<QUuid> category = bus.productCategoryRequest();
        bus.setProductCategoryRequest(std::nullopt);
        filter_.supplierID.reset();
        filter_.locationID.reset();
        filter_.categoryID = category;
        filter_.show = *f;
        {
            // Blocked here and for the Show picker below, so the list is read once, by the
            // refresh() that follows, and not after each field with the filter half set.
            const QSignalBlocker block(search_);
            search_->clear();
            filter_.search.clear();
        }
        {
            const QSignalBlocker block(show_);
            show_->setCurrentIndex(show_->findData(int(*f)));
        }
        refresh();
    }
    if (const auto id = bus.showProductID()) {
        bus.setShowProductID(std::nullopt);
        Product* p = productWithID(id);
        // The request has already been taken, so one for a product that is gone is dropped, and
        // the filters stay as they were.
        if (!p) return;
        {
            const QSignalBlocker block(search_);
            search_->clear();
        }
        filter_.search.clear();
        filter_.categoryID.reset();
        filter_.supplierID.reset();
        filter_.locationID.reset();
        // The search and lookups are empty by now, so only Show can still hide the product. Under
        // Low Stock a product that is low keeps that choice; one that is not switches to Active,
        // or to Archived if it is archived.
        if (!productFilter(filter_)(*p)) {
            filter_.show = p->isArchived() ? ProductFilter::archived : ProductFilter::active;
            const QSignalBlocker block(show_);
            show_->setCurrentIndex(show_->findData(int(filter_.show)));
        }
        const bool changed = selection_ != p->id();
        selection_ = p->id();
        // Comes before opening, so the row is listed and highlighted. That highlight does not
        // count as the user's choice, which is why the product is opened explicitly below.
        refresh();
        if (changed) open(selection_);
    }
}

// ---- appearing and leaving ---------------------------------------------------------------------

void ProductsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window returns; the
    // screen was not left in that case.
    if (event->spontaneous()) return;
    left_ = false;
    placeFileButtons();
    // Before the new product request, because startNew copies the lookups from the filter and
    // should find the requested ones there.
    takeRequests();
    // A New Product chosen in another section waits on the bus until this screen takes it.
    if (context_.actions.takeNewProductRequest()) {
        if (context_.session.can(Permission::editProducts)) startNew();
    }
}

void ProductsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Minimising the window is a spontaneous hide and saves nothing; going to another section
    // does.
    if (!event->spontaneous()) leave(true);
}

void ProductsView::leave(bool whenShown) {
    // A hide followed by destruction comes through here twice, and the second time must not save
    // or warn again. showEvent clears the flag.
    if (left_) return;
    left_ = true;
    if (editing_ && original_ && isChanged() && !editing_->isNew() && context_.session.can(Permission::editProducts)) {
        const QString name = original_->name;
        if (!commitPending()) {
            // The screen is going away, so the draft cannot stay open: say so rather than drop it quietly.
            // The title says what was lost; the text only why, not the title again.
            const QString title = QStringLiteral("Changes to ") + name + QStringLiteral(" weren't saved");
            const auto& b = banner_->banner();
            QString why = b ? b->text : QString();
            // commitPending puts the title, a colon and a space before the reason. "Changes to Mug
            // weren't saved: SKU in use" becomes "SKU in use", the 2 being the colon and the
            // space.
            if (why.startsWith(title + QStringLiteral(": "))) why = why.mid(title.size() + 2);
            // Holds copies of both texts and nothing of the screen, since the delayed call may run
            // after the screen is gone. The timer is tied to the application object for the same
            // reason.
            auto tell = [title, why] { Alerts::inform(AlertStyle::warning, title, why); };
            // Leaving for another section, the alert waits for that section to be drawn, not over an
            // empty pane.
            if (whenShown) QTimer::singleShot(0, QCoreApplication::instance(), tell);
            else tell();
        }
    }
}

} // namespace vl
