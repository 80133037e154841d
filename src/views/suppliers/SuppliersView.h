#pragma once
// The Suppliers section: the companies the shop buys from, searched by name and contact person, with
// archived ones on request, and the editor of the selected supplier beside the list. Admins and
// managers add, edit, archive, restore and delete; everybody else reads.
#include "app/AppContext.h"
#include "components/ListEditorFrame.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace vl {

class BannerView;
class EmptyStateView;
class Supplier;
class SupplierEditor;
template <class T> class LiveQuery;
template <class T> class LiveTableModel;

class SuppliersView : public QWidget {
    Q_OBJECT
public:
    explicit SuppliersView(const AppContext& context, QWidget* parent = nullptr);

    enum Column { nameColumn, badgeColumn, productsColumn, columnCount_ };

    std::optional<QUuid> selection() const { return selection_; }
    void select(std::optional<QUuid> id);
    SupplierEditor* editor() const { return editor_; }
    BannerView* bannerView() const { return banner_; }
    QTableView* table() const { return table_; }
    LiveTableModel<Supplier>* model() const { return model_; }
    EmptyStateView* emptyState() const { return empty_; }
    // Whether a supplier passes the search and the archived filter.
    bool passes(const Supplier& supplier) const;
    static QString contactLine(const Supplier& supplier);

    void showNew();
    void add(const QString& name);

private:
    void showRows();
    void showDetail();
    void editorClosed(const QString& message);

    AppContext context_;
    ListEditorFrame frame_;
    LiveQuery<Supplier>* suppliers_;
    LiveTableModel<Supplier>* model_;
    std::optional<QUuid> selection_;
    QLineEdit* search_;
    QPushButton* showArchived_;
    QPushButton* new_;
    BannerView* banner_;
    QStackedWidget* list_;
    EmptyStateView* empty_;
    QTableView* table_;
    QStackedWidget* detail_;
    SupplierEditor* editor_ = nullptr;
};

} // namespace vl
