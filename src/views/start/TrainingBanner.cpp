/*
 * Lays out a cap symbol, two lines of white text and a button in one row over a background it
 * paints itself. The button only passes the click to the action bus, which runs the return to the
 * main store.
 */
#include "views/start/TrainingBanner.h"

#include "app/ActionBus.h"
#include "components/Style.h"
#include "views/start/StartSymbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl {

TrainingBanner::TrainingBanner(ActionBus& actions, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("trainingBanner"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(10);

    // label() gives nullptr for a name it doesn't know; the row would then simply start with the
    // texts.
    if (QLabel* cap = StartSymbols::label(QStringLiteral("graduationcap.fill"), Qt::white, 22, this)) {
        row->addWidget(cap, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* title = new QLabel(QStringLiteral("TRAINING STORE"), this);
    title->setFont(Style::font(Style::TextStyle::headline));
    Style::setTextColor(title, Qt::white);
    auto* detail = new QLabel(QStringLiteral("Practice freely. Nothing here changes your real stock, sales or backups."), this);
    detail->setFont(Style::font(Style::TextStyle::callout));
    Style::setTextColor(detail, Qt::white);
    texts->addWidget(title);
    texts->addWidget(detail);
    row->addLayout(texts);
    row->addStretch(1);

    auto* back = new QPushButton(StartSymbols::icon(QStringLiteral("arrow.uturn.backward.circle"), Qt::white),
                                 QStringLiteral("Return to Main Store"), this);
    back->setObjectName(QStringLiteral("returnToMainStoreButton"));
    // Keeps Return from pressing this button as the automatic default if the banner ever sits in a
    // dialog.
    back->setAutoDefault(false);
    back->setMinimumHeight(30);
    back->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background-color: rgba(255,255,255,0.22); border: 1px solid rgba(255,255,255,0.6); "
        "border-radius: 6px; padding: 4px 12px; }"));
    row->addWidget(back, 0, Qt::AlignVCenter);

    // Each click goes through this pointer, so the bus must outlive the banner.
    ActionBus* bus = &actions;
    connect(back, &QPushButton::clicked, this, [bus] { bus->runReturnToMainStore(); });
}

// Runs before the child widgets are drawn, so the texts lie on the orange and the button's
// translucent white lets it show through.
void TrainingBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Style::color(Style::Color::orange));
}

} // namespace vl
