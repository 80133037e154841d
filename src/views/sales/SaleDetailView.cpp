/*
 * Draws a single sale as a scrolling page of titled boxes and opens the receipt and return sheets
 * on top of it. The page is never patched: rebuild() has buildContent() make a new one from the
 * sale's records and swaps it into the scroll area, keeping the scroll position. Store changes
 * queue that rebuild, while a change of permissions runs it at once. The buttons lead to the show
 * and open methods, which read the sale again at the click. A recorded return reaches the page
 * through the store's change signal, and its outcome leaves through message().
 */
#include "views/sales/SaleDetailView.h"

#include "app/ActionBus.h"
#include "app/SessionStore.h"
#include "components/Badges.h"
#include "components/ElidedLabel.h"
#include "components/ReceiptPreviewSheet.h"
#include "components/Rows.h"
#include "components/SheetHost.h"
#include "components/Style.h"
#include "models/Models.h"
#include "models/Sales.h"
#include "models/Store.h"
#include "services/ReceiptService.h"
#include "services/SaleCalculator.h"
#include "services/SalesService.h"
#include "utilities/Formatting.h"
#include "views/sales/ReturnSheet.h"
#include "views/sales/SalesHistoryView.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vl {

namespace {

const QString kDot = QStringLiteral(" \u00B7 ");

QString money(double x) { return Currency::format(x); }
// The minus is put before the finished text instead of into the number, so callers pass the amount
// taken off as a positive figure.
QString deduction(double x) { return QStringLiteral("-") + money(x); }

// The time is shown in the user's zone. Locale formats that carry seconds lose them by cutting
// ":ss" out of the pattern before it is applied; a pattern without that piece passes through
// unchanged.
QString completeDateTime(const QDateTime& t) {
    const QLocale locale;
    const QDateTime local = t.toLocalTime();
    QString time = locale.timeFormat(QLocale::ShortFormat);
    time.remove(QStringLiteral(":ss"));
    return locale.toString(local.date(), QLocale::LongFormat) + QStringLiteral(", ") + locale.toString(local.time(), time);
}

// Plain text is forced because a QLabel otherwise guesses the format, and a customer or item name
// that looks like markup would be rendered instead of shown as typed.
QLabel* label(const QString& text, QWidget* parent, Style::TextStyle style = Style::TextStyle::body,
              QFont::Weight weight = QFont::Normal) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(Style::font(style, weight));
    return l;
}

ElidedLabel* elided(const QString& text, QWidget* parent, Style::TextStyle style = Style::TextStyle::body) {
    auto* l = new ElidedLabel(parent);
    l->setFont(Style::font(style));
    l->setFullText(text);
    return l;
}

// A titled group of rows, as a grouped form draws its sections.
QVBoxLayout* section(QVBoxLayout* page, QWidget* parent, const QString& title, const char* name) {
    // An empty title gives a box without a heading, which the top section uses because the sale
    // number already serves as one.
    if (!title.isEmpty()) {
        QLabel* heading = label(title, parent, Style::TextStyle::caption, QFont::DemiBold);
        Style::setTextColor(heading, Style::secondaryText(parent));
        page->addWidget(heading);
    }
    auto* box = new QFrame(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFrameShape(QFrame::StyledPanel);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(10, 8, 10, 8);
    rows->setSpacing(6);
    page->addWidget(box);
    // The returned layout is already installed on the box, so its parentWidget() is that box.
    // valueRow() relies on this to give its rows the right parent.
    return rows;
}

// The object name is built from the label, as in "row:Payment", so changing a label's wording also
// changes the name the row can be found by.
ValueRow* valueRow(QVBoxLayout* rows, const QString& l, const QString& v) {
    auto* row = new ValueRow(l, v, rows->parentWidget());
    row->setObjectName(QStringLiteral("row:") + l);
    rows->addWidget(row);
    return row;
}

} // namespace

// The scroll area has to exist before the first rebuild(), which reads and fills it. That first
// page is built straight away, and the connections after it only deal with later changes.
SaleDetailView::SaleDetailView(const AppContext& context, Sale& sale, QWidget* parent)
    : QWidget(parent), context_(context), sale_(&sale) {
    setObjectName(QStringLiteral("saleDetail"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("saleDetailScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll_);
    rebuild();
    // Drawn again from the live records after any change, once per turn of the event loop.
    connect(&context_.store, &Store::changed, this, [this] {
        // Several changes in one turn share one rebuild: the first sets the flag and the rest
        // return. The flag is cleared before rebuilding, so a change arriving during the rebuild
        // can queue another. The timer is tied to this view and is dropped if the view goes first.
        if (rebuildQueued_) return;
        rebuildQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            rebuildQueued_ = false;
            rebuild();
        });
    });
    // The return button is left out of the page without the right to process returns, so a change
    // of rights needs a new page, not just a new enabled state.
    connect(&context_.session, &SessionStore::permissionsChanged, this, [this] { rebuild(); });
}

// The gross is rounded before the discount comes off, and the result is rounded again. For example
// 3 at 0.333 is 0.999, which becomes 1.00, and a discount of 0.10 leaves 0.90.
double SaleDetailView::lineAmount(double quantity, double unitPrice, double lineDiscount) {
    return roundToCents(roundToCents(quantity * unitPrice) - lineDiscount);
}

// The right and the live check come first, so the lines of a sale that is gone are not read. The
// loop stops at the first line with something left; a sale without lines gives false.
bool SaleDetailView::canReturn() const {
    if (!context_.session.can(Permission::processReturns) || !sale_->isLive()) return false;
    for (const SaleLine* line : sale_->sortedLines())
        if (SalesService::returnable(*line) > 0) return true;
    return false;
}

// Replaces the whole page, so pointers to widgets inside the old one must not be kept across a
// call.
void SaleDetailView::rebuild() {
    if (!sale_->isLive()) return;   // the history shows an empty inspector for a sale that is gone
    // Read before the swap, because setWidget() deletes the old page and the scroll range changes
    // with it. On the first call there is no page yet and the position is 0.
    const int scrolled = scroll_->widget() ? scroll_->verticalScrollBar()->value() : 0;
    scroll_->setWidget(buildContent());
    // A scroll bar holds its value within its range, so if the new page is shorter the view stops
    // at its end.
    scroll_->verticalScrollBar()->setValue(scrolled);
}

// The page is made without a parent and handed to the scroll area by rebuild(), which then owns
// it. Sections are added from top to bottom, and rows with nothing to say are left out instead of
// being shown empty.
QWidget* SaleDetailView::buildContent() {
    const Sale& s = *sale_;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("saleDetailPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);

    // Heading.
    {
        QVBoxLayout* rows = section(column, page, {}, "headingSection");
        auto* top = new QHBoxLayout;
        auto* left = new QVBoxLayout;
        left->setSpacing(3);
        QLabel* number = label(s.number(), page, Style::TextStyle::title3, QFont::Bold);
        number->setObjectName(QStringLiteral("saleNumber"));
        left->addWidget(number);
        QLabel* date = label(completeDateTime(s.saleDate()), page);
        date->setObjectName(QStringLiteral("saleDate"));
        Style::setTextColor(date, Style::secondaryText(page));
        left->addWidget(date);
        top->addLayout(left, 1);
        QLabel* total = label(money(s.total()), page, Style::TextStyle::title2, QFont::Bold);
        total->setObjectName(QStringLiteral("saleTotal"));
        top->addWidget(total, 0, Qt::AlignTop);
        rows->addLayout(top);

        auto* tags = new QHBoxLayout;
        tags->setSpacing(6);
        // The badges share one object name and sit in the order of the calls below; the stretch
        // added after the last keeps them to the left.
        auto tag = [&](QWidget* badge) {
            badge->setObjectName(QStringLiteral("tag"));
            tags->addWidget(badge);
        };
        tag(new TagBadge(title(s.channel()), Style::color(Style::Color::blue), page));
        if (s.isBackdated()) tag(new TagBadge(QStringLiteral("Back-dated"), Style::color(Style::Color::gray), page));
        if (const QString r = s.returnStatus(); !r.isEmpty()) tag(new TagBadge(r, Style::color(Style::Color::purple), page));
        if (!s.overrideApprovedBy().isEmpty())
            tag(new TagBadge(QStringLiteral("Beyond stock \u00B7 approved by ") + s.overrideApprovedBy(),
                             Style::color(Style::Color::orange), page));
        if (s.isSample()) tag(new SampleBadge(page));
        tags->addStretch(1);
        rows->addLayout(tags);
    }

    // Details.
    {
        QVBoxLayout* rows = section(column, page, QStringLiteral("Details"), "detailsSection");
        valueRow(rows, QStringLiteral("Payment"), title(s.paymentMethod()));
        QString customerText = s.customerName();
        if (!s.customerPhone().isEmpty()) customerText += kDot + s.customerPhone();
        // A customer record that is still live gives a link. If it is gone, the name kept on the
        // sale is shown as plain text, and with no name either the row is left out. The link's
        // text comes from the sale, while its tooltip uses the record's current name.
        if (Customer* c = s.customer(); c && c->isLive()) {
            auto* row = new QWidget(page);
            row->setObjectName(QStringLiteral("row:Customer"));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(label(QStringLiteral("Customer"), row));
            h->addStretch(1);
            auto* link = new QPushButton(Style::icon(QStringLiteral("person.crop.circle")), customerText, row);
            link->setObjectName(QStringLiteral("customerLink"));
            link->setFlat(true);
            link->setCursor(Qt::PointingHandCursor);
            Style::setTextColor(link, Style::accent());
            link->setToolTip(QStringLiteral("Open ") + c->name() + QStringLiteral(" in Customers"));
            // The click handler keeps the id and not the pointer, since the customer could be
            // deleted while this page is still on screen.
            const QUuid id = c->id();
            connect(link, &QPushButton::clicked, this, [this, id] { context_.actions.showCustomer(id); });
            h->addWidget(link);
            rows->addWidget(row);
        } else if (!s.customerName().isEmpty()) {
            valueRow(rows, QStringLiteral("Customer"), customerText);
        }
        valueRow(rows, QStringLiteral("Recorded By"), s.userName());
        // Only a back-dated sale gets this row, because there the sale date in the heading does
        // not tell when it was entered.
        if (s.isBackdated()) valueRow(rows, QStringLiteral("Entered"), saleDateTimeText(s.recordedAt()));
        if (!s.note().isEmpty()) {
            ValueRow* note = valueRow(rows, QStringLiteral("Note"), s.note());
            note->valueWidget()->setWordWrap(true);
        }
    }

    // Items.
    const std::vector<SaleLine*> lines = s.sortedLines();
    {
        QVBoxLayout* rows = section(column, page, QStringLiteral("Items"), "itemsSection");
        for (const SaleLine* line : lines) {
            auto* row = new QWidget(page);
            row->setObjectName(QStringLiteral("itemRow"));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            auto* left = new QVBoxLayout;
            left->setSpacing(1);
            ElidedLabel* name = elided(line->itemName(), row);
            name->setObjectName(QStringLiteral("itemName"));
            left->addWidget(name);
            QString caption = line->sku() + kDot + Quantity::format(line->quantity()) + QStringLiteral(" \u00D7 ") +
                              money(line->unitPrice());
            // The discount is added to the caption only when there is one. A line of 2 at 5.00
            // with 1.00 off reads as 2 × 5.00 − 1.00, and the amount beside it is 9.00.
            if (line->lineDiscount() > 0) caption += QStringLiteral(" \u2212 ") + money(line->lineDiscount());
            ElidedLabel* captionLabel = elided(caption, row, Style::TextStyle::caption);
            captionLabel->setObjectName(QStringLiteral("itemCaption"));
            Style::setTextColor(captionLabel, Style::secondaryText(row));
            left->addWidget(captionLabel);
            if (const double back = line->quantityReturned(); back > 0) {
                QLabel* returned = label(Quantity::format(back) + QStringLiteral(" returned"), row, Style::TextStyle::caption);
                returned->setObjectName(QStringLiteral("itemReturned"));
                Style::setTextColor(returned, Style::color(Style::Color::purple));
                left->addWidget(returned);
            }
            h->addLayout(left, 1);
            // Worked out from the full quantity sold, so units brought back do not lower it. They
            // appear in the returned line under the caption and in the Returns section.
            QLabel* amount = label(money(lineAmount(line->quantity(), line->unitPrice(), line->lineDiscount())), row);
            amount->setObjectName(QStringLiteral("itemAmount"));
            h->addWidget(amount, 0, Qt::AlignTop);
            rows->addWidget(row);
        }
    }

    // Totals, with the same tax rows as the receipt.
    {
        QVBoxLayout* rows = section(column, page, QStringLiteral("Totals"), "totalsSection");
        valueRow(rows, QStringLiteral("Subtotal"), money(s.subtotal()));
        if (s.lineDiscountTotal() > 0) valueRow(rows, QStringLiteral("Line Discounts"), deduction(s.lineDiscountTotal()));
        if (s.saleDiscount() > 0) valueRow(rows, QStringLiteral("Sale Discount"), deduction(s.saleDiscount()));
        // One entry per sale line, holding that line's stored tax divided among its stored
        // components. taxRows() takes the pieces of all lines together with the sale's tax total
        // and gives back rows that are ready to show.
        std::vector<std::vector<ReceiptService::TaxPiece>> pieces;
        pieces.reserve(lines.size());
        for (const SaleLine* line : lines)
            pieces.push_back(SaleCalculator::split(line->taxAmount(), TaxComponent::decode(line->taxComponentsRaw())));
        for (const ReceiptDocument::Total& t : ReceiptService::taxRows(pieces, s.taxTotal()))
            valueRow(rows, t.label, t.value)->setObjectName(QStringLiteral("taxRow"));
        ValueRow* total = valueRow(rows, QStringLiteral("Total"), money(s.total()));
        // The bold font is derived from the label's own font, so size and family stay those of the
        // other rows, and is then set on both halves of the row.
        QFont bold = total->labelWidget()->font();
        bold.setBold(true);
        total->labelWidget()->setFont(bold);
        total->valueWidget()->setFont(bold);
        // Refunds stand below the total as a separate row; the total above remains that of the
        // original sale.
        if (const double refunded = s.returnedTotal(); refunded > 0)
            valueRow(rows, QStringLiteral("Refunded"), deduction(refunded));
    }

    // Returns.
    if (const std::vector<SaleReturn*> returns = s.sortedReturns(); !returns.empty()) {
        QVBoxLayout* rows = section(column, page, QStringLiteral("Returns"), "returnsSection");
        for (const SaleReturn* r : returns) {
            auto* row = new QWidget(page);
            row->setObjectName(QStringLiteral("returnRow"));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            auto* left = new QVBoxLayout;
            left->setSpacing(1);
            left->addWidget(elided(r->number() + kDot + saleDateTimeText(r->recordedAt()), row));
            QStringList items;
            // Gives one joined text such as "2 × Mug, 1 × Plate (damaged)". The mark depends on
            // whether the returned units were put back into stock.
            for (const SaleReturnLine* l : r->sortedLines())
                items << Quantity::format(l->quantity()) + QStringLiteral(" \u00D7 ") + l->itemName() +
                             (l->restocked() ? QString() : QStringLiteral(" (damaged)"));
            for (const QString& text : {items.join(QStringLiteral(", ")),
                                        r->reason() + kDot + title(r->refundMethod()) + kDot + r->userName()}) {
                ElidedLabel* caption = elided(text, row, Style::TextStyle::caption);
                Style::setTextColor(caption, Style::secondaryText(row));
                left->addWidget(caption);
            }
            // These positions count on the order above: the number and date at 0, the items at 1,
            // the reason at 2. A widget inserted among them would shift the names onto the wrong
            // labels.
            left->itemAt(1)->widget()->setObjectName(QStringLiteral("returnItems"));
            left->itemAt(2)->widget()->setObjectName(QStringLiteral("returnReason"));
            h->addLayout(left, 1);
            auto* right = new QVBoxLayout;
            right->setSpacing(1);
            QLabel* amount = label(deduction(r->total()), row);
            amount->setObjectName(QStringLiteral("returnAmount"));
            right->addWidget(amount, 0, Qt::AlignRight);
            auto* receipt = new QPushButton(QStringLiteral("Receipt"), row);
            receipt->setObjectName(QStringLiteral("returnReceiptButton"));
            receipt->setFlat(true);
            receipt->setCursor(Qt::PointingHandCursor);
            Style::setTextColor(receipt, Style::accent());
            // The id is kept instead of the record's pointer, and showReturnReceipt() looks the
            // return up again at the click.
            const QUuid id = r->id();
            connect(receipt, &QPushButton::clicked, this, [this, id] { showReturnReceipt(id); });
            right->addWidget(receipt, 0, Qt::AlignRight);
            h->addLayout(right);
            rows->addWidget(row);
        }
    }

    // Actions.
    {
        auto* receipt = new QPushButton(QStringLiteral("Receipt\u2026"), page);
        receipt->setObjectName(QStringLiteral("receiptButton"));
        Style::makeProminent(receipt, QStringLiteral("doc.text"));
        receipt->setToolTip(QStringLiteral("Preview, print or save the receipt as a PDF"));
        receipt->setMinimumHeight(30);
        connect(receipt, &QPushButton::clicked, this, &SaleDetailView::showReceipt);
        column->addWidget(receipt);
        if (context_.session.can(Permission::processReturns)) {
            auto* returnItems = new QPushButton(Style::icon(QStringLiteral("arrow.uturn.backward")),
                                                QStringLiteral("Return Items\u2026"), page);
            returnItems->setObjectName(QStringLiteral("returnItemsButton"));
            returnItems->setMinimumHeight(30);
            // The permission was checked just above and rebuild() only builds for a live sale, so
            // false here means that no line has anything left to return, which is what the tooltip
            // says.
            const bool can = canReturn();
            returnItems->setEnabled(can);
            returnItems->setToolTip(can ? QStringLiteral("Goods brought back against this sale")
                                        : QStringLiteral("Everything on this sale has been returned"));
            connect(returnItems, &QPushButton::clicked, this, &SaleDetailView::openReturnSheet);
            column->addWidget(returnItems);
        }
    }
    column->addStretch(1);
    return page;
}

// Making the PDF blocks the window, hence the wait cursor. Override cursors stack, so each set
// needs its restore, and it is restored before the sheet opens so that the sheet starts with the
// normal cursor.
void SaleDetailView::showReceipt() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QByteArray pdf = ReceiptService::pdfData(ReceiptService::document(*sale_, context_.store.first<AppSettings>()));
    QApplication::restoreOverrideCursor();
    SheetHost::of(this)->present(new ReceiptPreviewSheet(ReceiptPreview::make(QStringLiteral("Receipt ") + sale_->number(), pdf)),
                                 &ReceiptPreviewSheet::done);
}

// Searches the returns of this sale only. An id that is not among them, such as that of a return
// removed since the page was drawn, opens nothing.
void SaleDetailView::showReturnReceipt(const QUuid& returnID) {
    for (const SaleReturn* r : sale_->sortedReturns()) {
        if (r->id() != returnID) continue;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const QByteArray pdf = ReceiptService::pdfData(ReceiptService::document(*r, context_.store.first<AppSettings>()));
        QApplication::restoreOverrideCursor();
        SheetHost::of(this)->present(new ReceiptPreviewSheet(ReceiptPreview::make(QStringLiteral("Return ") + r->number(), pdf)),
                                     &ReceiptPreviewSheet::done);
        return;
    }
}

void SaleDetailView::openReturnSheet() {
    // Checked again although the button is disabled when nothing can be returned: the page is
    // redrawn a turn after the store changes, so the button may lag behind the records for a
    // moment.
    if (!canReturn()) return;
    SheetHost* host = SheetHost::of(this);
    auto* sheet = new ReturnSheet(context_, *sale_);
    // Connected before the sheet is presented, so its outcome cannot be missed. The sheet is
    // dismissed in both cases; a null return means the user cancelled, and then no message is
    // sent.
    connect(sheet, &ReturnSheet::finished, this, [this, host, sheet](SaleReturn* recorded) {
        host->dismiss(sheet);
        if (!recorded) return;
        emit message(QStringLiteral("Return ") + recorded->number() + QStringLiteral(": ") + money(recorded->total()) +
                     QStringLiteral(" refunded by ") + title(recorded->refundMethod()) + QStringLiteral("."));
    });
    host->present(sheet);
}

} // namespace vl
