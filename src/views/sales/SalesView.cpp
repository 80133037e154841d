/*
 * Shows one of two screens under a two-button picker and swaps them by building the new one and
 * deleting the old, so nothing typed or chosen in a screen outlives a switch. Clicks, range
 * requests and outside callers all go through setTab, which keeps the checked button, tab_ and
 * current_ in step. A pending range request brings the history back, both when it is announced and
 * when this widget is shown. The request is only read here, not cleared.
 */
#include "views/sales/SalesView.h"

#include "app/ActionBus.h"
#include "components/AccessibleRoles.h"
#include "views/sales/SalesAnalyticsView.h"
#include "views/sales/SalesHistoryView.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl {

SalesView::SalesView(const AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("salesView"));
    setWindowTitle(QStringLiteral("Sales"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(0, 10, 0, 0);
    auto* picker = new QWidget(this);
    picker->setObjectName(QStringLiteral("tabPicker"));
    picker->setAccessibleName(QStringLiteral("View"));
    picker->setFixedWidth(320);
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    picker_ = new QButtonGroup(this);
    const std::pair<Tab, QString> tabs[] = {{Tab::history, QStringLiteral("Sales History")},
                                            {Tab::analytics, QStringLiteral("Analytics")}};
    for (const auto& [tab, text] : tabs) {
        auto* b = new QPushButton(text, picker);
        b->setObjectName(tab == Tab::history ? QStringLiteral("historyTab") : QStringLiteral("analyticsTab"));
        b->setCheckable(true);
        b->setChecked(tab == tab_);
        picker_->addButton(b, int(tab));
        segments->addWidget(b);
    }
    pickerRow->addStretch(1);
    pickerRow->addWidget(picker);
    pickerRow->addStretch(1);
    column_->addLayout(pickerRow);
    markAsSegments(picker_->buttons());
    connect(picker_, &QButtonGroup::idClicked, this, [this](int id) { setTab(Tab(id)); });
    // Built directly and not through setTab, since tab_ already starts at history. The picker row
    // must be in the column first so that it stays on top.
    current_ = new SalesHistoryView(context_, this);
    column_->addWidget(current_, 1);
    connect(&context_.actions, &ActionBus::salesRangeRequestChanged, this, [this] {
        if (context_.actions.salesRangeRequest()) setTab(Tab::history);
    });
}

void SalesView::setTab(Tab tab) {
    if (auto* b = picker_->button(int(tab))) b->setChecked(true);
    // Choosing the tab already shown keeps its screen as it is.
    if (tab == tab_ && current_) return;
    tab_ = tab;
    QWidget* old = current_;
    if (tab == Tab::history) current_ = new SalesHistoryView(context_, this);
    else current_ = new SalesAnalyticsView(context_, this);
    column_->replaceWidget(old, current_);
    // Gone at once, so a hidden history never takes a request meant for the new one.
    delete old;
    current_->show();
}

void SalesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Catches a request made before this widget existed to hear the signal.
    if (context_.actions.salesRangeRequest()) setTab(Tab::history);
}

} // namespace vl
