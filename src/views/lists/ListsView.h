#pragma once
// The categories and the storage locations side by side, each entry with the number of products that
// use it. Users who may edit lists add, rename and delete entries here; each change is logged and saved
// at once, and a failed save is told and undone.
#include "app/AppContext.h"
#include "services/ListService.h"

#include <QUuid>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace vl {

class EmptyStateView;
class ErrorLine;
class LiveTableModelBase;
class RowActions;

struct LookupItem {
    QUuid id;
    QString name;
    int count = 0;
    bool isSample = false;
};

// The columns of either list: the name, the sample mark, the product count and the row's buttons.
namespace LookupModel {
enum Column { name, sample, count, actions, columnCount_ };
}

class LookupList final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { category, location };

    LookupList(const AppContext& context, Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    QString noun() const;
    QString capitalisedNoun() const;
    QString title() const;
    // The entries listed, in row order.
    std::vector<LookupItem> items() const;
    QString errorMessage() const;
    RowActions* rowActions() const { return rowActions_; }
    // The height the error line needs at the list's width (0 without an error), and the height it is
    // given, so that two lists side by side keep their rows level.
    int errorLineHeight() const;
    void setErrorSlotHeight(int height);

signals:
    void errorLineChanged();

public:

    // The New button's sheet, the pencil's sheet and the trash's confirmation.
    void showNew();
    void showRename(const LookupItem& item);
    void confirmDelete(const LookupItem& item);
    // What they run.
    void add(const QString& name);
    void rename(const LookupItem& item, const QString& newName);
    void remove(const LookupItem& item);

private:
    template <class T>
    void listRecords();
    void showRows();
    bool allowed();
    ListKind listKind() const;
    // Runs one write of the list service; its failure (already rolled back) is shown on the list.
    bool write(const std::function<void(ListService&)>& change);
    void setError(const QString& text);
    void rebuildRowWidgets();

    AppContext context_;
    Kind kind_;
    LiveTableModelBase* model_ = nullptr;
    std::function<LookupItem(int row)> itemAt_;
    QPushButton* new_ = nullptr;
    ErrorLine* error_ = nullptr;
    QWidget* errorSlot_ = nullptr;
    RowActions* rowActions_ = nullptr;
    QStackedWidget* content_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    QTableView* table_ = nullptr;
};

class ListsView final : public QWidget {
    Q_OBJECT
public:
    ListsView(const AppContext& context, QWidget* parent = nullptr);
    LookupList* categories() const { return categories_; }
    LookupList* locations() const { return locations_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void alignLists();
    LookupList* categories_;
    LookupList* locations_;
};

} // namespace vl
