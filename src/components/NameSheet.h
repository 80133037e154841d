#pragma once
// A small sheet that asks for the name of a new record of some kind (a category, a location, a
// supplier) and refuses a name that another record of that kind has, compared without regard to case.
// The presenting screen does the creating, and closes the sheet in its handlers of created and
// cancelled: the sheet never closes itself.
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vl {

class NameSheet : public QWidget {
    Q_OBJECT
public:
    NameSheet(const QString& title, const QString& prompt, QStringList existingNames, QWidget* parent = nullptr);

    // The typed name without white space and line breaks at either end.
    QString trimmedName() const;
    // True when an existing name equals the trimmed name without regard to case; the existing names are
    // compared as stored, untrimmed.
    bool clash() const;

    QLineEdit* nameField() const { return field_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* clashLine() const { return clashLine_; }

    // Return and the Add button: gives the trimmed name through created, unless it is empty or clashes.
    void create();

signals:
    void created(const QString& name);
    void cancelled();

private:
    void refresh();

    QStringList existing_;
    QLineEdit* field_;
    QLabel* clashLine_;
    QPushButton* cancel_;
    QPushButton* add_;
};

} // namespace vl
