#pragma once
// The rename sheet of a list entry: one field with the current name, Cancel and Save. Save is offered
// while the name is not blank; Return saves and Escape cancels.
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace vl {

class RenameSheet final : public QWidget {
    Q_OBJECT
public:
    RenameSheet(const QString& heading, const QString& name, QWidget* parent = nullptr);

signals:
    // Save, with the name as typed.
    void done(const QString& name);
    void cancelled();

private:
    void save();

    QLineEdit* field_;
    QPushButton* save_;
};

} // namespace vl
