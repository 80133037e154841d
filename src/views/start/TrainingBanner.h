#pragma once
// The orange strip above every screen of the training store, with the way back to the real store.
#include <QWidget>

namespace vl {

class ActionBus;

class TrainingBanner : public QWidget {
    Q_OBJECT
public:
    explicit TrainingBanner(ActionBus& actions, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vl
