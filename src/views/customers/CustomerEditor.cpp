/*
 * Shows one customer as a form with a header, sales figures and recent purchases, and lets a
 * permitted user save, archive or delete the record. The constructor fills the form fields once
 * from a draft, while showRecord() fills the rest and runs again whenever the store changes. Edits
 * reach the record only through save(). Each action goes through the customer service: an error is
 * shown in the error line and leaves the editor open, and success emits closed() with a message
 * for the user.
 */
#include "views/customers/CustomerEditor.h"

#include "app/ActionBus.h"
#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "components/Badges.h"
#include "components/ElidedLabel.h"
#include "components/ErrorLine.h"
#include "components/ListEditorFrame.h"
#include "components/Style.h"
#include "models/Models.h"
#include "models/Sales.h"
#include "models/Store.h"
#include "services/CustomerService.h"
#include "services/ReceiptDocument.h"
#include "utilities/Formatting.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl {

namespace {

// Converts to local time before taking the date, so the day is the user's own: a sale at 23:30 UTC
// shows the next day at UTC+2.
QString dateText(const QDateTime& at) { return ReceiptDocument::dateText(at.toLocalTime().date()); }

// The parent must not be null in practice, as the secondary colour is looked up from it.
QLabel* secondary(const QString& text, QWidget* parent, Style::TextStyle style = Style::TextStyle::caption) {
    auto* label = new QLabel(text, parent);
    label->setFont(Style::font(style));
    Style::setTextColor(label, Style::secondaryText(parent));
    return label;
}

// The figures font; digits of the system font are of equal width already.
QFont tabular(Style::TextStyle style, QFont::Weight weight = QFont::Normal) {
    QFont f = Style::font(style, weight);
    return f;
}

// One figure: its label above its value.
QLabel* stat(const QString& label, const char* name, QWidget* parent, QHBoxLayout* row) {
    // The box joins the row with a stretch of 1, so the three figures share the width equally. The
    // value label is returned empty, for showRecord() to fill now and after each change.
    auto* box = new QVBoxLayout;
    box->setSpacing(2);
    box->addWidget(secondary(label, parent));
    auto* value = new QLabel(parent);
    value->setObjectName(QString::fromLatin1(name));
    value->setFont(tabular(Style::TextStyle::headline, QFont::Bold));
    box->addWidget(value);
    row->addLayout(box, 1);
    return value;
}

// A row of the purchase history: a button over the whole row that opens the sale.
QPushButton* saleRow(const Sale* sale, ActionBus& bus, QWidget* parent) {
    // The button has no text of its own; its content is a layout of labels laid over it. That is
    // why the accessible name, the mouse handling and the minimum height are all set by hand.
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("saleRow"));
    button->setFlat(true);
    button->setToolTip(QStringLiteral("Open this sale in Sales History"));
    button->setAccessibleName(sale->number());
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(6, 4, 6, 4);
    auto* left = new QVBoxLayout;
    left->setSpacing(1);
    auto* heading = new QLabel(sale->number() + QStringLiteral(" \u00B7 ") + dateText(sale->saleDate()), button);
    heading->setObjectName(QStringLiteral("saleHeading"));
    heading->setFont(tabular(Style::TextStyle::body));
    // Joins the lines in their sorted order, for example "2 × Tea, 1 × Mug". The elided label
    // receives the full text and fits it to the row.
    QStringList items;
    for (const SaleLine* line : sale->sortedLines())
        items << Quantity::format(line->quantity()) + QStringLiteral(" \u00D7 ") + line->itemName();
    auto* lines = new ElidedLabel(button);
    lines->setObjectName(QStringLiteral("saleLines"));
    lines->setFullText(items.join(QStringLiteral(", ")));
    lines->setFont(Style::font(Style::TextStyle::caption));
    Style::setTextColor(lines, Style::secondaryText(button));
    left->addWidget(heading);
    left->addWidget(lines);
    row->addLayout(left, 1);
    // A sale with an empty return status gets no tag, and the total then follows the text
    // directly.
    if (!sale->returnStatus().isEmpty()) {
        auto* tag = new TagBadge(sale->returnStatus(), Style::color(Style::Color::purple), button);
        tag->setObjectName(QStringLiteral("returnTag"));
        row->addWidget(tag);
    }
    auto* total = new QLabel(Currency::format(sale->total()), button);
    total->setObjectName(QStringLiteral("saleTotal"));
    total->setFont(tabular(Style::TextStyle::body));
    row->addWidget(total);
    auto* chevron = new QLabel(QStringLiteral("\u203A"), button);
    Style::setTextColor(chevron, Style::tertiaryText(button));
    row->addWidget(chevron);
    // Labels would otherwise be the widgets under the pointer. With this attribute, presses and
    // hovering reach the button, so the whole row acts as one. It has to run after the last label
    // is added, since it covers only the children present at this point.
    for (QLabel* l : button->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A push button works out its size from its own text and icon, not from a layout inside it, so
    // without this the two lines of text would be squeezed.
    button->setMinimumHeight(row->sizeHint().height());
    // The id is captured instead of the sale pointer, so a click does not depend on the sale
    // object still being there. The bus is captured by reference and is also the receiver, which
    // drops the connection if the bus goes first.
    const QUuid id = sale->id();
    QObject::connect(button, &QPushButton::clicked, &bus, [&bus, id] { bus.showSale(id); });
    return button;
}

} // namespace

// The customer must not be null, and the pointer is kept for the editor's lifetime. Widgets come
// first, then showRecord(), which writes into them, and only then the store connection.
CustomerEditor::CustomerEditor(const AppContext& context, Customer* customer, bool canEdit, QWidget* parent)
    : QWidget(parent), context_(context), customer_(customer), canEdit_(canEdit) {
    setObjectName(QStringLiteral("customerEditor"));
    const auto [body, column] = buildEditorBody(this);

    auto* top = new QGroupBox(body);
    auto* topColumn = new QVBoxLayout(top);
    auto* heading = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    title_ = new ElidedLabel(top);
    title_->setObjectName(QStringLiteral("customerName"));
    title_->setFont(Style::font(Style::TextStyle::title3, QFont::Bold));
    since_ = secondary(QString(), top);
    since_->setObjectName(QStringLiteral("customerSince"));
    names->addWidget(title_);
    names->addWidget(since_);
    heading->addLayout(names, 1);
    badges_ = new QWidget(top);
    auto* badgeRow = new QHBoxLayout(badges_);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    heading->addWidget(badges_);
    topColumn->addLayout(heading);
    auto* figures = new QHBoxLayout;
    figures->setSpacing(12);
    sales_ = stat(QStringLiteral("Sales"), "salesFigure", top, figures);
    spent_ = stat(QStringLiteral("Total Spent"), "spentFigure", top, figures);
    last_ = stat(QStringLiteral("Last Purchase"), "lastPurchaseFigure", top, figures);
    topColumn->addLayout(figures);
    column->addWidget(top);

    // The fields take their text from this draft once. showRecord() leaves them alone, so a store
    // change elsewhere does not wipe out what the user is typing.
    const CustomerDraft draft(customer);
    auto* details = new QGroupBox(QStringLiteral("Details"), body);
    details->setObjectName(QStringLiteral("detailsSection"));
    auto* form = new QFormLayout(details);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto field = [details](const QString& label, const char* name, const QString& text) {
        QLineEdit* f = formLine(label, name, details);
        f->setText(text);
        return f;
    };
    name_ = field(QStringLiteral("Name"), "nameField", draft.name);
    phone_ = field(QStringLiteral("Phone"), "phoneField", draft.phone);
    email_ = field(QStringLiteral("Email"), "emailField", draft.email);
    address_ = formText(QStringLiteral("Address"), "addressField", 3, details);
    address_->setPlainText(draft.address);
    notes_ = formText(QStringLiteral("Notes"), "notesField", 4, details);
    notes_->setPlainText(draft.notes);
    form->addRow(QStringLiteral("Name"), name_);
    form->addRow(QStringLiteral("Phone"), phone_);
    form->addRow(QStringLiteral("Email"), email_);
    form->addRow(QStringLiteral("Address"), address_);
    form->addRow(QStringLiteral("Notes"), notes_);
    // Without the right to edit, the details stay readable but disabled, and the save button and
    // archive row below are not created at all.
    details->setEnabled(canEdit);
    column->addWidget(details);

    history_ = new QGroupBox(QStringLiteral("Purchase History"), body);
    history_->setObjectName(QStringLiteral("historySection"));
    historyRows_ = new QVBoxLayout(history_);
    historyRows_->setSpacing(0);
    column->addWidget(history_);

    error_ = addErrorLine(body, column);

    if (canEdit) {
        addSaveButton(this, body, column, [this] { save(); });
        // Return saves from the single-line fields only; in the address and the notes it starts a
        // new line.
        for (QLineEdit* f : {name_, phone_, email_}) connect(f, &QLineEdit::returnPressed, this, &CustomerEditor::save);
        // The archived state and the absence of sales are passed as they stand when the editor is
        // built. The archive action reads the state again at the click, so it always flips the
        // current one.
        addArchiveRow(body, column, QStringLiteral("Customer"), customer->isArchived(), customer->saleCount() == 0,
                      [this] { setArchived(!customer_->isArchived()); }, [this] { confirmDelete(); });
    }
    column->addStretch(1);
    showRecord();
    connect(&context_.store, &Store::changed, this, [this] {
        // The change may be the removal of this very customer, so the record is read only while it
        // is still live.
        if (customer_->isLive()) showRecord();
    });
}

QString CustomerEditor::errorMessage() const { return error_->error(); }
// Puts the message in the error line and does nothing else, so what was typed stays in place for
// another try.
void CustomerEditor::fail(const QString& message) { error_->setError(message); }

// The header, the figures and the history, as the record stands now.
void CustomerEditor::showRecord() {
    title_->setFullText(customer_->name());
    since_->setText(QStringLiteral("Customer since ") + dateText(customer_->createdAt()));
    // The cast relies on the constructor having given badges_ a horizontal layout.
    auto* badgeRow = static_cast<QHBoxLayout*>(badges_->layout());
    while (QLayoutItem* item = badgeRow->takeAt(0)) {
        // A layout item does not own its widget, so both are deleted. Leaving the widget would
        // keep the old badge on screen as a child of badges_.
        delete item->widget();
        delete item;
    }
    if (customer_->isSample()) badgeRow->addWidget(new SampleBadge(badges_));
    if (customer_->isArchived()) badgeRow->addWidget(new ArchivedBadge(badges_));

    const std::vector<Sale*> sales = customer_->sortedSales();
    // Held as a signed number for the comparison and subtraction with kSalesShown below.
    const qint64 count = qint64(sales.size());
    sales_->setText(QString::number(count));
    spent_->setText(Currency::format(customer_->totalSpent()));
    const std::optional<QDateTime> last = customer_->lastPurchase();
    // A customer without a purchase has no last date and gets a dash.
    last_->setText(last ? dateText(*last) : QStringLiteral("\u2014"));

    while (QLayoutItem* item = historyRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (sales.empty()) {
        auto* none = secondary(QStringLiteral("No sales yet."), history_, Style::TextStyle::body);
        none->setObjectName(QStringLiteral("noSales"));
        historyRows_->addWidget(none);
    }
    // Only the first kSalesShown sales get a row, which keeps the editor light for a customer with
    // a long history. The word "earlier" below counts on sortedSales() putting the newest first.
    for (size_t i = 0; i < sales.size() && i < size_t(kSalesShown); ++i)
        historyRows_->addWidget(saleRow(sales[i], context_.actions, history_));
    // If the limit were 10, 14 sales would give ten rows and "…and 4 earlier", while exactly 10
    // would give no extra line.
    if (count > kSalesShown) {
        auto* more = secondary(QStringLiteral("\u2026and ") + QString::number(count - kSalesShown) +
                                   QStringLiteral(" earlier. Search Sales History for ") + customer_->name() +
                                   QStringLiteral(" to see them all."),
                               history_);
        more->setObjectName(QStringLiteral("earlierSales"));
        more->setWordWrap(true);
        historyRows_->addWidget(more);
    }
}

void CustomerEditor::save() {
    // Starts from the record and then overwrites the five fields of the form, so anything else a
    // draft may carry goes back as it was.
    CustomerDraft draft(customer_);
    draft.name = name_->text();
    draft.phone = phone_->text();
    draft.email = email_->text();
    draft.address = address_->toPlainText();
    draft.notes = notes_->toPlainText();
    Customer* saved = nullptr;
    try {
        saved = context_.environment.customers().save(draft, context_.session.currentUser());
    } catch (const AppError& e) {
        return fail(e.message());
    }
    // Uses the name from the returned record, not the text of the field, so the message shows what
    // was stored.
    emit closed(QStringLiteral("Saved ") + saved->name() + QStringLiteral("."));
}

void CustomerEditor::setArchived(bool archived) {
    try {
        context_.environment.customers().setArchived(customer_, archived, context_.session.currentUser());
    } catch (const AppError& e) {
        return fail(e.message());
    }
    // Sent last, as the receiver may close and destroy the editor; no member is used after it.
    emit closed(archived ? QStringLiteral("Archived ") + customer_->name() + QStringLiteral(". Their sales keep their name.")
                         : QStringLiteral("Restored ") + customer_->name() + QStringLiteral("."));
}

void CustomerEditor::confirmDelete() {
    // remove() runs only after the user agrees. The text given here holds only for a customer
    // without sales, the same condition that was passed to the archive row.
    if (confirmDeletion(customer_->name(), QStringLiteral("They have no sales, so nothing else changes."))) remove();
}

void CustomerEditor::remove() {
    // The name is copied before the deletion, because the message needs it at a point where the
    // customer can no longer be read.
    const QString name = customer_->name();
    try {
        context_.environment.customers().deleteCustomer(customer_, context_.session.currentUser());
    } catch (const AppError& e) {
        return fail(e.message());
    }
    emit closed(QStringLiteral("Deleted ") + name + QStringLiteral("."));
}

} // namespace vl
