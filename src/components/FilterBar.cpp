/*
 * Builds the bar line by line and reports what the user does with it. Controls go into current_,
 * the line in use, which a one-line bar has from the start and other bars get on first use;
 * addDates moves it to a new line, so what is added later follows the dates. A picked date is
 * emitted but not stored: showFrom and showTo update the copies that later picks are compared
 * with.
 */
#include "components/FilterBar.h"

#include "components/LabelledDate.h"
#include "components/Style.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl {

namespace {

// Every control of the bar has the same height, so the lines line up whatever each one holds.
constexpr int kControlHeight = 28;

} // namespace

FilterBar::FilterBar(int lines, QWidget* parent) : QWidget(parent), lines_(lines) {
    if (lines_ == 1) {
        // One line is the bar's own layout, spaced as the style spaces a row.
        current_ = new QHBoxLayout(this);
        current_->setContentsMargins(12, 12, 12, 12);
    } else {
        auto* rows = new QVBoxLayout(this);
        rows->setContentsMargins(12, 12, 12, 12);
        rows->setSpacing(8);
    }
}

QHBoxLayout* FilterBar::makeLine() {
    auto* row = new QHBoxLayout;
    // The cast holds only for a bar whose line count is not 1, as its layout is vertical; addDates
    // therefore needs such a bar.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    current_ = row;
    return row;
}

QBoxLayout* FilterBar::line() { return current_ ? current_ : makeLine(); }

QLineEdit* FilterBar::addSearch(const QString& placeholder) {
    auto* search = new QLineEdit(this);
    search->setObjectName(QStringLiteral("searchField"));
    search->setPlaceholderText(placeholder);
    search->setAccessibleName(placeholder);
    search->setClearButtonEnabled(true);
    search->setMinimumHeight(kControlHeight);
    line()->addWidget(search, 1);
    // textChanged also fires for the clear button and for text set by code.
    connect(search, &QLineEdit::textChanged, this, &FilterBar::searchEdited);
    return search;
}

void FilterBar::add(QWidget* control) {
    control->setMinimumHeight(kControlHeight);
    line()->addWidget(control);
}

void FilterBar::addDates(const QDateTime& from, const QDateTime& to) {
    from_ = from;
    to_ = to;
    QHBoxLayout* row = makeLine();
    auto addDate = [&](const QString& label, const char* name) {
        const LabelledDate date = makeLabelledDate(label, name, this);
        row->addWidget(date.label);
        row->addWidget(date.edit);
        return date.edit;
    };
    fromEdit_ = addDate(QStringLiteral("From"), "fromDate");
    toEdit_ = addDate(QStringLiteral("To"), "toDate");
    // Set before the signals are connected, so the opening dates are not reported as picks.
    fromEdit_->setDate(from_.date());
    toEdit_->setDate(to_.date());
    row->addStretch(1);
    for (QDateEdit* edit : {fromEdit_, toEdit_}) edit->setMinimumHeight(kControlHeight);
    connect(fromEdit_, &QDateEdit::dateChanged, this, [this](QDate d) {
        if (d != from_.date()) emit fromPicked(d.startOfDay());
    });
    connect(toEdit_, &QDateEdit::dateChanged, this, [this](QDate d) {
        // The period's time of day is kept: with to_ at 23:59, picking 5 May emits 5 May 23:59.
        if (d != to_.date()) emit toPicked(QDateTime(d, to_.time()));
    });
}

QPushButton* FilterBar::addExport(const QString& toolTip) {
    auto* button = new QPushButton(QStringLiteral("Export"), this);
    button->setObjectName(QStringLiteral("exportButton"));
    button->setIcon(Style::icon(QStringLiteral("square.and.arrow.up")));
    button->setToolTip(toolTip);
    add(button);
    connect(button, &QPushButton::clicked, this, &FilterBar::exportRequested);
    return button;
}

void FilterBar::showFrom(const QDateTime& from) {
    from_ = from;
    if (fromEdit_ && fromEdit_->date() != from.date()) {
        // Blocked, so that listeners to the edit hear no dateChanged for a date set by code.
        const QSignalBlocker b(fromEdit_);
        fromEdit_->setDate(from.date());
    }
}

void FilterBar::showTo(const QDateTime& to) {
    // Stored even when the day is unchanged, because the next pick takes its time of day from
    // here.
    to_ = to;
    if (toEdit_ && toEdit_->date() != to.date()) {
        const QSignalBlocker b(toEdit_);
        toEdit_->setDate(to.date());
    }
}

} // namespace vl
