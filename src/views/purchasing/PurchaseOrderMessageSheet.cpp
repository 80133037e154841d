/*
 * Shows a ready-made order message in a read-only box and lets the user copy it or hand it to a
 * mail program. The text is passed in once and kept, so the box, the clipboard and the mail body
 * carry the same words, whatever happens to the order while the sheet is open. Opening mail builds
 * a mailto link from the supplier's address, the order number and that text, and a refusal is
 * reported in the sheet's own error line. The sheet does not close itself: it emits done and
 * leaves the rest to its host. The order is held as a plain pointer and read again when mail is
 * opened, so it must outlive the sheet.
 */
#include "views/purchasing/PurchaseOrderMessageSheet.h"

#include "components/ErrorLine.h"
#include "components/Style.h"
#include "models/Models.h"
#include "models/Purchasing.h"
#include "platform/Workspace.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace vl {

PurchaseOrderMessageSheet::PurchaseOrderMessageSheet(PurchaseOrder* order, QString text, QWidget* parent)
    : QWidget(parent), order_(order), text_(std::move(text)) {
    setObjectName(QStringLiteral("purchaseOrderMessageSheet"));
    setFixedWidth(600);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    const QString name = order_->supplierName().isEmpty() ? QStringLiteral("the supplier") : order_->supplierName();
    auto* title = new QLabel(QStringLiteral("Message for ") + name, this);
    title->setObjectName(QStringLiteral("messageTitle"));
    title->setFont(Style::font(Style::TextStyle::title3, QFont::Bold));
    title->setWordWrap(true);
    column->addWidget(title);

    auto* help = new QLabel(QStringLiteral("Copy this into an email or a WhatsApp message. Attach the PDF from PDF / Print if the supplier wants it."), this);
    help->setFont(Style::font(Style::TextStyle::callout));
    help->setWordWrap(true);
    Style::setTextColor(help, Style::secondaryText(this));
    column->addWidget(help);

    auto* box = new QPlainTextEdit(this);
    box->setObjectName(QStringLiteral("messageText"));
    box->setAccessibleName(QStringLiteral("Message"));
    box->setReadOnly(true);
    box->setPlainText(text_);
    box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setFixedHeight(300);
    // Tab moves on to the buttons, so keyboard users are not held in the message box.
    box->setTabChangesFocus(true);
    column->addWidget(box);

    mailError_ = new ErrorLine(QStringLiteral("exclamationmark.triangle.fill"), this);
    mailError_->setObjectName(QStringLiteral("mailError"));
    mailError_->textLabel()->setWordWrap(true);
    column->addWidget(mailError_);

    auto* row = new QHBoxLayout;
    copiedLabel_ = new QLabel(Style::glyph(QStringLiteral("checkmark.circle.fill")) + QStringLiteral(" Copied"), this);
    copiedLabel_->setObjectName(QStringLiteral("copiedLabel"));
    Style::setTextColor(copiedLabel_, Style::color(Style::Color::green));
    copiedLabel_->setVisible(false);
    row->addWidget(copiedLabel_);
    row->addStretch(1);
    auto* doneButton = new QPushButton(QStringLiteral("Done"), this);
    doneButton->setObjectName(QStringLiteral("doneButton"));
    row->addWidget(doneButton);
    // The mail button exists only for a supplier with an address; otherwise mail_ stays null, and
    // callers of openMailButton() must check for that.
    const Supplier* supplier = order_->supplier();
    if (supplier && !supplier->email().isEmpty()) {
        mail_ = new QPushButton(Style::icon(QStringLiteral("envelope")), QStringLiteral("Open Mail"), this);
        mail_->setObjectName(QStringLiteral("openMailButton"));
        row->addWidget(mail_);
        // The lambda keeps its own copy of the address, so a click uses the one read when the
        // sheet was built, even if the supplier has changed since.
        const QString address = supplier->email();
        connect(mail_, &QPushButton::clicked, this, [this, address] { openMail(address); });
    }
    auto* copyButton = new QPushButton(QStringLiteral("Copy to Clipboard"), this);
    copyButton->setObjectName(QStringLiteral("copyButton"));
    Style::makeProminent(copyButton, QStringLiteral("doc.on.doc"));
    copyButton->setDefault(true);
    row->addWidget(copyButton);
    // The row also holds the label and the stretch. The stretch has no widget, and qobject_cast
    // gives null for it and for the label, so only buttons get the height, with or without the
    // mail button.
    for (int i = 0; i < row->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(row->itemAt(i)->widget())) b->setMinimumHeight(30);
    column->addLayout(row);

    connect(doneButton, &QPushButton::clicked, this, &PurchaseOrderMessageSheet::done);
    connect(copyButton, &QPushButton::clicked, this, &PurchaseOrderMessageSheet::copy);
    // A default button answers Return only inside a QDialog, and this is a plain QWidget, so the
    // keys are bound here. Return and the keypad's Enter are separate key codes and need a
    // shortcut each. The context lets them work while the focus is on the sheet or any child, such
    // as the message box.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* s = new QShortcut(QKeySequence(key), this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, &PurchaseOrderMessageSheet::copy);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &PurchaseOrderMessageSheet::done);
}

void PurchaseOrderMessageSheet::copy() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text_);
    // Nothing resets this, so the label stays visible after the first copy; copying again is
    // harmless.
    copied_ = true;
    copiedLabel_->setVisible(true);
}

QUrl PurchaseOrderMessageSheet::mailURL(const QString& address, const QString& subject, const QString& body) {
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // Decoded mode: a "?" or "#" in the address is encoded as part of the path, not read as a query.
    url.setPath(address, QUrl::DecodedMode);
    // Every character that means something in a query is encoded in the values, so "&" or "=" in the
    // body stays text.
    auto encoded = [](const QString& value) {
        // The encoded bytes are plain ASCII, so Latin-1 loses nothing. For example, "A&B = 5"
        // becomes "A%26B%20%3D%205", and a line break becomes "%0A".
        return QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    QUrlQuery query;
    query.setQueryItems({{QStringLiteral("subject"), encoded(subject)}, {QStringLiteral("body"), encoded(body)}});
    // The values are already encoded, so the query is taken fully encoded and set in strict mode,
    // which keeps "%26" from turning back into a separator.
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

void PurchaseOrderMessageSheet::openMail(const QString& address) {
    const QUrl url = mailURL(address, QStringLiteral("Purchase order ") + order_->number(), text_);
    // A desktop with no mail program set up refuses the link: the sheet says so and what to do instead.
    const bool opened = url.isValid() && Workspace::openMail(url);
    // Success passes an empty text, which replaces the message of an earlier failed try.
    mailError_->setError(opened ? QString() : mailFailureText());
}

QString PurchaseOrderMessageSheet::mailFailureText() {
    return QStringLiteral("No mail program could be opened. Use Copy to Clipboard to put the message on the "
                          "clipboard, then paste it into your email.");
}

} // namespace vl
