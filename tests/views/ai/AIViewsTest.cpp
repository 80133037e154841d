/*
 * Checks the small widgets around the AI assistant: the button that opens the trend sheet, the
 * table of figures and the suggestion badge. The button tests place it in a real window with a
 * sheet host, then change the user, the key or the settings and watch its visibility, tooltip and
 * sheet. The figures come from a callback that the fixture counts, which shows when they are
 * worked out. The table and the badge need no shop and are built directly.
 */
#include "views/ai/AIViews.h"

#include "AIScreensFixture.h"
#include "components/Style.h"
#include "views/ai/ExplainTrendSheet.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

using namespace vl;

namespace {

class ExplainTrendButtonTest : public vltest::AIScreensFixture {
protected:
    // Call it once in a test: a widget that already has a layout does not accept a second one. An
    // environment made by the test has to come first, since the button is built on the current
    // context.
    ExplainTrendButton* place(bool small = false) {
        auto* b = new ExplainTrendButton(*context, small, [this] {
            // The count goes up when the button asks for its figures, so it stays at 0 until a
            // click.
            ++worked;
            return trend();
        }, window.content);
        window.content->setLayout(new QVBoxLayout);
        window.content->layout()->addWidget(b);
        b->show();
        vltest::processEvents();
        return b;
    }

    vltest::SheetWindow window;
    int worked = 0;
};

} // namespace

TEST_F(ExplainTrendButtonTest, ShowsOnlyToThoseWhoMayUseTheAssistant) {
    ExplainTrendButton* button = place(true);
    struct Case {
        // A null user stands for nobody signed in.
        User* who;
        bool shown;
    };
    for (const Case& c : {Case{admin, true}, Case{manager, true}, Case{clerk, false}, Case{nullptr, false}}) {
        session.setCurrentUser(c.who);
        vltest::processEvents();
        // Visibility is asked relative to the content widget, so it does not matter whether the
        // window itself is on screen.
        EXPECT_EQ(button->isVisibleTo(window.content), c.shown) << (c.who ? c.who->name().toStdString() : "nobody");
    }
    EXPECT_EQ(button->button()->accessibleName(), QStringLiteral("Explain This Trend"));
}

TEST_F(ExplainTrendButtonTest, TooltipFollowsTheAssistantsStateAndTheButtonStaysEnabled) {
    const QString ready =
        QStringLiteral("Ask the AI assistant to explain what moved in this period and why, with the figures it used");
    ExplainTrendButton* button = place();
    EXPECT_EQ(button->button()->toolTip(), ready);
    // currentToolTip() works the text out when called, so it is right even before the button's own
    // tooltip has been refreshed.
    settings->setAiEnabled(false);
    EXPECT_EQ(button->currentToolTip(), AIError(AIError::Kind::switchedOff).message());
    environment->ai().removeKey(admin);   // tells the button at once
    // The assistant is still switched off here, so a missing key takes precedence over that in the
    // message.
    EXPECT_EQ(button->button()->toolTip(), AIError(AIError::Kind::noKey).message());
    EXPECT_TRUE(button->button()->isEnabled());

    // No settings record at all: a key is enough.
    environment->ai().saveKey(vltest::kTestKey, admin);
    store->remove(settings);
    EXPECT_EQ(button->currentToolTip(), ready);
}

TEST_F(ExplainTrendButtonTest, EachClickWorksTheFiguresOutAfreshAndOpensANewSheet) {
    // No key is stored, so the sheet has to fail without an answer from the service.
    makeEnvironment(std::nullopt);
    ExplainTrendButton* button = place();
    vltest::click(button->button());
    EXPECT_EQ(worked, 1);
    ExplainTrendSheet* first = button->presented();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(window.host->currentSheet(), first);
    // Without a key the sheet still opens, and tells.
    ASSERT_TRUE(vltest::waitUntil([&] { return first->phase() == ExplainTrendSheet::Phase::failed; }));
    EXPECT_EQ(first->failure(), AIError(AIError::Kind::noKey));

    vltest::click(first->doneButton());
    // The closed sheet is deleted later by the event loop; sending those events now makes
    // presented() null for the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(button->presented(), nullptr);
    EXPECT_FALSE(window.host->isPresenting());
    vltest::click(button->button());
    // The second click asks for the figures again instead of reusing the first set.
    EXPECT_EQ(worked, 2);
    EXPECT_NE(button->presented(), nullptr);
}

TEST(FigureTableViewTest, ShowsTitleHeadersAndDividerEvenWithoutRows) {
    const AIFigureTable empty{QStringLiteral("Products"), {QStringLiteral("Product"), QStringLiteral("SKU")}, {}};
    FigureTableView view(empty);
    view.show();
    EXPECT_EQ(view.findChild<QLabel*>("figureTableTitle")->text(), QStringLiteral("Products"));
    EXPECT_EQ(view.findChildren<QLabel*>("figureHeader").size(), 2);
    EXPECT_EQ(view.findChildren<QLabel*>("figureCell").size(), 0);
    EXPECT_NE(view.findChild<QFrame*>(), nullptr);

    const AIFigureTable two{QStringLiteral("T"), {QStringLiteral("A"), QStringLiteral("B")},
                            {{QStringLiteral("a1"), QStringLiteral("b1")}, {QStringLiteral("a2"), QStringLiteral("b2")}}};
    // The cells come row by row: index 0 is "a1" in the left-aligned first column, index 1 is "b1"
    // in the right-aligned second.
    FigureTableView filled(two);
    const auto cells = filled.findChildren<QLabel*>("figureCell");
    ASSERT_EQ(cells.size(), 4);
    EXPECT_TRUE(cells[0]->alignment() & Qt::AlignLeft);
    EXPECT_TRUE(cells[1]->alignment() & Qt::AlignRight);
}

TEST(AISuggestionBadgeTest, IsOnePurpleCapsule) {
    AISuggestionBadge badge;
    EXPECT_TRUE(badge.text().endsWith(QStringLiteral("AI suggestion")));
    EXPECT_EQ(badge.textColor(), Style::color(Style::Color::purple));
    // The opacity is compared with a margin because QColor keeps it in whole steps.
    EXPECT_NEAR(badge.fillColor().alphaF(), 0.14, 0.01);
}
