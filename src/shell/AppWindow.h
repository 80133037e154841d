#pragma once
// The application's one window: the root view, sheets shown over it, and the menu bar with the menu
// commands and File › Quit. Closing it is a request to quit, decided before the window goes: when the
// application may not end (the user chose "Don't Quit" after a failed backup), the window stays open.
// Quit (the menu item, Ctrl+Q) closes the window, so every way of quitting meets the close-button
// guard's question before a sheet's work is lost.
#include <QMainWindow>

class QMenu;

namespace vl {

class AppCommands;
class AppDelegate;
class RootView;
class SheetHost;

class AppWindow : public QMainWindow {
    Q_OBJECT
public:
    AppWindow(AppDelegate& delegate, RootView* root, QWidget* parent = nullptr);

    RootView* rootView() const { return root_; }
    SheetHost* sheetHost() const { return sheets_; }
    // The File menu, ending with Quit; the menu commands put their group at its top.
    QMenu* fileMenu() const { return fileMenu_; }
    QAction* quitAction() const { return quit_; }
    AppCommands* commands() const { return commands_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    AppDelegate& delegate_;
    RootView* root_;
    SheetHost* sheets_;
    QMenu* fileMenu_;
    QAction* quit_;
    AppCommands* commands_;
};

} // namespace vl
