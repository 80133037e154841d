#pragma once
// Our seam over the desktop's file manager: showing a folder, and showing where a file is. The program
// asks the desktop (QDesktopServices); tests record what would have been shown.
#include <QList>
#include <QString>

namespace vl {

class Workspace {
public:
    Workspace() = delete;

    enum class Action : uint8_t { openFolder, revealFile };
    struct Request {
        Action action;
        QString path;
        friend bool operator==(const Request&, const Request&) = default;
    };

    // Opens the folder in the file manager.
    static void openFolder(const QString& path);
    // Shows the file in its folder. The desktop has no common way to select a file, so its folder opens.
    static void revealFile(const QString& path);

    // Test mode: nothing is opened; every request is recorded, in order.
    class Script {
    public:
        Script();
        ~Script();
        Script(const Script&) = delete;
        Script& operator=(const Script&) = delete;
        const QList<Request>& requests() const;
    };
};

} // namespace vl
