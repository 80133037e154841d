#pragma once
// The sheet that adds a new customer. The Customers screen opens it with its search text as the name;
// the record-sale sheet with the name and phone typed on the sale. It hands the saved customer back to
// whoever opened it through done(), or nothing on Cancel, and never closes itself: the opener ends it.
// A refusal (a missing name, a phone another customer has) stays in the sheet as a red line.
#include "app/AppContext.h"
#include "services/CustomerService.h"

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vl {

class Customer;
class ErrorLine;

class CustomerFormSheet final : public QWidget {
    Q_OBJECT
public:
    CustomerFormSheet(const AppContext& context, const QString& initialName, const QString& initialPhone,
                      QWidget* parent = nullptr);

    // The draft as the fields hold it now.
    CustomerDraft draft() const;
    QString errorMessage() const;

    // "Add Customer" and Return: saves the new customer and hands it back; a refusal stays here.
    void create();
    void cancel();

signals:
    // The saved customer after a successful add; nullptr on Cancel.
    void done(vl::Customer* created);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    AppContext context_;
    QLineEdit* name_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* email_ = nullptr;
    QPlainTextEdit* address_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    ErrorLine* error_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* add_ = nullptr;
};

} // namespace vl
