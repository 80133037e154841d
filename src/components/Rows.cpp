/*
 * Builds labelled rows around a number field that keeps a double apart from the text showing it.
 * Values set by code go to the text through format; typed text comes back through parse when
 * editing finishes, and only that path emits valueChanged, which the rows pass on. The text is a
 * rounded view of the stored value, so the value is replaced only after the user has really edited
 * the text.
 */
#include "components/Rows.h"

#include "components/Style.h"

#include <QEvent>
#include <QHBoxLayout>

#include <cmath>

namespace vl {

NumberField::NumberField(int minDecimals, int maxDecimals, QWidget* parent)
    : QLineEdit(parent), minDecimals_(minDecimals), maxDecimals_(maxDecimals) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::editingFinished, this, &NumberField::commit);
    refresh();
}

// Writes the number with maxDecimals places, then drops trailing zeros down to minDecimals. With 0
// to 3 decimals, 12.5 becomes 12.500 and then 12.5, while 3 becomes 3.000 and ends as 3. A value
// that is not finite gives an empty string.
QString NumberField::format(double value, int minDecimals, int maxDecimals, const QLocale& locale) {
    if (!std::isfinite(value)) return {};
    QString text = locale.toString(value, 'f', maxDecimals);
    const QString point = locale.decimalPoint();
    if (maxDecimals > minDecimals) {
        const qsizetype at = text.lastIndexOf(point);
        if (at >= 0) {
            qsizetype keep = text.size();
            const qsizetype minimum = at + point.size() + minDecimals;
            // The locale's zero digit is handled as a string, since in some scripts it takes more
            // than one QChar.
            const QString zero = locale.zeroDigit();
            while (keep > minimum && text.mid(keep - zero.size(), zero.size()) == zero) keep -= zero.size();
            if (keep == at + point.size()) keep = at;  // no decimals left: no decimal mark either
            text.truncate(keep);
        }
    }
    // A value that rounds to zero shows no minus sign.
    const QString negative = locale.negativeSign();
    // With two decimals, -0.001 is first written as -0.00 and leaves here as 0.00.
    if (text.startsWith(negative) && locale.toDouble(text.mid(negative.size())) == 0) text.remove(0, negative.size());
    return text;
}

// Surrounding spaces are ignored. Empty text fails the conversion and gives nullopt, as does a
// result that is infinite or not a number.
std::optional<double> NumberField::parse(const QString& text, const QLocale& locale) {
    bool ok = false;
    const double v = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

void NumberField::setValue(double value) {
    // The value is kept unrounded: with at most 3 decimals, 1.23456 shows as 1.235 while value()
    // still returns 1.23456.
    value_ = value;
    refresh();
}

void NumberField::refresh() {
    setText(format(value_, minDecimals_, maxDecimals_, locale()));
    // The modified flag is how commit tells typing from text set by code, so it has to be clear
    // after every refresh.
    setModified(false);
}

void NumberField::commit() {
    if (!isModified()) return;  // leaving the field untouched never rounds the value
    if (const auto v = parse(text(), locale())) {
        // Compared before value_ is overwritten. The text is rewritten even for an equal number,
        // which tidies the typed form, but only a different number is announced, after field and
        // value agree.
        const bool changed = *v != value_;
        value_ = *v;
        refresh();
        if (changed) emit valueChanged(value_);
    } else {
        // Text that cannot be read is replaced by the last good value, with no signal.
        refresh();
    }
}

void NumberField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    // The text is made again from value_, so nothing has to be read back in the old locale's
    // notation.
    if (event->type() == QEvent::LocaleChange) refresh();
}

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(parent);
    // Set before the text, so that a name containing markup is shown literally instead of being
    // taken for rich text.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return l;
}

// The row is named by its title and described by the value it shows, kept in step with the field.
void describeBy(QWidget* row, const QString& title, NumberField* field, const QString& prefix) {
    row->setAccessibleName(title);
    auto describe = [row, field, prefix] { row->setAccessibleDescription(prefix + field->text()); };
    // Called once by hand because textChanged only reports later changes.
    describe();
    // With the row as context object, the connection ends when the row is destroyed.
    QObject::connect(field, &QLineEdit::textChanged, row, describe);
}

QHBoxLayout* rowLayout(QWidget* row) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

ValueRow::ValueRow(const QString& label, const QString& value, QWidget* parent) : QWidget(parent) {
    auto* layout = rowLayout(this);
    label_ = plainLabel(label, this);
    label_->setObjectName(QStringLiteral("valueRowLabel"));
    value_ = plainLabel(value, this);
    value_->setObjectName(QStringLiteral("valueRowValue"));
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A screen reader hears the row as its title with the value as its description, and the value label
    // by its own text: the amount is heard, the title only once.
    setAccessibleName(label);
    setAccessibleDescription(value);
    Style::setTextColor(value_, Style::secondaryText(this));
    layout->addWidget(label_, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(value_, 0, Qt::AlignVCenter);
}

void ValueRow::setLabel(const QString& label) {
    // The visible label and the accessible name are separate copies, so they have to change
    // together.
    label_->setText(label);
    setAccessibleName(label);
}
void ValueRow::setValue(const QString& value) {
    value_->setText(value);
    setAccessibleDescription(value);
}
QString ValueRow::label() const { return label_->text(); }
QString ValueRow::value() const { return value_->text(); }

NumberRow::NumberRow(const QString& label, double value, const QString& help, int width, QWidget* parent)
    : QWidget(parent) {
    auto* layout = rowLayout(this);
    label_ = plainLabel(label, this);
    label_->setObjectName(QStringLiteral("numberRowLabel"));
    // No decimals are required and up to three are shown.
    field_ = new NumberField(0, 3, this);
    field_->setObjectName(QStringLiteral("numberRowField"));
    field_->setFixedWidth(width);
    field_->setValue(value);
    field_->setAccessibleName(label);
    label_->setBuddy(field_);
    describeBy(this, label, field_, {});
    setToolTip(help);
    layout->addWidget(label_, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(field_, 0, Qt::AlignVCenter);
    // Setting the value from code stays silent here too, because the field emits only for a user's
    // commit.
    connect(field_, &NumberField::valueChanged, this, &NumberRow::valueChanged);
}

MoneyRow::MoneyRow(const QString& label, double value, QWidget* parent) : QWidget(parent) {
    auto* layout = rowLayout(this);
    label_ = plainLabel(label, this);
    label_->setObjectName(QStringLiteral("moneyRowLabel"));
    // The sign has its own label, so the text the field parses never contains it.
    currency_ = plainLabel(QStringLiteral("\u20B5"), this);
    currency_->setObjectName(QStringLiteral("moneyRowCurrency"));
    Style::setTextColor(currency_, Style::secondaryText(this));
    field_ = new NumberField(2, 2, this);
    field_->setObjectName(QStringLiteral("moneyRowField"));
    field_->setFixedWidth(110);
    field_->setValue(value);
    field_->setAccessibleName(label);
    label_->setBuddy(field_);
    // The sign is put back for screen readers: in a locale with a decimal point, 12.5 is described
    // as the sign followed by 12.50.
    describeBy(this, label, field_, currency_->text());
    layout->addWidget(label_, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(currency_, 0, Qt::AlignVCenter);
    layout->addWidget(field_, 0, Qt::AlignVCenter);
    connect(field_, &NumberField::valueChanged, this, &MoneyRow::valueChanged);
}

} // namespace vl
