#include "components/FocusOrder.h"

#include <QEvent>
#include <QLayout>
#include <QVariant>
#include <QScrollArea>
#include <QSet>
#include <QWidget>

#include <vector>

namespace vl {

namespace {

bool takesTab(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus; }

void walkWidget(QWidget* w, std::vector<QWidget*>& order, QSet<QWidget*>& seen);

void walkLayout(QLayout* layout, std::vector<QWidget*>& order, QSet<QWidget*>& seen) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget()) walkWidget(w, order, seen);
        else if (QLayout* inner = item->layout()) walkLayout(inner, order, seen);
    }
}

void walkWidget(QWidget* w, std::vector<QWidget*>& order, QSet<QWidget*>& seen) {
    if (seen.contains(w) || w->isWindow()) return;
    seen.insert(w);
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
        scroll->setFocusPolicy(Qt::NoFocus);
        if (scroll->widget()) walkWidget(scroll->widget(), order, seen);
        return;
    }
    if (takesTab(w)) {
        order.push_back(w);
        // A control's own parts (a spin box's field, a picker's popup) keep their own order.
        if (!w->layout()) return;
    }
    if (w->layout()) walkLayout(w->layout(), order, seen);
    // Children placed by hand, outside any layout, come after those of the layout.
    for (QObject* o : w->children())
        if (auto* child = qobject_cast<QWidget*>(o)) walkWidget(child, order, seen);
}

// Orders the Tab stops again when the root's layout is asked to lay out anew, which every row added
// or taken away inside it asks for.
class TabOrderKeeper final : public QObject {
public:
    explicit TabOrderKeeper(QWidget* root) : QObject(root), root_(root) { root->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == root_ && event->type() == QEvent::LayoutRequest) keepTabOrderAsLaidOut(root_);
        return false;
    }

private:
    QWidget* root_;
};

} // namespace

void keepTabOrderFollowingLayout(QWidget* root) {
    keepTabOrderAsLaidOut(root);
    if (root->property("vlTabOrderKept").toBool()) return;
    root->setProperty("vlTabOrderKept", true);
    new TabOrderKeeper(root);
}

void keepTabOrderAsLaidOut(QWidget* root) {
    std::vector<QWidget*> order;
    QSet<QWidget*> seen;
    walkWidget(root, order, seen);
    for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace vl
