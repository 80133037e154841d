#include "services/ClaudeClient.h"

#include "LoopbackServer.h"
#include "ThrowAwayCA.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace vl;
using vltest::HttpAnswer;
using vltest::LoopbackServer;
using K = AIError::Kind;

namespace {

const QString kKey = QStringLiteral("sk-ant-test-0123456789abcdef");

class ClaudeClientTest : public ::testing::Test {
protected:
    ClaudeClientTest() { session.setProxy(QNetworkProxy::NoProxy); }

    std::unique_ptr<ClaudeClient> client(const QUrl& url, const QString& model = QStringLiteral("claude-sonnet-5"),
                                         double timeout = 10, std::optional<QSslConfiguration> tls = std::nullopt) {
        return std::make_unique<ClaudeClient>(kKey, model, &session, timeout, url, std::move(tls));
    }
    // Sends a small request and waits for its end.
    AIReply* ask(ClaudeClient& c) {
        AIReply* reply = c.send(QStringLiteral("Be brief."), QStringLiteral("Say \"hi\"\nplease"),
                                QJsonObject{{QStringLiteral("type"), QStringLiteral("object")}}, 2000, &parent);
        EXPECT_TRUE(vltest::waitUntil([&] { return reply->isFinished(); }));
        return reply;
    }

    QNetworkAccessManager session;
    QObject parent;
};

// A service whose 200 reply never ends (or announces a body far beyond any answer): once the request
// is in, it writes its headers and then body bytes as fast as the socket takes them, up to `cap` bytes,
// until the client hangs up.
class FloodingServer : public QTcpServer {
public:
    explicit FloodingServer(std::optional<qint64> announced, qint64 cap = 64LL * 1024 * 1024)
        : announced_(announced), cap_(cap) {
        listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/v1/messages").arg(serverPort())); }
    bool hungUp() const { return hungUp_; }

protected:
    void incomingConnection(qintptr handle) override {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        auto* request = new QByteArray;
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            request->append(socket->readAll());
            const qsizetype end = request->indexOf("\r\n\r\n");
            if (end < 0 || started_) return;
            started_ = true;
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
            if (announced_) head += "Content-Length: " + QByteArray::number(*announced_) + "\r\n";
            socket->write(head + "\r\n{\"content\":[{\"type\":\"text\",\"text\":\"");
            more(socket);
        });
        connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
            if (socket->bytesToWrite() < 4 * kChunk) more(socket);
        });
        connect(socket, &QTcpSocket::disconnected, socket, [this, socket, request] {
            hungUp_ = true;
            delete request;
            socket->deleteLater();
        });
    }

private:
    static constexpr qint64 kChunk = 64 * 1024;
    void more(QTcpSocket* socket) {
        static const QByteArray chunk(kChunk, 'a');
        while (written_ < cap_ && socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 8 * kChunk) {
            socket->write(chunk);
            written_ += kChunk;
        }
    }
    std::optional<qint64> announced_;
    qint64 cap_;
    qint64 written_ = 0;
    bool started_ = false;
    bool hungUp_ = false;
};

} // namespace

TEST_F(ClaudeClientTest, SendsTheHeadersInOrderAndASortedCompactBody) {
    struct Case {
        QString model;
        QByteArray outputConfig;
    };
    const Case cases[] = {
        {QStringLiteral("claude-sonnet-5"),
         R"("output_config":{"effort":"medium","format":{"schema":{"type":"object"},"type":"json_schema"}})"},
        {QStringLiteral("claude-opus-5"),
         R"("output_config":{"effort":"medium","format":{"schema":{"type":"object"},"type":"json_schema"}})"},
        {QStringLiteral("claude-haiku-4-5"),
         R"("output_config":{"format":{"schema":{"type":"object"},"type":"json_schema"}})"},
        // The prefix test minds case and looks at the start only.
        {QStringLiteral("Claude-haiku-4-5"),
         R"("output_config":{"effort":"medium","format":{"schema":{"type":"object"},"type":"json_schema"}})"},
    };
    for (const Case& c : cases) {
        LoopbackServer server;
        auto claude = client(server.url(), c.model);
        AIReply* reply = ask(*claude);
        ASSERT_TRUE(reply->text()) << c.model.toStdString();
        ASSERT_EQ(server.requests().size(), 1);
        const QByteArray request = server.requests().first();
        EXPECT_TRUE(request.startsWith("POST /v1/messages HTTP/1.1\r\n")) << request.toStdString();
        const qsizetype type = request.indexOf("content-type: application/json\r\n");
        const qsizetype key = request.indexOf("x-api-key: " + kKey.toUtf8() + "\r\n");
        const qsizetype version = request.indexOf("anthropic-version: 2023-06-01\r\n");
        EXPECT_TRUE(type > 0 && key > type && version > key) << request.toStdString();
        const QByteArray expected = R"({"max_tokens":2000,"messages":[{"content":"Say \"hi\"\nplease","role":"user"}],"model":")" +
                                    c.model.toUtf8() + "\"," + c.outputConfig + R"(,"system":"Be brief."})";
        EXPECT_EQ(server.lastBody(), expected);
        // The key only in its header.
        EXPECT_EQ(request.count(kKey.toUtf8()), 1);
    }
}

TEST(ClaudeClientAnswer, ReadsTheTextBlocksOfA200Reply) {
    struct Case {
        const char* what;
        QByteArray body;
        std::optional<QString> text;
        K error = K::badReply;
    };
    const Case cases[] = {
        {"two halves joined", R"({"content":[{"type":"text","text":"{\"summary\":"},{"type":"text","text":"\"x\"}"}]})",
         QStringLiteral("{\"summary\":\"x\"}")},
        {"white space kept around text", R"({"content":[{"type":"text","text":"  {}\n"}],"stop_reason":"end_turn"})",
         QStringLiteral("  {}\n")},
        {"other blocks and texts skipped",
         R"({"content":[{"type":"thinking","text":"no"},{"type":"text","text":7},"x",{"type":"text","text":"ok"}]})",
         QStringLiteral("ok")},
        {"cut off at max_tokens", R"({"content":[{"type":"text","text":"{\"a\":1}"}],"stop_reason":"max_tokens"})", {}},
        {"refusal", R"({"content":[{"type":"text","text":"no"}],"stop_reason":"refusal"})", {}, K::refused},
        {"white space only", R"({"content":[{"type":"text","text":" \n\t "}]})", {}},
        {"no content", R"({"stop_reason":"end_turn"})", {}},
        {"content not an array", R"({"content":"text"})", {}},
        {"not JSON", "Bad Gateway", {}},
        {"an array at the top", R"([{"type":"text","text":"x"}])", {}},
    };
    for (const Case& c : cases) {
        try {
            const QString text = ClaudeClient::answerText(c.body);
            ASSERT_TRUE(c.text) << c.what;
            EXPECT_EQ(text, *c.text) << c.what;
        } catch (const AIError& e) {
            ASSERT_FALSE(c.text) << c.what << ": " << e.message().toStdString();
            EXPECT_EQ(e.kind(), c.error) << c.what;
        }
    }
}

TEST(ClaudeClientStatus, MapsByTheFirstMatchingRule) {
    const QString model = QStringLiteral("claude-opus-5");
    auto typed = [](const char* type, const char* message = "m") {
        return QByteArray(R"({"type":"error","error":{"type":")") + type + R"(","message":")" + message + R"("}})";
    };
    struct Case {
        int status;
        QByteArray body;
        AIError expected;
    };
    const Case cases[] = {
        {401, typed("billing_error"), AIError(K::keyRefused)},
        {402, typed("authentication_error"), AIError(K::keyRefused)},
        {402, "", AIError(K::noCredit)},
        {404, typed("billing_error"), AIError(K::noCredit)},
        {404, "", AIError::modelUnavailable(model)},
        {403, typed("not_found_error"), AIError(K::keyRefused)},
        {429, typed("not_found_error"), AIError::modelUnavailable(model)},
        {429, typed("rate_limit_error"), AIError(K::rateLimited)},
        {500, "", AIError(K::serviceDown)},
        {529, typed("overloaded_error"), AIError(K::serviceDown)},
        {400, typed("invalid_request_error", "Your CREDIT BALANCE is too low"), AIError(K::noCredit)},
        {400, "not json", AIError::other(QStringLiteral("The AI service returned an error (400)."))},
        {400, typed("invalid_request_error", "Bad Thing"),
         AIError::other(QStringLiteral("The AI service returned an error (400: Bad Thing)."))},
        {201, "{}", AIError::other(QStringLiteral("The AI service returned an error (201)."))},
        {307, "", AIError::other(QStringLiteral("The AI service returned an error (307)."))},
    };
    for (const Case& c : cases) {
        const AIError got = ClaudeClient::map(c.status, c.body, model);
        EXPECT_EQ(got, c.expected) << c.status << " " << c.body.toStdString() << " gave " << got.message().toStdString();
    }
}

TEST(ClaudeClientNetwork, MapsTransportFailures) {
    struct Case {
        QNetworkReply::NetworkError code;
        bool ranOutOfTime;
        AIError expected;
    };
    const Case cases[] = {
        {QNetworkReply::HostNotFoundError, false, AIError(K::offline)},
        {QNetworkReply::ConnectionRefusedError, false, AIError(K::offline)},
        {QNetworkReply::RemoteHostClosedError, false, AIError(K::offline)},
        {QNetworkReply::TemporaryNetworkFailureError, false, AIError(K::offline)},
        {QNetworkReply::TimeoutError, false, AIError(K::timedOut)},
        {QNetworkReply::OperationCanceledError, true, AIError(K::timedOut)},
        {QNetworkReply::OperationCanceledError, false,
         AIError::other(QStringLiteral("The AI service couldn't be reached (Operation canceled)."))},
        {QNetworkReply::SslHandshakeFailedError, false,
         AIError::other(QStringLiteral("The AI service couldn't be reached (Operation canceled)."))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClaudeClient::map(c.code, QStringLiteral("Operation canceled"), c.ranOutOfTime), c.expected) << c.code;
}

TEST_F(ClaudeClientTest, RepliesOverTheWireBecomeTextOrErrors) {
    LoopbackServer server;
    auto claude = client(server.url());

    server.setAnswer(HttpAnswer{200, vltest::messageBody("{\"reply\":\"OK\"}")});
    EXPECT_EQ(ask(*claude)->text(), QStringLiteral("{\"reply\":\"OK\"}"));

    server.setAnswer(HttpAnswer{429, R"({"type":"error","error":{"type":"rate_limit_error","message":"slow"}})"});
    EXPECT_EQ(ask(*claude)->error(), AIError(K::rateLimited));

    server.setAnswer(HttpAnswer{201, vltest::messageBody("{}")});
    EXPECT_EQ(ask(*claude)->error(), AIError::other(QStringLiteral("The AI service returned an error (201).")));

    server.setAnswer(HttpAnswer{200, vltest::messageBody("{\"a\":1}", "max_tokens")});
    EXPECT_EQ(ask(*claude)->error(), AIError(K::badReply));
}

TEST_F(ClaudeClientTest, ARefusedPortIsOffline) {
    QUrl url;
    {
        LoopbackServer closed;
        url = closed.url();
    }
    EXPECT_EQ(ask(*client(url))->error(), AIError(K::offline));
}

TEST_F(ClaudeClientTest, AStalledServiceTimesOutByTheClientsOwnTimer) {
    LoopbackServer server(std::nullopt);
    auto claude = client(server.url(), QStringLiteral("claude-sonnet-5"), 0.3);
    EXPECT_EQ(ask(*claude)->error(), AIError(K::timedOut));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ClaudeClientTest, AnAbortedReplyNeverFinishes) {
    LoopbackServer server(std::nullopt);
    auto claude = client(server.url());
    AIReply* reply = claude->send(QStringLiteral("s"), QStringLiteral("p"), {}, 10, &parent);
    bool finished = false;
    QObject::connect(reply, &AIReply::finished, [&] { finished = true; });
    ASSERT_TRUE(vltest::waitUntil([&] { return server.requests().size() == 1; }));
    const QPointer<AIReply> kept(reply);
    reply->abort();
    EXPECT_FALSE(reply->isFinished());
    EXPECT_TRUE(reply->isAborted());
    vltest::waitUntil([] { return false; }, 300);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(kept.isNull());
}

TEST_F(ClaudeClientTest, ARedirectIsNotFollowedAndTheKeyStaysHome) {
    LoopbackServer elsewhere;
    LoopbackServer service(HttpAnswer{307, "", {{"Location", elsewhere.url().toEncoded()}}});
    AIReply* reply = ask(*client(service.url()));
    EXPECT_EQ(reply->error(), AIError::other(QStringLiteral("The AI service returned an error (307).")));
    vltest::waitUntil([] { return false; }, 200);
    EXPECT_EQ(elsewhere.connections(), 0);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(ClaudeClientTest, TlsIsVerifiedAgainstTheTrustedAuthoritiesOnly) {
    const vltest::ThrowAwayCA ca = vltest::ThrowAwayCA::make();
    ASSERT_FALSE(ca.authority.isNull());
    ASSERT_FALSE(ca.serverKey.isNull());
    LoopbackServer server(HttpAnswer{200, vltest::messageBody("{\"reply\":\"OK\"}")});
    server.useTls({ca.server, ca.authority}, ca.serverKey);

    // The system's authorities do not know this one: the handshake fails and nothing is sent.
    const AIReply* refused = ask(*client(server.url()));
    ASSERT_TRUE(refused->error());
    EXPECT_EQ(refused->error()->kind(), K::other);
    EXPECT_TRUE(refused->error()->message().startsWith(QStringLiteral("The AI service couldn't be reached (")))
        << refused->error()->message().toStdString();
    EXPECT_TRUE(server.requests().isEmpty());

    // Qt keeps a failed host's connection state per session; the program's one session never meets both.
    session.clearConnectionCache();
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.setCaCertificates({ca.authority});
    const AIReply* trusted = ask(*client(server.url(), QStringLiteral("claude-sonnet-5"), 10, trusting));
    EXPECT_EQ(trusted->text(), QStringLiteral("{\"reply\":\"OK\"}"))
        << (trusted->error() ? trusted->error()->message().toStdString() : "");
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(ClaudeClientModels, OfferTheThreeModelsRecommendedFirst) {
    const auto& models = ClaudeClient::models();
    ASSERT_EQ(models.size(), 3u);
    EXPECT_EQ(models[0].id, QStringLiteral("claude-sonnet-5"));
    EXPECT_EQ(models[0].title, QStringLiteral("Claude Sonnet 5 (recommended)"));
    EXPECT_EQ(models[1].id, QStringLiteral("claude-opus-5"));
    EXPECT_EQ(models[1].title, QStringLiteral("Claude Opus 5 (most thorough, costs more)"));
    EXPECT_EQ(models[2].id, QStringLiteral("claude-haiku-4-5"));
    EXPECT_EQ(models[2].title, QStringLiteral("Claude Haiku 4.5 (fastest, cheapest)"));
    EXPECT_EQ(ClaudeClient::endpoint().scheme(), QStringLiteral("https"));
    EXPECT_EQ(ClaudeClient::endpoint().path(), QStringLiteral("/v1/messages"));
    EXPECT_EQ(ClaudeClient::keyPrefix().size(), 7);
}

TEST_F(ClaudeClientTest, AnEndlessOrOversizedReplyEndsUnreadWithinBoundedMemoryAndTheWindowTurns) {
    struct Case {
        const char* what;
        std::optional<qint64> announced;
    };
    const Case cases[] = {
        {"endless, no length", std::nullopt},
        {"announced beyond the limit", 64LL * 1024 * 1024},
        {"announced small, sent endless", 1000},
    };
    for (const Case& c : cases) {
        FloodingServer server(c.announced);
        auto claude = client(server.url(), QStringLiteral("claude-sonnet-5"), 60);
        // The event loop's turns while the reply comes in: a 10 ms timer and its longest gap.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, longestGap = 0;
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            ++ticks;
            longestGap = std::max(longestGap, clock.elapsed() - last);
            last = clock.elapsed();
        });
        tick.start(10);
        AIReply* reply = claude->send(QStringLiteral("s"), QStringLiteral("p"), {}, 10, &parent);
        ASSERT_TRUE(vltest::waitUntil([&] { return reply->isFinished(); }, 30000)) << c.what;
        const qint64 took = clock.elapsed();
        tick.stop();
        ASSERT_TRUE(reply->error()) << c.what;
        EXPECT_EQ(*reply->error(), AIError(K::badReply)) << c.what;
        EXPECT_EQ(reply->error()->message(), QStringLiteral("The AI's answer couldn't be read. Try again."));
        // Never much more held than the limit (what the transport hands over in one go beyond it),
        // and the client hung up long before the service would have stopped by itself.
        EXPECT_LE(reply->mostBytesHeld(), 3 * ClaudeClient::kMostReplyBytes) << c.what;
        EXPECT_TRUE(vltest::waitUntil([&] { return server.hungUp(); }, 5000)) << c.what;
        EXPECT_GE(ticks, int(took / 10 / 4)) << c.what << " took " << took << " ms";
        EXPECT_LT(longestGap, 400) << c.what;
    }
}

TEST_F(ClaudeClientTest, TheKeyIsShownMaskedWhereTheServiceRepeatsIt) {
    const QByteArray key = kKey.toUtf8();
    const QString masked = QStringLiteral("sk-ant-\u2026cdef");
    EXPECT_EQ(ClaudeClient::maskedKey(kKey), masked);
    struct Case {
        QByteArray message;
        QString expected;
    };
    const Case cases[] = {
        {"invalid x-api-key: " + key, QStringLiteral("The AI service returned an error (400: invalid x-api-key: ") + masked + ")."},
        {"key " + key + " and again " + key.toUpper(),
         QStringLiteral("The AI service returned an error (400: key ") + masked + " and again " + masked + ")."},
        // A message too long for a sentence is cut, the key masked first.
        {key + QByteArray(2000, 'x'),
         QStringLiteral("The AI service returned an error (400: ") + masked + QString(ClaudeClient::kMostMessageChars - masked.size(), 'x') +
             QStringLiteral("\u2026).")},
    };
    LoopbackServer server;
    auto claude = client(server.url());
    for (const Case& c : cases) {
        const QByteArray body = R"({"type":"error","error":{"type":"invalid_request_error","message":")" + c.message + R"("}})";
        server.setAnswer(HttpAnswer{400, body});
        AIReply* reply = ask(*claude);
        ASSERT_TRUE(reply->error());
        EXPECT_EQ(reply->error()->message(), c.expected);
        EXPECT_FALSE(reply->error()->message().contains(kKey, Qt::CaseInsensitive));
    }
    // A transport failure's own description is masked the same way.
    EXPECT_EQ(ClaudeClient::map(QNetworkReply::ProtocolFailure, QStringLiteral("bad header ") + kKey, false, kKey),
              AIError::other(QStringLiteral("The AI service couldn't be reached (bad header ") + masked + ")."));
}
