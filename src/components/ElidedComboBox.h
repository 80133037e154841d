#pragma once
// A picker that shows its whole choice while there is room and ends it in "…" where its width cuts it,
// with the whole choice in its tooltip. It asks the layout for the width of its longest choice but
// accepts less, down to a few letters, so a narrow form squeezes it rather than cutting a letter in half.
#include <QComboBox>

namespace vl {

class ElidedComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ElidedComboBox(QWidget* parent = nullptr);

    // The text drawn in the box: the current choice, elided to the room there is.
    QString shownText() const;
    bool isElided() const { return shownText() != currentText(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int textRoom() const;
    void refreshToolTip();
};

} // namespace vl
