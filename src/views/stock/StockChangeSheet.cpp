/*
 * Records stock deliveries or adjustments, one item at a time, in a sheet whose fields depend on
 * the mode. The chosen item is held as an ID in variantID_: the search field and the list set it,
 * selected() looks it up again at each use, and refresh() redraws the fields, previews and buttons
 * from it. record() passes the typed values to the stock service and shows its error if it throws.
 * A sheet opened for a given item ends after one recording; otherwise a line is added to the
 * recorded list and the fields are cleared for the next item. refreshMatches() and refresh() need
 * the widgets, so build() has to run before either of them.
 */
#include "views/stock/StockChangeSheet.h"

#include "app/SessionStore.h"
#include "app/AppEnvironment.h"
#include "components/ErrorLine.h"
#include "components/Rows.h"
#include "components/Style.h"
#include "models/LiveQuery.h"
#include "models/Models.h"
#include "services/StockService.h"
#include "utilities/Formatting.h"
#include "utilities/SoundEffects.h"

#include <QCollator>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vl {

namespace {

constexpr int kCaptionRole = StockCandidateModel::CaptionRole;

// A variant without a barcode gives its SKU alone; with one, SKU "A1" and barcode "600" give "A1 ·
// 600".
QString captionOf(const ProductVariant* v) {
    return v->barcode().isEmpty() ? v->sku() : v->sku() + QStringLiteral(" \u00B7 ") + v->barcode();
}

// The name, and under it the SKU and barcode in the caption font and the secondary colour.
class CandidateDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws in two passes: the style paints the cell's background and selection, then the two
    // lines of text go over it by hand. An index without a caption is left to the base class.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString caption = index.data(kCaptionRole).toString();
        if (caption.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // With its text emptied, the style draws the cell without the name, which would otherwise
        // appear a second time behind the text drawn below.
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        const QRect r = option.rect.adjusted(6, 2, -6, -2);
        const bool selected = option.state & QStyle::State_Selected;
        const QColor main = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        const QFont bodyFont = option.font;
        const QFont captionFont = Style::font(Style::TextStyle::caption);
        const int bodyHeight = QFontMetrics(bodyFont).height();
        // The view uses one painter for many cells, so the font and pen set here are put back by
        // restore() before the next cell is drawn.
        painter->save();
        painter->setFont(bodyFont);
        painter->setPen(main);
        painter->drawText(QRect(r.left(), r.top(), r.width(), bodyHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(bodyFont).elidedText(index.data().toString(), Qt::ElideRight, r.width()));
        painter->setFont(captionFont);
        // On a selected row the caption takes the highlighted text colour, because the secondary
        // colour is picked for the normal background.
        QColor secondary = selected ? main : Style::secondaryText(opt.widget);
        painter->setPen(secondary);
        painter->drawText(QRect(r.left(), r.top() + bodyHeight, r.width(), r.height() - bodyHeight),
                          Qt::AlignLeft | Qt::AlignTop,
                          QFontMetrics(captionFont).elidedText(caption, Qt::ElideRight, r.width()));
        painter->restore();
    }
    // Makes room for both lines. Of the 6 extra pixels, paint() uses 4 for its top and bottom
    // insets; the width stays as the base class gives it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        if (!index.data(kCaptionRole).toString().isEmpty()) {
            s.setHeight(QFontMetrics(option.font).height() +
                        QFontMetrics(Style::font(Style::TextStyle::caption)).height() + 6);
        }
        return s;
    }
};

// Plain text keeps a label from reading its content as rich text, so characters such as < and &
// show as they are.
QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    Style::setTextColor(l, Style::secondaryText(parent));
    return l;
}

// Takes the row counter by reference and moves it on, so rows added by different builders follow
// one another without fixed numbers.
void addGridRow(QGridLayout* grid, int& row, QLabel* label, QWidget* field) {
    grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(field, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
    ++row;
}

// The field itself accepts any text; number() turns it into a value when one is needed.
QLineEdit* numberField(const QString& objectName, const QString& placeholder, int width, const QString& accessible,
                       QWidget* parent) {
    auto* f = new QLineEdit(parent);
    f->setObjectName(objectName);
    f->setPlaceholderText(placeholder);
    f->setFixedWidth(width);
    f->setAlignment(Qt::AlignRight);
    f->setAccessibleName(accessible);
    return f;
}

} // namespace

// ---- candidates ----------------------------------------------------------------------------------

StockCandidateModel::StockCandidateModel(QObject* parent)
    : LiveTableModel<ProductVariant>(
          [this] {
              using V = ProductVariant;
              // Sized up front so that each column can be filled in by its enumerator. This lambda
              // runs while the base class is still being constructed, so it may capture this for
              // later but must not read the model's own members yet.
              std::vector<TableColumn<V>> c(columnCount_);
              c[item] = {QStringLiteral("Item"), [](const V& v) { return v.displayName(); }};
              c[item].toolTip = [](const V& v) { return v.displayName() + QLatin1Char('\n') + captionOf(&v); };
              c[item].data = [](const V& v, int role) {
                  if (role == Qt::AccessibleTextRole) return QVariant(v.displayName());
                  if (role == CaptionRole) return QVariant(captionOf(&v));
                  return QVariant();
              };
              c[stock] = {QStringLiteral("On Hand"),
                          [](const V& v) { return Quantity::format(v.quantityOnHand()) + QStringLiteral(" on hand"); },
                          Qt::AlignRight | Qt::AlignVCenter};
              // Sorts by the number, since as text "10 on hand" would come before "9 on hand".
              c[stock].sortKey = [](const V& v) { return QVariant(v.quantityOnHand()); };
              // The colour is read when a cell asks for it, so one set after construction with
              // setSecondaryColor() still applies.
              c[stock].foreground = [this](const V&) { return secondary_; };
              return c;
          }(),
          parent) {}

// Keeps the variants that can be recorded and match the search, sorted by name. A variant drops
// out when it is archived, has no product, or belongs to an archived product.
std::vector<ProductVariant*> StockChangeSheet::candidates(const std::vector<ProductVariant*>& variants,
                                                          const QString& search) {
    // Two forms of the search are needed: the lower-case one for names and SKUs, and the text as
    // typed for barcodes.
    const QString trimmed = search.trimmed();
    const QString query = trimmed.toLower();
    std::vector<ProductVariant*> kept;
    for (ProductVariant* v : variants) {
        const Product* p = v->product();
        if (v->isArchived() || !p || p->isArchived()) continue;
        // Names and SKUs match on any part in any case, but a barcode has to match whole: "ab"
        // finds SKU "XAB-1", while "600" does not find barcode "6001234". An empty search keeps
        // every variant that got this far.
        if (!query.isEmpty() && !v->displayName().toLower().contains(query) && !v->sku().toLower().contains(query) &&
            v->barcode() != trimmed)
            continue;
        kept.push_back(v);
    }
    // Compares by the language's rules rather than by character codes, so upper and lower case
    // sort together.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Pairs each variant with its name first, so displayName() runs once per variant and not at
    // each comparison.
    std::vector<std::pair<QString, ProductVariant*>> keyed;
    keyed.reserve(kept.size());
    for (ProductVariant* v : kept) keyed.emplace_back(v->displayName(), v);
    // A stable sort leaves variants of the same name in the order they came in, so their rows
    // don't swap places between refreshes.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });
    for (size_t i = 0; i < keyed.size(); ++i) kept[i] = keyed[i].second;
    return kept;
}

// ---- the sheet -------------------------------------------------------------------------------------

StockChangeSheet::StockChangeSheet(const AppContext& context, Mode mode, std::optional<QUuid> preselected, QWidget* parent)
    : QWidget(parent), context_(context), mode_(mode), preselected_(preselected) {
    setObjectName(QStringLiteral("stockChangeSheet"));
    variants_ = new LiveQuery<ProductVariant>(context_.store, {}, {}, EntitySet{}, this);
    build();
    variantID_ = preselected_;
    // Changes to the store's variants while the sheet is open arrive here. The list is rebuilt
    // first, then the fields that depend on the chosen item.
    connect(variants_, &LiveQueryBase::changed, this, [this] {
        refreshMatches();
        refresh();
    });
    // The first fill is done by hand, since nothing has yet called the two methods; the
    // preselected ID is already in place for them.
    refreshMatches();
    refresh();
}

StockChangeSheet::~StockChangeSheet() = default;

// Creates the widgets from top to bottom but puts no values in them; refresh() does that once the
// constructor has set the item.
void StockChangeSheet::build() {
    const bool receiving = mode_ == Mode::receive;
    setFixedWidth(600);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(receiving ? QStringLiteral("\u2B07") : QStringLiteral("\u00B1"), this);
    icon->setObjectName(QStringLiteral("sheetIcon"));
    icon->setFont(Style::font(Style::TextStyle::title2, QFont::Bold));
    Style::setTextColor(icon, Style::color(Style::Color::blue));
    auto* heading = new QLabel(receiving ? QStringLiteral("Receive Stock") : QStringLiteral("Adjust Stock"), this);
    heading->setObjectName(QStringLiteral("sheetTitle"));
    heading->setFont(Style::font(Style::TextStyle::title2, QFont::Bold));
    header->addWidget(icon);
    header->addWidget(heading);
    header->addStretch(1);
    column->addLayout(header);

    auto* explanation = secondaryLabel(
        receiving ? QStringLiteral("Record a delivery. Stock goes up, and with a unit cost the product's cost "
                                   "becomes the weighted average.")
                  : QStringLiteral("Record stock that's damaged, expired or stolen, or correct the count after "
                                   "checking the shelf."),
        this);
    explanation->setObjectName(QStringLiteral("explanation"));
    explanation->setFont(Style::font(Style::TextStyle::callout));
    explanation->setWordWrap(true);
    column->addWidget(explanation);

    // A sheet opened for one item gets neither search field nor list, which is why the code
    // elsewhere tests search_ and model_ before using them. buildSearch() goes first because it
    // also creates list_.
    if (!preselected_) {
        column->addWidget(buildSearch());
        column->addWidget(list_);
    }
    column->addWidget(buildItemGrid());

    error_ = new ErrorLine(QStringLiteral("exclamationmark.triangle.fill"), this);
    error_->setObjectName(QStringLiteral("errorLine"));
    error_->textLabel()->setFont(Style::font(Style::TextStyle::callout));
    column->addWidget(error_);

    // A long delivery's lines scroll within a few lines' height, the newest kept in view, so the fields
    // and buttons stay where they are.
    recordedScroll_ = new QScrollArea(this);
    recordedScroll_->setObjectName(QStringLiteral("recordedScroll"));
    recordedScroll_->setFrameShape(QFrame::NoFrame);
    recordedScroll_->setWidgetResizable(true);
    recordedScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    recordedScroll_->viewport()->setAutoFillBackground(false);
    recordedBox_ = new QWidget(recordedScroll_);
    recordedBox_->setObjectName(QStringLiteral("recordedLines"));
    recordedBox_->setAutoFillBackground(false);
    recordedLines_ = new QVBoxLayout(recordedBox_);
    recordedLines_->setContentsMargins(0, 0, 0, 0);
    recordedLines_->setSpacing(2);
    recordedScroll_->setWidget(recordedBox_);
    recordedScroll_->setVisible(false);
    // A new line raises the scroll bar's maximum only once the layout has run, so scrolling waits
    // for the range to change instead of following the insertion directly.
    connect(recordedScroll_->verticalScrollBar(), &QScrollBar::rangeChanged, recordedScroll_,
            [bar = recordedScroll_->verticalScrollBar()](int, int max) { bar->setValue(max); });
    column->addWidget(recordedScroll_);

    column->addLayout(buildButtons());
    // Giving the sheet the focus puts the cursor in the search field or, without one, in the
    // quantity. This has to follow buildItemGrid(), which creates quantity_ in both modes.
    setFocusProxy(search_ ? static_cast<QWidget*>(search_) : quantity_);
}

// The search field, and the list of candidates under it (left for build() to place after the field).
QWidget* StockChangeSheet::buildSearch() {
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("searchField"));
    search_->setPlaceholderText(QStringLiteral("Search by name or SKU, or scan a barcode"));
    search_->setAccessibleName(QStringLiteral("Search by name or SKU, or scan a barcode"));
    search_->setClearButtonEnabled(true);
    // The filter sees key presses before the field does, which lets eventFilter() keep Return for
    // the search.
    search_->installEventFilter(this);
    connect(search_, &QLineEdit::textChanged, this, [this] {
        refreshMatches();
        refresh();
    });

    model_ = new StockCandidateModel(this);
    model_->setSecondaryColor(Style::secondaryText(this));
    list_ = new QTableView(this);
    list_->setObjectName(QStringLiteral("matchList"));
    list_->setAccessibleName(QStringLiteral("Items"));
    model_->attachTo(list_);
    // The view doesn't take ownership of a delegate, so the list is made its parent and deletes
    // it.
    list_->setItemDelegateForColumn(0, new CandidateDelegate(list_));
    list_->setTabKeyNavigation(false);   // Tab leaves the list for the fields, as in any form
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(false);
    list_->setWordWrap(false);
    list_->horizontalHeader()->hide();
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // Rows have a fixed height of one name line, one caption line and 8 pixels: with lines of 16
    // and 13 pixels, 37.
    list_->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() +
                                                   QFontMetrics(Style::font(Style::TextStyle::caption)).height() + 8);
    list_->setFixedHeight(170);
    // Only a row change made by the user may set the item. Changes that come from refilling the
    // list, from refreshMatches() moving the current row, or from clearing it are passed over, or
    // they would overwrite the choice. The connection follows attachTo() because a view gets its
    // selection model together with its model.
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (syncingSelection_ || model_->isRefreshing() || !current.isValid()) return;
        setVariantID(model_->recordAt(current)->id());
    });

    // The notice is a child of the list's viewport and laid out over it, so it appears centred in
    // the empty list and takes no space of its own in the sheet.
    noMatches_ = secondaryLabel(QStringLiteral("No active product matches."), list_->viewport());
    noMatches_->setObjectName(QStringLiteral("noMatches"));
    noMatches_->setAlignment(Qt::AlignCenter);
    auto* overlay = new QVBoxLayout(list_->viewport());
    overlay->addWidget(noMatches_);
    return search_;
}

// The item, its stock, the fields of the mode, and the note.
QWidget* StockChangeSheet::buildItemGrid() {
    grid_ = new QGroupBox(this);
    grid_->setObjectName(QStringLiteral("itemGrid"));
    auto* grid = new QGridLayout(grid_);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    // The next free grid row, carried through the mode's own rows to the note, which comes last in
    // both modes.
    int row = 0;
    item_ = new QLabel(grid_);
    item_->setObjectName(QStringLiteral("itemValue"));
    item_->setTextFormat(Qt::PlainText);
    item_->setFont(Style::font(Style::TextStyle::body, QFont::DemiBold));
    addGridRow(grid, row, secondaryLabel(QStringLiteral("Item"), grid_), item_);
    onHand_ = new QLabel(grid_);
    onHand_->setObjectName(QStringLiteral("onHandValue"));
    addGridRow(grid, row, secondaryLabel(QStringLiteral("On Hand Now"), grid_), onHand_);

    // Only one mode's fields are created. number(), reason() and resetForNextItem() therefore
    // accept a null field or picker.
    if (mode_ == Mode::receive) buildReceiveRows(grid, row);
    else buildAdjustRows(grid, row);

    auto* noteLabel = new QLabel(QStringLiteral("Note"), grid_);
    note_ = new QLineEdit(grid_);
    note_->setObjectName(QStringLiteral("noteField"));
    note_->setPlaceholderText(mode_ == Mode::receive ? QStringLiteral("Delivery note or invoice number")
                                                     : QStringLiteral("What happened"));
    note_->setAccessibleName(QStringLiteral("Note"));
    noteLabel->setBuddy(note_);
    grid->addWidget(noteLabel, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // Added without an alignment, unlike the rows of addGridRow(), so that the note fills the
    // stretching column instead of keeping its preferred width.
    grid->addWidget(note_, row, 1);
    grid->setColumnStretch(1, 1);
    return grid_;
}

// Quantity Received, and the optional unit cost with the cost it leads to.
void StockChangeSheet::buildReceiveRows(QGridLayout* grid, int& row) {
    auto* label = new QLabel(QStringLiteral("Quantity Received"), grid_);
    quantity_ = numberField(QStringLiteral("quantityField"), QStringLiteral("0"), 120, label->text(), grid_);
    label->setBuddy(quantity_);
    addGridRow(grid, row, label, quantity_);

    auto* costLabel = new QLabel(QStringLiteral("Unit Cost (optional)"), grid_);
    auto* costRow = new QWidget(grid_);
    auto* costLayout = new QHBoxLayout(costRow);
    costLayout->setContentsMargins(0, 0, 0, 0);
    costLayout->setSpacing(4);
    costLayout->addWidget(secondaryLabel(QStringLiteral("\u20B5"), costRow));
    unitCost_ = numberField(QStringLiteral("unitCostField"), QStringLiteral("0.00"), 104, costLabel->text(), costRow);
    costLabel->setBuddy(unitCost_);
    costLayout->addWidget(unitCost_);
    costPreview_ = secondaryLabel(QString(), costRow);
    costPreview_->setObjectName(QStringLiteral("costPreview"));
    costPreview_->setFont(Style::font(Style::TextStyle::caption));
    costLayout->addWidget(costPreview_);
    costLayout->addStretch(1);
    addGridRow(grid, row, costLabel, costRow);
    // The cost shows with two decimals once typed, and what shows is what is recorded.
    connect(unitCost_, &QLineEdit::editingFinished, this, [this] {
        // Text that doesn't parse is left as typed. Where the decimal sign is a point, 3.456
        // becomes 3.46; setText() then triggers refresh(), so the cost preview follows the rounded
        // value.
        if (const auto v = number(unitCost_)) unitCost_->setText(QLocale().toString(*v, 'f', 2));
    });
    connect(quantity_, &QLineEdit::textChanged, this, &StockChangeSheet::refresh);
    connect(unitCost_, &QLineEdit::textChanged, this, &StockChangeSheet::refresh);
}

// The reason, and the change or the counted quantity with the stock it leads to.
void StockChangeSheet::buildAdjustRows(QGridLayout* grid, int& row) {
    auto* reasonLabel = new QLabel(QStringLiteral("Reason"), grid_);
    reason_ = new QComboBox(grid_);
    reason_->setObjectName(QStringLiteral("reasonPicker"));
    reason_->setAccessibleName(QStringLiteral("Reason"));
    // Each entry shows the title but carries the raw value, which reason() turns back into the
    // enum; the titles can change without affecting it.
    for (AdjustmentReason r : allCases<AdjustmentReason>()) reason_->addItem(title(r), rawValue(r));
    reason_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    reasonLabel->setBuddy(reason_);
    addGridRow(grid, row, reasonLabel, reason_);

    quantityLabel_ = new QLabel(grid_);
    quantityLabel_->setObjectName(QStringLiteral("quantityLabel"));
    auto* qtyRow = new QWidget(grid_);
    auto* qtyLayout = new QHBoxLayout(qtyRow);
    qtyLayout->setContentsMargins(0, 0, 0, 0);
    qtyLayout->setSpacing(8);
    // The change and the count have a field each in the same cell, and refresh() shows the one the
    // reason calls for. Each keeps its own text when the reason is switched back and forth.
    quantity_ = numberField(QStringLiteral("quantityField"), QStringLiteral("2"), 120, QString(), qtyRow);
    counted_ = numberField(QStringLiteral("countedField"), QStringLiteral("0"), 120, QString(), qtyRow);
    qtyLayout->addWidget(quantity_);
    qtyLayout->addWidget(counted_);
    stockPreview_ = new QLabel(qtyRow);
    stockPreview_->setObjectName(QStringLiteral("stockPreview"));
    stockPreview_->setFont(Style::font(Style::TextStyle::caption));
    qtyLayout->addWidget(stockPreview_);
    qtyLayout->addStretch(1);
    addGridRow(grid, row, quantityLabel_, qtyRow);
    // Connected after the picker is filled: adding the first entry changes the current index, and
    // refresh() would then reach for labels and buttons that don't exist yet.
    connect(reason_, &QComboBox::currentIndexChanged, this, &StockChangeSheet::refresh);
    connect(quantity_, &QLineEdit::textChanged, this, &StockChangeSheet::refresh);
    connect(counted_, &QLineEdit::textChanged, this, &StockChangeSheet::refresh);
}

QLayout* StockChangeSheet::buildButtons() {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    if (!preselected_)
        cancel_->setToolTip(QStringLiteral("Each item you record is saved at once; the sheet stays open for the next one"));
    record_ = new QPushButton(mode_ == Mode::receive ? QStringLiteral("Record Delivery") : QStringLiteral("Record Adjustment"),
                              this);
    record_->setObjectName(QStringLiteral("recordButton"));
    Style::makeProminent(record_, QStringLiteral("checkmark"));
    record_->setDefault(true);
    for (QPushButton* b : {cancel_, record_}) b->setMinimumHeight(30);
    buttons->addWidget(cancel_);
    buttons->addWidget(record_);

    connect(cancel_, &QPushButton::clicked, this, &StockChangeSheet::finish);
    // A sheet opened for one item closes after recording it; a sheet with a search stays open.
    connect(record_, &QPushButton::clicked, this, [this] { record(preselected_.has_value()); });
    // Works while the focus is in any field of the sheet, and goes through the button's click so
    // that Escape and Cancel end in finish() alike.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, cancel_, &QPushButton::click);
    return buttons;
}

// Cancel, or Done once something is recorded: every recording is saved already, so nothing is undone.
void StockChangeSheet::finish() {
    // recorded_ gets lines only in a sheet that stays open; for a preselected item record() emits
    // done itself, so leaving such a sheet by this button is a cancel.
    if (recorded_.isEmpty()) emit cancelled();
    else emit done();
}

// Return in the search field is the search's own, and never reaches the record button: a scanner ends
// each barcode with Return, which must not record an empty delivery.
bool StockChangeSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            submitSearch();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Return anywhere else in the sheet (a field lets it pass on) is the record button's default key.
void StockChangeSheet::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // The key counts as handled even while the button is disabled, so Return doesn't travel on
        // to the parent widget.
        if (record_->isEnabled()) record_->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Looks the item up by ID each time instead of keeping a pointer. With nothing chosen, an ID the
// store doesn't find, or a record that is no longer live, the result is null and the callers treat
// the sheet as having no item.
ProductVariant* StockChangeSheet::selected() const {
    if (!variantID_) return nullptr;
    ProductVariant* v = context_.store.byId<ProductVariant>(*variantID_);
    return v && v->isLive() ? v : nullptr;
}

std::vector<ProductVariant*> StockChangeSheet::matches() const {
    return candidates(variants_->results(), search_ ? search_->text() : QString());
}

// Gives nothing for a field the mode doesn't have and for a blank one, so callers can tell "not
// entered" from 0. The text is read by the field's own locale.
std::optional<double> StockChangeSheet::number(const QLineEdit* field) const {
    if (!field) return std::nullopt;
    const QString text = field->text().trimmed();
    if (text.isEmpty()) return std::nullopt;
    return NumberField::parse(text, field->locale());
}

// Falls back to damaged when there is no picker, as in receive mode, or when the raw value isn't
// known.
AdjustmentReason StockChangeSheet::reason() const {
    if (!reason_) return AdjustmentReason::damaged;
    return fromRaw<AdjustmentReason>(reason_->currentData().toString(), AdjustmentReason::damaged);
}

// The stock the entry would lead to, for the preview. A count replaces the stock: 7 counted gives
// 7, whatever is on hand. Any other reason adds its signed change: 10 on hand and a change of -2
// give 8. Nothing comes back while the number is missing.
std::optional<double> StockChangeSheet::stockAfter() const {
    const ProductVariant* v = selected();
    if (!v || mode_ != Mode::adjust) return std::nullopt;
    const AdjustmentReason r = reason();
    if (r == AdjustmentReason::countCorrection) return number(counted_);
    const auto q = number(quantity_);
    if (!q) return std::nullopt;
    return v->quantityOnHand() + StockService::signedChange(r, *q);
}

// Needs a quantity above zero and a unit cost; a typed cost of 0 counts as one. The stock and cost
// passed on are the product's, not the variant's.
std::optional<double> StockChangeSheet::costAfter() const {
    const ProductVariant* v = selected();
    if (!v || mode_ != Mode::receive || !v->product()) return std::nullopt;
    const auto q = number(quantity_);
    const auto u = number(unitCost_);
    if (!q || *q <= 0 || !u) return std::nullopt;
    const Product* p = v->product();
    return StockService::costAfterReceipt(p->quantityOnHand(), p->costPrice(), *q, *u);
}

QString StockChangeSheet::errorMessage() const { return error_->error(); }

void StockChangeSheet::setError(const QString& text) { error_->setError(text); }

// Choosing the same item again changes nothing, so an error on show stays. A different item clears
// it, since it concerned the previous one. The list's current row is not moved here;
// submitSearch() does that itself.
void StockChangeSheet::setVariantID(std::optional<QUuid> id) {
    if (id == variantID_) return;
    variantID_ = id;
    setError({});
    refresh();
}

// Picks an item only when the text leaves no doubt. With SKUs "AB-1" and "AB-10" listed, "AB-1"
// picks the first because it matches exactly; "ab-1" finds both but equals neither, so the current
// choice stays.
void StockChangeSheet::submitSearch() {
    if (!search_) return;
    const std::vector<ProductVariant*> found = matches();
    if (found.empty()) return;
    const QString text = search_->text().trimmed();
    // A text that is exactly one candidate's barcode or SKU picks that candidate, wherever it sorts.
    ProductVariant* exact = nullptr;
    // Counted rather than stopped at the first hit: if two candidates share the code, neither is
    // picked.
    int exactCount = 0;
    for (ProductVariant* v : found) {
        if ((!v->barcode().isEmpty() && v->barcode() == text) || v->sku() == text) {
            exact = v;
            ++exactCount;
        }
    }
    if (exactCount == 1) {
        setVariantID(exact->id());
    } else if (found.size() == 1) {
        setVariantID(found.front()->id());
    } else {
        return;
    }
    // Moves the list's current row to the item just chosen.
    refreshMatches();
}

// Refills the list and puts its current row back on the chosen item. An item that the search
// filters out stays chosen and its fields stay visible; it just has no row.
void StockChangeSheet::refreshMatches() {
    if (!model_) return;
    // Refilling and moving the current row emit the same signal as a click; the flag makes the
    // list's handler ignore it until the work is done.
    syncingSelection_ = true;
    model_->setRows(matches());
    const int row = variantID_ ? model_->rowOfId(*variantID_) : -1;
    if (row >= 0) {
        list_->selectionModel()->setCurrentIndex(model_->index(row, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        list_->scrollTo(model_->index(row, 0));
    } else {
        // The current row goes too: a row left current would not take a click on it again, so the item
        // just recorded could not be chosen for the next line.
        list_->selectionModel()->clear();
    }
    syncingSelection_ = false;
    noMatches_->setVisible(model_->rowCount() == 0);
}

// Rebuilds what the sheet shows from the chosen item and the typed text alone, so it can be called
// after any change and as often as needed.
void StockChangeSheet::refresh() {
    const ProductVariant* v = selected();
    // Without an item the fields are hidden and recording is off, and the early return leaves
    // their old contents unseen.
    grid_->setVisible(v != nullptr);
    record_->setEnabled(v != nullptr);
    cancel_->setText(recorded_.isEmpty() ? QStringLiteral("Cancel") : QStringLiteral("Done"));
    if (!v) return;
    item_->setText(v->displayName() + QStringLiteral(" \u00B7 ") + v->sku());
    onHand_->setText(Quantity::format(v->quantityOnHand()));

    if (mode_ == Mode::receive) {
        const Product* p = v->product();
        // The present cost is only a hint in the empty field: left blank, the field still counts
        // as no cost given.
        unitCost_->setPlaceholderText(QString::number(p ? p->costPrice() : 0.0, 'f', 2));
        // A cost comes back only when the variant has a product, so p can be used without a test
        // inside the branch below.
        const auto cost = costAfter();
        costPreview_->setVisible(cost.has_value());
        if (cost)
            costPreview_->setText(QStringLiteral("Cost price becomes ") + Currency::format(*cost) +
                                  QStringLiteral(" (was ") + Currency::format(p->costPrice()) + QStringLiteral(")"));
        return;
    }

    const AdjustmentReason r = reason();
    const bool counting = r == AdjustmentReason::countCorrection;
    // Reasons that can only reduce stock ask for a plain amount, such as 2, and the others for a
    // signed change, such as -2. The placeholders below follow the same split.
    quantityLabel_->setText(counting           ? QStringLiteral("Counted on the Shelf")
                            : onlyReduces(r)   ? QStringLiteral("Quantity to Take Away")
                                               : QStringLiteral("Change (+ adds, \u2212 takes away)"));
    quantity_->setVisible(!counting);
    counted_->setVisible(counting);
    quantity_->setPlaceholderText(onlyReduces(r) ? QStringLiteral("2") : QStringLiteral("-2"));
    quantity_->setAccessibleName(quantityLabel_->text());
    counted_->setAccessibleName(quantityLabel_->text());
    quantityLabel_->setBuddy(counting ? counted_ : quantity_);
    const auto after = stockAfter();
    stockPreview_->setVisible(after.has_value());
    if (after) {
        stockPreview_->setText(QStringLiteral("Stock becomes ") + Quantity::format(*after));
        // Set at every refresh, so the red goes away once the result is zero or more again.
        Style::setTextColor(stockPreview_, *after < 0 ? Style::color(Style::Color::red) : Style::secondaryText(this));
    }
}

// Records the current entry. Blank fields are not stopped here but passed on as the values below,
// and an error thrown in the try block leaves the sheet open with everything still typed in.
void StockChangeSheet::record(bool andClose) {
    ProductVariant* variant = selected();
    if (!variant) return;
    setError({});
    const User* user = context_.session.currentUser();
    const QDateTime now = QDateTime::currentDateTime();
    StockService& stock = context_.environment.stock();
    StockMovement* movement = nullptr;
    try {
        if (mode_ == Mode::receive) {
            // The right is checked at each recording, before the service is called, and a refusal
            // is raised as an error instead of being handled separately.
            if (!context_.session.can(Permission::receiveStock)) throw StockError::notAllowedToReceive();
            // A blank quantity is passed as 0, but a blank unit cost as no value at all, which
            // keeps "no cost given" apart from a cost of 0.
            movement = stock.receive(variant, number(quantity_).value_or(0), number(unitCost_), note_->text(), user, now);
        } else {
            if (!context_.session.can(Permission::adjustStock)) throw StockError::notAllowedToAdjust();
            const AdjustmentReason r = reason();
            if (r == AdjustmentReason::countCorrection) {
                // A blank count is passed as -1 because 0 is a real count, that of an empty shelf,
                // and must not be recorded by leaving the field empty.
                movement = stock.count(variant, number(counted_).value_or(-1), note_->text(), user, now);
            } else {
                // The same conversion as in stockAfter(), so the preview and the recorded change
                // agree.
                const double change = StockService::signedChange(r, number(quantity_).value_or(0));
                movement = stock.adjust(variant, change, r, note_->text(), user, now);
            }
        }
    } catch (const AppError& e) {
        setError(e.message());
        refresh();
        return;
    }

    SoundEffects::play(mode_ == Mode::receive ? SoundEffect::received : SoundEffect::saved);
    // Sent for each recording, and before done() when the sheet ends with it.
    emit changeRecorded();

    // Returns straight after the signal, since whoever receives it may be closing the sheet.
    if (andClose || preselected_) {
        emit done();
        return;
    }
    // Relies on the service returning a movement whenever it doesn't throw. The plus sign is added
    // by hand for increases: a change of 5 leading to 15 shows "+5" before the item's name and 15
    // after the arrow.
    const double change = movement->quantityChange();
    const QString line = movement->reasonText() + QStringLiteral(": ") + (change > 0 ? QStringLiteral("+") : QString()) +
                         Quantity::format(change) + QLatin1Char(' ') + movement->itemName() + QStringLiteral(" \u2192 ") +
                         Quantity::format(movement->quantityAfter());
    // From the first line on, refresh() labels the cancel button Done and finish() emits done().
    recorded_.append(line);
    auto* label = new QLabel(Style::glyph(QStringLiteral("checkmark.circle.fill")) + QLatin1Char(' ') + line, recordedBox_);
    label->setObjectName(QStringLiteral("recordedLine"));
    label->setTextFormat(Qt::PlainText);
    label->setFont(Style::font(Style::TextStyle::callout));
    label->setWordWrap(true);
    Style::setTextColor(label, Style::color(Style::Color::green));
    recordedLines_->addWidget(label);
    recordedScroll_->setVisible(true);
    // The area grows with its content up to about five single lines. With a line spacing of 17 and
    // a gap of 2 pixels the limit is 5 × 19 = 95; beyond that it scrolls.
    const int fiveLines = 5 * (QFontMetrics(label->font()).lineSpacing() + recordedLines_->spacing());
    recordedScroll_->setFixedHeight(std::min(recordedBox_->sizeHint().height(), fiveLines));
    resetForNextItem();
}

// Leaves the chosen reason as it is, so several items can be recorded under the same one.
void StockChangeSheet::resetForNextItem() {
    // Dropped before the fields are cleared: clearing them triggers refresh() through their
    // signals, and by then no item should be chosen.
    variantID_.reset();
    setError({});
    for (QLineEdit* f : {quantity_, unitCost_, counted_, note_, search_})
        if (f) f->clear();
    // Called directly as well, because clearing a field that is already empty sends no signal, and
    // the list would keep the recorded item as its current row.
    refreshMatches();
    refresh();
    // Puts the cursor back in the search field, ready for the next name or scanned barcode.
    if (search_) search_->setFocus();
}

} // namespace vl
