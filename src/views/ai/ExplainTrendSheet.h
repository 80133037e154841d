#pragma once
// The sheet with the AI's explanation of a sales trend. It asks the moment it is made, shows a waiting
// line, then the answer or the error, and always the exact figures that were sent. Closing it stops a
// question still on its way: nothing is logged for it and nothing comes back.
#include "services/AIAssistant.h"
#include "services/AIFigures.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vl {

struct AppContext;

class ExplainTrendSheet : public QWidget {
    Q_OBJECT
public:
    enum class Phase : uint8_t { failed, answered, asking };

    ExplainTrendSheet(AppContext& context, AIFigures::Trend trend, QWidget* parent = nullptr);
    ~ExplainTrendSheet() override;

    const AIFigures::Trend& trend() const { return trend_; }
    Phase phase() const { return phase_; }
    const std::optional<TrendExplanation>& explanation() const { return explanation_; }
    const std::optional<AIError>& failure() const { return error_; }
    bool copied() const { return copied_; }
    // Whether the failed card offers Open Settings › AI Assistant.
    bool offersSettings() const;

    // Asks (again) and shows the outcome when it comes.
    void ask();
    // Puts the explanation with the figures on the clipboard as plain text.
    void copy();
    // The copied text of an explanation.
    QString copyText(const TrendExplanation& explanation) const;
    // Closes the sheet and shows the AI section of the settings.
    void openSettings();

    QPushButton* copyButton() const { return copy_; }
    QPushButton* tryAgainButton() const { return tryAgain_; }
    QPushButton* doneButton() const { return done_; }
    QPushButton* settingsButton() const { return settings_; }

signals:
    void done();

private:
    void show(Phase phase);
    void answered(const TrendExplanation& explanation);
    void failed(const AIError& error);

    AppContext& context_;
    AIFigures::Trend trend_;
    Phase phase_ = Phase::asking;
    std::optional<TrendExplanation> explanation_;
    std::optional<AIError> error_;
    bool copied_ = false;
    QPointer<AIReply> reply_;

    QWidget* asking_;
    QWidget* answerCard_;
    QVBoxLayout* answerLayout_;
    QWidget* failureCard_;
    QLabel* failureText_;
    QPushButton* settings_;
    QPushButton* copy_;
    QPushButton* tryAgain_;
    QPushButton* done_;
};

} // namespace vl
