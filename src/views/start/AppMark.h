#pragma once
// The product's square mark that heads the first-run and sign-in screens: "VM" over a box, on a
// rounded square shaded from teal to deep teal.
#include <QWidget>

namespace vl {

class AppMark : public QWidget {
    Q_OBJECT
public:
    explicit AppMark(int size, QWidget* parent = nullptr);
    int markSize() const { return size_; }
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int size_;
};

} // namespace vl
