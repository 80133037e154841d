/*
 * Builds a searchable customer table beside an editor pane and keeps the two in step. A live query
 * feeds the table model, whose filter is passes(); each refresh of the model runs showRows(),
 * which picks the table or the empty state, totals the footer and then has showDetail() match the
 * pane to the selection. The selection is held as an id, not a pointer, and is looked up in the
 * store whenever the pane is brought up to date. A request from the action bus and a newly created
 * customer both clear the search and refresh the model first, then select their customer.
 */
#include "views/customers/CustomersView.h"

#include "app/ActionBus.h"
#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "components/BannerView.h"
#include "components/EmptyStateView.h"
#include "components/ListEditorFrame.h"
#include "components/LiveTableModel.h"
#include "components/SheetHost.h"
#include "components/Style.h"
#include "components/TwoLineDelegate.h"
#include "models/Models.h"
#include "models/Sales.h"
#include "platform/FilePanels.h"
#include "services/CustomerService.h"
#include "services/ReceiptDocument.h"
#include "services/ReportCSV.h"
#include "utilities/Formatting.h"
#include "views/customers/CustomerEditor.h"
#include "views/sales/CustomerFormSheet.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace vl {

namespace {

const QString kEmptyMessage = QStringLiteral(
    "Save the people you sell to \u2014 phone orders, wholesale buyers, regulars \u2014 and see everything they've "
    "bought. You can also add a customer while recording a sale.");

} // namespace

// ---- figures -------------------------------------------------------------------------------------

const CustomerFigures::Figures& CustomerFigures::figures(const Customer* c) {
    // Stands in for a customer the service has no entry for. It is static because a reference to
    // it is returned.
    static const Figures none;
    const QHash<const Customer*, Figures>& all = service_.figures();
    const auto it = all.constFind(c);
    // The reference may point into the service's own table, so read it at once, as the callers
    // here do, and don't keep it across a change of the data.
    return it == all.constEnd() ? none : *it;
}

const CustomerFigures::Keys& CustomerFigures::keys(const Customer* c) {
    const quint64 now = store_.generation(Entity::Customer);
    // Another generation number means customers have changed since the keys were made. All of them
    // go, not just the changed ones, so no entry stays behind under the pointer of a customer that
    // is gone.
    if (now != keysAt_) {
        keys_.clear();
        keysAt_ = now;
    }
    // Keys are made on first request, so customers that are never tested against a search text
    // cost nothing. A later insert may move the entries of a QHash: finish with one customer's
    // keys before asking for another's.
    auto it = keys_.find(c);
    if (it == keys_.end())
        it = keys_.insert(c, Keys{c->name().toLower(), c->email().toLower(), CustomerService::phoneKey(c->phone())});
    return *it;
}

// ---- the screen ----------------------------------------------------------------------------------

CustomersView::CustomersView(const AppContext& context, QWidget* parent)
    : QWidget(parent), context_(context), frame_(this, 380), figures_(context.store, context.environment.customers()) {
    setObjectName(QStringLiteral("customersView"));
    setWindowTitle(QStringLiteral("Customers"));
    frame_.addSearchBar(QStringLiteral("Search name, phone or email"), QStringLiteral("New Customer"),
                        QStringLiteral("person.crop.circle.badge.plus"));
    // These pointers are copies of what the frame has made so far, so each can be read only after
    // its own add call: the search bar here, the table, the footer and the detail pane further
    // down.
    search_ = frame_.search;
    showArchived_ = frame_.showArchived;
    new_ = frame_.newButton;
    banner_ = frame_.banner;

    // The figures come from the sales, so the list follows them as well as the customers; the
    // store reads them while the customers are read and sorted.
    context_.environment.customers().prepareFigures();
    customers_ = new LiveQuery<Customer>(context_.store, {}, {localized<Customer>(Customer::F::name)},
                                         EntitySet::of({Entity::Sale, Entity::SaleReturn}), this);
    // Sized by the enum's last value and filled by index, so a new column needs its name before
    // columnCount_ and its own entry here.
    std::vector<TableColumn<Customer>> columns(columnCount_);
    columns[nameColumn] = {QStringLiteral("Customer"), [](const Customer& c) { return c.name(); }};
    columns[nameColumn].toolTip = [](const Customer& c) { return c.name(); };
    columns[nameColumn].data = [](const Customer& c, int role) -> QVariant {
        if (role != TwoLineDelegate::captionRole) return {};
        return c.phone().isEmpty() ? QStringLiteral("No phone") : c.phone();
    };
    columns[badgeColumn] = {QString(), [](const Customer&) { return QString(); }};
    // One list of marks serves two roles: the badge delegate gets the list, a screen reader the
    // joined text, such as "Sample, Archived". The cell's own text is empty, so those words are
    // all it has to read out.
    columns[badgeColumn].data = [](const Customer& c, int role) -> QVariant {
        if (role != BadgeCellDelegate::badgesRole && role != Qt::AccessibleTextRole) return {};
        QStringList marks;
        if (c.isSample()) marks << QStringLiteral("Sample");
        if (c.isArchived()) marks << QStringLiteral("Archived");
        if (role == Qt::AccessibleTextRole) return marks.join(QStringLiteral(", "));
        return marks;
    };
    columns[spentColumn] = {QString(),
                            [this](const Customer& c) { return Currency::format(figures_.figures(&c).totalSpent); },
                            Qt::AlignRight | Qt::AlignVCenter};
    columns[spentColumn].data = [this](const Customer& c, int role) -> QVariant {
        if (role != TwoLineDelegate::captionRole) return {};
        // A count of 1 gives "1 sale"; 0 and 2 give "0 sales" and "2 sales".
        const qint64 n = figures_.figures(&c).saleCount;
        return QString::number(n) + QStringLiteral(" sale") + (n == 1 ? QString() : QStringLiteral("s"));
    };
    model_ = new LiveTableModel<Customer>(std::move(columns), this);

    table_ = frame_.addTable(QStringLiteral("customersTable"), QStringLiteral("Customers"),
                             QStringLiteral("person.crop.rectangle.stack"), kEmptyMessage);
    list_ = frame_.list;
    empty_ = frame_.empty;
    table_->setItemDelegateForColumn(badgeColumn, new BadgeCellDelegate(table_));
    table_->setItemDelegateForColumn(spentColumn, new TwoLineDelegate(table_));
    table_->setWordWrap(false);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // passes() reads showArchived_ and the query fields, so the search bar has to exist before the
    // model runs this.
    model_->setFilter([this](const Customer& c) { return passes(c); });
    model_->attachTo(table_);
    model_->setQuery(customers_);
    // Fixed widths: fitting columns to their contents would measure every row of a long list.
    table_->horizontalHeader()->setSectionResizeMode(nameColumn, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(badgeColumn, QHeaderView::Fixed);
    table_->horizontalHeader()->setSectionResizeMode(spentColumn, QHeaderView::Fixed);
    table_->setColumnWidth(badgeColumn, 130);
    table_->setColumnWidth(spentColumn, 110);

    frame_.addFooter(QStringLiteral("Export these customers to a CSV file for Excel"));
    footer_ = frame_.footer;
    export_ = frame_.exportButton;

    // At the smallest window the list's toolbar needs what the editor can spare: the editor's fields
    // stretch, the list's search prompt cannot be cut.
    frame_.addDetail(
        420,
        [](QWidget* pane) {
            auto* none = new EmptyStateView(QStringLiteral("person.text.rectangle"), QStringLiteral("Select a customer"),
                                            QStringLiteral("Choose a customer to see their details and everything they've bought."),
                                            pane);
            none->setObjectName(QStringLiteral("noSelection"));
            return none;
        },
        {480, 620});
    detail_ = frame_.detail;

    connect(model_, &LiveTableModelBase::refreshed, this, &CustomersView::showRows);
    frame_.followSelection(this, model_, &selection_, true, [this](std::optional<QUuid> id) { select(id); });
    connect(search_, &QLineEdit::textChanged, this, &CustomersView::searchChanged);
    // A refresh is enough: passes() reads the button's state itself.
    connect(showArchived_, &QPushButton::toggled, this, [this] { model_->refresh(); });
    connect(new_, &QPushButton::clicked, this, &CustomersView::showNew);
    connect(export_, &QPushButton::clicked, this, &CustomersView::exportCustomers);
    connect(&context_.actions, &ActionBus::showCustomerIDChanged, this, &CustomersView::takeRequest);
    connect(&context_.session, &SessionStore::permissionsChanged, this, [this] {
        frame_.dropEditor(editor_);   // the editor's buttons follow the right
        // Ends in showDetail(), which makes the editor again with the right as it now stands; the
        // New Customer button is set on the way.
        showRows();
    });
    // Refreshes from before the connections above did not reach this view, so the first showing is
    // done by hand. takeRequest() then picks up a customer that was asked for before this screen
    // existed.
    showRows();
    takeRequest();
}

CustomersView::~CustomersView() = default;

std::vector<Customer*> CustomersView::filtered() const { return model_->records(); }

void CustomersView::searchChanged() {
    query_ = search_->text().trimmed().toLower();
    // The typed text goes through the same phoneKey() as the saved numbers, so both sides of the
    // comparison have the same form.
    queryDigits_ = CustomerService::phoneKey(query_);
    model_->refresh();
}

// The archived switch and the empty search are settled first, before any keys are made. Name and
// e-mail match anywhere in the text: "Ann " is trimmed and lowered to "ann" and finds "Joanna".
bool CustomersView::passes(const Customer& c) {
    if (c.isArchived() && !showArchived_->isChecked()) return false;
    if (query_.isEmpty()) return true;
    const CustomerFigures::Keys& keys = figures_.keys(&c);
    if (keys.lowerName.contains(query_) || keys.lowerEmail.contains(query_)) return true;
    // Every string contains the empty one, so without the length test a search that gives no phone
    // key would match everybody. Keys of one or two characters are not tried either; three is the
    // least.
    return queryDigits_.size() > 2 && keys.phoneKey.contains(queryDigits_);
}

void CustomersView::showRows() {
    // Either right is enough to add a customer, whereas the editor made in showDetail() is given
    // the right to edit alone.
    new_->setVisible(context_.session.can(Permission::recordSales) || context_.session.can(Permission::editCustomers));
    const std::vector<Customer*> rows = model_->records();
    if (rows.empty()) {
        // The query's size is counted before the model's filter, so zero means there are no
        // customers at all. Customers hidden by the search or by the archived switch give the
        // other title.
        empty_->setContent(QStringLiteral("person.crop.rectangle.stack"),
                           customers_->size() == 0 ? QStringLiteral("No customers yet") : QStringLiteral("No matching customers"),
                           kEmptyMessage);
        list_->setCurrentWidget(empty_);
    } else {
        list_->setCurrentWidget(table_);
    }
    // Adds up the listed rows only, so the footer's sum follows the search and the archived
    // switch.
    double spent = 0;
    for (const Customer* c : rows) spent += figures_.figures(c).totalSpent;
    footer_->setText(QString::number(rows.size()) + QStringLiteral(" customers \u00B7 ") + Currency::format(spent) +
                     QStringLiteral(" spent"));
    showDetail();
}

void CustomersView::select(std::optional<QUuid> id) {
    // Moving the table's row can report the same id back here. selection_ is set before
    // selectRow() so that such a call ends at this test.
    if (id == selection_) return;
    selection_ = id;
    frame_.selectRow(model_, id, true);
    showDetail();
}

void CustomersView::showDetail() {
    Customer* shown = nullptr;
    // Asks the store and not the rows, so a selected customer is found even when the search hides
    // it. An id without a record leaves the pointer null.
    if (selection_) shown = context_.store.first<Customer>(Filter<Customer>::eq(Customer::F::id, *selection_));
    // The accessor tells the frame which customer the present editor holds. Editors are made only
    // in this lambda, which also ties each one's closed() to editorClosed().
    frame_.showEditor(editor_, shown, &CustomerEditor::customer, [this](Customer* c) {
        auto* editor = new CustomerEditor(context_, c, context_.session.can(Permission::editCustomers), detail_);
        connect(editor, &CustomerEditor::closed, this, &CustomersView::editorClosed);
        return editor;
    });
}

void CustomersView::editorClosed(const QString& message) {
    banner_->showSuccess(message);
    select(std::nullopt);
}

void CustomersView::takeRequest() {
    const std::optional<QUuid> id = context_.actions.showCustomerID();
    if (!id) return;
    // Cleared before it is acted on, so the same request is not taken twice; if the change signal
    // leads back here, the test above ends that call.
    context_.actions.setShowCustomerID(std::nullopt);
    // An archived customer would not pass the filter, so the switch is turned on for one. A switch
    // already on is left alone, and an unknown id leaves it off.
    if (!showArchived_->isChecked()) {
        const Customer* c = context_.store.first<Customer>(Filter<Customer>::eq(Customer::F::id, *id));
        showArchived_->setChecked(c && c->isArchived());
    }
    search_->clear();
    // Clearing a field that is already empty sends no textChanged, so the refresh is asked for
    // here too. It comes before select(), which needs the customer's row in the table.
    model_->refresh();
    select(id);
}

void CustomersView::exportCustomers() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Taken once, so the count in the banner is that of the file even if the list changes while
    // the save panel is open.
    const std::vector<Customer*> rows = filtered();
    const auto settings = context_.store.fetch<AppSettings>();
    // The ten titles have to stay in the order in which CustomerService::exportRows() fills its
    // cells.
    const QStringList headers = {QStringLiteral("Name"),        QStringLiteral("Phone"),  QStringLiteral("Email"),
                                 QStringLiteral("Address"),     QStringLiteral("Notes"),  QStringLiteral("Sales"),
                                 QStringLiteral("Total Spent"), QStringLiteral("Last Purchase"), QStringLiteral("Status"),
                                 QStringLiteral("Added")};
    QList<QStringList> cells;
    for (QStringList& row : CustomerService::exportRows(rows)) cells.append(std::move(row));
    const QByteArray data = ReportCSV::data(QStringLiteral("Customers"),
                                            QStringLiteral("As of ") + ReceiptDocument::dateText(QDate::currentDate()),
                                            settings.empty() ? nullptr : settings.front(), headers, cells);
    // Each override cursor needs its own restore. It comes before the save panel, which waits for
    // the user and not for work.
    QGuiApplication::restoreOverrideCursor();
    const std::optional<QString> path = FilePanels::saveCSV(QStringLiteral("Customers"), data);
    if (!path) return;
    banner_->showSuccess(QStringLiteral("Exported ") + QString::number(rows.size()) + QStringLiteral(" customers to ") +
                         QFileInfo(*path).fileName() + QStringLiteral("."));
}

void CustomersView::showNew() {
    auto* sheet = new CustomerFormSheet(context_, search_->text().trimmed(), QString());
    connect(sheet, &CustomerFormSheet::done, this, [this](Customer* created) {
        // Null means the sheet ended without a new customer, so search and selection stay as they
        // were.
        if (!created) return;
        // The old search might hide the new customer, so it is cleared before the row is selected.
        search_->clear();
        model_->refresh();
        select(created->id());
        banner_->showSuccess(QStringLiteral("Added ") + created->name() + QStringLiteral("."));
    });
    SheetHost::of(this)->present(sheet, &CustomerFormSheet::done);
}

} // namespace vl
