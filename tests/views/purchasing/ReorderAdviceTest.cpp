// The AI's second opinion on the reorder list, against the tests' fake AI service: the button and its
// tooltip, the question and its banner, the panels with Accept, Dismiss and Figures Used, failures, and
// answers that come after the list changed or after the screen is gone.
#include "views/ai/AIScreensFixture.h"

#include "components/BannerView.h"
#include "models/Purchasing.h"
#include "services/ReorderService.h"
#include "support/Screenshot.h"
#include "views/ai/AIViews.h"
#include "views/main/MainView.h"
#include "views/purchasing/ReorderAdvicePanel.h"
#include "views/purchasing/ReorderListView.h"

#include <QApplication>
#include <QDir>
#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace vl;

namespace {

// Counts reads of the key: each one is a round trip to the desktop's keyring.
class CountingKeyStore : public AIKeyStore {
public:
    // The counter is held by reference because the store itself is handed to the environment as a
    // unique_ptr; the test goes on reading its own int.
    CountingKeyStore(std::optional<QString> key, int& reads) : key_(std::move(key)), reads_(reads) {}
    std::optional<QString> read() override {
        // Counted before the key is looked at, so a read that finds no key counts as well.
        ++reads_;
        return key_;
    }
    void save(const QString& key) override { key_ = key; }
    void remove() override { key_.reset(); }

private:
    std::optional<QString> key_;
    int& reads_;
};

// Each test starts from three lines with no stock, so the app suggests the full targets: 10 Milk,
// 4 Rice, 6 Soap. The numbers in the tests' answers are chosen against these: 12 for Milk is a
// different proposal, 4 for Rice is agreement.
class ReorderAdviceTest : public vltest::AIScreensFixture {
protected:
    // Milk and Rice share a supplier and Soap has none, so the list is tested with both kinds of
    // line.
    ReorderAdviceTest() {
        acme = store->create<Supplier>(QStringLiteral("Acme Foods"), false);
        store->insert(acme);
        milk = item("Milk", "MLK", acme, 10);
        rice = item("Rice", "RC", acme, 4);
        soap = item("Soap", "SP", nullptr, 6);
        store->save();
    }
    ~ReorderAdviceTest() override {
        // This body runs before the members and the base fixture are destroyed, so the widgets go
        // while the store and context they use still exist. Objects given to deleteLater() would
        // otherwise wait for an event loop that no longer runs; the null receiver delivers the
        // pending deletions of all objects.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // An item with nothing in stock: the list suggests its target stock.
    ProductVariant* item(const QString& name, const QString& sku, Supplier* supplier, double target) {
        // Saving is left to the caller, so several items can go into one save.
        auto* p = store->create<Product>(name);
        p->setSupplier(supplier);
        p->setCostPrice(2);
        store->insert(p);
        auto* v = store->create<ProductVariant>(sku, QStringList{}, 0);
        v->setProduct(p);
        v->setTargetStock(target);
        return v;
    }
    // Builds the screen from the context as it is at this moment, so a test that replaces the
    // environment or adds items must do so first. The events are processed before returning, so
    // the rows can be checked straight away.
    ReorderListView* show() {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ReorderListView(*context, window.get());
        layout->addWidget(view);
        window->resize(1100, 700);
        window->show();
        vltest::processEvents();
        return view;
    }
    // Builds the JSON reply the fake service gives: {{"MLK", 12, "a"}} becomes
    // {"items":[{"sku":"MLK","quantity":12,"reason":"a"}]}. Nothing is escaped, so SKUs and
    // reasons must hold no quotes or backslashes, and they are read as Latin-1. Seventeen
    // significant digits let any double come back unchanged.
    static QString answer(std::initializer_list<std::tuple<const char*, double, const char*>> items) {
        QStringList parts;
        for (const auto& [sku, quantity, reason] : items)
            parts << QStringLiteral("{\"sku\":\"%1\",\"quantity\":%2,\"reason\":\"%3\"}")
                         .arg(QString::fromLatin1(sku), QString::number(quantity, 'g', 17), QString::fromLatin1(reason));
        return QStringLiteral("{\"items\":[") + parts.join(u',') + QStringLiteral("]}");
    }
    // Goes through the real button, so view must be set. Unless fake.stall is on, the fake's
    // answer or error has been handled when this returns; with it on, the reply waits in fake.held
    // until the test completes it.
    void ask() {
        vltest::click(view->askAIButton());
        vltest::processEvents();
    }
    // An empty string stands for no banner at all.
    QString bannerText() const { return view->banner()->banner() ? view->banner()->banner()->text : QString(); }
    // Also false when there is no banner, so a check that this is false says little without a
    // check of the text beside it.
    bool bannerIsError() const { return view->banner()->banner() && view->banner()->banner()->isError; }
    ReorderService::Row rowOf(const ProductVariant* v) const {
        for (const auto& r : view->rows())
            if (r.variant == v) return r;
        ADD_FAILURE() << "no line for " << v->sku().toStdString();
        return {};
    }
    // Asks the store, not the screen, and gives null while the line has no approval.
    ReorderApproval* approvalOf(ProductVariant* v) {
        return store->first<ReorderApproval>(Filter<ReorderApproval>::eq(ReorderApproval::F::variant, v));
    }
    // The substitute text makes a missing panel show up as a failed comparison instead of a null
    // dereference.
    QString headline(const ProductVariant* v) const {
        ReorderAdvicePanel* p = view->advicePanel(v->id());
        return p ? p->headlineLabel()->text() : QStringLiteral("(no panel)");
    }

    Supplier* acme = nullptr;
    ProductVariant* milk = nullptr;
    ProductVariant* rice = nullptr;
    ProductVariant* soap = nullptr;
    std::unique_ptr<QWidget> window;
    // Owned by window through Qt's parent link, so it dangles once window is reset; a test that
    // does that must clear it too.
    ReorderListView* view = nullptr;
};

TEST_F(ReorderAdviceTest, TheButtonIsForAdminsAndManagersAndNeedsAShownLine) {
    show();
    ASSERT_NE(view->askAIButton(), nullptr);
    EXPECT_TRUE(view->askAIButton()->isVisible());
    EXPECT_TRUE(view->askAIButton()->isEnabled());
    EXPECT_EQ(view->askAIButton()->accessibleName(), "Ask AI for Advice");
    EXPECT_TRUE(view->askAIButton()->text().endsWith("Ask AI for Advice"));

    auto* search = view->findChild<QLineEdit*>("searchField");
    search->setText("nothing like it");
    // No events are processed between the new text and this check: the button has to follow the
    // search at once.
    EXPECT_FALSE(view->askAIButton()->isEnabled()) << "no shown line";
    search->clear();
    EXPECT_TRUE(view->askAIButton()->isEnabled());

    session.setCurrentUser(manager);
    vltest::processEvents();
    ASSERT_NE(view->askAIButton(), nullptr);
    EXPECT_TRUE(view->askAIButton()->isVisible());
    session.setCurrentUser(clerk);
    vltest::processEvents();
    // The accessor gives null for a user who may not ask, while the widget still exists and is
    // only hidden; that is why the next check looks it up by object name.
    EXPECT_EQ(view->askAIButton(), nullptr);
    EXPECT_FALSE(view->findChild<QPushButton*>("askAIButton")->isVisible());
    EXPECT_TRUE(view->findChild<QPushButton*>("approveAllButton")->isVisible()) << "the rest of the toolbar stays";

    // Nothing to reorder at all.
    session.setCurrentUser(admin);
    // A stock of 50 is above all three targets (10, 4 and 6), so no line is left to suggest.
    for (ProductVariant* v : {milk, rice, soap}) v->setQuantityOnHand(50);
    store->save();
    vltest::processEvents();
    EXPECT_FALSE(view->askAIButton()->isEnabled());
}

TEST_F(ReorderAdviceTest, TheTooltipSaysWhatAskingWillMeetAndReadsTheKeyOnlyWhenThingsChange) {
    int reads = 0;
    // Pending deletions are carried out before the environment is replaced, so no leftover object
    // meets the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    environment = std::make_unique<AppEnvironment>(*store, false, nullptr, std::make_unique<CountingKeyStore>(vltest::kTestKey, reads),
                                                   fake.factory());
    // The context is made again after the environment, because it is built from the environment
    // just created; the old context was built from the one now gone.
    context = std::make_unique<AppContext>(AppContext{session, *environment, actions, *store});
    show();
    const QString ready = "Ask the AI assistant to check the suggested quantities against 13 months of sales (seasons, recent trend). "
                          "Nothing changes until you accept a suggestion.";
    EXPECT_EQ(view->askAIButton()->toolTip(), ready);
    EXPECT_GE(reads, 1) << "read when the screen is shown";

    // Typing in the search, stepping nothing else: the screen renders again and again without a read.
    const int shown = reads;
    // Two key presses are two changes of the text, and clearing the field is a third, each a
    // chance for a needless read.
    QTest::keyClicks(view->findChild<QLineEdit*>("searchField"), "mi");
    vltest::processEvents();
    view->findChild<QLineEdit*>("searchField")->clear();
    vltest::processEvents();
    EXPECT_EQ(reads, shown);

    settings->setAiEnabled(false);
    store->save();
    vltest::processEvents();
    EXPECT_EQ(view->askAIButton()->toolTip(), "The AI assistant is switched off in Settings \u203a AI Assistant.");
    EXPECT_EQ(reads, shown) << "the key's state is kept: a change of settings needs no read";

    // The button stays enabled; asking meets the same sentence, in a red banner.
    EXPECT_TRUE(view->askAIButton()->isEnabled());
    // Taken just before the click, so that a read made by the question itself would show.
    const int beforeAsking = reads;
    ask();
    EXPECT_EQ(bannerText(), "The AI assistant is switched off in Settings \u203a AI Assistant.");
    EXPECT_TRUE(bannerIsError());
    EXPECT_FALSE(view->askingAI());
    EXPECT_TRUE(view->askAIButton()->isEnabled());
    EXPECT_EQ(reads, beforeAsking) << "a question the settings refuse reads no key";

    // With the assistant switched on again, the missing key is the only thing left in the way, so
    // the tooltip and banner must now name that instead.
    settings->setAiEnabled(true);
    store->save();
    environment->ai().removeKey(admin);
    vltest::processEvents();
    const QString noKey = "The AI assistant is off: no Anthropic API key has been entered. An admin can add one in Settings \u203a AI Assistant.";
    EXPECT_EQ(view->askAIButton()->toolTip(), noKey);
    ask();
    EXPECT_EQ(bannerText(), noKey);
    EXPECT_TRUE(bannerIsError());
    // Covers both refused questions above: neither reached the service.
    EXPECT_TRUE(fake.sent.empty());
}

TEST_F(ReorderAdviceTest, AskingShowsItsWorkingStateThenPanelsAndTheResultBanner) {
    show();
    // Put up only so that there is something for the question to clear.
    view->banner()->showSuccess("An earlier message");
    // Holding the reply back keeps the question open, which is the only way to see the working
    // state between click and answer.
    fake.stall = true;
    ask();
    EXPECT_TRUE(view->askingAI());
    EXPECT_EQ(view->askAIButton()->text(), "Asking the AI\u2026");
    EXPECT_FALSE(view->askAIButton()->isEnabled());
    EXPECT_FALSE(view->banner()->banner().has_value()) << "whatever was shown goes";
    // The screen stays usable while the question is out.
    view->findChild<QLineEdit*>("searchField")->setText("milk");
    vltest::processEvents();
    view->findChild<QLineEdit*>("searchField")->clear();
    vltest::processEvents();
    // Searching renders the toolbar again; that must not enable the button while the first
    // question is still out, or a second could be sent.
    EXPECT_FALSE(view->askAIButton()->isEnabled());

    ASSERT_EQ(fake.held.size(), 1u);
    // Counted after the question was sent and before it is answered, so the one new entry checked
    // below comes with the answer.
    const int entries = store->count<ActivityEntry>();
    // Earlier sounds are forgotten, so the list checked below holds only what the answer plays.
    sounds.clear();
    // Milk gets 12 against the app's 10 and Rice 4 against 4, while Soap is left out. That gives
    // the banner's 2 lines looked at and 1 differing proposal.
    fake.held[0]->succeed(answer({{"MLK", 12, "Sales climb before Easter."}, {"RC", 4, "Steady."}}));
    vltest::processEvents();
    EXPECT_FALSE(view->askingAI());
    EXPECT_TRUE(view->askAIButton()->isEnabled());
    EXPECT_TRUE(view->askAIButton()->text().endsWith("Ask AI for Advice"));
    EXPECT_EQ(bannerText(), "The AI looked at 2 line(s): 1 proposal(s) differ from the app's suggestion. Nothing changes until you accept one.");
    EXPECT_FALSE(bannerIsError());
    EXPECT_EQ(sounds.played(), QStringList{"Tink"});
    EXPECT_EQ(store->count<ActivityEntry>(), entries + 1) << "the assistant logs the question";
    EXPECT_EQ(headline(milk), "Order 12 instead of 10");
    EXPECT_EQ(headline(rice), "Order 4 \u2014 same as the app");
    EXPECT_EQ(view->advicePanel(soap->id()), nullptr) << "a line the AI skipped has no panel";
    ReorderAdvicePanel* panel = view->advicePanel(milk->id());
    EXPECT_EQ(panel->findChild<QLabel*>("adviceReason")->text(), "Sales climb before Easter.");
    EXPECT_NE(panel->findChild<AISuggestionBadge*>(), nullptr);
    EXPECT_EQ(panel->acceptButton()->toolTip(), "Approve this line at 12; it becomes an ordinary approved line");
    EXPECT_EQ(approvalOf(milk), nullptr) << "nothing changes until a proposal is accepted";
}

// Every panel has the same three buttons: a screen reader hears which line's suggestion each acts on.
TEST_F(ReorderAdviceTest, ThePanelsButtonsNameTheirLine) {
    show();
    fake.answer = answer({{"MLK", 12, "Sales climb before Easter."}, {"RC", 4, "Steady."}});
    ask();
    for (ProductVariant* v : {milk, rice}) {
        ReorderAdvicePanel* panel = view->advicePanel(v->id());
        ASSERT_NE(panel, nullptr);
        const QString name = v->displayName();
        const std::pair<QPushButton*, QString> cases[] = {{panel->acceptButton(), "Accept " + name},
                                                          {panel->dismissButton(), "Dismiss " + name},
                                                          {panel->findChild<QPushButton*>("figuresUsed"), "Figures Used " + name}};
        for (const auto& [button, spoken] : cases) {
            ASSERT_NE(button, nullptr);
            // Read through Qt's accessibility interface, which is what a screen reader gets,
            // because the name spoken may differ from the text drawn on the button.
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
            EXPECT_EQ(iface->text(QAccessible::Name), spoken);
            EXPECT_EQ(iface->role(), QAccessible::Button);
        }
    }
}

TEST_F(ReorderAdviceTest, ProposalsWithinATenThousandthOfTheAppCountAsTheSame) {
    // The tolerance is tried on both sides: 12.00005 and 11.99995 are 0.00005 away from 12 and
    // count as the same, while 12.0002 is 0.0002 away and differs, though its headline still
    // prints as 12. A proposal of 0 is a real proposal, not a missing one.
    const struct {
        double ai, app;
        bool differs;
        const char* headline;
    } cases[] = {
        {12, 12, false, "Order 12 \u2014 same as the app"},
        {12.00005, 12, false, "Order 12 \u2014 same as the app"},
        {11.99995, 12, false, "Order 12 \u2014 same as the app"},
        {12.0002, 12, true, "Order 12 instead of 12"},
        {0, 10, true, "Order 0 instead of 10"},
        {24, 20, true, "Order 24 instead of 20"},
    };
    for (const auto& c : cases) {
        // The comparison and the headline need only the advice itself, so these cases run without
        // a screen.
        ReorderAdvice a{QUuid::createUuid(), c.ai, "r", c.app, {}, "m"};
        EXPECT_EQ(ReorderAdvicePanel::differs(a), c.differs) << c.ai;
        EXPECT_EQ(ReorderAdvicePanel::headline(a), QString::fromUtf8(c.headline)) << c.ai;
    }

    show();
    // Each quantity equals the app's own, which switches the banner to its wording for full
    // agreement; the panels still appear.
    fake.answer = answer({{"MLK", 10, "Fine."}, {"RC", 4, "Fine."}, {"SP", 6, "Fine."}});
    ask();
    EXPECT_EQ(bannerText(), "The AI looked at 3 line(s): it agrees with every suggestion. Nothing changes until you accept one.");
    for (ProductVariant* v : {milk, rice, soap}) EXPECT_TRUE(headline(v).endsWith(" \u2014 same as the app"));
}

TEST_F(ReorderAdviceTest, ThirtyShownLinesSendTwentyFiveAndTheBannerSaysSo) {
    // With the fixture's three items this makes 30 lines. The names are padded to two digits (Item
    // 05) but the SKUs are not (IT-5).
    for (int i = 0; i < 27; ++i) item(QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("IT-%1").arg(i), nullptr, 5);
    store->save();
    show();
    ASSERT_EQ(view->rows().size(), 30u);
    // A copy, so the order of the lines as asked stays at hand after the screen has changed.
    const auto rows = view->rows();
    fake.answer = answer({{"MLK", 10, "ok"}});
    ask();
    ASSERT_EQ(fake.sent.size(), 1u);
    const QString& prompt = fake.sent[0].prompt;
    // The SKU is matched with the text around it, since a bare IT-1 would also be found inside
    // IT-10. The first 25 lines in the list's order must be in the prompt, and the last five must
    // not.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(prompt.contains("SKU " + rows[i].variant->sku() + " |"), i < 25) << rows[i].variant->sku().toStdString();
    EXPECT_TRUE(bannerText().endsWith(" It was asked about the first 25 lines only; search or approve some lines, then ask again for the rest."))
        << bannerText().toStdString();

    // Exactly 25 lines: no such sentence.
    std::vector<ReorderService::Row> twentyFive(rows.begin(), rows.begin() + 25);
    fake.answer = answer({{"RC", 4, "ok"}});
    // Called directly to choose the lines, since the screen still shows 30. The limit is therefore
    // measured on the lines passed in, and 25 is still within it.
    view->askAI(twentyFive);
    vltest::processEvents();
    EXPECT_EQ(bannerText(), "The AI looked at 1 line(s): it agrees with every suggestion. Nothing changes until you accept one.");
}

TEST_F(ReorderAdviceTest, DismissAndAskingAgainReplaceOnlyWhatTheySay) {
    show();
    fake.answer = answer({{"MLK", 12, "a"}, {"RC", 8, "b"}});
    ask();
    const QString banner = bannerText();
    vltest::click(view->advicePanel(rice->id())->dismissButton());
    EXPECT_EQ(view->advicePanel(rice->id()), nullptr);
    EXPECT_NE(view->advicePanel(milk->id()), nullptr);
    EXPECT_EQ(bannerText(), banner) << "Dismiss leaves the banner";

    // Approving, resetting and searching leave the panels; a hidden line's panel comes back with it.
    vltest::click(view->approveButton(milk->id()));
    EXPECT_NE(view->advicePanel(milk->id()), nullptr) << "a line approved by hand keeps its panel";
    // Hiding the line takes its panel off the screen, and the accessor then gives null, but the
    // advice behind it is kept.
    view->findChild<QLineEdit*>("searchField")->setText("soap");
    vltest::processEvents();
    EXPECT_EQ(view->advicePanel(milk->id()), nullptr);
    view->findChild<QLineEdit*>("searchField")->clear();
    vltest::processEvents();
    EXPECT_NE(view->advicePanel(milk->id()), nullptr);

    // A failed question keeps the panels; a new answer replaces them all.
    fake.error = AIError(AIError::Kind::offline);
    ask();
    EXPECT_EQ(bannerText(), AIError(AIError::Kind::offline).message());
    EXPECT_TRUE(bannerIsError());
    EXPECT_NE(view->advicePanel(milk->id()), nullptr);
    fake.error.reset();
    // Only Soap is in this answer. Milk's panel goes although the answer doesn't mention it,
    // because a new answer replaces the whole set and isn't merged into it.
    fake.answer = answer({{"SP", 7, "c"}});
    ask();
    EXPECT_EQ(view->advicePanel(milk->id()), nullptr);
    EXPECT_EQ(headline(soap), "Order 7 instead of 6");
    // The only item names a SKU that isn't on the list, so nothing usable is left. The whole
    // answer counts as unreadable, and Soap's earlier panel stays.
    fake.answer = QStringLiteral("{\"items\":[{\"sku\":\"NOPE\",\"quantity\":3}]}");
    ask();
    EXPECT_EQ(bannerText(), "The AI's answer couldn't be read. Try again.");
    EXPECT_NE(view->advicePanel(soap->id()), nullptr);
}

TEST_F(ReorderAdviceTest, AcceptingApprovesTheAIQuantityWithItsReasonAndDropsTheTypedOne) {
    show();
    // Rice gets a quantity of 0 and an empty reason, for the checks at the end of the test.
    fake.answer = answer({{"MLK", 12, "Sales climb before Easter."}, {"RC", 0, ""}});
    ask();
    QLineEdit* field = view->orderField(milk->id());
    // Selecting first makes the typed digits replace the field's text instead of being added to
    // it.
    field->selectAll();
    QTest::keyClicks(field, "30");
    vltest::processEvents();
    vltest::click(view->advicePanel(milk->id())->acceptButton());
    ReorderApproval* a = approvalOf(milk);
    ASSERT_NE(a, nullptr);
    // Three quantities compete for this line: the app's 10, the typed 30 and the AI's 12.
    // Accepting must store the AI's.
    EXPECT_EQ(a->quantity(), 12);
    EXPECT_EQ(a->aiReason(), "Sales climb before Easter.");
    EXPECT_EQ(a->approvedBy(), admin->name());
    EXPECT_EQ(bannerText(), "Approved 12 Milk from the AI suggestion.");
    EXPECT_FALSE(bannerIsError());
    EXPECT_EQ(view->advicePanel(milk->id()), nullptr);
    EXPECT_EQ(view->orderField(milk->id())->text(), "12") << "the typed 30 is dropped";
    QStringList reasons;
    // All labels on the screen are gathered, so the comparison also fails if the reason appears
    // twice or beside another line.
    for (QLabel* l : view->findChildren<QLabel*>())
        if (l->isVisibleTo(view) && l->text().startsWith("Approved from an AI suggestion: ")) reasons << l->text();
    EXPECT_EQ(reasons, QStringList{"Approved from an AI suggestion: Sales climb before Easter."});

    // A proposal of nothing can be accepted: the line is approved at 0, neither approved nor Automatic.
    EXPECT_EQ(view->advicePanel(rice->id())->findChild<QLabel*>("adviceReason")->text(), "No reason given.");
    vltest::click(view->advicePanel(rice->id())->acceptButton());
    ASSERT_NE(approvalOf(rice), nullptr);
    EXPECT_EQ(approvalOf(rice)->quantity(), 0);
    // Both Milk and Rice now have an approval, but Rice's is for 0; the button reads 1.
    EXPECT_EQ(view->findChild<QPushButton*>("createOrdersButton")->text(), "Create Purchase Orders (1)");
}

TEST_F(ReorderAdviceTest, AFailedAcceptanceKeepsThePanelAndTheTypedQuantity) {
    show();
    fake.answer = answer({{"MLK", 12, "a"}});
    ask();
    QLineEdit* field = view->orderField(milk->id());
    field->selectAll();
    QTest::keyClicks(field, "30");
    vltest::processEvents();
    // From here the store's statements fail, so the approval can't be written. The hook is taken
    // out right after the click, because the checks below query the store themselves.
    store->setFailStatement([] { return true; });
    vltest::click(view->advicePanel(milk->id())->acceptButton());
    store->setFailStatement({});
    EXPECT_TRUE(bannerIsError());
    EXPECT_FALSE(bannerText().isEmpty());
    EXPECT_NE(view->advicePanel(milk->id()), nullptr);
    EXPECT_EQ(view->orderField(milk->id())->text(), "30");
    EXPECT_EQ(approvalOf(milk), nullptr);
    // The failed approval must not linger as an unsaved change, or the next save of something else
    // would write it.
    EXPECT_FALSE(store->hasChanges());
}

TEST_F(ReorderAdviceTest, FiguresUsedShowsItsOwnLinesFiguresOneLineAtATime) {
    show();
    fake.answer = answer({{"MLK", 12, "a"}, {"RC", 8, "b"}});
    ask();
    vltest::click(view->advicePanel(milk->id())->figuresButton());
    FiguresPopover* popover = view->figuresPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(view->figuresFor(), milk->id());
    EXPECT_EQ(popover->width(), FiguresPopover::kWidth + FiguresPopover::kArrow);
    auto* table = popover->findChild<FigureTableView*>();
    ASSERT_NE(table, nullptr);
    // The popover shows the figures kept with this line's advice, not ones worked out afresh when
    // it opens.
    EXPECT_EQ(table->table(), view->advice().value(milk->id()).figures);
    EXPECT_TRUE(table->table().title.contains("MLK"));
    EXPECT_EQ(popover->findChild<QLabel*>("sentTo")->text(), "Sent to claude-sonnet-5. Product-level figures only.");
    // Beside the button's trailing edge, its arrow at the button.
    QPushButton* button = view->advicePanel(milk->id())->figuresButton();
    EXPECT_TRUE(popover->arrowOnLeft());
    // The popover is a window of its own, so its x is a screen coordinate and the button's right
    // edge has to be mapped to the screen to compare them.
    EXPECT_EQ(popover->x(), button->mapToGlobal(QPoint(button->width(), 0)).x());

    // Another line's popover replaces it; closing clears the line, and the button opens it again.
    view->showFigures(rice->id());
    vltest::processEvents();
    EXPECT_EQ(view->figuresFor(), rice->id());
    int open = 0;
    // A popover that was closed may still be among the top-level widgets, so only visible ones are
    // counted; each adds 1.
    for (QWidget* w : QApplication::topLevelWidgets()) open += qobject_cast<FiguresPopover*>(w) && w->isVisible();
    EXPECT_EQ(open, 1);
    QTest::keyClick(view->figuresPopover(), Qt::Key_Escape);
    vltest::processEvents();
    EXPECT_EQ(view->figuresFor(), std::nullopt);
    vltest::click(view->advicePanel(rice->id())->figuresButton());
    EXPECT_EQ(view->figuresFor(), rice->id());
    // Dismissing the line closes its popover.
    view->dismissAdvice(rice->id());
    vltest::processEvents();
    EXPECT_EQ(view->figuresFor(), std::nullopt);
    EXPECT_EQ(view->figuresPopover(), nullptr);
}

TEST_F(ReorderAdviceTest, AnAnswerMeetsTheListAsItIsAndNeverAScreenThatIsGone) {
    show();
    fake.stall = true;
    ask();
    // While the question is out, milk is approved and the search hides it.
    vltest::click(view->approveButton(milk->id()));
    view->findChild<QLineEdit*>("searchField")->setText("rice");
    vltest::processEvents();
    fake.held[0]->succeed(answer({{"MLK", 12, "a"}, {"RC", 8, "b"}}));
    vltest::processEvents();
    EXPECT_NE(view->advicePanel(rice->id()), nullptr);
    // The advice is kept by line, whether shown or not: two entries here, while the search lets
    // only Rice's panel be seen.
    EXPECT_EQ(view->advice().size(), 2) << "a hidden line's proposal waits for it";
    view->findChild<QLineEdit*>("searchField")->clear();
    vltest::processEvents();
    ASSERT_NE(view->advicePanel(milk->id()), nullptr);
    vltest::click(view->advicePanel(milk->id())->acceptButton());
    // Approving by hand stored the app's 10; accepting changes it to 12.
    EXPECT_EQ(approvalOf(milk)->quantity(), 12) << "accepting replaces the quantity approved by hand";

    // The screen goes while a question is out: the answer is logged and dropped.
    ask();
    ASSERT_EQ(fake.held.size(), 2u);
    window.reset();
    view = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Counted once the screen is gone, so the entry added below can only come from the late
    // answer.
    const int entries = store->count<ActivityEntry>();
    sounds.clear();
    // The request must outlive the screen that asked, or there would be nothing left to answer and
    // the test would prove nothing.
    ASSERT_FALSE(fake.held[1].isNull());
    fake.held[1]->succeed(answer({{"SP", 7, "c"}}));
    vltest::processEvents();
    EXPECT_EQ(store->count<ActivityEntry>(), entries + 1);
    // The sound belongs to the screen's handling of an answer, so silence shows that the dropped
    // answer never got that far.
    EXPECT_TRUE(sounds.played().isEmpty());
}

// The reorder list in the main view at the smallest window, with an answer's panels and one line's
// figures open beside it: every text fits, nothing lies beyond the window, the popover included.
TEST_F(ReorderAdviceTest, ScreenshotOfAPanelAndItsFiguresInTheSmallestWindow) {
    // Longer names than the fixture's put the layout under strain at this width.
    acme->setName(QStringLiteral("Accra Wholesale Provisions Ltd"));
    milk->product()->setName(QStringLiteral("Fresh Milk 1L"));
    rice->product()->setName(QStringLiteral("Jasmine Rice 5kg"));
    rice->product()->setPackSize(4);
    // Rice now has a target of 12, three packs of 4, so the AI's 12 below is agreement while
    // Milk's 14 against 10 differs.
    rice->setTargetStock(12);
    store->save();
    QWidget main;
    auto* layout = new QVBoxLayout(&main);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MainView(*context, &main));   // which starts every session on the Dashboard
    // The tab and section are set only after the main view exists, because creating it puts the
    // session back on the Dashboard.
    actions.setPurchasingTab(PurchasingTab::reorder);
    actions.setSection(AppSection::purchasing);
    main.resize(1100, 700);
    main.show();
    vltest::processEvents();
    // This test doesn't use show(): the list is the one inside the main view, and the helpers work
    // on it once view is set.
    view = main.findChild<ReorderListView*>();
    ASSERT_NE(view, nullptr);
    fake.answer = answer({{"MLK", 14, "Milk sold a quarter more each December for the last two years; the app's 28 days miss it."},
                          {"RC", 12, "Steady all year."}});
    ask();
    ASSERT_NE(view->advicePanel(milk->id()), nullptr);
    vltest::click(view->advicePanel(milk->id())->figuresButton());
    FiguresPopover* popover = view->figuresPopover();
    ASSERT_NE(popover, nullptr);
    vltest::processEvents();

    vltest::shot(&main, "shot-reorder-advice.png");
    vltest::shot(popover, "shot-reorder-figures-popover.png");
    // Mapped to the screen, because the popover's geometry is in screen coordinates too. The name
    // hides the fixture's window, which this test leaves empty.
    const QRect window(main.mapToGlobal(QPoint(0, 0)), main.size());
    EXPECT_TRUE(window.contains(popover->geometry())) << "the popover stays inside the window";
    EXPECT_FALSE(popover->geometry().intersects(QRect(view->advicePanel(milk->id())->figuresButton()->mapToGlobal(QPoint(0, 0)),
                                                      view->advicePanel(milk->id())->figuresButton()->size())))
        << "the popover leaves its button in sight";
    for (ReorderAdvicePanel* panel : view->findChildren<ReorderAdvicePanel*>()) {
        const QRect inView(panel->mapTo(view, QPoint(0, 0)), panel->size());
        // A panel that reaches below the view's bottom edge is let through; one that ends above it
        // must lie wholly within the view.
        EXPECT_TRUE(view->rect().contains(inView) || inView.bottom() > view->height()) << "a panel runs off the side";
        // A button narrower than its size hint would cut off its text.
        for (QPushButton* b : panel->findChildren<QPushButton*>()) EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    }
    // One picture of both, as a user sees them, for a look.
    const QString folder = qEnvironmentVariable("VELMORA_SHOT_DIR");
    if (!folder.isEmpty()) {
        QPixmap picture = main.grab();
        QPainter p(&picture);
        // Grabbing the main window leaves out the popover, which is a separate window, so it is
        // drawn on at its own position, mapped from the screen into the main window.
        p.drawPixmap(main.mapFromGlobal(popover->pos()), popover->grab());
        // The painter has to let go of the pixmap before it is saved.
        p.end();
        EXPECT_TRUE(picture.save(QDir(folder).filePath("shot-reorder-advice-with-figures.png")));
    }
    popover->close();
}

} // namespace
