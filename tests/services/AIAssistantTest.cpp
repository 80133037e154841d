#include "services/AIAssistant.h"

#include "AIFakeClient.h"
#include "LoopbackServer.h"
#include "models/Models.h"
#include "models/Store.h"
#include "platform/KeyStore.h"
#include "support/TestSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>

#include <gtest/gtest.h>

using namespace vl;
using K = AIError::Kind;

namespace {

const QString kKey = QStringLiteral("sk-ant-api03-abcdefghijklmnop");

class AIAssistantTest : public ::testing::Test {
protected:
    AIAssistantTest() : store(Store::open(dir.file("inventory.store"))) {
        admin = user(QStringLiteral("Ama Owusu"), QStringLiteral("admin"));
        manager = user(QStringLiteral("Kofi Mensah"), QStringLiteral("manager"));
        clerk = user(QStringLiteral("Esi Boateng"), QStringLiteral("clerk"));
        settings = store->create<AppSettings>(QStringLiteral("Corner Mart"));
        store->insert(settings);
        store->save();
    }

    User* user(const QString& name, const QString& role) {
        auto* u = store->create<User>();
        u->setName(name);
        u->setUsername(name.section(' ', 0, 0).toLower());
        u->setRoleRaw(role);
        store->insert(u);
        return u;
    }
    // The assistant over a memory key store holding `key`, asking the fake.
    AIAssistant& assistant(std::optional<QString> key = kKey) {
        ai = std::make_unique<AIAssistant>(*store, std::make_unique<MemoryKeyStore>(key), fake.factory());
        return *ai;
    }
    std::vector<ActivityEntry*> log() { return store->fetch<ActivityEntry>(); }

    template <class T>
    struct Caught {
        bool called = false;
        AIOutcome<T> outcome;
    };
    template <class T>
    static AIAssistant::Handler<T> into(Caught<T>& caught) {
        return [&caught](const AIOutcome<T>& o) {
            caught.called = true;
            caught.outcome = o;
        };
    }
    template <class T>
    static void wait(Caught<T>& caught) {
        ASSERT_TRUE(vltest::waitUntil([&] { return caught.called; }));
    }

    static AIFigures::Trend smallTrend(std::optional<QString> category = std::nullopt) {
        AIFigures::Trend t;
        t.periodText = QStringLiteral("1 Mar 2025 \u2013 7 Mar 2025");
        t.previousText = QStringLiteral("22 Feb 2025 \u2013 28 Feb 2025");
        t.categoryName = std::move(category);
        t.tables = {AIFigureTable{QStringLiteral("T"), {QStringLiteral("A"), QStringLiteral("B")},
                                  {{QStringLiteral("1"), QStringLiteral("2")}}}};
        t.isEmpty = false;
        return t;
    }

    vltest::TempFolder dir;
    std::unique_ptr<Store> store;
    User* admin;
    User* manager;
    User* clerk;
    AppSettings* settings;
    vltest::FakeAI fake;
    std::unique_ptr<AIAssistant> ai;
};

} // namespace

TEST_F(AIAssistantTest, SavesOnlyKeysOfTheVendorsForm) {
    const QString wrongForm = QStringLiteral(
        "That doesn't look like an Anthropic API key. Keys start with \"sk-ant-\" and come from "
        "https://console.anthropic.com \u203a API Keys.");
    const QString twenty = QStringLiteral("sk-ant-0123456789abc");   // 20 characters
    struct Case {
        const char* what;
        QString pasted;
        std::optional<QString> stored;   // none: refused with `sentence`
        QString sentence;
    };
    const Case cases[] = {
        {"spaces and a line break around it", QStringLiteral("  ") + kKey + QStringLiteral("\r\n"), kKey, {}},
        {"21 characters", twenty + QStringLiteral("d"), twenty + QStringLiteral("d"), {}},
        {"20 characters", twenty, {}, wrongForm},
        {"an inner tab", QStringLiteral("sk-ant-0123456789\tabcdef"), {}, wrongForm},
        {"an inner space", QStringLiteral("sk-ant-0123456789 abcdef"), {}, wrongForm},
        {"a capital prefix", QStringLiteral("SK-ANT-0123456789abcdef"), {}, wrongForm},
        {"another vendor's key", QStringLiteral("sk-proj-0123456789abcdef"), {}, wrongForm},
        {"nothing", QStringLiteral(" \n\t "), {}, QStringLiteral("Paste the API key first.")},
        // 21 code units but 20 characters: an accent written as a combining mark counts once with its letter.
        {"characters, not code units", QStringLiteral("sk-ant-0123456789abe\u0301"), {}, wrongForm},
    };
    for (const Case& c : cases) {
        const QString earlier = QStringLiteral("sk-ant-earlier-key-0000000");
        AIAssistant& a = assistant(earlier);
        const size_t logged = log().size();
        try {
            a.saveKey(c.pasted, admin);
            ASSERT_TRUE(c.stored) << c.what;
            EXPECT_EQ(a.keyStore().read(), *c.stored) << c.what;
            ASSERT_EQ(log().size(), logged + 1) << c.what;
            EXPECT_EQ(log().back()->summary(), QStringLiteral("Saved the Anthropic API key"));
            EXPECT_EQ(log().back()->details(),
                      QStringLiteral("Stored in this computer's system keyring; not in the store or its backups."));
            EXPECT_EQ(log().back()->userName(), QStringLiteral("Ama Owusu"));
            EXPECT_FALSE(log().back()->details().contains(*c.stored));
        } catch (const AIError& e) {
            ASSERT_FALSE(c.stored) << c.what << ": " << e.message().toStdString();
            EXPECT_EQ(e, AIError::other(c.sentence)) << c.what << ": " << e.message().toStdString();
            EXPECT_EQ(a.keyStore().read(), earlier) << c.what;
            EXPECT_EQ(log().size(), logged) << c.what;
        }
    }
}

TEST_F(AIAssistantTest, OnlyAnAdminLooksAfterTheKey) {
    for (const User* who : {static_cast<const User*>(manager), static_cast<const User*>(clerk), static_cast<const User*>(nullptr)}) {
        AIAssistant& a = assistant(kKey);
        EXPECT_THROW(a.saveKey(QStringLiteral("sk-ant-0123456789abcdefgh"), who), AIError);
        try {
            a.removeKey(who);
            ADD_FAILURE() << "removed by a non-admin";
        } catch (const AIError& e) {
            EXPECT_EQ(e, AIError::other(QStringLiteral("Only an admin can remove the Anthropic API key.")));
        }
        EXPECT_EQ(a.keyStore().read(), kKey);
    }
    EXPECT_TRUE(log().empty());
}

TEST_F(AIAssistantTest, RemovingLogsEvenWithoutAKey) {
    AIAssistant& a = assistant(std::nullopt);
    a.removeKey(admin);
    a.saveKey(kKey, admin);
    a.removeKey(admin);
    EXPECT_EQ(a.keyStore().read(), std::nullopt);
    ASSERT_EQ(log().size(), 3u);
    for (size_t i : {0u, 2u}) {
        EXPECT_EQ(log()[i]->summary(), QStringLiteral("Removed the Anthropic API key"));
        EXPECT_EQ(log()[i]->details(), QStringLiteral("The AI assistant is off until a key is entered again."));
        EXPECT_EQ(log()[i]->kindRaw(), QStringLiteral("ai"));
    }
}

TEST_F(AIAssistantTest, AFailingSaveOfTheLogNeverFailsTheKeyOrTheAnswer) {
    AIAssistant& a = assistant(std::nullopt);
    store->setFailStatement([] { return true; });
    a.saveKey(kKey, admin);
    EXPECT_EQ(a.keyStore().read(), kKey);
    fake.answer = QStringLiteral(R"({"summary":"S","points":[]})");
    Caught<TrendExplanation> caught;
    a.explainTrend(smallTrend(), settings, admin, nullptr, into(caught));
    wait(caught);
    EXPECT_TRUE(caught.outcome.value);
    store->setFailStatement({});
    // Nothing is left pending for a later save.
    EXPECT_FALSE(store->hasChanges());
    EXPECT_TRUE(log().empty());
}

TEST_F(AIAssistantTest, MasksAndStatusFollowTheStoredKey) {
    struct Case {
        std::optional<QString> key;
        std::optional<QString> masked;
    };
    const Case masks[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral("sk-ant-abc"), QStringLiteral("saved")},                          // 10
        {QStringLiteral("sk-ant-abcd"), QStringLiteral("sk-ant-\u2026abcd")},             // 11
        {kKey, QStringLiteral("sk-ant-\u2026mnop")},
    };
    for (const Case& c : masks) EXPECT_EQ(assistant(c.key).maskedKey(), c.masked) << c.key.value_or("none").toStdString();

    struct StatusCase {
        bool key;
        bool withSettings;
        bool enabled;
        AIAssistant::Status status;
    };
    const StatusCase statuses[] = {
        {false, true, false, AIAssistant::Status::noKey},
        {false, false, true, AIAssistant::Status::noKey},
        {true, false, false, AIAssistant::Status::ready},
        {true, true, false, AIAssistant::Status::switchedOff},
        {true, true, true, AIAssistant::Status::ready},
    };
    for (const StatusCase& c : statuses) {
        settings->setAiEnabled(c.enabled);
        EXPECT_EQ(assistant(c.key ? std::optional(kKey) : std::nullopt).status(c.withSettings ? settings : nullptr), c.status);
    }
}

TEST_F(AIAssistantTest, TheConnectionTestChoosesItsModelAndLogsNothing) {
    struct Case {
        bool withSettings;
        QString model;
        QString expected;
    };
    const Case cases[] = {
        {false, QStringLiteral("claude-opus-5"), QStringLiteral("claude-sonnet-5")},
        {true, QString(), QStringLiteral("claude-sonnet-5")},
        {true, QStringLiteral("claude-opus-5"), QStringLiteral("claude-opus-5")},
    };
    for (const Case& c : cases) {
        settings->setAiModel(c.model);
        fake.sent.clear();
        Caught<QString> caught;
        EXPECT_NE(assistant().testConnection(c.withSettings ? settings : nullptr, nullptr, into(caught)), nullptr);
        wait(caught);
        EXPECT_EQ(caught.outcome.value, c.expected);
        ASSERT_EQ(fake.sent.size(), 1u);
        EXPECT_EQ(fake.sent[0].model, c.expected);
        EXPECT_EQ(fake.sent[0].key, kKey);
        EXPECT_EQ(fake.sent[0].prompt, QStringLiteral("Reply with the single word OK."));
        EXPECT_EQ(fake.sent[0].maxTokens, 2000);
        EXPECT_EQ(fake.sent[0].system, AIAssistant::systemText());
    }
    fake.answer = QStringLiteral("OK");
    Caught<QString> notJson;
    assistant().testConnection(settings, nullptr, into(notJson));
    wait(notJson);
    EXPECT_EQ(notJson.outcome.error, AIError(K::badReply));
    EXPECT_TRUE(log().empty());
}

TEST_F(AIAssistantTest, NoKeyComesBeforeSwitchedOffAndNothingIsSent) {
    struct Case {
        bool key;
        bool enabled;
        AIError expected;
    };
    const Case cases[] = {
        {false, false, AIError(K::noKey)},
        {false, true, AIError(K::noKey)},
        {true, false, AIError(K::switchedOff)},
    };
    for (const Case& c : cases) {
        settings->setAiEnabled(c.enabled);
        AIAssistant& a = assistant(c.key ? std::optional(kKey) : std::nullopt);
        Caught<QString> test;
        EXPECT_EQ(a.testConnection(settings, nullptr, into(test)), nullptr);
        EXPECT_TRUE(test.called);
        EXPECT_EQ(test.outcome.error, c.expected);
        Caught<TrendExplanation> trend;
        AIFigures::Trend empty = smallTrend();
        empty.isEmpty = true;   // the client is chosen before the figures are looked at
        EXPECT_EQ(a.explainTrend(empty, settings, admin, nullptr, into(trend)), nullptr);
        EXPECT_EQ(trend.outcome.error, c.expected);
    }
    EXPECT_TRUE(fake.sent.empty());
}

TEST_F(AIAssistantTest, ExplainsATrendAndLogsTheQuestion) {
    struct Case {
        std::optional<QString> category;
        QString details;
    };
    const Case cases[] = {
        {std::nullopt, QStringLiteral("Model: claude-opus-5")},
        {QStringLiteral("Drinks"), QStringLiteral("Category: Drinks \u00b7 Model: claude-opus-5")},
    };
    settings->setAiModel(QStringLiteral("claude-opus-5"));
    fake.answer = QStringLiteral(R"({"summary":"  Sales rose.\n","points":["  Drinks up 20%. ","Fewer returns.  "]})");
    for (const Case& c : cases) {
        const size_t logged = log().size();
        Caught<TrendExplanation> caught;
        const QDateTime before = QDateTime::currentDateTime();
        assistant().explainTrend(smallTrend(c.category), settings, manager, nullptr, into(caught));
        wait(caught);
        ASSERT_TRUE(caught.outcome.value) << caught.outcome.error->message().toStdString();
        const TrendExplanation& e = *caught.outcome.value;
        EXPECT_EQ(e.summary, QStringLiteral("Sales rose."));
        EXPECT_EQ(e.points, QStringList({QStringLiteral("Drinks up 20%."), QStringLiteral("Fewer returns.")}));
        EXPECT_EQ(e.model, QStringLiteral("claude-opus-5"));
        EXPECT_GE(e.askedAt, before);
        EXPECT_EQ(fake.sent.back().maxTokens, 8000);
        EXPECT_EQ(fake.sent.back().schema, AIAssistant::trendSchema());
        ASSERT_EQ(log().size(), logged + 1);
        EXPECT_EQ(log().back()->summary(), QStringLiteral("Asked the AI to explain sales for 1 Mar 2025 \u2013 7 Mar 2025"));
        EXPECT_EQ(log().back()->details(), c.details);
        EXPECT_EQ(log().back()->userName(), QStringLiteral("Kofi Mensah"));
        EXPECT_FALSE(store->hasChanges());
    }
}

TEST_F(AIAssistantTest, DecodesTrendAnswersStrictlyAboutTheSummaryOnly) {
    struct Case {
        const char* answer;
        std::optional<QStringList> points;   // none: refused
    };
    const Case cases[] = {
        {R"({"summary":"S","points":["a","b"]})", QStringList{QStringLiteral("a"), QStringLiteral("b")}},
        {R"({"summary":"S","points":["", 3]})", QStringList{}},
        {R"({"summary":"S","points":[" ","x"]})", QStringList{QStringLiteral("x")}},
        {R"({"summary":"S"})", QStringList{}},
        {R"({"summary":"S","points":"a"})", QStringList{}},
        {R"({"summary":" \n ","points":["a"]})", std::nullopt},
        {R"({"summary":7})", std::nullopt},
        {R"(["summary"])", std::nullopt},
        {"Sales rose.", std::nullopt},
    };
    for (const Case& c : cases) {
        try {
            const TrendExplanation e = AIAssistant::decodeTrend(QString::fromUtf8(c.answer), QStringLiteral("m"), {});
            ASSERT_TRUE(c.points) << c.answer;
            EXPECT_EQ(e.points, *c.points) << c.answer;
        } catch (const AIError& e) {
            EXPECT_FALSE(c.points) << c.answer;
            EXPECT_EQ(e, AIError(K::badReply));
        }
    }
    fake.answer = QStringLiteral(R"({"summary":"  "})");
    Caught<TrendExplanation> caught;
    assistant().explainTrend(smallTrend(), settings, admin, nullptr, into(caught));
    wait(caught);
    EXPECT_EQ(caught.outcome.error, AIError(K::badReply));
    EXPECT_TRUE(log().empty());
}

TEST_F(AIAssistantTest, RefusesClerksAndEmptyTrendsBeforeSending) {
    Caught<TrendExplanation> byClerk, byNobody, empty;
    AIAssistant& a = assistant();
    a.explainTrend(smallTrend(), settings, clerk, nullptr, into(byClerk));
    a.explainTrend(smallTrend(), settings, nullptr, nullptr, into(byNobody));
    const AIError refusal = AIError::other(QStringLiteral("Only an admin or a manager can use the AI assistant."));
    EXPECT_EQ(byClerk.outcome.error, refusal);
    EXPECT_EQ(byNobody.outcome.error, refusal);
    AIFigures::Trend nothing = smallTrend();
    nothing.isEmpty = true;
    a.explainTrend(nothing, settings, admin, nullptr, into(empty));
    EXPECT_EQ(empty.outcome.error,
              AIError::nothingToAsk(QStringLiteral(
                  "There are no sales in this period or the one before it, so there is no trend to explain.")));
    EXPECT_TRUE(fake.sent.empty());
    EXPECT_TRUE(log().empty());
}

TEST_F(AIAssistantTest, AnAbortedQuestionAndOneWhoseAskerIsGoneHandNothingBack) {
    AIAssistant& a = assistant();
    fake.answer = QStringLiteral(R"({"summary":"S","points":[]})");
    Caught<TrendExplanation> aborted;
    AIReply* reply = a.explainTrend(smallTrend(), settings, admin, nullptr, into(aborted));
    ASSERT_NE(reply, nullptr);
    reply->abort();
    vltest::waitUntil([] { return false; }, 50);
    EXPECT_FALSE(aborted.called);
    EXPECT_TRUE(log().empty());

    Caught<TrendExplanation> orphaned;
    auto asker = std::make_unique<QObject>();
    a.explainTrend(smallTrend(), settings, admin, asker.get(), into(orphaned));
    asker.reset();
    vltest::waitUntil([] { return false; }, 50);
    EXPECT_FALSE(orphaned.called);
}

// The bytes that leave for the service, through the real client to a loopback server.
TEST_F(AIAssistantTest, SendsExactlyTheseBytes) {
    QNetworkAccessManager session;
    session.setProxy(QNetworkProxy::NoProxy);
    vltest::LoopbackServer server;
    auto a = std::make_unique<AIAssistant>(
        *store, std::make_unique<MemoryKeyStore>(kKey), [&](const QString& key, const QString& model) {
            return std::make_unique<ClaudeClient>(key, model, &session, 10, server.url());
        });
    const QByteArray system =
        "\"system\":\"You are the assistant inside Velmora Inventory Manager, a stock-keeping app used by small shops "
        "and businesses in Ghana. Amounts are in Ghana cedis (GHS). You are given figures from the shop's own records. "
        "Use only those figures. When they don't show why something happened, say so plainly; when you suggest an "
        "outside cause (a holiday, payday, the school term, the weather, a festive season), say it is a possibility, "
        "not a fact. Write in plain, friendly English for a busy shop owner: short sentences, no jargon, no markdown, "
        "no headings.\"}";

    settings->setAiModel(QStringLiteral("claude-haiku-4-5"));
    Caught<QString> test;
    a->testConnection(settings, nullptr, into(test));
    wait(test);
    const QByteArray testBody =
        R"({"max_tokens":2000,"messages":[{"content":"Reply with the single word OK.","role":"user"}],)"
        R"("model":"claude-haiku-4-5","output_config":{"format":{"schema":{"additionalProperties":false,)"
        R"("properties":{"reply":{"type":"string"}},"required":["reply"],"type":"object"},"type":"json_schema"}},)";
    EXPECT_EQ(server.lastBody().toStdString(), (testBody + system).toStdString());

    settings->setAiModel(QStringLiteral("claude-sonnet-5"));
    server.setAnswer(vltest::HttpAnswer{200, vltest::messageBody(R"({"summary":"S","points":[]})")});
    Caught<TrendExplanation> trend;
    a->explainTrend(smallTrend(QStringLiteral("Drinks")), settings, admin, nullptr, into(trend));
    wait(trend);
    ASSERT_TRUE(trend.outcome.value);
    const QString today = AIFigures::rangeText(QDateTime::currentDateTime(), QDateTime::currentDateTime());
    const QByteArray trendBody =
        R"({"max_tokens":8000,"messages":[{"content":"Today is )" + today.toUtf8() +
        R"(.\nExplain the sales trend for 1 Mar 2025 – 7 Mar 2025 in the category \"Drinks\", compared with )"
        R"(the previous period of the same length (22 Feb 2025 – 28 Feb 2025).\nSay what went up or down, which )"
        R"(products, categories or days drove it, and anything that stands out (returns, a single big day, margins). )"
        R"(Give the figures you rely on.\n\nT\nA | B\n1 | 2\n","role":"user"}],"model":"claude-sonnet-5",)"
        R"("output_config":{"effort":"medium","format":{"schema":{"additionalProperties":false,"properties":{)"
        R"("points":{"description":"Three to six short points, each naming the figures it relies on.",)"
        R"("items":{"type":"string"},"type":"array"},"summary":{"description":"Two to four sentences: what moved )"
        R"(and the most likely reasons.","type":"string"}},"required":["summary","points"],"type":"object"},)"
        R"("type":"json_schema"}},)";
    EXPECT_EQ(server.lastBody().toStdString(), (trendBody + system).toStdString());
}

TEST_F(AIAssistantTest, AServiceEchoingTheKeyShowsItMaskedAndTheLogNeverHoldsIt) {
    QNetworkAccessManager session;
    session.setProxy(QNetworkProxy::NoProxy);
    vltest::LoopbackServer server(vltest::HttpAnswer{
        400, R"({"type":"error","error":{"type":"invalid_request_error","message":"x-api-key )" + kKey.toUtf8() + R"( is not valid"}})"});
    AIAssistant a(*store, std::make_unique<MemoryKeyStore>(), [&](const QString& key, const QString& model) {
        return std::make_unique<ClaudeClient>(key, model, &session, 10, server.url());
    });
    a.saveKey(kKey, admin);
    Caught<TrendExplanation> asked;
    a.explainTrend(smallTrend(), settings, admin, nullptr, into(asked));
    wait(asked);
    ASSERT_TRUE(asked.outcome.error);
    EXPECT_EQ(asked.outcome.error->message(),
              QStringLiteral("The AI service returned an error (400: x-api-key ") + *a.maskedKey() + QStringLiteral(" is not valid)."));
    Caught<QString> tested;
    a.testConnection(settings, nullptr, into(tested));
    wait(tested);
    ASSERT_TRUE(tested.outcome.error);
    EXPECT_FALSE(tested.outcome.error->message().contains(kKey));
    ASSERT_FALSE(log().empty());
    for (const ActivityEntry* e : log())
        EXPECT_FALSE(e->summary().contains(kKey) || e->details().contains(kKey) || e->userName().contains(kKey))
            << e->summary().toStdString();
}
