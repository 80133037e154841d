#pragma once
// The AI assistant: the key's care (status, masked form, save, remove) and the three questions the
// program asks the outside AI service (the connection test, a sales trend's explanation, a second
// opinion on reorder quantities).
//
// Everything here runs on the main thread. A question is checked, its figures and prompt are made and
// its client chosen at once; only the exchange with the service waits, in the event loop, and when it
// ends the answer is decoded, the question logged and saved, and the outcome handed to the asker's
// handler. An asker that is gone by then (a closed screen) gets nothing; a reply that is aborted ends
// the question there: nothing decoded, logged or handed back.
#include "platform/KeyStore.h"
#include "services/AIError.h"
#include "services/AIFigures.h"
#include "services/ClaudeClient.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace vl {

class AppSettings;
class Store;
class User;

// The outcome of one question: a value or the error, never both.
template <class T>
struct AIOutcome {
    std::optional<T> value;
    std::optional<AIError> error;
    bool ok() const { return value.has_value(); }
};

// The AI's explanation of a trend.
struct TrendExplanation {
    QString summary;        // trimmed, never empty
    QStringList points;     // trimmed, none empty, in the AI's order
    QString model;
    QDateTime askedAt;      // when the answer was decoded
    friend bool operator==(const TrendExplanation&, const TrendExplanation&) = default;
};

// The AI's advice on one reorder line.
struct ReorderAdvice {
    QUuid variantID;
    double quantity = 0;        // units, a whole number of packs; 0 means do not order
    QString reason;             // trimmed; "No reason given." when the AI gave none
    double appSuggestion = 0;   // the app's own quantity that was sent
    AIFigureTable figures;      // what was sent for the line
    QString model;
    friend bool operator==(const ReorderAdvice&, const ReorderAdvice&) = default;
};

class AIAssistant : public QObject {
    Q_OBJECT
public:
    enum class Status : uint8_t { ready, noKey, switchedOff };
    using ClientFactory = std::function<std::unique_ptr<AIClient>(const QString& key, const QString& model)>;
    template <class T>
    using Handler = std::function<void(const AIOutcome<T>&)>;

    // Without a factory, clients are ClaudeClients on the shared session with the 120-second time-out.
    AIAssistant(Store& context, std::unique_ptr<AIKeyStore> keyStore, ClientFactory makeClient = {},
                QObject* parent = nullptr);
    ~AIAssistant() override;

    Store& context() const { return context_; }
    AIKeyStore& keyStore() const { return *keyStore_; }

    // Whether a question can go out: no key first, then a switched-off assistant; with no settings record,
    // a key is enough.
    Status status(const AppSettings* settings) const;
    // Whether a key is saved, as last read from, saved to or removed from the key store.
    bool hasKey() const;
    // Whether hasKey() answers without asking the key store (it has been asked, and no ask is under way).
    bool knowsWhetherKeyIsSaved() const { return knownHasKey_.has_value() && !readingKey_; }
    // The key as the settings screen shows it: "saved" below 11 characters, else its first 7, "…" and
    // its last 4; none without a key.
    std::optional<QString> maskedKey() const;
    // Checks the pasted text's form, stores it and logs that it was saved; throws AIError. Only a user who
    // may change settings may do it.
    void saveKey(const QString& pasted, const User* by);
    // Removes the key and logs it, whether or not one was stored; throws AIError only for a user who may
    // not change settings.
    void removeKey(const User* by);

    static const QString& systemText();
    static const QJsonObject& replySchema();
    static const QJsonObject& trendSchema();

    // The questions. Each hands its outcome to `done` once, unless `receiver` (when given) is gone by
    // then or the returned reply is aborted. An error found before anything is sent (no key, switched off,
    // nothing to ask, a role without the assistant) is handed over at once and no reply is returned.
    AIReply* testConnection(const AppSettings* settings, QObject* receiver, Handler<QString> done);
    AIReply* explainTrend(const AIFigures::Trend& trend, const AppSettings* settings, const User* by,
                          QObject* receiver, Handler<TrendExplanation> done);

    struct ReorderAnswer {
        QHash<QUuid, ReorderAdvice> advice;   // by variant; never empty
        int linesNotAsked = 0;                // the rows beyond the first 25, not sent
    };
    static constexpr int kMostReorderLines = 25;
    static const QJsonObject& reorderSchema();
    // Asks about the first 25 rows (in their order), with thirteen months of each line's sales.
    AIReply* reorderAdvice(const std::vector<ReorderService::Row>& rows, int daysOfCover, const AppSettings* settings,
                           const User* by, const QDateTime& now, QObject* receiver, Handler<ReorderAnswer> done);
    static QString reorderPrompt(const std::vector<AIFigures::ReorderItem>& items, const QDateTime& today);
    // The advice of an answer for the items sent, rounded up to whole packs; throws AIError::badReply
    // when nothing in it names a sent SKU.
    static QHash<QUuid, ReorderAdvice> parseReorder(const QString& answer,
                                                     const std::vector<AIFigures::ReorderItem>& items,
                                                     const QString& model);

    static QString trendPrompt(const AIFigures::Trend& trend, const QDateTime& today);
    // The explanation in an answer text; throws AIError::badReply without a usable summary.
    static TrendExplanation decodeTrend(const QString& answer, const QString& model, const QDateTime& askedAt);

    static constexpr double kTimeoutSeconds = 120;

signals:
    // The stored key was saved or removed here.
    void keyChanged();

private:
    struct Chosen {
        std::unique_ptr<AIClient> client;
        QString model;
    };
    // Throws AIError::noKey or ::switchedOff.
    Chosen client(const AppSettings* settings) const;
    // Throws AIError::other for a user without the assistant.
    static void checkMayAsk(const User* by);
    // Sends and calls `onEnd` with the ended reply, unless it is aborted.
    AIReply* send(AIClient& client, const QString& prompt, const QJsonObject& schema, int maxTokens,
                  std::function<void(AIReply&)> onEnd);
    void log(const QString& summary, const QString& details, const User* by);

    Store& context_;
    std::unique_ptr<AIKeyStore> keyStore_;
    mutable std::optional<bool> knownHasKey_;
    mutable bool readingKey_ = false;
    ClientFactory makeClient_;
};

} // namespace vl
