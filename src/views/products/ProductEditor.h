#pragma once
// The product form of the products screen's inspector. It edits a copy of the screen's open draft and
// tells the screen after every change (draftEdited); the screen saves, cancels, archives and deletes.
// The one write of its own is the quick-add of a category, supplier or storage location.
#include "app/AppContext.h"
#include "services/ProductDraft.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vl {

class MoneyRow;
class NumberRow;
class Product;
class StockMovement;
class ValueRow;

// Which record a quick-add creates.
enum class QuickAddKind : uint8_t { category, supplier, location };
// The two ways the stock change sheet opens.
enum class StockSheetMode : uint8_t { receive, adjust };

// One request to open the stock change sheet for a saved variant; a fresh id per request.
struct StockSheetRequest {
    QUuid id = QUuid::createUuid();
    StockSheetMode mode = StockSheetMode::receive;
    QUuid variantID;
};

class ProductEditor : public QWidget {
    Q_OBJECT
public:
    ProductEditor(const AppContext& context, ProductDraft draft, bool canEdit, QWidget* parent = nullptr);

    const ProductDraft& draft() const { return draft_; }
    // The screen's draft changed under the editor (a stock change): shows it, keeping focus and typing.
    void setDraft(const ProductDraft& draft);
    // The error line under the header; absent hides it.
    void setErrorText(const std::optional<QString>& text);
    std::optional<QString> errorText() const { return errorText_; }
    bool canEdit() const { return canEdit_; }
    // Puts the typing focus in the Name field, as a new product starts there.
    void focusName();
    // The width at which the whole form shows, its variants grid unscrolled; never below its minimum.
    int idealWidth() const;

    // The saved product the draft edits; nullptr for a new draft or when it no longer exists.
    Product* product() const;
    // The product's newest movements, at most eight, newest first.
    std::vector<StockMovement*> history() const;
    double taxRate() const;

    // The options actions.
    void addOption();
    void removeOption(int position);
    void removeAllOptions();
    void updateVariants();
    std::optional<QString> optionsMessage() const { return optionsMessage_; }

    // Commits the field being typed in, so that an action reads what was typed.
    void endTextEditing();
    // The save button and Ctrl+S: the field being typed in reaches the draft, then the screen saves.
    void requestSave();

    // Shows the name sheet of a quick-add (what the buttons beside the pickers do).
    void showQuickAdd(QuickAddKind kind);

signals:
    void draftEdited();
    void saveRequested();
    void cancelRequested();
    void archiveRequested(bool archive);
    void deleteRequested();
    void stockSheetRequested(const vl::StockSheetRequest& request);

private:
    // Builds every section anew (after a change of options or variants).
    void rebuild();
    // Gives the keyboard to the control of that name in the new form, or to the nearest one left.
    void restoreFocus(const QString& objectName);
    // Header, pickers, history and the delete button from the store, values from the draft.
    void refreshFromStore();
    void refreshHeader();
    void refreshDerived();
    void refreshHistory();
    void refreshActions();
    void fillPickers();
    QString structureKey() const;
    void edit(const std::function<void(ProductDraft&)>& change, bool structural = false);
    VariantDraft* variantByID(const QUuid& id);
    void requestStock(StockSheetMode mode, const QUuid& variantID);
    void quickAddCreated(QuickAddKind kind, const QString& name);
    void confirmDelete();

    QWidget* buildProductSection();
    QWidget* buildPriceSection();
    QWidget* buildStockSection();
    QWidget* buildOptionsSection();
    QWidget* buildVariantsSection();
    QWidget* buildHistorySection();
    QWidget* buildActionsSection();
    QWidget* lookupRow(const QString& title, QComboBox*& picker, QuickAddKind kind, bool offerAdd);
    QToolButton* stockMenu(const QUuid& variantID, QWidget* parent);
    QWidget* stockButtons(const QUuid& variantID, QWidget* parent);

    AppContext context_;
    ProductDraft draft_;
    bool canEdit_;
    std::optional<QString> errorText_;
    std::optional<QString> optionsMessage_;
    QString builtKey_;
    int gridWidth_ = 0;

    QLabel* title_ = nullptr;
    QLabel* stockLine_ = nullptr;
    QWidget* badges_ = nullptr;
    QLabel* errorLine_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* form_ = nullptr;

    QLineEdit* name_ = nullptr;
    QComboBox* category_ = nullptr;
    QComboBox* supplier_ = nullptr;
    QComboBox* location_ = nullptr;
    NumberRow* packSize_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    MoneyRow* cost_ = nullptr;
    MoneyRow* retail_ = nullptr;
    QComboBox* taxes_ = nullptr;
    ValueRow* withTax_ = nullptr;
    ValueRow* margin_ = nullptr;
    QVBoxLayout* historyRows_ = nullptr;
    QPointer<QWidget> deleteButton_;
    QWidget* secondActionsRow_ = nullptr;
    QPointer<QWidget> quickAddSheet_;
    QHash<QUuid, QLabel*> onHand_;   // the on-hand figure of each saved variant, by draft row
    QWidget* content_ = nullptr;
    QLineEdit* sku_ = nullptr;
};

} // namespace vl
