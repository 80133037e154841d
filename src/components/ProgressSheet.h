#pragma once
// A sheet that says what long work is doing while it runs beside the window: a title ("Backing Up…"),
// the step under way and a bar. The bar moves back and forth until the first fraction is told, so work
// that cannot tell how far it got still shows that it is alive. It offers nothing to press: the work
// it stands for cannot be stopped half-way, and the presenter ends the sheet when the work ends.
#include <QWidget>

class QLabel;
class QProgressBar;

namespace vl {

class ProgressSheet : public QWidget {
    Q_OBJECT
public:
    ProgressSheet(const QString& title, const QString& step, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // The step under way; a new step starts the bar again from nothing.
    void setStep(const QString& step);
    // How much of the step is done, 0 to 1; the bar then shows it.
    void setFraction(double fraction);

    QString title() const;
    QString step() const;
    // Whether the bar shows a fraction (false while it only moves).
    bool showsFraction() const;
    QProgressBar* bar() const { return bar_; }

private:
    QLabel* title_;
    QLabel* step_;
    QProgressBar* bar_;
};

} // namespace vl
