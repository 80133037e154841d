#pragma once
// A one-line plain-text label that ends in "…" where its width cuts it, never mid-letter, and then
// shows the whole text in its tooltip. It asks the layout for its whole text's width but accepts less.
#include <QLabel>

namespace vl {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return full_; }
    bool isElided() const { return text() != full_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();
    QString full_;
    int elidedRoom_ = -1;   // the room the text shown was cut for (-1: to be cut again)
};

} // namespace vl
