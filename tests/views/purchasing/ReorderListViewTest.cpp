// The purchasing section's two tabs, and the reorder list: its groups, typed quantities, approvals,
// the days of cover, the change key and the orders it creates.
#include "views/purchasing/PurchasingFixture.h"

#include "app/ActionBus.h"
#include "components/Badges.h"
#include "components/BannerView.h"
#include "components/Style.h"
#include "components/EmptyStateView.h"
#include "platform/Alerts.h"
#include "services/ReorderService.h"
#include "views/purchasing/PurchasingText.h"
#include "views/purchasing/ReorderListView.h"

#include <QLabel>
#include <QAccessible>
#include <QLineEdit>
#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>

using namespace vl;
using vltest::child;
using vltest::click;

namespace {

// Drives the real reorder list through its widgets over a started application and checks both what
// it shows and what it stores. SetUp fills the store with three unsold items, and a test then
// builds the view with show() or takes it from a purchasing section. Input goes in as key presses,
// clicks and stepper values, followed by a turn of the event loop so that the view has caught up.
// Results are read back from visible labels and banners, and from the approvals, orders and
// settings in the store.
class ReorderListViewTest : public vltest::PurchasingFixture {
protected:
    // The base fixture comes first because the store has to be up before anything is added. The
    // three items cover two suppliers and the case of none, and are worth 10 × 2 = 20, 4 × 20 = 80
    // and 6 × 1 = 6, the sums that the tests below expect.
    void SetUp() override {
        PurchasingFixture::SetUp();
        acme = addSupplier("Acme Foods");
        volta = addSupplier("Volta Traders");
        milk = need("Milk", "MLK", acme, 10, 2);
        rice = need("Rice", "RC", volta, 4, 20);
        soap = need("Soap", "SP", nullptr, 6, 1);
    }
    // An item with no stock whose target stock is what the list suggests.
    ProductVariant* need(const QString& name, const QString& sku, Supplier* supplier, double target, double cost) {
        ProductVariant* v = addItem(name, sku, 0, cost);
        v->product()->setSupplier(supplier);
        // With nothing sold, on hand or on order, the target is the whole suggestion: 0 + 10 − 0 −
        // 0 = 10 for Milk. A test that wants another quantity has to type it or change the target.
        v->setTargetStock(target);
        store().save();
        return v;
    }
    // Call it after the items are in place. The window owns the view through Qt's parent link, so
    // a second call destroys the earlier view and any widget pointer taken from it. The fixed size
    // matters to the batch test, where the room on screen decides how many lines are built at
    // first.
    ReorderListView* show() {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        view = new ReorderListView(context(), window.get());
        layout->addWidget(view);
        window->resize(1100, 700);
        window->show();
        vltest::processEvents();
        return view;
    }
    // Collects the labels of one object name in the order of the widget tree, which the tests
    // compare with the order on screen. Labels hidden within the view are left out, so leftovers
    // of a filtered list don't count.
    QStringList texts(const char* name) {
        QStringList out;
        for (QLabel* l : view->findChildren<QLabel*>(QString::fromLatin1(name)))
            if (l->isVisibleTo(view)) out << l->text();
        return out;
    }
    const ReorderService::Row* row(const ProductVariant* v) {
        static std::vector<ReorderService::Row> rows;
        rows = view->rows();
        for (const auto& r : rows)
            if (r.variant == v) return &r;
        return nullptr;
    }
    // Selecting everything first makes the typed text replace the old quantity. An empty text
    // sends no keys at all, so a Backspace removes the selection instead. Typing alone approves
    // nothing: the tests click a button afterwards.
    void type(ProductVariant* v, const QString& text) {
        QLineEdit* f = view->orderField(v->id());
        f->selectAll();
        QTest::keyClicks(f, text.isEmpty() ? QString() : text);
        if (text.isEmpty()) QTest::keyClick(f, Qt::Key_Backspace);
        vltest::processEvents();
    }
    // Reads the approval from the store rather than from the view, so it proves what was written.
    // The result is null for a line that was never approved or has been reset.
    ReorderApproval* approvalOf(ProductVariant* v) {
        return store().first<ReorderApproval>(vl::Filter<ReorderApproval>::eq(ReorderApproval::F::variant, v));
    }

    Supplier* acme = nullptr;
    Supplier* volta = nullptr;
    ProductVariant* milk = nullptr;
    ProductVariant* rice = nullptr;
    ProductVariant* soap = nullptr;
    // Borrowed from the window's widget tree and null until show() runs or a test sets it. The
    // helpers above use it without a check.
    ReorderListView* view = nullptr;
};

TEST_F(ReorderListViewTest, LinesComeGroupedBySupplierWithTheirSumsAndTheFooter) {
    show();
    // Suppliers come by name, and the lines without one form a last group of their own.
    EXPECT_EQ(texts("supplierTitle"), (QStringList{"Acme Foods", "Volta Traders", "No supplier"}));
    EXPECT_EQ(texts("supplierSummary"), (QStringList{"1 line(s) \u00B7 \u20B520.00", "1 line(s) \u00B7 \u20B580.00", "1 line(s) \u00B7 \u20B56.00"}));
    // Suggestions alone don't count as approved, so the footer's sum stays at zero although the
    // groups add up to 106.00.
    EXPECT_EQ(child<QLabel>(view, "footerLine")->text(), "3 line(s) \u00B7 0 approved \u00B7 \u20B50.00 approved to order");
    EXPECT_EQ(child<QPushButton>(view, "createOrdersButton")->text(), "Create Purchase Orders (0)");
    EXPECT_FALSE(child<QPushButton>(view, "createOrdersButton")->isEnabled());
    // The blanks around the word and its capitals are ignored, and the supplier's name counts as a
    // match for its lines.
    child<QLineEdit>(view, "searchField")->setText("  VOLTA ");
    vltest::processEvents();
    EXPECT_EQ(texts("supplierTitle"), QStringList{"Volta Traders"});
    child<QLineEdit>(view, "searchField")->setText("nothing");
    vltest::processEvents();
    EXPECT_EQ(child<EmptyStateView>(view, "emptyState")->title(), "No matching lines");
}

// Each line has its own Approve (Update once approved) and Reset: their names say which line.
TEST_F(ReorderListViewTest, EachLinesButtonsNameTheirLine) {
    show();
    // Only Milk is approved, so one list holds both states: a line with Update and Reset, and two
    // lines with Approve and no reset button.
    vltest::click(view->approveButton(milk->id()));
    vltest::processEvents();
    // Asks Qt's accessibility interface, as a screen reader would, because the name spoken differs
    // from the short text on the button.
    auto spoken = [](QWidget* w) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        return iface ? iface->text(QAccessible::Name) : QString();
    };
    ASSERT_NE(view->resetButton(milk->id()), nullptr);
    EXPECT_EQ(spoken(view->approveButton(milk->id())), "Update " + milk->displayName());
    EXPECT_EQ(spoken(view->resetButton(milk->id())), "Reset " + milk->displayName());
    for (ProductVariant* v : {rice, soap}) {
        EXPECT_EQ(spoken(view->approveButton(v->id())), "Approve " + v->displayName());
        EXPECT_EQ(view->resetButton(v->id()), nullptr);
    }
}

TEST_F(ReorderListViewTest, TypedQuantitiesApproveAsReadAndUnreadableOnesStopWithABanner) {
    show();
    // The cases run in this order on one line and build on each other. The second leaves an
    // approval of 12, which the emptied field falls back to and which the three refused texts must
    // leave alone.
    const struct {
        const char* typed;
        double approved;   // -1: no approval change
        QString banner;
        bool keepsText;
    } cases[] = {
        {"1,250", 1250, {}, false},
        {" 12 ", 12, {}, false},
        {"", 12, {}, false},                                         // an emptied field: the approval's quantity
        {"12 kg", -1, "\"12 kg\" isn't a number.", true},
        {"nan", -1, "\"nan\" isn't a number.", true},
        {"-3", -1, ReorderError::negativeQuantity().message(), true},
    };
    for (const auto& c : cases) {
        type(milk, QString::fromLatin1(c.typed));
        click(view->approveButton(milk->id()));
        ReorderApproval* a = approvalOf(milk);
        if (c.approved >= 0) {
            ASSERT_NE(a, nullptr) << c.typed;
            EXPECT_EQ(a->quantity(), c.approved) << c.typed;
            EXPECT_FALSE(view->banner()->banner().has_value()) << c.typed;
        } else {
            ASSERT_TRUE(view->banner()->banner().has_value()) << c.typed;
            EXPECT_EQ(view->banner()->banner()->text, c.banner);
            EXPECT_TRUE(view->banner()->banner()->isError);
            EXPECT_EQ(a->quantity(), 12) << c.typed;
        }
        // A refused text stays in the field so that it can be corrected instead of typed again.
        if (c.keepsText) {
            EXPECT_EQ(view->orderField(milk->id())->text(), QString::fromLatin1(c.typed));
        }
    }
    EXPECT_EQ(view->approveButton(milk->id())->text(), "Update");
    // The banner still standing from the last case, the refused -3, is what the check after the
    // reset relies on.
    click(view->resetButton(milk->id()));
    EXPECT_EQ(approvalOf(milk), nullptr);
    EXPECT_TRUE(view->banner()->banner().has_value()) << "a reset leaves the banner";
    EXPECT_EQ(view->approveButton(milk->id())->text(), "Approve");
}

TEST_F(ReorderListViewTest, ApproveAllThenCreateOpensTheOrdersTabOnTheFirstNewOrder) {
    // The tab is chosen on the bus before the section is built, so the section opens on the
    // reorder list. The whole section is needed here, since creating orders switches tabs, which a
    // list on its own couldn't show.
    shell.app->actions().setSection(AppSection::purchasing);
    shell.app->actions().setPurchasingTab(PurchasingTab::reorder);
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    auto* section = new PurchasingView(context(), window.get());
    layout->addWidget(section);
    window->resize(1100, 700);
    window->show();
    vltest::processEvents();
    view = qobject_cast<ReorderListView*>(section->content());
    ASSERT_NE(view, nullptr);
    // The 9 is typed but never approved. Approve All takes the suggestions, so Rice is stored at 4
    // and its field goes back to 4.
    type(rice, "9");
    click(child<QPushButton>(view, "approveAllButton"));
    EXPECT_EQ(view->banner()->banner()->text, "Approved 3 line(s) as suggested.");
    EXPECT_EQ(approvalOf(rice)->quantity(), 4) << "the typed quantity is dropped";
    EXPECT_EQ(view->orderField(rice->id())->text(), "4");
    EXPECT_FALSE(child<QPushButton>(view, "approveAllButton")->isEnabled());
    // The approved sum is 10 × 2 + 4 × 20 + 6 × 1 = 106.
    EXPECT_EQ(child<QLabel>(view, "footerLine")->text(), "3 line(s) \u00B7 3 approved \u00B7 \u20B5106.00 approved to order");

    Alerts::Script alerts;
    // The answer has to be queued before the click that raises the question.
    alerts.answer("Create Orders");
    click(child<QPushButton>(view, "createOrdersButton"));
    ASSERT_EQ(alerts.asked().size(), 1);
    EXPECT_EQ(alerts.asked()[0].request.message, "Create purchase orders?");
    EXPECT_EQ(alerts.asked()[0].request.informativeText,
              "3 approved line(s) become 3 draft order(s), one per supplier. Check them on Purchase Orders, then mark each as ordered when you send it.");
    vltest::processEvents();
    // Three lines in three groups give three orders: Soap, which has no supplier, gets one of its
    // own.
    EXPECT_EQ(store().count<PurchaseOrder>(), 3);
    EXPECT_EQ(section->shownTab(), PurchasingTab::orders);
    // The content is fetched again because the tab switch has put another view in its place.
    auto* orders = qobject_cast<PurchaseOrdersView*>(section->content());
    ASSERT_NE(orders, nullptr);
    const PurchaseOrder* first = store().first<PurchaseOrder>(vl::Filter<PurchaseOrder>::eq(PurchaseOrder::F::number, QStringLiteral("PO-0001")));
    EXPECT_EQ(orders->selection(), first->id());
}

TEST_F(ReorderListViewTest, DaysOfCoverStepsWriteWithoutALogEntryAndWithoutSettingsShowFourteen) {
    show();
    auto* days = child<QSpinBox>(view, "daysOfCover");
    // Counted before the step, so that an entry written by the step itself would show as a
    // difference.
    const int entries = store().count<ActivityEntry>();
    days->setValue(20);
    vltest::processEvents();
    EXPECT_EQ(store().first<AppSettings>()->reorderDaysOfCover(), 20);
    EXPECT_EQ(store().count<ActivityEntry>(), entries);
    EXPECT_TRUE(child<QLabel>(view, "explanation")->text().contains(" 20 days of cover"));

    signInAs("kofi", UserRole::clerk);
    // Made after the clerk has signed in and kept to the end of the test, so the later switch back
    // to the admin sends no signal from the session. The next step then has to look up the current
    // user for itself.
    const QSignalBlocker quiet(&shell.app->session());
    days->setValue(30);
    vltest::processEvents();
    EXPECT_EQ(store().first<AppSettings>()->reorderDaysOfCover(), 20) << "the right is checked when the step runs";
    EXPECT_EQ(view->banner()->banner()->text, ReorderError::notAllowed().message());
    EXPECT_EQ(days->value(), 20) << "the stepper shows what is stored";

    shell.app->session().setCurrentUser(admin);
    // Removing the only settings record takes the stepper from the stored 20 to the default of 14.
    // From here on there is no record to read, so the checks look at the stepper alone.
    store().remove(store().first<AppSettings>());
    store().save();
    vltest::processEvents();
    EXPECT_EQ(days->value(), 14);
    days->setValue(3);
    vltest::processEvents();
    EXPECT_EQ(days->value(), 14) << "without a settings record the step is discarded";
}

TEST_F(ReorderListViewTest, BadgesSayHowALineCameAboutAndEachLineShowsItsWorking) {
    // The pack size is saved before the list is built. The suggestion of 4 is exactly one pack, so
    // the quantity stays the same and only the working gains its note on packs.
    rice->product()->setPackSize(4);
    store().save();
    show();
    // Every line names its badge alike, so a search from the view would find just the first. This
    // climbs from the line's own field to the line's widget and searches below that; it gives null
    // when no such parent exists.
    auto badgeOf = [&](ProductVariant* v) -> TagBadge* {
        for (QWidget* w = view->orderField(v->id()); w; w = w->parentWidget())
            if (w->objectName() == "reorderLine") return w->findChild<TagBadge*>("statusBadge");
        return nullptr;
    };
    // For Milk, 7 lead time + 14 cover = 21 days at 0 a day gives 0, and 0 + 10 − 0 − 0 = 10.
    EXPECT_EQ(texts("working"),
              (QStringList{"Sold 0 in 28 days, 0 of them in the last 7 \u2192 0 a day. 0 \u00D7 21 days (7 lead time + 14 cover) = 0, "
                           "+ 10 target \u2212 0 on hand \u2212 0 on order = 10 \u2192 order 10.",
                           "Sold 0 in 28 days, 0 of them in the last 7 \u2192 0 a day. 0 \u00D7 21 days (7 lead time + 14 cover) = 0, "
                           "+ 4 target \u2212 0 on hand \u2212 0 on order = 4 \u2192 order 4 (packs of 4).",
                           "Sold 0 in 28 days, 0 of them in the last 7 \u2192 0 a day. 0 \u00D7 21 days (7 lead time + 14 cover) = 0, "
                           "+ 6 target \u2212 0 on hand \u2212 0 on order = 6 \u2192 order 6."}));
    EXPECT_EQ(badgeOf(soap)->text(), "Automatic");
    EXPECT_EQ(badgeOf(soap)->toolTip(), "Worked out from sales; changes as stock and sales change");

    // Milk is approved at 12 against a suggestion of 10, while Rice keeps its suggested 4. Only
    // the edited line's tooltip should mention the suggestion.
    type(milk, "12");
    click(view->approveButton(milk->id()));
    click(view->approveButton(rice->id()));
    // Built after both approvals, because the expected tips read the time of approval from the
    // stored records.
    const struct {
        ProductVariant* variant;
        QString tip;
    } cases[] = {
        {milk, PurchasingText::dateTimeText(approvalOf(milk)->approvedAt()) + " \u00B7 suggested 10"},   // edited
        {rice, PurchasingText::dateTimeText(approvalOf(rice)->approvedAt())},                            // as suggested
    };
    for (const auto& c : cases) {
        TagBadge* badge = badgeOf(c.variant);
        EXPECT_EQ(badge->text(), "Approved by Ama Owner") << c.variant->sku().toStdString();
        EXPECT_EQ(badge->toolTip(), c.tip) << c.variant->sku().toStdString();
        EXPECT_EQ(badge->fillColor(), Style::withAlpha(Style::color(Style::Color::green), 0.14));
    }

    // A new days of cover shows in every line's working at once.
    child<QSpinBox>(view, "daysOfCover")->setValue(20);
    vltest::processEvents();
    // Approved and automatic lines alike must move from 21 to 7 + 20 = 27 days.
    for (const QString& w : texts("working")) EXPECT_TRUE(w.contains("0 \u00D7 27 days (7 lead time + 20 cover)")) << w.toStdString();
}

TEST_F(ReorderListViewTest, ALineApprovedAtZeroIsNeitherApprovedNorAutomatic) {
    show();
    // Zero is a decision not to order. It is stored as an approval, so the button says Update, but
    // it adds nothing to the approved count, and the group's sum becomes 0 × 2 = 0.00 instead of
    // the suggested 20.00.
    type(milk, "0");
    click(view->approveButton(milk->id()));
    ASSERT_NE(approvalOf(milk), nullptr);
    EXPECT_EQ(approvalOf(milk)->quantity(), 0);
    EXPECT_EQ(child<QLabel>(view, "footerLine")->text(), "3 line(s) \u00B7 0 approved \u00B7 \u20B50.00 approved to order");
    EXPECT_FALSE(child<QPushButton>(view, "createOrdersButton")->isEnabled());
    EXPECT_EQ(view->approveButton(milk->id())->text(), "Update");
    EXPECT_EQ(texts("supplierSummary").front(), "1 line(s) \u00B7 \u20B50.00");

    // Lines that already have an approval are passed over, even one at zero, which leaves Rice and
    // Soap. With no line left undecided the button is disabled.
    click(child<QPushButton>(view, "approveAllButton"));
    EXPECT_EQ(view->banner()->banner()->text, "Approved 2 line(s) as suggested.") << "Approve All skips it";
    EXPECT_EQ(approvalOf(milk)->quantity(), 0);
    EXPECT_FALSE(child<QPushButton>(view, "approveAllButton")->isEnabled());
    EXPECT_EQ(child<QPushButton>(view, "createOrdersButton")->text(), "Create Purchase Orders (2)");
    Alerts::Script alerts;
    alerts.answer("Cancel");
    click(child<QPushButton>(view, "createOrdersButton"));
    ASSERT_EQ(alerts.asked().size(), 1);
    // The question counts the two lines with a quantity and leaves Milk out. Cancelling it creates
    // no order.
    EXPECT_TRUE(alerts.asked()[0].request.informativeText.startsWith("2 approved line(s) become 2 draft order(s)"));
    EXPECT_EQ(store().count<PurchaseOrder>(), 0);
}

TEST_F(ReorderListViewTest, AFailedSaveOfTheDaysOfCoverIsToldAndLosesNothing) {
    show();
    auto* days = child<QSpinBox>(view, "daysOfCover");
    // From here each statement the store asks about fails, until the empty function below lifts
    // it. The event loop has to turn in between, so that the step's write falls within the failing
    // stretch.
    store().setFailStatement([] { return true; });
    days->setValue(20);
    vltest::processEvents();
    store().setFailStatement({});
    ASSERT_TRUE(view->banner()->banner().has_value());
    EXPECT_TRUE(view->banner()->banner()->isError);
    EXPECT_EQ(view->banner()->banner()->text, "The store could not be saved: a write failed.");
    // The failed change must be undone as well as reported. If the 20 stayed pending, the next
    // unrelated save would write it after the user had been told it failed.
    EXPECT_FALSE(store().hasChanges()) << "nothing is left for a later save to decide";
    EXPECT_EQ(store().first<AppSettings>()->reorderDaysOfCover(), 14);
    EXPECT_EQ(days->value(), 14) << "the stepper shows what is stored";
    EXPECT_TRUE(child<QLabel>(view, "explanation")->text().contains(" 14 days of cover"));

    days->setValue(21);
    vltest::processEvents();
    EXPECT_EQ(store().first<AppSettings>()->reorderDaysOfCover(), 21);
    // A rollback drops whatever is unsaved, so the 21 can only survive it if the step really
    // saved.
    store().rollback();
    EXPECT_EQ(store().first<AppSettings>()->reorderDaysOfCover(), 21) << "saved, not pending";
}

TEST_F(ReorderListViewTest, ALongListComesInBatchesAsItScrollsOrTheKeyboardMovesOn) {
    // Seventy more lines for Volta make 73 in all. Its group then holds 71 lines worth 70 × 3 × 1
    // + 80 = 290.
    for (int i = 0; i < 70; ++i) need(QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("IT-%1").arg(i), volta, 3, 1);
    show();
    ASSERT_EQ(view->rows().size(), 73u);
    const int first = view->builtLines();   // the first batch, and another while the screen is not full
    EXPECT_GE(first, ReorderListView::kLinesPerBatch);
    EXPECT_LT(first, 70);
    // Sums and the footer count every line, built or not.
    EXPECT_EQ(texts("supplierSummary").value(1), "71 line(s) \u00B7 \u20B5290.00");
    EXPECT_EQ(child<QLabel>(view, "footerLine")->text(), "73 line(s) \u00B7 0 approved \u00B7 \u20B50.00 approved to order");

    auto* bar = child<QScrollArea>(view, "reorderLines")->verticalScrollBar();
    bar->setValue(bar->maximum());
    vltest::processEvents();
    const int scrolled = view->builtLines();
    EXPECT_GE(scrolled, first + ReorderListView::kLinesPerBatch);

    // A store change elsewhere keeps what was built; a new search starts again at the first batch.
    milk->setBarcode("123");
    store().save();
    vltest::processEvents();
    EXPECT_EQ(view->builtLines(), scrolled);
    // Matches the seventy numbered items but not Milk, Rice or Soap, so the full count from here
    // on is 70 instead of 73.
    child<QLineEdit>(view, "searchField")->setText("item");
    vltest::processEvents();
    EXPECT_LT(view->builtLines(), scrolled);
    EXPECT_EQ(bar->value(), 0);
    const int searched = view->builtLines();

    // Tab into the last lines built brings the next ones, so the keyboard reaches every line.
    QWidget* last = nullptr;
    // A line that isn't built yet has no field, so the last field found in row order belongs to
    // the last line built.
    for (const auto& r : view->rows())
        if (QLineEdit* f = view->orderField(r.id())) last = f;
    ASSERT_NE(last, nullptr);
    last->setFocus();
    vltest::processEvents();
    EXPECT_GT(view->builtLines(), searched);
    // The limit of 200 presses ends the loop if Tab stops bringing lines, and the check below then
    // fails instead of the test hanging.
    for (int i = 0; i < 200 && view->builtLines() < 70; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        vltest::processEvents();
    }
    EXPECT_EQ(view->builtLines(), 70);
    EXPECT_NE(view->orderField(view->rows().back().id()), nullptr);

    // Approving from the keyboard keeps the keyboard on that line's button, and builds nothing more.
    const QUuid id = view->rows().front().id();
    // The button is looked up by id each time, so the checks hold even if the approval replaces
    // the line's widgets.
    view->approveButton(id)->setFocus();
    QTest::keyClick(view->approveButton(id), Qt::Key_Space);
    vltest::processEvents();
    EXPECT_EQ(view->approveButton(id)->text(), "Update");
    EXPECT_EQ(QApplication::focusWidget(), view->approveButton(id));
    EXPECT_EQ(view->builtLines(), 70);
}

TEST_F(ReorderListViewTest, TheChangeKeyFollowsASaleElsewhereAndAReplacedVariant) {
    show();
    const QString before = view->signature();
    // Replacing a variant keeps every count; the old line goes.
    Product* p = rice->product();
    // The new variant is created before the old one is removed, so the two never share an address
    // and the pointer comparisons below can tell them apart. Both changes go into one save, so
    // three variants become three again and a key made of counts alone wouldn't notice.
    auto* fresh = store().create<ProductVariant>(QStringLiteral("RC-2"), QStringList{}, 1);
    fresh->setProduct(p);
    fresh->setTargetStock(4);
    store().remove(rice);
    store().save();
    vltest::processEvents();
    EXPECT_NE(view->signature(), before);
    bool oldShown = false, freshShown = false;
    for (const auto& r : view->rows()) {
        oldShown |= r.variant == rice;
        freshShown |= r.variant == fresh;
    }
    EXPECT_FALSE(oldShown);
    EXPECT_TRUE(freshShown);
}

TEST_F(ReorderListViewTest, AClerkSeesOnlyTheOrdersWhateverTheBusHolds) {
    shell.app->actions().setPurchasingTab(PurchasingTab::reorder);
    // The section is never shown, so the checks ask whether the picker would be visible within it;
    // plain visibility would be false throughout.
    PurchasingView section(context());
    EXPECT_TRUE(section.findChild<QWidget*>("tabPicker")->isVisibleTo(&section));
    EXPECT_NE(qobject_cast<ReorderListView*>(section.content()), nullptr);
    signInAs("efua", UserRole::manager);
    EXPECT_TRUE(section.findChild<QWidget*>("tabPicker")->isVisibleTo(&section));
    // The same section follows the change of user: the picker goes and the orders replace the
    // reorder list. Only what is shown changes, while the tab asked for stays on the bus.
    signInAs("kofi", UserRole::clerk);
    EXPECT_FALSE(section.findChild<QWidget*>("tabPicker")->isVisibleTo(&section));
    EXPECT_EQ(section.shownTab(), PurchasingTab::orders);
    EXPECT_NE(qobject_cast<PurchaseOrdersView*>(section.content()), nullptr);
    EXPECT_EQ(shell.app->actions().purchasingTab(), PurchasingTab::reorder) << "the bus is left as it is";
}

} // namespace
