#pragma once
// The dashboard's column of current stock alerts, grouped by kind (out of stock, low stock, overdue
// orders, unusual changes, always in that order). A row opens what its alert concerns, a group's
// button the list behind it; an admin or manager marks an unusual change reviewed, which is the
// panel's one write, through the alert service. The panel computes nothing itself: it shows the alerts
// its owner hands it and follows them, so a reviewed change leaves when the owner's next list lacks it.
#include "app/AppContext.h"
#include "components/BannerView.h"
#include "services/AlertService.h"

#include <QAbstractButton>
#include <QWidget>

#include <set>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vl {

class Badge;
class ClampedLabel;
class ElidedLabel;

// One alert's button: its title on one line and its detail on at most two below.
class AlertRowButton final : public QAbstractButton {
    Q_OBJECT
public:
    AlertRowButton(const StockAlert& alert, QWidget* parent = nullptr);
    const QString& alertID() const { return id_; }
    QString titleText() const;
    QString detailText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // "Open", and below it the whole title and detail while either is cut short.
    void updateToolTip();
    QString id_;
    ElidedLabel* title_;
    ClampedLabel* detail_;
};

class AlertsPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 330;
    static constexpr int kLookBackDays = 30;
    static constexpr int kCollapsedRows = 4;

    AlertsPanel(const AppContext& context, QWidget* parent = nullptr);

    // The alerts in the order the alert service made them, and the rule in force. Rebuilds the rows
    // only when what they show changed.
    void setAlerts(const std::vector<StockAlert>& alerts, const UnusualChangeRule& rule);
    const std::vector<StockAlert>& alerts() const { return alerts_; }

    bool isExpanded(AlertKind kind) const { return expanded_.count(kind) > 0; }
    // The show-all or show-fewer button of a group.
    void toggle(AlertKind kind);
    // Marks the movement behind an unusual-change alert reviewed and reports the outcome as a banner;
    // a movement that is gone, or a fetch that fails, ends it without a word.
    void review(const StockAlert& alert);

    // "Unusual change: one adjustment of … . Looked for over the last 30 days."
    static QString ruleSentence(const UnusualChangeRule& rule);
    // The kinds shown, in the order shown.
    std::vector<AlertKind> shownKinds() const;
    // The ids of the rows shown, in the order shown.
    QStringList shownRowIDs() const;

signals:
    void message(const Banner& banner);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    QWidget* group(AlertKind kind, const std::vector<const StockAlert*>& alerts);
    QWidget* row(const StockAlert& alert);
    void open(const StockAlert::Target& target);

    AppContext context_;
    std::vector<StockAlert> alerts_;
    UnusualChangeRule rule_;
    std::set<AlertKind> expanded_;
    bool built_ = false;
    bool canReview_ = false;
    bool canChangeSettings_ = false;

    QLabel* title_;
    Badge* badge_;
    QWidget* empty_;
    QWidget* groups_;
    QVBoxLayout* groupsLayout_;
    QLabel* ruleText_;
    QPushButton* limits_;
};

} // namespace vl
