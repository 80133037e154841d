#include "platform/Alerts.h"

#include <gtest/gtest.h>

using namespace vl;

namespace {

TEST(AlertsScriptTest, AnswersInOrderAndRecordsWhatWasAsked) {
    Alerts::Script script;
    script.answer({"Quit", "Keep Working"});
    EXPECT_EQ(Alerts::ask(AlertStyle::warning, "First?", "Details", {"Keep Working", "Quit"}), "Quit");
    EXPECT_EQ(Alerts::ask(AlertStyle::warning, "Second?", "", {"Keep Working", "Quit"}), "Keep Working");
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
    AlertRequest r;
    r.buttons = {"Reset and Open", "Cancel"};
    EXPECT_EQ(Alerts::effectiveEscapeButton(r), 1);
    r.buttons = {"Don't Quit", "Quit Anyway"};
    EXPECT_EQ(Alerts::effectiveEscapeButton(r), 1);
    r.escapeButton = 0;
    EXPECT_EQ(Alerts::effectiveEscapeButton(r), 0);
}

} // namespace
