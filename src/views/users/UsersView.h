#pragma once
// The Users section: every login with its role, sign-in state and PIN mark; a legend of the roles while
// no user is selected; the editor of the selected user; and the sheet that adds one. Users are switched
// off, never deleted. Every rule is the user service's: this screen passes what was typed and shows the
// outcome.
#include "app/AppContext.h"
#include "components/ListEditorFrame.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace vl {

class BannerView;
class User;
class UserEditor;
template <class T> class LiveQuery;
template <class T> class LiveTableModel;

class UsersView : public QWidget {
    Q_OBJECT
public:
    explicit UsersView(const AppContext& context, QWidget* parent = nullptr);

    std::optional<QUuid> selection() const { return selection_; }
    void select(std::optional<QUuid> id);
    UserEditor* editor() const { return editor_; }
    BannerView* bannerView() const { return banner_; }
    QTableView* table() const { return table_; }
    LiveTableModel<User>* model() const { return model_; }
    void showNew();

    enum Column { nameColumn, pinColumn, stateColumn, columnCount_ };

private:
    void showRows();
    void showDetail();
    QWidget* makeLegend(QWidget* parent);
    void editorDone(const QString& message, bool isError);

    AppContext context_;
    ListEditorFrame frame_;
    LiveQuery<User>* users_;
    LiveTableModel<User>* model_;
    std::optional<QUuid> selection_;
    QLabel* count_;
    QPushButton* new_;
    BannerView* banner_;
    QTableView* table_;
    QStackedWidget* detail_;
    QWidget* legend_;
    UserEditor* editor_ = nullptr;
};

} // namespace vl
