// The desktop's hand-offs: a folder the desktop cannot show is said in an alert naming it; one it shows
// asks nothing.
#include "platform/Alerts.h"
#include "platform/Workspace.h"

#include <gtest/gtest.h>

using namespace vl;

namespace {

TEST(WorkspaceTest, AFolderTheDesktopCannotShowIsSaidInAnAlert) {
    const struct {
        bool refused;
        Workspace::Action action;
        const char* path;
        // Null where no alert is expected. For a revealed file it is the folder holding it, so the
        // alert for "/backups/Store 2024-05-03.vlxbackup" has to name "/backups".
        const char* shownFolder;
    } cases[] = {
        {false, Workspace::Action::openFolder, "/backups", nullptr},
        {true, Workspace::Action::openFolder, "/backups", "/backups"},
        {true, Workspace::Action::revealFile, "/backups/Store 2024-05-03.vlxbackup", "/backups"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Made anew for each case, so the messages and requests checked below come from this
        // case's one call.
        Alerts::Script alerts;
        Workspace::Script desktop;
        desktop.refuseAll(c.refused);
        const QString path = QString::fromUtf8(c.path);
        const bool shown = c.action == Workspace::Action::openFolder ? Workspace::openFolder(path) : Workspace::revealFile(path);
        EXPECT_EQ(shown, !c.refused);
        // Holds for the refused cases too: the request carries the full path, file name included,
        // even where the alert names the folder alone.
        EXPECT_EQ(desktop.requests(), (QList<Workspace::Request>{{c.action, path}}));
        if (!c.shownFolder) {
            EXPECT_TRUE(alerts.messages().isEmpty());
            continue;
        }
        ASSERT_EQ(alerts.messages(), QStringList{"The folder couldn't be shown"});
        // Stops the test on an empty list, because the next check reads element 0.
        ASSERT_EQ(alerts.asked().size(), 1);
        EXPECT_EQ(alerts.asked()[0].request.informativeText,
                  QStringLiteral("No file manager could be opened to show \"") + c.shownFolder +
                      QStringLiteral("\". Open that folder in your file manager instead."));
    }
}

} // namespace
