#pragma once
// A small HTTP server on 127.0.0.1 for the AI client's tests: it records every request's bytes and
// answers with the reply it was given, or with nothing at all (a stalled service). With a certificate
// and key it speaks TLS.
#include <QByteArray>
#include <QEventLoop>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <optional>

namespace vltest {

struct HttpAnswer {
    HttpAnswer(int status, QByteArray body, QList<std::pair<QByteArray, QByteArray>> headers = {})
        : status(status), body(std::move(body)), headers(std::move(headers)) {}
    int status;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
};

// The body of a 200 reply from the service with one text block.
inline QByteArray messageBody(const QByteArray& text, const QByteArray& stopReason = "end_turn") {
    QByteArray escaped = text;
    escaped.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n");
    return "{\"content\":[{\"type\":\"text\",\"text\":\"" + escaped + "\"}],\"stop_reason\":\"" + stopReason + "\"}";
}

class LoopbackServer : public QTcpServer {
public:
    explicit LoopbackServer(std::optional<HttpAnswer> answer = HttpAnswer{200, messageBody("{}")})
        : answer_(std::move(answer)) {
        listen(QHostAddress::LocalHost, 0);
    }
    // Speaks TLS with this certificate chain and key.
    void useTls(QList<QSslCertificate> chain, QSslKey key) {
        chain_ = std::move(chain);
        key_ = std::move(key);
    }
    // The answer to every later request; none leaves the client waiting.
    void setAnswer(std::optional<HttpAnswer> answer) { answer_ = std::move(answer); }

    QUrl url(const QString& path = QStringLiteral("/v1/messages")) const {
        QUrl u;
        u.setScheme(chain_.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"));
        u.setHost(QStringLiteral("127.0.0.1"));
        u.setPort(serverPort());
        u.setPath(path);
        return u;
    }

    // Every complete request received, as sent: request line, headers and body.
    const QList<QByteArray>& requests() const { return requests_; }
    int connections() const { return connections_; }
    // The body of the last request.
    QByteArray lastBody() const {
        if (requests_.isEmpty()) return {};
        const QByteArray& r = requests_.last();
        return r.mid(r.indexOf("\r\n\r\n") + 4);
    }

protected:
    void incomingConnection(qintptr handle) override {
        ++connections_;
        QTcpSocket* socket;
        if (!chain_.isEmpty()) {
            auto* tls = new QSslSocket(this);
            tls->setSocketDescriptor(handle);
            tls->setLocalCertificateChain(chain_);
            tls->setPrivateKey(key_);
            tls->setPeerVerifyMode(QSslSocket::VerifyNone);
            tls->startServerEncryption();
            socket = tls;
        } else {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(handle);
        }
        auto* buffer = new QByteArray;
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            qsizetype length = 0;
            for (const QByteArray& line : buffer->left(end).split('\n'))
                if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
            if (buffer->size() < end + 4 + length) return;
            requests_ << buffer->left(end + 4 + length);
            buffer->remove(0, end + 4 + length);
            if (!answer_) return;
            QByteArray out = "HTTP/1.1 " + QByteArray::number(answer_->status) + " Status\r\n";
            out += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(answer_->body.size()) + "\r\n";
            for (const auto& [name, value] : answer_->headers) out += name + ": " + value + "\r\n";
            out += "Connection: close\r\n\r\n" + answer_->body;
            socket->write(out);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
            delete buffer;
            socket->deleteLater();
        });
    }

private:
    std::optional<HttpAnswer> answer_;
    QList<QSslCertificate> chain_;
    QSslKey key_;
    QList<QByteArray> requests_;
    int connections_ = 0;
};

// Runs the event loop until `done` holds or `ms` pass.
template <class Pred>
bool waitUntil(Pred done, int ms = 10000) {
    QEventLoop loop;
    QTimer tick;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start(5);
    limit.start(ms);
    if (!done()) loop.exec();
    return done();
}

} // namespace vltest
