#pragma once
// Labelled rows of detail panes and editors: a read-only value, a number field and a money field.
// Number fields format and read with the widget's locale (its decimal mark and grouping) and follow a
// change of it while the program runs; typed text is read back when the field commits (Return or
// leaving the field). Text that is no finite number is not taken: the field shows the value again.
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QWidget>

#include <optional>

namespace vl {

class NumberField : public QLineEdit {
    Q_OBJECT
public:
    NumberField(int minDecimals, int maxDecimals, QWidget* parent = nullptr);

    double value() const { return value_; }
    // Shows the value; does not notify.
    void setValue(double value);

    static QString format(double value, int minDecimals, int maxDecimals, const QLocale& locale);
    static std::optional<double> parse(const QString& text, const QLocale& locale);

signals:
    // The user committed a new value.
    void valueChanged(double value);

protected:
    void changeEvent(QEvent* event) override;

private:
    void commit();
    void refresh();
    int minDecimals_;
    int maxDecimals_;
    double value_ = 0;
};

// The label, space, then the value in the secondary colour with digits of equal width.
class ValueRow : public QWidget {
    Q_OBJECT
public:
    ValueRow(const QString& label, const QString& value, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    void setValue(const QString& value);
    QString label() const;
    QString value() const;
    QLabel* labelWidget() const { return label_; }
    QLabel* valueWidget() const { return value_; }

private:
    QLabel* label_;
    QLabel* value_;
};

// The label, space, then a field of exactly `width` showing 0 to 3 decimals; `help` is the whole row's
// tooltip.
class NumberRow : public QWidget {
    Q_OBJECT
public:
    NumberRow(const QString& label, double value, const QString& help = {}, int width = 80, QWidget* parent = nullptr);
    double value() const { return field_->value(); }
    void setValue(double value) { field_->setValue(value); }
    NumberField* field() const { return field_; }
    QLabel* labelWidget() const { return label_; }

signals:
    void valueChanged(double value);

private:
    QLabel* label_;
    NumberField* field_;
};

// The label, space, the cedi sign outside the field, then a 110-wide field showing exactly 2 decimals.
class MoneyRow : public QWidget {
    Q_OBJECT
public:
    MoneyRow(const QString& label, double value, QWidget* parent = nullptr);
    double value() const { return field_->value(); }
    void setValue(double value) { field_->setValue(value); }
    NumberField* field() const { return field_; }
    QLabel* labelWidget() const { return label_; }
    QLabel* currencyWidget() const { return currency_; }

signals:
    void valueChanged(double value);

private:
    QLabel* label_;
    QLabel* currency_;
    NumberField* field_;
};

} // namespace vl
