#pragma once
// The sheet in which staff enter sales and record them one after another: counter sales, phone orders
// and wholesale, back-dated when entered late. It holds the sale being entered as a SaleDraft, lets
// items in by search or scan, shows the lines with their totals, tax and stock marks, and hands the
// draft to the sales service. Selling beyond stock needs an admin's or manager's go-ahead: confirmed in
// an alert by one who may approve, or by a PIN in the approval sheet. After each sale the sheet stays
// open, lists the sale with its receipt, and starts the next draft with the same date, type and payment.
//
// Totals, tax breakdown and shortfalls are worked out once per change of the draft or of the store and
// kept; the line rows are updated in place, so a field being typed in keeps its focus and cursor.
#include "app/AppContext.h"
#include "components/LiveTableModel.h"
#include "services/SaleCalculator.h"
#include "services/SaleDraft.h"

#include <QDateTime>
#include <QUuid>
#include <QWidget>

#include <QHash>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QDateEdit;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace vl {

class Customer;
class ElidedLabel;
class ErrorLine;
class NumberField;
class ProductVariant;
class User;
template <class T> class LiveQuery;

// The items a search offers: name over SKU, stock on hand, price.
class SaleCandidateModel final : public LiveTableModel<ProductVariant> {
public:
    enum Column { item, stock, price, columnCount_ };
    static constexpr int CaptionRole = Qt::UserRole + 1;
    explicit SaleCandidateModel(QObject* parent = nullptr);
    void setSecondaryColor(const QColor& color) { secondary_ = color; }

private:
    QColor secondary_;
};

// The saved customers a typed name suggests, with their number of sales.
class CustomerSuggestionModel final : public LiveTableModel<Customer> {
public:
    enum Column { name, phone, sales, columnCount_ };
    explicit CustomerSuggestionModel(QObject* parent = nullptr);
    void setSecondaryColor(const QColor& color) { secondary_ = color; }
    // The customers with their sale counts, counted by the store rather than by loading every sale.
    void setSuggestions(std::vector<Customer*> customers, QHash<QUuid, qint64> saleCounts);
    // "1 sale", "3 sales".
    QString saleCountText(const Customer& customer) const;

private:
    QColor secondary_;
    QHash<QUuid, qint64> counts_;
};

class RecordSaleSheet final : public QWidget {
    Q_OBJECT
public:
    struct Recorded {
        QUuid id;
        QString text;
    };

    explicit RecordSaleSheet(const AppContext& context, QWidget* parent = nullptr);
    ~RecordSaleSheet() override;
    QSize sizeHint() const override;

    // The clock the sheet dates sales by; the system's by default.
    void setClock(std::function<QDateTime()> clock);

    const SaleDraft& draft() const { return draft_; }
    const SaleCalculator::Totals& totals() const { return totals_; }
    const std::vector<StockShortfall>& shortfalls() const { return shortfalls_; }
    const std::vector<Recorded>& recorded() const { return recorded_; }
    QString errorMessage() const;
    // At most eight active items for the search text, by name.
    std::vector<ProductVariant*> matches() const;
    // Whether the sale date is one the user picked (else it follows the clock).
    bool datePicked() const { return datePicked_; }

    // Return in the item search.
    void submitSearch();
    // Puts one unit of the variant on the draft and readies the search for the next item.
    void add(const ProductVariant& variant);
    // Makes the customer the sale's customer.
    void choose(const Customer& customer);
    // Record Sale (Ctrl+Return): records the draft, asking for approval when it sells beyond stock.
    void recordSale() { record(nullptr); }
    void showReceipt(const QUuid& saleID);

signals:
    // Cancel or Done: the sheet is finished; its presenter ends it. The sales recorded stay recorded.
    void done();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct LineRow;
    struct ItemIndex;
    // The active items for the search text, in name order; `limit` of them at most (0: all).
    std::vector<ProductVariant*> candidates(size_t limit) const;

    void build();
    QWidget* buildDetails();
    QWidget* buildSearch();
    QWidget* buildLines();
    QWidget* buildNoteColumn();
    void changeDraft(const std::function<void(SaleDraft&)>& change);
    void recompute();
    void refreshAll();
    void refreshMatches();
    void refreshDetails();
    void refreshSuggestions();
    // The suggestions the keyboard moves through: the customers listed, then the row that adds one.
    int suggestionCount() const;
    void markSuggestion(int index);
    void showMark();
    // Return in the customer field: the marked suggestion is chosen; false when none is marked.
    bool chooseMarked();
    void refreshLines();
    void refreshTotals();
    void refreshNotes();
    void updateRow(LineRow& row, size_t position);
    void removeLine(const QUuid& lineID);
    void commitEditing();
    void followTyping(NumberField* field, std::function<void(double)> write);
    void record(const User* approvedBy);
    void askToConfirm(const std::vector<StockShortfall>& shortfalls);
    void askForPIN(const std::vector<StockShortfall>& shortfalls);
    void addRecorded(const Recorded& entry);
    void openNewCustomer();
    QDateTime now() const { return clock_(); }
    void followClock();

    AppContext context_;
    std::function<QDateTime()> clock_;
    SaleDraft draft_;
    SaleCalculator::Totals totals_;
    std::vector<SaleCalculator::TaxPiece> breakdown_;
    std::vector<StockShortfall> shortfalls_;
    std::vector<Recorded> recorded_;
    bool datePicked_ = false;
    int markedSuggestion_ = -1;      // -1: none; the rows listed, then the add row
    QString suggestedFor_;           // the typed name the listed suggestions are for
    bool suggestionsClosed_ = false; // Escape closed them; typing opens them again
    bool updating_ = false;

    LiveQuery<ProductVariant>* variants_ = nullptr;
    std::unique_ptr<ItemIndex> items_;
    bool prepared_ = false;   // the index and the customers' keys made once the sheet was first drawn
    SaleCandidateModel* matchModel_ = nullptr;
    CustomerSuggestionModel* customerModel_ = nullptr;

    QDateEdit* date_ = nullptr;
    QComboBox* channel_ = nullptr;
    QComboBox* payment_ = nullptr;
    QStackedWidget* customerStack_ = nullptr;
    ElidedLabel* chipText_ = nullptr;
    QToolButton* chipRemove_ = nullptr;
    QLineEdit* customerName_ = nullptr;
    QLineEdit* customerPhone_ = nullptr;
    QToolButton* addCustomer_ = nullptr;
    QFrame* suggestions_ = nullptr;
    QTableView* suggestionList_ = nullptr;
    QPushButton* addTyped_ = nullptr;
    ElidedLabel* addTypedText_ = nullptr;

    QLineEdit* search_ = nullptr;
    QTableView* matchList_ = nullptr;
    QLabel* noMatch_ = nullptr;

    QScrollArea* linesScroll_ = nullptr;
    QWidget* linesBox_ = nullptr;
    QVBoxLayout* linesLayout_ = nullptr;
    QLabel* noLines_ = nullptr;
    std::vector<std::unique_ptr<LineRow>> rows_;

    QWidget* totalsBox_ = nullptr;
    QGridLayout* totalsGrid_ = nullptr;

    QLineEdit* note_ = nullptr;
    NumberField* saleDiscount_ = nullptr;
    QLabel* warning_ = nullptr;
    ErrorLine* error_ = nullptr;
    QScrollArea* recordedScroll_ = nullptr;
    QVBoxLayout* recordedLines_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* record_ = nullptr;
};

} // namespace vl
