#pragma once
// The list side of the customers' and suppliers' screens: a splitter that fills the screen and, in
// its first pane, the search, "Show Archived", the New button, a divider and the banner; the pane's
// column is left open for the list and whatever goes under it.
#include <QString>

class QLineEdit;
class QPushButton;
class QSplitter;
class QVBoxLayout;
class QWidget;

namespace vl {

class BannerView;

struct ArchivableListPane {
    QSplitter* split = nullptr;
    QWidget* pane = nullptr;
    QVBoxLayout* column = nullptr;
    QLineEdit* search = nullptr;
    QPushButton* showArchived = nullptr;
    QPushButton* newButton = nullptr;
    BannerView* banner = nullptr;
};

ArchivableListPane buildArchivableListPane(QWidget* screen, const QString& searchPrompt, const QString& newTitle,
                                           const QString& newSymbol);

} // namespace vl
