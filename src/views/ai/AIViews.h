#pragma once
// The small pieces of the AI assistant that other screens place: the "Explain This Trend" button, the
// grid of one figure table, and the purple capsule that marks text written by the AI.
#include "components/Badges.h"
#include "services/AIFigures.h"
#include "views/ai/ExplainTrendSheet.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QPushButton;

namespace vl {

struct AppContext;

// "AI suggestion" with a sparkle, purple on a light purple capsule.
class AISuggestionBadge : public Badge {
    Q_OBJECT
public:
    explicit AISuggestionBadge(QWidget* parent = nullptr);
};

// One table as a compact grid: the title, the headers over a divider, the rows; the first column at the
// leading edge, the others at the trailing edge. A long first cell ends in "…" with the whole text in
// its tooltip.
class FigureTableView : public QWidget {
    Q_OBJECT
public:
    explicit FigureTableView(AIFigureTable table, QWidget* parent = nullptr);
    const AIFigureTable& table() const { return table_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AIFigureTable table_;
};

// Works out the trend of what the placing screen shows and opens the explanation sheet on it. Shows
// nothing and takes no room for a user who may not use the AI assistant; otherwise it is enabled in
// every state of the assistant, and its tooltip says what asking will meet.
class ExplainTrendButton : public QWidget {
    Q_OBJECT
public:
    ExplainTrendButton(AppContext& context, bool small, std::function<AIFigures::Trend()> trend,
                       QWidget* parent = nullptr);

    QPushButton* button() const { return button_; }
    // The sheet opened by the last click while it is open.
    ExplainTrendSheet* presented() const { return presented_; }
    // The tooltip for the assistant's present state.
    QString currentToolTip() const;
    // A click: the figures afresh and a new sheet on them.
    void open();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    AppContext& context_;
    std::function<AIFigures::Trend()> trend_;
    QPushButton* button_;
    QPointer<ExplainTrendSheet> presented_;
};

} // namespace vl
