/*
 * Checks how alerts are answered from a script and how their buttons are chosen. A Script made at
 * the start of a test supplies the answers to the Alerts::ask and Alerts::inform calls that follow
 * and records each request. The last test needs no script, as it calls the button rules directly.
 */
#include "platform/Alerts.h"

#include <gtest/gtest.h>

using namespace vl;

namespace {

TEST(AlertsScriptTest, AnswersInOrderAndRecordsWhatWasAsked) {
    Alerts::Script script;
    script.answer({"Quit", "Keep Working"});
    EXPECT_EQ(Alerts::ask(AlertStyle::warning, "First?", "Details", {"Keep Working", "Quit"}), "Quit");
    EXPECT_EQ(Alerts::ask(AlertStyle::warning, "Second?", "", {"Keep Working", "Quit"}), "Keep Working");
    // Both queued answers are used up by now, so this one falls back to its only button, OK, and
    // counts as unanswered.
    Alerts::inform(AlertStyle::informational, "Told", "Just so.");

    ASSERT_EQ(script.asked().size(), 3);
    EXPECT_EQ(script.messages(), (QStringList{"First?", "Second?", "Told"}));
    EXPECT_EQ(script.asked().at(0).request.informativeText, "Details");
    EXPECT_EQ(script.asked().at(0).request.style, AlertStyle::warning);
    EXPECT_EQ(script.asked().at(2).request.buttons, QStringList{"OK"});
    EXPECT_EQ(script.asked().at(2).answer, "OK");
    EXPECT_EQ(script.unanswered(), 1);  // the inform found nothing queued
    EXPECT_EQ(script.pending(), 0);
}

TEST(AlertsScriptTest, AnEmptyQueueAnswersWithTheDefaultButtonOrElseTheEscapeButton) {
    Alerts::Script script;
    // Index 1 makes Cancel the default. The next call names no default and gets the first button,
    // and the request with -1 has none, so the escape rule picks Cancel.
    EXPECT_EQ(Alerts::ask(AlertStyle::warning, "Reset?", "", {"Reset and Open", "Cancel"}, 1), "Cancel");
    EXPECT_EQ(Alerts::ask(AlertStyle::warning, "Go?", "", {"Go", "Stay"}), "Go");
    AlertRequest noDefault;
    noDefault.message = "None";
    noDefault.buttons = {"Delete", "Cancel", "Other"};
    noDefault.defaultButton = -1;
    EXPECT_EQ(Alerts::ask(noDefault), "Cancel");
    EXPECT_EQ(script.unanswered(), 3);
}

TEST(AlertsScriptTest, EscapeButtonRule) {
    // Escape is the choice that changes nothing: named, else Cancel, else the default, else the first;
    // never the last button just for being last.
    struct Row {
        QStringList buttons;
        int defaultButton;
        int escapeButton;
        int escape;
        int onReturn;
    };
    // With no default, Return takes the escape choice: "Cancel", "Delete" with -1 gives 0 for
    // both. A named escape button wins: "Go", "Stay" gives 1 for Escape while Return stays on 0.
    const Row rows[] = {
        {{"Reset and Open", "Cancel"}, 1, -1, 1, 1},
        {{"Don't Quit", "Quit Anyway"}, 0, -1, 0, 0},
        {{"Keep Working", "Quit"}, 0, -1, 0, 0},
        {{"Quit", "Keep Working"}, 1, -1, 1, 1},
        {{"Cancel", "Delete"}, -1, -1, 0, 0},
        {{"Go", "Stay"}, 0, 1, 1, 0},
        {{"OK"}, 0, -1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.buttons.join(", ").toStdString());
        AlertRequest r;
        r.buttons = row.buttons;
        r.defaultButton = row.defaultButton;
        r.escapeButton = row.escapeButton;
        EXPECT_EQ(Alerts::effectiveEscapeButton(r), row.escape);
        EXPECT_EQ(Alerts::effectiveDefaultButton(r), row.onReturn);
    }
}

} // namespace
