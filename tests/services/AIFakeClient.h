#pragma once
// An AI client of the tests: it records what it was asked and answers in the next event-loop turn with
// a scripted text or error, or never (a question still on its way).
#include "services/AIAssistant.h"

#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

namespace vltest {

class FakeAI {
public:
    struct Sent {
        QString key, model, system, prompt;
        QJsonObject schema;
        int maxTokens = 0;
    };

    std::vector<Sent> sent;
    std::optional<QString> answer = QStringLiteral("{\"reply\":\"OK\"}");
    std::optional<vl::AIError> error;
    bool stall = false;
    // The replies of questions asked while stalled, for a test to end when it likes.
    std::vector<QPointer<vl::AIReply>> held;

    vl::AIAssistant::ClientFactory factory() {
        return [this](const QString& key, const QString& model) -> std::unique_ptr<vl::AIClient> {
            return std::make_unique<Client>(*this, key, model);
        };
    }

private:
    class Client : public vl::AIClient {
    public:
        Client(FakeAI& fake, QString key, QString model) : fake_(fake), key_(std::move(key)), model_(std::move(model)) {}
        vl::AIReply* send(const QString& system, const QString& prompt, const QJsonObject& schema, int maxTokens,
                          QObject* parent) override {
            fake_.sent.push_back({key_, model_, system, prompt, schema, maxTokens});
            auto* reply = new vl::AIReply(parent);
            if (fake_.stall) fake_.held.emplace_back(reply);
            else {
                const std::optional<QString> answer = fake_.answer;
                const std::optional<vl::AIError> error = fake_.error;
                QTimer::singleShot(0, reply, [reply, answer, error] {
                    if (error) reply->fail(*error);
                    else reply->succeed(answer.value_or(QString()));
                });
            }
            return reply;
        }

    private:
        FakeAI& fake_;
        QString key_, model_;
    };
};

} // namespace vltest
