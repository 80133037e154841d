#pragma once
// The one sheet through which staff change an item's stock by hand: receiving a delivery (stock up,
// and with a unit cost the product's cost becomes the weighted average) or adjusting for a reason or
// to a counted quantity. Each recording is one variant, saved at once by the stock service.
//
// Opened without an item, it searches and stays open after each recording, listing what was recorded;
// opened for one variant, it shows that variant only and closes after the first success.
#include "app/AppContext.h"
#include "components/LiveTableModel.h"
#include "models/Enums.h"

#include <QColor>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QGridLayout;
class QLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTableView;
class QVBoxLayout;

namespace vl {

class ErrorLine;
class ProductVariant;
template <class T> class LiveQuery;

// The candidates of the search list: display name, SKU · barcode, and the stock on hand.
class StockCandidateModel final : public LiveTableModel<ProductVariant> {
public:
    enum Column { item, stock, columnCount_ };
    // The role of the name column's second line.
    static constexpr int CaptionRole = Qt::UserRole + 1;
    explicit StockCandidateModel(QObject* parent = nullptr);
    // The colour of the stock column.
    void setSecondaryColor(const QColor& color) { secondary_ = color; }

private:
    QColor secondary_;
};

class StockChangeSheet final : public QWidget {
    Q_OBJECT
public:
    enum class Mode { receive, adjust };

    StockChangeSheet(const AppContext& context, Mode mode, std::optional<QUuid> preselected, QWidget* parent = nullptr);
    ~StockChangeSheet() override;

    // The candidates of a search among these variants: active variants of active products whose name or
    // SKU contains the trimmed, lower-cased query, or whose barcode equals the trimmed text; by display
    // name, case-insensitively, ties in the given order.
    static std::vector<ProductVariant*> candidates(const std::vector<ProductVariant*>& variants, const QString& search);

    Mode mode() const { return mode_; }
    ProductVariant* selected() const;
    std::vector<ProductVariant*> matches() const;
    // The stock after the adjustment as typed, for the selected variant; absent while it can't be told.
    std::optional<double> stockAfter() const;
    // The product's cost after the delivery as typed; absent while the preview doesn't apply.
    std::optional<double> costAfter() const;

    // Return in the search field: selects the one candidate, or the one whose barcode or SKU is the text.
    void submitSearch();
    void record(bool andClose);

    QString errorMessage() const;
    const QStringList& recorded() const { return recorded_; }

signals:
    // After each successful recording.
    void changeRecorded();
    // The sheet is finished: after its one recording, or closed with Done after one or more.
    void done();
    // Closed with nothing recorded.
    void cancelled();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildSearch();
    QWidget* buildItemGrid();
    void buildReceiveRows(QGridLayout* grid, int& row);
    void buildAdjustRows(QGridLayout* grid, int& row);
    QLayout* buildButtons();
    void finish();
    void setVariantID(std::optional<QUuid> id);
    void refreshMatches();
    void refresh();
    void setError(const QString& text);
    std::optional<double> number(const QLineEdit* field) const;
    std::optional<AdjustmentReason> currentReason() const;
    AdjustmentReason reason() const;
    void resetForNextItem();

    AppContext context_;
    Mode mode_;
    std::optional<QUuid> preselected_;
    std::optional<QUuid> variantID_;
    QStringList recorded_;
    bool syncingSelection_ = false;

    LiveQuery<ProductVariant>* variants_ = nullptr;
    StockCandidateModel* model_ = nullptr;

    QLineEdit* search_ = nullptr;
    QTableView* list_ = nullptr;
    QLabel* noMatches_ = nullptr;
    QGroupBox* grid_ = nullptr;
    QLabel* item_ = nullptr;
    QLabel* onHand_ = nullptr;
    QLineEdit* quantity_ = nullptr;
    QLineEdit* unitCost_ = nullptr;
    QLabel* costPreview_ = nullptr;
    QComboBox* reason_ = nullptr;
    QLabel* quantityLabel_ = nullptr;
    QLineEdit* counted_ = nullptr;
    QLabel* stockPreview_ = nullptr;
    QLineEdit* note_ = nullptr;
    ErrorLine* error_ = nullptr;
    QScrollArea* recordedScroll_ = nullptr;
    QWidget* recordedBox_ = nullptr;
    QVBoxLayout* recordedLines_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* record_ = nullptr;
};

} // namespace vl
