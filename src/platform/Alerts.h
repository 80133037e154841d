#pragma once
// Our seam over modal alerts. Screens and store-level actions ask through Alerts; the program shows a
// QMessageBox (installed by the application, see shell/MessageBoxAlerts.h), tests answer from a script.
//
// An alert has a message, an informative text and its buttons, named by their texts, first to last.
// ask() returns the text of the button chosen. Alerts are modal: ask() returns when the user has answered.
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace vl {

enum class AlertStyle : uint8_t { informational, warning, critical };

struct AlertRequest {
    AlertStyle style = AlertStyle::informational;
    QString message;
    QString informativeText;
    QStringList buttons;    // first to last; the first is the default unless defaultButton says otherwise
    // The button on the Return key. -1 gives Return to the escape button as well: an alert whose every
    // button acts (a confirmation that deletes) must not act on a key pressed by habit.
    int defaultButton = 0;
    // The button on the Escape key and the alert's own close button: the choice that changes nothing.
    // -1 means "Cancel" when present, else the default button, else the first.
    int escapeButton = -1;
};

// What was asked, and what the script answered.
struct AskedAlert {
    AlertRequest request;
    QString answer;
};

// Shows an alert for real. The program installs one; tests never need to.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Returns the index of the chosen button in request.buttons.
    virtual int present(const AlertRequest& request) = 0;
};

class Alerts {
public:
    Alerts() = delete;

    // Shows the alert and returns the chosen button's text.
    static QString ask(const AlertRequest& request);
    static QString ask(AlertStyle style, const QString& message, const QString& informativeText,
                       const QStringList& buttons, int defaultButton = 0);
    // An alert with the single button "OK".
    static void inform(AlertStyle style, const QString& message, const QString& informativeText = {});

    // The escape button that an alert ends up with, after the rule of AlertRequest::escapeButton.
    static int effectiveEscapeButton(const AlertRequest& request);
    // The button that Return takes, after the rule of AlertRequest::defaultButton.
    static int effectiveDefaultButton(const AlertRequest& request);

    // The program's presenter; nullptr removes it. Not owned.
    static void setPresenter(AlertPresenter* presenter);

    // Test mode. While a script is active no alert is shown: every ask() takes the next queued answer
    // (a button text, which must be one of the alert's buttons) and is recorded. An ask() with nothing
    // queued answers with the default button (the escape button when there is no default) and is
    // recorded as unanswered.
    class Script {
    public:
        Script();   // starts test mode; one script at a time
        ~Script();  // ends it
        Script(const Script&) = delete;
        Script& operator=(const Script&) = delete;

        void answer(const QString& buttonText);               // queue one answer
        void answer(std::initializer_list<QString> texts);    // queue several, in order
        const QList<AskedAlert>& asked() const;                // everything asked, in order
        QStringList messages() const;                          // the messages asked, in order
        int unanswered() const;                                // asks that found the queue empty
        int pending() const;                                   // queued answers not yet used
        void clear();                                          // forget what was asked and queued
    };
};

} // namespace vl
