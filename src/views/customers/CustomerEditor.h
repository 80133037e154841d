#pragma once
// The pane beside the customers list: the customer's name, badges and three figures, the editable
// details, the purchase history with a way into Sales History, and Save, Archive or Restore, and
// Delete. Every write is one call of the customer service; a success is told through closed(), a
// failure stays here as a red line with the error sound. The figures and the history follow the record;
// the fields keep what was loaded.
#include "app/AppContext.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace vl {

class Customer;
class ElidedLabel;
class ErrorLine;

class CustomerEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSalesShown = 15;

    CustomerEditor(const AppContext& context, Customer* customer, bool canEdit, QWidget* parent = nullptr);

    Customer* customer() const { return customer_; }
    QString errorMessage() const;

    void save();
    void setArchived(bool archived);
    void confirmDelete();
    void remove();

signals:
    void closed(const QString& message);

private:
    void showRecord();
    void fail(const QString& message);

    AppContext context_;
    Customer* customer_;
    bool canEdit_;
    ElidedLabel* title_;
    QLabel* since_;
    QWidget* badges_;
    QLabel* sales_;
    QLabel* spent_;
    QLabel* last_;
    QLineEdit* name_;
    QLineEdit* phone_;
    QLineEdit* email_;
    QPlainTextEdit* address_;
    QPlainTextEdit* notes_;
    QGroupBox* history_;
    QVBoxLayout* historyRows_;
    ErrorLine* error_;
};

} // namespace vl
