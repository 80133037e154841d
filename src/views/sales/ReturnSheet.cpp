/*
 * Shows a form for returning items of one sale and passes the result to the sales service. The
 * constructor builds one row per sale line; typed quantities and damage ticks are kept in
 * quantities_ and damaged_ under the line's id, not read back from the widgets. Each change of a
 * quantity runs refresh(), which works out the refund again through refundTotal() and enables or
 * disables the process button. process() turns the same two containers into a request. The sheet
 * doesn't close itself: it emits finished, with the recorded return on success or null when
 * cancelled.
 */
#include "views/sales/ReturnSheet.h"

#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "components/ErrorLine.h"
#include "components/ElidedLabel.h"
#include "components/Rows.h"
#include "components/Style.h"
#include "models/Models.h"
#include "models/Sales.h"
#include "services/SalesService.h"
#include "utilities/AppError.h"
#include "utilities/Formatting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace vl {

namespace {

// Plain text is forced so that characters such as < or & in a sale number appear as they are,
// instead of being read by Qt as rich text.
QLabel* label(const QString& text, QWidget* parent, Style::TextStyle style, QFont::Weight weight = QFont::Normal) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(Style::font(style, weight));
    return l;
}

} // namespace

// The lines are fetched once, here, and the rows, the refund and the request all walk this same
// list. It holds pointers, so the sale's lines must stay alive as long as the sheet is open.
ReturnSheet::ReturnSheet(const AppContext& context, Sale& sale, QWidget* parent)
    : QWidget(parent), context_(context), sale_(sale), lines_(sale.sortedLines()) {
    setObjectName(QStringLiteral("returnSheet"));
    setFixedWidth(640);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);

    const QString mark = Style::glyph(QStringLiteral("arrow.uturn.backward.circle.fill"));
    QLabel* heading = label((mark.isEmpty() ? QString() : mark + QLatin1Char(' ')) + QStringLiteral("Return Items \u2014 ") +
                                sale.number(),
                            this, Style::TextStyle::title2, QFont::Bold);
    heading->setObjectName(QStringLiteral("sheetTitle"));
    column->addWidget(heading);
    QLabel* help = label(QStringLiteral("Enter how many of each item came back. They go back into stock unless you tick "
                                        "Damaged. The refund is each item's share of what was paid, discounts and tax included."),
                         this, Style::TextStyle::callout);
    help->setWordWrap(true);
    Style::setTextColor(help, Style::secondaryText(this));
    column->addWidget(help);

    // The lines, scrolling when a sale has more than fit.
    auto* gridHost = new QWidget;
    gridHost->setObjectName(QStringLiteral("returnLines"));
    auto* grid = new QGridLayout(gridHost);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(0, 1);
    // The order of the titles must match the column numbers given to addWidget in the loop below,
    // and the rule spans these five columns. Grid row 0 holds the titles and row 1 the rule, so
    // the sale lines start at row 2.
    const QStringList titles = {"Item", "Sold", "Can Return", "Returning", "Damaged"};
    for (int c = 0; c < titles.size(); ++c) {
        QLabel* t = label(titles[c], gridHost, Style::TextStyle::caption, QFont::DemiBold);
        Style::setTextColor(t, Style::secondaryText(this));
        grid->addWidget(t, 0, c);
    }
    auto* rule = new QFrame(gridHost);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    grid->addWidget(rule, 1, 0, 1, 5);
    int row = 2;
    for (const SaleLine* line : lines_) {
        // The id is copied into the handlers below, which run long after this loop has ended. It
        // is also the key that ties a row to its entry in quantities_ and damaged_.
        const QUuid id = line->id();
        auto* item = new QWidget(gridHost);
        auto* itemColumn = new QVBoxLayout(item);
        itemColumn->setContentsMargins(0, 0, 0, 0);
        itemColumn->setSpacing(1);
        auto* name = new ElidedLabel(item);
        name->setFullText(line->itemName());
        name->setObjectName(QStringLiteral("itemName"));
        itemColumn->addWidget(name);
        auto* sku = new ElidedLabel(item);
        sku->setFont(Style::font(Style::TextStyle::caption));
        // A line without a variant only gets this note. Its field stays usable, because whether a
        // row is open depends on the returnable quantity alone.
        sku->setFullText(line->sku() + (line->variant() ? QString()
                                                        : QStringLiteral(" \u00B7 product removed, won't go back into stock")));
        sku->setObjectName(QStringLiteral("itemSku"));
        Style::setTextColor(sku, Style::secondaryText(this));
        itemColumn->addWidget(sku);
        grid->addWidget(item, row, 0);
        const double canReturn = SalesService::returnable(*line);
        QLabel* sold = label(Quantity::format(line->quantity()), gridHost, Style::TextStyle::body);
        sold->setObjectName(QStringLiteral("soldCell"));
        grid->addWidget(sold, row, 1, Qt::AlignRight);
        QLabel* can = label(Quantity::format(canReturn), gridHost, Style::TextStyle::body);
        can->setObjectName(QStringLiteral("canReturnCell"));
        grid->addWidget(can, row, 2, Qt::AlignRight);
        auto* field = new QLineEdit(gridHost);
        field->setObjectName(QStringLiteral("returningField"));
        field->setAccessibleName(QStringLiteral("Returning ") + line->itemName());
        field->setPlaceholderText(QStringLiteral("0"));
        field->setAlignment(Qt::AlignRight);
        field->setFixedWidth(70);
        grid->addWidget(field, row, 3);
        auto* damaged = new QCheckBox(gridHost);
        damaged->setObjectName(QStringLiteral("damagedSwitch"));
        damaged->setAccessibleName(QStringLiteral("Damaged ") + line->itemName());
        grid->addWidget(damaged, row, 4, Qt::AlignCenter);
        // A line with nothing left to return is still listed, but its field and box are disabled,
        // so it never gets an entry and counts as 0 in the refund and the request.
        const bool open = canReturn > 0;
        field->setEnabled(open);
        damaged->setEnabled(open);
        // This handler ends in refresh(), which uses refund_ and process_, and both are created
        // further down. Giving a field an initial text inside this loop would therefore call
        // refresh() too early.
        connect(field, &QLineEdit::textChanged, this, [this, id, field](const QString& text) {
            const std::optional<double> typed = NumberField::parse(text, field->locale());
            // Empty or unreadable text removes the entry instead of keeping the last good number.
            // After "2" is changed to "2x", if that doesn't parse, the line counts as 0 and not as
            // 2.
            if (text.trimmed().isEmpty() || !typed) quantities_.remove(id);
            else quantities_.insert(id, *typed);
            refresh();
        });
        // No refresh() is needed here, since the refund doesn't depend on damage. A tick is kept
        // even when the quantity is cleared, and goes into the request beside a quantity of 0.
        connect(damaged, &QCheckBox::toggled, this, [this, id](bool on) {
            if (on) damaged_.insert(id);
            else damaged_.remove(id);
        });
        ++row;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("returnLinesScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid's host was made without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(gridHost);
    // The lines' fields are the stops; the area that scrolls them is none.
    scroll->setFocusPolicy(Qt::NoFocus);
    // Equal maximum and minimum heights fix the area's height: the content plus 4 pixels, at most
    // 300. Content 200 high gives 204, while 400 gives 300 and scrolls.
    scroll->setMaximumHeight(std::min(gridHost->sizeHint().height() + 4, 300));
    scroll->setMinimumHeight(std::min(gridHost->sizeHint().height() + 4, 300));
    column->addWidget(scroll);

    auto* reasonRow = new QHBoxLayout;
    QLabel* reasonLabel = label(QStringLiteral("Reason"), this, Style::TextStyle::body);
    reason_ = new QLineEdit(this);
    reason_->setObjectName(QStringLiteral("reasonField"));
    reason_->setPlaceholderText(QStringLiteral("Why did it come back? (required)"));
    reason_->setAccessibleName(QStringLiteral("Reason"));
    reasonLabel->setBuddy(reason_);
    reasonRow->addWidget(reasonLabel);
    reasonRow->addWidget(reason_, 1);
    QLabel* refundByLabel = label(QStringLiteral("Refund By"), this, Style::TextStyle::body);
    refundMethod_ = new QComboBox(this);
    refundMethod_->setObjectName(QStringLiteral("refundMethodPicker"));
    refundMethod_->setAccessibleName(QStringLiteral("Refund By"));
    for (PaymentMethod m : allCases<PaymentMethod>()) refundMethod_->addItem(title(m), rawValue(m));
    refundMethod_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The refund starts on the method the sale was paid with. The lookup goes by the raw value
    // stored as item data, so the titles can be reworded without affecting it.
    refundMethod_->setCurrentIndex(refundMethod_->findData(rawValue(sale.paymentMethod())));
    refundByLabel->setBuddy(refundMethod_);
    reasonRow->addWidget(refundByLabel);
    reasonRow->addWidget(refundMethod_);
    column->addLayout(reasonRow);

    auto* refundRow = new QHBoxLayout;
    refundRow->addWidget(label(QStringLiteral("Refund"), this, Style::TextStyle::title3));
    refundRow->addStretch(1);
    refund_ = label(Currency::format(0), this, Style::TextStyle::title3, QFont::Bold);
    refund_->setObjectName(QStringLiteral("refundTotal"));
    refundRow->addWidget(refund_);
    column->addLayout(refundRow);

    error_ = new ErrorLine(QStringLiteral("exclamationmark.triangle.fill"), this);
    error_->setObjectName(QStringLiteral("errorLine"));
    column->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setMinimumHeight(30);
    process_ = new QPushButton(QStringLiteral("Process Return"), this);
    process_->setObjectName(QStringLiteral("processReturnButton"));
    Style::makeProminent(process_, QStringLiteral("checkmark"));
    process_->setDefault(true);
    process_->setMinimumHeight(30);
    buttons->addWidget(cancel);
    buttons->addWidget(process_);
    column->addLayout(buttons);

    // Return and the keypad's Enter are separate keys in Qt, so each needs its own shortcut. The
    // shortcuts bypass the button, so the handler must check for itself that the button is
    // enabled.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* s = new QShortcut(QKeySequence(key), this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, [this] {
            if (process_->isEnabled()) process();
        });
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { emit finished(nullptr); });
    connect(cancel, &QPushButton::clicked, this, [this] { emit finished(nullptr); });
    connect(process_, &QPushButton::clicked, this, &ReturnSheet::process);
    // The sheet opens where the work starts: the first line that can still come back.
    for (QLineEdit* f : gridHost->findChildren<QLineEdit*>(QStringLiteral("returningField")))
        if (f->isEnabled()) {
            // The fields are found in the order they were created, which is the order of the
            // lines. When no line can be returned, no field takes the focus here.
            f->setFocus(Qt::OtherFocusReason);
            break;
        }
    // Sets the opening state: with no quantities entered, the refund is zero and the process
    // button is disabled.
    refresh();
}

double ReturnSheet::refundTotal() const {
    double sum = 0;
    for (const SaleLine* line : lines_) {
        const double entered = quantities_.value(line->id(), 0);
        // The typed number is capped for the refund shown: 5 typed where 3 can come back is priced
        // as 3. quantities_ keeps the 5, and process() sends that uncapped number.
        const double returning = std::min(entered, SalesService::returnable(*line));
        // Written as a negated comparison so that it skips NaN as well as zero and negative
        // numbers.
        if (!(returning > 0)) continue;
        // The refund of a line is its net share plus its tax: 10.00 net and 0.80 tax add 10.80 to
        // the total.
        const SalesService::LineRefund r = SalesService::refundFor(*line, returning);
        sum += r.net;
        sum += r.tax;
    }
    return sum;
}

PaymentMethod ReturnSheet::refundMethod() const {
    return fromRaw<PaymentMethod>(refundMethod_->currentData().toString(), PaymentMethod::cash);
}

QString ReturnSheet::errorMessage() const { return error_->error(); }

void ReturnSheet::refresh() {
    const double total = refundTotal();
    refund_->setText(Currency::format(total));
    // A positive entry enables the button even when the refund comes to 0, so items that were
    // given away can still be returned.
    bool anyEntry = false;
    for (double q : quantities_) anyEntry = anyEntry || q > 0;
    process_->setEnabled(total > 0 || anyEntry);
}

void ReturnSheet::process() {
    error_->clearError();
    std::vector<ReturnRequestLine> request;
    request.reserve(lines_.size());
    // The request holds every line of the sale, untouched ones with quantity 0, and not just those
    // being returned.
    for (const SaleLine* line : lines_)
        request.push_back({line->id(), quantities_.value(line->id(), 0), damaged_.contains(line->id())});
    try {
        SaleReturn* recorded = context_.environment.sales().processReturn(
            sale_, request, reason_->text(), refundMethod(), context_.session.currentUser(), QDateTime::currentDateTime());
        emit finished(recorded);
    } catch (const AppError& e) {
        // After an AppError the sheet stays open with its entries intact, so the user can correct
        // them and try again; the next attempt clears this message first.
        error_->setError(e.message());
    }
}

} // namespace vl
