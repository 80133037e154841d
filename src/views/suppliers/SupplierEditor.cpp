/*
 * Edits one supplier in a form, lists the first of its products by name, and offers to save,
 * archive or delete it. The constructor builds the controls and load() fills them; the widgets
 * alone hold what is typed until save() collects it. Each write checks the permission, leaves the
 * work to SupplierService, and ends either with the error's message in the error line or with
 * closed and a text saying what was done. Without canEdit the form is disabled and the controls
 * for writing aren't made.
 */
#include "views/suppliers/SupplierEditor.h"

#include "app/SessionStore.h"
#include "components/Badges.h"
#include "components/ElidedLabel.h"
#include "components/ErrorLine.h"
#include "components/ListEditorFrame.h"
#include "components/Style.h"
#include "models/Models.h"
#include "services/SupplierService.h"
#include "utilities/Formatting.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace vl {

namespace {

// Limits the rows alone; the number in the section's title counts all products.
constexpr int kProductsShown = 12;

QLabel* secondary(const QString& text, QWidget* parent, bool small = false) {
    auto* label = new QLabel(text, parent);
    if (small) label->setFont(Style::font(Style::TextStyle::caption));
    Style::setTextColor(label, Style::secondaryText(parent));
    return label;
}

} // namespace

// Only 1 takes the singular: "0 days", "1 day", "2 days".
QString SupplierEditor::leadTimeText(int days) {
    return QStringLiteral("Lead Time: ") + QString::number(days) + QStringLiteral(" day") +
           (days == 1 ? QString() : QStringLiteral("s"));
}

// Sorts a copy, so the supplier's own order is untouched. Products with equal names keep that
// order, and the comparison respects case, which puts "Zinc" before "apple".
std::vector<Product*> SupplierEditor::products() const {
    std::vector<Product*> list = supplier_->products();
    std::stable_sort(list.begin(), list.end(), [](const Product* a, const Product* b) { return a->name() < b->name(); });
    return list;
}

// The supplier is kept as a plain pointer and read again at each write, so it must not be null and
// has to live as long as the editor uses it.
SupplierEditor::SupplierEditor(const AppContext& context, Supplier* supplier, bool canEdit, QWidget* parent)
    : QWidget(parent), context_(context), supplier_(supplier), canEdit_(canEdit) {
    setObjectName(QStringLiteral("supplierEditor"));
    const auto [body, column] = buildEditorBody(this);

    auto* details = new QGroupBox(QStringLiteral("Supplier"), body);
    details->setObjectName(QStringLiteral("detailsSection"));
    auto* form = new QFormLayout(details);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    name_ = formLine(QStringLiteral("Name"), "nameField", details);
    contact_ = formLine(QStringLiteral("Contact Person"), "contactField", details);
    phone_ = formLine(QStringLiteral("Phone"), "phoneField", details);
    email_ = formLine(QStringLiteral("Email"), "emailField", details);
    address_ = formText(QStringLiteral("Address"), "addressField", 3, details);
    notes_ = formText(QStringLiteral("Notes"), "notesField", 4, details);
    form->addRow(QStringLiteral("Name"), name_);
    form->addRow(QStringLiteral("Contact Person"), contact_);
    form->addRow(QStringLiteral("Phone"), phone_);
    form->addRow(QStringLiteral("Email"), email_);
    form->addRow(QStringLiteral("Address"), address_);
    auto* leadRow = new QHBoxLayout;
    leadTimeLabel_ = new QLabel(details);
    leadTimeLabel_->setObjectName(QStringLiteral("leadTimeLabel"));
    leadTime_ = new QSpinBox(details);
    leadTime_->setObjectName(QStringLiteral("leadTimeStepper"));
    leadTime_->setAccessibleName(QStringLiteral("Lead Time"));
    // load() clamps to the same range; the two have to change together.
    leadTime_->setRange(0, 180);
    const QString tip = QStringLiteral("How long an order takes to arrive. Used for reorder suggestions.");
    leadTime_->setToolTip(tip);
    leadTimeLabel_->setToolTip(tip);
    leadRow->addWidget(leadTimeLabel_);
    leadRow->addStretch(1);
    leadRow->addWidget(leadTime_);
    form->addRow(leadRow);
    form->addRow(QStringLiteral("Notes"), notes_);
    // Disabling the group disables all the fields inside it, so none needs its own check.
    details->setEnabled(canEdit);
    column->addWidget(details);
    connect(leadTime_, &QSpinBox::valueChanged, this, [this](int days) { leadTimeLabel_->setText(leadTimeText(days)); });

    // Read once: the title, the rows and the condition handed to the archive row all rest on this
    // list, which isn't updated while the editor is open.
    const std::vector<Product*> list = products();
    auto* productsBox = new QGroupBox(QStringLiteral("Products (") + QString::number(list.size()) + QStringLiteral(")"), body);
    productsBox->setObjectName(QStringLiteral("productsSection"));
    auto* rows = new QVBoxLayout(productsBox);
    if (list.empty()) rows->addWidget(secondary(QStringLiteral("No products name this supplier yet."), productsBox));
    for (size_t i = 0; i < list.size() && i < size_t(kProductsShown); ++i) {
        const Product* p = list[i];
        auto* row = new QHBoxLayout;
        auto* name = new ElidedLabel(productsBox);
        name->setFullText(p->name());
        name->setObjectName(QStringLiteral("productName"));
        row->addWidget(name, 1);
        if (p->isArchived()) row->addWidget(new ArchivedBadge(productsBox));
        auto* onHand = secondary(Quantity::format(p->quantityOnHand()) + QStringLiteral(" on hand"), productsBox);
        row->addWidget(onHand);
        rows->addLayout(row);
    }
    // With 15 products, 12 have a row and this line says "…and 3 more".
    if (list.size() > size_t(kProductsShown)) {
        auto* more = secondary(QStringLiteral("\u2026and ") + QString::number(list.size() - kProductsShown) +
                                   QStringLiteral(" more. Filter Products by supplier to see them all."),
                               productsBox, true);
        more->setObjectName(QStringLiteral("moreProducts"));
        more->setWordWrap(true);
        rows->addWidget(more);
    }
    column->addWidget(productsBox);

    // Made even without canEdit, since errorMessage() uses it without a check.
    error_ = addErrorLine(body, column);

    if (canEdit) {
        addSaveButton(this, body, column, [this] { save(); });
        // Return saves from the single-line fields; in the address and the notes it starts a new
        // line.
        for (QLineEdit* f : {name_, contact_, phone_, email_}) connect(f, &QLineEdit::returnPressed, this, &SupplierEditor::save);
        // The callback reads the archived state at the click instead of capturing the one known
        // now.
        addArchiveRow(body, column, QStringLiteral("Supplier"), supplier->isArchived(), list.empty(),
                      [this] { setArchived(!supplier_->isArchived()); }, [this] { confirmDelete(); });
    }
    column->addStretch(1);
    load();
}

QString SupplierEditor::errorMessage() const { return error_->error(); }

void SupplierEditor::fail(const QString& message) { error_->setError(message); }

void SupplierEditor::load() {
    name_->setText(supplier_->name());
    contact_->setText(supplier_->contactName());
    phone_->setText(supplier_->phone());
    email_->setText(supplier_->email());
    address_->setPlainText(supplier_->address());
    notes_->setPlainText(supplier_->notes());
    // Clamped while still 64 bits wide, so the cast to int can't overflow; a stored 200 shows as
    // 180.
    leadTime_->setValue(int(std::clamp<qint64>(supplier_->leadTimeDays(), 0, 180)));
    // Set by hand because the spin box starts at 0: loading a lead time of 0 changes nothing,
    // emits no valueChanged and would leave the label empty.
    leadTimeLabel_->setText(leadTimeText(leadTime_->value()));
}

// Asked when the write runs, not only when the buttons were made: the user may have changed since.
bool SupplierEditor::allowed() {
    if (context_.session.can(Permission::editSuppliers)) return true;
    fail(SupplierError::notAllowed().message());
    return false;
}

void SupplierEditor::save() {
    if (!allowed()) return;
    // Filled by position, so the values must follow the order of SupplierEdit's fields. The texts
    // go in as typed; nothing is trimmed here.
    const SupplierEdit edit{name_->text(),          contact_->text(), phone_->text(), email_->text(),
                            address_->toPlainText(), notes_->toPlainText(), leadTime_->value()};
    try {
        SupplierService(context_.store).save(supplier_, edit, context_.session.currentUser());
    } catch (const AppError& e) {
        // Returns without emitting closed, so the typed values stay in the form for another try.
        return fail(e.message());
    }
    // The name is read from the supplier after the save, not from the field, so the message shows
    // it as stored.
    emit closed(QStringLiteral("Saved ") + supplier_->name() + QStringLiteral("."));
}

void SupplierEditor::setArchived(bool archived) {
    if (!allowed()) return;
    try {
        SupplierService(context_.store).setArchived(supplier_, archived, context_.session.currentUser());
    } catch (const AppError& e) {
        return fail(e.message());
    }
    emit closed(archived ? QStringLiteral("Archived ") + supplier_->name() + QStringLiteral(". Its products keep it.")
                         : QStringLiteral("Restored ") + supplier_->name() + QStringLiteral("."));
}

void SupplierEditor::confirmDelete() {
    // Asked before the question, so a user without the permission sees the error instead of a
    // confirmation. remove() asks once more, as the permission may change while the dialog is
    // open.
    if (!allowed()) return;
    if (confirmDeletion(supplier_->name(), QStringLiteral("No products name this supplier, so nothing else changes."))) remove();
}

void SupplierEditor::remove() {
    if (!allowed()) return;
    // Copied before the removal, because the closing message needs the name and supplier_ must not
    // be read once the supplier is deleted.
    const QString name = supplier_->name();
    try {
        SupplierService(context_.store).remove(supplier_, context_.session.currentUser());
    } catch (const AppError& e) {
        return fail(e.message());
    }
    emit closed(QStringLiteral("Deleted ") + name + QStringLiteral("."));
}

} // namespace vl
