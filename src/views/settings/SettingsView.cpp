/*
 * Builds the settings form as a column of titled cards in a scroll area and keeps its controls in
 * line with the store. The constructor makes the fixed parts of the sections first and then fills
 * the rows that depend on data; showEvent loads the stored values again. Writes by the settings
 * service go through attempt, which checks the permission, runs the write and turns an AppError
 * into a banner. Afterwards, and when the store announces a change, the refresh methods put stored
 * values back into the controls, so a refused tick or choice undoes itself on screen.
 */
#include "views/settings/SettingsView.h"

#include "app/ActionBus.h"
#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "components/ElidedLabel.h"
#include "components/AccessibleRoles.h"
#include "components/FocusOrder.h"
#include "components/Rows.h"
#include "components/Style.h"
#include "models/LiveQuery.h"
#include "models/Models.h"
#include "models/Store.h"
#include "platform/Alerts.h"
#include "platform/Paths.h"
#include "services/AIAssistant.h"
#include "services/AlertService.h"
#include "services/BackupFolder.h"
#include "services/ClaudeClient.h"
#include "services/SampleData.h"
#include "services/SettingsService.h"
#include "utilities/Formatting.h"
#include "utilities/SoundEffects.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vl {

namespace {

const QString kDefaultModel = QStringLiteral("claude-sonnet-5");

// Small secondary text that wraps. The plain text format makes characters such as angle brackets
// show as typed instead of being read as markup.
QLabel* caption(const QString& text, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setFont(Style::font(Style::TextStyle::caption));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    Style::setTextColor(label, Style::secondaryText(label));
    return label;
}

QLabel* plain(const QString& text, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A symbol's stand-in before the text, where the symbol has one.
QString withGlyph(const QString& symbol, const QString& text) {
    const QString g = Style::glyph(symbol);
    return g.isEmpty() ? text : g + QLatin1Char(' ') + text;
}

// The button has no parent yet: it gets one when the caller adds it to a layout that belongs to a
// widget. A symbol without an icon leaves the button with its text alone.
QPushButton* button(const QString& text, const QString& objectName, const QString& symbol = {}) {
    auto* b = new QPushButton(text);
    b->setObjectName(objectName);
    if (!symbol.isEmpty()) {
        const QIcon icon = Style::icon(symbol);
        if (!icon.isNull()) b->setIcon(icon);
    }
    return b;
}

QPushButton* redButton(const QString& text, const QString& objectName, const QString& symbol) {
    QPushButton* b = button(text, objectName, symbol);
    Style::setTextColor(b, Style::color(Style::Color::red));
    return b;
}

QHBoxLayout* row(QVBoxLayout* into) {
    auto* r = new QHBoxLayout;
    r->setContentsMargins(0, 0, 0, 0);
    into->addLayout(r);
    return r;
}

// Empties a layout from the front until takeAt returns null. An item is a widget, which leaves the
// form; a nested layout, which is emptied the same way first; or a spacer, which is just deleted.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the form at once, gone after the signal that may have come from it.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
            // A nested layout is its own layout item, so inner and item are the same object.
            // Deleting it here and skipping the delete below keeps it from being freed twice.
            delete inner;
            continue;
        }
        delete item;
    }
}

// Leaves a field alone while the user is in it, so a refresh from the store cannot overwrite
// half-typed text. An equal text is skipped too, because setText would move the cursor and drop
// the undo history.
void setEditText(QLineEdit* field, const QString& text) {
    if (field->hasFocus() || field->text() == text) return;
    field->setText(text);
}

} // namespace

// Sets up in a fixed order: the live queries, the sections, the signal connections, then the rows.
// The rebuild methods fill layouts such as taxRows_ and aiRows_ that the section methods create,
// so they cannot run earlier. The business and alert fields get their stored values later, in
// load.
SettingsView::SettingsView(const AppContext& context, QWidget* parent)
    : QWidget(parent), context_(context), service_(std::make_unique<SettingsService>(context.store)),
      allSettings_(std::make_unique<LiveQuery<AppSettings>>(context.store)),
      taxes_(std::make_unique<LiveQuery<Tax>>(context.store, Filter<Tax>{},
                                              std::vector<SortKey<Tax>>{ascending<Tax>(Tax::F::sortOrder)})),
      taxGroups_(std::make_unique<LiveQuery<TaxGroup>>(
          context.store, Filter<TaxGroup>{}, std::vector<SortKey<TaxGroup>>{ascending<TaxGroup>(TaxGroup::F::sortOrder)})) {
    setObjectName(QStringLiteral("settingsView"));
    setWindowTitle(QStringLiteral("Settings"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    bannerView_ = new BannerView(this);
    bannerView_->setObjectName(QStringLiteral("settingsBanner"));
    outer->addWidget(bannerView_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("settingsScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The form's own fields are the stops; the area around them is none.
    scroll_->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsForm"));
    form_ = new QVBoxLayout(content);
    form_->setContentsMargins(24, 16, 24, 24);
    form_->setSpacing(18);
    scroll_->setWidget(content);
    outer->addWidget(scroll_, 1);

    const bool training = context_.environment.isTraining();
    businessSection();
    taxSection();
    reorderSection();
    alertsSection();
    aiSection();
    trainingSection();
    soundsSection();
    // The note takes the id backup as the real section would, so a scroll request for it still
    // finds a target. Neither the backup controls nor the sample section exist in this mode, which
    // is why refreshSettingsRows and refreshSample test for null.
    if (training) {
        auto* box = new QWidget;
        auto* v = new QVBoxLayout(box);
        QLabel* note = plain(withGlyph(QStringLiteral("graduationcap.fill"),
                                       QStringLiteral("Backups are off in the training store. Return to your main store "
                                                      "to back up or restore.")));
        note->setObjectName(QStringLiteral("trainingBackupNote"));
        note->setWordWrap(true);
        Style::setTextColor(note, Style::color(Style::Color::orange));
        v->addWidget(note);
        makeSection(QStringLiteral("backup"), QStringLiteral("Backup & Restore"), box);
    } else {
        backupSection();
        sampleSection();
    }
    aboutSection();
    form_->addStretch(1);

    connect(&context_.store, &Store::changed, this, &SettingsView::storeChanged);
    connect(&context_.actions, &ActionBus::settingsScrollRequestChanged, this, [this] {
        // A request that comes while the screen is hidden stays on the bus and is picked up by
        // showEvent, once the rows are loaded.
        if (isVisible()) takeScrollRequest();
    });
    connect(&context_.environment.ai(), &AIAssistant::keyChanged, this, [this] {
        aiMaskedKey_ = context_.environment.ai().maskedKey();
        rebuildAIRows();
    });

    rebuildTaxRows();
    refreshSettingsRows();
    rebuildAIRows();
    rebuildTrainingRows();
    refreshSample();
    // The tax, group, AI and training rows are built again after the rest of the form; the Tab key
    // still goes through the form as it reads.
    keepTabOrderFollowingLayout(scroll_->widget());
}

// Defined here, where the types behind the unique_ptr members are complete, as their deletion
// needs.
SettingsView::~SettingsView() = default;

// The first settings record, or null when the store has none; this method never creates one.
// Callers either stop on null, as saveBusiness does, or pass the null on to the service, as the AI
// switch does.
AppSettings* SettingsView::settings() const {
    const auto& all = allSettings_->results();
    return all.empty() ? nullptr : all.front();
}

const std::optional<Banner>& SettingsView::banner() const { return bannerView_->banner(); }

void SettingsView::setBanner(std::optional<Banner> banner) { bannerView_->setBanner(std::move(banner)); }

// Refuses with a banner, so a caller only needs to return or restore its control. Code that writes
// without attempt, such as the sounds switch and the folder choice, calls this itself.
bool SettingsView::mayWrite() {
    if (context_.session.can(Permission::changeSettings)) return true;
    setBanner(Banner::failure(SettingsError::notAllowed().message()));
    return false;
}

// Runs one write with the service and the current user, and says whether it went through. False
// covers both a missing permission and an AppError, and in both cases the banner already tells the
// user why. Success shows nothing here, so the caller adds a message where one is wanted. An
// exception of another type passes through to the caller.
template <class Write>
bool SettingsView::attempt(Write&& write) {
    if (!mayWrite()) return false;
    try {
        write(*service_, context_.session.currentUser());
        return true;
    } catch (const AppError& e) {
        setBanner(Banner::failure(e.message()));
    }
    return false;
}

// Ids in the order the sections were made. isHidden asks about the section itself, so a screen
// that is not on show still lists its sections, while a sample section hidden for lack of samples
// is left out.
QStringList SettingsView::sectionIds() const {
    QStringList ids;
    for (const auto& [id, w] : sections_) {
        if (!w->isHidden()) ids << id;
    }
    return ids;
}

QWidget* SettingsView::section(const QString& id) const {
    for (const auto& [key, w] : sections_) {
        if (key == id) return w;
    }
    return nullptr;
}

// Wraps content in a card with a heading above and, when footer is not empty, a caption below,
// then appends the whole to the form and records it under id. The id also names the parts: taxes
// gives section_taxes, header_taxes, card_taxes and footer_taxes. Ids must differ, since section
// returns the first match.
QWidget* SettingsView::makeSection(const QString& id, const QString& header, QWidget* content, const QString& footer) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("section_") + id);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    QLabel* title = plain(header);
    title->setObjectName(QStringLiteral("header_") + id);
    title->setFont(Style::font(Style::TextStyle::headline, QFont::DemiBold));
    markAsHeading(title);
    v->addWidget(title);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("card_") + id);
    card->setFrameShape(QFrame::StyledPanel);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(12, 10, 12, 10);
    cardLayout->addWidget(content);
    // The card has its own margins, so the content's are dropped to avoid a double inset. This
    // needs content to have its layout already when it is passed in.
    content->layout()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(card);
    if (!footer.isEmpty()) {
        QLabel* foot = caption(footer);
        foot->setObjectName(QStringLiteral("footer_") + id);
        v->addWidget(foot);
    }
    form_->addWidget(box);
    sections_.emplace_back(id, box);
    return box;
}

// ---- Business ------------------------------------------------------------------------------------

QWidget* SettingsView::businessSection() {
    auto* box = new QWidget;
    auto* grid = new QVBoxLayout(box);
    // Makes one labelled field and stores it through out, which refers to the member named in the
    // call. Enter in one of the four fields saves all four together.
    auto field = [&](const QString& label, const QString& name, QLineEdit*& out) {
        QHBoxLayout* r = row(grid);
        QLabel* l = plain(label);
        l->setMinimumWidth(120);
        out = new QLineEdit;
        out->setObjectName(name);
        out->setAccessibleName(label);
        l->setBuddy(out);
        r->addWidget(l);
        r->addWidget(out, 1);
        connect(out, &QLineEdit::returnPressed, this, &SettingsView::saveBusiness);
    };
    field(QStringLiteral("Business Name"), QStringLiteral("businessName"), businessName_);
    field(QStringLiteral("Address"), QStringLiteral("address"), address_);
    field(QStringLiteral("Phone"), QStringLiteral("phone"), phone_);
    field(QStringLiteral("Receipt Footer"), QStringLiteral("receiptFooter"), receiptFooter_);
    receiptFooter_->setPlaceholderText(QStringLiteral("Printed at the bottom of every receipt"));
    QHBoxLayout* r = row(grid);
    r->addStretch(1);
    QPushButton* save = button(QStringLiteral("Save"), QStringLiteral("saveBusiness"));
    Style::makeProminent(save, QStringLiteral("checkmark"));
    connect(save, &QPushButton::clicked, this, &SettingsView::saveBusiness);
    r->addWidget(save);
    return makeSection(QStringLiteral("business"), QStringLiteral("Business"), box);
}

// Sends the four texts as one write, exactly as typed. With no settings record it does nothing and
// shows no message. After a refusal the fields keep what was typed, so it can be corrected.
void SettingsView::saveBusiness() {
    AppSettings* record = settings();
    if (!record) return;
    const BusinessDetails details{businessName_->text(), address_->text(), phone_->text(), receiptFooter_->text()};
    if (attempt([&](SettingsService& s, const User* by) { s.saveBusiness(*record, details, by); })) {
        setBanner(Banner::success(QStringLiteral("Saved the business details.")));
    }
}

// ---- Taxes ---------------------------------------------------------------------------------------

QWidget* SettingsView::taxSection() {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    // Taxes and groups each get a layout that starts empty and is filled by rebuildTaxRows. The
    // buttons between them stay in place, so a rebuild that follows a click on one does not remove
    // it.
    taxRows_ = new QVBoxLayout;
    v->addLayout(taxRows_);
    QHBoxLayout* buttons = row(v);
    QPushButton* addTax = button(QStringLiteral("Add Tax"), QStringLiteral("addTax"), QStringLiteral("plus"));
    QPushButton* addGroup = button(QStringLiteral("Add Tax Group"), QStringLiteral("addTaxGroup"),
                                   QStringLiteral("plus.rectangle.on.rectangle"));
    connect(addTax, &QPushButton::clicked, this, &SettingsView::addTax);
    connect(addGroup, &QPushButton::clicked, this, &SettingsView::addGroup);
    buttons->addWidget(addTax);
    buttons->addStretch(1);
    buttons->addWidget(addGroup);
    groupRows_ = new QVBoxLayout;
    groupRows_->setSpacing(10);
    v->addLayout(groupRows_);
    return makeSection(QStringLiteral("taxes"), QStringLiteral("Taxes"), box,
                       QStringLiteral("GRA rates: NHIL 2.5%, GETFund 2.5% and VAT 15%, each on the price before tax (20% "
                                      "together). Each product picks a tax group; prices are kept before tax."));
}

// Throws away the tax and group rows and makes them again from the live queries. This is for a
// changed set or order of records; a change of values alone is handled by refreshTaxes. The
// handlers below capture raw record pointers, so isLive is checked before a record is touched.
void SettingsView::rebuildTaxRows() {
    const TabOrderAfterRebuild tabs(scroll_->widget());
    clearLayout(taxRows_);
    clearLayout(groupRows_);
    // These lists hold pointers to widgets that clearLayout has just put up for deletion, so they
    // are emptied before new rows are added.
    taxRowWidgets_.clear();
    groupRowWidgets_.clear();
    // The shape is the list of record pointers behind the rows: the taxes, a null as divider, then
    // the groups. Two taxes A and B with one group G give A, B, null, G. refreshTaxes compares it
    // with the live queries to tell whether the rows still fit.
    taxShape_.clear();
    const std::vector<Tax*> taxes = taxes_->results();
    const std::vector<TaxGroup*> groups = taxGroups_->results();
    for (Tax* tax : taxes) {
        taxShape_.push_back(tax);
        QHBoxLayout* r = row(taxRows_);
        auto* name = new QLineEdit(tax->name());
        name->setObjectName(QStringLiteral("taxName"));
        name->setAccessibleName(QStringLiteral("Tax"));
        name->setFixedWidth(160);
        auto* rate = new NumberField(0, 3);
        rate->setObjectName(QStringLiteral("taxRate"));
        rate->setAccessibleName(QStringLiteral("Rate"));
        rate->setFixedWidth(70);
        // Rates are stored as fractions and shown as percentages: 0.15 appears as 15.
        rate->setValue(tax->rate() * 100);
        r->addWidget(name);
        r->addStretch(1);
        r->addWidget(rate);
        r->addWidget(plain(QStringLiteral("%")));
        // editingFinished comes on Enter and also when the field is left, so an unchanged name
        // returns without a write. A refused name is replaced by the stored one.
        connect(name, &QLineEdit::editingFinished, this, [this, tax, name] {
            if (!tax->isLive() || name->text() == tax->name()) return;
            if (!attempt([&](SettingsService& s, const User* by) { s.setTaxName(*tax, name->text(), by); })) {
                name->setText(tax->name());
            }
        });
        // v is the percentage as typed, 15 and not 0.15, and goes to the service in that form. The
        // field is then set from the record whatever the outcome, so a refused rate does not stay
        // on screen.
        connect(rate, &NumberField::valueChanged, this, [this, tax, rate](double v) {
            if (!tax->isLive()) return;
            attempt([&](SettingsService& s, const User* by) { s.setTaxRate(*tax, v, by); });
            rate->setValue(tax->rate() * 100);
        });
        taxRowWidgets_.push_back({tax, name, rate});
    }
    taxShape_.push_back(nullptr);
    for (TaxGroup* group : groups) {
        taxShape_.push_back(group);
        auto* block = new QWidget;
        block->setObjectName(QStringLiteral("taxGroupRow"));
        auto* v = new QVBoxLayout(block);
        v->setContentsMargins(0, 2, 0, 2);
        v->setSpacing(6);
        auto* first = new QHBoxLayout;
        v->addLayout(first);
        auto* name = new QLineEdit(group->name());
        name->setObjectName(QStringLiteral("groupName"));
        name->setAccessibleName(QStringLiteral("Group"));
        name->setFixedWidth(220);
        QLabel* rate = plain(QString());
        rate->setObjectName(QStringLiteral("groupRate"));
        Style::setTextColor(rate, Style::secondaryText(rate));
        // Both this label and the Make Default button are made for each group; refreshTaxes shows
        // one and hides the other.
        QLabel* isDefault = caption(QStringLiteral("Default for new products"));
        isDefault->setObjectName(QStringLiteral("groupIsDefault"));
        isDefault->setWordWrap(false);
        QPushButton* makeDefault = button(QStringLiteral("Make Default"), QStringLiteral("makeDefault"));
        auto* trash = new QToolButton;
        trash->setObjectName(QStringLiteral("deleteGroup"));
        trash->setAutoRaise(true);
        trash->setAccessibleName(QStringLiteral("Delete ") + group->name());
        trash->setToolTip(QStringLiteral("Delete the tax group"));
        const QIcon trashIcon = Style::icon(QStringLiteral("trash"));
        if (trashIcon.isNull()) {
            trash->setText(QStringLiteral("Delete"));
        } else {
            trash->setIcon(trashIcon);
        }
        Style::setTextColor(trash, Style::color(Style::Color::red));
        first->addWidget(name);
        first->addWidget(rate);
        first->addStretch(1);
        first->addWidget(isDefault);
        first->addWidget(makeDefault);
        first->addWidget(trash);
        auto* second = new QHBoxLayout;
        second->setSpacing(14);
        v->addLayout(second);
        GroupRow entry{group, name, rate, isDefault, makeDefault, {}};
        // Each group gets a box for each tax, ticked or not, so three taxes and two groups make
        // six boxes. The ticks are set later by refreshTaxes from the pairs kept in entry.
        for (Tax* tax : taxes) {
            auto* box = new QCheckBox(tax->name());
            box->setObjectName(QStringLiteral("groupTax"));
            box->setFont(Style::font(Style::TextStyle::callout));
            second->addWidget(box);
            // Writes the one membership that changed. The refresh afterwards reads the stored
            // members again, which takes back a refused tick.
            connect(box, &QCheckBox::toggled, this, [this, group, tax](bool on) {
                if (!group->isLive() || !tax->isLive()) return;
                attempt([&](SettingsService& s, const User* by) { s.setGroupHasTax(*group, *tax, on, by); });
                refreshTaxes();
            });
            entry.boxes.emplace_back(tax, box);
        }
        second->addStretch(1);
        connect(name, &QLineEdit::editingFinished, this, [this, group, name] {
            if (!group->isLive() || name->text() == group->name()) return;
            if (!attempt([&](SettingsService& s, const User* by) { s.setGroupName(*group, name->text(), by); })) {
                name->setText(group->name());
            }
        });
        connect(makeDefault, &QPushButton::clicked, this, [this, group] {
            if (!group->isLive()) return;
            attempt([&](SettingsService& s, const User* by) { s.makeDefault(settings(), *group, by); });
            refreshTaxes();
        });
        connect(trash, &QToolButton::clicked, this, [this, group] { confirmDeleteGroup(group); });
        groupRows_->addWidget(block);
        groupRowWidgets_.push_back(std::move(entry));
    }
    // Fills in what the new rows still lack: group rates, default marks and ticks. refreshTaxes
    // can call this method in turn, but the shape has just been recorded from the same queries, so
    // it matches and the two do not loop.
    refreshTaxes();
}

// Brings the tax and group rows in line with the store. It compares the current records with
// taxShape_ and rebuilds when one was added, removed or moved; otherwise it updates the widgets in
// place.
void SettingsView::refreshTaxes() {
    std::vector<const void*> shape;
    for (Tax* t : taxes_->results()) shape.push_back(t);
    shape.push_back(nullptr);
    for (TaxGroup* g : taxGroups_->results()) shape.push_back(g);
    if (shape != taxShape_) {
        rebuildTaxRows();
        return;
    }
    // Same rows: only their values, so a field being edited keeps its focus and text.
    for (TaxRow& r : taxRowWidgets_) {
        setEditText(r.name, r.tax->name());
        if (!r.rate->hasFocus()) r.rate->setValue(r.tax->rate() * 100);
    }
    const AppSettings* record = settings();
    // A null id stands for "no default": group ids are never null.
    const QUuid defaultID = record ? record->defaultTaxGroupID().value_or(QUuid()) : QUuid();
    for (GroupRow& r : groupRowWidgets_) {
        setEditText(r.name, r.group->name());
        r.rate->setText(QStringLiteral("= ") + Currency::percentText(r.group->effectiveRate()));
        const bool isDefault = !defaultID.isNull() && defaultID == r.group->id();
        r.isDefault->setVisible(isDefault);
        r.makeDefault->setVisible(!isDefault);
        const std::vector<Tax*> members = r.group->taxes();
        for (auto& [tax, box] : r.boxes) {
            // setChecked emits toggled, and the handler would write the membership back and
            // refresh again; the blocker prevents that.
            const QSignalBlocker block(box);
            box->setChecked(std::any_of(members.begin(), members.end(), [&](const Tax* m) { return m->id() == tax->id(); }));
            box->setText(tax->name());
        }
    }
}

// The refresh runs whatever the outcome. A new tax changes the shape and so brings a rebuilt list
// with its row; a refused one leaves the rows as they are.
void SettingsView::addTax() {
    attempt([](SettingsService& s, const User* by) { s.addTax(by); });
    refreshTaxes();
}

void SettingsView::addGroup() {
    attempt([](SettingsService& s, const User* by) { s.addGroup(by); });
    refreshTaxes();
}

// Asks first and deletes only on the button named Delete. The count tells the user how many
// products point at the group. Cancel, at index 0, is both the default and the Escape button, so a
// stray Enter or Escape deletes nothing.
void SettingsView::confirmDeleteGroup(TaxGroup* group) {
    if (!group || !group->isLive()) return;
    const int products = context_.store.count<Product>(Filter<Product>::eq(Product::F::taxGroup, group));
    AlertRequest request;
    request.style = AlertStyle::warning;
    request.message = QStringLiteral("Delete the tax group ") + group->name() + QStringLiteral("?");
    request.informativeText = QString::number(products) +
                              QStringLiteral(" product(s) use it. They'll have no tax until you choose another group.");
    request.buttons = {QStringLiteral("Cancel"), QStringLiteral("Delete")};
    request.defaultButton = 0;
    request.escapeButton = 0;
    // The answer is compared as text, so this string has to match the one in buttons.
    if (Alerts::ask(request) == QStringLiteral("Delete")) deleteGroup(group);
}

void SettingsView::deleteGroup(TaxGroup* group) {
    // Tested again here, because the group can have gone while the question was open.
    if (!group || !group->isLive()) return;
    attempt([&](SettingsService& s, const User* by) { s.deleteGroup(settings(), *group, by); });
    refreshTaxes();
}

// ---- Reordering and alerts -----------------------------------------------------------------------

QWidget* SettingsView::reorderSection() {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    QHBoxLayout* r = row(v);
    daysLabel_ = plain(QStringLiteral("Days of Cover: 14"));
    daysLabel_->setObjectName(QStringLiteral("daysOfCoverLabel"));
    daysOfCover_ = new QSpinBox;
    daysOfCover_->setObjectName(QStringLiteral("daysOfCover"));
    daysOfCover_->setAccessibleName(QStringLiteral("Days of Cover"));
    daysOfCover_->setRange(0, SettingsService::kMostDaysOfCover);
    // Set before the handler is connected, so building the form writes nothing. 14 is also the
    // value refreshSettingsRows falls back to without a settings record.
    daysOfCover_->setValue(14);
    // A typed number is one change when the field is left, not one per keystroke; each arrow step is one.
    daysOfCover_->setKeyboardTracking(false);
    daysLabel_->setBuddy(daysOfCover_);
    r->addWidget(daysLabel_);
    r->addStretch(1);
    r->addWidget(daysOfCover_);
    // Writes only a number that differs from the stored one. The refresh then renews the label and
    // puts the spin box back if the write was refused: stored 14, refused 21, shown 14.
    connect(daysOfCover_, &QSpinBox::valueChanged, this, [this](int n) {
        AppSettings* record = settings();
        if (record && record->reorderDaysOfCover() != n) {
            attempt([&](SettingsService& s, const User* by) { s.setDaysOfCover(*record, n, by); });
        }
        refreshSettingsRows();
    });
    return makeSection(QStringLiteral("reorder"), QStringLiteral("Reordering"), box,
                       QStringLiteral("Reorder suggestions cover each supplier's lead time plus these days of sales, on "
                                      "top of each item's target stock. Set lead times on Suppliers and pack sizes on "
                                      "Products."));
}

QWidget* SettingsView::alertsSection() {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    auto numberRow = [&](const QString& label, const QString& fieldLabel, const QString& name, int maxDecimals, int width,
                         const QString& before, const QString& after) {
        QHBoxLayout* r = row(v);
        QLabel* l = plain(label);
        auto* field = new NumberField(0, maxDecimals);
        field->setObjectName(name);
        field->setAccessibleName(fieldLabel);
        field->setFixedWidth(width);
        l->setBuddy(field);
        r->addWidget(l);
        r->addStretch(1);
        if (!before.isEmpty()) r->addWidget(plain(before));
        r->addWidget(field);
        if (!after.isEmpty()) r->addWidget(plain(after));
        return field;
    };
    percent_ = numberRow(QStringLiteral("Percent of Stock on Hand"), QStringLiteral("Percent"), QStringLiteral("alertPercent"),
                         1, 70, {}, QStringLiteral("%"));
    units_ = numberRow(QStringLiteral("And at Least (units)"), QStringLiteral("Units"), QStringLiteral("alertUnits"), 3, 70,
                       {}, {});
    value_ = numberRow(QStringLiteral("Or Worth at Least (at cost)"), QStringLiteral("Value"), QStringLiteral("alertValue"),
                       2, 90, QStringLiteral("\u20B5"), {});
    // Starting values only: load replaces them when the screen is shown. The same three numbers
    // stand in useDefaultAlerts, in load's fallbacks and in the footer text, so a change to one
    // belongs in all of them.
    percent_->setValue(20);
    units_->setValue(5);
    value_->setValue(500);
    QHBoxLayout* r = row(v);
    QPushButton* defaults = button(QStringLiteral("Use the Defaults"), QStringLiteral("alertDefaults"));
    QPushButton* save = button(QStringLiteral("Save"), QStringLiteral("saveAlerts"));
    Style::makeProminent(save, QStringLiteral("checkmark"));
    connect(defaults, &QPushButton::clicked, this, &SettingsView::useDefaultAlerts);
    connect(save, &QPushButton::clicked, this, &SettingsView::saveAlerts);
    r->addWidget(defaults);
    r->addStretch(1);
    r->addWidget(save);
    return makeSection(QStringLiteral("alerts"), QStringLiteral("Alerts"), box,
                       QStringLiteral("A single stock adjustment is flagged on the Dashboard as an unusual change when it "
                                      "is at least this share of the stock on hand and at least this many units \u2014 or "
                                      "when it is worth this much or more at cost. Defaults: 20%, 5 units, ") +
                           Currency::format(500) +
                           QStringLiteral(". Low stock, out of stock and overdue purchase orders are always shown."));
}

// Saves the three limits in one write. Until then they stay on screen as typed, since a store
// change does not refresh these fields. Without a settings record nothing happens.
void SettingsView::saveAlerts() {
    AppSettings* record = settings();
    if (!record) return;
    // The typed text counts even when its field has not been left yet.
    auto typed = [](NumberField* f) { return NumberField::parse(f->text(), f->locale()).value_or(f->value()); };
    const double percent = typed(percent_);
    const double units = typed(units_);
    const double value = typed(value_);
    // The service returns the rule, and the banner quotes that rule and not the typed numbers, so
    // the user reads what the service made of them.
    UnusualChangeRule rule;
    if (attempt([&](SettingsService& s, const User* by) { rule = s.saveAlerts(*record, percent, units, value, by); })) {
        setBanner(Banner::success(QStringLiteral("Alert limits saved: ") + rule.summary() + QLatin1Char('.')));
    }
}

void SettingsView::useDefaultAlerts() {
    percent_->setValue(20);
    units_->setValue(5);
    value_->setValue(500);
    saveAlerts();
}

// ---- AI assistant --------------------------------------------------------------------------------

QWidget* SettingsView::aiSection() {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    // Only the rows above the key field are rebuilt. The field and its button stay, so a key being
    // typed survives a rebuild.
    aiRows_ = new QVBoxLayout;
    v->addLayout(aiRows_);
    QHBoxLayout* r = row(v);
    aiKeyTitle_ = plain(QStringLiteral("Anthropic API Key"));
    aiKey_ = new QLineEdit;
    aiKey_->setObjectName(QStringLiteral("aiKey"));
    aiKey_->setEchoMode(QLineEdit::Password);
    aiKey_->setPlaceholderText(ClaudeClient::keyPrefix() + QStringLiteral("\u2026"));
    aiKeyTitle_->setBuddy(aiKey_);
    saveKey_ = button(QStringLiteral("Save Key"), QStringLiteral("saveAIKey"));
    Style::makeProminent(saveKey_, QStringLiteral("checkmark"));
    // Off until the field holds something other than spaces; clearing the field after a save turns
    // it off again.
    saveKey_->setEnabled(false);
    connect(aiKey_, &QLineEdit::textChanged, this,
            [this](const QString& text) { saveKey_->setEnabled(!text.trimmed().isEmpty()); });
    connect(aiKey_, &QLineEdit::returnPressed, this, [this] {
        if (saveKey_->isEnabled()) saveAIKey();
    });
    connect(saveKey_, &QPushButton::clicked, this, &SettingsView::saveAIKey);
    r->addWidget(aiKeyTitle_);
    r->addWidget(aiKey_, 1);
    r->addWidget(saveKey_);
    return makeSection(
        QStringLiteral("ai"), QStringLiteral("AI Assistant"), box,
        QStringLiteral("Optional. Explains sales trends on the Dashboard and the Sales report, and checks reorder "
                       "quantities, using Claude from Anthropic. Uses your own pay-as-you-go key from ") +
            ClaudeClient::consoleAddress() +
            QStringLiteral(" (Settings \u203A API Keys); each question costs a small amount on that account. The key is "
                           "kept in this computer's system keyring \u2014 not in the store, and not in backups. Only "
                           "product-level figures are sent (item names, SKUs, categories, quantities, amounts): never "
                           "customer names or contact details. Answers are labelled AI suggestion and change nothing "
                           "until someone accepts them. Admins and managers can ask; without a key, or without "
                           "internet, the rest of the app works as normal."));
}

// Builds the AI rows from aiMaskedKey_: one line when there is no key, otherwise the saved key,
// the switch, the model picker and the connection test.
void SettingsView::rebuildAIRows() {
    const TabOrderAfterRebuild tabs(scroll_->widget());
    clearLayout(aiRows_);
    // The old widgets are on their way out, and the early return below may leave no new ones. Null
    // tells refreshSettingsRows and the helper in testAI that there is nothing to update.
    aiEnabled_ = nullptr;
    aiModel_ = nullptr;
    testButton_ = nullptr;
    testingRow_ = nullptr;
    aiKeyTitle_->setText(aiMaskedKey_ ? QStringLiteral("Replace the API Key") : QStringLiteral("Anthropic API Key"));
    aiKey_->setAccessibleName(aiKeyTitle_->text());
    if (!aiMaskedKey_) {
        QLabel* off = plain(withGlyph(QStringLiteral("sparkles"), QStringLiteral("Off \u2014 no API key entered.")));
        off->setObjectName(QStringLiteral("aiOff"));
        Style::setTextColor(off, Style::secondaryText(off));
        aiRows_->addWidget(off);
        return;
    }
    QHBoxLayout* saved = row(aiRows_);
    QLabel* label =
        plain(withGlyph(QStringLiteral("key.fill"), QStringLiteral("API key saved (") + *aiMaskedKey_ + QLatin1Char(')')));
    label->setObjectName(QStringLiteral("aiKeySaved"));
    Style::setTextColor(label, Style::color(Style::Color::green));
    QPushButton* remove = redButton(QStringLiteral("Remove Key\u2026"), QStringLiteral("removeAIKey"), {});
    connect(remove, &QPushButton::clicked, this, &SettingsView::confirmRemoveAIKey);
    saved->addWidget(label);
    saved->addStretch(1);
    saved->addWidget(remove);

    aiEnabled_ = new QCheckBox(QStringLiteral("Use the AI assistant"));
    aiEnabled_->setObjectName(QStringLiteral("aiEnabled"));
    aiRows_->addWidget(aiEnabled_);
    // The settings pointer may be null here and is passed on as it is. The refresh afterwards
    // shows what was stored, or a tick when there is still no record.
    connect(aiEnabled_, &QCheckBox::toggled, this, [this](bool on) {
        attempt([&](SettingsService& s, const User* by) { s.setAIEnabled(settings(), on, by); });
        refreshSettingsRows();
    });

    QHBoxLayout* model = row(aiRows_);
    QLabel* modelLabel = plain(QStringLiteral("Model"));
    aiModel_ = new QComboBox;
    aiModel_->setObjectName(QStringLiteral("aiModel"));
    aiModel_->setAccessibleName(QStringLiteral("Model"));
    for (const AIModel& m : ClaudeClient::models()) aiModel_->addItem(m.title, m.id);
    modelLabel->setBuddy(aiModel_);
    model->addWidget(modelLabel);
    model->addStretch(1);
    model->addWidget(aiModel_);
    // activated fires for a choice by the user and not for setCurrentIndex, so filling the picker
    // writes nothing. It also fires when the current entry is picked again, hence the comparison
    // with the stored id.
    connect(aiModel_, &QComboBox::activated, this, [this](int index) {
        const QString id = aiModel_->itemData(index).toString();
        const AppSettings* record = settings();
        if (id.isEmpty() || (record && record->aiModel() == id)) return;
        attempt([&](SettingsService& s, const User* by) { s.setAIModel(settings(), id, by); });
        refreshSettingsRows();
    });

    QHBoxLayout* test = row(aiRows_);
    test->addStretch(1);
    testButton_ = button(QStringLiteral("Test Connection"), QStringLiteral("testAI"),
                         QStringLiteral("antenna.radiowaves.left.and.right"));
    connect(testButton_, &QPushButton::clicked, this, &SettingsView::testAI);
    testingRow_ = new QWidget;
    testingRow_->setObjectName(QStringLiteral("aiTesting"));
    auto* spin = new QHBoxLayout(testingRow_);
    spin->setContentsMargins(0, 0, 0, 0);
    spin->setSpacing(6);
    auto* bar = new QProgressBar;
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(40, 12);
    spin->addWidget(bar);
    spin->addWidget(plain(QStringLiteral("Testing\u2026")));
    test->addWidget(testingRow_);
    test->addWidget(testButton_);
    // The rows can be rebuilt while a test is running, so the new widgets take their state from
    // aiTesting_ instead of starting idle.
    testingRow_->setVisible(aiTesting_);
    testButton_->setVisible(!aiTesting_);
    testButton_->setEnabled(!aiTesting_);
    refreshSettingsRows();
}

// Hands the typed key to the assistant, not to the settings service, so AppError is caught here
// and not in attempt. On failure the method stops before the field is cleared, leaving the key
// there to be corrected.
void SettingsView::saveAIKey() {
    try {
        context_.environment.ai().saveKey(aiKey_->text(), context_.session.currentUser());
    } catch (const AppError& e) {
        setBanner(Banner::failure(e.message()));
        return;
    }
    aiKey_->clear();
    // The masked form is read back before the rebuild, which looks only at aiMaskedKey_ to choose
    // between the Off line and the full set of rows.
    aiMaskedKey_ = context_.environment.ai().maskedKey();
    rebuildAIRows();
    setBanner(Banner::success(QStringLiteral("API key saved in the system keyring. Press Test Connection to check it.")));
}

void SettingsView::confirmRemoveAIKey() {
    AlertRequest request;
    request.style = AlertStyle::warning;
    request.message = QStringLiteral("Remove the API key?");
    request.informativeText = QStringLiteral("The AI assistant switches off until a key is entered again. The key stays "
                                             "valid in your Anthropic account; delete it there too if it shouldn't be "
                                             "used anywhere.");
    request.buttons = {QStringLiteral("Cancel"), QStringLiteral("Remove Key")};
    request.defaultButton = 0;
    request.escapeButton = 0;
    if (Alerts::ask(request) == QStringLiteral("Remove Key")) removeAIKey();
}

// Drops the local copy only after the assistant has removed the key; if that fails, the rows go on
// showing the key as saved.
void SettingsView::removeAIKey() {
    try {
        context_.environment.ai().removeKey(context_.session.currentUser());
    } catch (const AppError& e) {
        setBanner(Banner::failure(e.message()));
        return;
    }
    aiMaskedKey_.reset();
    rebuildAIRows();
    setBanner(Banner::success(QStringLiteral("API key removed. The AI assistant is off.")));
}

// Starts one connection test at a time; a call during a running test returns at once. The result
// comes through the callback, which shows a banner and brings the button back.
void SettingsView::testAI() {
    if (aiTesting_) return;
    aiTesting_ = true;
    // Reads the member pointers at the time of each call, so after a rebuild it reaches the new
    // widgets, and after the key was removed it finds null and does nothing. The callback keeps a
    // copy, since this local one ends with the method.
    auto showTesting = [this] {
        if (testingRow_) testingRow_->setVisible(aiTesting_);
        if (testButton_) {
            testButton_->setVisible(!aiTesting_);
            testButton_->setEnabled(!aiTesting_);
        }
    };
    showTesting();
    // The receiver is this screen: a test still running when the screen goes ends without touching it.
    context_.environment.ai().testConnection(settings(), this, [this, showTesting](const AIOutcome<QString>& outcome) {
        // An outcome that is neither ok nor carries an error gives no message, but the button
        // still comes back.
        if (outcome.ok()) {
            setBanner(Banner::success(QStringLiteral("Connected: ") + *outcome.value +
                                      QStringLiteral(" answered. The AI assistant is ready.")));
        } else if (outcome.error) {
            setBanner(Banner::failure(outcome.error->message()));
        }
        aiTesting_ = false;
        showTesting();
    });
}

// ---- Training store and sounds -------------------------------------------------------------------

QWidget* SettingsView::trainingSection() {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    trainingRows_ = new QVBoxLayout;
    v->addLayout(trainingRows_);
    return makeSection(QStringLiteral("training"), QStringLiteral("Training Store"), box,
                       QStringLiteral("A separate practice store with a sample mart (products, two weeks of sales, "
                                      "customers, suppliers and purchase orders) for training staff. It has its own "
                                      "file, is never backed up, and Reset throws the practice work away and starts "
                                      "again. The app always opens your real store when it starts."));
}

// Shows the training controls for one of three cases: inside the training store, outside it with a
// training store on disk, or outside it with none. load calls this each time the screen is shown,
// so a store built in the meantime is noticed. An unchanged answer keeps the rows as they are.
void SettingsView::rebuildTrainingRows() {
    const TabOrderAfterRebuild tabs(scroll_->widget());
    const bool training = context_.environment.isTraining();
    const bool exists = training || QFileInfo::exists(AppProfile::trainingStorePath());
    if (trainingShape_ == exists) return;
    trainingShape_ = exists;
    clearLayout(trainingRows_);
    // Makes the reset button, needed in two of the three cases. Its argument true sets it apart
    // from the Open button, which passes false to the same action.
    auto reset = [this] {
        QPushButton* b = redButton(QStringLiteral("Reset Training Store\u2026"), QStringLiteral("resetTraining"),
                                   QStringLiteral("arrow.counterclockwise"));
        connect(b, &QPushButton::clicked, this, [this] { context_.actions.runOpenTraining(true); });
        return b;
    };
    if (training) {
        QLabel* note = plain(withGlyph(QStringLiteral("graduationcap.fill"), QStringLiteral("This is the training store.")));
        note->setObjectName(QStringLiteral("trainingState"));
        Style::setTextColor(note, Style::color(Style::Color::orange));
        trainingRows_->addWidget(note);
        QHBoxLayout* r = row(trainingRows_);
        QPushButton* back = button(QStringLiteral("Return to Main Store"), QStringLiteral("returnToMainStore"));
        Style::makeProminent(back, QStringLiteral("arrow.uturn.backward.circle"));
        connect(back, &QPushButton::clicked, this, [this] { context_.actions.runReturnToMainStore(); });
        r->addWidget(back);
        r->addStretch(1);
        r->addWidget(reset());
        return;
    }
    QHBoxLayout* r = row(trainingRows_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* state = plain(exists ? QStringLiteral("A training store is ready.")
                                 : QStringLiteral("No training store yet \u2014 it's built the first time you open it."));
    state->setObjectName(QStringLiteral("trainingState"));
    state->setWordWrap(true);
    texts->addWidget(state);
    texts->addWidget(caption(QStringLiteral("Staff sign in with their usual logins. Nothing done there reaches this store.")));
    r->addLayout(texts, 1);
    QPushButton* open = button(QStringLiteral("Open Training Store\u2026"), QStringLiteral("openTraining"));
    Style::makeProminent(open, QStringLiteral("graduationcap"));
    connect(open, &QPushButton::clicked, this, [this] { context_.actions.runOpenTraining(false); });
    r->addWidget(open, 0, Qt::AlignVCenter);
    if (exists) {
        QHBoxLayout* second = row(trainingRows_);
        second->addStretch(1);
        second->addWidget(reset());
    }
}

QWidget* SettingsView::soundsSection() {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    sounds_ = new QCheckBox(QStringLiteral("Play Sounds"));
    sounds_->setObjectName(QStringLiteral("playSounds"));
    // The sound setting lives in QSettings and not in the store. A missing key counts as on, so
    // sounds play until someone switches them off.
    const QSettings& defaults = AppProfile::defaults();
    const QString key = QLatin1String(SoundEffects::kEnabledKey);
    sounds_->setChecked(defaults.contains(key) ? defaults.value(key).toBool() : true);
    connect(sounds_, &QCheckBox::toggled, this, &SettingsView::setSoundsOn);
    v->addWidget(sounds_);
    QHBoxLayout* r = row(v);
    r->setSpacing(8);
    QLabel* listen = plain(QStringLiteral("Listen:"));
    Style::setTextColor(listen, Style::secondaryText(listen));
    r->addWidget(listen);
    const std::pair<const char*, SoundEffect> sounds[] = {
        {"Sale", SoundEffect::sale},         {"Saved", SoundEffect::saved},   {"Stock Received", SoundEffect::received},
        {"Return", SoundEffect::returned},   {"Backup", SoundEffect::done},   {"AI Answer", SoundEffect::notice},
        {"Problem", SoundEffect::error}};
    for (const auto& [title, effect] : sounds) {
        QPushButton* b = button(QString::fromUtf8(title), QStringLiteral("listen_") + SoundEffects::soundName(effect));
        b->setAccessibleName(QStringLiteral("Listen: ") + QString::fromUtf8(title));
        // A structured binding cannot be captured by a lambda before C++20, so the value is copied
        // into a plain variable.
        const SoundEffect e = effect;
        connect(b, &QPushButton::clicked, this, [e] { SoundEffects::playAlways(e); });
        r->addWidget(b);
    }
    r->addStretch(1);
    return makeSection(QStringLiteral("sounds"), QStringLiteral("Sounds"), box,
                       QStringLiteral("A cash-register sound when a sale is recorded, and short sounds when something is "
                                      "saved, stock is received, a return is processed, a backup or import finishes, the "
                                      "AI answers, or something can't be done. This setting is for this computer only; "
                                      "the computer's own volume and mute apply."));
}

// Handles both a click on the box and a call from code, where the box still has to be moved. The
// setting is stored in QSettings first and then logged through the service; a failed log shows a
// banner but does not take the setting back.
void SettingsView::setSoundsOn(bool on) {
    if (!mayWrite()) {
        // The click has already flipped the box, so it is flipped back. Without the blocker,
        // toggled would call this method again with the opposite value.
        const QSignalBlocker block(sounds_);
        sounds_->setChecked(!on);
        return;
    }
    if (sounds_->isChecked() != on) {
        const QSignalBlocker block(sounds_);
        sounds_->setChecked(on);
    }
    QSettings& defaults = AppProfile::defaults();
    defaults.setValue(QLatin1String(SoundEffects::kEnabledKey), on);
    defaults.sync();
    attempt([&](SettingsService& s, const User* by) { s.logSounds(on, by); });
    if (on) SoundEffects::play(SoundEffect::saved, defaults);
}

// ---- Backup, sample data, about ------------------------------------------------------------------

QWidget* SettingsView::backupSection() {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    autoBackup_ = new QCheckBox(QStringLiteral("Back Up Automatically When the App Quits"));
    autoBackup_->setObjectName(QStringLiteral("autoBackup"));
    autoBackup_->setToolTip(QStringLiteral("Only when something changed since the last backup"));
    // This tick writes nothing, because the handler is connected after it; refreshSettingsRows
    // replaces it with the stored choice.
    autoBackup_->setChecked(true);
    connect(autoBackup_, &QCheckBox::toggled, this, [this](bool on) {
        attempt([&](SettingsService& s, const User* by) { s.setAutoBackup(settings(), on, by); });
        refreshSettingsRows();
    });
    v->addWidget(autoBackup_);

    QHBoxLayout* folderRow = row(v);
    folderRow->addWidget(plain(QStringLiteral("Backup Folder")));
    folderRow->addSpacing(12);
    backupFolder_ = new ElidedLabel;
    backupFolder_->setObjectName(QStringLiteral("backupFolder"));
    backupFolder_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Style::setTextColor(backupFolder_, Style::secondaryText(backupFolder_));
    folderRow->addWidget(backupFolder_, 1);

    fallbackNote_ = caption(QString());
    fallbackNote_->setObjectName(QStringLiteral("backupFallbackNote"));
    Style::setTextColor(fallbackNote_, Style::color(Style::Color::orange));
    v->addWidget(fallbackNote_);

    QHBoxLayout* buttons = row(v);
    QPushButton* choose = button(QStringLiteral("Choose\u2026"), QStringLiteral("chooseBackupFolder"));
    useDefault_ = button(QStringLiteral("Use Default"), QStringLiteral("useDefaultBackupFolder"));
    QPushButton* show = button(QStringLiteral("Show in Folder"), QStringLiteral("showBackupFolder"));
    // BackupFolder::choose is given the record and the store and runs outside attempt, so the
    // permission is checked here before it and its AppError is caught here.
    connect(choose, &QPushButton::clicked, this, [this] {
        AppSettings* record = settings();
        if (!record || !mayWrite()) return;
        try {
            BackupFolder::choose(*record, context_.store, context_.session.currentUser());
        } catch (const AppError& e) {
            setBanner(Banner::failure(SettingsError::couldNotSave(e.message()).message()));
        }
        refreshSettingsRows();
    });
    connect(useDefault_, &QPushButton::clicked, this, [this] {
        if (AppSettings* record = settings()) {
            attempt([&](SettingsService& s, const User* by) { s.useDefaultBackupFolder(*record, by); });
        }
        refreshSettingsRows();
    });
    connect(show, &QPushButton::clicked, this, [this] { BackupFolder::show(settings()); });
    buttons->addWidget(choose);
    buttons->addWidget(useDefault_);
    buttons->addWidget(show);
    buttons->addStretch(1);

    QHBoxLayout* last = row(v);
    last->addWidget(plain(QStringLiteral("Last Backup")));
    last->addStretch(1);
    lastBackup_ = plain(QStringLiteral("Never"));
    lastBackup_->setObjectName(QStringLiteral("lastBackup"));
    Style::setTextColor(lastBackup_, Style::secondaryText(lastBackup_));
    last->addWidget(lastBackup_);

    QHBoxLayout* big = row(v);
    QPushButton* now = button(QStringLiteral("Back Up Now"), QStringLiteral("backUpNow"));
    Style::makeProminent(now, QStringLiteral("externaldrive.fill"));
    now->setToolTip(QStringLiteral("Back Up Now (Ctrl+Shift+B)"));
    QPushButton* restore =
        button(QStringLiteral("Restore from Backup\u2026"), QStringLiteral("restoreBackup"), QStringLiteral("arrow.counterclockwise"));
    connect(now, &QPushButton::clicked, this, [this] { context_.actions.runBackUpNow(); });
    connect(restore, &QPushButton::clicked, this, [this] { context_.actions.runRestore(); });
    big->addWidget(now);
    big->addStretch(1);
    big->addWidget(restore);
    return makeSection(QStringLiteral("backup"), QStringLiteral("Backup & Restore"), box,
                       QStringLiteral("A backup is one .vlxbackup file with everything in the store. Keep backups on a "
                                      "USB drive or a folder your cloud storage keeps in sync \u2014 a backup "
                                      "on this computer is lost with this computer. Restoring replaces this store; the "
                                      "current store is backed up first."));
}

QWidget* SettingsView::sampleSection() {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    QHBoxLayout* r = row(v);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    sampleCount_ = plain(QString());
    sampleCount_->setObjectName(QStringLiteral("sampleCount"));
    texts->addWidget(sampleCount_);
    texts->addWidget(
        caption(QStringLiteral("Remove them when you're ready to use the app for real. Only sample data is removed.")));
    r->addLayout(texts, 1);
    QPushButton* remove =
        redButton(QStringLiteral("Remove Sample Data\u2026"), QStringLiteral("removeSample"), QStringLiteral("trash"));
    connect(remove, &QPushButton::clicked, this, &SettingsView::confirmRemoveSample);
    r->addWidget(remove, 0, Qt::AlignVCenter);
    sampleSection_ = makeSection(QStringLiteral("sample"), QStringLiteral("Sample Data"), box);
    return sampleSection_;
}

// Counts the sample products, renews the line and shows or hides the whole section. Only products
// decide: at 0 the section goes, whatever other sample records may exist. In training the section
// was not made, and the method returns at once.
void SettingsView::refreshSample() {
    if (!sampleSection_) return;
    sampleProducts_ = context_.store.count<Product>(Filter<Product>::eq(Product::F::isSample, true));
    sampleCount_->setText(QString::number(sampleProducts_) + QStringLiteral(" sample products are in this store."));
    sampleSection_->setVisible(sampleProducts_ > 0);
}

void SettingsView::confirmRemoveSample() {
    AlertRequest request;
    request.style = AlertStyle::warning;
    request.message = QStringLiteral("Remove the sample data?");
    request.informativeText = QStringLiteral("The ") + QString::number(sampleProducts_) +
                              QStringLiteral(" sample products, their stock history, the sample sales and returns, and "
                                             "the sample customers, categories, suppliers and locations are removed. "
                                             "Products you added are not touched, and a category, supplier, location or "
                                             "customer your own records use is kept.");
    request.buttons = {QStringLiteral("Cancel"), QStringLiteral("Remove Sample Data")};
    request.defaultButton = 0;
    request.escapeButton = 0;
    if (Alerts::ask(request) == QStringLiteral("Remove Sample Data")) removeSample();
}

// Removes the sample data in one call and reports four counts, with %1 to %4 filled in the order
// of the arg calls. The removal does not go through the settings service, so it catches AppError
// itself and puts its own words before the message.
void SettingsView::removeSample() {
    try {
        const SampleData::RemovalSummary s = SampleData::remove(context_.store, context_.session.currentUser());
        QString text = QStringLiteral("Removed %1 sample products, %2 sample sales, %3 sample customers and %4 stock movements.")
                           .arg(s.products)
                           .arg(s.sales)
                           .arg(s.customers)
                           .arg(s.stockMovements);
        if (s.lookupsKept > 0) {
            text += QStringLiteral(" Kept %1 sample category/supplier/location/customer your own records use.").arg(s.lookupsKept);
        }
        setBanner(Banner::success(text));
    } catch (const AppError& e) {
        setBanner(Banner::failure(QStringLiteral("Nothing was removed: ") + e.message()));
    }
    // Runs after success and failure alike; when no sample products remain, this hides the
    // section.
    refreshSample();
}

QWidget* SettingsView::aboutSection() {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    // The version is a literal in this line and is not read from the application, so it has to be
    // changed by hand.
    auto* version = new ValueRow(QStringLiteral("Version"), QStringLiteral("1.5.0"));
    version->setObjectName(QStringLiteral("aboutVersion"));
    v->addWidget(version);
    QHBoxLayout* r = row(v);
    r->addWidget(plain(QStringLiteral("Data Folder")));
    r->addSpacing(12);
    auto* folder = new ElidedLabel;
    folder->setObjectName(QStringLiteral("aboutDataFolder"));
    folder->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    folder->setFullText(QDir::toNativeSeparators(AppProfile::supportDirectory()));
    Style::setTextColor(folder, Style::secondaryText(folder));
    r->addWidget(folder, 1);
    v->addWidget(caption(QStringLiteral("Everything is stored on this computer. Nothing is sent over the internet, except "
                                        "product-level figures when someone asks the AI assistant (if it's switched on).")));
    return makeSection(QStringLiteral("about"), QStringLiteral("About"), box);
}

// ---- The frame -----------------------------------------------------------------------------------

void SettingsView::refreshSettingsRows() {
    // Puts the stored settings into the reorder, AI and backup controls, with fixed fallbacks when
    // there is no record. The null tests are needed because the AI widgets exist only with a key
    // and the backup widgets only outside training. The business and alert fields are left out, so
    // a store change does not disturb text being typed there.
    const AppSettings* record = settings();
    if (daysOfCover_) {
        const int days = record ? int(record->reorderDaysOfCover()) : 14;
        // A focused spin box that still holds the stored number is left alone, because a number
        // typed but not yet confirmed is not in value() and setValue would wipe it. A value that
        // differs, as after a refused change, is reset even with focus.
        if (!daysOfCover_->hasFocus() || daysOfCover_->value() != days) {
            const QSignalBlocker block(daysOfCover_);
            daysOfCover_->setValue(days);
        }
        daysLabel_->setText(QStringLiteral("Days of Cover: ") + QString::number(daysOfCover_->value()));
    }
    if (aiEnabled_) {
        const QSignalBlocker block(aiEnabled_);
        aiEnabled_->setChecked(record ? record->aiEnabled() : true);
    }
    if (aiModel_) {
        const QSignalBlocker block(aiModel_);
        const QString model = record ? record->aiModel() : kDefaultModel;
        int index = aiModel_->findData(model);
        if (index < 0) {
            // A model no longer offered stays named as stored, so the picker never claims another.
            aiModel_->addItem(model, model);
            index = aiModel_->count() - 1;
        }
        aiModel_->setCurrentIndex(index);
    }
    if (autoBackup_) {
        {
            const QSignalBlocker block(autoBackup_);
            autoBackup_->setChecked(record ? record->autoBackupOnQuit() : true);
        }
        backupFolder_->setFullText(QDir::toNativeSeparators(BackupFolder::folder(record)));
        const std::optional<QString> note = BackupFolder::fallbackNote(record);
        fallbackNote_->setVisible(note.has_value());
        // The note speaks of one backup, while this screen describes backups in general, so that
        // phrase is exchanged. A note without the phrase is shown unchanged.
        fallbackNote_->setText(note ? QString(*note).replace(QStringLiteral("this backup was saved"),
                                                             QStringLiteral("backups are saved"))
                                    : QString());
        useDefault_->setVisible(record && !record->backupFolderPath().isEmpty());
        lastBackup_->setText(record && record->lastBackupAt() ? BackupFolder::dateText(*record->lastBackupAt())
                                                              : QStringLiteral("Never"));
    }
}

// Sorts a store change to the refreshes it needs. The settings record holds the default tax group,
// so a change to it renews the tax rows as well; the else keeps them from being refreshed twice
// when taxes changed in the same set.
void SettingsView::storeChanged(const ChangeSet& changes) {
    if (changes.touches(Entity::AppSettings)) {
        refreshSettingsRows();
        refreshTaxes();
    } else if (changes.touches(Entity::Tax) || changes.touches(Entity::TaxGroup)) {
        refreshTaxes();
    }
    if (changes.touches(Entity::Product)) refreshSample();
}

// Reads everything from the store again. Only here are the stored business details and alert
// limits copied into their fields, so unsaved text there gives way to them.
void SettingsView::load() {
    aiMaskedKey_ = context_.environment.ai().maskedKey();
    const AppSettings* record = settings();
    businessName_->setText(record ? record->businessName() : QString());
    address_->setText(record ? record->address() : QString());
    phone_->setText(record ? record->phone() : QString());
    receiptFooter_->setText(record ? record->receiptFooter() : QString());
    // The stored share goes through percentShown, while units and value are shown as stored;
    // without a record the defaults 20, 5 and 500 stand.
    percent_->setValue(record ? SettingsService::percentShown(record->unusualPercent()) : 20);
    units_->setValue(record ? record->unusualMinUnits() : 5);
    value_->setValue(record ? record->unusualMinValue() : 500);
    rebuildAIRows();
    rebuildTrainingRows();
    refreshTaxes();
    refreshSettingsRows();
    refreshSample();
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Loading comes first, because rebuilt rows change the height of the form and so the place to
    // scroll to.
    load();
    takeScrollRequest();
}

// Takes the request off the bus before acting on it, so it is followed once. Clearing may announce
// a change of its own; the nested call then finds no request and returns.
void SettingsView::takeScrollRequest() {
    const std::optional<QString> request = context_.actions.settingsScrollRequest();
    if (!request) return;
    context_.actions.setSettingsScrollRequest(std::nullopt);
    const QString id = *request;
    // A zero timer defers the scroll until control is back in the event loop, after the showing or
    // the signal now in progress. With this as the context object, the call is dropped if the
    // screen is destroyed first.
    QTimer::singleShot(0, this, [this, id] { scrollTo(id); });
}

// Brings the named section to the top of the view. An unknown id or a hidden section, such as the
// sample data once removed, leaves the position unchanged.
void SettingsView::scrollTo(const QString& id) {
    QWidget* target = section(id);
    if (!target || target->isHidden()) return;
    // Positions are only right after the layouts have run. Waiting layout requests are delivered
    // and the form's layout is activated now, so that y below is not that of the old arrangement.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout* layout = scroll_->widget()->layout()) layout->activate();
    // Sections are direct children of the form, so y is already the scroll offset. The scroll bar
    // limits it to its maximum, so a section near the end may stop below the top edge.
    scroll_->verticalScrollBar()->setValue(target->y());
}

} // namespace vl
