/*
 * Lays out two plain views: a section's symbol and title centred in the detail area, and a sheet
 * with a title and a Done button. The section view is display only. The sheet reports its end
 * through one signal, done, and leaves closing to whoever presented it.
 */
#include "views/main/SectionPlaceholderView.h"

#include "components/Style.h"
#include "components/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace vl {

SectionPlaceholderView::SectionPlaceholderView(AppSection section, QWidget* parent)
    : QWidget(parent), section_(section) {
    setObjectName(QStringLiteral("sectionPlaceholder"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(10);
    // This stretch and the equal one after the title share the spare height, which keeps symbol
    // and title in the middle.
    column->addStretch(1);
    auto* symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("sectionPlaceholderIcon"));
    symbol->setPixmap(Symbols::pixmap(sectionIcon(section), Style::tertiaryText(this), 44));
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* heading = new QLabel(title(section), this);
    heading->setObjectName(QStringLiteral("sectionPlaceholderTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(Style::font(Style::TextStyle::title3, QFont::DemiBold));
    Style::setTextColor(heading, Style::secondaryText(this));
    column->addWidget(heading, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

SheetPlaceholderView::SheetPlaceholderView(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sheetPlaceholder"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("sheetTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(Style::font(Style::TextStyle::title3, QFont::DemiBold));
    column->addWidget(heading);
    column->addSpacing(60);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setDefault(true);
    buttons->addWidget(done);
    column->addLayout(buttons);
    // Without a minimum, a short title would shrink the sheet to little more than the width of its
    // text.
    setMinimumWidth(420);

    // The local button named done hides the signal of that name, so the signal has to be written
    // with its class.
    connect(done, &QPushButton::clicked, this, &SheetPlaceholderView::done);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape counts only while the focus is in this sheet or one of its children, so the key stays
    // free for the rest of the window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &SheetPlaceholderView::done);
}

} // namespace vl
