#include "services/ClaudeClient.h"

#include "utilities/TextRules.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace vl {

AIReply::AIReply(QObject* parent) : QObject(parent) {}

void AIReply::abort() {
    if (finished_ || aborted_) return;
    aborted_ = true;
    abortTransfer();
    deleteLater();
}

void AIReply::succeed(QString text) {
    if (finished_ || aborted_) return;
    text_ = std::move(text);
    finished_ = true;
    emit finished();
}

void AIReply::fail(AIError error) {
    if (finished_ || aborted_) return;
    error_ = std::move(error);
    finished_ = true;
    emit finished();
}

namespace {

// What Qt is asked to keep of a reply's body before it stops reading the socket (it may hand over a
// little more at once); the body is taken from it as it arrives.
constexpr qint64 kReadBuffer = 64 * 1024;

// One exchange with the service: the network reply, our own timer, the body as it came, and the
// model and key for the error text.
class ClaudeReply : public AIReply {
public:
    ClaudeReply(QNetworkReply* reply, QString model, QString key, double timeout, QObject* parent)
        : AIReply(parent), reply_(reply), model_(std::move(model)), key_(std::move(key)) {
        reply_->setParent(this);
        reply_->setReadBufferSize(kReadBuffer);
        connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
            const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > ClaudeClient::kMostReplyBytes) tooLarge();
        });
        connect(reply_, &QNetworkReply::readyRead, this, &ClaudeReply::takeIn);
        connect(reply_, &QNetworkReply::finished, this, &ClaudeReply::done);
        timer_.setSingleShot(true);
        timer_.setInterval(std::max<qint64>(1, qint64(std::llround(timeout * 1000.0))));
        connect(&timer_, &QTimer::timeout, this, [this] {
            ranOutOfTime_ = true;
            reply_->abort();
        });
        timer_.start();
    }

protected:
    void abortTransfer() override {
        timer_.stop();
        if (reply_) reply_->abort();
    }

private:
    // What arrived, while the body stays within the limit.
    void takeIn() {
        if (tooLarge_ || !reply_ || !reply_->isOpen()) return;
        const qint64 waiting = reply_->bytesAvailable();
        noteBytesHeld(body_.size() + waiting);
        if (body_.size() + waiting > ClaudeClient::kMostReplyBytes) return tooLarge();
        body_ += reply_->read(waiting);
    }

    void tooLarge() {
        if (tooLarge_) return;
        tooLarge_ = true;
        body_ = QByteArray();
        timer_.stop();
        // Ends the transfer; its finished() ends the reply.
        reply_->abort();
    }

    void done() {
        timer_.stop();
        if (isAborted()) return;
        takeIn();
        const QNetworkReply::NetworkError code = reply_->error();
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Transport failures are numbered below 200; HTTP failures above, with their status at hand.
        const bool transportFailed = code != QNetworkReply::NoError && int(code) < 200;
        if (tooLarge_) {
            fail(AIError(AIError::Kind::badReply));
        } else if (ranOutOfTime_ || transportFailed || (code != QNetworkReply::NoError && !status.isValid())) {
            fail(ClaudeClient::map(code, reply_->errorString(), ranOutOfTime_, key_));
        } else if (!status.isValid()) {
            fail(AIError(AIError::Kind::badReply));
        } else if (status.toInt() == 200) {
            try {
                succeed(ClaudeClient::answerText(body_));
            } catch (const AIError& e) {
                fail(e);
            }
        } else {
            fail(ClaudeClient::map(status.toInt(), body_, model_, key_));
        }
        body_ = QByteArray();
        reply_->deleteLater();
    }

    QPointer<QNetworkReply> reply_;
    QString model_;
    QString key_;
    QTimer timer_;
    QByteArray body_;
    bool ranOutOfTime_ = false;
    bool tooLarge_ = false;
};

// The service's own words for a sentence: the key masked wherever they repeat it, and no longer than a
// sentence can carry.
QString ownWords(QString message, const QString& key) {
    if (!key.isEmpty()) message.replace(key, ClaudeClient::maskedKey(key), Qt::CaseInsensitive);
    if (message.size() > ClaudeClient::kMostMessageChars) {
        qsizetype cut = ClaudeClient::kMostMessageChars;
        if (message.at(cut - 1).isHighSurrogate()) --cut;
        message = message.left(cut) + QStringLiteral("\u2026");
    }
    return message;
}

} // namespace

ClaudeClient::ClaudeClient(QString apiKey, QString model, QNetworkAccessManager* session, double timeout, QUrl endpoint,
                           std::optional<QSslConfiguration> tls)
    : apiKey_(std::move(apiKey)), model_(std::move(model)), session_(session), timeout_(timeout),
      endpoint_(std::move(endpoint)), tls_(std::move(tls)) {}

const QUrl& ClaudeClient::endpoint() {
    static const QUrl url(QStringLiteral("https://api.anthropic.com/v1/messages"));
    return url;
}

QString ClaudeClient::consoleAddress() { return QStringLiteral("https://console.anthropic.com"); }

QString ClaudeClient::keyPrefix() { return QStringLiteral("sk-ant-"); }

QString ClaudeClient::maskedKey(const QString& key) {
    const QStringList chars = TextRules::graphemes(key);
    if (chars.size() < 11) return QStringLiteral("saved");
    return chars.mid(0, 7).join(QString()) + QStringLiteral("\u2026") + chars.mid(chars.size() - 4).join(QString());
}

const std::vector<AIModel>& ClaudeClient::models() {
    static const std::vector<AIModel> list{
        {QStringLiteral("claude-sonnet-5"), QStringLiteral("Claude Sonnet 5 (recommended)")},
        {QStringLiteral("claude-opus-5"), QStringLiteral("Claude Opus 5 (most thorough, costs more)")},
        {QStringLiteral("claude-haiku-4-5"), QStringLiteral("Claude Haiku 4.5 (fastest, cheapest)")},
    };
    return list;
}

QNetworkAccessManager* ClaudeClient::sharedSession() {
    static QPointer<QNetworkAccessManager> session;
    if (!session) session = new QNetworkAccessManager(QCoreApplication::instance());
    return session;
}

QNetworkRequest ClaudeClient::makeRequest() const {
    QNetworkRequest request(endpoint_);
    // A redirect would take the key's header to wherever it points: the 3xx itself is the answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (tls_) request.setSslConfiguration(*tls_);
    request.setRawHeader("content-type", "application/json");
    request.setRawHeader("x-api-key", apiKey_.toUtf8());
    request.setRawHeader("anthropic-version", "2023-06-01");
    return request;
}

QByteArray ClaudeClient::makeBody(const QString& system, const QString& prompt, const QJsonObject& schema,
                                  int maxTokens) const {
    QJsonObject format{{QStringLiteral("type"), QStringLiteral("json_schema")}, {QStringLiteral("schema"), schema}};
    QJsonObject output{{QStringLiteral("format"), format}};
    if (!model_.startsWith(QStringLiteral("claude-haiku"))) output.insert(QStringLiteral("effort"), QStringLiteral("medium"));
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), prompt}};
    const QJsonObject body{
        {QStringLiteral("model"), model_},
        {QStringLiteral("max_tokens"), maxTokens},
        {QStringLiteral("system"), system},
        {QStringLiteral("messages"), QJsonArray{message}},
        {QStringLiteral("output_config"), output},
    };
    // QJsonObject keeps its keys sorted, at every level.
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QString ClaudeClient::answerText(const QByteArray& body) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) throw AIError(AIError::Kind::badReply);
    const QJsonObject top = doc.object();
    const QJsonValue stop = top.value(QStringLiteral("stop_reason"));
    if (stop.isString()) {
        if (stop.toString() == QStringLiteral("refusal")) throw AIError(AIError::Kind::refused);
        // A cut-off answer is never used.
        if (stop.toString() == QStringLiteral("max_tokens")) throw AIError(AIError::Kind::badReply);
    }
    QString text;
    const QJsonValue content = top.value(QStringLiteral("content"));
    for (const QJsonValue& block : content.toArray()) {
        if (!block.isObject()) continue;
        const QJsonObject o = block.toObject();
        if (o.value(QStringLiteral("type")) != QJsonValue(QStringLiteral("text"))) continue;
        const QJsonValue t = o.value(QStringLiteral("text"));
        if (t.isString()) text += t.toString();
    }
    if (text.trimmed().isEmpty()) throw AIError(AIError::Kind::badReply);
    return text;
}

AIError ClaudeClient::map(int status, const QByteArray& body, const QString& model, const QString& key) {
    QString type;
    std::optional<QString> message;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject()) {
        const QJsonValue error = doc.object().value(QStringLiteral("error"));
        if (error.isObject()) {
            const QJsonValue t = error.toObject().value(QStringLiteral("type"));
            if (t.isString()) type = t.toString();
            const QJsonValue m = error.toObject().value(QStringLiteral("message"));
            if (m.isString()) message = m.toString();
        }
    }
    using K = AIError::Kind;
    if (status == 401) return AIError(K::keyRefused);
    if (type == QStringLiteral("authentication_error")) return AIError(K::keyRefused);
    if (status == 402) return AIError(K::noCredit);
    if (type == QStringLiteral("billing_error")) return AIError(K::noCredit);
    if (status == 404) return AIError::modelUnavailable(model);
    if (status == 403) return AIError(K::keyRefused);
    if (type == QStringLiteral("not_found_error")) return AIError::modelUnavailable(model);
    if (status == 429) return AIError(K::rateLimited);
    if (status >= 500) return AIError(K::serviceDown);
    if (message && message->toLower().contains(QStringLiteral("credit balance"))) return AIError(K::noCredit);
    QString sentence = QStringLiteral("The AI service returned an error (") + QString::number(status);
    if (message) sentence += QStringLiteral(": ") + ownWords(*message, key);
    return AIError::other(sentence + QStringLiteral(")."));
}

AIError ClaudeClient::map(QNetworkReply::NetworkError code, const QString& description, bool ranOutOfTime,
                          const QString& key) {
    if (ranOutOfTime || code == QNetworkReply::TimeoutError) return AIError(AIError::Kind::timedOut);
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return AIError(AIError::Kind::offline);
    default:
        return AIError::other(QStringLiteral("The AI service couldn't be reached (") + ownWords(description, key) +
                              QStringLiteral(")."));
    }
}

AIReply* ClaudeClient::send(const QString& system, const QString& prompt, const QJsonObject& schema, int maxTokens,
                            QObject* parent) {
    QNetworkReply* reply = session_->post(makeRequest(), makeBody(system, prompt, schema, maxTokens));
    return new ClaudeReply(reply, model_, apiKey_, timeout_, parent);
}

} // namespace vl
