#pragma once
// The Analytics tab of the Sales screen: a period and a grouping, five summary tiles, the table of
// grouped figures and its export with the total row. It changes nothing and checks no permission:
// whoever sees the Sales screen may read and export the figures.
#include "app/AppContext.h"
#include "components/LiveTableModel.h"
#include "services/SalesAnalytics.h"

#include <QDateTime>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QButtonGroup;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QTableView;
class QTimer;

namespace vl {

class BannerView;

class SalesAnalyticsView final : public QWidget {
    Q_OBJECT
public:
    SalesAnalyticsView(const AppContext& context, QWidget* parent = nullptr);
    ~SalesAnalyticsView() override;

    // "By Product", "By Category", "By Customer", "By Day"; the column title "Product", … "Date"; the
    // footer's noun "products", … "days".
    static QString pickerTitle(SalesAnalytics::Grouping g);
    static QString columnTitle(SalesAnalytics::Grouping g);
    static QString noun(SalesAnalytics::Grouping g);

    SalesAnalytics::Grouping grouping() const { return grouping_; }
    void setGrouping(SalesAnalytics::Grouping g);
    QDateTime from() const { return from_; }
    QDateTime to() const { return to_; }
    void setRange(const QDateTime& from, const QDateTime& to);
    // The period presets: to = now, from = the start of the day n days back.
    void setDays(int days);
    void setThisMonth();

    // The figures of the period; a hidden tab works them out when it is shown or asked.
    const std::vector<SalesAnalytics::Row>& rows();
    void exportTable();
    BannerView* banner() const { return banner_; }

    // The dates and the Period menu: beside the grouping picker when the row has the room, else on
    // a line of their own under it.
    QWidget* rangeControls() const { return range_; }

signals:
    // The figures were worked out again (not when asked again with nothing changed).
    void figuresComputed();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeRange();
    void recompute();
    void settleDates();
    void compute();
    void showFigures();
    void makeModel();

    AppContext context_;
    SalesAnalytics::Grouping grouping_ = SalesAnalytics::Grouping::product;
    QDateTime from_;
    QDateTime to_;
    std::vector<SalesAnalytics::Row> rows_;
    SalesAnalytics::Row total_;
    int saleCount_ = 0;
    struct ShownKey {
        std::array<quint64, 5> generations{};
        QDateTime from;
        QDateTime to;
        SalesAnalytics::Grouping grouping = SalesAnalytics::Grouping::product;
    };
    std::optional<ShownKey> shownKey_;
    bool queued_ = false;
    bool pending_ = false;   // asked for while hidden

    QButtonGroup* groups_ = nullptr;
    QDateEdit* fromEdit_ = nullptr;
    QWidget* range_ = nullptr;
    QHBoxLayout* controlsLine_ = nullptr;
    QHBoxLayout* rangeLine_ = nullptr;
    QDateEdit* toEdit_ = nullptr;
    QTimer* dateSettle_ = nullptr;
    QList<QLabel*> tileValues_;
    QList<QLabel*> tileNotes_;
    BannerView* banner_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QTableView* table_ = nullptr;
    LiveTableModel<const SalesAnalytics::Row>* model_ = nullptr;
    SalesAnalytics::Grouping modelGrouping_ = SalesAnalytics::Grouping::product;
    QLabel* footer_ = nullptr;
};

} // namespace vl
