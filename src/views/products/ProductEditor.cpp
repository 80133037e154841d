/*
 * Builds and runs the form that edits one ProductDraft, which the editor holds by value. Field
 * signals go through edit(), which changes the draft, emits draftEdited, and then either rebuilds
 * the form or refreshes the figures that depend on it. Handlers of variant fields keep a variant's
 * id and look it up again, because the variant list can be replaced between edits. When the store
 * changes, refreshFromStore() renews pickers, header, history and the Delete button but leaves
 * typed text alone. Saving, archiving, deleting and stock changes leave as signals for the owner
 * to carry out, while a quick-add writes its list entry here through ListService.
 */
#include "views/products/ProductEditor.h"

#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "components/ElidedComboBox.h"
#include "components/Badges.h"
#include "components/NameSheet.h"
#include "components/Rows.h"
#include "components/SheetHost.h"
#include "components/Style.h"
#include "models/Models.h"
#include "platform/Alerts.h"
#include "services/ListService.h"
#include "services/CatalogService.h"
#include "services/ReceiptDocument.h"
#include "utilities/Formatting.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vl {

namespace {

// Plain text format keeps a product name such as "<b>Tea</b>" as typed instead of rendering it as
// markup. The optional name becomes the object name, by which restoreFocus() and findChild()
// locate widgets.
QLabel* plain(const QString& text, QWidget* parent, const char* name = nullptr) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    if (name) l->setObjectName(QString::fromLatin1(name));
    return l;
}

// The colour is worked out from `parent`, so pass the widget on which the text will stand.
// Wrapping is on by default; a caller that needs a single line turns it off afterwards, as
// refreshHistory() does.
QLabel* secondary(const QString& text, QWidget* parent, Style::TextStyle style, const char* name = nullptr) {
    QLabel* l = plain(text, parent, name);
    l->setFont(Style::font(style));
    Style::setTextColor(l, Style::secondaryText(parent));
    l->setWordWrap(true);
    return l;
}

// QGroupBox reads an ampersand in its title as a shortcut mark, so a literal one has to be doubled
// by the caller, as in "Price && Tax".
QGroupBox* section(const QString& title, QWidget* parent, const char* name) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFlat(false);
    return box;
}

// Digits of equal width keep figures aligned from row to row. The font's own family is kept as the
// second choice, and the style hint guides the substitution when the first is not installed.
QFont monospacedDigits(QFont f) {
    f.setStyleHint(QFont::Monospace);
    f.setFamilies({QStringLiteral("DejaVu Sans Mono"), f.family()});
    return f;
}

// The "None" and "No tax" rows are added without data, so their currentData() is invalid and reads
// as no choice. An empty box gives the same answer.
std::optional<QUuid> comboID(const QComboBox* box) {
    const QVariant v = box->currentData();
    return v.isValid() ? std::optional<QUuid>(v.toUuid()) : std::nullopt;
}

// Setting a QLineEdit's text moves the cursor to the end, even when the text is the same. Skipping
// equal text lets the user go on typing in the middle of a word while the draft is shown again.
void setTextKeepingCursor(QLineEdit* field, const QString& text) {
    if (field && field->text() != text) field->setText(text);
}

// Gives the widgets of a row their numbered object names: "variantSku" and row 2 become
// "variantSku_2". restoreFocus() cuts such names at the last underscore, so a change of the
// separator has to be made there as well.
QString name(const QString& kind, int row) { return kind + QLatin1Char('_') + QString::number(row); }

// A number field for an optional price: empty means none; exactly two decimals when shown.
class PriceField : public QLineEdit {
public:
    explicit PriceField(QWidget* parent) : QLineEdit(parent) { setAlignment(Qt::AlignRight | Qt::AlignVCenter); }
    // price_ holds the accepted value and the text is its display in the widget's locale: 2.5
    // appears as 2.50 where the decimal sign is a point.
    void setPrice(std::optional<double> v) {
        price_ = v;
        setText(v ? locale().toString(*v, 'f', 2) : QString());
        // Marks the text as set by the program, which is how commit() tells it from typing.
        setModified(false);
    }
    // Reads what was typed; false when it is no number (the shown price is put back).
    bool commit() {
        // editingFinished can come twice for one entry, on Return and again when the focus leaves.
        // After the first commit the field is unmodified, so the second reports no change and the
        // draft is not edited again.
        if (!isModified()) return false;
        const QString t = text().trimmed();
        if (t.isEmpty()) {
            // Clearing a field that held 4.50 is a change; typing blanks into an empty one is not.
            // The comparison has to come before setPrice() overwrites the old value.
            const bool changed = price_.has_value();
            setPrice(std::nullopt);
            return changed;
        }
        // Parsed with the locale that setPrice() writes in, so a decimal comma on screen is read
        // back as one.
        const auto v = NumberField::parse(t, locale());
        if (!v) {
            setPrice(price_);
            return false;
        }
        // Compares two optionals, so going from no price to 3.00 counts as a change. Retyping 2.50
        // as 2.5 does not, though setPrice() still restores the two decimals.
        const bool changed = price_ != v;
        setPrice(v);
        return changed;
    }
    std::optional<double> price() const { return price_; }

private:
    // The last accepted price, empty for none. It is what commit() puts back when the typed text
    // is no number.
    std::optional<double> price_;
};

} // namespace

// Builds the parts that last as long as the editor: the header, the error line and the empty
// scroll area. The form itself comes from rebuild(), which is called last because it uses the
// scroll area, title, stock line and badges made here.
ProductEditor::ProductEditor(const AppContext& context, ProductDraft draft, bool canEdit, QWidget* parent)
    : QWidget(parent), context_(context), draft_(std::move(draft)), canEdit_(canEdit) {
    setObjectName(QStringLiteral("productEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("editorHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 12, 20, 12);
    headerRow->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    title_ = plain(QString(), header, "editorTitle");
    title_->setFont(Style::font(Style::TextStyle::title2, QFont::Bold));
    stockLine_ = secondary(QString(), header, Style::TextStyle::callout, "editorStockLine");
    titles->addWidget(title_);
    titles->addWidget(stockLine_);
    headerRow->addLayout(titles, 1);
    badges_ = new QWidget(header);
    badges_->setObjectName(QStringLiteral("editorBadges"));
    auto* badgeRow = new QHBoxLayout(badges_);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(8);
    headerRow->addWidget(badges_, 0, Qt::AlignVCenter);
    layout->addWidget(header);

    errorLine_ = plain(QString(), this, "editorErrorLine");
    errorLine_->setFont(Style::font(Style::TextStyle::callout));
    errorLine_->setWordWrap(true);
    errorLine_->setContentsMargins(20, 0, 20, 8);
    Style::setTextColor(errorLine_, Style::color(Style::Color::red));
    // Hidden, the line takes no room in the layout; setErrorText() shows it when there is
    // something to tell.
    errorLine_->hide();
    layout->addWidget(errorLine_);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setForegroundRole(QPalette::Mid);
    layout->addWidget(line);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("editorScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Without a horizontal bar, a form wider than the viewport would be cut off. rebuild()
    // prevents that by setting the editor's minimum width from the form's.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll_, 1);

    connect(&context_.store, &Store::changed, this, &ProductEditor::refreshFromStore);
    rebuild();
}

// The width at which the variant grid fits without scrolling sideways. A grid of 600 with a scroll
// bar of 14 asks for 600 + 64 + 14 = 678. Without a grid the result is 580 or the minimum width,
// whichever is larger.
int ProductEditor::idealWidth() const {
    // The grid sits in the form's margins and its section's frame: 16 + 12 on each side.
    const int grid = gridWidth_ > 0 ? gridWidth_ + 2 * (16 + 16) + scroll_->verticalScrollBar()->sizeHint().width() : 0;
    return std::max({minimumWidth(), grid, 580});
}

void ProductEditor::focusName() {
    if (name_) name_->setFocus(Qt::OtherFocusReason);
}

// ---- the draft ---------------------------------------------------------------------------------

Product* ProductEditor::product() const {
    // Gives nullptr for a new draft and for a record that is missing or no longer live, so callers
    // have to test the result. The record is looked up on each call instead of being kept across
    // store changes.
    if (!draft_.productID) return nullptr;
    Product* p = context_.store.byId<Product>(*draft_.productID);
    return p && p->isLive() ? p : nullptr;
}

// Newest first. Sorting has to come before the cut: of 30 movements all are fetched, and the 8
// latest remain.
std::vector<StockMovement*> ProductEditor::history() const {
    if (!draft_.productID) return {};
    using Q = Filter<StockMovement>;
    std::vector<StockMovement*> all = context_.store.fetch<StockMovement>(
        Q::eq(StockMovement::F::productID, *draft_.productID), {descending<StockMovement>(StockMovement::F::timestamp)});
    if (all.size() > 8) all.resize(8);
    return all;
}

// The rate is a fraction, as refreshDerived() multiplies by one plus it. No group, a missing group
// and one that is no longer live all count as zero tax.
double ProductEditor::taxRate() const {
    if (!draft_.taxGroupID) return 0;
    const TaxGroup* g = context_.store.byId<TaxGroup>(*draft_.taxGroupID);
    return g && g->isLive() ? g->effectiveRate() : 0;
}

// Describes which rows the form has, not what is typed in them. A saved product with one active,
// stored variant and no options gives "saved|0|", the variant's id and "s-". Option names are left
// out and just their number counts, so typing a name does not ask for new widgets. A draft
// property that decides whether a widget exists belongs in this key, or setDraft() would keep the
// old form for it.
QString ProductEditor::structureKey() const {
    QString key = draft_.isNew() ? QStringLiteral("new|") : QStringLiteral("saved|");
    key += QString::number(draft_.optionNames.size());
    for (const VariantDraft& v : draft_.variants)
        key += QLatin1Char('|') + v.id.toString() + (v.existingID ? QLatin1Char('s') : QLatin1Char('n')) +
               (v.isArchived ? QLatin1Char('a') : QLatin1Char('-'));
    key += optionsMessage_ ? QStringLiteral("|m") + *optionsMessage_ : QString();
    return key;
}

// Takes a whole draft from outside. When the key matches the one recorded by rebuild(), the
// existing widgets stay and with them the focus and the cursor; otherwise the form is made anew.
void ProductEditor::setDraft(const ProductDraft& draft) {
    draft_ = draft;
    if (structureKey() != builtKey_) {
        rebuild();
        return;
    }
    // The same rows: only the figures that can change under the editor are shown again.
    setTextKeepingCursor(name_, draft_.name);
    // Compared first, so a field that already shows the right amount is not rewritten under the
    // user.
    if (cost_ && cost_->value() != draft_.costPrice) cost_->setValue(draft_.costPrice);
    if (retail_ && retail_->value() != draft_.retailPrice) retail_->setValue(draft_.retailPrice);
    // onHand_ holds a label just for the rows that show a stock figure. For a row with an opening
    // stock field, value() gives null and the row is passed over.
    for (const VariantDraft& v : draft_.variants)
        if (QLabel* l = onHand_.value(v.id)) l->setText(Quantity::format(v.quantityOnHand));
    refreshDerived();
    refreshHeader();
}

// The path by which the form's controls change the draft. The change is applied before draftEdited
// goes out, so a listener that reads the draft sees the new state. Pass `structural` when options
// or variants are added or removed, since the refresh methods cannot create or drop rows.
void ProductEditor::edit(const std::function<void(ProductDraft&)>& change, bool structural) {
    change(draft_);
    emit draftEdited();
    if (structural) {
        rebuild();
    } else {
        refreshDerived();
        refreshHeader();
    }
}

// The pointer leads into the draft's own list and holds until that list changes, so look it up
// inside edit() and do not store it. A handler whose variant has gone gets nullptr and does
// nothing.
VariantDraft* ProductEditor::variantByID(const QUuid& id) {
    for (VariantDraft& v : draft_.variants)
        if (v.id == id) return &v;
    return nullptr;
}

// An empty optional clears the message and hides the line; a text is shown behind a warning
// symbol.
void ProductEditor::setErrorText(const std::optional<QString>& text) {
    errorText_ = text;
    errorLine_->setText(text ? Style::glyph(QStringLiteral("exclamationmark.triangle.fill")) + QLatin1Char(' ') + *text
                             : QString());
    errorLine_->setVisible(text.has_value());
}

// Ends text entry first, so that a price still being typed reaches the draft before the owner
// hears saveRequested. The right to edit is checked here too, because this method can be reached
// without the Save button.
void ProductEditor::requestSave() {
    if (!canEdit_) return;
    endTextEditing();
    emit saveRequested();
}

// Commits what the user is still typing, for fields that write to the draft when editing ends and
// not at each key. A focus outside the editor is left alone.
void ProductEditor::endTextEditing() {
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused)) return;
    if (qobject_cast<QLineEdit*>(focused) || qobject_cast<QPlainTextEdit*>(focused)) {
        // clearFocus() below can make the field announce the end of editing once more. Handlers
        // must bear the repetition, as PriceField::commit() does through its modified flag.
        if (auto* field = qobject_cast<QLineEdit*>(focused)) emit field->editingFinished();
        focused->clearFocus();
    }
}

// ---- building ----------------------------------------------------------------------------------

void ProductEditor::rebuild() {
    // Read before the old form is taken out, because the bar's range shrinks once the area is
    // empty.
    const int scrolled = scroll_->verticalScrollBar()->value();
    // A button that rebuilds the form (Update Variants, Add Option, a row's remove) goes with the old
    // form; the keyboard stays where the user was, on the same control of the new form.
    QString focusedName;
    if (QWidget* f = QApplication::focusWidget(); f && content_ && content_->isAncestorOf(f)) {
        focusedName = f->objectName();
        // A control without an object name cannot be found in the new form, so Update Variants is
        // named in its place and restoreFocus() goes on from there.
        if (focusedName.isEmpty()) focusedName = QStringLiteral("updateVariantsButton");
        // Held by the editor meanwhile, so hiding the old form does not send it to the sidebar.
        scroll_->setFocus(Qt::OtherFocusReason);
    }
    // takeWidget() hands ownership back to the editor. Left in the area, the old form would be
    // deleted at once by setWidget(), possibly within the click handler of one of its own buttons.
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();   // a button of the old form may be the one being handled
    }
    // These pointers and labels belonged to the old form. A section that is not built this time
    // must leave null behind, since the refresh methods use null to tell that there is nothing to
    // fill.
    onHand_.clear();
    gridWidth_ = 0;
    name_ = nullptr;
    sku_ = nullptr;
    cost_ = retail_ = nullptr;
    withTax_ = margin_ = nullptr;
    historyRows_ = nullptr;
    deleteButton_ = nullptr;
    secondActionsRow_ = nullptr;

    // Made without a parent, as setWidget() below gives it to the scroll area.
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("editorForm"));
    form_ = new QVBoxLayout(content_);
    form_->setContentsMargins(16, 12, 16, 16);
    form_->setSpacing(12);
    form_->addWidget(buildProductSection());
    form_->addWidget(buildPriceSection());
    // Without options the single variant is edited as plain stock fields; with at least one option
    // the variants get the grid, even if none has been made yet.
    form_->addWidget(draft_.optionNames.isEmpty() ? buildStockSection() : buildVariantsSection());
    // A user who may not edit sees the options when the product has some, but not the invitation
    // to add them.
    if (!draft_.optionNames.isEmpty() || canEdit_) form_->addWidget(buildOptionsSection());
    if (!draft_.isNew()) form_->addWidget(buildHistorySection());
    if (canEdit_) form_->addWidget(buildActionsSection());
    form_->addStretch(1);
    // Handed over after its layout is filled: QScrollArea expects the layout to be in place before
    // setWidget().
    scroll_->setWidget(content_);
    // The bar limits the value to its current range, so a shorter form ends up at the nearest
    // position it has.
    scroll_->verticalScrollBar()->setValue(scrolled);
    // The editor is never narrower than its form, so the list beside it gives way instead of the form
    // running past the window's edge.
    setMinimumWidth(content_->minimumSizeHint().width() + scroll_->verticalScrollBar()->sizeHint().width());
    // Recorded for the form just built. A later setDraft() with the same key then updates this
    // form instead of replacing it.
    builtKey_ = structureKey();
    // The new pickers, history and derived figures are still empty at this point; this fills them.
    refreshFromStore();
    // Comes last, when the controls that the refresh adds or fills are there to receive the focus.
    if (!focusedName.isEmpty()) restoreFocus(focusedName);
}

// Looks for a focus target in steps: the control of the same name, the same kind in the last
// remaining row, the next Add Option, then a fixed list. With three options, removing the middle
// one keeps the focus on "removeOptionButton_1". Removing the third moves it from row 2 to row 1.
void ProductEditor::restoreFocus(const QString& objectName) {
    // Visibility is judged relative to the form, so the test also works while the window is not
    // shown. A control that cannot be reached with Tab is not accepted.
    auto usable = [this](QWidget* w) {
        return w && w->isEnabled() && w->isVisibleTo(content_) && (w->focusPolicy() & Qt::TabFocus);
    };
    QWidget* target = content_->findChild<QWidget*>(objectName);
    if (!usable(target)) {
        // A row that went (the last option removed): the same control of the last row left.
        const qsizetype cut = objectName.lastIndexOf(QLatin1Char('_'));
        // The underscore stays in the prefix, so "optionNameField_" matches the rows of that kind
        // and nothing with a longer name. A name without an underscore has no rows, and the search
        // is skipped.
        const QString kind = cut > 0 ? objectName.left(cut + 1) : QString();
        target = nullptr;
        if (!kind.isEmpty()) {
            int best = -1;
            for (QWidget* w : content_->findChildren<QWidget*>()) {
                bool number = false;
                // The text after the prefix must be a whole number; otherwise `number` stays false
                // and the widget is passed over. The highest usable row wins.
                const int row = w->objectName().startsWith(kind) ? w->objectName().mid(kind.size()).toInt(&number) : -1;
                if (number && row > best && usable(w)) {
                    best = row;
                    target = w;
                }
            }
        }
    }
    // An option added: the next Add Option while there is one; else Update Variants, which the form
    // asks for next.
    if (!usable(target) && objectName.startsWith(QLatin1String("addOption")))
        target = content_->findChild<QWidget*>(QStringLiteral("addOptionButton"));
    // Tried in order until one is usable. After the third option there is no Add Option button, so
    // Update Variants gets the focus. When one option remains, its row has no remove button, and
    // the search ends there as well.
    for (const char* fallback : {"updateVariantsButton", "addOptionsButton", "addOptionButton", "nameField"}) {
        if (usable(target)) break;
        target = content_->findChild<QWidget*>(QString::fromLatin1(fallback));
    }
    // The loop leaves its last candidate untested, so this check covers it. With nothing usable,
    // the focus stays with the scroll area, where rebuild() put it.
    if (!usable(target)) return;
    target->setFocus(Qt::OtherFocusReason);
    // Scrolling waits for the next turn of the event loop, when the new form has been laid out.
    // Another rebuild may come in between, so the guarded pointer covers a deleted widget and the
    // ancestor test one that is still waiting in an old form.
    QPointer<QWidget> shown(target);
    QTimer::singleShot(0, this, [this, shown] {
        if (shown && content_ && content_->isAncestorOf(shown)) scroll_->ensureWidgetVisible(shown);
    });
}

// Runs when the store reports a change and at the end of each rebuild. It renews what comes from
// records, and a text field keeps what the user has typed.
void ProductEditor::refreshFromStore() {
    fillPickers();
    refreshHeader();
    refreshDerived();
    refreshHistory();
    refreshActions();
}

// The title follows the draft, so a saved product's name changes as it is typed, while a new one
// stays "New Product". The stock line comes from the stored record: 12 on hand at a stored cost of
// 2.50 gives a stock value of 30, whatever cost is being typed.
void ProductEditor::refreshHeader() {
    const QString shownName = draft_.name.isEmpty() ? QStringLiteral("Product") : draft_.name;
    title_->setText(draft_.isNew() ? QStringLiteral("New Product") : shownName);
    const Product* p = product();
    stockLine_->setVisible(p != nullptr);
    if (p) {
        const double onHand = p->quantityOnHand();
        stockLine_->setText(Quantity::format(onHand) + QStringLiteral(" on hand \u00B7 stock value ") +
                            Currency::format(onHand * p->costPrice()));
    }
    QLayout* row = badges_->layout();
    // takeAt() passes ownership of the layout item, and deleting the item does not delete its
    // widget, so both are dealt with here.
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();  // not drawn over the new badge while it waits to be deleted
            w->deleteLater();
        }
        delete item;
    }
    // The archived badge follows the draft, the other two the stored record. An archived record
    // gets no stock badge.
    if (p && p->isSample()) row->addWidget(new SampleBadge(badges_));
    if (draft_.isArchived) row->addWidget(new ArchivedBadge(badges_));
    if (p && !p->isArchived()) row->addWidget(new StockBadge(p->stockStatus(), badges_));
}

// Both figures come from the draft, so they follow the typing. Retail 10.00 at a rate of 0.2 shows
// 12.00 with tax. At a cost of 6.00 the margin is 4.00, and 4 / 10 gives 40 percent of the retail
// price.
void ProductEditor::refreshDerived() {
    if (withTax_) withTax_->setValue(Currency::format(draft_.retailPrice * (1 + taxRate())));
    if (margin_) {
        // The percentage divides by the retail price, so at zero a dash stands in for the margin.
        if (draft_.retailPrice > 0) {
            const double margin = draft_.retailPrice - draft_.costPrice;
            margin_->setValue(Currency::format(margin) + QStringLiteral(" (") +
                              Currency::percentText(margin / draft_.retailPrice) + QLatin1Char(')'));
        } else {
            margin_->setValue(QStringLiteral("\u2014"));
        }
    }
}

// Fills the pickers from the store and selects the draft's choice in each. Safe to repeat at any
// time during editing, since the choice is read from the draft and not from the old contents of
// the box.
void ProductEditor::fillPickers() {
    Store& store = context_.store;
    auto fill = [](QComboBox* box, const std::vector<std::pair<QUuid, QString>>& items, const std::optional<QUuid>& id) {
        if (!box) return;
        // Clearing and refilling moves the current index. With signals on, the picker's handler
        // would take that for the user's choice and write "None" into the draft.
        const QSignalBlocker block(box);
        box->clear();
        box->addItem(QStringLiteral("None"));
        for (const auto& [itemID, itemName] : items) box->addItem(itemName, itemID);
        // findData() gives -1 for a record that is not in the list, and the box then shows its
        // first row. With signals blocked, the id in the draft is left as it was.
        const int at = id ? box->findData(*id) : 0;
        box->setCurrentIndex(at >= 0 ? at : 0);
    };
    std::vector<std::pair<QUuid, QString>> items;
    for (const Category* c : store.fetch<Category>({}, {localized<Category>(Category::F::name)}))
        items.emplace_back(c->id(), c->name());
    fill(category_, items, draft_.categoryID);
    items.clear();
    // Archived suppliers are not offered, except the one the draft already has; without it the
    // picker would show "None" for a product that has a supplier.
    for (const Supplier* s : store.fetch<Supplier>({}, {localized<Supplier>(Supplier::F::name)}))
        if (!s->isArchived() || (draft_.supplierID && s->id() == *draft_.supplierID)) items.emplace_back(s->id(), s->name());
    fill(supplier_, items, draft_.supplierID);
    items.clear();
    for (const StorageLocation* l : store.fetch<StorageLocation>({}, {localized<StorageLocation>(StorageLocation::F::name)}))
        items.emplace_back(l->id(), l->name());
    fill(location_, items, draft_.locationID);

    if (taxes_) {
        // The same protection as in the other pickers, as this one also writes to the draft when
        // its index moves.
        const QSignalBlocker block(taxes_);
        taxes_->clear();
        taxes_->addItem(QStringLiteral("No tax"));
        for (const TaxGroup* g : store.fetch<TaxGroup>({}, {ascending<TaxGroup>(TaxGroup::F::sortOrder)}))
            taxes_->addItem(g->name() + QStringLiteral(" \u2014 ") + Currency::percentText(g->effectiveRate()), g->id());
        const int at = draft_.taxGroupID ? taxes_->findData(*draft_.taxGroupID) : 0;
        taxes_->setCurrentIndex(at >= 0 ? at : 0);
    }
}

// Makes a picker with an optional button for a new entry. `picker` is the caller's member and is
// set here; the box stays empty until fillPickers() runs at the end of the rebuild.
QWidget* ProductEditor::lookupRow(const QString& title, QComboBox*& picker, QuickAddKind kind, bool offerAdd) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    picker = new ElidedComboBox(row);
    // Both arrays are indexed by the value of `kind`, so their order has to follow that of
    // QuickAddKind.
    static const char* const names[] = {"categoryPicker", "supplierPicker", "locationPicker"};
    static const char* const addNames[] = {"addCategoryButton", "addSupplierButton", "addLocationButton"};
    picker->setObjectName(QString::fromLatin1(names[int(kind)]));
    picker->setAccessibleName(title);
    layout->addWidget(picker, 1);
    if (offerAdd) {
        auto* add = new QToolButton(row);
        add->setObjectName(QString::fromLatin1(addNames[int(kind)]));
        add->setText(QStringLiteral("\u2295"));
        add->setAutoRaise(true);
        add->setToolTip(QStringLiteral("New ") + title + QStringLiteral("\u2026"));
        add->setAccessibleName(QStringLiteral("New ") + title);
        connect(add, &QToolButton::clicked, this, [this, kind] { showQuickAdd(kind); });
        layout->addWidget(add);
    }
    // A copy of the pointer for the handler: `picker` refers to a member that a later rebuild
    // points at another box.
    QComboBox* box = picker;
    connect(box, &QComboBox::currentIndexChanged, this, [this, box, kind] {
        const std::optional<QUuid> id = comboID(box);
        edit([&](ProductDraft& d) {
            if (kind == QuickAddKind::category) d.categoryID = id;
            else if (kind == QuickAddKind::supplier) d.supplierID = id;
            else d.locationID = id;
        });
    });
    // Disables the whole row, the add button included, when the product may not be edited.
    row->setEnabled(canEdit_);
    return row;
}

// Builds the descriptive fields. The pickers are set up through lookupRow(), and the others write
// to the draft from handlers of their own.
QWidget* ProductEditor::buildProductSection() {
    QGroupBox* box = section(QStringLiteral("Product"), content_, "productSection");
    auto* form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    name_ = new QLineEdit(draft_.name, box);
    name_->setObjectName(QStringLiteral("nameField"));
    name_->setAccessibleName(QStringLiteral("Name"));
    name_->setEnabled(canEdit_);
    // textEdited comes from the user's typing and not from setText(), so a name shown by
    // setDraft() does not return as an edit.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) { edit([&](ProductDraft& d) { d.name = t; }); });
    form->addRow(QStringLiteral("Name"), name_);

    // Adding an entry from here needs the right to edit and the right for that list. Categories
    // and locations share one permission, suppliers have their own; quickAddCreated() checks again
    // before writing.
    const bool lists = canEdit_ && context_.session.can(Permission::editLists);
    const bool suppliers = canEdit_ && context_.session.can(Permission::editSuppliers);
    form->addRow(QStringLiteral("Category"), lookupRow(QStringLiteral("Category"), category_, QuickAddKind::category, lists));
    form->addRow(QStringLiteral("Supplier"), lookupRow(QStringLiteral("Supplier"), supplier_, QuickAddKind::supplier, suppliers));

    packSize_ = new NumberRow(QStringLiteral("Pack Size"), draft_.packSize,
                              QStringLiteral("The supplier sells in packs of this many (a carton of 24). Reorder "
                                             "suggestions round up to whole packs. 1 = single units."),
                              110, box);
    packSize_->setObjectName(QStringLiteral("packSizeRow"));
    packSize_->setEnabled(canEdit_);
    connect(packSize_, &NumberRow::valueChanged, this, [this](double v) { edit([&](ProductDraft& d) { d.packSize = v; }); });
    form->addRow(packSize_);
    form->addRow(QStringLiteral("Location"), lookupRow(QStringLiteral("Location"), location_, QuickAddKind::location, lists));

    notes_ = new QPlainTextEdit(box);
    notes_->setObjectName(QStringLiteral("notesField"));
    notes_->setAccessibleName(QStringLiteral("Notes"));
    notes_->setPlainText(draft_.notes);
    // Tab moves on to the next field instead of being typed into the notes.
    notes_->setTabChangesFocus(true);
    notes_->setEnabled(canEdit_);
    // For a QPlainTextEdit the document's height is counted in lines, not pixels. Five lines are
    // limited to three; with a spacing of 16 and a margin of 4 that makes 3 * 16 + 2 * 4 + 4 = 60
    // pixels.
    auto fitNotes = [this] {
        // Grows from one line to three as the text does.
        const int lines = std::clamp(int(notes_->document()->size().height()), 1, 3);
        const int lineHeight = notes_->fontMetrics().lineSpacing();
        notes_->setFixedHeight(lines * lineHeight + 2 * int(notes_->document()->documentMargin()) + 4);
    };
    fitNotes();
    connect(notes_, &QPlainTextEdit::textChanged, this, [this, fitNotes] {
        fitNotes();
        const QString t = notes_->toPlainText();
        // textChanged also comes from changes made by the program, so the text is compared with
        // the draft and just a real difference is passed on as an edit.
        if (t != draft_.notes) edit([&](ProductDraft& d) { d.notes = t; });
    });
    form->addRow(QStringLiteral("Notes"), notes_);
    return box;
}

// Builds the two prices, the tax picker and the two derived rows. A change to any of the first
// three goes through edit(), which recalculates the rows below.
QWidget* ProductEditor::buildPriceSection() {
    QGroupBox* box = section(QStringLiteral("Price && Tax"), content_, "priceSection");
    auto* form = new QVBoxLayout(box);
    cost_ = new MoneyRow(QStringLiteral("Cost Price"), draft_.costPrice, box);
    cost_->setObjectName(QStringLiteral("costPriceRow"));
    retail_ = new MoneyRow(QStringLiteral("Retail Price (before tax)"), draft_.retailPrice, box);
    retail_->setObjectName(QStringLiteral("retailPriceRow"));
    cost_->setEnabled(canEdit_);
    retail_->setEnabled(canEdit_);
    connect(cost_, &MoneyRow::valueChanged, this, [this](double v) { edit([&](ProductDraft& d) { d.costPrice = v; }); });
    connect(retail_, &MoneyRow::valueChanged, this, [this](double v) { edit([&](ProductDraft& d) { d.retailPrice = v; }); });
    form->addWidget(cost_);
    form->addWidget(retail_);

    auto* taxRow = new QWidget(box);
    auto* taxLayout = new QHBoxLayout(taxRow);
    taxLayout->setContentsMargins(0, 0, 0, 0);
    QLabel* taxLabel = plain(QStringLiteral("Taxes"), taxRow);
    taxes_ = new ElidedComboBox(taxRow);
    taxes_->setObjectName(QStringLiteral("taxPicker"));
    taxes_->setAccessibleName(QStringLiteral("Taxes"));
    taxLabel->setBuddy(taxes_);
    taxLayout->addWidget(taxLabel);
    taxLayout->addStretch(1);
    taxLayout->addWidget(taxes_);
    taxRow->setEnabled(canEdit_);
    connect(taxes_, &QComboBox::currentIndexChanged, this, [this] {
        const std::optional<QUuid> id = comboID(taxes_);
        edit([&](ProductDraft& d) { d.taxGroupID = id; });
    });
    form->addWidget(taxRow);

    // These rows start empty; refreshDerived() fills them once the whole form stands.
    withTax_ = new ValueRow(QStringLiteral("Retail Price with Tax"), QString(), box);
    withTax_->setObjectName(QStringLiteral("retailWithTaxRow"));
    margin_ = new ValueRow(QStringLiteral("Margin per Unit"), QString(), box);
    margin_->setObjectName(QStringLiteral("marginRow"));
    form->addWidget(withTax_);
    form->addWidget(margin_);
    return box;
}

// Takes the id of the stored variant, not the id of the draft row. Each button is made just for a
// user with its permission, independently of the right to edit the product.
QWidget* ProductEditor::stockButtons(const QUuid& variantID, QWidget* parent) {
    auto* buttons = new QWidget(parent);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    if (context_.session.can(Permission::receiveStock)) {
        auto* receive = new QPushButton(QStringLiteral("\u2913 Receive"), buttons);
        receive->setObjectName(QStringLiteral("receiveButton"));
        receive->setAutoDefault(false);
        connect(receive, &QPushButton::clicked, this, [this, variantID] { requestStock(StockSheetMode::receive, variantID); });
        row->addWidget(receive);
    }
    if (context_.session.can(Permission::adjustStock)) {
        auto* adjust = new QPushButton(QStringLiteral("\u00B1 Adjust"), buttons);
        adjust->setObjectName(QStringLiteral("adjustButton"));
        adjust->setAutoDefault(false);
        connect(adjust, &QPushButton::clicked, this, [this, variantID] { requestStock(StockSheetMode::adjust, variantID); });
        row->addWidget(adjust);
    }
    return buttons;
}

// The permission is checked again at the click, as the session may have changed since the buttons
// were built. No stock is changed here: the signal asks the owner to open the sheet.
void ProductEditor::requestStock(StockSheetMode mode, const QUuid& variantID) {
    const Permission needed = mode == StockSheetMode::receive ? Permission::receiveStock : Permission::adjustStock;
    if (!context_.session.can(needed)) return;
    StockSheetRequest request;
    request.mode = mode;
    request.variantID = variantID;
    emit stockSheetRequested(request);
}

// Edits the single variant of a product without options. A draft with no variant at all leaves the
// box empty.
QWidget* ProductEditor::buildStockSection() {
    QGroupBox* box = section(QStringLiteral("Stock"), content_, "stockSection");
    auto* form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    if (draft_.variants.empty()) return box;
    // The handlers below keep this id by value. A reference to the first variant could dangle
    // after an edit that replaces the list.
    const QUuid rowID = draft_.variants.front().id;
    const VariantDraft first = draft_.variants.front();

    sku_ = new QLineEdit(first.sku, box);
    sku_->setObjectName(QStringLiteral("skuField"));
    sku_->setAccessibleName(QStringLiteral("SKU"));
    // Read-only instead of disabled, so the text can still be selected and copied by a user who
    // may not change it.
    sku_->setReadOnly(!canEdit_);
    connect(sku_, &QLineEdit::textEdited, this, [this, rowID](const QString& t) {
        // The draft handed to the callback is not needed: variantByID() searches the same draft,
        // the one that edit() is changing.
        edit([&](ProductDraft&) { if (VariantDraft* v = variantByID(rowID)) v->sku = t; });
    });
    form->addRow(QStringLiteral("SKU"), sku_);
    auto* barcode = new QLineEdit(first.barcode, box);
    barcode->setObjectName(QStringLiteral("barcodeField"));
    barcode->setAccessibleName(QStringLiteral("Barcode"));
    barcode->setPlaceholderText(QStringLiteral("Scan or type (optional)"));
    barcode->setReadOnly(!canEdit_);
    connect(barcode, &QLineEdit::textEdited, this, [this, rowID](const QString& t) {
        edit([&](ProductDraft&) { if (VariantDraft* v = variantByID(rowID)) v->barcode = t; });
    });
    form->addRow(QStringLiteral("Barcode"), barcode);

    // The pointer to a member says which figure of the variant the row edits, so one handler
    // serves opening stock, reorder point and target. The inner handler copies what it needs,
    // because this lambda and its references end with the method.
    auto numberRow = [&](const QString& label, double value, const QString& help, const char* name,
                         double VariantDraft::*field) {
        auto* row = new NumberRow(label, value, help, 110, box);
        row->setObjectName(QString::fromLatin1(name));
        row->field()->setReadOnly(!canEdit_);
        connect(row, &NumberRow::valueChanged, this, [this, rowID, field](double v) {
            edit([&](ProductDraft&) { if (VariantDraft* d = variantByID(rowID)) d->*field = v; });
        });
        form->addRow(row);
    };
    // A new product asks for its opening stock; a saved one shows the figure on hand, which cannot
    // be typed over.
    if (draft_.isNew()) {
        numberRow(QStringLiteral("Opening Stock"), first.openingStock,
                  QStringLiteral("How many you have on the shelf today. Recorded as Opening Stock."), "openingStockRow",
                  &VariantDraft::openingStock);
    } else {
        auto* onHandRow = new QWidget(box);
        onHandRow->setObjectName(QStringLiteral("onHandRow"));
        auto* row = new QHBoxLayout(onHandRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(plain(QStringLiteral("On Hand"), onHandRow));
        row->addStretch(1);
        QLabel* figure = plain(Quantity::format(first.quantityOnHand), onHandRow, "onHandValue");
        figure->setFont(monospacedDigits(Style::font(Style::TextStyle::body, QFont::DemiBold)));
        // Registered by draft row id, so setDraft() can update the figure without a rebuild.
        onHand_.insert(rowID, figure);
        row->addWidget(figure);
        // The stock buttons need a stored variant to act on, so a row that has none goes without
        // them.
        if (first.existingID) row->addWidget(stockButtons(*first.existingID, onHandRow));
        form->addRow(onHandRow);
    }
    numberRow(QStringLiteral("Reorder Point"), first.reorderPoint,
              QStringLiteral("At or below this, the product is flagged Low Stock."), "reorderPointRow",
              &VariantDraft::reorderPoint);
    numberRow(QStringLiteral("Target Stock"), first.targetStock,
              QStringLiteral("Safety stock: how many you like to keep on top of expected sales. Used for reorder "
                             "suggestions."),
              "targetStockRow", &VariantDraft::targetStock);
    if (!draft_.isNew())
        form->addRow(secondary(QStringLiteral("Stock changes only through Receive Stock and Adjust Stock, so every "
                                              "change is recorded with a reason."),
                               box, Style::TextStyle::caption, "stockNote"));
    return box;
}

// Shows one row per option, or a short invitation when there are none. Typing here changes the
// names and value lists of the draft; the variants follow when Update Variants is pressed.
QWidget* ProductEditor::buildOptionsSection() {
    QGroupBox* box = section(QStringLiteral("Options"), content_, "optionsSection");
    auto* rows = new QVBoxLayout(box);
    const int count = int(draft_.optionNames.size());
    if (count > 0) {
        for (int i = 0; i < count; ++i) {
            auto* row = new QHBoxLayout;
            // value() gives an empty string for a position past the end, so the two lists may
            // differ in length without harm.
            auto* optionName = new QLineEdit(draft_.optionNames.value(i), box);
            optionName->setObjectName(name(QStringLiteral("optionNameField"), i));
            optionName->setPlaceholderText(QStringLiteral("Size"));
            optionName->setAccessibleName(QStringLiteral("Option"));
            optionName->setFixedWidth(120);
            optionName->setReadOnly(!canEdit_);
            auto* values = new QLineEdit(draft_.optionValueLists.value(i), box);
            values->setObjectName(name(QStringLiteral("optionValuesField"), i));
            values->setPlaceholderText(QStringLiteral("S, M, L, XL"));
            values->setAccessibleName(QStringLiteral("Values"));
            values->setReadOnly(!canEdit_);
            // Bound by position: a write outside the list does nothing.
            connect(optionName, &QLineEdit::textEdited, this, [this, i](const QString& t) {
                edit([&](ProductDraft& d) { if (i < d.optionNames.size()) d.optionNames[i] = t; });
            });
            connect(values, &QLineEdit::textEdited, this, [this, i](const QString& t) {
                edit([&](ProductDraft& d) { if (i < d.optionValueLists.size()) d.optionValueLists[i] = t; });
            });
            row->addWidget(optionName);
            row->addWidget(values, 1);
            // The last option has no remove button of its own; it goes through Remove Options,
            // which may refuse.
            if (canEdit_ && count >= 2) {
                auto* remove = new QToolButton(box);
                remove->setObjectName(name(QStringLiteral("removeOptionButton"), i));
                remove->setText(QStringLiteral("\u2296"));
                remove->setAutoRaise(true);
                remove->setToolTip(QStringLiteral("Remove this option"));
                connect(remove, &QToolButton::clicked, this, [this, i] { removeOption(i); });
                row->addWidget(remove);
            }
            rows->addLayout(row);
        }
        if (canEdit_) {
            auto* buttons = new QHBoxLayout;
            // Offered with one or two options, which keeps the limit of three. addOption() holds
            // to the same limit.
            if (count <= 2) {
                auto* add = new QPushButton(Style::icon(QStringLiteral("plus")), QStringLiteral("Add Option"), box);
                add->setObjectName(QStringLiteral("addOptionButton"));
                add->setAutoDefault(false);
                connect(add, &QPushButton::clicked, this, &ProductEditor::addOption);
                buttons->addWidget(add);
            }
            auto* removeAll = new QPushButton(Style::icon(QStringLiteral("xmark")), QStringLiteral("Remove Options"), box);
            removeAll->setObjectName(QStringLiteral("removeOptionsButton"));
            removeAll->setAutoDefault(false);
            connect(removeAll, &QPushButton::clicked, this, &ProductEditor::removeAllOptions);
            buttons->addWidget(removeAll);
            buttons->addStretch(1);
            auto* update = new QPushButton(QStringLiteral("Update Variants"), box);
            Style::makeProminent(update, QStringLiteral("arrow.triangle.2.circlepath"));
            update->setObjectName(QStringLiteral("updateVariantsButton"));
            update->setToolTip(QStringLiteral("Make one variant for every combination of the values above"));
            update->setDefault(true);
            update->setAutoDefault(false);
            connect(update, &QPushButton::clicked, this, &ProductEditor::updateVariants);
            buttons->addWidget(update);
            rows->addLayout(buttons);
        }
    } else {
        auto* row = new QHBoxLayout;
        row->addWidget(secondary(QStringLiteral("Does it come in sizes, colours or other options? Each combination gets "
                                                "its own SKU, barcode, price and stock."),
                                 box, Style::TextStyle::callout, "optionsIntro"),
                       1);
        auto* add = new QPushButton(QStringLiteral("Add Options"), box);
        add->setObjectName(QStringLiteral("addOptionsButton"));
        add->setAutoDefault(false);
        connect(add, &QPushButton::clicked, this, &ProductEditor::addOption);
        row->addWidget(add);
        rows->addLayout(row);
    }
    // The message lives in the editor and not in a label, so it survives the rebuild that shows
    // it.
    if (optionsMessage_) {
        QLabel* message = plain(*optionsMessage_, box, "optionsMessage");
        message->setFont(Style::font(Style::TextStyle::caption));
        message->setWordWrap(true);
        Style::setTextColor(message, Style::color(Style::Color::orange));
        rows->addWidget(message);
    }
    if (count > 0)
        rows->addWidget(secondary(QStringLiteral("Up to 3 options, values separated by commas. Update Variants keeps "
                                                 "existing variants and their stock."),
                                  box, Style::TextStyle::caption, "optionsFooter"));
    return box;
}

// The narrow form of the stock buttons for a grid row. It takes the stored variant's id, and the
// menu belongs to the button, so both go together.
QToolButton* ProductEditor::stockMenu(const QUuid& variantID, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(QStringLiteral("\u22EF"));
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    auto* menu = new QMenu(button);
    if (context_.session.can(Permission::receiveStock)) {
        QAction* a = menu->addAction(QStringLiteral("Receive Stock\u2026"));
        a->setObjectName(QStringLiteral("receiveStockAction"));
        connect(a, &QAction::triggered, this, [this, variantID] { requestStock(StockSheetMode::receive, variantID); });
    }
    if (context_.session.can(Permission::adjustStock)) {
        QAction* a = menu->addAction(QStringLiteral("Adjust Stock\u2026"));
        a->setObjectName(QStringLiteral("adjustStockAction"));
        connect(a, &QAction::triggered, this, [this, variantID] { requestStock(StockSheetMode::adjust, variantID); });
    }
    button->setMenu(menu);
    button->setEnabled(context_.session.can(Permission::receiveStock));
    return button;
}

// Builds the grid with one row per variant, archived ones included, although the number in the
// title comes from activeVariants(). The cells are collected in the order of the headers and
// placed afterwards, so a new column has to be added in both places.
QWidget* ProductEditor::buildVariantsSection() {
    const int active = int(draft_.activeVariants().size());
    QGroupBox* box = section(QStringLiteral("Variants (") + QString::number(active) + QLatin1Char(')'), content_,
                             "variantsSection");
    auto* outer = new QVBoxLayout(box);
    if (draft_.variants.empty())
        outer->addWidget(secondary(QStringLiteral("Enter the option values below, then press Update Variants."), box,
                                   Style::TextStyle::body, "variantsEmpty"));
    // The grid scrolls sideways within the section, so many options never make the editor wider than
    // the window.
    auto* gridScroll = new QScrollArea(box);
    gridScroll->setObjectName(QStringLiteral("variantsScroll"));
    gridScroll->setFrameShape(QFrame::NoFrame);
    gridScroll->setWidgetResizable(true);
    gridScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With its width ignored, the layout asks for no horizontal room on behalf of the grid.
    // Otherwise a wide grid would enter the form's minimum width, and from there the editor's.
    gridScroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    gridScroll->viewport()->setAutoFillBackground(false);
    auto* gridHolder = new QWidget(gridScroll);
    gridHolder->setObjectName(QStringLiteral("variantsGrid"));
    gridHolder->setAutoFillBackground(false);
    {
        // A locked cell's price placeholder is dimmed with the cell, so it never reads as a typed price.
        QPalette dimmed = gridHolder->palette();
        dimmed.setColor(QPalette::Disabled, QPalette::PlaceholderText,
                        Style::withAlpha(dimmed.color(QPalette::Disabled, QPalette::Text), 0.6));
        gridHolder->setPalette(dimmed);
    }
    auto* grid = new QGridLayout(gridHolder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    outer->addWidget(gridScroll);
    QWidget* cellParent = gridHolder;
    const QStringList headers = {QStringLiteral("Variant"), QStringLiteral("SKU"), QStringLiteral("Barcode"),
                                 QStringLiteral("Price"),
                                 draft_.isNew() ? QStringLiteral("Opening") : QStringLiteral("On Hand"),
                                 QStringLiteral("Reorder"), QStringLiteral("Target")};
    for (int c = 0; c < headers.size(); ++c) {
        // The headers take grid row 0, which is why variant r is placed in row r + 1. Columns from
        // the fourth on hold figures and are aligned to the right.
        QLabel* h = plain(headers[c], cellParent, nullptr);
        h->setObjectName(name(QStringLiteral("variantHeader"), c));
        h->setFont(Style::font(Style::TextStyle::caption, QFont::DemiBold));
        Style::setTextColor(h, Style::secondaryText(cellParent));
        grid->addWidget(h, 0, c, (c >= 3 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    const QString pricePlaceholder = QString::number(draft_.retailPrice, 'f', 2);
    for (int r = 0; r < int(draft_.variants.size()); ++r) {
        const VariantDraft& v = draft_.variants[size_t(r)];
        // Kept by value for the handlers; the reference `v` is good just while this loop runs.
        const QUuid rowID = v.id;
        // An archived variant stays visible but cannot be edited, even by a user who may edit the
        // product.
        const bool locked = !canEdit_ || v.isArchived;
        std::vector<QWidget*> cells;

        auto* label = new QWidget(cellParent);
        auto* labelRow = new QHBoxLayout(label);
        labelRow->setContentsMargins(0, 0, 0, 0);
        labelRow->setSpacing(4);
        labelRow->addWidget(plain(v.optionValues.join(QStringLiteral(" / ")), label, nullptr));
        // The name has to be set before the archived badge is added, while the label is the first
        // and only one that findChild() can meet.
        label->findChild<QLabel*>()->setObjectName(name(QStringLiteral("variantLabel"), r));
        if (v.isArchived) labelRow->addWidget(new ArchivedBadge(label));
        labelRow->addStretch(1);
        // A plain label is 78 wide; an archived one gets 60 more for its badge, 138 in all.
        label->setFixedWidth(78 + (v.isArchived ? 60 : 0));
        cells.push_back(label);

        // Makes a cell for a text property of the variant, named by a pointer to member. The
        // handler copies the row id and that pointer, as it outlives this lambda.
        auto textCell = [&](const QString& value, const QString& placeholder, const QString& kind,
                            QString VariantDraft::*field) {
            auto* f = new QLineEdit(value, cellParent);
            f->setObjectName(name(kind, r));
            f->setPlaceholderText(placeholder);
            f->setAccessibleName(placeholder);
            f->setFixedWidth(96);
            connect(f, &QLineEdit::textEdited, this, [this, rowID, field](const QString& t) {
                edit([&](ProductDraft&) { if (VariantDraft* d = variantByID(rowID)) d->*field = t; });
            });
            cells.push_back(f);
        };
        textCell(v.sku, QStringLiteral("SKU"), QStringLiteral("variantSku"), &VariantDraft::sku);
        textCell(v.barcode, QStringLiteral("\u2014"), QStringLiteral("variantBarcode"), &VariantDraft::barcode);

        auto* price = new PriceField(cellParent);
        price->setObjectName(name(QStringLiteral("variantPrice"), r));
        price->setPlaceholderText(pricePlaceholder);
        price->setAccessibleName(QStringLiteral("Price"));
        price->setToolTip(QStringLiteral("Leave blank to use the product's retail price"));
        price->setFixedWidth(58);
        price->setPrice(v.priceOverride);
        // The price is taken when editing ends and not at each key, because commit() rewrites the
        // text with two decimals and would disturb a half-typed number. That is why
        // endTextEditing() has to run before a save or a change of the variants.
        connect(price, &QLineEdit::editingFinished, this, [this, price, rowID] {
            if (price->commit()) {
                const std::optional<double> p = price->price();
                edit([&](ProductDraft&) { if (VariantDraft* d = variantByID(rowID)) d->priceOverride = p; });
            }
        });
        cells.push_back(price);

        // Returns the field without adding it to the cells, so the caller can give it an
        // accessible name first. The value is set before the connection is made, so filling the
        // cell is not taken for an edit.
        auto numberCell = [&](double value, const QString& kind, int width, double VariantDraft::*field) {
            auto* f = new NumberField(0, 3, cellParent);
            f->setObjectName(name(kind, r));
            f->setPlaceholderText(QStringLiteral("0"));
            f->setFixedWidth(width);
            f->setValue(value);
            connect(f, &NumberField::valueChanged, this, [this, rowID, field](double n) {
                edit([&](ProductDraft&) { if (VariantDraft* d = variantByID(rowID)) d->*field = n; });
            });
            return f;
        };
        // Decided for each variant, not for the product: a combination just added to a saved
        // product still asks for an opening stock, while its stored neighbours show what is on
        // hand.
        if (!v.existingID) {
            NumberField* opening = numberCell(v.openingStock, QStringLiteral("variantOpening"), 52, &VariantDraft::openingStock);
            opening->setAccessibleName(QStringLiteral("Opening"));
            cells.push_back(opening);
        } else {
            auto* stock = new QWidget(cellParent);
            auto* stockRow = new QHBoxLayout(stock);
            stockRow->setContentsMargins(0, 0, 0, 0);
            stockRow->setSpacing(2);
            QLabel* figure = plain(Quantity::format(v.quantityOnHand), stock, nullptr);
            figure->setObjectName(name(QStringLiteral("variantOnHand"), r));
            figure->setFont(monospacedDigits(figure->font()));
            figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            figure->setFixedWidth(34);
            // setDraft() reaches the figure through this entry when the stock changes under the
            // open editor.
            onHand_.insert(rowID, figure);
            stockRow->addWidget(figure);
            // An archived variant keeps its figure but offers no stock changes.
            if (!v.isArchived) {
                QToolButton* menu = stockMenu(*v.existingID, stock);
                menu->setObjectName(name(QStringLiteral("variantStockMenu"), r));
                stockRow->addWidget(menu);
            }
            cells.push_back(stock);
        }
        NumberField* reorder = numberCell(v.reorderPoint, QStringLiteral("variantReorder"), 48, &VariantDraft::reorderPoint);
        reorder->setAccessibleName(QStringLiteral("Reorder"));
        cells.push_back(reorder);
        NumberField* target = numberCell(v.targetStock, QStringLiteral("variantTarget"), 48, &VariantDraft::targetStock);
        target->setAccessibleName(QStringLiteral("Target"));
        cells.push_back(target);

        for (int c = 0; c < int(cells.size()); ++c) {
            QWidget* cell = cells[size_t(c)];
            cell->setEnabled(!locked);
            if (v.isArchived) {
                // A widget takes ownership of its effect and an effect serves one widget, so each
                // cell needs its own.
                auto* dim = new QGraphicsOpacityEffect(cell);
                dim->setOpacity(0.55);
                cell->setGraphicsEffect(dim);
            }
            grid->addWidget(cell, r + 1, c, Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    // An empty column after the last one takes up the spare width, so the cells stay together at
    // the left.
    grid->setColumnStretch(int(headers.size()), 1);
    gridScroll->setWidget(gridHolder);
    // Measured when all rows are in place; idealWidth() derives the editor's preferred width from
    // it.
    gridWidth_ = gridHolder->sizeHint().width();
    // The area has no vertical bar, so it must be high enough for all rows. The height of the
    // horizontal bar is added, so that the bar does not cover the last row when it appears.
    gridScroll->setFixedHeight(gridHolder->sizeHint().height() + gridScroll->horizontalScrollBar()->sizeHint().height());
    return box;
}

// Makes just the frame; refreshHistory() fills it now and after each change of the store.
QWidget* ProductEditor::buildHistorySection() {
    QGroupBox* box = section(QStringLiteral("Recent Stock Movements"), content_, "historySection");
    historyRows_ = new QVBoxLayout(box);
    historyRows_->setSpacing(6);
    return box;
}

// Replaces all rows with the current movements. Without a history section, as for a new product,
// there is nothing to do.
void ProductEditor::refreshHistory() {
    if (!historyRows_) return;
    QWidget* box = historyRows_->parentWidget();
    while (QLayoutItem* item = historyRows_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const std::vector<StockMovement*> rows = history();
    if (rows.empty()) {
        historyRows_->addWidget(secondary(QStringLiteral("No stock movements yet."), box, Style::TextStyle::body, "historyEmpty"));
        return;
    }
    for (const StockMovement* m : rows) {
        auto* row = new QWidget(box);
        row->setObjectName(QStringLiteral("historyRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        QString first = m->reasonText();
        // The variant's label is added when the movement has one, to tell the combinations of a
        // product apart.
        if (!m->variantLabel().isEmpty()) first += QStringLiteral(" \u00B7 ") + m->variantLabel();
        texts->addWidget(plain(first, row, "historyReason"));
        const QDateTime at = m->timestamp();
        QString second = ReceiptDocument::dateText(at.date()) + QStringLiteral(", ") +
                         QLocale().toString(at.time(), QLocale::ShortFormat) + QStringLiteral(" \u00B7 ") + m->userName();
        if (!m->note().isEmpty()) second += QStringLiteral(" \u00B7 ") + m->note();
        QLabel* detail = secondary(second, row, Style::TextStyle::caption, "historyDetail");
        detail->setWordWrap(false);
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        const double change = m->quantityChange();
        QLabel* changeLabel =
            plain((change > 0 ? QStringLiteral("+") : QString()) + Quantity::format(change), row, "historyChange");
        changeLabel->setFont(monospacedDigits(changeLabel->font()));
        Style::setTextColor(changeLabel, Style::color(change < 0 ? Style::Color::red : Style::Color::green));
        line->addWidget(changeLabel);
        QLabel* after = plain(QStringLiteral("\u2192 ") + Quantity::format(m->quantityAfter()), row, "historyAfter");
        after->setFont(monospacedDigits(after->font()));
        after->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        after->setMinimumWidth(50);
        Style::setTextColor(after, Style::secondaryText(row));
        line->addWidget(after);
        historyRows_->addWidget(row);
    }
}

// Builds Save and Cancel, and for a saved product the second row with Archive. Delete is not made
// here: refreshActions() adds it to that row when the product qualifies.
QWidget* ProductEditor::buildActionsSection() {
    auto* box = new QGroupBox(content_);
    box->setObjectName(QStringLiteral("actionsSection"));
    auto* rows = new QVBoxLayout(box);
    auto* first = new QHBoxLayout;
    const bool isNew = draft_.isNew();
    auto* save = new QPushButton(isNew ? QStringLiteral("Add Product") : QStringLiteral("Save"), box);
    Style::makeProminent(save, QStringLiteral("checkmark"));
    save->setObjectName(QStringLiteral("saveButton"));
    save->setToolTip(isNew ? QStringLiteral("Add this product (Ctrl+S)") : QStringLiteral("Save and close (Ctrl+S)"));
    save->setDefault(true);
    save->setAutoDefault(false);
    save->setMinimumHeight(30);
    connect(save, &QPushButton::clicked, this, &ProductEditor::requestSave);
    auto* cancel = new QPushButton(isNew ? QStringLiteral("Cancel") : QStringLiteral("Close Without Saving"), box);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    cancel->setMinimumHeight(30);
    connect(cancel, &QPushButton::clicked, this, &ProductEditor::cancelRequested);
    first->addWidget(save, 1);
    first->addWidget(cancel);
    rows->addLayout(first);

    if (!isNew) {
        secondActionsRow_ = new QWidget(box);
        auto* second = new QHBoxLayout(secondActionsRow_);
        second->setContentsMargins(0, 0, 0, 0);
        const bool archived = draft_.isArchived;
        auto* archive = new QPushButton(archived ? QStringLiteral("\u21E7 Restore Product") : QStringLiteral("\u25A4 Archive Product"),
                                        secondActionsRow_);
        archive->setObjectName(QStringLiteral("archiveButton"));
        archive->setAutoDefault(false);
        archive->setToolTip(archived ? QStringLiteral("Bring it back into the product list")
                                     : QStringLiteral("Hide it from lists and stock screens. Its history stays."));
        // Reads the state at the click and asks for the opposite: true to archive, false to
        // restore.
        connect(archive, &QPushButton::clicked, this, [this] { emit archiveRequested(!draft_.isArchived); });
        second->addWidget(archive);
        second->addStretch(1);
        rows->addWidget(secondActionsRow_);
    }
    return box;
}

// Keeps the Delete button in step with the store. It is offered for a live product without stock
// history, so a first movement recorded while the editor is open takes it away.
void ProductEditor::refreshActions() {
    if (!secondActionsRow_) return;
    bool offer = false;
    if (const Product* p = product()) {
        try {
            offer = !context_.environment.catalog().productHasHistory(p);
        } catch (const AppError&) {
            offer = false;   // a failed look-up hides the button
        }
    }
    // Nothing to do when the wish and the state agree. If deletion is offered and no button
    // exists, the test is true == false and the method goes on to make one.
    if (offer == !deleteButton_.isNull()) return;
    if (!offer) {
        deleteButton_->deleteLater();
        // Cleared by hand, because deleteLater() leaves the button alive until the event loop
        // runs, and until then the pointer would still count it as present.
        deleteButton_ = nullptr;
        return;
    }
    auto* remove = new QPushButton(QStringLiteral("Delete Product"), secondActionsRow_);
    remove->setObjectName(QStringLiteral("deleteButton"));
    remove->setAutoDefault(false);
    remove->setToolTip(QStringLiteral("Only products with no stock history can be deleted"));
    Style::setTextColor(remove, Style::color(Style::Color::red));
    connect(remove, &QPushButton::clicked, this, &ProductEditor::confirmDelete);
    secondActionsRow_->layout()->addWidget(remove);
    deleteButton_ = remove;
}

// Asks before deletion and leaves the deletion itself to the owner of the editor.
void ProductEditor::confirmDelete() {
    AlertRequest request;
    request.style = AlertStyle::warning;
    request.message = QStringLiteral("Delete ") + draft_.name + QLatin1Char('?');
    request.informativeText = QStringLiteral("This product has no stock history, so it can be deleted for good. If you "
                                             "might need it again, Archive it instead.");
    request.buttons = {QStringLiteral("Cancel"), QStringLiteral("Delete")};
    // Return and Escape both keep the product: only a click (or Space on Delete) deletes it.
    request.defaultButton = 0;
    // Both values are positions in the list of buttons above, where 0 is Cancel; reordering that
    // list would change what the keys do.
    request.escapeButton = 0;
    // The answer is compared with the button's label, so the two texts have to be changed
    // together.
    if (Alerts::ask(request) == QLatin1String("Delete")) emit deleteRequested();
}

// ---- options -----------------------------------------------------------------------------------

void ProductEditor::addOption() {
    // An older message no longer applies. When the limit of three is already reached, the rebuild
    // below serves just to take it off the form.
    optionsMessage_.reset();
    if (draft_.optionNames.size() >= 3) {
        rebuild();
        return;
    }
    QString chosen;
    // Suggests the first usual name not yet in use, ignoring case: with "size" present, it is
    // "Colour". At most two options exist here, so at least one of the three candidates is free.
    for (const QString& candidate : {QStringLiteral("Size"), QStringLiteral("Colour"), QStringLiteral("Material")}) {
        bool taken = false;
        for (const QString& existing : draft_.optionNames)
            if (existing.compare(candidate, Qt::CaseInsensitive) == 0) taken = true;
        if (!taken) {
            chosen = candidate;
            break;
        }
    }
    // Names and value lists are matched by position and have to grow together.
    edit([&](ProductDraft& d) {
        d.optionNames << chosen;
        d.optionValueLists << QString();
    }, true);
}

// Pending typing is committed first, while the positions still belong to the fields on screen. The
// variants keep their old values until Update Variants is pressed.
void ProductEditor::removeOption(int position) {
    endTextEditing();
    if (position < 0 || position >= draft_.optionNames.size()) return;
    // Set before edit(), because the structural edit rebuilds the form at once and shows the
    // message that is there.
    optionsMessage_ = QStringLiteral("Press Update Variants to rebuild the variants without that option.");
    edit([&](ProductDraft& d) {
        d.optionNames.removeAt(position);
        if (position < d.optionValueLists.size()) d.optionValueLists.removeAt(position);
    }, true);
}

// Works on a copy, because the message depends on whether removeOptions() succeeds and has to be
// set before edit() rebuilds the form.
void ProductEditor::removeAllOptions() {
    endTextEditing();
    ProductDraft copy = draft_;
    const bool removed = copy.removeOptions();
    optionsMessage_ = removed ? std::nullopt
                              : std::optional<QString>(QStringLiteral(
                                    "More than one variant has stock or history, so the options can't be removed. "
                                    "Archive the product instead, or keep the options."));
    edit([&](ProductDraft& d) { d = copy; }, true);
}

// Generates the variants from the options as typed. The work is done on a copy, so the message
// about archived variants is ready before the form is rebuilt.
void ProductEditor::updateVariants() {
    endTextEditing();
    // Each option needs at least one value. With "S, M" for Size and nothing for Colour, the
    // message asks for the values of Colour and the variants stay as they are.
    for (qsizetype i = 0; i < draft_.optionNames.size(); ++i) {
        if (ProductDraft::values(draft_.optionValueLists.value(i)).isEmpty()) {
            const QString optionName = draft_.optionNames[i];
            optionsMessage_ = QStringLiteral("Enter values for ") +
                              (optionName.isEmpty() ? QStringLiteral("each option") : optionName) +
                              QStringLiteral(", separated by commas.");
            rebuild();
            return;
        }
    }
    ProductDraft copy = draft_;
    copy.generateVariants();
    // Counted on the copy after generation, so the user is told of archived variants before
    // anything is saved.
    int archived = 0;
    for (const VariantDraft& v : copy.variants)
        if (v.isArchived) ++archived;
    optionsMessage_ = archived > 0 ? std::optional<QString>(QString::number(archived) +
                                                            QStringLiteral(" variant(s) no longer in the options have "
                                                                           "stock or history, so they'll be archived, not deleted."))
                                   : std::nullopt;
    edit([&](ProductDraft& d) { d = copy; }, true);
}

// ---- quick-add ---------------------------------------------------------------------------------

void ProductEditor::showQuickAdd(QuickAddKind kind) {
    // One quick-add sheet at a time; the pointer is cleared when the sheet is cancelled or has
    // delivered a name.
    if (quickAddSheet_) return;
    Store& store = context_.store;
    QStringList names;
    QString title, prompt;
    switch (kind) {
    case QuickAddKind::category:
        title = QStringLiteral("New Category");
        prompt = QStringLiteral("Category name");
        for (const Category* c : store.fetch<Category>()) names << c->name();
        break;
    case QuickAddKind::supplier:
        title = QStringLiteral("New Supplier");
        prompt = QStringLiteral("Supplier name");
        for (const Supplier* s : store.fetch<Supplier>()) names << s->name();
        break;
    case QuickAddKind::location:
        title = QStringLiteral("New Location");
        prompt = QStringLiteral("Location (for example Shelf A3, Back Room)");
        for (const StorageLocation* l : store.fetch<StorageLocation>()) names << l->name();
        break;
    }
    auto* sheet = new NameSheet(title, prompt, names);
    sheet->setObjectName(QStringLiteral("quickAddSheet"));
    quickAddSheet_ = sheet;
    SheetHost* host = SheetHost::of(this);
    // The kind is captured with the connection, as the sheet itself reports just a name.
    connect(sheet, &NameSheet::created, this, [this, kind](const QString& n) { quickAddCreated(kind, n); });
    connect(sheet, &NameSheet::cancelled, this, [this] {
        if (quickAddSheet_) SheetHost::of(this)->dismiss(quickAddSheet_);
        quickAddSheet_ = nullptr;
    });
    host->present(sheet);
}

void ProductEditor::quickAddCreated(QuickAddKind kind, const QString& newName) {
    // The member is cleared before the sheet is dismissed, so nothing that runs during the
    // dismissal finds it still set.
    QWidget* sheet = quickAddSheet_;
    quickAddSheet_ = nullptr;
    if (sheet) SheetHost::of(this)->dismiss(sheet);
    // The right is checked as the record is written: the session may have changed since the sheet opened.
    const Permission needed = kind == QuickAddKind::supplier ? Permission::editSuppliers : Permission::editLists;
    SessionStore& session = context_.session;
    // Two rights are needed, the one for products and the one for the list. Without either, the
    // name is dropped and the draft stays unchanged.
    if (!session.can(Permission::editProducts) || !session.can(needed)) return;

    // A failed write is rolled back at once and told here; the picker keeps its choice.
    const ListKind listKind = kind == QuickAddKind::category ? ListKind::category
                              : kind == QuickAddKind::supplier ? ListKind::supplier
                                                               : ListKind::location;
    QUuid id;
    try {
        id = ListService(context_.store).add(listKind, newName, session.currentUser());
    } catch (const AppError& e) {
        setErrorText(e.message());
        // Leaves before the draft is touched, so no id of an unwritten record gets into it.
        return;
    }
    // Chooses the new entry in the draft. The edit is not structural, so the form and its typed
    // text stay.
    edit([&](ProductDraft& d) {
        if (kind == QuickAddKind::category) d.categoryID = id;
        else if (kind == QuickAddKind::supplier) d.supplierID = id;
        else d.locationID = id;
    });
    // Has to follow the edit: filling selects what the draft names, and a refresh set off by the
    // write itself would have come before the draft knew the new id.
    fillPickers();
}

} // namespace vl
