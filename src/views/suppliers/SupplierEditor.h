#pragma once
// The pane beside the suppliers list: the supplier's contact details and lead time, and the products
// that name it. The form edits copies; Save, Archive, Restore and Delete each make one write of the
// supplier service, which checks the right again. A success is told through closed(); a failure stays
// here as a red line with the error sound.
#include "app/AppContext.h"

#include <QWidget>

#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace vl {

class ErrorLine;
class Product;
class Supplier;

class SupplierEditor : public QWidget {
    Q_OBJECT
public:
    SupplierEditor(const AppContext& context, Supplier* supplier, bool canEdit, QWidget* parent = nullptr);

    Supplier* supplier() const { return supplier_; }
    QString errorMessage() const;
    // The products that name the supplier, archived ones included, by name in character order.
    std::vector<Product*> products() const;
    static QString leadTimeText(int days);

    void load();
    void save();
    void setArchived(bool archived);
    void confirmDelete();
    void remove();

signals:
    void closed(const QString& message);

private:
    bool allowed();
    void fail(const QString& message);

    AppContext context_;
    Supplier* supplier_;
    bool canEdit_;
    QLineEdit* name_;
    QLineEdit* contact_;
    QLineEdit* phone_;
    QLineEdit* email_;
    QPlainTextEdit* address_;
    QSpinBox* leadTime_;
    QLabel* leadTimeLabel_;
    QPlainTextEdit* notes_;
    ErrorLine* error_;
};

} // namespace vl
