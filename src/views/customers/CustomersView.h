#pragma once
// The Customers section: the shop's customers searched by name, e-mail or phone, archived ones on
// request, a footer with their count and what they spent, the export of the listed customers, the
// new-customer sheet, and the editor of the selected customer beside the list. Other screens open a
// customer here through the action bus. The screen writes nothing itself.
#include "app/AppContext.h"
#include "components/ListEditorFrame.h"
#include "services/CustomerService.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <array>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace vl {

class BannerView;
class Customer;
class CustomerEditor;
class EmptyStateView;
template <class T> class LiveQuery;
template <class T> class LiveTableModel;

// Each customer's sale count and total spent (kept by the customer service until customers, sales or
// returns change), and its search keys, kept until customers change: the list, its footer and every
// keystroke read them.
class CustomerFigures {
public:
    using Figures = CustomerService::Figures;
    struct Keys {
        QString lowerName;
        QString lowerEmail;
        QString phoneKey;
    };
    CustomerFigures(Store& store, CustomerService& service) : store_(store), service_(service) {}
    const Figures& figures(const Customer* customer);
    const Keys& keys(const Customer* customer);

private:
    Store& store_;
    CustomerService& service_;
    QHash<const Customer*, Keys> keys_;
    quint64 keysAt_ = 0;
};

class CustomersView : public QWidget {
    Q_OBJECT
public:
    explicit CustomersView(const AppContext& context, QWidget* parent = nullptr);
    ~CustomersView() override;

    enum Column { nameColumn, badgeColumn, spentColumn, columnCount_ };

    std::optional<QUuid> selection() const { return selection_; }
    void select(std::optional<QUuid> id);
    CustomerEditor* editor() const { return editor_; }
    BannerView* bannerView() const { return banner_; }
    QTableView* table() const { return table_; }
    LiveTableModel<Customer>* model() const { return model_; }
    EmptyStateView* emptyState() const { return empty_; }
    QLabel* footer() const { return footer_; }
    QLineEdit* searchField() const { return search_; }
    QPushButton* showArchivedButton() const { return showArchived_; }
    // The listed customers, in list order.
    std::vector<Customer*> filtered() const;
    CustomerFigures& figures() { return figures_; }

    void exportCustomers();
    void takeRequest();
    void showNew();

private:
    bool passes(const Customer& customer);
    void searchChanged();
    void showRows();
    void showDetail();
    void editorClosed(const QString& message);

    AppContext context_;
    ListEditorFrame frame_;
    CustomerFigures figures_;
    LiveQuery<Customer>* customers_;
    LiveTableModel<Customer>* model_;
    std::optional<QUuid> selection_;
    QString query_;
    QString queryDigits_;
    QLineEdit* search_;
    QPushButton* showArchived_;
    QPushButton* new_;
    BannerView* banner_;
    QStackedWidget* list_;
    EmptyStateView* empty_;
    QTableView* table_;
    QLabel* footer_;
    QPushButton* export_;
    QStackedWidget* detail_;
    CustomerEditor* editor_ = nullptr;
};

} // namespace vl
