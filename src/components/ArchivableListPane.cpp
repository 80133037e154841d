/*
 * Builds the widgets in one call and returns pointers to them, leaving the screen to connect their
 * signals and fill the rest of the column. The widgets are owned through the Qt parent chain that
 * starts at the screen, so the returned struct can be copied or dropped freely, and its pointers
 * last as long as those widgets.
 */
#include "components/ArchivableListPane.h"

#include "components/BannerView.h"
#include "components/FieldFit.h"
#include "components/Style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace vl {

// The screen must not have a layout yet, as Qt refuses to install a second one.
ArchivableListPane buildArchivableListPane(QWidget* screen, const QString& searchPrompt, const QString& newTitle,
                                           const QString& newSymbol) {
    ArchivableListPane p;
    auto* outer = new QHBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    p.split = new QSplitter(Qt::Horizontal, screen);
    p.split->setChildrenCollapsible(false);
    outer->addWidget(p.split);

    // A child created with the splitter as its parent becomes its next pane, so this one is first
    // and a widget the caller adds later lands to its right.
    p.pane = new QWidget(p.split);
    p.pane->setMinimumWidth(380);
    p.column = new QVBoxLayout(p.pane);
    p.column->setContentsMargins(0, 0, 0, 0);
    p.column->setSpacing(0);
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 12, 12, 12);
    p.search = new QLineEdit(p.pane);
    p.search->setObjectName(QStringLiteral("searchField"));
    p.search->setPlaceholderText(searchPrompt);
    p.search->setAccessibleName(searchPrompt);
    p.search->setClearButtonEnabled(true);
    keepPlaceholderWhole(p.search);
    p.showArchived = new QPushButton(QStringLiteral("Show Archived"), p.pane);
    p.showArchived->setObjectName(QStringLiteral("showArchived"));
    p.showArchived->setCheckable(true);
    p.newButton = new QPushButton(newTitle, p.pane);
    p.newButton->setObjectName(QStringLiteral("newButton"));
    Style::makeProminent(p.newButton, newSymbol);
    for (QWidget* w : {static_cast<QWidget*>(p.search), static_cast<QWidget*>(p.showArchived), static_cast<QWidget*>(p.newButton)})
        w->setMinimumHeight(28);
    toolbar->addWidget(p.search, 1);
    toolbar->addWidget(p.showArchived);
    toolbar->addWidget(p.newButton);
    p.column->addLayout(toolbar);
    // The pane never gets narrower than its toolbar, so the search keeps its whole prompt.
    p.pane->setMinimumWidth(std::max(p.pane->minimumWidth(), toolbar->minimumSize().width()));
    p.column->addWidget(Style::divider(p.pane));
    p.banner = new BannerView(p.pane);
    p.banner->setObjectName(QStringLiteral("banner"));
    p.column->addWidget(p.banner);
    return p;
}

} // namespace vl
