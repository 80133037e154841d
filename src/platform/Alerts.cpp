/*
 * Settles each alert on the text of one of its buttons. ask() gives a request without buttons an
 * "OK", then takes the answer from the active script, else from the installed presenter, else from
 * the alert's own default button with a logged warning. The script state and the presenter pointer
 * are process-wide statics, and a Script object is only a handle on that state: its constructor
 * resets and activates it, its destructor clears it.
 */
#include "platform/Alerts.h"

#include <QDebug>

#include <deque>

namespace vl {

namespace {

struct ScriptState {
    bool active = false;
    std::deque<QString> answers;
    QList<AskedAlert> asked;
    int unanswered = 0;
};

ScriptState& script() {
    static ScriptState state;
    return state;
}

AlertPresenter*& presenter() {
    static AlertPresenter* current = nullptr;
    return current;
}

bool isButton(const AlertRequest& request, int index) { return index >= 0 && index < request.buttons.size(); }

} // namespace

// With {"Delete", "Cancel"} and both indexes at -1 the result is 1; with {"Yes", "No"} it falls
// through to 0. Only an empty list gives -1, and ask() has added "OK" before it gets here.
int Alerts::effectiveEscapeButton(const AlertRequest& request) {
    if (isButton(request, request.escapeButton)) return request.escapeButton;
    const int cancel = int(request.buttons.indexOf(QStringLiteral("Cancel")));
    if (cancel >= 0) return cancel;
    // Every alert puts the choice that changes nothing ("Keep Working", "Don't Quit") first or makes
    // it the default; never the last button, which is where the acting choice usually sits.
    if (isButton(request, request.defaultButton)) return request.defaultButton;
    return request.buttons.isEmpty() ? -1 : 0;
}

// An index outside the list counts as no default: 5 with two buttons behaves like -1 and lands on
// the escape button.
int Alerts::effectiveDefaultButton(const AlertRequest& request) {
    if (isButton(request, request.defaultButton)) return request.defaultButton;
    return effectiveEscapeButton(request);
}

QString Alerts::ask(const AlertRequest& given) {
    AlertRequest request = given;
    if (request.buttons.isEmpty()) request.buttons = {QStringLiteral("OK")};

    ScriptState& s = script();
    if (s.active) {
        QString answer;
        if (s.answers.empty()) {
            ++s.unanswered;
            answer = request.buttons.value(effectiveDefaultButton(request));
        } else {
            answer = s.answers.front();
            s.answers.pop_front();
            if (!request.buttons.contains(answer)) {
                // A script that answers with a button the alert does not have is a broken test.
                qFatal("Scripted alert answer \"%s\" is not a button of \"%s\" (%s)", qPrintable(answer),
                       qPrintable(request.message), qPrintable(request.buttons.join(", ")));
            }
        }
        // The request is recorded as completed above, so a test also sees an "OK" that was added.
        s.asked.append({request, answer});
        return answer;
    }

    if (AlertPresenter* p = presenter()) {
        const int index = p->present(request);
        // An index out of range, such as -1, turns into the escape button, so the caller still
        // receives one of the button texts.
        if (index >= 0 && index < request.buttons.size()) return request.buttons.at(index);
        return request.buttons.value(effectiveEscapeButton(request));
    }
    qWarning("No alert presenter for \"%s\"; answering with its default button", qPrintable(request.message));
    return request.buttons.value(effectiveDefaultButton(request));
}

QString Alerts::ask(AlertStyle style, const QString& message, const QString& informativeText,
                    const QStringList& buttons, int defaultButton) {
    AlertRequest request;
    request.style = style;
    request.message = message;
    request.informativeText = informativeText;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    return ask(request);
}

void Alerts::inform(AlertStyle style, const QString& message, const QString& informativeText) {
    ask(style, message, informativeText, {QStringLiteral("OK")});
}

void Alerts::setPresenter(AlertPresenter* p) { presenter() = p; }

Alerts::Script::Script() {
    ScriptState& s = script();
    Q_ASSERT_X(!s.active, "Alerts::Script", "one script at a time");
    s = ScriptState{};
    s.active = true;
}

Alerts::Script::~Script() { script() = ScriptState{}; }

void Alerts::Script::answer(const QString& buttonText) { script().answers.push_back(buttonText); }

void Alerts::Script::answer(std::initializer_list<QString> texts) {
    for (const QString& t : texts) answer(t);
}

// The reference is to the shared list itself: it grows with later asks and is emptied by clear()
// and by the end of the script. Copy what must outlive them.
const QList<AskedAlert>& Alerts::Script::asked() const { return script().asked; }

QStringList Alerts::Script::messages() const {
    QStringList out;
    for (const AskedAlert& a : script().asked) out << a.request.message;
    return out;
}

int Alerts::Script::unanswered() const { return script().unanswered; }

int Alerts::Script::pending() const { return int(script().answers.size()); }

// The script stays active, so later asks are still recorded and not shown.
void Alerts::Script::clear() {
    ScriptState& s = script();
    s.answers.clear();
    s.asked.clear();
    s.unanswered = 0;
}

} // namespace vl
