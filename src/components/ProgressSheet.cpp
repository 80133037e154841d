/*
 * Shows a title, a step text and a bar that is either busy or at a fraction, with the bar's own
 * range as the only record of which. A new step puts the range back to 0 to 0, which QProgressBar
 * draws as busy; the first fraction after it sets 0 to 1000. A presenter therefore tells the step
 * first and its fractions after.
 */
#include "components/ProgressSheet.h"

#include "components/Style.h"

#include <QAccessible>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vl {

namespace {
constexpr int kSteps = 1000;
constexpr int kWidth = 380;
} // namespace

ProgressSheet::ProgressSheet(const QString& title, const QString& step, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("progressSheet"));
    // The sheet itself holds the keyboard: there is nothing in it to press, and keys must not reach
    // the window below.
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 22);
    column->setSpacing(10);

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("progressTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(Style::font(Style::TextStyle::title3, QFont::Bold));
    column->addWidget(title_);

    step_ = new QLabel(this);
    step_->setObjectName(QStringLiteral("progressStep"));
    step_->setTextFormat(Qt::PlainText);
    step_->setWordWrap(true);
    column->addWidget(step_);

    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progressBar"));
    bar_->setTextVisible(false);
    bar_->setRange(0, 0);
    column->addWidget(bar_);

    setFixedWidth(kWidth);
    // Both setters write to the labels and the bar, so they come after all three exist.
    setTitle(title);
    setStep(step);
}

void ProgressSheet::setTitle(const QString& title) {
    title_->setText(title);
    setAccessibleName(title);
    bar_->setAccessibleName(title);
}

void ProgressSheet::setStep(const QString& step) {
    // Telling the same step again leaves the bar where it is; without this return its fraction
    // would be lost.
    if (step_->text() == step) return;
    step_->setText(step);
    bar_->setAccessibleDescription(step);
    bar_->setRange(0, 0);
    if (QAccessible::isActive()) {
        QAccessibleEvent event(step_, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void ProgressSheet::setFraction(double fraction) {
    // NaN would pass through the clamp below, and rounding it to an integer has no defined result.
    if (!std::isfinite(fraction)) return;
    if (bar_->maximum() != kSteps) bar_->setRange(0, kSteps);
    // 0.4567 becomes 457 of 1000; 1.3 is held at 1000 and -0.2 at 0.
    bar_->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * kSteps)));
}

QString ProgressSheet::title() const { return title_->text(); }

QString ProgressSheet::step() const { return step_->text(); }

bool ProgressSheet::showsFraction() const { return bar_->maximum() > 0; }

} // namespace vl
