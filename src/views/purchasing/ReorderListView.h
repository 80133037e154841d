#pragma once
// The reorder list: every line the reorder service suggests, grouped by supplier, searched, with the
// shop's days of cover, typed and approved quantities, Approve All, Reset, and the approved lines
// turned into draft purchase orders. The lines are computed when the screen appears, after each of its
// own changes and when its change key moves; in between it shows the last computed lines.
//
// The AI's second opinion: the shown lines go to the assistant, and its proposals come back as panels
// under their lines until accepted, dismissed or replaced by the next answer. Nothing is stored until a
// proposal is accepted, which approves its line like a typed quantity, with the AI's reason kept.
#include "app/AppContext.h"
#include "app/ActionBus.h"
#include "services/AIAssistant.h"
#include "services/ReorderService.h"
#include "views/purchasing/ReorderAdvicePanel.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace vl {

class BannerView;
class EmptyStateView;
template <class T> class LiveQuery;

class ReorderListView final : public QWidget {
    Q_OBJECT
public:
    ReorderListView(const AppContext& context, QWidget* parent = nullptr);
    ~ReorderListView() override;

    int daysOfCover() const;
    // The change key: the days of cover, the count of variants, the generations of movements, orders
    // and order lines, each approval's quantity and time, and the generation of variants.
    QString signature() const;
    // The shown lines: every computed line, or those whose item, SKU or supplier holds the search.
    std::vector<ReorderService::Row> rows() const;
    // The lines by supplier name, in order of first appearance.
    static std::vector<std::pair<QString, std::vector<ReorderService::Row>>> groups(const std::vector<ReorderService::Row>& rows);
    // A line's value: what it would order (its approval's quantity, else the suggestion) at its cost.
    static double value(const ReorderService::Row& row);
    static bool isApproved(const ReorderService::Row& row);
    QString footerText() const;
    static QString footerText(const std::vector<ReorderService::Row>& shown);
    BannerView* banner() const { return banner_; }
    QLineEdit* orderField(const QUuid& variantID) const;
    QPushButton* approveButton(const QUuid& variantID) const;
    QPushButton* resetButton(const QUuid& variantID) const;

    void recompute();
    void setDaysOfCover(int days);
    void approve(const ReorderService::Row& row);
    void approveAll();
    void reset(const ReorderService::Row& row);
    // Asks, then creates the orders.
    void confirmCreate();

    // The second opinion. Asking sends the given lines (the toolbar gives the shown ones); the answer is
    // applied when it comes, unless this screen is gone by then.
    void askAI(const std::vector<ReorderService::Row>& rows);
    void acceptAdvice(const ReorderAdvice& advice, const ReorderService::Row& row);
    void dismissAdvice(const QUuid& variantID);
    // Opens the popover of the figures sent for the line; one line's at a time.
    void showFigures(const QUuid& variantID);
    const QHash<QUuid, ReorderAdvice>& advice() const { return advice_; }
    bool askingAI() const { return askingAI_; }
    std::optional<QUuid> figuresFor() const { return figuresFor_; }
    // The AI button; none for a user who may not use the assistant.
    QPushButton* askAIButton() const;
    ReorderAdvicePanel* advicePanel(const QUuid& variantID) const { return panels_.value(variantID); }
    FiguresPopover* figuresPopover() const { return popover_; }
    // The AI button's tooltip for the assistant's state as last read.
    QString aiToolTip() const;

    // The lines are built a batch at a time, as the list scrolls towards its end.
    static constexpr int kLinesPerBatch = 15;
    int builtLines() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    // Draws the header, the footer and the list again; the list keeps as many lines built as it had,
    // unless told to start again at its first batch.
    void render(bool keepBuilt = true);
    void buildLines(int count);
    void buildMoreIfNear();
    void followFocus(QWidget* now);
    void followStore();
    QWidget* rowView(const ReorderService::Row& row, QWidget* parent);
    void answered(const AIAssistant::ReorderAnswer& answer);
    // Reads the assistant's state for the AI button's tooltip: a read of the system keyring, so only when
    // the screen is shown, when the settings or the key change, and after a question.
    void refreshAIStatus();
    void showAIButtonState();
    AppSettings* firstSettings() const;

    AppContext context_;
    LiveQuery<AppSettings>* settings_ = nullptr;
    std::vector<ReorderService::Row> allRows_;
    QHash<QUuid, QString> quantities_;
    QString lastSignature_;

    QLineEdit* search_ = nullptr;
    QSpinBox* days_ = nullptr;
    QPushButton* approveAll_ = nullptr;
    QPushButton* create_ = nullptr;
    QLabel* explanation_ = nullptr;
    BannerView* banner_ = nullptr;
    QStackedWidget* content_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    QWidget* listHost_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QLabel* footer_ = nullptr;
    QHash<QUuid, QLineEdit*> fields_;
    QHash<QUuid, QPushButton*> approveButtons_;
    QHash<QUuid, QPushButton*> resetButtons_;

    QScrollArea* scroll_ = nullptr;
    std::vector<std::pair<QString, std::vector<ReorderService::Row>>> planned_;
    size_t plannedGroup_ = 0;
    size_t plannedLine_ = 0;
    int builtLines_ = 0;
    bool nearCheckPending_ = false;
    bool rebuilding_ = false;
    bool statusReadPending_ = false;
    QVBoxLayout* section_ = nullptr;
    std::vector<QWidget*> lineWidgets_;

    QHash<QUuid, ReorderAdvice> advice_;
    bool askingAI_ = false;
    std::optional<QUuid> figuresFor_;
    std::optional<AIAssistant::Status> aiStatus_;
    QPushButton* askAI_ = nullptr;
    QTimer* spin_ = nullptr;
    int spinStep_ = 0;
    QHash<QUuid, ReorderAdvicePanel*> panels_;
    QPointer<FiguresPopover> popover_;
};

// The section "Reorder & Purchase Orders": the reorder list and the purchase orders as two tabs on the
// bus's purchasing tab; a user without the right to manage purchasing sees only the orders.
class PurchasingView final : public QWidget {
    Q_OBJECT
public:
    PurchasingView(const AppContext& context, QWidget* parent = nullptr);
    // The tab shown: the bus's when the user may see it, else the orders.
    PurchasingTab shownTab() const;
    QWidget* content() const { return content_; }

private:
    void follow();

    AppContext context_;
    QWidget* picker_ = nullptr;
    QPushButton* reorderTab_ = nullptr;
    QPushButton* ordersTab_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* content_ = nullptr;
    std::optional<PurchasingTab> contentTab_;
};

} // namespace vl
