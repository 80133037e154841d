/*
 * Builds a form with one row for each order line still to come, shows what the typed figures would
 * do to stock and cost, and hands the delivery to the purchasing service in one call. The
 * constructor picks the lines, makes a Row of widgets for each, connects the signals and fills the
 * fields. After that, a change in an arrived or cost field runs update(), which rewrites previews,
 * notices and total. The fields' texts are the one record of what was entered, so receive() reads
 * them again before it calls the service and emits done.
 */
#include "views/purchasing/ReceivePurchaseOrderSheet.h"

#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "components/ErrorLine.h"
#include "components/Style.h"
#include "models/Models.h"
#include "models/Purchasing.h"
#include "services/PurchaseOrderService.h"
#include "utilities/Formatting.h"
#include "views/purchasing/PurchasingText.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

namespace vl {

namespace {

QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Style::font(Style::TextStyle::caption, QFont::DemiBold));
    Style::setTextColor(l, Style::secondaryText(parent));
    return l;
}

// Fixed point without a currency sign or group separators, so 1234.5 becomes "1234.50". The cost
// goes into its field in this form and is read back from there by Money::parse.
QString twoDecimals(double v) { return QString::number(v, 'f', 2); }

} // namespace

// The order of the steps matters: lines_ is settled first because the grid is built from it, rows_
// collects the widgets as they are made, the signals are connected once rows_ is complete, and
// fillIn() comes last because its update() writes to the previews and to value_. The purchase
// order is held by pointer and must outlive the sheet.
ReceivePurchaseOrderSheet::ReceivePurchaseOrderSheet(const AppContext& context, PurchaseOrder* order, QWidget* parent)
    : QWidget(parent), context_(context), order_(order) {
    setObjectName(QStringLiteral("receivePurchaseOrderSheet"));
    setFixedWidth(760);
    // Settled once, when the sheet is made. A line ordered at 10 with 4 received has 6 to come and
    // is listed; one with all 10 received gives 0 and gets no row, and neither does one received
    // beyond its order.
    for (PurchaseOrderLine* l : order_->sortedLines())
        if (l->quantityOrdered() - l->quantityReceived() > 0) lines_.push_back(l);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Receive Delivery \u2014 ") + order_->number(), this);
    title->setObjectName(QStringLiteral("receiveTitle"));
    title->setFont(Style::font(Style::TextStyle::title3, QFont::Bold));
    titles->addWidget(title);
    auto* help = new QLabel(order_->supplierName() + QStringLiteral(
        ". Enter what actually arrived and what it cost per unit. Stock goes up and each item's cost becomes "
        "the weighted average. Leave 0 for anything that didn't come."), this);
    help->setObjectName(QStringLiteral("receiveHelp"));
    help->setFont(Style::font(Style::TextStyle::callout));
    help->setWordWrap(true);
    Style::setTextColor(help, Style::secondaryText(this));
    titles->addWidget(help);
    column->addLayout(titles);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("receiveLines"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* gridHost = new QWidget(scroll);
    auto* grid = new QGridLayout(gridHost);
    grid->setContentsMargins(0, 4, 0, 4);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    const QStringList headers = {QStringLiteral("Item"), QStringLiteral("Ordered"), QStringLiteral("Still to Come"),
                                 QStringLiteral("Arrived"), QStringLiteral("Unit Cost")};
    // Columns 0 to 2 are set from the left, 3 and 4 from the right, so the last two headings stand
    // over their right-aligned fields.
    for (int c = 0; c < headers.size(); ++c) grid->addWidget(captionLabel(headers[c], gridHost), 0, c, c >= 3 ? Qt::AlignRight : Qt::AlignLeft);
    // Row 0 holds the headings, so the lines start at 1. After the loop r is the first free row.
    int r = 1;
    for (PurchaseOrderLine* line : lines_) {
        auto* item = new QWidget(gridHost);
        auto* itemColumn = new QVBoxLayout(item);
        itemColumn->setContentsMargins(0, 0, 0, 0);
        itemColumn->setSpacing(2);
        auto* name = new QLabel(line->itemName(), item);
        name->setWordWrap(true);
        auto* preview = new QLabel(item);
        preview->setObjectName(QStringLiteral("preview"));
        preview->setFont(Style::font(Style::TextStyle::caption));
        preview->setWordWrap(true);
        // The same three conditions under which preview() gives its deleted-item sentence. That
        // sentence appears in red, the stock and cost forecast in blue.
        const bool gone = !line->variant() || !line->variant()->isLive() || !line->variant()->product();
        Style::setTextColor(preview, Style::color(gone ? Style::Color::red : Style::Color::blue));
        itemColumn->addWidget(name);
        itemColumn->addWidget(preview);
        item->setMinimumWidth(240);
        grid->addWidget(item, r, 0, Qt::AlignTop);
        grid->addWidget(new QLabel(Quantity::format(line->quantityOrdered()), gridHost), r, 1, Qt::AlignTop);
        grid->addWidget(new QLabel(Quantity::format(line->quantityOutstanding()), gridHost), r, 2, Qt::AlignTop);

        auto* arrivedBox = new QWidget(gridHost);
        auto* arrivedColumn = new QVBoxLayout(arrivedBox);
        arrivedColumn->setContentsMargins(0, 0, 0, 0);
        arrivedColumn->setSpacing(2);
        auto* arrived = new QLineEdit(arrivedBox);
        arrived->setObjectName(QStringLiteral("arrivedField"));
        arrived->setAccessibleName(QStringLiteral("Arrived, ") + line->itemName());
        arrived->setPlaceholderText(QStringLiteral("0"));
        arrived->setAlignment(Qt::AlignRight);
        arrived->setFixedWidth(64);
        auto* more = new QLabel(QStringLiteral("More than ordered"), arrivedBox);
        more->setObjectName(QStringLiteral("moreThanOrdered"));
        more->setFont(Style::font(Style::TextStyle::caption2));
        Style::setTextColor(more, Style::color(Style::Color::orange));
        more->setVisible(false);
        arrivedColumn->addWidget(arrived, 0, Qt::AlignRight);
        arrivedColumn->addWidget(more, 0, Qt::AlignRight);
        grid->addWidget(arrivedBox, r, 3, Qt::AlignTop | Qt::AlignRight);

        auto* costBox = new QWidget(gridHost);
        auto* costRow = new QHBoxLayout(costBox);
        costRow->setContentsMargins(0, 0, 0, 0);
        costRow->setSpacing(2);
        auto* cedi = new QLabel(QStringLiteral("\u20B5"), costBox);
        Style::setTextColor(cedi, Style::secondaryText(this));
        auto* cost = new QLineEdit(costBox);
        cost->setObjectName(QStringLiteral("costField"));
        cost->setAccessibleName(QStringLiteral("Unit cost, ") + line->itemName());
        cost->setPlaceholderText(QStringLiteral("0.00"));
        cost->setAlignment(Qt::AlignRight);
        cost->setFixedWidth(72);
        costRow->addWidget(cedi);
        costRow->addWidget(cost);
        grid->addWidget(costBox, r, 4, Qt::AlignTop | Qt::AlignRight);
        grid->setRowStretch(r, 0);
        // The values follow the member order of Row. Arrived and cost have the same type, so
        // swapping them here would compile and exchange the two fields everywhere else.
        rows_.push_back({line, arrived, cost, preview, more});
        ++r;
    }
    grid->setColumnStretch(0, 1);
    // The empty row after the last line takes the spare height, so a short list stays together at
    // the top instead of spreading out.
    grid->setRowStretch(r, 1);
    scroll->setWidget(gridHost);
    // Measured once all rows are in. Content that wants 90 gets the minimum of 160, content that
    // wants 240 gets just that, and content that wants 700 stops at 360 and scrolls.
    const int wanted = gridHost->sizeHint().height();
    scroll->setMinimumHeight(160);
    scroll->setMaximumHeight(360);
    scroll->setFixedHeight(std::clamp(wanted, 160, 360));
    column->addWidget(scroll);

    note_ = new QLineEdit(this);
    note_->setObjectName(QStringLiteral("noteField"));
    note_->setPlaceholderText(QStringLiteral("Delivery note or invoice number (optional)"));
    note_->setAccessibleName(QStringLiteral("Delivery note or invoice number"));
    column->addWidget(note_);

    value_ = new QLabel(this);
    value_->setObjectName(QStringLiteral("deliveryValue"));
    value_->setFont(Style::font(Style::TextStyle::callout, QFont::Medium));
    column->addWidget(value_);

    error_ = new ErrorLine(QStringLiteral("exclamationmark.triangle.fill"), this);
    error_->setObjectName(QStringLiteral("errorLine"));
    column->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    auto* clear = new QPushButton(QStringLiteral("Nothing Arrived \u2014 Clear"), this);
    clear->setObjectName(QStringLiteral("nothingArrivedButton"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* receiveButton = new QPushButton(QStringLiteral("Receive"), this);
    receiveButton->setObjectName(QStringLiteral("receiveButton"));
    Style::makeProminent(receiveButton, QStringLiteral("arrow.down.to.line"));
    receiveButton->setDefault(true);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(receiveButton);
    for (QPushButton* b : {clear, cancel, receiveButton}) b->setMinimumHeight(30);
    column->addLayout(buttons);

    connect(clear, &QPushButton::clicked, this, &ReceivePurchaseOrderSheet::clearArrived);
    connect(cancel, &QPushButton::clicked, this, &ReceivePurchaseOrderSheet::cancelled);
    connect(receiveButton, &QPushButton::clicked, this, &ReceivePurchaseOrderSheet::receive);
    // Qt tells the main Return key from the keypad's Enter, so each has its own shortcut. The
    // context limits them to the times when the keyboard focus is in this sheet or one of its
    // fields. A default button answers Return by itself only inside a QDialog, which this widget
    // is not.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* s = new QShortcut(QKeySequence(key), this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, &ReceivePurchaseOrderSheet::receive);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &ReceivePurchaseOrderSheet::cancelled);
    // textChanged rather than textEdited, so that clearArrived(), which sets its texts from code,
    // refreshes the previews too.
    for (const Row& row : rows_) {
        connect(row.arrived, &QLineEdit::textChanged, this, &ReceivePurchaseOrderSheet::update);
        connect(row.cost, &QLineEdit::textChanged, this, &ReceivePurchaseOrderSheet::update);
    }
    fillIn();
}

// Compares pointers, not ids. The result points into rows_, which grows only in the constructor,
// so it stays good for the life of the sheet. A line that was not listed gives null.
const ReceivePurchaseOrderSheet::Row* ReceivePurchaseOrderSheet::rowOf(const PurchaseOrderLine* line) const {
    for (const Row& r : rows_)
        if (r.line == line) return &r;
    return nullptr;
}

// Null for a line without a row, such as one already received in full when the sheet was made;
// costField() answers the same way.
QLineEdit* ReceivePurchaseOrderSheet::arrivedField(const PurchaseOrderLine* line) const {
    const Row* r = rowOf(line);
    return r ? r->arrived : nullptr;
}

QLineEdit* ReceivePurchaseOrderSheet::costField(const PurchaseOrderLine* line) const {
    const Row* r = rowOf(line);
    return r ? r->cost : nullptr;
}

QString ReceivePurchaseOrderSheet::errorText() const { return error_->error(); }

// Puts back the starting figures: the outstanding quantity, or 0 for an item that is no longer
// live, and the unit cost from the order. Typed quantities and costs are overwritten, the note is
// left alone.
void ReceivePurchaseOrderSheet::fillIn() {
    for (const Row& r : rows_) {
        const ProductVariant* v = r.line->variant();
        const bool present = v && v->isLive();
        // Without the blockers, five rows could set off ten updates, each going over all five rows
        // while some fields were filled and others not. A single update() after the loop does the
        // work instead.
        const QSignalBlocker b1(r.arrived), b2(r.cost);
        r.arrived->setText(present ? Quantity::format(r.line->quantityOutstanding()) : QStringLiteral("0"));
        r.cost->setText(twoDecimals(r.line->unitCost()));
    }
    update();
}

// Only the arrived figures change; typed costs stay. There is no blocker here on purpose of
// effect: a field whose text really changes runs update() through its signal.
void ReceivePurchaseOrderSheet::clearArrived() {
    for (const Row& r : rows_) r.arrived->setText(QStringLiteral("0"));
}

// Works from the row's texts as they stand, so it can be called halfway through typing. The cases
// are settled in turn: a deleted item first, then a quantity that is missing, unreadable or not
// above zero, and only then the forecast. A line without a row counts as having no quantity.
QString ReceivePurchaseOrderSheet::preview(const PurchaseOrderLine* line) const {
    const Row* r = rowOf(line);
    const ProductVariant* v = line->variant();
    if (!v || !v->isLive() || !v->product()) return QStringLiteral("Deleted from Products \u2014 receive 0 of it");
    const std::optional<double> q = r ? PurchasingText::quantity(r->arrived->text()) : std::nullopt;
    if (!q || *q <= 0) return QStringLiteral("Stock stays ") + Quantity::format(v->quantityOnHand());
    // While the typed cost cannot be read, the forecast falls back on the order's unit cost
    // instead of disappearing. receive() makes no such allowance.
    const double c = (r ? Money::parse(r->cost->text()) : std::nullopt).value_or(line->unitCost());
    const Product* p = v->product();
    const double old = p->costPrice();
    // The stock figures are the variant's, but the cost belongs to the product, so the product's
    // quantity on hand is the weight given to the old cost. As a weighted average, 5 in stock at
    // 10.00 and 10 arriving at 11.00 make 160 / 15, shown as 10.67.
    const double averaged = PurchaseOrderService::averagedCost(old, p->quantityOnHand(), *q, c);
    return QStringLiteral("Stock ") + Quantity::format(v->quantityOnHand()) + QStringLiteral(" \u2192 ") +
           Quantity::format(v->quantityOnHand() + *q) + QStringLiteral(" \u00B7 cost ") + Currency::format(old) +
           QStringLiteral(" \u2192 ") + Currency::format(averaged);
}

// A figure that cannot be read counts as 0, so the total carries on while someone types. Rounding
// waits for the sum: two lines of 1.2 at 0.33 are 0.396 each and give 0.79, where rounding each
// line first would give 0.80.
double ReceivePurchaseOrderSheet::deliveryValue() const {
    double sum = 0;
    for (const Row& r : rows_) sum += PurchasingText::quantity(r.arrived->text()).value_or(0) * Money::parse(r.cost->text()).value_or(0);
    return roundToCents(sum);
}

// Hides QWidget::update(): called on this sheet, the name rewrites labels and does not schedule a
// repaint. It goes over all rows whichever field changed, since the total needs them all anyway.
void ReceivePurchaseOrderSheet::update() {
    for (const Row& r : rows_) {
        r.preview->setText(preview(r.line));
        const std::optional<double> q = PurchasingText::quantity(r.arrived->text());
        // A notice, not a limit: with 6 outstanding, typing 6 keeps it hidden and 7 shows it, and
        // receive() does not consult it. Text that is no number hides it too.
        r.more->setVisible(q && *q > r.line->quantityOutstanding());
    }
    value_->setText(QStringLiteral("This delivery: ") + Currency::format(deliveryValue()));
}

// Works in two stages: all rows are read into the receipt first, and the first unreadable figure
// ends the method with a message naming its item. Only a complete receipt reaches the service, so
// a typing mistake in the last row cannot leave the earlier rows already booked.
void ReceivePurchaseOrderSheet::receive() {
    std::vector<PurchaseOrderService::ReceiptLine> receipt;
    for (const Row& r : rows_) {
        const QString typed = r.arrived->text();
        double quantity = 0;
        // Blank means nothing arrived and stays 0. Text that is there must be a number: "1,200"
        // gives 1200, while "ten" or a lone comma is refused.
        if (!typed.trimmed().isEmpty()) {
            const std::optional<double> q = PurchasingText::quantity(typed);
            if (!q) {
                error_->setError(QStringLiteral("\"") + typed + QStringLiteral("\" isn't a number (") + r.line->itemName() + QStringLiteral(")."));
                return;
            }
            quantity = *q;
        }
        // Asked of each row, also where nothing arrived: a row with 0 and an unreadable cost still
        // stops the receipt.
        const std::optional<double> cost = Money::parse(r.cost->text());
        if (!cost) {
            error_->setError(QStringLiteral("Enter the unit cost for ") + r.line->itemName() + QStringLiteral("."));
            return;
        }
        // Rows with a quantity of 0 go in as well, so the receipt has one entry for each listed
        // line.
        receipt.push_back({r.line->id(), quantity, *cost});
    }
    try {
        // Asked when it runs, not when the sheet was opened: a sheet left open across a change of user
        // cannot get past it (and the service asks the acting user again).
        if (!context_.session.can(Permission::receiveStock)) throw PurchaseOrderError::notAllowedToReceive();
        context_.environment.purchasing().receive(order_, receipt, note_->text(), context_.session.currentUser(),
                                                  QDateTime::currentDateTime());
    } catch (const AppError& e) {
        // Nothing is emitted and the fields keep their texts, so the user can correct a figure and
        // press Receive again.
        error_->setError(e.message());
        return;
    }
    // The status is read after the service has returned, so the sentence gives the state of the
    // order with this delivery counted.
    emit done(QStringLiteral("Received the delivery on ") + order_->number() + QStringLiteral(". The order is now ") +
              title(order_->status()) + QStringLiteral("."));
}

} // namespace vl
