// The name sheet, presented in a window's sheet host and driven with keys and clicks.
#include "components/NameSheet.h"

#include "SheetWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vl;
using vltest::SheetWindow;

namespace {

// Presents a name sheet and drives it with key and mouse events, then checks what it shows and
// reports. open() builds the sheet with the names already taken and routes its two signals into
// created and cancels; type() replaces the text of the field. A test calls open() before anything
// else, since sheet is null until then. Neither handler closes the sheet, so one sheet can take
// several presses in a row.
class NameSheetTest : public ::testing::Test {
protected:
    NameSheet* open(QStringList existing) {
        sheet = ui.present(new NameSheet("New Location", "Location name", std::move(existing)));
        QObject::connect(sheet, &NameSheet::created, [this](const QString& n) { created << n; });
        QObject::connect(sheet, &NameSheet::cancelled, [this] { ++cancels; });
        return sheet;
    }
    // The field is cleared first because key clicks insert at the cursor. Without that, a second
    // call in a test would append to the earlier name instead of replacing it.
    void type(const QString& text) {
        sheet->nameField()->clear();
        QTest::keyClicks(sheet->nameField(), text);
    }

    SheetWindow ui;
    NameSheet* sheet = nullptr;
    QStringList created;
    int cancels = 0;
};

TEST_F(NameSheetTest, AddsTheTrimmedName) {
    open({"Shelf A"});
    EXPECT_TRUE(sheet->nameField()->hasFocus());
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    type("  Back Room ");
    EXPECT_TRUE(sheet->addButton()->isEnabled());
    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    EXPECT_EQ(created, QStringList{"Back Room"});

    // Return in the field does the same; the sheet stays up for the screen to close.
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    EXPECT_EQ(created, (QStringList{"Back Room", "Back Room"}));
    EXPECT_EQ(ui.host->currentSheet(), sheet);
}

TEST_F(NameSheetTest, RefusesANameAnotherRecordHas) {
    // The second stored name ends in a space. A typed "Cold Room" therefore differs from it and
    // may be added, while "shelf a" matches "Shelf A" because case is ignored.
    open({"Shelf A", "Cold Room "});
    type("shelf a");
    EXPECT_TRUE(sheet->clash());
    EXPECT_TRUE(sheet->clashLine()->isVisible());
    EXPECT_EQ(sheet->clashLine()->text(), "\"shelf a\" already exists.");
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    EXPECT_TRUE(created.isEmpty());

    // The typed name is trimmed for the test and the line; the stored names are compared as stored.
    type("  SHELF A  ");
    EXPECT_EQ(sheet->clashLine()->text(), "\"SHELF A\" already exists.");
    type("Cold Room");
    EXPECT_FALSE(sheet->clash());
    EXPECT_FALSE(sheet->clashLine()->isVisible());
    EXPECT_TRUE(sheet->addButton()->isEnabled());
}

TEST_F(NameSheetTest, EmptyNamesCannotBeAdded) {
    open({"Shelf A"});
    type("   ");
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    EXPECT_FALSE(sheet->clashLine()->isVisible());
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    EXPECT_TRUE(created.isEmpty());
}

TEST_F(NameSheetTest, AnEmptyStoredNameClashesWithAnEmptyField) {
    open({""});
    // The clash is tested as the sheet opens, before any key is sent.
    EXPECT_TRUE(sheet->clashLine()->isVisible());
    EXPECT_EQ(sheet->clashLine()->text(), "\"\" already exists.");
}

TEST_F(NameSheetTest, CancelAndEscapeCallCancelOnly) {
    open({});
    type("Back Room");
    QTest::keyClick(sheet->nameField(), Qt::Key_Escape);
    // Escape has left the sheet up, so the button can still be clicked and the two routes add up
    // to two cancels.
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancels, 2);
    EXPECT_TRUE(created.isEmpty());
}

TEST_F(NameSheetTest, NamesAreShownAsPlainText) {
    open({"<b>Shelf</b>"});
    type("<b>shelf</b>");
    EXPECT_EQ(sheet->clashLine()->textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet->clashLine()->text(), "\"<b>shelf</b>\" already exists.");
}

} // namespace
