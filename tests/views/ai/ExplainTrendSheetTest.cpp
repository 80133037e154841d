/*
 * Follows the trend sheet from its question to an answer or a failure, and through copying, trying
 * again, opening the settings and closing. The sheet asks from its constructor, so a test sets the
 * user, the settings and the fake's answer or error first, opens the sheet and then waits for a
 * phase. Most tests talk to a fake client that counts the requests; the last one uses the real
 * client against a local server, to close the sheet while a request is under way.
 */
#include "views/ai/ExplainTrendSheet.h"

#include "AIScreensFixture.h"
#include "views/ai/AIViews.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

using namespace vl;
using K = AIError::Kind;

namespace {

class ExplainTrendSheetTest : public vltest::AIScreensFixture {
protected:
    // The trend is taken by value and moved into the sheet. What the test wants the fake to reply
    // must be set before this call.
    ExplainTrendSheet* open(AIFigures::Trend t = trend()) {
        return window.present(new ExplainTrendSheet(*context, std::move(t)));
    }
    static bool waitFor(ExplainTrendSheet* sheet, ExplainTrendSheet::Phase phase) {
        return vltest::waitUntil([&] { return sheet->phase() == phase; });
    }
    static QString text(QWidget* in, const char* name) {
        auto* l = in->findChild<QLabel*>(QString::fromLatin1(name));
        // A missing label gives "(none)", so the test fails with a readable text instead of
        // following a null pointer.
        return l ? l->text() : QStringLiteral("(none)");
    }

    vltest::SheetWindow window;
};

} // namespace

TEST_F(ExplainTrendSheetTest, AsksAtOnceThenShowsTheAnswerBesideTheFiguresSent) {
    // The sheet is made but not yet presented, so the asking phase can be examined before the
    // event loop brings the answer.
    auto* sheet = new ExplainTrendSheet(*context, trend(QStringLiteral("Drinks")));
    EXPECT_EQ(sheet->phase(), ExplainTrendSheet::Phase::asking);
    EXPECT_TRUE(sheet->findChild<QWidget*>("askingRow")->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->copyButton()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->tryAgainButton()->isVisibleTo(sheet));
    // The chosen category stands between the two periods; the tables below are there before any
    // answer, because the figures are known from the start.
    EXPECT_EQ(text(sheet, "periodLine"),
              QStringLiteral("1 Mar 2025 \u2013 7 Mar 2025 \u00b7 Drinks compared with 22 Feb 2025 \u2013 28 Feb 2025"));
    EXPECT_EQ(sheet->findChildren<FigureTableView*>().size(), 2);

    window.present(sheet);
    ASSERT_TRUE(waitFor(sheet, ExplainTrendSheet::Phase::answered));
    EXPECT_FALSE(sheet->findChild<QWidget*>("askingRow")->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->findChild<QWidget*>("answerCard")->isVisibleTo(sheet));
    EXPECT_NE(sheet->findChild<AISuggestionBadge*>(), nullptr);
    EXPECT_EQ(text(sheet, "summaryText"), QStringLiteral("Net sales fell by 15%, mostly Cola."));
    EXPECT_EQ(sheet->findChildren<QLabel*>("pointText").size(), 2);
    EXPECT_TRUE(text(sheet, "askedLine").startsWith(QStringLiteral("claude-sonnet-5 \u00b7 ")));
    EXPECT_TRUE(sheet->copyButton()->isVisibleTo(sheet));
    // The sound, the log entry and the single request are counted once the answer is shown: one
    // question leaves one of each.
    EXPECT_EQ(sounds.played(), QStringList{QStringLiteral("Tink")});
    EXPECT_EQ(store->count<ActivityEntry>(), 1);
    EXPECT_EQ(fake.sent.size(), 1u);

    // The sheet announces that it is done and leaves the closing to its host. Nothing is connected
    // here, so it is still there to take Escape after Return.
    QSignalSpy closed(sheet, &ExplainTrendSheet::done);
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_EQ(closed.size(), 1);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(closed.size(), 2);
}

TEST_F(ExplainTrendSheetTest, CopiesTheExplanationWithItsFiguresAsPlainText) {
    ExplainTrendSheet* sheet = open(trend(QStringLiteral("Drinks")));
    ASSERT_TRUE(waitFor(sheet, ExplainTrendSheet::Phase::answered));
    vltest::click(sheet->copyButton());
    EXPECT_TRUE(sheet->copied());
    EXPECT_EQ(sheet->copyButton()->text(), QStringLiteral("Copied"));
    EXPECT_EQ(sheet->copyButton()->toolTip(), QStringLiteral("Copy the explanation and its figures"));
    // The whole text is compared, down to the blank lines. A figure without a change keeps its
    // separator, so the Margin line ends in a bar and a space; net sales of 170.00 against 200.00
    // give -15%.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              "AI suggestion \u2014 1 Mar 2025 \u2013 7 Mar 2025 compared with 22 Feb 2025 \u2013 28 Feb 2025\n"
              "\n"
              "Net sales fell by 15%, mostly Cola.\n"
              "\n"
              "\u2022 Cola: 150.00 against 200.00.\n"
              "\u2022 Bread is new: 20.00.\n"
              "\n"
              "Figures used:\n"
              "Totals (GHS, before tax, after returns)\n"
              "Figure | This period | Previous period | Change\n"
              "Net sales | 170.00 | 200.00 | -15%\n"
              "Margin | 50.6% | 50.0% | \n"
              "\n"
              "Products (best sellers and biggest changes; GHS before tax)\n"
              "Product | SKU | Units now | Units before | Net sales now | Net sales before\n"
              "Cola Extra Refreshing Family Bottle With A Very Long Name (1.5L) | C-1 | 1 | 2 | 150.00 | 200.00\n");

    const TrendExplanation bare{QStringLiteral("S."), {}, QStringLiteral("m"), {}};
    // Without points their place stays as an empty line, so three line ends separate the summary
    // from the figures instead of two.
    EXPECT_TRUE(sheet->copyText(bare).contains(QStringLiteral("\nS.\n\n\nFigures used:\n")));
}

TEST_F(ExplainTrendSheetTest, OffersOpenSettingsOnlyToAnAdminForWhatAnAdminCanFix) {
    // The chosen model matters below: an unavailable model is for the admin to fix only while it
    // is the one in the settings. With claude-opus-5 chosen, a failure naming claude-sonnet-5 gets
    // no offer.
    settings->setAiModel(QStringLiteral("claude-opus-5"));
    struct Case {
        User* who;
        AIError error;
        bool offered;
    };
    // Refused key, switched off and unavailable chosen model lead an admin to the settings; being
    // offline or over the rate limit cannot be fixed there, and a manager gets no offer.
    const Case cases[] = {
        {admin, AIError(K::keyRefused), true},
        {admin, AIError(K::switchedOff), true},
        {admin, AIError::modelUnavailable(QStringLiteral("claude-opus-5")), true},
        {admin, AIError::modelUnavailable(QStringLiteral("claude-sonnet-5")), false},
        {admin, AIError(K::offline), false},
        {admin, AIError(K::rateLimited), false},
        {admin, AIError::nothingToAsk(QStringLiteral("Nothing.")), false},
        {manager, AIError(K::keyRefused), false},
        {manager, AIError(K::switchedOff), false},
    };
    for (const Case& c : cases) {
        // User and error are in place before open(), as the request goes out at once.
        session.setCurrentUser(c.who);
        fake.error = c.error;
        ExplainTrendSheet* sheet = open();
        ASSERT_TRUE(waitFor(sheet, ExplainTrendSheet::Phase::failed)) << c.error.message().toStdString();
        EXPECT_EQ(sheet->failure(), c.error);
        EXPECT_TRUE(text(sheet, "failureText").endsWith(c.error.message()));
        EXPECT_EQ(sheet->settingsButton()->isVisibleTo(sheet), c.offered) << c.error.message().toStdString();
        EXPECT_TRUE(sheet->tryAgainButton()->isVisibleTo(sheet));
        EXPECT_FALSE(sheet->copyButton()->isVisibleTo(sheet));
        EXPECT_EQ(sounds.played().last(), QStringLiteral("Funk"));
        // Clears the host so the next case starts with no sheet open.
        window.host->dismissAll();
    }

    // The offer follows the settings and the role while the card is shown.
    session.setCurrentUser(admin);
    // The failure names a model other than the one chosen, so there is no offer until the setting
    // is changed to that same name.
    fake.error = AIError::modelUnavailable(QStringLiteral("claude-haiku-4-5"));
    ExplainTrendSheet* sheet = open();
    ASSERT_TRUE(waitFor(sheet, ExplainTrendSheet::Phase::failed));
    EXPECT_FALSE(sheet->settingsButton()->isVisibleTo(sheet));
    settings->setAiModel(QStringLiteral("claude-haiku-4-5"));
    store->save();
    vltest::processEvents();
    EXPECT_TRUE(sheet->settingsButton()->isVisibleTo(sheet));
    admin->setRoleRaw(QStringLiteral("manager"));
    // The session watches the store from here on, so that the saved change of role reaches the
    // open sheet.
    session.watch(store.get());
    store->save();
    vltest::processEvents();
    EXPECT_FALSE(sheet->settingsButton()->isVisibleTo(sheet));
    // The role is put back because the loop below expects the offer for this user.
    admin->setRoleRaw(QStringLiteral("admin"));
    store->save();
    window.host->dismissAll();

    // No key stored: the request itself says so; the admin may go and add one, the manager may not.
    makeEnvironment(std::nullopt);
    // With no error left in the fake, the failure can come from the missing key alone.
    fake.error.reset();
    for (User* who : {admin, manager}) {
        session.setCurrentUser(who);
        ExplainTrendSheet* sheet = open();
        ASSERT_TRUE(waitFor(sheet, ExplainTrendSheet::Phase::failed));
        EXPECT_EQ(sheet->failure(), AIError(K::noKey));
        EXPECT_EQ(sheet->settingsButton()->isVisibleTo(sheet), who == admin);
        window.host->dismissAll();
    }
    // Nine cases and the model failure after them reached the client, which makes 10. The two
    // questions without a key stopped before it.
    EXPECT_EQ(fake.sent.size(), std::size(cases) + 1);
}

TEST_F(ExplainTrendSheetTest, OpenSettingsClosesTheSheetAndShowsTheAISection) {
    // Starting from the settings section covers the case where the section does not change and
    // just the scroll request has to bring the user to the right place.
    for (AppSection from : {AppSection::reports, AppSection::settings}) {
        actions.setSection(from);
        // Removes the request left by the round before, which would otherwise satisfy the check
        // below.
        actions.setSettingsScrollRequest(std::nullopt);
        fake.error = AIError(K::keyRefused);
        ExplainTrendSheet* sheet = open();
        ASSERT_TRUE(waitFor(sheet, ExplainTrendSheet::Phase::failed));
        // The spy is made after the section is set, so it counts just the change made by the
        // click.
        QSignalSpy sections(&actions, &ActionBus::sectionChanged);
        QSignalSpy closed(sheet, &ExplainTrendSheet::done);
        // The test plays the part of the screen that presented the sheet, and dismisses it when it
        // says it is done.
        QObject::connect(sheet, &ExplainTrendSheet::done, window.host, [this, sheet] { window.host->dismiss(sheet); });
        vltest::click(sheet->settingsButton());
        EXPECT_EQ(closed.size(), 1);
        EXPECT_FALSE(window.host->isPresenting());
        EXPECT_EQ(actions.settingsScrollRequest(), QStringLiteral("ai"));
        EXPECT_EQ(actions.section(), AppSection::settings);
        // Setting the section that is already current sends no signal, hence 0 from settings and 1
        // from reports.
        EXPECT_EQ(sections.size(), from == AppSection::settings ? 0 : 1);
    }
}

TEST_F(ExplainTrendSheetTest, TryAgainAsksAgainAtOnce) {
    fake.error = AIError(K::serviceDown);
    ExplainTrendSheet* sheet = open();
    ASSERT_TRUE(waitFor(sheet, ExplainTrendSheet::Phase::failed));
    // The fake succeeds from now on, so the second question gets an answer.
    fake.error.reset();
    vltest::click(sheet->tryAgainButton());
    // Checked without waiting: the new request is sent within the click itself.
    EXPECT_EQ(fake.sent.size(), 2u);
    ASSERT_TRUE(waitFor(sheet, ExplainTrendSheet::Phase::answered));
    EXPECT_FALSE(sheet->tryAgainButton()->isVisibleTo(sheet));
    // The card of the first failure has to go, or the sheet would show an error beside its answer.
    EXPECT_FALSE(sheet->findChild<QWidget*>("failureCard")->isVisibleTo(sheet));
}

TEST_F(ExplainTrendSheetTest, ClosingTheSheetStopsItsQuestionAndLogsNothing) {
    // A real exchange with a service that answers only when told to.
    QNetworkAccessManager net;
    // Keeps a proxy set on the machine from taking the request meant for the local server.
    net.setProxy(QNetworkProxy::NoProxy);
    // Started without an answer, so the request stays open until setAnswer().
    vltest::LoopbackServer server(std::nullopt);
    // Objects waiting to be deleted go now, while the old environment is still there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    environment = std::make_unique<AppEnvironment>(
        *store, false, nullptr, std::make_unique<MemoryKeyStore>(vltest::kTestKey),
        [&](const QString& key, const QString& model) {
            return std::make_unique<ClaudeClient>(key, model, &net, 10, server.url());
        });
    // The old context was built on the environment just replaced, so it is made anew before a
    // sheet uses it.
    context = std::make_unique<AppContext>(AppContext{session, *environment, actions, *store});
    ExplainTrendSheet* sheet = open();
    // The request must have arrived before the sheet is closed; otherwise there would be nothing
    // under way to stop.
    ASSERT_TRUE(vltest::waitUntil([&] { return server.requests().size() == 1; }));
    QSignalSpy closing(sheet, &QObject::destroyed);
    window.host->dismiss(sheet);
    // Waits until the sheet is really gone, so that the answer given next comes too late for it.
    ASSERT_TRUE(vltest::waitUntil([&] { return closing.size() == 1; }));
    server.setAnswer(vltest::HttpAnswer{200, vltest::messageBody(R"({"summary":"S","points":[]})")});
    // The condition stays false on purpose: the event loop runs for the full time, so a late
    // answer would have its chance to be logged or heard.
    vltest::waitUntil([] { return false; }, 200);
    // An answered question adds one log entry and a sound, as the first test shows; a question
    // closed halfway adds neither.
    EXPECT_EQ(store->count<ActivityEntry>(), 0);
    EXPECT_TRUE(sounds.played().isEmpty());
}
