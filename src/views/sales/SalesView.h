#pragma once
// The Sales section: the sales history and the analytics tab under one segmented picker. The tab shown
// is made afresh on each switch, with its defaults; a range request from another screen brings the
// history back.
#include "app/AppContext.h"

#include <QWidget>

class QButtonGroup;
class QVBoxLayout;

namespace vl {

class SalesView final : public QWidget {
    Q_OBJECT
public:
    enum class Tab { history, analytics };

    SalesView(const AppContext& context, QWidget* parent = nullptr);

    Tab tab() const { return tab_; }
    void setTab(Tab tab);
    // The screen of the tab shown.
    QWidget* current() const { return current_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppContext context_;
    Tab tab_ = Tab::history;
    QButtonGroup* picker_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* current_ = nullptr;
};

} // namespace vl
