#pragma once
// The sheet that adds a new customer. The Customers screen opens it with its search text as the name;
// the record-sale sheet with the name and phone typed on the sale. It hands the saved customer back to
// whoever opened it, or nothing on Cancel, and never closes itself: the opener does, in its handler.
// A refusal (a missing name, a phone another customer has) stays in the sheet as a red line.
#include "app/AppContext.h"
#include "services/CustomerService.h"

#include <QWidget>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vl {

class Customer;
class ErrorLine;

class CustomerFormSheet final : public QWidget {
    Q_OBJECT
public:
    using OnDone = std::function<void(Customer* created)>;

    CustomerFormSheet(const AppContext& context, const QString& initialName, const QString& initialPhone,
                      OnDone onDone = {}, QWidget* parent = nullptr);

    void setOnDone(OnDone onDone) { onDone_ = std::move(onDone); }
    // The draft as the fields hold it now.
    CustomerDraft draft() const;
    QString errorMessage() const;

    // "Add Customer" and Return: saves the new customer and hands it back; a refusal stays here.
    void create();
    void cancel();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    AppContext context_;
    OnDone onDone_;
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
