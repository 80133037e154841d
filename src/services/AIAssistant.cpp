/*
 * Asks an AI service about sales trends and reorder quantities, and manages the API key this
 * needs. A question passes the permission check, gets its client from client() and goes out
 * through send() with a prompt and a JSON schema. When the reply ends, its text is parsed, the
 * question is logged and the outcome reaches the caller's handler through deliver(). An AIError
 * before sending goes to the same handler while the call is still running, and the call returns
 * nullptr. The methods that read or change the key share one remembered answer, knownHasKey_.
 */
#include "services/AIAssistant.h"

#include "models/Models.h"
#include "models/Sales.h"
#include "models/Store.h"
#include "platform/KeyStore.h"
#include "services/ActivityLog.h"
#include "services/Permission.h"
#include "services/Saving.h"
#include "utilities/TextRules.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace vl {

namespace {

QString wrongFormSentence() {
    return QStringLiteral("That doesn't look like an Anthropic API key. Keys start with \"") + ClaudeClient::keyPrefix() +
           QStringLiteral("\" and come from ") + ClaudeClient::consoleAddress() + QStringLiteral(" \u203a API Keys.");
}

// Hands an outcome over unless the asker is gone.
template <class T>
void deliver(const QPointer<QObject>& receiver, bool hadReceiver, const AIAssistant::Handler<T>& done,
             const AIOutcome<T>& outcome) {
    // A null QPointer can't tell a destroyed receiver from one that was never given, so the askers
    // note beforehand whether there was one. Without a receiver the handler runs in any case; with
    // one that has since been destroyed it is dropped, because it may use that object.
    if (hadReceiver && !receiver) return;
    if (done) done(outcome);
}

template <class T>
AIOutcome<T> failed(const AIError& e) {
    AIOutcome<T> o;
    o.error = e;
    return o;
}

} // namespace

AIAssistant::AIAssistant(Store& context, std::unique_ptr<AIKeyStore> keyStore, ClientFactory makeClient,
                         QObject* parent)
    : QObject(parent), context_(context), keyStore_(std::move(keyStore)), makeClient_(std::move(makeClient)) {
    // An empty factory means the real client; one that was passed in makes the client for every
    // question instead.
    if (!makeClient_) {
        makeClient_ = [](const QString& key, const QString& model) -> std::unique_ptr<AIClient> {
            return std::make_unique<ClaudeClient>(key, model, ClaudeClient::sharedSession(), kTimeoutSeconds);
        };
    }
}

AIAssistant::~AIAssistant() = default;

// The remembered answer has three states: unset until the first read, then true or false. A
// missing key is therefore remembered as well, and doesn't cause another read on the next call.
bool AIAssistant::hasKey() const {
    // The keyring answers in an event loop of its own, and screens ask while they are built or
    // shown: so it is asked once, and the answer kept up to date by every later read, save and
    // removal. A question asked from inside that wait gets "no key" rather than a second wait.
    if (!knownHasKey_) {
        if (readingKey_) return false;
        readingKey_ = true;
        const bool has = keyStore_->read().has_value();
        readingKey_ = false;
        knownHasKey_ = has;
    }
    return *knownHasKey_;
}

// A missing key comes before the switch: noKey is the answer even when the settings have the AI
// turned off. Without settings only the key counts.
AIAssistant::Status AIAssistant::status(const AppSettings* settings) const {
    if (!hasKey()) return Status::noKey;
    if (!settings) return Status::ready;
    return settings->aiEnabled() ? Status::ready : Status::switchedOff;
}

// Reads the keyring on each call, which also corrects the remembered answer if the key was added
// or removed outside this object.
std::optional<QString> AIAssistant::maskedKey() const {
    const std::optional<QString> key = keyStore_->read();
    knownHasKey_ = key.has_value();
    if (!key) return std::nullopt;
    return ClaudeClient::maskedKey(*key);
}

// Checks the permission, then that there is text, then its form, and throws before anything is
// stored when one of them fails. The remembered answer, the signal and the log line come after the
// key store's own save, so if that throws, none of them happens.
void AIAssistant::saveKey(const QString& pasted, const User* by) {
    if (!userCan(by, Permission::changeSettings))
        throw AIError::other(QStringLiteral("Only an admin can save the Anthropic API key."));
    const QString key = pasted.trimmed();
    if (key.isEmpty()) throw AIError::other(QStringLiteral("Paste the API key first."));
    // Trimming took off only the outer white space. A space or line break inside the key, as when
    // it was copied from wrapped text, is still there and makes the key invalid.
    const bool hasSpace = std::any_of(key.begin(), key.end(), [](QChar c) { return c.isSpace(); });
    // The length is that of the trimmed key with its prefix: 20 characters are refused, 21 are
    // enough.
    if (!key.startsWith(ClaudeClient::keyPrefix()) || TextRules::characterCount(key) < 21 || hasSpace)
        throw AIError::other(wrongFormSentence());
    keyStore_->save(key);
    // Set before the signal, because a listener may call hasKey() or status() straight away and
    // must see the new answer.
    knownHasKey_ = true;
    emit keyChanged();
    log(QStringLiteral("Saved the Anthropic API key"),
        QStringLiteral("Stored in this computer's system keyring; not in the store or its backups."), by);
}

void AIAssistant::removeKey(const User* by) {
    if (!userCan(by, Permission::changeSettings))
        throw AIError::other(QStringLiteral("Only an admin can remove the Anthropic API key."));
    keyStore_->remove();
    knownHasKey_ = false;
    emit keyChanged();
    log(QStringLiteral("Removed the Anthropic API key"),
        QStringLiteral("The AI assistant is off until a key is entered again."), by);
}

// Goes out with every request, the connection test included, so a change here touches all answers.
// The ban on markdown matters because the decoders only trim the texts they take over and would
// keep any marks in them.
const QString& AIAssistant::systemText() {
    static const QString text = QStringLiteral(
        "You are the assistant inside Velmora Inventory Manager, a stock-keeping app used by small shops and "
        "businesses in Ghana. Amounts are in Ghana cedis (GHS). You are given figures from the shop's own records. "
        "Use only those figures. When they don't show why something happened, say so plainly; when you suggest an "
        "outside cause (a holiday, payday, the school term, the weather, a festive season), say it is a possibility, "
        "not a fact. Write in plain, friendly English for a busy shop owner: short sentences, no jargon, no markdown, "
        "no headings.");
    return text;
}

// The form of the connection test's answer. The field is asked for but not read: testConnection
// only checks that the text parses as JSON.
const QJsonObject& AIAssistant::replySchema() {
    static const QJsonObject schema{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"),
         QJsonObject{{QStringLiteral("reply"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}}}}},
        {QStringLiteral("required"), QJsonArray{QStringLiteral("reply")}},
        {QStringLiteral("additionalProperties"), false},
    };
    return schema;
}

// The field names must match those decodeTrend looks up. The numbers of sentences and points are
// only wishes put to the model; decodeTrend accepts more or fewer.
const QJsonObject& AIAssistant::trendSchema() {
    static const QJsonObject schema{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"),
         QJsonObject{
             {QStringLiteral("summary"),
              QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                          {QStringLiteral("description"),
                           QStringLiteral("Two to four sentences: what moved and the most likely reasons.")}}},
             {QStringLiteral("points"),
              QJsonObject{{QStringLiteral("type"), QStringLiteral("array")},
                          {QStringLiteral("items"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}}},
                          {QStringLiteral("description"),
                           QStringLiteral("Three to six short points, each naming the figures it relies on.")}}},
         }},
        {QStringLiteral("required"), QJsonArray{QStringLiteral("summary"), QStringLiteral("points")}},
        {QStringLiteral("additionalProperties"), false},
    };
    return schema;
}

// Throws an AIError when the assistant can't be used, so the askers can turn this and their own
// refusals into a failed outcome in one catch. The model's name is returned beside the client
// because the askers need it for the outcome or the log.
AIAssistant::Chosen AIAssistant::client(const AppSettings* settings) const {
    switch (status(settings)) {
    case Status::noKey: throw AIError(AIError::Kind::noKey);
    case Status::switchedOff: throw AIError(AIError::Kind::switchedOff);
    case Status::ready: break;
    }
    // status() may have answered from memory, so the key itself is read now. If it has left the
    // keyring in the meantime, the memory is corrected and the question fails as if there had been
    // no key from the start.
    const std::optional<QString> key = keyStore_->read();
    knownHasKey_ = key.has_value();
    if (!key) throw AIError(AIError::Kind::noKey);
    const QString model =
        settings && !settings->aiModel().isEmpty() ? settings->aiModel() : ClaudeClient::defaultModel();
    return {makeClient_(*key, model), model};
}

// The askers call this before client(), so a user without the permission gets this message even
// when no key is saved.
void AIAssistant::checkMayAsk(const User* by) {
    if (!userCan(by, Permission::useAIAssistant))
        throw AIError::other(QStringLiteral("Only an admin or a manager can use the AI assistant."));
}

// The asking method's client is gone once that method returns, so a reply has to be able to finish
// without it. Being a child of the assistant, a reply still under way is destroyed with it, and
// the connection's context object keeps onEnd from running after that.
AIReply* AIAssistant::send(AIClient& client, const QString& prompt, const QJsonObject& schema, int maxTokens,
                           std::function<void(AIReply&)> onEnd) {
    AIReply* reply = client.send(systemText(), prompt, schema, maxTokens, this);
    reply->setParent(this);
    connect(reply, &AIReply::finished, this, [reply, onEnd = std::move(onEnd)] {
        onEnd(*reply);
        // Deferred, because the reply is still emitting its own signal here and deleting it at
        // once would pull it away underneath.
        reply->deleteLater();
    });
    return reply;
}

void AIAssistant::log(const QString& summary, const QString& details, const User* by) {
    try {
        saveOrRollBack(context_, [&] { logActivity(context_, ActivityKind::ai, summary, details, by); });
    } catch (const AppError&) {
        // The line is lost with the rolled-back save; the key or the answer still counts.
    }
}

// The handler gets the name of the model that answered, not the reply's text. No activity line is
// written for a test.
AIReply* AIAssistant::testConnection(const AppSettings* settings, QObject* receiver, Handler<QString> done) {
    const QPointer<QObject> guard(receiver);
    const bool hadReceiver = receiver != nullptr;
    try {
        Chosen chosen = client(settings);
        const QString model = chosen.model;
        return send(*chosen.client, QStringLiteral("Reply with the single word OK."), replySchema(), 2000,
                    [=](AIReply& reply) {
                        if (reply.error()) return deliver(guard, hadReceiver, done, failed<QString>(*reply.error()));
                        QJsonParseError error;
                        // Parsed only for the error: a reply that isn't the word OK still passes
                        // as long as it is valid JSON, while an empty or cut-off text becomes
                        // badReply.
                        QJsonDocument::fromJson(reply.text()->toUtf8(), &error);
                        if (error.error != QJsonParseError::NoError)
                            return deliver(guard, hadReceiver, done,
                                           failed<QString>(AIError(AIError::Kind::badReply)));
                        deliver(guard, hadReceiver, done, AIOutcome<QString>{model, std::nullopt});
                    });
    } catch (const AIError& e) {
        // Nothing was sent. The handler runs inside this call, so a caller must be ready for its
        // outcome before it has the return value.
        deliver(guard, hadReceiver, done, failed<QString>(e));
        return nullptr;
    }
}

QString AIAssistant::trendPrompt(const AIFigures::Trend& trend, const QDateTime& today) {
    // With a category the sentence reads: Explain the sales trend for (period) in the category
    // "Drinks", compared with the previous period of the same length (earlier period).
    QString second = QStringLiteral("Explain the sales trend for ") + trend.periodText;
    if (trend.categoryName) second += QStringLiteral(" in the category \"") + *trend.categoryName + QLatin1Char('"');
    second += QStringLiteral(", compared with the previous period of the same length (") + trend.previousText +
              QStringLiteral(").");
    QStringList lines{
        QStringLiteral("Today is ") + AIFigures::rangeText(today, today) + QLatin1Char('.'),
        second,
        QStringLiteral("Say what went up or down, which products, categories or days drove it, and anything that "
                       "stands out (returns, a single big day, margins). Give the figures you rely on."),
        QString(),
    };
    // Each table with a line feed of its own, joined like the lines: an empty line between the tables,
    // and one line feed at the end.
    for (const AIFigureTable& table : trend.tables) lines << table.promptText() + QLatin1Char('\n');
    return lines.join(QLatin1Char('\n'));
}

// The summary is required and the points are a bonus: without a usable summary the answer is a
// badReply, while missing or odd points leave an explanation with the summary alone.
TrendExplanation AIAssistant::decodeTrend(const QString& answer, const QString& model, const QDateTime& askedAt) {
    const QJsonDocument doc = QJsonDocument::fromJson(answer.toUtf8());
    // Text that isn't JSON gives a null document, so it ends here too, together with a top-level
    // array.
    if (!doc.isObject()) throw AIError(AIError::Kind::badReply);
    const QJsonObject o = doc.object();
    const QJsonValue summary = o.value(QStringLiteral("summary"));
    if (!summary.isString() || summary.toString().trimmed().isEmpty()) throw AIError(AIError::Kind::badReply);
    TrendExplanation e{summary.toString().trimmed(), {}, model, askedAt};
    const QJsonValue points = o.value(QStringLiteral("points"));
    if (points.isArray()) {
        const QJsonArray list = points.toArray();
        // One entry that isn't text discards the whole list, whereas blank entries are just
        // skipped: ["Up 10%", " "] gives one point, ["Up 10%", 5] gives none.
        const bool allText = std::all_of(list.begin(), list.end(), [](const QJsonValue& v) { return v.isString(); });
        if (allText)
            for (const QJsonValue& v : list)
                if (const QString p = v.toString().trimmed(); !p.isEmpty()) e.points << p;
    }
    return e;
}

AIReply* AIAssistant::explainTrend(const AIFigures::Trend& trend, const AppSettings* settings, const User* by,
                                   QObject* receiver, Handler<TrendExplanation> done) {
    const QPointer<QObject> guard(receiver);
    const bool hadReceiver = receiver != nullptr;
    try {
        checkMayAsk(by);
        Chosen chosen = client(settings);
        // Checked after the key and the switch, so with no key the user hears about that first,
        // even for an empty period.
        if (trend.isEmpty)
            throw AIError::nothingToAsk(QStringLiteral(
                "There are no sales in this period or the one before it, so there is no trend to explain."));
        const QString model = chosen.model;
        QStringList details;
        if (trend.categoryName) details << QStringLiteral("Category: ") + *trend.categoryName;
        details << QStringLiteral("Model: ") + model;
        const QString summary = QStringLiteral("Asked the AI to explain sales for ") + trend.periodText;
        const User* user = by;   // records live as long as their store
        // The handler runs after this method has returned, so it holds copies of the texts it
        // needs and uses neither the trend nor the settings. Only the user is kept as a pointer.
        return send(*chosen.client, trendPrompt(trend, QDateTime::currentDateTime()), trendSchema(), 8000,
                    [=, this](AIReply& reply) {
                        if (reply.error())
                            return deliver(guard, hadReceiver, done, failed<TrendExplanation>(*reply.error()));
                        AIOutcome<TrendExplanation> outcome;
                        // The outer catch is no longer in force when the reply ends, so a badReply
                        // has to be caught here; otherwise it would escape into the signal's
                        // sender.
                        try {
                            outcome.value = decodeTrend(*reply.text(), model, QDateTime::currentDateTime());
                        } catch (const AIError& e) {
                            return deliver(guard, hadReceiver, done, failed<TrendExplanation>(e));
                        }
                        // Reached only with a decoded answer, so failed questions leave no line.
                        // It comes before the delivery, which means the question is logged even
                        // when its receiver has gone.
                        log(summary, details.join(QStringLiteral(" \u00b7 ")), user);
                        deliver(guard, hadReceiver, done, outcome);
                    });
    } catch (const AIError& e) {
        deliver(guard, hadReceiver, done, failed<TrendExplanation>(e));
        return nullptr;
    }
}

// The quantity is a number rather than an integer, so a fraction may come back; parseReorder
// rounds it up to whole packs. The field names here must match the ones read there.
const QJsonObject& AIAssistant::reorderSchema() {
    static const QJsonObject schema = [] {
        const QJsonObject item{
            {QStringLiteral("type"), QStringLiteral("object")},
            {QStringLiteral("properties"),
             QJsonObject{
                 {QStringLiteral("sku"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}}},
                 {QStringLiteral("quantity"),
                  QJsonObject{{QStringLiteral("type"), QStringLiteral("number")},
                              {QStringLiteral("description"),
                               QStringLiteral("Units to order now, in whole packs; 0 means don't order.")}}},
                 {QStringLiteral("reason"),
                  QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                              {QStringLiteral("description"), QStringLiteral("One or two sentences citing the figures.")}}},
             }},
            {QStringLiteral("required"),
             QJsonArray{QStringLiteral("sku"), QStringLiteral("quantity"), QStringLiteral("reason")}},
            {QStringLiteral("additionalProperties"), false},
        };
        return QJsonObject{
            {QStringLiteral("type"), QStringLiteral("object")},
            {QStringLiteral("properties"),
             QJsonObject{{QStringLiteral("items"),
                          QJsonObject{{QStringLiteral("type"), QStringLiteral("array")}, {QStringLiteral("items"), item}}}}},
            {QStringLiteral("required"), QJsonArray{QStringLiteral("items")}},
            {QStringLiteral("additionalProperties"), false},
        };
    }();
    return schema;
}

// The formula is spelled out for the model, so this text has to follow the app's calculation if
// that changes. The last 7 days lie within the 28 and so count twice: 28 and 7 sold give 35 ÷ 35 =
// 1 a day. With 5 days of lead time, 14 of cover, a target of 10, 12 on hand and none on order,
// that is 19 + 10 − 12 = 17, or 18 in packs of 6.
QString AIAssistant::reorderPrompt(const std::vector<AIFigures::ReorderItem>& items, const QDateTime& today) {
    QStringList lines{
        QStringLiteral("Today is ") + AIFigures::rangeText(today, today) + QLatin1Char('.'),
        QStringLiteral("For each item below, propose how many units to order now."),
        QStringLiteral("The app's own suggestion is: daily sales = (units sold in the last 28 days + units sold in the "
                       "last 7 days) \u00f7 35; order = daily sales \u00d7 (lead time + days of cover) + target stock "
                       "\u2212 on hand \u2212 on order, rounded up to whole packs."),
        QStringLiteral("Look at the monthly history for a seasonal pattern (the same months last year, the festive "
                       "season around Christmas, Easter, school terms) and for a recent rise or fall."),
        QStringLiteral("Only propose a different quantity when the figures give a reason; otherwise return the app's "
                       "suggestion and say it looks right. Quantities are units in whole packs. Answer for every SKU, "
                       "using the SKU exactly as given."),
        QString(),
    };
    for (const AIFigures::ReorderItem& item : items) lines << item.promptText();
    return lines.join(QLatin1Char('\n'));
}

// Returns advice by variant for the lines the model answered; an item it left out is simply
// absent. A fault in the answer's outer shape rejects it all, while a fault within one line drops
// that line or falls back to a default.
QHash<QUuid, ReorderAdvice> AIAssistant::parseReorder(const QString& answer,
                                                       const std::vector<AIFigures::ReorderItem>& items,
                                                       const QString& model) {
    const QJsonDocument doc = QJsonDocument::fromJson(answer.toUtf8());
    const QJsonValue list = doc.isObject() ? doc.object().value(QStringLiteral("items")) : QJsonValue();
    if (!list.isArray()) throw AIError(AIError::Kind::badReply);
    const QJsonArray elements = list.toArray();
    // Even one element that isn't an object rejects the whole answer, before any line is taken.
    if (!std::all_of(elements.begin(), elements.end(), [](const QJsonValue& v) { return v.isObject(); }))
        throw AIError(AIError::Kind::badReply);

    QHash<QString, const AIFigures::ReorderItem*> bySku;
    // Both sides are lower-cased, so "ab-12" in the answer finds the item "AB-12". Of SKUs that
    // differ only in case, the later item takes the place. The map points into items, which must
    // stay unchanged while it is used.
    for (const AIFigures::ReorderItem& item : items) bySku.insert(item.sku.toLower(), &item);

    // Takes off only spaces and tabs. A SKU with a line break at its end keeps it and matches no
    // item.
    auto trimSpacesAndTabs = [](const QString& text) {
        qsizetype from = 0, to = text.size();
        auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        while (from < to && blank(text[from])) ++from;
        while (to > from && blank(text[to - 1])) --to;
        return text.mid(from, to - from);
    };

    QHash<QUuid, ReorderAdvice> advice;
    for (const QJsonValue& value : elements) {
        const QJsonObject o = value.toObject();
        const QJsonValue sku = o.value(QStringLiteral("sku"));
        if (!sku.isString()) continue;
        const AIFigures::ReorderItem* item = bySku.value(trimSpacesAndTabs(sku.toString()).toLower(), nullptr);
        if (!item) continue;
        // Stays 0, meaning don't order, when the quantity is missing, isn't a number, or is zero
        // or less.
        double quantity = 0;
        const QJsonValue proposed = o.value(QStringLiteral("quantity"));
        if (proposed.isDouble() && proposed.toDouble() > 0) {
            // A pack size of zero or less counts as single units, which also avoids dividing by
            // zero. In packs of 12, a proposed 30 is 2.5 packs and becomes 36, while 24 is exactly
            // 2 and stays 24.
            const double pack = item->packSize > 0 ? item->packSize : 1;
            // The allowance keeps an exact multiple of the pack from rounding up one pack more.
            quantity = pack * std::ceil(proposed.toDouble() / pack - 0.000000001);
        }
        const QJsonValue said = o.value(QStringLiteral("reason"));
        QString reason = said.isString() ? said.toString().trimmed() : QString();
        if (reason.isEmpty()) reason = QStringLiteral("No reason given.");
        // Inserting replaces, so if the model names a SKU twice its last line counts. The app's
        // own suggestion and the figures travel along, so the advice can be compared without
        // looking them up again.
        advice.insert(item->variantID,
                      ReorderAdvice{item->variantID, quantity, reason, item->appSuggestion, item->table(), model});
    }
    // An empty list, or one that names only unknown SKUs, is no answer; a caller that gets a
    // result has at least one line of advice.
    if (advice.isEmpty()) throw AIError(AIError::Kind::badReply);
    return advice;
}

AIReply* AIAssistant::reorderAdvice(const std::vector<ReorderService::Row>& rows, int daysOfCover,
                                    const AppSettings* settings, const User* by, const QDateTime& now, QObject* receiver,
                                    Handler<ReorderAnswer> done) {
    const QPointer<QObject> guard(receiver);
    const bool hadReceiver = receiver != nullptr;
    try {
        checkMayAsk(by);
        Chosen chosen = client(settings);
        if (rows.empty()) throw AIError::nothingToAsk(QStringLiteral("There are no reorder lines to ask about."));
        // Keeps the first kMostReorderLines rows in the order given, so the caller's sorting
        // decides which are asked about. With five rows more than that, notAsked is 5 and is
        // handed back with the advice.
        const std::vector<ReorderService::Row> taken(rows.begin(),
                                                     rows.begin() + std::min<ptrdiff_t>(ptrdiff_t(rows.size()), kMostReorderLines));
        const int notAsked = int(rows.size() - taken.size());
        // Only the months the items count, added up by the store.
        const std::vector<AIFigures::ReorderItem> items = AIFigures::reorderItems(context_, taken, daysOfCover, now);
        const QString model = chosen.model;
        const User* user = by;   // records live as long as their store
        // The items are copied into the handler, because parseReorder matches the answer against
        // them long after this method has returned.
        return send(*chosen.client, reorderPrompt(items, now), reorderSchema(), 12000, [=, this](AIReply& reply) {
            if (reply.error()) return deliver(guard, hadReceiver, done, failed<ReorderAnswer>(*reply.error()));
            AIOutcome<ReorderAnswer> outcome;
            try {
                outcome.value = ReorderAnswer{parseReorder(*reply.text(), items, model), notAsked};
            } catch (const AIError& e) {
                return deliver(guard, hadReceiver, done, failed<ReorderAnswer>(e));
            }
            const auto& advice = outcome.value->advice;
            // Quantities are floating-point, so tiny differences don't count: 24 against 24.00005
            // is the same, 36 against 24 differs. Lines the model didn't answer aren't counted.
            const auto differing = std::count_if(advice.begin(), advice.end(), [](const ReorderAdvice& a) {
                return std::fabs(a.quantity - a.appSuggestion) > 0.0001;
            });
            // The count is of the lines sent, which can be more than the lines that came back with
            // advice.
            log(QStringLiteral("Asked the AI for reorder advice on ") + QString::number(items.size()) +
                    QStringLiteral(" line(s)"),
                QString::number(differing) + QStringLiteral(" proposed a different quantity \u00b7 Model: ") + model, user);
            deliver(guard, hadReceiver, done, outcome);
        });
    } catch (const AIError& e) {
        deliver(guard, hadReceiver, done, failed<ReorderAnswer>(e));
        return nullptr;
    }
}

} // namespace vl
