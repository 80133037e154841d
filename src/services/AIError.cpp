/*
 * Turns a kind of failure and its payload into the sentence shown to the user. The constructor
 * hands that sentence to the AppError base and keeps the kind and payload beside it, so callers
 * can tell errors apart without reading the text. The wording lives in describe() alone, which can
 * also be called without making an error.
 */
#include "services/AIError.h"

#include "services/ClaudeClient.h"

namespace vl {

namespace {
// A payload passed with another kind is dropped by the constructor, so two noKey errors stay equal
// whatever they were given.
bool hasPayload(AIError::Kind kind) {
    return kind == AIError::Kind::modelUnavailable || kind == AIError::Kind::nothingToAsk ||
           kind == AIError::Kind::other;
}
} // namespace

// The base is initialised before the members, so describe() reads the payload before it is moved
// from.
AIError::AIError(Kind kind, QString payload)
    : AppError(describe(kind, payload)), kind_(kind), payload_(hasPayload(kind) ? std::move(payload) : QString()) {}

QString AIError::describe(Kind kind, const QString& payload) {
    switch (kind) {
    case Kind::modelUnavailable:
        return QStringLiteral("The AI model \"") + payload +
               QStringLiteral("\" isn't available to this key. Choose another model in Settings \u203a AI Assistant.");
    // The payload is the whole message here, so an empty one gives an empty sentence.
    case Kind::nothingToAsk:
    case Kind::other:
        return payload;
    case Kind::noKey:
        return QStringLiteral("The AI assistant is off: no Anthropic API key has been entered. An admin can add one in "
                              "Settings \u203a AI Assistant.");
    case Kind::switchedOff:
        return QStringLiteral("The AI assistant is switched off in Settings \u203a AI Assistant.");
    case Kind::offline:
        return QStringLiteral("This computer isn't connected to the internet, so the AI assistant can't be reached. "
                              "Everything else works as normal.");
    case Kind::timedOut:
        return QStringLiteral("The AI service took too long to answer. Try again in a minute.");
    case Kind::keyRefused:
        return QStringLiteral("Anthropic refused the API key. Check it in Settings \u203a AI Assistant (it may have "
                              "been deleted or mistyped).");
    case Kind::noCredit:
        return QStringLiteral("The Anthropic account behind this key has no credit left. Add credit at ") +
               ClaudeClient::consoleAddress() + QStringLiteral(", then try again.");
    case Kind::rateLimited:
        return QStringLiteral("Too many AI requests in a short time. Wait a minute and try again.");
    case Kind::serviceDown:
        return QStringLiteral("The AI service is down or busy at the moment. Try again later; everything else works "
                              "as normal.");
    case Kind::refused:
        return QStringLiteral("The AI declined to answer this request.");
    case Kind::badReply:
        return QStringLiteral("The AI's answer couldn't be read. Try again.");
    }
    // Reached only for a value outside the enumerators, as each named kind returns above.
    return payload;
}

} // namespace vl
