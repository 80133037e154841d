#pragma once
// Asks before the window's close button throws away an open sheet (a sale being entered, an editor).
// It watches the close requests of every window of the application; a window with a sheet up asks
// "Quit Velmora Inventory Manager?" first. "Keep Working" leaves the window and its sheet as they are;
// "Quit" ends the sheets, and the window's own close then decides about quitting as for any quit.
// File › Quit, Ctrl+Q and the desktop's session end close the window too, so they ask the same.
#include <QObject>

namespace vl {

class CloseButtonGuard : public QObject {
    Q_OBJECT
public:
    explicit CloseButtonGuard(QObject* parent = nullptr);
    ~CloseButtonGuard() override;

    // Starts watching every window, present and future. Calling it again does nothing.
    void install();
    bool isInstalled() const { return installed_; }

    // The confirmation: true means quit.
    static bool confirmQuitWithSheetOpen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool installed_ = false;
};

} // namespace vl
