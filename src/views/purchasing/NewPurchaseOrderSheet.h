#pragma once
// The small sheet that starts a purchase order: a supplier to choose, or none yet. It only reports the
// choice; the list makes the draft.
#include <QUuid>
#include <QWidget>

#include <vector>

class QComboBox;
class QPushButton;

namespace vl {

class Supplier;

class NewPurchaseOrderSheet final : public QWidget {
    Q_OBJECT
public:
    // `suppliers`: the ones to offer, in this order (the list passes the unarchived ones by name).
    explicit NewPurchaseOrderSheet(std::vector<Supplier*> suppliers, QWidget* parent = nullptr);

    QComboBox* supplierPicker() const { return picker_; }
    // The chosen supplier, or nullptr for "Choose later".
    Supplier* chosen() const;

signals:
    void created(vl::Supplier* supplier);
    void cancelled();

private:
    std::vector<Supplier*> suppliers_;
    QComboBox* picker_;
    QPushButton* create_;
    QPushButton* cancel_;
};

} // namespace vl
