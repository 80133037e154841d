#pragma once
// A purchase order as a plain-text message for its supplier: shown, copied to the clipboard, or opened
// as a new e-mail addressed to the supplier.
#include <QString>
#include <QUrl>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vl {

class ErrorLine;
class PurchaseOrder;

class PurchaseOrderMessageSheet final : public QWidget {
    Q_OBJECT
public:
    PurchaseOrderMessageSheet(PurchaseOrder* order, QString text, QWidget* parent = nullptr);

    // The mailto link of a message: the address as its path, subject and body as query items with
    // every reserved character encoded, so nothing in them can add a header or an attachment.
    static QUrl mailURL(const QString& address, const QString& subject, const QString& body);

    void copy();
    // Opens the message in the mail program; when none could be opened the sheet says so.
    void openMail(const QString& address);
    static QString mailFailureText();
    bool copied() const { return copied_; }
    const QString& text() const { return text_; }
    QPushButton* openMailButton() const { return mail_; }

signals:
    void done();

private:
    PurchaseOrder* order_;
    QString text_;
    bool copied_ = false;
    QLabel* copiedLabel_;
    QPushButton* mail_ = nullptr;
    ErrorLine* mailError_ = nullptr;
};

} // namespace vl
