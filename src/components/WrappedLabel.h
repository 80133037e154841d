#pragma once
// A word-wrapped label that lays its text out once per width. A layout asks a wrapped label's height
// at every width it tries, and again on every pass; QLabel shapes the whole text for each question,
// which a list of many wrapped lines pays for many times over.
#include <QHash>
#include <QLabel>

namespace vl {

class WrappedLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappedLabel(const QString& text, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    // The heights for text_: setText is not virtual, so a new text is noticed when a height is asked.
    mutable QString text_;
    mutable QHash<int, int> heights_;
};

} // namespace vl
