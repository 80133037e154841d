#pragma once
// The pieces of the AI's second opinion on the reorder list: the purple panel under a line with the AI's
// quantity and reason and its three buttons, the popover with the figures that were sent for the line,
// and the small spinner the asking button turns into while the question is out.
#include "services/AIAssistant.h"

#include <QFrame>
#include <QIcon>
#include <QPointer>

class QLabel;
class QPushButton;

namespace vl {

// The AI's proposal for one line. It only shows; the reorder list decides what its buttons do.
class ReorderAdvicePanel : public QFrame {
    Q_OBJECT
public:
    // `itemName` is the line's item, which a screen reader hears with each button.
    ReorderAdvicePanel(const ReorderAdvice& advice, const QString& itemName, QWidget* parent = nullptr);

    // Whether the AI's quantity is another than the app's, beyond the 0.0001 that counts as the same.
    static bool differs(const ReorderAdvice& advice);
    // "Order 12 instead of 10", or "Order 10 — same as the app".
    static QString headline(const ReorderAdvice& advice);

    QLabel* headlineLabel() const { return headline_; }
    QPushButton* acceptButton() const { return accept_; }
    QPushButton* dismissButton() const { return dismiss_; }
    QPushButton* figuresButton() const { return figures_; }

signals:
    void acceptRequested();
    void dismissRequested();
    void figuresRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* headline_;
    QPushButton* accept_;
    QPushButton* dismiss_;
    QPushButton* figures_;
};

// The figures sent for one line, in a popup beside the button that opened it, its arrow pointing at the
// button. Clicking outside it or pressing Escape closes it.
class FiguresPopover : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;
    static constexpr int kArrow = 8;

    explicit FiguresPopover(const ReorderAdvice& advice, QWidget* parent = nullptr);
    const QUuid& variantID() const { return variantID_; }
    // Places the popover beside the anchor's trailing edge, or its leading edge when the screen has no
    // room on the right, its arrow at the anchor's middle.
    void anchorTo(QWidget* anchor);
    bool arrowOnLeft() const { return arrowOnLeft_; }
    int arrowY() const { return arrowY_; }

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QUuid variantID_;
    bool arrowOnLeft_ = true;
    int arrowY_ = 20;
};

// One frame of a turning spinner in the colour given, for a button's icon.
QIcon spinnerFrame(int step, const QColor& color, int size = 16);

} // namespace vl
