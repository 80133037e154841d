#pragma once
// The Reports section: the five reports in a list, one filter shared by all of them, the chosen
// report's table in the report grid, the row under a click opened through the action bus, and the
// table exported as CSV, saved as PDF or printed. It stores nothing and changes no record.
//
// The table is built again only when the report, the filter or a record it reads changes (the
// reports' cache answers an unchanged store at once), and the grid measures it only when its rows
// differ. The reorder lines are worked out after the screen comes into view and again when their
// inputs change, on the main thread.
#include "app/AppContext.h"
#include "services/ReorderService.h"
#include "services/ReportPDF.h"
#include "services/ReportsService.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vl {

class BannerView;
class ReportGrid;

class ReportsView final : public QWidget {
    Q_OBJECT
public:
    ReportsView(const AppContext& context, QWidget* parent = nullptr);

    // The list's title, symbol and description of each report.
    static QString symbol(ReportKind kind);
    static QString description(ReportKind kind);
    // The search field's placeholder for the report.
    static QString searchPlaceholder(ReportKind kind);

    // The six presets of the Period menu, in order, and the period each gives at a moment.
    static QStringList presetTitles();
    static std::pair<QDateTime, QDateTime> presetPeriod(int preset, const QDateTime& now);
    // "N rows · period · note".
    static QString summaryText(const ReportTable& table);
    // The title as a file name: a category's "/" or "\" and control characters become "-", so the
    // proposal never names a folder.
    static QString proposedName(const QString& title);
    // What the grid opens for a target: a product, an order, or a day from its start to the next
    // day's start less one second.
    static std::pair<QDateTime, QDateTime> dayRange(const QDateTime& day);

    ReportKind kind() const { return kind_; }
    void setKind(ReportKind kind);
    const ReportFilter& filter() const { return filter_; }
    void setFilter(const ReportFilter& filter);
    const ReportTable& table() const { return table_; }
    ReportGrid* grid() const { return grid_; }

    int daysOfCover() const;
    // The reorder lines' inputs: the numbers of sales, returns, movements, orders and approvals, the
    // days of cover, the number of variants, and the variants' generation, joined by "-".
    QString reorderSignature() const;
    const std::vector<ReorderService::Row>& reorderRows() const { return reorderRows_; }
    // How many times the reorder lines were worked out.
    int reorderRuns() const { return reorderRuns_; }

    void open(const ReportTarget& target);
    void takeRequest();
    void setDays(int n);
    void applyPreset(int preset);
    ReportHeading heading(const ReportTable& table) const;
    void exportCSV();
    void exportPDF();
    void print();
    // What makes the PDF of Export PDF and Print (the report PDF unless a test puts another).
    using PDFWriter = std::function<QByteArray(const ReportTable&, const ReportHeading&)>;
    void setPDFWriter(PDFWriter writer) { pdfWriter_ = std::move(writer); }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildList();
    QWidget* buildFilterBar();
    void connectControls();
    void fillPickers();
    void showControls();
    void arrangeFilters();
    void showFilter();
    void refresh();
    void storeChanged();
    void scheduleReorder();
    void computeReorder();
    // The PDF of the table as drawn, or nothing with the error banner.
    std::optional<QByteArray> pdfBytes();

    AppContext context_;
    PDFWriter pdfWriter_;
    ReportKind kind_ = ReportKind::inventoryValuation;
    ReportFilter filter_;
    ReportTable table_;
    ReportsService::Cache cache_;
    std::vector<ReorderService::Row> reorderRows_;
    QString reorderRan_;           // the signature of the last reorder run
    bool reorderPending_ = false;
    bool reorderRanOnce_ = false;
    int reorderRuns_ = 0;

    QListWidget* list_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    QWidget* aiHolder_ = nullptr;
    QPushButton* exportCSV_ = nullptr;
    QPushButton* exportPDF_ = nullptr;
    QPushButton* print_ = nullptr;
    QWidget* filterRows_ = nullptr;
    QHBoxLayout* row1_ = nullptr;
    QHBoxLayout* row2_ = nullptr;
    QWidget* primary_ = nullptr;
    QWidget* secondary_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* fromLabel_ = nullptr;
    QDateEdit* fromEdit_ = nullptr;
    QLabel* toLabel_ = nullptr;
    QDateEdit* toEdit_ = nullptr;
    QPushButton* period_ = nullptr;
    QComboBox* group_ = nullptr;
    QComboBox* category_ = nullptr;
    QComboBox* supplier_ = nullptr;
    QComboBox* status_ = nullptr;
    QCheckBox* zeroStock_ = nullptr;
    QCheckBox* unmoved_ = nullptr;
    BannerView* banner_ = nullptr;
    ReportGrid* grid_ = nullptr;
    QLabel* summary_ = nullptr;
};

} // namespace vl
