#pragma once
// The only part of the program that talks to the network: one request to Anthropic's messages API,
// answered with the answer's text or an AIError.
//
// The exchange runs in the event loop (Qt does the socket work off the main thread), so the screens
// keep responding; a reply object tells when it is over. The key travels only in its header; no
// redirect is followed, since a redirect would carry that header to another host, and TLS is verified.
#include "services/AIError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace vl {

// One request on its way. It ends once, on the main thread: finished() is emitted after text() or
// error() is set. An aborted reply never finishes. The body is taken in as it arrives, a bounded
// stretch at a time, and a body beyond kMostReplyBytes (by its announced length or by what came) ends
// the reply at once as unreadable, so an endless or huge reply neither fills the memory nor holds up
// the window.
class AIReply : public QObject {
    Q_OBJECT
public:
    explicit AIReply(QObject* parent = nullptr);

    bool isFinished() const { return finished_; }
    bool isAborted() const { return aborted_; }
    // The most bytes of the reply's body held at once while it came in.
    qint64 mostBytesHeld() const { return mostBytesHeld_; }
    const std::optional<QString>& text() const { return text_; }
    const std::optional<AIError>& error() const { return error_; }

    // Stops the exchange; nothing is handed back afterwards, and the reply deletes itself in the event
    // loop. Does nothing once the reply has ended.
    void abort();

    // For the clients: the reply's end. Only the first call after neither an abort nor an earlier end counts.
    void succeed(QString text);
    void fail(AIError error);

signals:
    void finished();

protected:
    // The transport's part of an abort.
    virtual void abortTransfer() {}
    void noteBytesHeld(qint64 bytes) { mostBytesHeld_ = std::max(mostBytesHeld_, bytes); }

private:
    qint64 mostBytesHeld_ = 0;
    bool finished_ = false;
    bool aborted_ = false;
    std::optional<QString> text_;
    std::optional<AIError> error_;
};

// What the assistant depends on, so tests can stand in for the service.
class AIClient {
public:
    virtual ~AIClient() = default;
    // Starts one request; the reply belongs to `parent`, or to the caller when parent is null.
    virtual AIReply* send(const QString& system, const QString& prompt, const QJsonObject& schema, int maxTokens,
                          QObject* parent) = 0;
};

struct AIModel {
    QString id;
    QString title;
};

class ClaudeClient : public AIClient {
public:
    // `session` carries the request (the shared one in the program); `timeout` is in seconds.
    // The endpoint and the TLS settings stay the build's own except for tests, which make their client
    // with a loopback endpoint (and their own certificate authority) and hand it in through the
    // assistant's client factory.
    ClaudeClient(QString apiKey, QString model, QNetworkAccessManager* session, double timeout,
                 QUrl endpoint = ClaudeClient::endpoint(), std::optional<QSslConfiguration> tls = std::nullopt);

    const QString& model() const { return model_; }
    double timeout() const { return timeout_; }

    // The vendor's messages endpoint, its web console and the prefix of its API keys.
    static const QUrl& endpoint();
    static QString consoleAddress();
    static QString keyPrefix();
    // The models a user may choose, recommended first.
    static const std::vector<AIModel>& models();
    static QString defaultModel() { return QStringLiteral("claude-sonnet-5"); }
    // The most bytes of a reply's body read: far above any real answer (the largest answer limit the
    // assistant asks for is some 50 KB of text), so only a broken or hostile service meets it, and
    // its reply is dropped as unreadable as soon as it passes it.
    static constexpr qint64 kMostReplyBytes = 4 * 1024 * 1024;
    // The most characters of the service's own message repeated in an error sentence.
    static constexpr qsizetype kMostMessageChars = 500;
    // A key as the screens show it: "saved" below 11 characters, else its first 7, "…" and its last 4
    // (characters as the user sees them).
    static QString maskedKey(const QString& key);
    // The program's one network session, made on first use on the main thread.
    static QNetworkAccessManager* sharedSession();

    // The request and its body: keys sorted at every level, no white space, so equal inputs give equal bytes.
    QNetworkRequest makeRequest() const;
    QByteArray makeBody(const QString& system, const QString& prompt, const QJsonObject& schema, int maxTokens) const;

    // The answer text of a 200 reply's body; throws AIError.
    static QString answerText(const QByteArray& body);
    // The error of a reply whose status is not 200. Wherever the service's message repeats `key`, the
    // sentence shows its masked form instead.
    static AIError map(int status, const QByteArray& body, const QString& model, const QString& key = {});
    // The error of a transfer that failed before a status came back; `ranOutOfTime` says our own timer
    // stopped it, which Qt reports like any cancelled transfer. `key` is masked as above.
    static AIError map(QNetworkReply::NetworkError code, const QString& description, bool ranOutOfTime,
                       const QString& key = {});

    AIReply* send(const QString& system, const QString& prompt, const QJsonObject& schema, int maxTokens,
                  QObject* parent) override;

private:
    QString apiKey_;
    QString model_;
    QNetworkAccessManager* session_;
    double timeout_;
    QUrl endpoint_;
    std::optional<QSslConfiguration> tls_;
};

} // namespace vl
