#pragma once
// Asks an admin's or manager's approval PIN for a sale that sells beyond stock. It lists what is short,
// checks the PIN with the auth service and hands the approving user back; it records nothing and
// writes nothing to the store. The record-sale sheet closes it in its handlers of approved and
// cancelled: the sheet never closes itself.
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vl {

class AuthService;
class ErrorLine;
class User;

class ApprovalSheet : public QWidget {
    Q_OBJECT
public:
    // shortfalls: the display text of each item short of stock ("Tea: selling 5, 2 on hand"), in order.
    ApprovalSheet(QStringList shortfalls, AuthService& auth, QWidget* parent = nullptr);

    QLineEdit* pinField() const { return pin_; }
    QPushButton* approveButton() const { return approve_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The sentence of the last failed check; empty while there is none.
    QString errorMessage() const;
    QList<QLabel*> shortfallLines() const { return lines_; }

    // Return and the Approve button: checks the PIN exactly as typed.
    void approve();

signals:
    void approved(vl::User* approver);
    void cancelled();

private:
    AuthService& auth_;
    QList<QLabel*> lines_;
    QLineEdit* pin_;
    QLabel* errorSymbol_;
    QLabel* error_;
    QPushButton* cancel_;
    QPushButton* approve_;
};

} // namespace vl
