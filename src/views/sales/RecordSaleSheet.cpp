/*
 * Takes a sale from typing or scanning to a recorded receipt, and stays open for the next one. One
 * draft is the source of what is shown: controls write to it through changeDraft(), which works
 * out the totals, tax and shortfalls again and then refreshes the widgets from them. The updating_
 * flag stops those refreshes from coming back as edits. record() hands the draft to the sales
 * service; if that asks for approval, a question or a PIN sheet leads back into record() with the
 * approver. Store changes and a timer refresh the same state.
 */
#include "views/sales/RecordSaleSheet.h"

#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "components/ApprovalSheet.h"
#include "components/ElidedLabel.h"
#include "components/ErrorLine.h"
#include "components/ReceiptPreviewSheet.h"
#include "components/Rows.h"
#include "components/SheetHost.h"
#include "components/Style.h"
#include "models/LiveQuery.h"
#include "models/Models.h"
#include "models/Sales.h"
#include "platform/Alerts.h"
#include "services/CustomerService.h"
#include "services/ReceiptService.h"
#include "services/SalesService.h"
#include "utilities/Formatting.h"
#include "utilities/SoundEffects.h"
#include "views/sales/CustomerFormSheet.h"

#include <QAccessible>
#include <QApplication>
#include <QCollator>
#include <QCollatorSortKey>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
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
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vl {

namespace {

// These two limits bound what is listed, not what is found: submitSearch() goes through the whole
// index, so a scanned code is met even when it would stand ninth or later in the list.
constexpr int kMaxMatches = 8;
constexpr int kMaxSuggestions = 6;
const QString kDot = QStringLiteral(" \u00B7 ");

// Column widths of the lines grid; every row and the header use the same.
constexpr int kStockWidth = 64;
constexpr int kQuantityWidth = 70;
constexpr int kPriceWidth = 96;
constexpr int kDiscountWidth = 86;
constexpr int kAmountWidth = 96;
constexpr int kRemoveWidth = 24;

// Plain text is set explicitly because a label otherwise guesses the format, and a name or note
// holding something like "<b>" would be rendered as markup.
QLabel* plain(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The colour is taken from the parent's palette at the time of the call, so the parent has to be a
// real widget with its palette in place.
QLabel* secondary(const QString& text, QWidget* parent, Style::TextStyle style = Style::TextStyle::body) {
    QLabel* l = plain(text, parent);
    l->setFont(Style::font(style));
    Style::setTextColor(l, Style::secondaryText(parent));
    return l;
}

// The desktop's sans fonts (DejaVu Sans and its kin) draw digits of equal width already, so amounts
// line up in their columns without a monospaced face.
QFont monoDigits(QFont f) { return f; }

// Discounts are held as positive amounts in the totals; the sign is put on here for display only,
// so 5.00 off reads as a minus figure in the totals box.
QString minus(double amount) { return QStringLiteral("-") + Currency::format(amount); }

// A name line over a caption line in the secondary colour.
class TwoLineDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints in two passes: the style draws the cell with its text removed, which gives the
    // background and any selection, and then the name and caption are drawn on top. The option
    // must carry its widget, as an item view provides, since the style and the secondary colour
    // are read from it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString main = opt.text;
        const QString caption = index.data(SaleCandidateModel::CaptionRole).toString();
        // If the text stayed in the option, the style would draw it as well and the name would
        // appear twice, slightly displaced.
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        const QRect r = option.rect.adjusted(8, 0, -4, 0);
        const QFont body = option.font;
        const QFont small = Style::font(Style::TextStyle::caption);
        const QFontMetrics bm(body);
        const QFontMetrics sm(small);
        painter->save();
        // Advances are rounded: a pixel to spare keeps a name that fits from being elided.
        const int mainWidth = caption.isEmpty() ? r.width() : std::min(bm.horizontalAdvance(main) + 2, r.width());
        painter->setFont(body);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(QRect(r.left(), r.top(), mainWidth, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          bm.elidedText(main, Qt::ElideRight, mainWidth));
        // The caption gets what the name leaves. In a cell 300 wide starting at 0 the text area
        // starts at 8 and is 288 wide; a name measuring 100 takes 102, and the caption starts at
        // 118. A name that fills the area, or an empty caption, puts this start past the right
        // edge and nothing more is drawn.
        const int left = r.left() + mainWidth + 8;
        if (left < r.right()) {
            painter->setFont(small);
            painter->setPen(Style::secondaryText(opt.widget));
            painter->drawText(QRect(left, r.top(), r.right() - left, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              sm.elidedText(caption, Qt::ElideRight, r.right() - left));
        }
        painter->restore();
    }
};

// A picker and its title, close together.
QHBoxLayout* titled(QLabel* title, QWidget* control) {
    // The layout is returned without a parent. The caller must add it to another layout, which
    // then takes ownership of it and places its widgets.
    auto* pair = new QHBoxLayout;
    pair->setSpacing(6);
    pair->addWidget(title);
    pair->addWidget(control);
    return pair;
}

// A table made to look like a plain drop-down list. Both scroll bars are off, so it depends on
// fitRows() being called after its rows change; otherwise rows would be cut off with no way to
// reach them. Selection is off by default, and the customer suggestions turn it on for their
// keyboard mark.
QTableView* plainList(const QString& name, QWidget* parent) {
    auto* list = new QTableView(parent);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(false);
    list->setWordWrap(false);
    list->setTabKeyNavigation(false);
    list->horizontalHeader()->hide();
    list->verticalHeader()->hide();
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One height for all rows, taken from the font. fitRows() multiplies this same default size,
    // so a row resized on its own would make the list's height wrong.
    list->verticalHeader()->setDefaultSectionSize(QFontMetrics(list->font()).height() + 10);
    list->setCursor(Qt::PointingHandCursor);
    return list;
}

// The list shows all its rows: its height follows their number.
void fitRows(QTableView* list) {
    // Three rows of 27 pixels with a frame of 1 give 81 + 2 = 83. Without a model the count is
    // zero and just the frame remains.
    const int rows = list->model() ? list->model()->rowCount() : 0;
    list->setFixedHeight(rows * list->verticalHeader()->defaultSectionSize() + 2 * list->frameWidth());
}

} // namespace

// ---- models ----------------------------------------------------------------------------------------

SaleCandidateModel::SaleCandidateModel(QObject* parent)
    : LiveTableModel<ProductVariant>(
          [this] {
              using V = ProductVariant;
              // The vector gets its full size first and is then filled by column number, so the
              // assignments may stand in any order. This runs while the base class is still being
              // constructed: closures may keep the pointer to this model for later, but must not
              // be called here, as its members don't exist yet.
              std::vector<TableColumn<V>> c(columnCount_);
              c[item] = {QStringLiteral("Item"), [](const V& v) { return v.displayName(); }};
              c[item].toolTip = [](const V& v) { return v.displayName() + kDot + v.sku(); };
              // The SKU travels under its own role beside the display text, which lets the
              // delegate draw it smaller and in another colour in the same cell. Other roles get
              // an invalid variant.
              c[item].data = [](const V& v, int role) {
                  if (role == CaptionRole) return QVariant(v.sku());
                  return QVariant();
              };
              c[stock] = {QStringLiteral("On Hand"),
                          [](const V& v) { return Quantity::format(v.quantityOnHand()) + QStringLiteral(" on hand"); },
                          Qt::AlignRight | Qt::AlignVCenter};
              c[stock].font = Style::font(Style::TextStyle::caption);
              // Red covers zero and also negative stock, which a sale approved beyond stock can
              // leave behind.
              c[stock].foreground = [this](const V& v) {
                  return v.quantityOnHand() > 0 ? secondary_ : Style::color(Style::Color::red);
              };
              c[price] = {QStringLiteral("Price"), [](const V& v) { return Currency::format(v.retailPrice()); },
                          Qt::AlignRight | Qt::AlignVCenter};
              c[price].font = monoDigits(QFont());
              return c;
          }(),
          parent) {}

CustomerSuggestionModel::CustomerSuggestionModel(QObject* parent)
    : LiveTableModel<Customer>(
          [this] {
              using C = Customer;
              // As in the item model, the closures are stored here and run later. The sale counts
              // they read are not yet constructed at this point.
              std::vector<TableColumn<C>> c(columnCount_);
              c[name] = {QStringLiteral("Name"), [](const C& x) { return x.name(); }};
              // A screen reader hears the suggestion as it is drawn: the name, then the phone and sales.
              c[name].data = [this](const C& x, int role) {
                  // The caption role of the item model is used here too, so that one delegate can
                  // draw both lists.
                  if (role == SaleCandidateModel::CaptionRole) return QVariant(x.phone());
                  if (role == Qt::AccessibleTextRole) return QVariant(x.name());
                  if (role == Qt::AccessibleDescriptionRole) {
                      QStringList parts;
                      if (!x.phone().isEmpty()) parts << x.phone();
                      parts << saleCountText(x);
                      return QVariant(parts.join(kDot));
                  }
                  return QVariant();
              };
              c[name].toolTip = [](const C& x) { return x.summary(); };
              // The phone is drawn as the caption of the name column. This column answers with
              // empty text and is given a width of zero, so the number doesn't appear twice.
              c[phone] = {QStringLiteral("Phone"), [](const C&) { return QString(); }};
              c[sales] = {QStringLiteral("Sales"), [this](const C& x) { return saleCountText(x); },
                          Qt::AlignRight | Qt::AlignVCenter};
              c[sales].font = Style::font(Style::TextStyle::caption);
              c[sales].foreground = [this](const C&) { return secondary_; };
              return c;
          }(),
          parent) {}

// A customer missing from the counts reads as zero, since the hash returns a default value: 0
// gives "0 sales", 1 gives "1 sale", 2 gives "2 sales".
QString CustomerSuggestionModel::saleCountText(const Customer& customer) const {
    const qint64 n = counts_.value(customer.id());
    return QString::number(n) + (n == 1 ? QStringLiteral(" sale") : QStringLiteral(" sales"));
}

// The counts are replaced before the rows, because setting the rows may make the view ask for data
// at once and it would then pair new customers with old counts.
void CustomerSuggestionModel::setSuggestions(std::vector<Customer*> customers, QHash<QUuid, qint64> saleCounts) {
    counts_ = std::move(saleCounts);
    setRows(std::move(customers));
}

// ---- the items on sale -----------------------------------------------------------------------------

// What the search compares of every active item, made once per change of the items or their products
// rather than at every keystroke: lower-case name and SKU, and the name's sort key.
struct RecordSaleSheet::ItemIndex {
    struct Entry {
        // The entry doesn't own the variant. Call update() before reading the entries, so that the
        // pointers belong to the store's present generation.
        ProductVariant* variant;
        QString lowerName;
        QString lowerSku;
        // Kept in its own case, unlike the name and SKU: a barcode is compared whole and exactly
        // as typed.
        QString barcode;
        QCollatorSortKey key;
        size_t order;  // place in the store's order, which breaks ties of equal names
    };
    std::vector<Entry> entries;
    // The highest possible number stands for "not built yet", so the first update() finds a
    // difference and fills the index.
    quint64 variantGeneration = ~quint64(0);
    quint64 productGeneration = ~quint64(0);

    // Costs two number comparisons when nothing has changed, which is why it can be called at each
    // search. Both generations are compared because an entry depends on both records: a change to
    // a product can alter which of its variants are on sale while the variants themselves stay as
    // they were.
    void update(Store& store, LiveQuery<ProductVariant>& variants) {
        const quint64 vg = store.generation(Entity::ProductVariant);
        const quint64 pg = store.generation(Entity::Product);
        if (vg == variantGeneration && pg == productGeneration) return;
        variantGeneration = vg;
        productGeneration = pg;
        entries.clear();
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        size_t order = 0;
        for (ProductVariant* v : variants.results()) {
            const Product* p = v->product();
            // A variant is offered only if it and its product are both active. One without a
            // product is left out too, which also keeps the product test from following a null
            // pointer.
            if (v->isArchived() || !p || p->isArchived()) continue;
            const QString name = v->displayName();
            // The key of the lower-cased name: not every collation backend applies the case setting to
            // sort keys, only to compare().
            const QString lower = name.toLower();
            // The place is counted over the entries kept, not over the store's full result: if the
            // second of three variants is archived, the others get 0 and 1. Only the relative
            // order matters for ties.
            entries.push_back({v, lower, v->sku().toLower(), v->barcode(), collator.sortKey(lower), order++});
        }
    }
    // The sorting needs a strict order. Falling back on the place, which is unique to an entry,
    // means that two different entries never compare as equal, so items of the same name keep the
    // same sequence from one keystroke to the next.
    static bool before(const Entry* a, const Entry* b) {
        const int c = a->key.compare(b->key);
        return c != 0 ? c < 0 : a->order < b->order;
    }
};

// ---- one line of the grid --------------------------------------------------------------------------

struct RecordSaleSheet::LineRow {
    // Ties the row to a draft line by identity, not position, so the row can be found again after
    // lines are removed or reordered. The widgets below belong to their Qt parents; this struct
    // only points to them.
    QUuid id;
    QWidget* widget = nullptr;
    ElidedLabel* name = nullptr;
    ElidedLabel* sku = nullptr;
    QLabel* stock = nullptr;
    NumberField* quantity = nullptr;
    NumberField* price = nullptr;
    NumberField* discount = nullptr;
    QLabel* amount = nullptr;
    QToolButton* remove = nullptr;
    // The tint last applied. updateRow() compares against it to avoid setting the palette again on
    // each refresh.
    bool shortTinted = false;
};

// ---- the sheet -------------------------------------------------------------------------------------

RecordSaleSheet::RecordSaleSheet(const AppContext& context, QWidget* parent)
    : QWidget(parent), context_(context), clock_([] { return QDateTime::currentDateTime(); }) {
    setObjectName(QStringLiteral("recordSaleSheet"));
    // The date has to be in the draft before build(), because the date picker takes both its value
    // and its latest permitted day from there.
    draft_.saleDate = now();
    variants_ = new LiveQuery<ProductVariant>(context_.store, {}, {}, EntitySet{}, this);
    items_ = std::make_unique<ItemIndex>();
    build();
    // Connected after build(), since the slot uses the search field, the match list and the "no
    // match" label that are made there.
    connect(variants_, &LiveQueryBase::changed, this, &RecordSaleSheet::refreshMatches);
    // Prices, stock and taxes may change under the draft: its figures are worked out again.
    connect(&context_.store, &Store::changed, this, [this] {
        // The order matters: the refresh reads the totals and shortfalls that this works out.
        recompute();
        refreshAll();
    });
    // An untouched date follows the clock, so a sheet left open over midnight dates by the new day.
    auto* tick = new QTimer(this);
    // The date is at most half a minute behind midnight: a tick at 23:59:50 is followed by one at
    // 00:00:20, which moves the picker to the new day. record() also checks the clock itself and
    // doesn't rely on the last tick.
    tick->setInterval(30 * 1000);
    connect(tick, &QTimer::timeout, this, &RecordSaleSheet::followClock);
    tick->start();
    recompute();
    refreshAll();
}

// Defined here and not in the header, because the smart pointers to the item index and line rows
// need those types complete when they are destroyed.
RecordSaleSheet::~RecordSaleSheet() = default;

QSize RecordSaleSheet::sizeHint() const { return {940, 700}; }

// An empty function brings the system clock back. The date is brought in line at once instead of
// at the next tick.
void RecordSaleSheet::setClock(std::function<QDateTime()> clock) {
    clock_ = clock ? std::move(clock) : std::function<QDateTime()>([] { return QDateTime::currentDateTime(); });
    followClock();
}

// Moves two things: the latest selectable day, which follows the clock in every case, and the date
// itself, which follows only until someone picks one. The draft is written directly and not
// through changeDraft(), so a tick neither clears an error on display nor rebuilds the sheet.
void RecordSaleSheet::followClock() {
    const QDateTime moment = now();
    {
        // Changing the maximum can make the picker adjust its own date and report it. Unblocked,
        // that would pass for a date chosen by hand.
        const QSignalBlocker block(date_);
        date_->setMaximumDate(moment.date());
    }
    if (datePicked_) return;
    draft_.saleDate = moment;
    // Without the blocker the picker's signal would set datePicked_, and the date would stop
    // following the clock after the first tick that changes the day.
    const QSignalBlocker block(date_);
    date_->setDate(moment.date());
}

void RecordSaleSheet::build() {
    setFixedWidth(940);
    setMinimumHeight(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    const QFont titleFont = Style::font(Style::TextStyle::title2, QFont::Bold);
    QIcon icon = Style::icon(QStringLiteral("cart.fill.badge.plus"));
    if (icon.isNull()) icon = Style::icon(QStringLiteral("cart.badge.plus"));
    if (!icon.isNull()) {
        auto* mark = new QLabel(this);
        mark->setObjectName(QStringLiteral("sheetIcon"));
        const int side = QFontMetrics(titleFont).height();
        mark->setPixmap(icon.pixmap(side, side));
        header->addWidget(mark);
    }
    auto* title = plain(QStringLiteral("Record Sale"), this);
    title->setObjectName(QStringLiteral("sheetTitle"));
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    auto* beforeTax = secondary(QStringLiteral("Prices are before tax"), this, Style::TextStyle::caption);
    beforeTax->setObjectName(QStringLiteral("beforeTaxNote"));
    header->addWidget(beforeTax);
    column->addLayout(header);

    // This has to come before the next line: buildDetails() also creates the suggestions panel,
    // which is a child of the sheet and is placed here as a row of its own under the details.
    column->addWidget(buildDetails());
    column->addWidget(suggestions_);
    column->addWidget(buildSearch());
    // The stretch gives spare height to the lines, so a taller sheet shows more of the sale while
    // the other parts keep their size.
    column->addWidget(buildLines(), 1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(20);
    bottom->addWidget(buildNoteColumn(), 1, Qt::AlignTop);
    totalsBox_ = new QWidget(this);
    totalsBox_->setObjectName(QStringLiteral("totalsBox"));
    totalsBox_->setFixedWidth(280);
    totalsGrid_ = new QGridLayout(totalsBox_);
    totalsGrid_->setContentsMargins(0, 0, 0, 0);
    totalsGrid_->setHorizontalSpacing(18);
    totalsGrid_->setVerticalSpacing(4);
    totalsGrid_->setColumnStretch(0, 1);
    bottom->addWidget(totalsBox_, 0, Qt::AlignTop);
    column->addLayout(bottom);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    cancel_->setToolTip(QStringLiteral("Each sale is saved when you press Record Sale; the sheet stays open for the next one"));
    record_ = new QPushButton(QStringLiteral("Record Sale"), this);
    record_->setObjectName(QStringLiteral("recordButton"));
    record_->setToolTip(QStringLiteral("Record Sale (Ctrl+Return)"));
    Style::makeProminent(record_, QStringLiteral("checkmark"));
    // No default button: a scanner ends every code with Return, which must never record the sale.
    for (QPushButton* b : {cancel_, record_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setMinimumHeight(30);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    // Recorded sales have been saved by this point, so leaving gives up just the draft in
    // progress.
    connect(cancel_, &QPushButton::clicked, this, &RecordSaleSheet::done);
    connect(record_, &QPushButton::clicked, this, &RecordSaleSheet::recordSale);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    // Goes through the button, so Escape and a click share one path. While suggestions are open,
    // the event filter claims Escape first.
    connect(escape, &QShortcut::activated, cancel_, &QPushButton::click);
    // Qt treats Return and Enter as two keys, so both need a shortcut with Ctrl.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* recordKey = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        recordKey->setContext(Qt::WidgetWithChildrenShortcut);
        // A shortcut of the sheet isn't bound to the button's state, so the check is made here.
        // The button is disabled while the draft has no lines.
        connect(recordKey, &QShortcut::activated, this, [this] {
            if (record_->isEnabled()) recordSale();
        });
    }
    setFocusProxy(search_);
}

QWidget* RecordSaleSheet::buildDetails() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("saleDetails"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* dateLabel = plain(QStringLiteral("Date"), row);
    date_ = new QDateEdit(row);
    date_->setObjectName(QStringLiteral("datePicker"));
    date_->setAccessibleName(QStringLiteral("Date"));
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    date_->setToolTip(QStringLiteral("Back-date a sale entered late; the day it was entered is kept too"));
    // The limit and the date are set before the signal is connected below, so the starting value
    // doesn't count as a date picked by hand.
    date_->setMaximumDate(draft_.saleDate.date());
    date_->setDate(draft_.saleDate.date());
    dateLabel->setBuddy(date_);
    // The picker gives a day without a time, so the present time of day is added: 3 May picked at
    // 14:20 becomes 3 May 14:20. From here on followClock() leaves the date alone.
    connect(date_, &QDateEdit::dateChanged, this, [this](QDate day) {
        datePicked_ = true;
        changeDraft([&](SaleDraft& d) { d.saleDate = QDateTime(day, now().time()); });
    });
    layout->addLayout(titled(dateLabel, date_));

    auto* typeLabel = plain(QStringLiteral("Type"), row);
    channel_ = new QComboBox(row);
    channel_->setObjectName(QStringLiteral("typePicker"));
    channel_->setAccessibleName(QStringLiteral("Type"));
    // The items are added in the order of allCases(), which makes the combo box index the position
    // in that list. The handler below and refreshDetails() both count on this; sorting the items
    // or adding one at the top would select the wrong type.
    for (SaleChannel c : allCases<SaleChannel>()) channel_->addItem(title(c), rawValue(c));
    channel_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    typeLabel->setBuddy(channel_);
    connect(channel_, &QComboBox::currentIndexChanged, this, [this](int i) {
        // An empty selection is reported as -1 and would be far out of range as an unsigned index,
        // so it is taken as the first type.
        changeDraft([&](SaleDraft& d) { d.channel = allCases<SaleChannel>()[size_t(std::max(0, i))]; });
    });
    layout->addLayout(titled(typeLabel, channel_));

    auto* payLabel = plain(QStringLiteral("Payment"), row);
    payment_ = new QComboBox(row);
    payment_->setObjectName(QStringLiteral("paymentPicker"));
    payment_->setAccessibleName(QStringLiteral("Payment"));
    for (PaymentMethod m : allCases<PaymentMethod>()) payment_->addItem(title(m), rawValue(m));
    payment_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    payLabel->setBuddy(payment_);
    connect(payment_, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The same index rule as for the type: position in the box equals position in allCases(),
        // and -1 falls back to the first method.
        changeDraft([&](SaleDraft& d) { d.paymentMethod = allCases<PaymentMethod>()[size_t(std::max(0, i))]; });
    });
    layout->addLayout(titled(payLabel, payment_));

    // Page 0 is the pair of text fields, page 1 the chip of a saved customer. refreshDetails()
    // switches by these numbers, so the two pages must be added in that order.
    customerStack_ = new QStackedWidget(row);
    customerStack_->setObjectName(QStringLiteral("customerStack"));
    auto* fields = new QWidget(customerStack_);
    auto* fieldsLayout = new QHBoxLayout(fields);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    fieldsLayout->setSpacing(12);
    customerName_ = new QLineEdit(fields);
    customerName_->setObjectName(QStringLiteral("customerField"));
    customerName_->setAccessibleName(QStringLiteral("Customer"));
    customerName_->setPlaceholderText(QStringLiteral("Customer (optional) \u2014 name or phone"));
    customerName_->setMinimumWidth(customerName_->fontMetrics().horizontalAdvance(customerName_->placeholderText()) + 16);
    customerName_->installEventFilter(this);
    // textEdited reports typing but not setText(), so filling the field from the draft doesn't
    // come back as an edit. The closed flag is cleared before the draft changes, because
    // changeDraft() refreshes the suggestions and would otherwise keep them shut after an earlier
    // Escape.
    connect(customerName_, &QLineEdit::textEdited, this, [this](const QString& t) {
        suggestionsClosed_ = false;
        changeDraft([&](SaleDraft& d) { d.customerName = t; });
    });
    customerPhone_ = new QLineEdit(fields);
    customerPhone_->setObjectName(QStringLiteral("phoneField"));
    customerPhone_->setAccessibleName(QStringLiteral("Phone"));
    customerPhone_->setPlaceholderText(QStringLiteral("Phone"));
    customerPhone_->setFixedWidth(120);
    connect(customerPhone_, &QLineEdit::textEdited, this,
            [this](const QString& t) { changeDraft([&](SaleDraft& d) { d.customerPhone = t; }); });
    fieldsLayout->addWidget(customerName_, 1);
    fieldsLayout->addWidget(customerPhone_);
    customerStack_->addWidget(fields);

    auto* chip = new QFrame(customerStack_);
    chip->setObjectName(QStringLiteral("customerChip"));
    chip->setToolTip(QStringLiteral("Saved customer \u2014 the sale appears in their purchase history"));
    chip->setAutoFillBackground(true);
    QPalette chipPalette = chip->palette();
    chipPalette.setColor(QPalette::Window, Style::withAlpha(Style::accent(), 0.10));
    chip->setPalette(chipPalette);
    auto* chipLayout = new QHBoxLayout(chip);
    chipLayout->setContentsMargins(8, 4, 8, 4);
    chipLayout->setSpacing(6);
    auto* person = plain(Style::glyph(QStringLiteral("person.crop.circle.fill")), chip);
    Style::setTextColor(person, Style::accent());
    chipLayout->addWidget(person);
    auto* chipText = new ElidedLabel(chip);
    chipText->setObjectName(QStringLiteral("chipText"));
    chipText_ = chipText;
    chipLayout->addWidget(chipText, 1);
    chipLayout->addSpacing(4);
    chipRemove_ = new QToolButton(chip);
    chipRemove_->setObjectName(QStringLiteral("removeCustomerButton"));
    chipRemove_->setAutoRaise(true);
    chipRemove_->setIcon(Style::icon(QStringLiteral("xmark.circle.fill")));
    if (chipRemove_->icon().isNull()) chipRemove_->setText(QStringLiteral("\u2715"));
    chipRemove_->setToolTip(QStringLiteral("Remove the customer from this sale"));
    chipRemove_->setAccessibleName(QStringLiteral("Remove the customer from this sale"));
    connect(chipRemove_, &QToolButton::clicked, this, [this] {
        // Read before the change: changeDraft() switches the stack back to the text fields, which
        // hides this button and takes its focus away.
        const bool hadFocus = chipRemove_->hasFocus();
        // The name and phone go together with the ID. If they stayed, the text fields would
        // reappear filled in and the sale would still carry the customer's name.
        changeDraft([](SaleDraft& d) {
            d.customerID.reset();
            d.customerName.clear();
            d.customerPhone.clear();
        });
        // The chip goes with its button; the field that takes its place takes the keyboard.
        if (hadFocus) customerName_->setFocus(Qt::OtherFocusReason);
    });
    chipLayout->addWidget(chipRemove_);
    customerStack_->addWidget(chip);
    layout->addWidget(customerStack_, 1);

    addCustomer_ = new QToolButton(row);
    addCustomer_->setObjectName(QStringLiteral("addCustomerButton"));
    addCustomer_->setIcon(Style::icon(QStringLiteral("person.crop.circle.badge.plus")));
    if (addCustomer_->icon().isNull()) addCustomer_->setText(QStringLiteral("+"));
    addCustomer_->setToolTip(QStringLiteral("Add a new customer"));
    addCustomer_->setAccessibleName(QStringLiteral("Add a new customer"));
    connect(addCustomer_, &QToolButton::clicked, this, &RecordSaleSheet::openNewCustomer);
    layout->addWidget(addCustomer_);

    // The suggestions sit under the row. They stay while the focus is in the customer field or in
    // them: a click picks one, and from the field Down and Up mark one and Return picks it.
    suggestions_ = new QFrame(this);
    suggestions_->setObjectName(QStringLiteral("customerSuggestions"));
    suggestions_->setFrameShape(QFrame::StyledPanel);
    auto* box = new QVBoxLayout(suggestions_);
    box->setContentsMargins(1, 1, 1, 1);
    box->setSpacing(0);
    customerModel_ = new CustomerSuggestionModel(this);
    customerModel_->setSecondaryColor(Style::secondaryText(this));
    suggestionList_ = plainList(QStringLiteral("suggestionList"), suggestions_);
    suggestionList_->setAccessibleName(QStringLiteral("Saved customers"));
    // The row marked from the keyboard shows as selected while the focus stays in the customer field.
    suggestionList_->setSelectionMode(QAbstractItemView::SingleSelection);
    suggestionList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    {
        QPalette p = suggestionList_->palette();
        // An item view without the focus draws its selection in the inactive colours. The keyboard
        // stays in the customer field here, so the active colours are copied over to keep the
        // marked row clearly visible.
        for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
            p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
        suggestionList_->setPalette(p);
    }
    suggestionList_->setFrameShape(QFrame::NoFrame);
    suggestionList_->installEventFilter(this);
    customerModel_->attachTo(suggestionList_);
    // The view doesn't take ownership of a delegate set for a column; making the list its parent
    // is what gets it deleted.
    suggestionList_->setItemDelegateForColumn(CustomerSuggestionModel::name, new TwoLineDelegate(suggestionList_));
    suggestionList_->horizontalHeader()->setSectionResizeMode(CustomerSuggestionModel::name, QHeaderView::Stretch);
    suggestionList_->horizontalHeader()->setSectionResizeMode(CustomerSuggestionModel::phone, QHeaderView::Fixed);
    suggestionList_->horizontalHeader()->resizeSection(CustomerSuggestionModel::phone, 0);
    suggestionList_->horizontalHeader()->setSectionResizeMode(CustomerSuggestionModel::sales, QHeaderView::ResizeToContents);
    // Shared by a click and by activation. An index without a record behind it gives null and is
    // ignored.
    auto pick = [this](const QModelIndex& index) {
        if (Customer* c = customerModel_->recordAt(index)) choose(*c);
    };
    connect(suggestionList_, &QTableView::clicked, this, pick);
    connect(suggestionList_, &QTableView::activated, this, pick);
    box->addWidget(suggestionList_);
    addTyped_ = new QPushButton(suggestions_);
    addTyped_->setObjectName(QStringLiteral("addTypedCustomer"));
    addTyped_->setFlat(true);
    addTyped_->setAutoDefault(false);
    addTyped_->installEventFilter(this);
    auto* addRow = new QHBoxLayout(addTyped_);
    addRow->setContentsMargins(8, 5, 8, 5);
    addRow->setSpacing(6);
    addTypedText_ = new ElidedLabel(addTyped_);
    addTypedText_->setObjectName(QStringLiteral("addTypedText"));
    // The labels lie on top of the button and would take the mouse events. Passing them through
    // lets a click on the text press the button.
    addTypedText_->setAttribute(Qt::WA_TransparentForMouseEvents);
    addRow->addWidget(addTypedText_, 1);
    QLabel* orLeave = secondary(QStringLiteral("or leave it as a name on this sale only"), addTyped_, Style::TextStyle::caption);
    orLeave->setObjectName(QStringLiteral("addTypedCaption"));
    orLeave->setAttribute(Qt::WA_TransparentForMouseEvents);
    addRow->addWidget(orLeave);
    // A push button's size hint comes from its own text, which is empty here, and not from the
    // layout inside it. Without this minimum the two labels could be squeezed.
    addTyped_->setMinimumHeight(addRow->sizeHint().height());
    connect(addTyped_, &QPushButton::clicked, this, &RecordSaleSheet::openNewCustomer);
    box->addWidget(addTyped_);
    // refreshSuggestions() decides from here on when the panel is shown.
    suggestions_->setVisible(false);
    return row;
}

QWidget* RecordSaleSheet::buildSearch() {
    auto* section = new QWidget(this);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    search_ = new QLineEdit(section);
    search_->setObjectName(QStringLiteral("searchField"));
    search_->setPlaceholderText(QStringLiteral("Add an item: search by name or SKU, or scan a barcode"));
    search_->setAccessibleName(QStringLiteral("Add an item"));
    search_->setMinimumHeight(30);
    search_->installEventFilter(this);
    // textChanged and not textEdited, so that clearing the field in add() also empties the match
    // list.
    connect(search_, &QLineEdit::textChanged, this, &RecordSaleSheet::refreshMatches);
    layout->addWidget(search_);

    matchModel_ = new SaleCandidateModel(this);
    matchModel_->setSecondaryColor(Style::secondaryText(this));
    matchList_ = plainList(QStringLiteral("matchList"), section);
    matchList_->setAccessibleName(QStringLiteral("Matching items"));
    matchModel_->attachTo(matchList_);
    matchList_->setItemDelegateForColumn(SaleCandidateModel::item, new TwoLineDelegate(matchList_));
    matchList_->horizontalHeader()->setSectionResizeMode(SaleCandidateModel::item, QHeaderView::Stretch);
    matchList_->horizontalHeader()->setSectionResizeMode(SaleCandidateModel::stock, QHeaderView::ResizeToContents);
    matchList_->horizontalHeader()->setSectionResizeMode(SaleCandidateModel::price, QHeaderView::Fixed);
    matchList_->horizontalHeader()->resizeSection(SaleCandidateModel::price, 90);
    auto addRow = [this](const QModelIndex& index) {
        if (ProductVariant* v = matchModel_->recordAt(index)) add(*v);
    };
    connect(matchList_, &QTableView::clicked, this, addRow);
    connect(matchList_, &QTableView::activated, this, addRow);
    matchList_->setVisible(false);
    layout->addWidget(matchList_);

    noMatch_ = secondary(QString(), section, Style::TextStyle::caption);
    noMatch_->setObjectName(QStringLiteral("noMatch"));
    noMatch_->setContentsMargins(0, 4, 0, 0);
    noMatch_->setVisible(false);
    layout->addWidget(noMatch_);
    return section;
}

QWidget* RecordSaleSheet::buildLines() {
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("linesList"));
    box->setFrameShape(QFrame::StyledPanel);
    box->setMinimumHeight(90);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    auto* header = new QWidget(box);
    header->setObjectName(QStringLiteral("linesHeader"));
    auto* h = new QHBoxLayout(header);
    // The side margins and spacing equal those of the rows made in refreshLines(). Together with
    // the shared widths they keep the headings above their columns, so change them in both places.
    h->setContentsMargins(10, 6, 10, 6);
    h->setSpacing(8);
    const QFont headerFont = Style::font(Style::TextStyle::caption, QFont::DemiBold);
    // A width of zero marks the heading that takes the remaining space; the others are fixed and
    // don't stretch.
    auto heading = [&](const QString& text, int width, Qt::Alignment align) {
        QLabel* l = secondary(text, header, Style::TextStyle::caption);
        l->setFont(headerFont);
        l->setAlignment(align | Qt::AlignVCenter);
        if (width > 0) l->setFixedWidth(width);
        h->addWidget(l, width > 0 ? 0 : 1);
    };
    heading(QStringLiteral("Item"), 0, Qt::AlignLeft);
    heading(QStringLiteral("On Hand"), kStockWidth, Qt::AlignRight);
    heading(QStringLiteral("Qty"), kQuantityWidth, Qt::AlignRight);
    heading(QStringLiteral("Unit Price"), kPriceWidth, Qt::AlignRight);
    heading(QStringLiteral("Discount"), kDiscountWidth, Qt::AlignRight);
    heading(QStringLiteral("Amount"), kAmountWidth, Qt::AlignRight);
    // The remove button has no heading, but its width has to be reserved or the headings would sit
    // further right than the figures.
    h->addSpacing(kRemoveWidth);
    layout->addWidget(header);
    auto* rule = new QFrame(box);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(rule);

    linesScroll_ = new QScrollArea(box);
    linesScroll_->setObjectName(QStringLiteral("linesScroll"));
    linesScroll_->setFrameShape(QFrame::NoFrame);
    linesScroll_->setWidgetResizable(true);
    linesScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    linesBox_ = new QWidget(linesScroll_);
    linesBox_->setObjectName(QStringLiteral("lineRows"));
    linesLayout_ = new QVBoxLayout(linesBox_);
    linesLayout_->setContentsMargins(0, 0, 0, 0);
    linesLayout_->setSpacing(0);
    // The stretch stays last in the layout and pushes the rows to the top. refreshLines() inserts
    // rows by position ahead of it; appending one would put it below the gap.
    linesLayout_->addStretch(1);
    linesScroll_->setWidget(linesBox_);
    layout->addWidget(linesScroll_, 1);

    // Shares the space with the scroll area above: refreshLines() shows one and hides the other,
    // depending on whether the draft has lines.
    noLines_ = secondary(QStringLiteral("No items yet. Search or scan above to add them."), box);
    noLines_->setObjectName(QStringLiteral("noLines"));
    noLines_->setAlignment(Qt::AlignCenter);
    layout->addWidget(noLines_, 1);
    return box;
}

QWidget* RecordSaleSheet::buildNoteColumn() {
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("noteColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    note_ = new QLineEdit(column);
    note_->setObjectName(QStringLiteral("noteField"));
    note_->setAccessibleName(QStringLiteral("Note"));
    note_->setPlaceholderText(QStringLiteral("Note (optional) \u2014 order number, delivery address\u2026"));
    connect(note_, &QLineEdit::textEdited, this, [this](const QString& t) { changeDraft([&](SaleDraft& d) { d.note = t; }); });
    layout->addWidget(note_);

    auto* discountRow = new QHBoxLayout;
    discountRow->setSpacing(6);
    auto* discountLabel = plain(QStringLiteral("Sale Discount"), column);
    discountRow->addWidget(discountLabel);
    discountRow->addWidget(secondary(QStringLiteral("\u20B5"), column));
    saleDiscount_ = new NumberField(0, 2, column);
    saleDiscount_->setObjectName(QStringLiteral("saleDiscountField"));
    saleDiscount_->setAccessibleName(QStringLiteral("Sale Discount"));
    saleDiscount_->setPlaceholderText(QStringLiteral("0.00"));
    saleDiscount_->setFixedWidth(90);
    discountLabel->setBuddy(saleDiscount_);
    // The field reports in two ways, by valueChanged and through followTyping() at each keystroke.
    // Handing over the same value twice does no harm, since changeDraft() stops when the draft
    // stays equal.
    auto writeDiscount = [this](double v) { changeDraft([&](SaleDraft& d) { d.saleDiscount = v; }); };
    connect(saleDiscount_, &NumberField::valueChanged, this, writeDiscount);
    followTyping(saleDiscount_, writeDiscount);
    discountRow->addWidget(saleDiscount_);
    discountRow->addWidget(secondary(QStringLiteral("off the whole sale, before tax"), column, Style::TextStyle::caption));
    discountRow->addStretch(1);
    layout->addLayout(discountRow);

    warning_ = plain(QString(), column);
    warning_->setObjectName(QStringLiteral("stockWarning"));
    warning_->setFont(Style::font(Style::TextStyle::callout));
    warning_->setWordWrap(true);
    Style::setTextColor(warning_, Style::color(Style::Color::orange));
    warning_->setVisible(false);
    layout->addWidget(warning_);

    error_ = new ErrorLine(QStringLiteral("exclamationmark.triangle.fill"), column);
    error_->textLabel()->setFont(Style::font(Style::TextStyle::callout));
    layout->addWidget(error_);

    recordedScroll_ = new QScrollArea(column);
    recordedScroll_->setObjectName(QStringLiteral("recordedScroll"));
    recordedScroll_->setFrameShape(QFrame::NoFrame);
    recordedScroll_->setWidgetResizable(true);
    recordedScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    recordedScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* recordedBox = new QWidget(recordedScroll_);
    recordedBox->setObjectName(QStringLiteral("recordedSales"));
    recordedLines_ = new QVBoxLayout(recordedBox);
    recordedLines_->setContentsMargins(0, 0, 0, 0);
    recordedLines_->setSpacing(3);
    recordedScroll_->setWidget(recordedBox);
    recordedScroll_->setVisible(false);
    layout->addWidget(recordedScroll_);
    return column;
}

// ---- the draft and its figures ---------------------------------------------------------------------

void RecordSaleSheet::changeDraft(const std::function<void(SaleDraft&)>& change) {
    // The gate for edits made in the controls. During refreshAll() the widgets are being set from
    // the draft, and their signals must end here, or a refresh would start another refresh.
    if (updating_) return;
    // The change is made on a copy so that old and new can be compared. An edit that leaves the
    // draft equal returns early, which avoids needless work and keeps an error message on the
    // screen.
    SaleDraft next = draft_;
    change(next);
    if (next == draft_) return;
    draft_ = std::move(next);
    // A refusal was about the draft as it stood; once that has changed, the message no longer
    // applies.
    error_->clearError();
    recompute();
    refreshAll();
}

// The three results belong to the same draft and are renewed together. Call this after writing to
// draft_ directly and before refreshAll(): totals_.lines is read by line position, so figures from
// an older draft could land on the wrong row.
void RecordSaleSheet::recompute() {
    SalesService& sales = context_.environment.sales();
    totals_ = sales.totals(draft_);
    breakdown_ = sales.taxBreakdown(draft_);
    shortfalls_ = sales.shortfalls(draft_);
}

void RecordSaleSheet::refreshAll() {
    // Held for the whole refresh, since the steps below write to fields whose signals lead to
    // changeDraft().
    updating_ = true;
    refreshDetails();
    refreshSuggestions();
    refreshLines();
    refreshTotals();
    refreshNotes();
    updating_ = false;
}

// Finds the items on sale that contain the text in their name or SKU, or whose barcode equals it,
// sorted by name. A limit of 0 means no limit. An empty search returns nothing, although an empty
// text would be contained in every name.
std::vector<ProductVariant*> RecordSaleSheet::candidates(size_t limit) const {
    const QString trimmed = search_->text().trimmed();
    const QString query = trimmed.toLower();
    if (query.isEmpty()) return {};
    items_->update(context_.store, *variants_);
    std::vector<const ItemIndex::Entry*> kept;
    for (const ItemIndex::Entry& e : items_->entries) {
        if (e.lowerName.contains(query) || e.lowerSku.contains(query) || e.barcode == trimmed) kept.push_back(&e);
    }
    // Only the first few are wanted: they are picked out without sorting the rest.
    const size_t n = limit == 0 ? kept.size() : std::min(limit, kept.size());
    // Sorts just the first n places. With 50 items found and a limit of 8, the best 8 stand in
    // order at the front and the rest are left unsorted; with 3 found, n is 3.
    std::partial_sort(kept.begin(), kept.begin() + qsizetype(n), kept.end(), &ItemIndex::before);
    std::vector<ProductVariant*> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back(kept[i]->variant);
    return out;
}

std::vector<ProductVariant*> RecordSaleSheet::matches() const { return candidates(kMaxMatches); }

// Runs when the text changes and when the variants do, so stock or an archived item is reflected
// without typing. The height is fitted after the rows are set, because it is calculated from their
// number.
void RecordSaleSheet::refreshMatches() {
    const QString trimmed = search_->text().trimmed();
    const std::vector<ProductVariant*> found = matches();
    matchModel_->setRows(found);
    fitRows(matchList_);
    matchList_->setVisible(!found.empty());
    noMatch_->setVisible(found.empty() && !trimmed.isEmpty());
    // Asks whether the label is shown within the sheet, which holds even while the sheet itself
    // isn't on the screen yet; isVisible() would say no at that time.
    if (noMatch_->isVisibleTo(this))
        noMatch_->setText(QStringLiteral("No active product matches \"") + trimmed + QStringLiteral("\"."));
}

// Return in the search field adds an item when the text settles on one: first an exact code,
// otherwise a sole match. When several items match partly, nothing is added and the list stays for
// choosing.
void RecordSaleSheet::submitSearch() {
    const QString trimmed = search_->text().trimmed();
    if (trimmed.isEmpty()) return;
    // An exact barcode or SKU adds its item wherever it sorts among all the candidates, so a code never
    // fails because longer names sort before it; of several, the first by name.
    items_->update(context_.store, *variants_);
    const QString query = trimmed.toLower();
    const ItemIndex::Entry* exact = nullptr;
    const ItemIndex::Entry* only = nullptr;
    int found = 0;
    for (const ItemIndex::Entry& e : items_->entries) {
        // With SKUs "AB1" and "AB10", typing "ab1" matches both by content, but only the first is
        // equal as a whole, so it is added at once.
        const bool code = (!e.barcode.isEmpty() && e.barcode == trimmed) || e.lowerSku == query;
        // Keeps the exact hit that comes first in the list's order, in one pass and without
        // sorting.
        if (code && (!exact || ItemIndex::before(&e, exact))) exact = &e;
        if (code || e.lowerName.contains(query) || e.lowerSku.contains(query)) {
            // Holds the latest match, so it means something only when the count ends at exactly 1.
            only = &e;
            ++found;
        }
    }
    if (exact) {
        add(*exact->variant);
    } else if (found == 1) {
        add(*only->variant);
    }
}

void RecordSaleSheet::add(const ProductVariant& variant) {
    // The sales service works on changeDraft()'s copy of the draft; totals and rows follow only if
    // it has really altered something.
    changeDraft([&](SaleDraft& d) { context_.environment.sales().add(variant, d); });
    // Clearing the field closes the match list through its textChanged signal, and the focus
    // returns to it, so the next scan can follow without touching the mouse.
    search_->clear();
    search_->setFocus(Qt::OtherFocusReason);
}

void RecordSaleSheet::choose(const Customer& customer) {
    const QUuid id = customer.id();
    const QString name = customer.name();
    const QString phone = customer.phone();
    // The ID links the sale to the saved customer. Name and phone are set with it, so the draft
    // still has them to show if the record can't be found later.
    changeDraft([&](SaleDraft& d) {
        d.customerID = id;
        d.customerName = name;
        d.customerPhone = phone;
    });
    search_->setFocus(Qt::OtherFocusReason);
    // Needed when this customer was on the draft already: changeDraft() then returns without a
    // refresh, and the panel would stay as it was.
    refreshSuggestions();
}

void RecordSaleSheet::refreshDetails() {
    {
        // Setting the index below emits the same signal as a choice by the user, so both boxes are
        // silenced until the end of this block.
        const QSignalBlocker a(channel_), b(payment_);
        const auto channels = allCases<SaleChannel>();
        // Turns the draft's value into its position in allCases(), the reverse of what the box's
        // handler does. The third case in the list gives index 2.
        channel_->setCurrentIndex(int(std::find(channels.begin(), channels.end(), draft_.channel) - channels.begin()));
        const auto methods = allCases<PaymentMethod>();
        payment_->setCurrentIndex(int(std::find(methods.begin(), methods.end(), draft_.paymentMethod) - methods.begin()));
    }
    // An ID whose customer isn't found is treated like no saved customer: the text fields are
    // shown, with the name and phone held in the draft.
    Customer* chosen = draft_.customerID ? context_.environment.customers().customer(*draft_.customerID) : nullptr;
    if (chosen) {
        chipText_->setFullText(chosen->summary());
        customerStack_->setCurrentIndex(1);
    } else {
        customerStack_->setCurrentIndex(0);
        // Written only when different. setText() moves the cursor to the end, so writing on each
        // keystroke would disturb someone correcting the middle of a name.
        if (customerName_->text() != draft_.customerName) customerName_->setText(draft_.customerName);
        if (customerPhone_->text() != draft_.customerPhone) customerPhone_->setText(draft_.customerPhone);
    }
}

void RecordSaleSheet::refreshSuggestions() {
    const QString typed = draft_.customerName.trimmed();
    const QWidget* focus = QApplication::focusWidget();
    // Focus inside the panel counts as well; otherwise the panel would vanish as soon as a click
    // or Tab moved the keyboard from the field into it.
    const bool focused = customerName_->hasFocus() || (focus && suggestions_->isAncestorOf(focus));
    // Four conditions hold together: no saved customer chosen, the focus in the field or panel,
    // some text typed, and no Escape since the last typing.
    const bool show = !draft_.customerID && focused && !typed.isEmpty() && !suggestionsClosed_;
    if (show) {
        std::vector<Customer*> found = context_.environment.customers().matches(typed, kMaxSuggestions);
        QHash<QUuid, qint64> counts;
        // The first count after sign-in reads the shop's sales, which takes a while in a busy store.
        const bool cold = !found.empty() && !context_.store.isLoaded(Entity::Sale);
        if (cold) QApplication::setOverrideCursor(Qt::WaitCursor);
        for (Customer* c : found) counts.insert(c->id(), context_.store.count<Sale>(Filter<Sale>::eq(Sale::F::customer, c)));
        if (cold) QApplication::restoreOverrideCursor();
        customerModel_->setSuggestions(std::move(found), std::move(counts));
        // Another text means other suggestions, so the mark is dropped. For the same text, as
        // after a change in the store, it stays where it was.
        if (typed != suggestedFor_) markedSuggestion_ = -1;
        suggestedFor_ = typed;
        // The list may have become shorter. With mark 5 and now three customers, there are 4
        // entries, the last being 3, so the mark moves to 3, the entry for adding a customer. A
        // mark of -1 is unaffected.
        markedSuggestion_ = std::min(markedSuggestion_, suggestionCount() - 1);
        fitRows(suggestionList_);
        suggestionList_->setVisible(customerModel_->rowCount() > 0);
        const QString glyph = Style::glyph(QStringLiteral("plus.circle"));
        const QString text = QStringLiteral("Add \u201C") + typed + QStringLiteral("\u201D as a new customer\u2026");
        addTypedText_->setFullText((glyph.isEmpty() ? QString() : glyph + QLatin1Char(' ')) + text);
        addTyped_->setAccessibleName(text);
    } else {
        // Forgetting the text as well as the mark lets the panel start unmarked when it opens
        // again for the same name.
        markedSuggestion_ = -1;
        suggestedFor_.clear();
    }
    suggestions_->setVisible(show);
    showMark();
}

// The extra one is the button for adding the typed name, which comes after the customers. With 4
// customers the entries are 0 to 3, and 4 is the button, so there is one entry even when no
// customer matches.
int RecordSaleSheet::suggestionCount() const { return customerModel_->rowCount() + 1; }

void RecordSaleSheet::markSuggestion(int index) {
    // The value -1 means that nothing is marked. Limiting here lets the key handler pass a step
    // too far in either direction.
    markedSuggestion_ = std::clamp(index, -1, suggestionCount() - 1);
    showMark();
    // The focus stays in the field, so the suggestion marked is told to a screen reader as the item
    // the keyboard is on (the field's description says it too, see showMark).
    if (!QAccessible::isActive() || markedSuggestion_ < 0) return;
    // An index equal to the number of rows is the button below the list. It is a widget of its own
    // and not a table cell, so it is reported directly.
    if (markedSuggestion_ == customerModel_->rowCount()) {
        QAccessibleEvent focus(addTyped_, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
        return;
    }
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(suggestionList_);
    QAccessibleInterface* cell =
        list && list->tableInterface() ? list->tableInterface()->cellAt(markedSuggestion_, CustomerSuggestionModel::name) : nullptr;
    if (!cell) return;
    QAccessibleEvent focus(suggestionList_, QAccessible::Focus);
    // The event is sent for the table and names the cell by its child number, which tells the
    // screen reader which row is meant. If the table offers no such cell, the method has already
    // returned.
    focus.setChild(list->indexOfChild(cell));
    QAccessible::updateAccessibility(&focus);
}

// Draws the state held in markedSuggestion_: a row selection for a customer, highlight colours for
// the add button, and neither for -1. It changes no state of the draft, so it can be called after
// every refresh.
void RecordSaleSheet::showMark() {
    const int rows = customerModel_->rowCount();
    QItemSelectionModel* selection = suggestionList_->selectionModel();
    if (markedSuggestion_ >= 0 && markedSuggestion_ < rows) {
        const QModelIndex at = customerModel_->index(markedSuggestion_, CustomerSuggestionModel::name);
        selection->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        suggestionList_->scrollTo(at);
    } else {
        selection->clearSelection();
    }
    const bool addMarked = markedSuggestion_ == rows;
    // The field the keyboard is in describes the suggestion marked: name, phone and sales.
    QString described;
    if (markedSuggestion_ >= 0 && markedSuggestion_ < rows) {
        const QModelIndex at = customerModel_->index(markedSuggestion_, CustomerSuggestionModel::name);
        described = at.data(Qt::AccessibleTextRole).toString() + kDot + at.data(Qt::AccessibleDescriptionRole).toString();
    } else if (addMarked) {
        described = addTyped_->accessibleName();
    }
    // Written only when different, so refreshing with the same mark doesn't announce the same text
    // again.
    if (customerName_->accessibleDescription() != described) customerName_->setAccessibleDescription(described);
    // The fill property doubles as a record of whether the button is painted as marked, so the
    // palette is rebuilt only when that changes.
    if (addTyped_->autoFillBackground() != addMarked) {
        QPalette p = addTyped_->palette();
        p.setColor(QPalette::Button, addMarked ? palette().color(QPalette::Active, QPalette::Highlight)
                                               : palette().color(QPalette::Button));
        p.setColor(QPalette::ButtonText, addMarked ? palette().color(QPalette::Active, QPalette::HighlightedText)
                                                   : palette().color(QPalette::ButtonText));
        addTyped_->setPalette(p);
        addTyped_->setAutoFillBackground(addMarked);
        addTyped_->update();
    }
}

// Returns false when the panel is hidden or nothing is marked, and true once the mark has been
// acted on. An index below the row count is a customer, the one after them opens the form.
bool RecordSaleSheet::chooseMarked() {
    if (!suggestions_->isVisible() || markedSuggestion_ < 0) return false;
    if (markedSuggestion_ < customerModel_->rowCount()) {
        if (Customer* c = customerModel_->recordAt(customerModel_->index(markedSuggestion_, 0))) choose(*c);
    } else {
        openNewCustomer();
    }
    return true;
}

void RecordSaleSheet::refreshLines() {
    // Rows of lines that left go; rows of new lines are made; every row is brought up to date in place.
    for (auto it = rows_.begin(); it != rows_.end();) {
        // Rows are matched to lines by ID and kept where possible. Building them anew on each
        // refresh would destroy the field being typed in, with its focus and cursor.
        const bool kept = std::any_of(draft_.lines.begin(), draft_.lines.end(),
                                      [&](const SaleDraft::Line& l) { return l.id == (*it)->id; });
        if (kept) {
            ++it;
            continue;
        }
        (*it)->widget->hide();
        (*it)->widget->deleteLater();
        // The bookkeeping goes now, but the widget has just been hidden and left for later
        // deletion: the removal may come from a click on this row's own button, whose handler is
        // still running.
        it = rows_.erase(it);
    }
    for (size_t i = 0; i < draft_.lines.size(); ++i) {
        const QUuid id = draft_.lines[i].id;
        auto found = std::find_if(rows_.begin(), rows_.end(), [&](const auto& r) { return r->id == id; });
        if (found == rows_.end()) {
            auto row = std::make_unique<LineRow>();
            row->id = id;
            row->widget = new QWidget(linesBox_);
            row->widget->setObjectName(QStringLiteral("lineRow"));
            // Lets the palette's window colour show, which updateRow() uses for the tint of a line
            // short of stock.
            row->widget->setAutoFillBackground(true);
            auto* h = new QHBoxLayout(row->widget);
            h->setContentsMargins(10, 5, 10, 5);
            h->setSpacing(8);
            auto* itemColumn = new QVBoxLayout;
            itemColumn->setSpacing(1);
            row->name = new ElidedLabel(row->widget);
            row->name->setObjectName(QStringLiteral("lineName"));
            row->sku = new ElidedLabel(row->widget);
            row->sku->setObjectName(QStringLiteral("lineSku"));
            row->sku->setFont(Style::font(Style::TextStyle::caption));
            Style::setTextColor(row->sku, Style::secondaryText(this));
            itemColumn->addWidget(row->name);
            itemColumn->addWidget(row->sku);
            h->addLayout(itemColumn, 1);
            row->stock = plain(QString(), row->widget);
            row->stock->setObjectName(QStringLiteral("lineStock"));
            row->stock->setFont(monoDigits(row->stock->font()));
            row->stock->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row->stock->setFixedWidth(kStockWidth);
            h->addWidget(row->stock);
            auto field = [&](int minD, int maxD, int width, const char* name, const QString& accessible) {
                auto* f = new NumberField(minD, maxD, row->widget);
                f->setObjectName(QString::fromLatin1(name));
                f->setAccessibleName(accessible);
                f->setFixedWidth(width);
                h->addWidget(f);
                return f;
            };
            row->quantity = field(0, 3, kQuantityWidth, "quantityField", QStringLiteral("Qty"));
            row->price = field(2, 2, kPriceWidth, "priceField", QStringLiteral("Unit Price"));
            row->discount = field(0, 2, kDiscountWidth, "discountField", QStringLiteral("Discount"));
            row->discount->setToolTip(QStringLiteral("Amount off this line, before tax"));
            row->amount = plain(QString(), row->widget);
            row->amount->setObjectName(QStringLiteral("lineAmount"));
            row->amount->setFont(monoDigits(row->amount->font()));
            row->amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row->amount->setFixedWidth(kAmountWidth);
            h->addWidget(row->amount);
            row->remove = new QToolButton(row->widget);
            row->remove->setObjectName(QStringLiteral("removeLineButton"));
            row->remove->setAutoRaise(true);
            row->remove->setFixedWidth(kRemoveWidth);
            row->remove->setIcon(Style::icon(QStringLiteral("minus.circle.fill")));
            if (row->remove->icon().isNull()) row->remove->setText(QStringLiteral("\u2212"));
            Style::setTextColor(row->remove, Style::color(Style::Color::red));
            row->remove->setToolTip(QStringLiteral("Remove this line"));
            row->remove->setAccessibleName(QStringLiteral("Remove this line"));
            h->addWidget(row->remove);

            // Each field writes to the line with its id; a late write for a line gone is dropped.
            auto write = [this, id](double SaleDraft::Line::*member) {
                // One maker serves the three fields: the pointer to a member says which number of
                // the line to set. The closures hold the ID by value, so they remain right when
                // the line changes position.
                return [this, id, member](double v) {
                    changeDraft([&](SaleDraft& d) {
                        auto l = std::find_if(d.lines.begin(), d.lines.end(), [&](const auto& x) { return x.id == id; });
                        if (l != d.lines.end()) (*l).*member = v;
                    });
                };
            };
            connect(row->quantity, &NumberField::valueChanged, this, write(&SaleDraft::Line::quantity));
            connect(row->price, &NumberField::valueChanged, this, write(&SaleDraft::Line::unitPrice));
            connect(row->discount, &NumberField::valueChanged, this, write(&SaleDraft::Line::lineDiscount));
            // In addition to valueChanged, which the connections above handle, this passes on the
            // number while it is still being typed.
            followTyping(row->quantity, write(&SaleDraft::Line::quantity));
            followTyping(row->price, write(&SaleDraft::Line::unitPrice));
            followTyping(row->discount, write(&SaleDraft::Line::lineDiscount));
            connect(row->remove, &QToolButton::clicked, this, [this, id] { removeLine(id); });
            row->widget->show();
            // Places the new row at the position of its line. Taking the smaller of the two
            // numbers keeps the insertion point inside the vector.
            found = rows_.insert(rows_.begin() + qsizetype(std::min(i, rows_.size())), std::move(row));
        } else if (size_t(found - rows_.begin()) != i) {
            // Positions before i are already settled, so the row found is further back and erasing
            // it doesn't shift i. With rows A, B, C and lines C, A, B, the first step takes C from
            // 2 to 0, and the other two are then in place.
            auto moved = std::move(*found);
            rows_.erase(found);
            found = rows_.insert(rows_.begin() + qsizetype(i), std::move(moved));
        }
        // The layout is brought into the same order as the vector. A widget already in its place
        // isn't touched, and the stretch at the end stays last.
        if (linesLayout_->indexOf((*found)->widget) != int(i)) {
            linesLayout_->removeWidget((*found)->widget);
            linesLayout_->insertWidget(int(i), (*found)->widget);
        }
        updateRow(**found, i);
    }
    const bool empty = draft_.lines.empty();
    linesScroll_->setVisible(!empty);
    noLines_->setVisible(empty);
}

// Brings one row up to date from the draft line and totals at the same position. A variant that
// can't be found shows as "Missing item" with no SKU and a stock of 0, so the line can still be
// seen and removed.
void RecordSaleSheet::updateRow(LineRow& row, size_t position) {
    const SaleDraft::Line& line = draft_.lines[position];
    const ProductVariant* v = context_.environment.sales().variant(line.variantID);
    row.name->setFullText(v ? v->displayName() : QStringLiteral("Missing item"));
    row.sku->setFullText(v ? v->sku() : QString());
    // A shortfall names a variant, not a line. If the same item stands on two lines, both are
    // marked as short.
    const bool isShort = std::any_of(shortfalls_.begin(), shortfalls_.end(),
                                     [&](const StockShortfall& s) { return s.variantID == line.variantID; });
    row.stock->setText(Quantity::format(v ? v->quantityOnHand() : 0));
    Style::setTextColor(row.stock, isShort ? Style::color(Style::Color::orange) : Style::secondaryText(this));
    row.stock->setToolTip(isShort ? QStringLiteral("Not enough in stock for this sale") : QString());
    // A new row starts with shortTinted false, which would look like no change for a line with
    // enough stock. The missing property shows that no palette has been set yet, so the first pass
    // sets it either way.
    if (isShort != row.shortTinted || !row.widget->property("tinted").isValid()) {
        QPalette p = row.widget->palette();
        p.setColor(QPalette::Window, isShort ? Style::withAlpha(Style::color(Style::Color::orange), 0.07)
                                             : palette().color(QPalette::Window));
        row.widget->setPalette(p);
        row.shortTinted = isShort;
        row.widget->setProperty("tinted", isShort);
    }
    // A field being typed in keeps its text; the others show the draft.
    auto show = [](NumberField* f, double value) {
        // Rewriting the field now would replace a half-typed number and move the cursor. The draft
        // has the value by way of followTyping().
        if (f->hasFocus() && f->isModified()) return;
        // The second condition fills a field whose value already equals the draft but which shows
        // no text, as it can be when cleared.
        if (f->value() != value || f->text().isEmpty()) f->setValue(value);
    };
    show(row.quantity, line.quantity);
    show(row.price, line.unitPrice);
    show(row.discount, line.lineDiscount);
    const bool mayPrice = context_.session.can(Permission::changePrices);
    // Enabled or not is decided on each refresh from the present session, so the field follows a
    // change of permission. Quantity and discount don't depend on it.
    row.price->setEnabled(mayPrice);
    row.price->setToolTip(mayPrice ? QStringLiteral("Change the price for this sale only")
                                   : QStringLiteral("Only an admin or manager can change a price"));
    // Shows the line less its own discount: gross 30.00 and 5.00 off gives 25.00. A discount on
    // the whole sale appears only in the totals. The range check leaves the cell empty if there
    // are no figures for this position.
    row.amount->setText(position < totals_.lines.size()
                            ? Currency::format(totals_.lines[position].gross - totals_.lines[position].lineDiscount)
                            : QString());
}

// The rows are made anew each time, because their number varies with the discounts and the tax
// pieces. takeAt() hands over the layout item but not its widget, so both are deleted.
void RecordSaleSheet::refreshTotals() {
    while (QLayoutItem* item = totalsGrid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int r = 0;
    auto row = [&](const QString& label, const QString& amount, bool bold = false) {
        QLabel* l = bold ? plain(label, totalsBox_) : secondary(label, totalsBox_);
        QLabel* a = plain(amount, totalsBox_);
        l->setObjectName(QStringLiteral("totalLabel"));
        a->setObjectName(QStringLiteral("totalAmount"));
        a->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont f = bold ? Style::font(Style::TextStyle::title3, QFont::Bold) : l->font();
        if (bold) l->setFont(f);
        a->setFont(monoDigits(f));
        totalsGrid_->addWidget(l, r, 0);
        totalsGrid_->addWidget(a, r, 1);
        ++r;
    };
    row(QStringLiteral("Subtotal"), Currency::format(totals_.subtotal));
    // Discount rows appear only when there is something to take off, so a plain sale shows
    // subtotal, tax and total.
    if (totals_.lineDiscountTotal > 0) row(QStringLiteral("Line Discounts"), minus(totals_.lineDiscountTotal));
    if (totals_.saleDiscount > 0) row(QStringLiteral("Sale Discount"), minus(totals_.saleDiscount));
    for (const SaleCalculator::TaxPiece& piece : breakdown_) row(piece.label, Currency::format(piece.amount));
    // With no tax pieces a zero row stands in, so the box shows tax in every case.
    if (breakdown_.empty()) row(QStringLiteral("Tax"), Currency::format(0));
    auto* rule = new QFrame(totalsBox_);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    // The line spans both columns and takes a row number of its own; otherwise the total would be
    // placed in the same cells.
    totalsGrid_->addWidget(rule, r++, 0, 1, 2);
    row(QStringLiteral("Total"), Currency::format(totals_.total), true);
}

void RecordSaleSheet::refreshNotes() {
    // Compared first, as with the customer's name, so that typing in the middle of the note keeps
    // its cursor.
    if (note_->text() != draft_.note) note_->setText(draft_.note);
    // The same rule as for the line fields: a discount being typed keeps its text.
    if (!(saleDiscount_->hasFocus() && saleDiscount_->isModified()) && saleDiscount_->value() != draft_.saleDiscount)
        saleDiscount_->setValue(draft_.saleDiscount);
    warning_->setVisible(!shortfalls_.empty());
    const QString glyph = Style::glyph(QStringLiteral("exclamationmark.triangle.fill"));
    // The wording is chosen by the same permission that record() uses to pick between a question
    // and a PIN, so the warning announces the step that will follow.
    warning_->setText((glyph.isEmpty() ? QString() : glyph + QLatin1Char(' ')) +
                      (context_.session.can(Permission::approveBeyondStock)
                           ? QStringLiteral("Selling more than is in stock \u2014 you'll be asked to confirm.")
                           : QStringLiteral("Selling more than is in stock needs an admin's or manager's PIN.")));
    // Ctrl+Return looks at this state too, so an empty sale is held back on both paths.
    record_->setEnabled(!draft_.lines.empty());
    // Once a sale has been recorded there is nothing to cancel about it, so the button says that
    // the work is done.
    cancel_->setText(recorded_.empty() ? QStringLiteral("Cancel") : QStringLiteral("Done"));
}

// Every keystroke of a readable number reaches the draft, as leaving the field would hand it over, so
// the amounts and totals shown are those Record Sale would record. Text that is no number stands for the
// field's last value, which leaving the field puts back.
void RecordSaleSheet::followTyping(NumberField* field, std::function<void(double)> write) {
    // Typing "12" writes 1 and then 12, so the totals move with each digit. An unreadable text
    // such as "1x" writes the value the field last held. The number is read by the field's own
    // locale, which decides the decimal sign.
    connect(field, &QLineEdit::textEdited, this, [field, write = std::move(write)](const QString& text) {
        write(NumberField::parse(text, field->locale()).value_or(field->value()));
    });
}

void RecordSaleSheet::removeLine(const QUuid& lineID) {
    // Done before the row is looked up: handing over values can change the draft and refresh the
    // rows, which could leave an iterator taken earlier pointing nowhere.
    commitEditing();
    const auto at = std::find_if(rows_.begin(), rows_.end(), [&](const auto& r) { return r->id == lineID; });
    const QWidget* focused = QApplication::focusWidget();
    // Focus and position are noted before the line goes. The change below erases the row from the
    // vector, so the iterator must not be used after it.
    const bool hadFocus = at != rows_.end() && focused && (*at)->widget->isAncestorOf(focused);
    const size_t position = size_t(at - rows_.begin());
    changeDraft([&](SaleDraft& d) {
        d.lines.erase(std::remove_if(d.lines.begin(), d.lines.end(), [&](const auto& l) { return l.id == lineID; }),
                      d.lines.end());
    });
    // The keyboard stays on the lines: the remove button of the line now in that place, or the search.
    if (!hadFocus) return;
    if (rows_.empty()) {
        search_->setFocus(Qt::OtherFocusReason);
    } else {
        // With three lines and the last one removed, position 2 is limited to 1, the new last
        // line. Removing the first one gives position 0, now held by the line that followed it.
        QToolButton* next = rows_[std::min(position, rows_.size() - 1)]->remove;
        next->setFocus(Qt::OtherFocusReason);
        linesScroll_->ensureWidgetVisible(next);
    }
}

// A value still being typed counts: every field of the sheet with unread text hands it over first.
void RecordSaleSheet::commitEditing() {
    // A button press by shortcut doesn't take the focus from a field, so the field wouldn't finish
    // by itself. Emitting the signal by hand does what leaving it would do. The search takes in
    // the lines and the sale discount alike, since all of them are descendants of the sheet.
    for (NumberField* f : findChildren<NumberField*>()) {
        if (f->isModified()) emit f->editingFinished();
    }
}

// ---- recording -------------------------------------------------------------------------------------

QString RecordSaleSheet::errorMessage() const { return error_->error(); }

// Called without an approver at first and again with one after an approval, running through the
// same steps both times. On a refusal or an open approval the draft stays as it is and can be
// tried again; it is replaced only after the service has returned a sale.
void RecordSaleSheet::record(const User* approvedBy) {
    if (draft_.lines.empty()) return;
    // Has to come before the service reads the draft, or a quantity still being typed could be
    // missing from the sale.
    commitEditing();
    error_->clearError();
    // Dates an untouched sale by this moment and not by the last tick. A date picked by hand
    // stays.
    followClock();
    Sale* sale = nullptr;
    {
        // Override cursors are stacked, so each way out below takes this one off exactly once, and
        // does so before a question or sheet opens, which would otherwise appear under a wait
        // cursor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            sale = context_.environment.sales().record(draft_, context_.session.currentUser(), approvedBy, now());
        } catch (const SaleError& e) {
            QApplication::restoreOverrideCursor();
            // Needing approval is a step in the process and not an error, so no message is set. A
            // user who may approve confirms the sale personally; for others someone with a PIN has
            // to step in.
            if (e.kind() == SaleError::Kind::needsApproval) {
                if (context_.session.can(Permission::approveBeyondStock)) {
                    askToConfirm(e.shortfalls());
                } else {
                    askForPIN(e.shortfalls());
                }
                return;
            }
            error_->setError(e.message());
            return;
        } catch (const AppError& e) {
            QApplication::restoreOverrideCursor();
            error_->setError(e.message());
            return;
        } catch (const std::exception& e) {
            QApplication::restoreOverrideCursor();
            error_->setError(QString::fromUtf8(e.what()));
            return;
        }
        QApplication::restoreOverrideCursor();
    }

    SoundEffects::play(SoundEffect::sale);
    QString text = sale->number() + kDot + Currency::format(sale->total());
    if (!sale->overrideApprovedBy().isEmpty())
        text += QStringLiteral(" \u00B7 beyond stock, approved by ") + sale->overrideApprovedBy();
    // Comes before the refresh below, which reads this list to decide whether the button says
    // Cancel or Done.
    addRecorded({sale->id(), text});

    // The next sale keeps the date, type and payment method and starts with no lines, customer,
    // note or discount. That suits entering several sales of the same day one after another.
    SaleDraft next;
    next.saleDate = draft_.saleDate;
    next.channel = draft_.channel;
    next.paymentMethod = draft_.paymentMethod;
    draft_ = std::move(next);
    {
        const QSignalBlocker block(saleDiscount_);
        // refreshNotes() leaves a discount field alone while it has the focus and typed text, so
        // the old amount could survive into the next sale. It is cleared here, with its signal
        // blocked so that it doesn't count as an edit.
        saleDiscount_->setValue(0);
    }
    recompute();
    refreshAll();
    search_->setFocus(Qt::OtherFocusReason);
}

void RecordSaleSheet::askToConfirm(const std::vector<StockShortfall>& shortfalls) {
    QStringList lines;
    for (const StockShortfall& s : shortfalls) lines << s.text();
    AlertRequest request;
    request.style = AlertStyle::warning;
    request.message = QStringLiteral("Sell more than is in stock?");
    request.informativeText = lines.join(QLatin1Char('\n')) +
                              QStringLiteral("\n\nStock will go below zero until it's received or counted. "
                                             "You'll be recorded as approving it.");
    request.buttons = {QStringLiteral("Cancel"), QStringLiteral("Sell Anyway")};
    // Button 0 is Cancel, for Return as well as Escape, so a stray key press doesn't sell beyond
    // stock.
    request.defaultButton = 0;
    request.escapeButton = 0;
    // The answer is compared by its title, so this text and the one in the button list must be
    // changed together. The signed-in user is passed as approver, and record() starts again from
    // the top.
    if (Alerts::ask(request) == QStringLiteral("Sell Anyway")) record(context_.session.currentUser());
}

void RecordSaleSheet::askForPIN(const std::vector<StockShortfall>& shortfalls) {
    QStringList lines;
    for (const StockShortfall& s : shortfalls) lines << s.text();
    // Made without a parent; the host that presents it takes it on from here.
    auto* sheet = new ApprovalSheet(lines, context_.environment.auth());
    sheet->setObjectName(QStringLiteral("approvalSheet"));
    // The sale sheet has to stand inside a SheetHost at this point, since the approval is
    // presented on the host found here.
    SheetHost* host = SheetHost::of(this);
    QPointer<SheetHost> hostRef(host);
    // The approval is taken down before recording, so that a further refusal or an error shows on
    // the sale sheet and isn't covered. The user signed in is still the one recording; the person
    // who gave the PIN is passed as approver.
    connect(sheet, &ApprovalSheet::approved, this, [this, sheet, hostRef](User* approver) {
        if (hostRef) hostRef->dismiss(sheet);
        record(approver);
    });
    // Only closes the approval. The draft is untouched, so quantities can be lowered and the sale
    // tried again.
    connect(sheet, &ApprovalSheet::cancelled, this, [sheet, hostRef] {
        if (hostRef) hostRef->dismiss(sheet);
    });
    host->present(sheet);
}

void RecordSaleSheet::addRecorded(const Recorded& entry) {
    recorded_.push_back(entry);
    auto* row = new QWidget(recordedLines_->parentWidget());
    row->setObjectName(QStringLiteral("recordedRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    const QString glyph = Style::glyph(QStringLiteral("checkmark.circle.fill"));
    auto* label = plain((glyph.isEmpty() ? QString() : glyph + QLatin1Char(' ')) + entry.text, row);
    label->setObjectName(QStringLiteral("recordedText"));
    label->setFont(Style::font(Style::TextStyle::callout));
    Style::setTextColor(label, Style::color(Style::Color::green));
    h->addWidget(label);
    auto* receipt = new QPushButton(QStringLiteral("Receipt"), row);
    receipt->setObjectName(QStringLiteral("receiptButton"));
    receipt->setFlat(true);
    receipt->setAutoDefault(false);
    receipt->setCursor(Qt::PointingHandCursor);
    receipt->setFont(Style::font(Style::TextStyle::callout));
    Style::setTextColor(receipt, Style::accent());
    receipt->setStyleSheet(QStringLiteral("padding: 0 2px;"));
    // The button keeps the sale's ID and not a pointer, and showReceipt() looks the record up at
    // the click, when it may have changed or gone.
    const QUuid id = entry.id;
    connect(receipt, &QPushButton::clicked, this, [this, id] { showReceipt(id); });
    h->addWidget(receipt);
    h->addStretch(1);
    recordedLines_->addWidget(row);
    recordedScroll_->setVisible(true);
    // The list grows with its rows up to 64 pixels and scrolls after that: content 24 high gives
    // 24, content 78 high gives 64. This keeps a long series of sales from pushing the lines out
    // of view.
    recordedScroll_->setFixedHeight(std::min(recordedLines_->parentWidget()->sizeHint().height(), 64));
    // The scroll range isn't updated until the new row has been laid out, so the jump to the
    // newest sale waits for the next turn of the event loop. With the scroll area as context, the
    // call is dropped if that is destroyed first.
    QTimer::singleShot(0, recordedScroll_, [bar = recordedScroll_->verticalScrollBar()] { bar->setValue(bar->maximum()); });
}

void RecordSaleSheet::showReceipt(const QUuid& saleID) {
    Sale* sale = context_.store.byId<Sale>(saleID);
    // A sale that has gone or is no longer live since the row was added gets no receipt; the click
    // then does nothing.
    if (!sale || !sale->isLive()) return;
    const std::vector<AppSettings*> settings = context_.store.fetch<AppSettings>();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QByteArray pdf;
    try {
        // Without a settings record the receipt is made with a null pointer in its place. The
        // document is built from the sale as it is now, not from the text in the recorded row.
        pdf = ReceiptService::pdfData(ReceiptService::document(*sale, settings.empty() ? nullptr : settings.front()));
    } catch (const std::exception&) {
        // The cursor must be restored on this path too. If the PDF can't be made, no preview opens
        // and the recorded sale is unaffected.
        QApplication::restoreOverrideCursor();
        return;
    }
    QApplication::restoreOverrideCursor();
    auto* preview = new ReceiptPreviewSheet(ReceiptPreview::make(QStringLiteral("Receipt ") + sale->number(), pdf));
    preview->setObjectName(QStringLiteral("receiptPreview"));
    // The guarded pointer covers the time until the preview is closed, when the host may already
    // be gone.
    QPointer<SheetHost> host(SheetHost::of(this));
    connect(preview, &ReceiptPreviewSheet::done, this, [host, preview] {
        if (host) host->dismiss(preview);
    });
    host->present(preview);
}

void RecordSaleSheet::openNewCustomer() {
    // With a saved customer on the sale the form opens empty, since that name and phone already
    // belong to someone. Otherwise what was typed is carried over without its outer spaces.
    const bool chosen = draft_.customerID.has_value();
    auto* sheet = new CustomerFormSheet(context_, chosen ? QString() : draft_.customerName.trimmed(),
                                        chosen ? QString() : draft_.customerPhone.trimmed());
    QPointer<SheetHost> host(SheetHost::of(this));
    // The form is dismissed before choose(), which puts the customer on the sale and moves the
    // keyboard to the search field. On Cancel the pointer is null and the draft keeps the name as
    // typed.
    connect(sheet, &CustomerFormSheet::done, this, [this, host, sheet](Customer* created) {
        if (host) host->dismiss(sheet);
        if (created) choose(*created);
    });
    host->present(sheet);
}

// ---- keys and focus --------------------------------------------------------------------------------

// Return in the search is the search's own (a scanner ends each code with it) and never records.
bool RecordSaleSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+Return is let through, because it belongs to the shortcut that records the sale.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ControlModifier)) {
            submitSearch();
            return true;
        }
    }
    // The panel is tested for null because the filter is installed on the customer field before
    // the panel is created in buildDetails().
    if (watched == customerName_ && suggestions_ && suggestions_->isVisible() &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool plainKey = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        const bool returnKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Return is claimed only when a suggestion is marked; without a mark it is left to the
        // field. Keys with Ctrl, Alt or Meta are not taken, so shortcuts keep working while the
        // panel is open.
        const bool ours = plainKey && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up ||
                                       key->key() == Qt::Key_Escape || (returnKey && markedSuggestion_ >= 0));
        if (ours && event->type() == QEvent::ShortcutOverride) {
            // Escape closes the suggestions before it may cancel the sheet.
            event->accept();
            return true;
        }
        if (ours) {
            if (key->key() == Qt::Key_Down) {
                // Down from no mark goes from -1 to 0, the first entry, and stops at the last,
                // which is the add button. Up from 0 returns to -1, so the mark is gone and Return
                // no longer picks anything.
                markSuggestion(std::min(markedSuggestion_ + 1, suggestionCount() - 1));
            } else if (key->key() == Qt::Key_Up) {
                markSuggestion(markedSuggestion_ - 1);
            } else if (key->key() == Qt::Key_Escape) {
                // Remembered as a flag because the text and focus stay as they are, and the next
                // refresh would otherwise open the panel again. Typing in the field clears it.
                suggestionsClosed_ = true;
                refreshSuggestions();
            } else {
                chooseMarked();
            }
            return true;
        }
    }
    if ((watched == customerName_ || watched == suggestionList_ || watched == addTyped_) &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // During a focus change it isn't settled yet where the focus goes. Deciding at once would
        // hide the panel while a click on a suggestion is moving the focus into it, so the check
        // waits for the next turn of the event loop.
        QTimer::singleShot(0, this, &RecordSaleSheet::refreshSuggestions);
    }
    return QWidget::eventFilter(watched, event);
}

void RecordSaleSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each time the sheet is shown the keyboard starts in the search field, ready for a scan.
    search_->setFocus(Qt::OtherFocusReason);
}

bool RecordSaleSheet::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Once the sheet is on screen, the next turn of the event loop makes what the first keystrokes
    // would otherwise wait for: the index of the items on sale and the customers' matching keys.
    if (event->type() == QEvent::Paint && !prepared_) {
        // Set before the work is queued, so further paint events don't queue it again. The first
        // paint has already been handled above, which lets the sheet appear before the longer work
        // begins.
        prepared_ = true;
        QTimer::singleShot(0, this, [this] {
            try {
                items_->update(context_.store, *variants_);
                context_.environment.customers().prepareMatching();
            } catch (const StoreError&) {
                // An unreadable store is met again, and said, at the keystroke that needs it.
            }
        });
    }
    return handled;
}

} // namespace vl
