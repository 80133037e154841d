/*
 * Shows one purchase order in a pane where the user can edit it, send it, receive it and close it
 * off. The constructor builds the widgets, load() fills the form from the order, and refresh()
 * brings the rest up to date after a change of the store or of the session's permissions. Writes
 * run the other way: a row or button signals, the pane checks the permission and calls the
 * purchasing service, and an AppError ends up in the error line. After a success the pane either
 * refreshes and stays, or emits closed() with a sentence to show. refresh() leaves the typed date
 * and notes alone, so a change made elsewhere doesn't wipe unsaved input.
 */
#include "views/purchasing/PurchaseOrderDetailView.h"

#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "components/Badges.h"
#include "components/ElidedLabel.h"
#include "components/ErrorLine.h"
#include "components/FieldFit.h"
#include "components/FocusOrder.h"
#include "components/ReceiptPreviewSheet.h"
#include "components/Rows.h"
#include "components/SheetHost.h"
#include "components/Style.h"
#include "components/WrappedLabel.h"
#include "models/LiveQuery.h"
#include "models/Models.h"
#include "models/Purchasing.h"
#include "platform/Alerts.h"
#include "services/PurchaseOrderService.h"
#include "services/ReceiptService.h"
#include "utilities/Formatting.h"
#include "views/purchasing/PurchaseOrderMessageSheet.h"
#include "views/purchasing/PurchasingText.h"
#include "views/purchasing/ReceivePurchaseOrderSheet.h"
#include "views/purchasing/StatusBadge.h"

#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vl {

namespace {

// The colour is looked up for the parent, the widget the label will sit on. Callers that want
// normal size instead of caption size pass Style::TextStyle::body.
QLabel* secondary(const QString& text, QWidget* parent, Style::TextStyle style = Style::TextStyle::caption) {
    auto* l = new QLabel(text, parent);
    l->setFont(Style::font(style));
    Style::setTextColor(l, Style::secondaryText(parent));
    return l;
}

// Called without an argument it returns a default QFont, which is the application's font, so those
// labels get that font whatever their parent uses.
QFont monospacedDigits(QFont f = {}) {
    // The application font's digits are all of one width already.
    return f;
}

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Style::font(Style::TextStyle::headline));
    return l;
}

// Returns the frame and hands its layout back through `layout`, which is written without a check
// and so must not be null. The frame owns the layout; callers just add to it.
QFrame* group(QWidget* parent, QVBoxLayout** layout) {
    auto* box = new QFrame(parent);
    box->setFrameShape(QFrame::StyledPanel);
    *layout = new QVBoxLayout(box);
    (*layout)->setContentsMargins(10, 8, 10, 8);
    (*layout)->setSpacing(6);
    return box;
}

// QString::number writes a plain "." and no group separators whatever the locale: 1234.5 becomes
// "1234.50". The text goes into the cost field, which commit() parses again.
QString twoDecimals(double v) { return QString::number(v, 'f', 2); }

const QColor kTeal(48, 176, 199);

bool isDraft(const PurchaseOrder& o) { return o.status() == PurchaseOrderStatus::draft; }

// The least room a line's item name is given: its first 20 letters and the "…", or the whole name
// when it is shorter.
int nameRoom(const QFontMetrics& fm, const QString& name) {
    const int whole = fm.horizontalAdvance(name);
    if (name.size() <= 20) return whole;
    // For a name just over 20 letters the cut form with its "…" can be wider than the whole name,
    // so the smaller of the two counts. The 2 pixels are slack on the cut form.
    return std::min(whole, fm.horizontalAdvance(name.left(20) + QStringLiteral("\u2026")) + 2);
}

} // namespace

// The item's column of a line: it asks for no more than the name's least room, so that a narrow
// pane shrinks the figures first, and takes all the row has beyond them.
class OrderLineItemColumn final : public QWidget {
public:
    // Until alignWith() has compared the rows, the column asks for its own name's room.
    OrderLineItemColumn(int room, QWidget* parent) : QWidget(parent), ownRoom_(room), room_(room) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    int ownRoom() const { return ownRoom_; }
    // Every line of the order asks for the same room, so that their figures line up in columns.
    void setRoom(int room) {
        // alignWith() runs at each refresh of the lines. Without this return every run would
        // invalidate the layouts above the row, even with nothing changed.
        if (room == room_) return;
        room_ = room;
        updateGeometry();
    }
    // Both hints give the same width, whatever the labels inside would like, so a long name can't
    // widen the row. The height still comes from the labels.
    QSize sizeHint() const override { return {room_, QWidget::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {room_, QWidget::minimumSizeHint().height()}; }

private:
    // What this line's name needs by itself. It stays as constructed, so alignWith() can work out
    // the shared room afresh from it each time.
    int ownRoom_;
    // The room asked for now: the largest ownRoom_ among the rows once alignWith() has run.
    int room_;
};

// A figure in a column of a given width, which gives way down to the widest figure of the column.
class OrderLineFigure final : public QLabel {
public:
    OrderLineFigure(int column, QWidget* parent) : QLabel(parent), column_(column) {
        // Preferred lets the layout squeeze the label below its hint, down to minimumSizeHint().
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // The width of the text alone, without column_ or least_. If least_ were counted, one wide
    // figure would keep the column wide after it had become shorter.
    int ownWidth() const { return QLabel::sizeHint().width(); }
    void setLeast(int least) {
        if (least == least_) return;
        least_ = least;
        updateGeometry();
    }
    QSize sizeHint() const override {
        const QSize s = QLabel::sizeHint();
        // The preferred width: the column's, unless the text or the widest figure of the column
        // needs more. With a text of 61, a column of 84 and a least of 70 this gives 84, while the
        // minimum below gives 70.
        return {std::max({s.width(), column_, least_}), s.height()};
    }
    QSize minimumSizeHint() const override {
        const QSize s = QLabel::sizeHint();
        // column_ is left out here on purpose: the difference between the two hints is what a
        // narrow pane can take from the figure before the item's name is cut.
        return {std::max(s.width(), least_), s.height()};
    }

private:
    // The wished-for width in pixels; 0 means that the text alone decides.
    int column_;
    // The widest text of the same column over the rows, set by alignWith(). It is 0 until then.
    int least_ = 0;
};

// ---- a line --------------------------------------------------------------------------------------

PurchaseOrderLineRow::PurchaseOrderLineRow(PurchaseOrderLine* line, bool editable, bool showReceived, QWidget* parent)
    : QWidget(parent), line_(line), editable_(editable) {
    // Which widgets a row has is settled here for its whole life: fields and a remove button when
    // editable, one "quantity × cost" label when not. If the mode changes, refreshLines() makes
    // new rows instead of converting these.
    setObjectName(QStringLiteral("lineRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    // The row's spacing is the least room between the item and its figures as well.
    row->setSpacing(10);
    // One line each, ended in "…" with the whole text in the tooltip: a wrapped label lays its text
    // out again at every width the layout tries, which a pane of many lines feels.
    auto* name = new ElidedLabel(this);
    name->setObjectName(QStringLiteral("lineName"));
    name->setFullText(line->itemName());
    // The name label is made before its column, because the column's width is measured with the
    // label's font. It then moves into the column as its child. A change of the label's font would
    // have to come before this line to be counted.
    auto* textColumn = new OrderLineItemColumn(nameRoom(name->fontMetrics(), line->itemName()), this);
    itemColumn_ = textColumn;
    name->setParent(textColumn);
    auto* text = new QVBoxLayout(textColumn);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(2);
    text->addWidget(name);
    sku_ = new ElidedLabel(textColumn);
    sku_->setObjectName(QStringLiteral("lineSku"));
    sku_->setFont(Style::font(Style::TextStyle::caption));
    Style::setTextColor(sku_, Style::secondaryText(this));
    text->addWidget(sku_);
    // The note is wrapped and may take several lines, unlike the name and SKU. Like the name it is
    // set once here; follow() updates just the SKU and the figures, so a text that can change
    // while the row lives belongs there.
    if (!line->suggestionNote().isEmpty()) {
        auto* note = new WrappedLabel(line->suggestionNote(), textColumn);
        note->setFont(Style::font(Style::TextStyle::caption2));
        Style::setTextColor(note, Style::secondaryText(this));
        note->setObjectName(QStringLiteral("suggestionNote"));
        text->addWidget(note);
    }
    // This is the one stretch factor in the row, so the item column gets the spare width and the
    // figures stay at the right.
    row->addWidget(textColumn, 1);
    // Each figure asks for its column's width but takes less before the item's name is cut short.
    if (editable_) {
        quantity_ = new QLineEdit(this);
        quantity_->setObjectName(QStringLiteral("lineQuantity"));
        quantity_->setAccessibleName(QStringLiteral("Quantity, ") + line->itemName());
        quantity_->setPlaceholderText(QStringLiteral("Qty"));
        quantity_->setMinimumWidth(46);
        quantity_->setMaximumWidth(56);
        quantity_->setAlignment(Qt::AlignRight);
        auto* cedi = secondary(QStringLiteral("\u20B5"), this, Style::TextStyle::body);
        cost_ = new QLineEdit(this);
        cost_->setObjectName(QStringLiteral("lineCost"));
        cost_->setAccessibleName(QStringLiteral("Unit cost, ") + line->itemName());
        cost_->setPlaceholderText(QStringLiteral("Cost"));
        cost_->setMinimumWidth(58);
        cost_->setMaximumWidth(70);
        cost_->setAlignment(Qt::AlignRight);
        // A QLineEdit is Expanding by default and would compete with the item's name for spare
        // width. Preferred keeps the fields within their limits, 46 to 56 and 58 to 70 pixels.
        for (QLineEdit* f : {quantity_, cost_}) f->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        row->addWidget(quantity_, 0, Qt::AlignTop);
        row->addWidget(cedi, 0, Qt::AlignTop);
        row->addWidget(cost_, 0, Qt::AlignTop);
        // Enter in either field sends both values together through commit().
        connect(quantity_, &QLineEdit::returnPressed, this, &PurchaseOrderLineRow::commit);
        connect(cost_, &QLineEdit::returnPressed, this, &PurchaseOrderLineRow::commit);
    } else {
        // Both members point to the same label: follow() writes through figures_, alignWith()
        // measures through figuresColumn_. An editable row has no such label, so both are tested
        // before use. The column width of 0 leaves the size to the text and the shared least
        // width.
        figures_ = figuresColumn_ = new OrderLineFigure(0, this);
        figures_->setObjectName(QStringLiteral("lineFigures"));
        figures_->setAlignment(Qt::AlignRight | Qt::AlignTop);
        figures_->setFont(monospacedDigits());
        row->addWidget(figures_, 0, Qt::AlignTop);
    }
    if (showReceived) {
        // Made only on request, and refreshLines() later tells whether an existing row has this
        // column by its receivedLabel(). The column wishes for 50 pixels, enough or not, and grows
        // with its text.
        received_ = receivedColumn_ = new OrderLineFigure(50, this);
        received_->setObjectName(QStringLiteral("lineReceived"));
        received_->setFont(monospacedDigits());
        received_->setAlignment(Qt::AlignRight | Qt::AlignTop);
        row->addWidget(received_, 0, Qt::AlignTop);
    }
    // Present in both kinds of row, which is why alignWith() uses valueColumn_ without a test.
    value_ = valueColumn_ = new OrderLineFigure(84, this);
    value_->setObjectName(QStringLiteral("lineValue"));
    value_->setFont(monospacedDigits());
    value_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    row->addWidget(value_, 0, Qt::AlignTop);
    if (editable_) {
        auto* remove = new QToolButton(this);
        remove->setObjectName(QStringLiteral("removeLineButton"));
        // When the style has no glyph of that name, the "⊖" character takes its place, so the
        // button still shows a sign.
        remove->setText(Style::glyph(QStringLiteral("minus.circle")).isEmpty() ? QStringLiteral("\u2296")
                                                                                : Style::glyph(QStringLiteral("minus.circle")));
        remove->setIcon(Style::icon(QStringLiteral("minus.circle")));
        remove->setAutoRaise(true);
        remove->setToolTip(QStringLiteral("Remove from the order"));
        // Every line has one: the name says which line it takes away.
        remove->setAccessibleName(QStringLiteral("Remove ") + line->itemName() + QStringLiteral(" from the order"));
        Style::setTextColor(remove, Style::color(Style::Color::red));
        row->addWidget(remove, 0, Qt::AlignTop);
        // The row only passes the wish on. The pane removes the line through the service, and the
        // row goes when the list is next rebuilt.
        connect(remove, &QToolButton::clicked, this, &PurchaseOrderLineRow::removeRequested);
    }
    // load() comes first so that loadedQuantity_ is set when follow() compares it with the line's
    // quantity.
    load();
    follow();
}

// Puts the stored values into the fields, over whatever was typed. It serves at the start, after
// input that can't be read, and when the ordered quantity changed in the store.
void PurchaseOrderLineRow::load() {
    // Remembered for a read-only row too: follow() compares with it in both modes and would
    // otherwise call load() again at each refresh.
    loadedQuantity_ = line_->quantityOrdered();
    if (!editable_) return;
    quantity_->setText(Quantity::format(line_->quantityOrdered()));
    cost_->setText(twoDecimals(line_->unitCost()));
}

// Brings the shown texts up to date without touching half-typed fields, so that the pane can call
// it after any change of the store.
void PurchaseOrderLineRow::follow() {
    // A line that is no longer live isn't read further; its row keeps the last texts until
    // refreshLines() replaces it.
    if (!line_->isLive()) return;
    const ProductVariant* v = line_->variant();
    // The line keeps its own SKU, so it can still be shown when the variant is gone. The mark
    // appears both when there is no variant and when the variant is no longer live.
    sku_->setFullText(line_->sku() + (v && v->isLive() ? QString() : QStringLiteral(" \u00B7 deleted from Products")));
    if (figures_)
        figures_->setText(Quantity::format(line_->quantityOrdered()) + QStringLiteral(" \u00D7 ") + Currency::format(line_->unitCost()));
    if (received_) {
        received_->setText(Quantity::format(line_->quantityReceived()) + QStringLiteral(" in"));
        // The test for nothing outstanding must come first, since a complete line has received
        // units as well. Of 10 ordered, 0 in shows the secondary colour, 4 in shows orange and 10
        // in shows green.
        const QColor c = line_->quantityOutstanding() <= 0 ? Style::color(Style::Color::green)
                         : line_->quantityReceived() > 0   ? Style::color(Style::Color::orange)
                                                           : Style::secondaryText(this);
        Style::setTextColor(received_, c);
    }
    value_->setText(Currency::format(line_->orderedValue()));
    // The fields are refilled only if the ordered quantity differs from the one last loaded. An
    // unrelated change of the store therefore leaves what the user is typing in place.
    if (line_->quantityOrdered() != loadedQuantity_) load();
}

// Lines the rows' columns up in two passes: first the widest need of each column, then the same
// least width for all the rows. Names needing 90 and 140 pixels both get 140, so their figures
// start at the same place. An empty list does nothing.
void PurchaseOrderLineRow::alignWith(const std::vector<PurchaseOrderLineRow*>& rows) {
    int room = 0, figures = 0, received = 0, value = 0;
    for (const PurchaseOrderLineRow* r : rows) {
        room = std::max(room, r->itemColumn_->ownRoom());
        // Read-only rows have this column and editable rows don't; a column that is missing adds
        // nothing to the maximum and is skipped again below.
        if (r->figuresColumn_) figures = std::max(figures, r->figuresColumn_->ownWidth());
        if (r->receivedColumn_) received = std::max(received, r->receivedColumn_->ownWidth());
        value = std::max(value, r->valueColumn_->ownWidth());
    }
    for (PurchaseOrderLineRow* r : rows) {
        r->itemColumn_->setRoom(room);
        if (r->figuresColumn_) r->figuresColumn_->setLeast(figures);
        if (r->receivedColumn_) r->receivedColumn_->setLeast(received);
        r->valueColumn_->setLeast(value);
    }
}

// Reads both fields and asks the pane for the change. The row doesn't write to the line itself, as
// permission and errors are the pane's business.
void PurchaseOrderLineRow::commit() {
    if (!editable_) return;
    QString typed = quantity_->text();
    const std::optional<double> quantity = PurchasingText::quantity(typed);
    if (!quantity) {
        // Text that isn't a quantity is dropped without a message, and both fields go back to the
        // stored values, the cost included.
        load();
        return;
    }
    const std::optional<double> cost = Money::parse(cost_->text());
    if (!cost) {
        // The same for an unreadable cost: a good quantity beside it is put back as well, so half
        // a change is not sent.
        load();
        return;
    }
    // Enter without a real change stops here and causes no write. Costs are compared with a small
    // tolerance because a parsed decimal need not equal the stored double to the last bit: with
    // 12.5 stored, typing "12.50" changes nothing.
    if (*quantity == line_->quantityOrdered() && std::abs(*cost - line_->unitCost()) <= 0.00001) return;
    emit changeRequested(*quantity, *cost);
}

// ---- the pane ------------------------------------------------------------------------------------

PurchaseOrderDetailView::PurchaseOrderDetailView(const AppContext& context, PurchaseOrder* order, QWidget* parent)
    : QWidget(parent), context_(context), order_(order), number_(order->number()) {
    setObjectName(QStringLiteral("purchaseOrderDetail"));
    // Archived suppliers are sorted out later, in refreshSupplierPicker(), since one that the form
    // already has chosen must stay on offer.
    suppliers_ = new LiveQuery<Supplier>(context_.store, {}, {ascending<Supplier>(Supplier::F::name)}, {}, this);
    variants_ = new LiveQuery<ProductVariant>(context_.store, {}, {}, EntitySet::of({Entity::Product}), this);
    // The widgets must exist before load() writes into them.
    build();
    // The constructor refreshes once, after the form is filled.
    constructing_ = true;
    // Ticking the needed-by box in load() fires its toggled handler. constructing_ keeps that
    // handler from calling refresh() while the notes and supplier are still unset.
    load();
    constructing_ = false;
    refresh();
    // Connected last, when there is a filled pane to refresh. `this` is the context object, so Qt
    // drops these connections when the pane is destroyed.
    connect(&context_.store, &Store::changed, this, [this] { refresh(); });
    connect(&context_.session, &SessionStore::permissionsChanged, this, [this] {
        refresh();
    });
}

PurchaseOrderDetailView::~PurchaseOrderDetailView() = default;

// Decides whether the supplier and the lines may change: the user manages purchasing, the order is
// a draft or ordered, and nothing has arrived. The date and notes follow a looser rule in
// refresh(), so an order with one unit received is closed to line changes but its notes can still
// be edited.
bool PurchaseOrderDetailView::editable() const {
    if (!context_.session.can(Permission::managePurchasing)) return false;
    const PurchaseOrderStatus s = order_->status();
    if (s != PurchaseOrderStatus::draft && s != PurchaseOrderStatus::ordered) return false;
    return !order_->hasReceivedAnything();
}

std::vector<StockMovement*> PurchaseOrderDetailView::deliveries() const {
    return context_.environment.purchasing().deliveries(*order_);
}

// Counts line by line, so a surplus on one line doesn't hide a shortage on another. With 12
// received of 10 and 2 received of 5 the result is 0 + 3 = 3, not 1. confirm() quotes it before
// closing short.
double PurchaseOrderDetailView::outstandingUnits() const {
    double units = 0;
    for (const PurchaseOrderLine* l : order_->sortedLines()) units += std::max(0.0, l->quantityOrdered() - l->quantityReceived());
    return units;
}

void PurchaseOrderDetailView::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The order scrolls above its error line and actions, which stay in view however long the
    // order is: a user never has to find them below the pane's fold.
    body_ = new QScrollArea(this);
    body_->setObjectName(QStringLiteral("orderBody"));
    body_->setFrameShape(QFrame::NoFrame);
    body_->setWidgetResizable(true);
    // There is no scrolling sideways, so content wider than the pane would be cut off.
    // leastWidth() and leastWidthChanged() exist to tell the host how much room is needed.
    body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget(body_);
    content->setObjectName(QStringLiteral("orderContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    column->addWidget(buildHeader());
    column->addWidget(buildForm());
    column->addWidget(buildLines());
    column->addWidget(buildDeliveries());
    // Takes up the spare height, so that a short order stays at the top instead of spreading out.
    column->addStretch(1);
    body_->setWidget(content);
    // The pane watches the content for layout requests; eventFilter() recognises it as body_'s
    // widget, which it has been since the line above.
    content->installEventFilter(this);
    outer->addWidget(body_, 1);

    outer->addWidget(Style::divider(this));
    actionBar_ = new QWidget(this);
    actionBar_->setObjectName(QStringLiteral("orderActionBar"));
    auto* bar = new QVBoxLayout(actionBar_);
    bar->setContentsMargins(12, 8, 12, 12);
    bar->setSpacing(8);
    // The error line sits outside the scroll area, so a message is in view wherever the order is
    // scrolled to.
    error_ = new ErrorLine(QStringLiteral("exclamationmark.triangle.fill"), actionBar_);
    error_->setObjectName(QStringLiteral("errorLine"));
    bar->addWidget(error_);
    bar->addWidget(buildActions());
    outer->addWidget(actionBar_);
}

int PurchaseOrderDetailView::leastWidth() const {
    // The scroll bar's width is counted even while no bar shows, so that the width asked for holds
    // once the order grows long enough to need one.
    const int bar = body_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, body_);
    // The wider of the two parts decides. Content of 380 with a bar of 16 and no frame needs 396;
    // if the action bar needs 420, the answer is 420.
    return std::max(body_->widget()->minimumSizeHint().width() + bar + 2 * body_->frameWidth(),
                    actionBar_->minimumSizeHint().width());
}

bool PurchaseOrderDetailView::eventFilter(QObject* watched, QEvent* event) {
    // The scrolled part does not widen the pane by itself: its host is told when it needs more.
    if (watched == body_->widget() && event->type() == QEvent::LayoutRequest) {
        // A layout request reaches the content when something inside it changes its size hints,
        // for instance after alignWith() has set new widths.
        const int least = leastWidth();
        // The signal goes out only when the figure has moved, not at each layout request.
        if (least != lastLeast_) {
            lastLeast_ = least;
            emit leastWidthChanged();
        }
    }
    // The event isn't consumed, so the content's own layout still handles it.
    return QWidget::eventFilter(watched, event);
}

// Makes every badge and row the header can have, once. refresh() then fills them and hides those
// that don't apply.
QWidget* PurchaseOrderDetailView::buildHeader() {
    QVBoxLayout* box = nullptr;
    QFrame* header = group(this, &box);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    numberLabel_ = new QLabel(order_->number(), header);
    numberLabel_->setObjectName(QStringLiteral("orderNumber"));
    numberLabel_->setFont(monospacedDigits(Style::font(Style::TextStyle::title2, QFont::Bold)));
    row->addWidget(numberLabel_);
    status_ = new StatusBadge(order_->status(), header);
    row->addWidget(status_);
    overdue_ = new TagBadge(QStringLiteral("Overdue"), Style::color(Style::Color::red), header);
    overdue_->setObjectName(QStringLiteral("overdueBadge"));
    row->addWidget(overdue_);
    fromReorder_ = new TagBadge(QStringLiteral("From Reorder List"), kTeal, header);
    fromReorder_->setObjectName(QStringLiteral("fromReorderBadge"));
    row->addWidget(fromReorder_);
    sample_ = new SampleBadge(header);
    row->addWidget(sample_);
    row->addStretch(1);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setText(QStringLiteral("\u2715"));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    // std::nullopt means that there is nothing to report; save() and runConfirmed() send a
    // sentence instead. This way out stores nothing from the form.
    connect(close, &QToolButton::clicked, this, [this] { emit closed(std::nullopt); });
    row->addWidget(close);
    box->addLayout(row);
    created_ = new ValueRow(QStringLiteral("Created"), QString(), header);
    created_->setObjectName(QStringLiteral("createdRow"));
    ordered_ = new ValueRow(QStringLiteral("Ordered"), QString(), header);
    ordered_->setObjectName(QStringLiteral("orderedRow"));
    closedRow_ = new ValueRow(QStringLiteral("Closed"), QString(), header);
    closedRow_->setObjectName(QStringLiteral("closedRow"));
    for (QWidget* w : {static_cast<QWidget*>(created_), static_cast<QWidget*>(ordered_), static_cast<QWidget*>(closedRow_)})
        box->addWidget(w);
    return header;
}

QWidget* PurchaseOrderDetailView::buildForm() {
    QVBoxLayout* box = nullptr;
    QFrame* form = group(this, &box);
    box->addWidget(sectionTitle(QStringLiteral("Order"), form));
    auto labelled = [&](const QString& label, QWidget* field) {
        auto* row = new QHBoxLayout;
        auto* l = new QLabel(label, form);
        l->setBuddy(field);
        row->addWidget(l);
        row->addWidget(field, 1);
        box->addLayout(row);
    };
    supplier_ = new QComboBox(form);
    supplier_->setObjectName(QStringLiteral("supplierPicker"));
    supplier_->setAccessibleName(QStringLiteral("Supplier"));
    // The picker's width comes from a minimum of 12 characters, not from its longest entry, so a
    // long supplier name can't widen the pane.
    supplier_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    supplier_->setMinimumContentsLength(12);
    supplier_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    labelled(QStringLiteral("Supplier"), supplier_);
    hasExpected_ = new QCheckBox(QStringLiteral("Needed By"), form);
    hasExpected_->setObjectName(QStringLiteral("neededBySwitch"));
    box->addWidget(hasExpected_);
    expected_ = new QDateEdit(form);
    expected_->setObjectName(QStringLiteral("expectedDate"));
    expected_->setAccessibleName(QStringLiteral("Expected Delivery"));
    expected_->setCalendarPopup(true);
    expected_->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    // Holds the label and the date field so that they hide together. load() finds this widget as
    // expected_->parentWidget(), so the date field has to stay its direct child.
    auto* expectedRow = new QWidget(form);
    auto* er = new QHBoxLayout(expectedRow);
    er->setContentsMargins(0, 0, 0, 0);
    auto* el = new QLabel(QStringLiteral("Expected Delivery"), expectedRow);
    el->setBuddy(expected_);
    er->addWidget(el);
    er->addStretch(1);
    er->addWidget(expected_);
    expectedRow->setObjectName(QStringLiteral("expectedRow"));
    box->addWidget(expectedRow);
    // refresh() shows this just for a draft with the needed-by box unticked.
    leadCaption_ = secondary(QStringLiteral("Left empty, it's set to today plus the supplier's lead time when you mark the order as ordered."), form);
    leadCaption_->setObjectName(QStringLiteral("leadTimeCaption"));
    leadCaption_->setWordWrap(true);
    box->addWidget(leadCaption_);
    notes_ = new QPlainTextEdit(form);
    notes_->setObjectName(QStringLiteral("notesField"));
    notes_->setAccessibleName(QStringLiteral("Notes"));
    notes_->setPlaceholderText(QStringLiteral("Printed on the order"));
    // Tab moves on to the next field instead of typing a tab character, so the form can be walked
    // through with the keyboard.
    notes_->setTabChangesFocus(true);
    const int line = notes_->fontMetrics().lineSpacing();
    // Room for three lines of text plus 12 pixels for the edges; longer notes scroll inside the
    // field.
    notes_->setFixedHeight(line * 3 + 12);
    auto* nl = new QLabel(QStringLiteral("Notes"), form);
    nl->setBuddy(notes_);
    box->addWidget(nl);
    box->addWidget(notes_);

    // The refresh is there for the lead-time caption, which depends on this box. During
    // construction it is held back, because the constructor does it at the end.
    connect(hasExpected_, &QCheckBox::toggled, this, [this, expectedRow](bool on) {
        expectedRow->setVisible(on);
        if (!constructing_) refresh();
    });
    // Takes the new day and keeps the time of day that expectedValue_ already had: 3 May 09:00
    // becomes 5 May 09:00. storeDetails() reads expectedValue_, not the field, so the two must
    // stay in step.
    connect(expected_, &QDateEdit::dateChanged, this, [this](QDate d) {
        if (d != expectedValue_.date()) expectedValue_ = QDateTime(d, expectedValue_.time());
    });
    return form;
}

QWidget* PurchaseOrderDetailView::buildLines() {
    QVBoxLayout* box = nullptr;
    QFrame* lines = group(this, &box);
    auto* header = new QHBoxLayout;
    itemsTitle_ = sectionTitle(QString(), lines);
    itemsTitle_->setObjectName(QStringLiteral("itemsTitle"));
    total_ = new QLabel(lines);
    total_->setObjectName(QStringLiteral("itemsTotal"));
    total_->setFont(monospacedDigits());
    header->addWidget(itemsTitle_);
    header->addStretch(1);
    header->addWidget(total_);
    box->addLayout(header);
    noItems_ = secondary(QString(), lines, Style::TextStyle::body);
    noItems_->setObjectName(QStringLiteral("noItems"));
    box->addWidget(noItems_);
    // Stays empty here; refreshLines() puts one row per order line into it.
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(4);
    box->addLayout(rowsLayout_);

    // A widget of its own, so that the search field, quantity and matches disappear together when
    // the order can't be edited.
    adder_ = new QWidget(lines);
    auto* adder = new QVBoxLayout(adder_);
    adder->setContentsMargins(0, 4, 0, 0);
    auto* fields = new QHBoxLayout;
    search_ = new QLineEdit(adder_);
    search_->setObjectName(QStringLiteral("itemSearch"));
    search_->setPlaceholderText(QStringLiteral("Add an item: search by name or SKU, or scan a barcode"));
    search_->setAccessibleName(QStringLiteral("Add an item"));
    search_->setClearButtonEnabled(true);
    keepPlaceholderWhole(search_);
    // Starts at 1 and returns to 1 after each successful add().
    addQuantity_ = new QLineEdit(QStringLiteral("1"), adder_);
    addQuantity_->setObjectName(QStringLiteral("addQuantity"));
    addQuantity_->setPlaceholderText(QStringLiteral("Qty"));
    addQuantity_->setAccessibleName(QStringLiteral("Quantity to add"));
    addQuantity_->setFixedWidth(56);
    addQuantity_->setAlignment(Qt::AlignRight);
    fields->addWidget(search_, 1);
    fields->addWidget(addQuantity_);
    adder->addLayout(fields);
    matchesLayout_ = new QVBoxLayout;
    matchesLayout_->setSpacing(2);
    adder->addLayout(matchesLayout_);
    box->addWidget(adder_);
    // The matches are worked out again at each change of the text, including the clear() in add(),
    // which empties them.
    connect(search_, &QLineEdit::textChanged, this, &PurchaseOrderDetailView::refreshMatches);
    connect(search_, &QLineEdit::returnPressed, this, &PurchaseOrderDetailView::submitSearch);
    return lines;
}

QWidget* PurchaseOrderDetailView::buildActions() {
    auto* actions = new QWidget(this);
    auto* box = new QVBoxLayout(actions);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    save_ = new QPushButton(QStringLiteral("Save"), actions);
    save_->setObjectName(QStringLiteral("saveButton"));
    Style::makeProminent(save_, QStringLiteral("checkmark"));
    save_->setMinimumHeight(30);
    save_->setToolTip(QStringLiteral("Save (Ctrl+S)"));
    box->addWidget(save_);
    auto* saveShortcut = new QShortcut(QKeySequence::Save, this);
    // Ctrl+S acts while the focus is in the pane or one of its children, not elsewhere in the
    // window.
    saveShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(saveShortcut, &QShortcut::activated, this, [this] {
        // The shortcut belongs to the pane, not to the button, and would fire even with the button
        // hidden. refresh() hides the button from users who can't manage purchasing.
        if (save_->isVisible()) save();
    });

    auto* row1 = new QHBoxLayout;
    markOrdered_ = new QPushButton(QStringLiteral("Mark as Ordered"), actions);
    markOrdered_->setObjectName(QStringLiteral("markOrderedButton"));
    Style::makeProminent(markOrdered_, QStringLiteral("paperplane.fill"));
    markOrdered_->setToolTip(QStringLiteral("Send the order (PDF, print or message), then mark it as ordered"));
    receive_ = new QPushButton(QStringLiteral("Receive Delivery\u2026"), actions);
    receive_->setObjectName(QStringLiteral("receiveDeliveryButton"));
    Style::makeProminent(receive_, QStringLiteral("arrow.down.to.line.circle"));
    for (QPushButton* b : {markOrdered_, receive_}) {
        b->setMinimumHeight(30);
        row1->addWidget(b);
    }
    // The documents sit beside the step forward, in one row, so that the bar that stays in view
    // keeps as much of the pane as it can for the order.
    auto* row2 = row1;
    auto* pdf = new QPushButton(Style::icon(QStringLiteral("printer")), QStringLiteral("PDF / Print\u2026"), actions);
    pdf->setObjectName(QStringLiteral("pdfButton"));
    auto* text = new QPushButton(Style::icon(QStringLiteral("text.bubble")), QStringLiteral("Message Text\u2026"), actions);
    text->setObjectName(QStringLiteral("messageButton"));
    text->setToolTip(QStringLiteral("The order as text to paste into an email or WhatsApp"));
    row2->addWidget(pdf);
    row2->addWidget(text);
    row2->addStretch(1);
    box->addLayout(row1);

    // One widget around the three buttons, so that refresh() can take the whole row away.
    dangerRow_ = new QWidget(actions);
    auto* row3 = new QHBoxLayout(dangerRow_);
    row3->setContentsMargins(0, 0, 0, 0);
    auto red = [&](const QString& label, const QString& symbol, const char* name) {
        auto* b = new QPushButton(Style::icon(symbol), label, dangerRow_);
        b->setObjectName(QString::fromLatin1(name));
        Style::setTextColor(b, Style::color(Style::Color::red));
        return b;
    };
    closeShort_ = red(QStringLiteral("Close Short\u2026"), QStringLiteral("xmark.seal"), "closeShortButton");
    cancel_ = red(QStringLiteral("Cancel Order\u2026"), QStringLiteral("xmark.circle"), "cancelOrderButton");
    delete_ = red(QStringLiteral("Delete\u2026"), QStringLiteral("trash"), "deleteButton");
    row3->addWidget(closeShort_);
    row3->addWidget(cancel_);
    row3->addStretch(1);
    row3->addWidget(delete_);
    box->addWidget(dangerRow_);

    connect(save_, &QPushButton::clicked, this, &PurchaseOrderDetailView::save);
    connect(markOrdered_, &QPushButton::clicked, this, &PurchaseOrderDetailView::markOrdered);
    connect(receive_, &QPushButton::clicked, this, &PurchaseOrderDetailView::showReceive);
    connect(pdf, &QPushButton::clicked, this, &PurchaseOrderDetailView::showDocument);
    connect(text, &QPushButton::clicked, this, &PurchaseOrderDetailView::showMessage);
    // These three go through confirm() first; nothing is changed until the user has answered.
    connect(closeShort_, &QPushButton::clicked, this, [this] { confirm(Confirmation::closeShort); });
    connect(cancel_, &QPushButton::clicked, this, [this] { confirm(Confirmation::cancel); });
    connect(delete_, &QPushButton::clicked, this, [this] { confirm(Confirmation::deleteOrder); });
    return actions;
}

// Makes an empty section. refreshDeliveries() fills it, and hides it while nothing has been
// received.
QWidget* PurchaseOrderDetailView::buildDeliveries() {
    QVBoxLayout* box = nullptr;
    QFrame* frame = group(this, &box);
    deliveriesBox_ = frame;
    deliveriesBox_->setObjectName(QStringLiteral("deliveriesSection"));
    deliveriesTitle_ = sectionTitle(QString(), frame);
    deliveriesTitle_->setObjectName(QStringLiteral("deliveriesTitle"));
    box->addWidget(deliveriesTitle_);
    deliveriesLayout_ = new QVBoxLayout;
    deliveriesLayout_->setSpacing(6);
    box->addLayout(deliveriesLayout_);
    return frame;
}

// ---- following the order -------------------------------------------------------------------------

void PurchaseOrderDetailView::load() {
    // Fills the form from the stored order, over whatever is in it. refresh() doesn't call this,
    // since that would throw away unsaved edits.
    const Supplier* s = order_->supplier();
    hasExpected_->setChecked(order_->expectedDate().has_value());
    if (order_->expectedDate()) {
        expectedValue_ = *order_->expectedDate();
    } else {
        // Without a stored date the field gets a proposal: today plus the supplier's lead time, or
        // 7 days without a supplier. On 1 March with a lead time of 14 it shows 15 March. It isn't
        // stored unless the needed-by box is ticked.
        const int days = s ? int(s->leadTimeDays()) : 7;
        const QDateTime start = QDate::currentDate().startOfDay().addDays(days);
        // If no valid moment comes out, the present one stands in, so the date field has something
        // to show.
        expectedValue_ = start.isValid() ? start : QDateTime::currentDateTime();
    }
    {
        // Filling the field isn't an edit by the user: with its signals blocked, the dateChanged
        // handler, which writes expectedValue_, doesn't run.
        const QSignalBlocker b(expected_);
        expected_->setDate(expectedValue_.date());
    }
    notes_->setPlainText(order_->notes());
    // The picker needs its entries before the order's supplier can be looked up in them.
    refreshSupplierPicker();
    const int at = supplier_->findData(s ? QVariant(s->id()) : QVariant());
    // A supplier not found in the picker falls back to the first entry, which stands for no
    // supplier.
    supplier_->setCurrentIndex(at < 0 ? 0 : at);
    // Set directly because toggled isn't emitted when the box was unticked and stays so; without
    // this the date row would show for an order that has no date.
    expected_->parentWidget()->setVisible(hasExpected_->isChecked());
}

// Offers the unarchived suppliers after a first entry without an id, and keeps the current choice,
// saved or not.
void PurchaseOrderDetailView::refreshSupplierPicker() {
    const QUuid current = supplier_->currentData().toUuid();
    // An empty picker is being filled for the first time and takes the order's supplier. Later the
    // user's choice counts, and that includes the first entry: if the user has picked "None",
    // count() is above 0, `keep` stays null and the next refresh doesn't bring the order's
    // supplier back.
    const QUuid keep = current.isNull() ? (order_->supplier() && supplier_->count() == 0 ? order_->supplier()->id() : current) : current;
    // The order has lost its supplier but still knows the name, so the first entry shows that name
    // as deleted instead of "None". It carries no id in either case, so choosing it means no
    // supplier.
    const bool kept = !order_->supplier() && !order_->supplierName().isEmpty();
    const QString first = kept ? order_->supplierName() + QStringLiteral(" (deleted)") : QStringLiteral("None");
    std::vector<const Supplier*> offered;
    for (const Supplier* s : suppliers_->results())
        if (!s->isArchived() || s->id() == keep) offered.push_back(s);
    const QSignalBlocker b(supplier_);
    // Drawn again only when its entries differ: the pane refreshes on every change of the store.
    bool same = supplier_->count() == int(offered.size()) + 1 && supplier_->itemText(0) == first;
    // Entry 0 is the fixed first one, so supplier i sits at i + 1, and three suppliers make four
    // entries. Names are compared along with ids so that a rename is noticed.
    for (int i = 0; same && i < int(offered.size()); ++i)
        same = supplier_->itemText(i + 1) == offered[size_t(i)]->name() && supplier_->itemData(i + 1).toUuid() == offered[size_t(i)]->id();
    if (!same) {
        supplier_->clear();
        supplier_->addItem(first);
        for (const Supplier* s : offered) supplier_->addItem(s->name(), s->id());
    }
    // findData() gives -1 when the supplier kept so far is no longer offered; the picker then goes
    // to the first entry.
    const int at = keep.isNull() ? 0 : supplier_->findData(keep);
    supplier_->setCurrentIndex(at < 0 ? 0 : at);
}

// Brings everything but the typed form fields in line with the stored order and the user's
// permissions. It may be called at any time after construction, and calling it twice changes
// nothing more.
void PurchaseOrderDetailView::refresh() {
    // The store can report a change after the order has been deleted while the pane still exists;
    // from here on the order would be read.
    if (!order_->isLive()) return;
    const bool manage = context_.session.can(Permission::managePurchasing);
    const bool canReceiveStock = context_.session.can(Permission::receiveStock);
    const PurchaseOrderStatus status = order_->status();
    const bool draft = isDraft(*order_);
    const bool received = order_->hasReceivedAnything();
    numberLabel_->setText(order_->number());
    status_->setStatus(status);
    // Measured against the present moment, so the badge changes at a refresh, not by itself when
    // the day passes.
    overdue_->setVisible(order_->isOverdue(QDateTime::currentDateTime()));
    fromReorder_->setVisible(order_->fromReorderList());
    sample_->setVisible(order_->isSample());
    created_->setValue(PurchasingText::dateTimeText(order_->createdAt()) + QStringLiteral(" by ") + order_->createdBy());
    ordered_->setVisible(order_->orderedAt().has_value());
    if (order_->orderedAt()) ordered_->setValue(PurchasingText::dateTimeText(*order_->orderedAt()) + QStringLiteral(" by ") + order_->orderedBy());
    closedRow_->setVisible(order_->closedAt().has_value());
    if (order_->closedAt()) {
        // closedAt() is set for cancelled orders too, so the label has to say which of the two it
        // was.
        closedRow_->setLabel(status == PurchaseOrderStatus::cancelled ? QStringLiteral("Cancelled") : QStringLiteral("Closed"));
        closedRow_->setValue(PurchasingText::dateTimeText(*order_->closedAt()));
    }

    refreshSupplierPicker();
    // The supplier is locked together with the lines, while the date and notes below stay open as
    // long as the user may manage purchasing.
    supplier_->setEnabled(editable());
    hasExpected_->setEnabled(manage);
    expected_->setEnabled(manage);
    notes_->setReadOnly(!manage);
    notes_->setEnabled(manage);
    // The caption tells what happens to an empty date on marking as ordered, which concerns just a
    // draft that has none.
    leadCaption_->setVisible(!hasExpected_->isChecked() && draft);

    save_->setVisible(manage);
    markOrdered_->setVisible(manage && draft);
    receive_->setVisible(canReceiveStock && canReceive(status));
    // An order can be cancelled until something has arrived; a partly received one offers Close
    // Short instead.
    const bool cancellable = (draft || status == PurchaseOrderStatus::ordered) && !received;
    // A draft can be deleted outright. An order that was placed has to be cancelled first, and can
    // be deleted then only if nothing was received.
    const bool deletable = draft || (status == PurchaseOrderStatus::cancelled && !received);
    dangerRow_->setVisible(manage && (status == PurchaseOrderStatus::partiallyReceived || cancellable ||
                                      status == PurchaseOrderStatus::cancelled));
    closeShort_->setVisible(status == PurchaseOrderStatus::partiallyReceived);
    cancel_->setVisible(cancellable);
    delete_->setVisible(deletable);
    // Comes after the header, form and buttons, and ends in refreshMatches(), which puts the tab
    // order right.
    refreshLines();
    refreshDeliveries();
}

void PurchaseOrderDetailView::refreshLines() {
    const std::vector<PurchaseOrderLine*> lines = order_->sortedLines();
    const bool canEdit = editable();
    // The column is shown as soon as a delivery could be received, not just after the first one,
    // so the first delivery doesn't force new rows.
    const bool showReceived = order_->hasReceivedAnything() || canReceive(order_->status());
    itemsTitle_->setText(QStringLiteral("Items (") + QString::number(lines.size()) + QStringLiteral(")"));
    QString total = QStringLiteral("Total ") + Currency::format(order_->orderedValue());
    if (order_->hasReceivedAnything()) total += QStringLiteral(" \u00B7 received ") + Currency::format(order_->receivedValue());
    total_->setText(total);
    noItems_->setVisible(lines.empty());
    noItems_->setText(canEdit ? QStringLiteral("No items yet. Search below to add them.") : QStringLiteral("No items."));

    // Rows are kept when they stand for the same lines in the same order and in the same mode. New
    // ones would lose the focus and anything half typed.
    bool same = rows_.size() == lines.size();
    for (size_t i = 0; same && i < lines.size(); ++i)
        same = rows_[i]->line() == lines[i] && rows_[i]->isEditable() == canEdit &&
               (rows_[i]->receivedLabel() != nullptr) == showReceived;
    if (same) {
        for (PurchaseOrderLineRow* r : rows_) r->follow();
    } else {
        // This can run from within a signal of one of these rows, as when its remove button was
        // clicked, so the rows can't be destroyed on the spot. Hiding takes them out of sight at
        // once, and deleteLater() frees them when control is back in the event loop.
        for (PurchaseOrderLineRow* r : rows_) {
            r->hide();
            r->deleteLater();
        }
        rows_.clear();
        tabsDirty_ = true;
        for (PurchaseOrderLine* line : lines) {
            auto* row = new PurchaseOrderLineRow(line, canEdit, showReceived, this);
            rowsLayout_->addWidget(row);
            // The row reports just the two values; the line it belongs to is fixed in the lambda.
            // The pairing holds because a changed list of lines gets new rows.
            connect(row, &PurchaseOrderLineRow::changeRequested, this,
                    [this, line](double q, double c) { updateLine(line, q, c); });
            connect(row, &PurchaseOrderLineRow::removeRequested, this, [this, line] { removeLine(line); });
            rows_.push_back(row);
        }
    }
    // Needed for kept rows as well, since follow() may have made a figure longer or shorter.
    PurchaseOrderLineRow::alignWith(rows_);
    adder_->setVisible(canEdit);
    // Comes last: on its way out it sets the tab order, which has to include the new rows.
    refreshMatches();
}

std::vector<ProductVariant*> PurchaseOrderDetailView::matches() const {
    // The trimmed text is kept in its own case for the barcode; `q` is the lower-case form for
    // names and SKUs.
    const QString exact = PurchasingText::trimmed(search_->text());
    const QString q = exact.toLower();
    std::vector<ProductVariant*> found;
    // An empty text is contained in each name, so without this the whole catalogue would match.
    if (q.isEmpty()) return found;
    for (ProductVariant* v : variants_->results()) {
        const Product* p = v->product();
        // A variant without a product is left out here, and refreshMatches() relies on that when
        // it reads the product's cost price.
        if (v->isArchived() || !p || p->isArchived()) continue;
        // Names and SKUs match by any part, ignoring case: "ab" finds the SKU "XAB-1". A barcode
        // has to match whole, so a few typed digits don't bring up items by their barcodes.
        if (v->displayName().toLower().contains(q) || v->sku().toLower().contains(q) || v->barcode() == exact)
            found.push_back(v);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The collator sorts by the rules of the locale, and items of equal name keep the order of the
    // query.
    std::stable_sort(found.begin(), found.end(), [&](const ProductVariant* a, const ProductVariant* b) {
        return collator.compare(a->displayName(), b->displayName()) < 0;
    });
    // Cut after sorting, so the six that remain are the first by name.
    if (found.size() > 6) found.resize(6);
    return found;
}

// Replaces the match buttons with those for the present search text. refreshLines() and the search
// field's textChanged signal both lead here.
void PurchaseOrderDetailView::refreshMatches() {
    // The lines and the matches are made after the rest: Tab still reads the order top to bottom,
    // then goes on to the actions below it.
    struct TabsAfter {
        PurchaseOrderDetailView* view;
        // A destructor does this so that it happens on the early return below as well, where new
        // or removed lines may still be waiting for their tab order.
        ~TabsAfter() {
            if (!view->tabsDirty_) return;
            view->tabsDirty_ = false;
            keepTabOrderAsLaidOut(view->body_->widget());
        }
    } tabsAfter{this};
    if (!matchButtons_.empty()) tabsDirty_ = true;
    // A click on a match leads through add() back to here while that button is still handling the
    // click, hence hide and deleteLater() instead of delete.
    for (QPushButton* b : matchButtons_) {
        b->hide();
        b->deleteLater();
    }
    matchButtons_.clear();
    // isVisible() is also false while the pane itself isn't on screen yet; editable() then
    // decides, so the matches are made anyway.
    if (!adder_->isVisible() && !editable()) return;
    for (ProductVariant* v : matches()) {
        auto* button = new QPushButton(adder_);
        button->setObjectName(QStringLiteral("matchButton"));
        button->setFlat(true);
        button->setAccessibleName(v->displayName());
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(6, 2, 6, 2);
        auto* name = new QLabel(v->displayName(), button);
        auto* sku = secondary(v->sku(), button);
        auto* onHand = secondary(Quantity::format(v->quantityOnHand()) + QStringLiteral(" on hand"), button);
        auto* cost = new QLabel(Currency::format(v->product()->costPrice()), button);
        cost->setFont(monospacedDigits());
        cost->setMinimumWidth(80);
        cost->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* plus = new QLabel(QStringLiteral("\u2295"), button);
        Style::setTextColor(plus, Style::accent());
        // The labels lie on top of the button. Letting the mouse through makes the whole surface,
        // text included, behave as the button.
        for (QLabel* l : {name, sku, onHand, cost, plus}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(name);
        row->addWidget(sku);
        row->addStretch(1);
        row->addWidget(onHand);
        row->addWidget(cost);
        row->addWidget(plus);
        // A push button reckons its size from its own text and icon, both empty here, and not from
        // a layout inside it, so the height comes from the row of labels.
        button->setMinimumHeight(row->sizeHint().height());
        matchesLayout_->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, v] { add(v); });
        matchButtons_.push_back(button);
        tabsDirty_ = true;
    }
}

void PurchaseOrderDetailView::refreshDeliveries() {
    const std::vector<StockMovement*> list = deliveries();
    deliveriesBox_->setVisible(!list.empty());
    // The same movements in the same order mean that the rows already shown still hold, and they
    // are left alone.
    if (list == shownDeliveries_ && deliveriesLayout_->count() == int(list.size())) return;
    shownDeliveries_ = list;
    deliveriesTitle_->setText(QStringLiteral("Deliveries Received (") + QString::number(list.size()) + QStringLiteral(")"));
    // takeAt() hands over the layout item but not its widget, so the two are freed separately: the
    // item at once, the widget through deleteLater().
    while (QLayoutItem* item = deliveriesLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const StockMovement* m : list) {
        auto* row = new QWidget(deliveriesBox_);
        row->setObjectName(QStringLiteral("deliveryRow"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        auto* name = new ElidedLabel(row);
        name->setFullText(m->itemName());
        text->addWidget(name);
        auto* when = new ElidedLabel(row);
        when->setFont(Style::font(Style::TextStyle::caption));
        Style::setTextColor(when, Style::secondaryText(row));
        when->setFullText(PurchasingText::dateTimeText(m->timestamp()) + QStringLiteral(" \u00B7 ") + m->userName());
        text->addWidget(when);
        h->addLayout(text, 1);
        auto* change = new QLabel(QStringLiteral("+") + Quantity::format(m->quantityChange()), row);
        change->setFont(monospacedDigits());
        h->addWidget(change);
        // A movement without a unit cost leaves the label empty; its fixed width still keeps the
        // quantities in line.
        auto* cost = secondary(m->unitCost() ? Currency::format(*m->unitCost()) : QString(), row, Style::TextStyle::body);
        cost->setObjectName(QStringLiteral("deliveryCost"));
        cost->setFixedWidth(80);
        cost->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(cost);
        deliveriesLayout_->addWidget(row);
    }
    // Lays the section out now instead of waiting for the next layout request, so that its size
    // already counts the new rows.
    deliveriesBox_->layout()->activate();
}

// ---- writing -------------------------------------------------------------------------------------

bool PurchaseOrderDetailView::allowed(int permission) {
    // The check before a write. The buttons depend on the permissions of the last refresh, so the
    // permission is asked for again when the user acts. On a refusal the message goes into the
    // error line, the pane is refreshed to match, and the caller has to return on false.
    if (context_.session.can(Permission(permission))) return true;
    setError(Permission(permission) == Permission::receiveStock ? PurchaseOrderError::notAllowedToReceive().message()
                                                                : PurchaseOrderError::notAllowedToManage().message());
    // refresh() doesn't touch the error line, so the message just set stays in view.
    refresh();
    return false;
}

void PurchaseOrderDetailView::setError(const std::optional<QString>& text) {
    // std::nullopt becomes an empty text, which is how the callers take an old message away after
    // a success.
    error_->setError(text.value_or(QString()));
}

QString PurchaseOrderDetailView::errorText() const { return error_->error(); }

void PurchaseOrderDetailView::add(ProductVariant* variant) {
    // Read from the field beside the search, for both a clicked match and Enter in the search
    // field.
    const std::optional<double> quantity = PurchasingText::quantity(addQuantity_->text());
    // Zero and negative amounts are refused along with unreadable ones. Unlike a line's own fields
    // this gives a message, and the typed text stays for correction.
    if (!quantity || *quantity <= 0) {
        setError(PurchaseOrderError::badQuantity().message());
        return;
    }
    if (!allowed(int(Permission::managePurchasing))) return;
    try {
        // std::nullopt passes no unit cost, leaving that choice to the service.
        context_.environment.purchasing().addLine(order_, variant, *quantity, std::nullopt, context_.session.currentUser());
    } catch (const AppError& e) {
        setError(e.message());
        return;
    }
    setError(std::nullopt);
    // Done only after a success, so a failed attempt can be repeated without typing again.
    // Clearing also removes the matches through textChanged.
    search_->clear();
    addQuantity_->setText(QStringLiteral("1"));
    refresh();
}

void PurchaseOrderDetailView::submitSearch() {
    const QString exact = PurchasingText::trimmed(search_->text());
    const std::vector<ProductVariant*> found = matches();
    // An exact barcode or SKU wins even if other items match too: "AB-1" also finds "AB-10", but
    // Enter adds AB-1. A scanner that sends Enter after the code thus adds the item in one go.
    for (ProductVariant* v : found) {
        if (v->barcode() == exact || v->sku().compare(exact, Qt::CaseInsensitive) == 0) {
            add(v);
            return;
        }
    }
    // Without an exact hit, Enter adds the item only if there is just one. With several the user
    // has to click, and with none, as for an empty search, nothing happens.
    if (found.size() == 1) add(found.front());
}

void PurchaseOrderDetailView::updateLine(PurchaseOrderLine* line, double quantity, double unitCost) {
    if (!allowed(int(Permission::managePurchasing))) return;
    try {
        context_.environment.purchasing().updateLine(line, quantity, unitCost, context_.session.currentUser());
    } catch (const AppError& e) {
        setError(e.message());
        // Without a refresh the typed values stay in the row, next to the message, for correction.
        return;
    }
    setError(std::nullopt);
    // The kept row takes the new values through follow().
    refresh();
}

void PurchaseOrderDetailView::removeLine(PurchaseOrderLine* line) {
    if (!allowed(int(Permission::managePurchasing))) return;
    try {
        // `line` isn't used again after this call. The refresh below finds the shorter list and
        // makes new rows.
        context_.environment.purchasing().removeLine(line, context_.session.currentUser());
    } catch (const AppError& e) {
        setError(e.message());
        return;
    }
    setError(std::nullopt);
    refresh();
}

// Writes the supplier, date and notes if one of them differs from the stored order. It lets an
// AppError through, so callers need to hold it inside their own try.
void PurchaseOrderDetailView::storeDetails() {
    Supplier* chosen = nullptr;
    const QUuid id = supplier_->currentData().toUuid();
    // The picker holds ids, which are looked up among the present suppliers. The first entry's
    // null id, or an id that is no longer there, gives no supplier.
    if (!id.isNull())
        for (Supplier* s : suppliers_->results())
            if (s->id() == id) chosen = s;
    std::optional<QDateTime> date;
    // Only the day counts: the time carried in expectedValue_ is dropped, and an unticked box
    // gives no date.
    if (hasExpected_->isChecked()) date = expectedValue_.date().startOfDay();
    const Supplier* current = order_->supplier();
    // "No supplier" is a null id on both sides, so two missing suppliers count as equal.
    bool differs = (chosen ? chosen->id() : QUuid()) != (current ? current->id() : QUuid());
    if (!differs) {
        const std::optional<QDateTime> stored = order_->expectedDate();
        // The first test settles the case where just one of the dates exists, so *stored is read
        // only when both do.
        differs = date.has_value() != stored.has_value() || (date && *date != *stored);
    }
    // Typed notes are compared without blanks at either end, so a stray space or line break there
    // doesn't count as a change.
    if (!differs) differs = notes_->toPlainText().trimmed() != order_->notes();
    if (!differs) return;
    context_.environment.purchasing().saveDetails(order_, chosen, date, notes_->toPlainText(), context_.session.currentUser());
}

void PurchaseOrderDetailView::save() {
    if (!allowed(int(Permission::managePurchasing))) return;
    const QString number = order_->number();
    try {
        storeDetails();
    } catch (const AppError& e) {
        setError(e.message());
        return;
    }
    setError(std::nullopt);
    // Emitted last, with nothing of the pane used afterwards, so the host may do away with the
    // pane in response.
    emit closed(QStringLiteral("Saved ") + number + QStringLiteral("."));
}

void PurchaseOrderDetailView::markOrdered() {
    if (!allowed(int(Permission::managePurchasing))) return;
    try {
        // What is on screen is stored first, so that the order is marked with the supplier and
        // date the user sees and not with older ones.
        storeDetails();
        context_.environment.purchasing().markOrdered(order_, context_.session.currentUser(), QDateTime::currentDateTime());
    } catch (const AppError& e) {
        setError(e.message());
        // storeDetails() may already have gone through when marking fails, so the pane is
        // refreshed here too, unlike in save().
        refresh();
        return;
    }
    setError(std::nullopt);
    // Marking can give the order a date it didn't have, as the caption promises. The form has to
    // take it over: with the box left unticked, the next save would see a difference and remove
    // the date again.
    hasExpected_->setChecked(order_->expectedDate().has_value());
    if (order_->expectedDate()) {
        // expectedValue_ is set by hand because the field's signals are blocked, and it is what
        // storeDetails() reads.
        expectedValue_ = *order_->expectedDate();
        const QSignalBlocker b(expected_);
        expected_->setDate(expectedValue_.date());
    }
    refresh();
    QString text = order_->number() + QStringLiteral(" is marked as ordered from ") + order_->supplierName();
    if (order_->expectedDate()) text += QStringLiteral(", expected ") + PurchasingText::dateText(*order_->expectedDate());
    // The pane stays open, since an order just placed may be received next; so this is message()
    // and not closed().
    emit message(text + QStringLiteral("."), false);
}

void PurchaseOrderDetailView::showDocument() {
    const AppSettings* settings = context_.store.first<AppSettings>();
    // The document is made from the stored order. Edits in the form that haven't been saved don't
    // appear in it, and the same goes for the message text.
    const ReceiptDocument document = context_.environment.purchasing().document(*order_, settings);
    SheetHost* host = SheetHost::of(this);
    auto* sheet = new ReceiptPreviewSheet(ReceiptPreview::make(QStringLiteral("Purchase Order ") + order_->number(),
                                                               ReceiptService::pdfData(document)));
    sheet->setObjectName(QStringLiteral("purchaseOrderPreview"));
    host->present(sheet, &ReceiptPreviewSheet::done);
}

void PurchaseOrderDetailView::showMessage() {
    const AppSettings* settings = context_.store.first<AppSettings>();
    SheetHost* host = SheetHost::of(this);
    host->present(new PurchaseOrderMessageSheet(order_, context_.environment.purchasing().messageText(*order_, settings)),
                  &PurchaseOrderMessageSheet::done);
}

void PurchaseOrderDetailView::showReceive() {
    // Receiving has its own permission, apart from managing purchasing, so a user without the
    // right to edit the order may still book a delivery in.
    if (!allowed(int(Permission::receiveStock))) return;
    SheetHost* host = SheetHost::of(this);
    auto* sheet = host->present(new ReceivePurchaseOrderSheet(context_, order_), &ReceivePurchaseOrderSheet::done,
                                &ReceivePurchaseOrderSheet::cancelled);
    // The host is given the same signal when the sheet is presented; this second connection is the
    // pane's own, to show the new figures and pass the sheet's text on. A cancelled sheet changes
    // nothing here.
    connect(sheet, &ReceivePurchaseOrderSheet::done, this, [this](const QString& text) {
        refresh();
        emit message(text, false);
    });
}

void PurchaseOrderDetailView::confirm(Confirmation which) {
    const QString number = order_->number();
    AlertRequest request;
    request.style = AlertStyle::warning;
    // Button 0 is the one that leaves the order alone in all three questions, so neither Enter nor
    // Escape can carry out the step by accident. A new case must keep that order of buttons.
    request.defaultButton = 0;
    request.escapeButton = 0;
    QString destructive;
    switch (which) {
    case Confirmation::cancel:
        request.message = QStringLiteral("Cancel ") + number + QStringLiteral("?");
        request.informativeText = QStringLiteral("The order is kept as Cancelled, for the record. Nothing has been received, so stock doesn't change.");
        destructive = QStringLiteral("Cancel Order");
        // The way out is called "Keep Order" here, because a plain "Cancel" beside "Cancel Order"
        // could be taken for either.
        request.buttons = {QStringLiteral("Keep Order"), destructive};
        break;
    case Confirmation::closeShort:
        request.message = QStringLiteral("Close ") + number + QStringLiteral(" short?");
        request.informativeText = QStringLiteral("Use this when the rest of the order isn't coming. What arrived stays in stock; the missing ") +
                                  Quantity::format(outstandingUnits()) + QStringLiteral(" unit(s) stop counting as on order.");
        destructive = QStringLiteral("Close Short");
        request.buttons = {QStringLiteral("Cancel"), destructive};
        break;
    case Confirmation::deleteOrder:
        request.message = QStringLiteral("Delete ") + number + QStringLiteral("?");
        request.informativeText = QStringLiteral("The order and its lines are removed. Stock and products aren't affected.");
        destructive = QStringLiteral("Delete");
        request.buttons = {QStringLiteral("Cancel"), destructive};
        break;
    }
    // The answer is compared by its label, so `destructive` must be the very text put into the
    // buttons. Any other answer counts as no.
    if (Alerts::ask(request) != destructive) return;
    runConfirmed(which);
}

void PurchaseOrderDetailView::runConfirmed(Confirmation which) {
    // Checked after the question, as the permission may have changed while the alert was open.
    if (!allowed(int(Permission::managePurchasing))) return;
    // Taken before the service is called: once deleteOrder() has run, the order must not be read
    // for the closing sentence.
    const QString number = order_->number();
    QString success;
    PurchaseOrderService& service = context_.environment.purchasing();
    User* by = context_.session.currentUser();
    try {
        switch (which) {
        case Confirmation::cancel:
            success = QStringLiteral("Cancelled ") + number + QStringLiteral(".");
            service.cancel(order_, by, QDateTime::currentDateTime());
            break;
        case Confirmation::closeShort:
            success = QStringLiteral("Closed ") + number + QStringLiteral(" short.");
            service.closeShort(order_, by, QDateTime::currentDateTime());
            break;
        case Confirmation::deleteOrder:
            success = QStringLiteral("Deleted ") + number + QStringLiteral(".");
            service.deleteOrder(order_, by);
            break;
        }
    } catch (const AppError& e) {
        setError(e.message());
        // After a failure the pane stays open with the reason in the error line, and the sentence
        // prepared for success is dropped.
        return;
    }
    setError(std::nullopt);
    // There is no refresh after a success, because the pane reports itself closed, and the order
    // may be gone by now.
    emit closed(success);
}

} // namespace vl
