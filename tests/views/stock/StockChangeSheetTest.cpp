// The stock change sheet driven through its widgets: searching and scanning, receiving with the
// weighted-average cost, every adjustment reason, count corrections, and the refusals.
#include "views/stock/StockFixture.h"
#include "views/stock/StockChangeSheet.h"

#include "components/ErrorLine.h"
#include "components/Style.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>

using namespace vl;
using vltest::child;
using vltest::click;

namespace {

// Opens one sheet at a time and drives it by object name; the helpers act on the sheet opened
// last. open() must therefore come before them, and a test that opens a second sheet dismisses the
// first.
class StockChangeSheetTest : public vltest::StockFixture {
protected:
    StockChangeSheet* open(StockChangeSheet::Mode mode, std::optional<QUuid> preselected = std::nullopt) {
        sheet = new StockChangeSheet(context(), mode, preselected);
        // The counters don't match the signals by name. The member done counts recorded changes,
        // while the sheet's done signal adds to closed, as cancelled does. So closed tells that
        // the sheet asked to go, whichever way.
        QObject::connect(sheet, &StockChangeSheet::changeRecorded, [this] { ++done; });
        QObject::connect(sheet, &StockChangeSheet::done, [this] { ++closed; });
        QObject::connect(sheet, &StockChangeSheet::cancelled, [this] { ++closed; });
        window.present(sheet);
        return sheet;
    }
    QLineEdit* field(const char* name) { return child<QLineEdit>(sheet, name); }
    void type(const char* name, const QString& text) {
        QLineEdit* f = field(name);
        f->clear();
        QTest::keyClicks(f, text);
        vltest::processEvents();
    }
    QStringList listed() {
        QStringList names;
        auto* list = child<QTableView>(sheet, "matchList");
        // Reads the first column only, which shows the product's name and its options, such as
        // "apples (Large)".
        for (int r = 0; r < list->model()->rowCount(); ++r) names << list->model()->index(r, 0).data().toString();
        return names;
    }
    void choose(const QString& name) {
        auto* list = child<QTableView>(sheet, "matchList");
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            const QModelIndex index = list->model()->index(r, 0);
            if (index.data().toString() == name) {
                // visualRect() is in the coordinates of the viewport, so the click has to go there
                // and not to the table itself.
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
                vltest::processEvents();
                return;
            }
        }
        // Reports the missing name and lets the test go on, so the checks that follow fail with
        // this line as their explanation.
        ADD_FAILURE() << "not listed: " << name.toStdString();
    }
    void chooseReason(AdjustmentReason r) {
        auto* picker = child<QComboBox>(sheet, "reasonPicker");
        picker->setCurrentIndex(picker->findText(title(r)));
        vltest::processEvents();
    }
    void pressRecord() { click(child<QPushButton>(sheet, "recordButton")); }
    QString error() { return sheet->errorMessage(); }
    QString text(const char* label) { return child<QLabel>(sheet, label)->text(); }
    bool shown(const char* name) { return child<QWidget>(sheet, name)->isVisible(); }

    vltest::SoundRecorder sounds;
    vltest::SheetWindow window;
    StockChangeSheet* sheet = nullptr;
    int done = 0;
    int closed = 0;
};

TEST_F(StockChangeSheetTest, TheListHoldsActiveItemsByNameAndTheSearchNarrowsIt) {
    addItem("milk", "MLK-1", 5, 0, "6001");
    addItem("Bread", "BRD-1", 2);
    addItem("apples", "APL-1", 3, 0, {}, {"Large"});
    ProductVariant* archived = addItem("Archived Tea", "TEA-1", 1);
    // Three kinds of item must stay out of the list: a variant archived by itself, one whose
    // product is archived, and one that has no product.
    archived->setIsArchived(true);
    ProductVariant* gone = addItem("Old Soap", "SOP-1", 1);
    gone->product()->setIsArchived(true);
    auto* orphan = store().create<ProductVariant>(QStringLiteral("LOOSE-1"), QStringList{}, 0);
    store().insert(orphan);
    store().save();
    vltest::processEvents();

    open(StockChangeSheet::Mode::receive);
    // Sorted without regard to case. By plain character codes "Bread" would come before "apples".
    EXPECT_EQ(listed(), (QStringList{"apples (Large)", "Bread", "milk"}));
    // The search ignores spaces around the text and its case. It looks in SKUs, as here, and in
    // the options, as "large" shows next.
    type("searchField", "  MLK ");
    EXPECT_EQ(listed(), QStringList{"milk"});
    type("searchField", "large");
    EXPECT_EQ(listed(), QStringList{"apples (Large)"});
    // A barcode matches only typed in full.
    type("searchField", "600");
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_TRUE(shown("noMatches"));
    EXPECT_EQ(text("noMatches"), "No active product matches.");
    type("searchField", "6001");
    EXPECT_EQ(listed(), QStringList{"milk"});
    EXPECT_FALSE(shown("noMatches"));
    // A single match in the list is not yet a choice: until an item is selected its details stay
    // hidden and nothing can be recorded.
    EXPECT_FALSE(shown("itemGrid"));
    EXPECT_FALSE(child<QPushButton>(sheet, "recordButton")->isEnabled());
}

TEST_F(StockChangeSheetTest, ReturnInTheSearchSelectsAndNeverRecords) {
    // The four items set up the three cases of Return: two names that share a word, a barcode with
    // one owner, and a SKU, "AP", that is also part of another item's name and SKU.
    addItem("Cola 1L", "COLA-1", 4, 0, "5000112");
    addItem("Cola 2L", "COLA-2", 4);
    ProductVariant* apple = addItem("Zebra Apple", "AP", 4);
    addItem("Apple Pie", "PIE-AP", 4);
    open(StockChangeSheet::Mode::receive);

    // Several candidates and no exact code: nothing is chosen.
    type("searchField", "cola");
    QTest::keyClick(field("searchField"), Qt::Key_Return);
    vltest::processEvents();
    EXPECT_EQ(sheet->selected(), nullptr);

    // One candidate: chosen. Return again does not record an empty delivery.
    type("searchField", "5000112");
    // The two presses come straight after each other, like a scanner or a hurried user. The first
    // selects Cola 1L; the second must neither record nor show an error about the missing
    // quantity.
    QTest::keyClick(field("searchField"), Qt::Key_Return);
    QTest::keyClick(field("searchField"), Qt::Key_Return);
    vltest::processEvents();
    ASSERT_NE(sheet->selected(), nullptr);
    EXPECT_EQ(sheet->selected()->sku(), "COLA-1");
    EXPECT_TRUE(error().isEmpty());
    EXPECT_EQ(movementCount(), 0);

    // An exact SKU picks its item even though it sorts after another candidate.
    type("searchField", "AP");
    // Both items match, and Apple Pie is first in the list. Taking the first row would pick the
    // wrong item, so a SKU equal to the whole text has to win.
    EXPECT_EQ(listed(), (QStringList{"Apple Pie", "Zebra Apple"}));
    QTest::keyClick(field("searchField"), Qt::Key_Return);
    vltest::processEvents();
    EXPECT_EQ(sheet->selected(), apple);
    EXPECT_EQ(text("itemValue"), QStringLiteral("Zebra Apple \u00B7 AP"));
    EXPECT_EQ(text("onHandValue"), "4");
    EXPECT_EQ(movementCount(), 0);
}

TEST_F(StockChangeSheetTest, ReceivingWithACostPreviewsAndStoresTheWeightedAverage) {
    ProductVariant* milk = addItem("Milk", "MLK-1", 30, 4.0);
    open(StockChangeSheet::Mode::receive);
    choose("Milk");
    ASSERT_EQ(sheet->selected(), milk);
    // The present cost shows as a hint only. The field itself is empty, so leaving it alone gives
    // no unit cost.
    EXPECT_EQ(field("unitCostField")->placeholderText(), "4.00");
    type("quantityField", "10");
    // A quantity alone can't change the cost, so the preview waits for a unit cost.
    EXPECT_FALSE(shown("costPreview"));
    type("unitCostField", "5");
    // 30 on hand at 4.00 and 10 more at 5.00 make 120 + 50 = 170, and 170 over 40 is 4.25.
    EXPECT_EQ(text("costPreview"), QStringLiteral("Cost price becomes \u20B54.25 (was \u20B54.00)"));
    type("noteField", "  INV-77 ");
    pressRecord();

    EXPECT_TRUE(error().isEmpty());
    EXPECT_DOUBLE_EQ(milk->quantityOnHand(), 40);
    EXPECT_DOUBLE_EQ(milk->product()->costPrice(), 4.25);
    auto* m = store().first<StockMovement>();
    ASSERT_NE(m, nullptr);
    // The movement keeps what this delivery cost, 5, while the product holds the average.
    EXPECT_EQ(m->unitCost(), std::optional<double>(5));
    EXPECT_EQ(m->note(), "INV-77");
    EXPECT_EQ(m->userName(), admin->name());
    EXPECT_EQ(sheet->recorded(), QStringList{QStringLiteral("Received: +10 Milk \u2192 40")});
    EXPECT_TRUE(shown("recordedLines"));
    // After the first record there is nothing left to cancel, so the button's text changes though
    // its object name stays.
    EXPECT_EQ(child<QPushButton>(sheet, "cancelButton")->text(), "Done");
    EXPECT_EQ(done, 1);
    // Opened without a given item, the sheet stays up for the next one: the selection and the
    // fields are cleared instead.
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(sheet->selected(), nullptr);
    for (const char* f : {"searchField", "quantityField", "unitCostField", "noteField"}) EXPECT_TRUE(field(f)->text().isEmpty()) << f;
    EXPECT_TRUE(sounds.played().contains(SoundEffects::soundName(SoundEffect::received)));
}

TEST_F(StockChangeSheetTest, ReceivingSeveralItemsListsEachAndLeavesCostWithoutOne) {
    ProductVariant* milk = addItem("Milk", "MLK-1", 2, 3.0);
    // The shirt starts at -4, as when more was sold than had been entered, to test the average
    // with stock below zero.
    ProductVariant* shirt = addItem("Shirt", "SH-M", -4, 10.0, {}, {"M"});
    open(StockChangeSheet::Mode::receive);

    choose("Milk");
    type("quantityField", "2.5");
    pressRecord();
    EXPECT_DOUBLE_EQ(milk->product()->costPrice(), 3.0);   // no unit cost: the cost stays

    choose("Shirt (M)");
    type("quantityField", "6");
    type("unitCostField", "12.34567");
    // Stock below zero counts as none: the cost becomes the delivery's, to 4 decimals.
    EXPECT_DOUBLE_EQ(sheet->costAfter().value_or(0), 12.3457);
    // Return in the cost field shows it with two decimals and records what shows.
    QTest::keyClick(field("unitCostField"), Qt::Key_Return);
    vltest::processEvents();
    EXPECT_EQ(field("unitCostField")->text().isEmpty(), true);
    EXPECT_DOUBLE_EQ(shirt->product()->costPrice(), 12.35);
    // The stock does count the shortage: -4 plus 6 is 2. Only the average treats the stock below
    // zero as none.
    EXPECT_DOUBLE_EQ(shirt->quantityOnHand(), 2);
    EXPECT_EQ(sheet->recorded(), (QStringList{QStringLiteral("Received: +2.5 Milk \u2192 4.5"),
                                              QStringLiteral("Received: +6 Shirt (M) \u2192 2")}));
    EXPECT_EQ(done, 2);
    // The same button now finishes the delivery. Both recorded movements stay, and the sheet
    // closes once.
    click(child<QPushButton>(sheet, "cancelButton"));
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(movementCount(), 2);
}

TEST_F(StockChangeSheetTest, TabLeavesTheListForTheFieldsAndTheButtons) {
    addItem("Bread", "BRD-1", 2, 1.5);
    addItem("Milk", "MLK-1", 30, 4.0);
    open(StockChangeSheet::Mode::receive);
    // An item has to be chosen first, so that the quantity and cost fields and the record button
    // can take the focus.
    choose("Milk");
    auto* list = child<QTableView>(sheet, "matchList");
    list->setFocus();
    vltest::processEvents();
    QStringList stops;
    for (int i = 0; i < 8; ++i) {
        // Each Tab goes to the widget that has the focus at that moment, so the loop follows the
        // real order of the controls. Eight presses run past the last button and round to the list
        // again.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        vltest::processEvents();
        stops << QApplication::focusWidget()->objectName();
    }
    // From the list, each Tab moves on to the next control: the list holds one stop, not one per cell.
    EXPECT_EQ(stops.mid(0, 5), (QStringList{"quantityField", "unitCostField", "noteField", "cancelButton", "recordButton"}))
        << stops.join(", ").toStdString();
    // With two rows listed, a table that used Tab for its own cells would hold the focus for
    // several presses and be counted more than once.
    EXPECT_EQ(stops.count("matchList"), 1) << stops.join(", ").toStdString();
}

TEST_F(StockChangeSheetTest, ALongDeliveryScrollsWithinTheSheetKeepingTheNewestLineInView) {
    // A fixed window size limits the room, so 46 recorded lines can't all fit and the list has to
    // scroll.
    window.window.resize(1100, 700);
    addItem("Milk", "MLK-1", 30, 4.0);
    open(StockChangeSheet::Mode::receive);
    auto* record = child<QPushButton>(sheet, "recordButton");
    QPoint buttonAt;
    for (int i = 1; i <= 46; ++i) {
        choose("Milk");
        type("quantityField", QString::number(i));
        pressRecord();
        // The position is taken after six lines and compared after 46. The list must have stopped
        // growing by then and scroll instead of pushing the buttons down.
        if (i == 6) buttonAt = record->mapTo(&window.window, QPoint(0, 0));
    }
    ASSERT_EQ(sheet->recorded().size(), 46);
    vltest::shot(&window.window, "shot-receive-sheet-46.png");

    auto* scroll = child<QScrollArea>(sheet, "recordedScroll");
    const QList<QLabel*> lines = sheet->findChildren<QLabel*>("recordedLine");
    ASSERT_EQ(lines.size(), 46);
    // The labels come in the order they were made. Each must start no higher than the bottom of
    // the one before, so the lines are not squeezed over each other.
    for (qsizetype i = 1; i < lines.size(); ++i)
        EXPECT_GE(lines[i]->geometry().top(), lines[i - 1]->geometry().bottom()) << "line " << i;
    // The viewport and the newest label have different parents, so both are mapped to the window
    // before they are compared.
    const QRect view(scroll->viewport()->mapTo(&window.window, QPoint(0, 0)), scroll->viewport()->size());
    const QRect newest(lines.last()->mapTo(&window.window, QPoint(0, 0)), lines.last()->size());
    EXPECT_TRUE(view.contains(newest)) << "newest line outside the visible lines";
    EXPECT_EQ(record->mapTo(&window.window, QPoint(0, 0)), buttonAt) << "the buttons moved";
    EXPECT_TRUE(window.window.rect().contains(QRect(record->mapTo(&window.window, QPoint(0, 0)), record->size())));
}

TEST_F(StockChangeSheetTest, ReceivingRefusals) {
    addItem("Milk", "MLK-1", 3, 1.0);
    open(StockChangeSheet::Mode::receive);
    choose("Milk");
    // Nothing typed, zero and text that isn't a number all get the same sentence. The negative
    // cost is tried only with a good quantity, since otherwise the quantity's refusal would show.
    pressRecord();
    EXPECT_EQ(error(), "Enter a quantity greater than zero.");
    type("quantityField", "0");
    pressRecord();
    EXPECT_EQ(error(), "Enter a quantity greater than zero.");
    type("quantityField", "abc");
    pressRecord();
    EXPECT_EQ(error(), "Enter a quantity greater than zero.");
    type("quantityField", "2");
    type("unitCostField", "-1");
    pressRecord();
    EXPECT_EQ(error(), "The unit cost can't be negative.");
    EXPECT_EQ(field("quantityField")->text(), "2");   // the fields keep what was typed
    EXPECT_EQ(movementCount(), 0);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(sounds.played().contains(SoundEffects::soundName(SoundEffect::error)));

    // Added while the sheet is open, so its list must follow the store for the next line to find
    // it.
    addItem("Bread", "BRD-1", 1);
    choose("Bread");
    EXPECT_TRUE(error().isEmpty());   // another item clears the error
}

// One adjustment as typed and what must come of it. An expected change of 0 can stand for a
// refusal because a change of nothing is itself refused.
struct AdjustCase {
    AdjustmentReason reason;
    const char* typed;
    double expectedChange;   // 0: refused
    const char* preview;     // "" when none shows
    const char* error;
};

TEST_F(StockChangeSheetTest, EveryReasonFollowsItsSignRule) {
    // Damaged, expired and theft only take away, so the sign typed doesn't matter: "3" and "-3"
    // both give -3. Other keeps the sign, so "4" adds and "-2" takes away. The last case previews
    // -2 and is refused on recording: the preview shows the result without judging it.
    const AdjustCase cases[] = {
        {AdjustmentReason::damaged, "3", -3, "Stock becomes 7", ""},
        {AdjustmentReason::expired, "-3", -3, "Stock becomes 7", ""},
        {AdjustmentReason::theft, "1.5", -1.5, "Stock becomes 8.5", ""},
        {AdjustmentReason::other, "4", 4, "Stock becomes 14", ""},
        {AdjustmentReason::other, "-2", -2, "Stock becomes 8", ""},
        {AdjustmentReason::other, "", 0, "", "Enter how much to add or take away (for example 5 or -3)."},
        {AdjustmentReason::other, "0", 0, "Stock becomes 10", "Enter how much to add or take away (for example 5 or -3)."},
        {AdjustmentReason::damaged, "12", 0, "Stock becomes -2",
         "Milk has 10 on hand, so stock can't go below zero. Check the quantity, or count the shelf and use Count "
         "Correction."},
    };
    ProductVariant* milk = addItem("Milk", "MLK-1", 10);
    for (const AdjustCase& c : cases) {
        SCOPED_TRACE(std::string(vl::rawValue(c.reason).toStdString()) + " " + c.typed);
        // Earlier cases have changed the stock, and the previews are worked out from 10, so each
        // case starts from there again.
        milk->setQuantityOnHand(10);
        store().save();
        vltest::processEvents();
        // Movements of earlier cases stay in the store, so a case is measured against the count
        // before it.
        const int before = movementCount();
        // With the item given, the sheet has no search field at all, not merely a hidden one.
        open(StockChangeSheet::Mode::adjust, milk->id());
        EXPECT_EQ(sheet->findChild<QWidget*>("searchField"), nullptr);
        chooseReason(c.reason);
        EXPECT_EQ(text("quantityLabel"), onlyReduces(c.reason) ? QStringLiteral("Quantity to Take Away")
                                                              : QStringLiteral("Change (+ adds, \u2212 takes away)"));
        type("quantityField", c.typed);
        // The text is wrapped in a QString so that its characters are compared and not two
        // pointers.
        EXPECT_EQ(shown("stockPreview"), QString(c.preview) != "");
        if (QString(c.preview) != "") {
            EXPECT_EQ(text("stockPreview"), c.preview);
        }
        pressRecord();
        if (c.expectedChange == 0) {
            EXPECT_EQ(error(), c.error);
            EXPECT_EQ(movementCount(), before);
            EXPECT_EQ(closed, 0);
        } else {
            EXPECT_TRUE(error().isEmpty());
            ASSERT_EQ(movementCount(), before + 1);
            StockMovement* m = store().fetch<StockMovement>().back();
            EXPECT_DOUBLE_EQ(m->quantityChange(), c.expectedChange);
            EXPECT_EQ(m->adjustmentReason(), std::optional(c.reason));
            EXPECT_EQ(closed, 1);   // one item: closes after the success
            EXPECT_EQ(done, 1);
        }
        // A refused case leaves its sheet open, so it is taken down here. The counters are reset
        // too, because the cases share one fixture.
        window.host->dismissAll();
        closed = 0;
        done = 0;
        vltest::processEvents();
    }
}

TEST_F(StockChangeSheetTest, TheBelowZeroPreviewIsRed) {
    ProductVariant* milk = addItem("Milk", "MLK-1", 1);
    open(StockChangeSheet::Mode::adjust, milk->id());
    // No reason is picked, so the sheet's starting one applies, and it takes away: 1 less 2 is -1
    // and red, while 1 less 1 is 0 and not red.
    type("quantityField", "2");
    auto* preview = child<QLabel>(sheet, "stockPreview");
    EXPECT_EQ(preview->palette().color(QPalette::WindowText), Style::color(Style::Color::red));
    type("quantityField", "1");
    EXPECT_NE(preview->palette().color(QPalette::WindowText), Style::color(Style::Color::red));
}

TEST_F(StockChangeSheetTest, CountCorrection) {
    ProductVariant* milk = addItem("Milk", "MLK-1", 5);
    open(StockChangeSheet::Mode::adjust);
    choose("Milk");
    chooseReason(AdjustmentReason::countCorrection);
    EXPECT_EQ(text("quantityLabel"), "Counted on the Shelf");
    EXPECT_TRUE(shown("countedField"));
    EXPECT_FALSE(shown("quantityField"));
    pressRecord();
    EXPECT_EQ(error(), "Milk has 5 on hand, so stock can't go below zero. Check the quantity, or count the shelf and "
                       "use Count Correction.");
    // The count is the new stock and not a change. Counting 5 with 5 on hand would make a movement
    // of zero, so it is refused.
    type("countedField", "5");
    pressRecord();
    EXPECT_EQ(error(), "The count matches the stock on hand, so there's nothing to correct.");
    // Zero is a proper count, an empty shelf. The change is the count less the stock, 0 - 5 = -5,
    // which the recorded line shows.
    type("countedField", "0");
    EXPECT_EQ(text("stockPreview"), "Stock becomes 0");
    pressRecord();
    EXPECT_TRUE(error().isEmpty());
    EXPECT_DOUBLE_EQ(milk->quantityOnHand(), 0);
    EXPECT_EQ(sheet->recorded(),
              QStringList{QStringLiteral("Adjustment \u2014 Count Correction: -5 Milk \u2192 0")});
    // The reason stays for the next item; the count is cleared.
    EXPECT_EQ(child<QComboBox>(sheet, "reasonPicker")->currentText(), "Count Correction");
    EXPECT_TRUE(field("countedField")->text().isEmpty());
    EXPECT_TRUE(sounds.played().contains(SoundEffects::soundName(SoundEffect::saved)));
}

TEST_F(StockChangeSheetTest, OneItemUse) {
    // Opened for one given item, the sheet closes itself after the first success. A refusal must
    // keep it open, with nothing counted as closed.
    ProductVariant* milk = addItem("Milk", "MLK-1", 5);
    open(StockChangeSheet::Mode::receive, milk->id());
    EXPECT_TRUE(shown("itemGrid"));
    EXPECT_TRUE(child<QPushButton>(sheet, "cancelButton")->toolTip().isEmpty());
    pressRecord();   // a failure leaves it open
    EXPECT_FALSE(error().isEmpty());
    EXPECT_EQ(closed, 0);
    type("quantityField", "3");
    // In the quantity field Return records, unlike in the search field, where it only selects.
    QTest::keyClick(field("quantityField"), Qt::Key_Return);   // Return records from a field
    vltest::processEvents();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_DOUBLE_EQ(milk->quantityOnHand(), 8);
}

TEST_F(StockChangeSheetTest, AnArchivedItemOrAnUnknownIdIsRefused) {
    ProductVariant* milk = addItem("Milk", "MLK-1", 5);
    // The product is archived, not the variant. The given id still opens the sheet, and the
    // refusal comes on recording.
    milk->product()->setIsArchived(true);
    store().save();
    open(StockChangeSheet::Mode::adjust, milk->id());
    type("quantityField", "1");
    pressRecord();
    EXPECT_EQ(error(), "Milk is archived. Restore it before changing its stock.");
    window.host->dismissAll();
    vltest::processEvents();

    // A new id belongs to no item, so there are no details to show and nothing to record, but
    // Escape must still close the sheet.
    open(StockChangeSheet::Mode::adjust, QUuid::createUuid());
    EXPECT_FALSE(shown("itemGrid"));
    EXPECT_FALSE(child<QPushButton>(sheet, "recordButton")->isEnabled());
    QTest::keyClick(sheet, Qt::Key_Escape);
    vltest::processEvents();
    // The counter was not reset above, so this one is from Escape: dismissing the first sheet
    // through the host raised neither signal.
    EXPECT_EQ(closed, 1);
}

TEST_F(StockChangeSheetTest, TheRightToChangeStockIsCheckedWhenRecording) {
    ProductVariant* milk = addItem("Milk", "MLK-1", 5);
    open(StockChangeSheet::Mode::adjust, milk->id());
    type("quantityField", "1");
    // The user changes while the sheet is open. The right is asked for on recording, so opening
    // the sheet as an admin doesn't carry over.
    signInAs("clerk", UserRole::clerk);
    pressRecord();
    EXPECT_EQ(error(), "Only an admin or manager can adjust stock.");
    EXPECT_DOUBLE_EQ(milk->quantityOnHand(), 5);
    window.host->dismissAll();
    vltest::processEvents();

    // The same clerk may receive stock: the right depends on the mode, not on changing stock as
    // such.
    open(StockChangeSheet::Mode::receive, milk->id());
    type("quantityField", "1");
    pressRecord();   // clerks receive
    EXPECT_DOUBLE_EQ(milk->quantityOnHand(), 6);
}

} // namespace
