#pragma once
// Our seam over the desktop's hand-offs: showing a folder, showing where a file is, and a new e-mail in
// the desktop's mail program. The program asks the desktop (QDesktopServices); tests record what would
// have been shown. A hand-off the desktop refuses is never silent: the folder ones say so in an alert
// here, and openMail tells its caller, which says what to do instead.
#include <QList>
#include <QString>
#include <QUrl>

namespace vl {

class Workspace {
public:
    Workspace() = delete;

    enum class Action : uint8_t { openFolder, revealFile, openMail };
    struct Request {
        Action action;
        QString path;  // the folder or file; for a mail, the whole mailto link
        friend bool operator==(const Request&, const Request&) = default;
    };

    // Opens the folder in the file manager. False (after an alert) when no file manager could show it.
    static bool openFolder(const QString& path);
    // Shows the file in its folder. The desktop has no common way to select a file, so its folder opens.
    static bool revealFile(const QString& path);
    // Opens a new message from a mailto link in the mail program; false when none could be opened.
    static bool openMail(const QUrl& url);

    // The alert of a folder the desktop could not show.
    static QString folderFailureMessage();
    static QString folderFailureText(const QString& folder);

    // Test mode: nothing is opened; every request is recorded, in order, and answered as the desktop
    // would (by default as taken; refuseAll makes each one fail as on a desktop without the program).
    class Script {
    public:
        Script();
        ~Script();
        Script(const Script&) = delete;
        Script& operator=(const Script&) = delete;
        void refuseAll(bool refuse = true);
        const QList<Request>& requests() const;
    };
};

} // namespace vl
