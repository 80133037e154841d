#pragma once
// The one error of the AI assistant: every outcome of asking the outside AI service that is not a usable
// answer becomes one of these, and message() is the sentence the screens show.
#include "utilities/AppError.h"

#include <QString>

namespace vl {

class AIError : public AppError {
public:
    enum class Kind : uint8_t {
        modelUnavailable, nothingToAsk, other, noKey, switchedOff, offline, timedOut, keyRefused, noCredit,
        rateLimited, serviceDown, refused, badReply
    };

    // The payload is the model id (modelUnavailable) or the sentence itself (nothingToAsk, other); the
    // other kinds carry none.
    explicit AIError(Kind kind, QString payload = {});

    static AIError modelUnavailable(const QString& model) { return AIError(Kind::modelUnavailable, model); }
    static AIError nothingToAsk(const QString& sentence) { return AIError(Kind::nothingToAsk, sentence); }
    static AIError other(const QString& sentence) { return AIError(Kind::other, sentence); }

    Kind kind() const { return kind_; }
    const QString& payload() const { return payload_; }

    // The same kind and, for the three kinds with one, the same payload.
    friend bool operator==(const AIError& a, const AIError& b) {
        return a.kind_ == b.kind_ && a.payload_ == b.payload_;
    }

    // The sentence of a kind with the given payload.
    static QString describe(Kind kind, const QString& payload = {});

private:
    Kind kind_;
    QString payload_;
};

} // namespace vl
