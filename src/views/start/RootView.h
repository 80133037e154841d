#pragma once
// The content of the application's one window. It shows the first-run screen while the store has no
// login, the main window while someone is signed in, and the sign-in screen otherwise, with the training
// banner above all three in the training store. The shell gives it what installs the store-level
// actions of the action bus, which it runs again each time it is shown.
#include "app/AppContext.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace vl {

class TrainingBanner;

// Makes the screen shown while someone is signed in.
using MainViewFactory = std::function<QWidget*(const AppContext& context, QWidget* parent)>;

class RootView : public QWidget {
    Q_OBJECT
public:
    enum class Screen : uint8_t { firstRun, signIn, main };

    RootView(const AppContext& context, std::function<void()> actionInstaller, MainViewFactory mainView,
             QWidget* parent = nullptr);

    Screen screen() const { return screen_; }
    QWidget* currentScreen() const { return current_; }
    TrainingBanner* trainingBanner() const { return banner_; }
    const AppContext& context() const { return context_; }

    // Sets the shell's actions on the action bus, replacing what was there.
    void installActions();

signals:
    void screenChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Screen chooseScreen() const;
    void refresh();
    void askForTheKeyLater();

    AppContext context_;
    std::function<void()> installActions_;
    MainViewFactory mainView_;
    QVBoxLayout* layout_;
    TrainingBanner* banner_ = nullptr;
    QWidget* current_ = nullptr;
    Screen screen_ = Screen::signIn;
};

} // namespace vl
