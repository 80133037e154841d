/*
 * Drives the sheet host inside a real, shown window. Sheets go up with present and come down
 * through dismiss, dismissTop, dismissAll, one of their own signals or their deletion, and the
 * tests then compare the host's current sheet, visibility and signal counts. The fixture keeps a
 * button and a field under the host, so a test can tell whether input gets through to the content.
 * Events are pumped where focus or geometry settles through the event loop.
 */
#include "components/SheetHost.h"

#include "support/TestSupport.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vl;

namespace {

// The sheet has no parent when it is returned; the tests hand it to present. Its field is named
// after it, so "first" holds "firstField", the name the focus check looks up.
QWidget* makeSheet(const QString& name) {
    auto* sheet = new QWidget;
    sheet->setObjectName(name);
    auto* layout = new QVBoxLayout(sheet);
    auto* field = new QLineEdit(sheet);
    field->setObjectName(name + "Field");
    layout->addWidget(field);
    return sheet;
}

class SheetHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(800, 600);
        auto* layout = new QVBoxLayout(&window);
        contentButton = new QPushButton("Under", &window);
        contentField = new QLineEdit(&window);
        layout->addWidget(contentButton);
        layout->addWidget(contentField);
        host = new SheetHost(&window);
        window.show();
        // A fatal failure here keeps the test body from running, so no focus check is made on a
        // window that never came up.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
    QPushButton* contentButton = nullptr;
    QLineEdit* contentField = nullptr;
    SheetHost* host = nullptr;
};

TEST_F(SheetHostTest, EndsASheetOnTheSignalsItWasPresentedWithAfterTheScreensOwnSlots) {
    auto* sheet = new QLineEdit;
    QPointer<QLineEdit> alive(sheet);
    QStringList seen;
    // Connected before present, and Qt calls slots in the order they were connected, so this slot
    // runs while the sheet is still the current one.
    QObject::connect(sheet, &QLineEdit::returnPressed, [&] {
        seen << (host->currentSheet() == sheet ? QStringLiteral("still up") : QStringLiteral("gone"));
    });
    QSignalSpy dismissed(host, &SheetHost::dismissed);
    EXPECT_EQ(host->present(sheet, &QLineEdit::returnPressed, &QLineEdit::editingFinished), sheet);
    vltest::processEvents();

    QTest::keyClicks(sheet, "typing is not an ending");
    EXPECT_EQ(host->currentSheet(), sheet);
    // Return makes a line edit emit returnPressed and then editingFinished. Both were given as
    // endings, so the single dismissed signal shows that the second one does not end the sheet
    // again.
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_EQ(seen, QStringList{"still up"});
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_FALSE(host->isPresenting());
    // No event loop runs between these lines, so the posted delete is delivered by hand before the
    // pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(SheetHostTest, PresentsOneSheetOverTheContentAndTakesTheKeyboard) {
    QSignalSpy clicked(contentButton, &QPushButton::clicked);
    QSignalSpy presenting(host, &SheetHost::presentingChanged);
    EXPECT_FALSE(host->isPresenting());
    EXPECT_EQ(SheetHost::of(contentButton), host);

    QWidget* sheet = makeSheet("first");
    host->present(sheet);
    vltest::processEvents();
    EXPECT_TRUE(host->isPresenting());
    EXPECT_EQ(host->currentSheet(), sheet);
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(host->geometry(), window.rect());
    EXPECT_EQ(presenting.count(), 1);
    EXPECT_EQ(QApplication::focusWidget(), sheet->findChild<QLineEdit*>("firstField"));

    // The content below cannot be clicked, typed into or given the focus.
    QTest::mouseClick(contentButton, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 0);
    contentField->setFocus();
    vltest::processEvents();
    EXPECT_TRUE(sheet->isAncestorOf(QApplication::focusWidget()));
    // The keys go straight to the covered field, not to the focus widget, so the empty text shows
    // more than a missing focus.
    QTest::keyClicks(contentField, "typed");
    EXPECT_TRUE(contentField->text().isEmpty());

    QPointer<QWidget> watch(sheet);
    host->dismiss(sheet);
    EXPECT_FALSE(host->isPresenting());
    EXPECT_EQ(host->currentSheet(), nullptr);
    EXPECT_FALSE(host->isVisible());
    EXPECT_EQ(presenting.count(), 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());  // deleted in the event loop

    QTest::mouseClick(contentButton, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(SheetHostTest, ASheetOverASheetShowsOnlyTheTopOneAndDismissAllEndsBoth) {
    QWidget* lower = makeSheet("lower");
    QWidget* upper = makeSheet("upper");
    host->present(lower);
    host->present(upper);
    vltest::processEvents();
    EXPECT_EQ(host->currentSheet(), upper);
    EXPECT_EQ(host->sheets(), (QList<QWidget*>{lower, upper}));
    EXPECT_FALSE(lower->isVisible());
    EXPECT_TRUE(upper->isVisible());

    host->dismissTop();
    EXPECT_EQ(host->currentSheet(), lower);
    EXPECT_TRUE(lower->isVisible());

    QWidget* again = makeSheet("again");
    host->present(again);
    // Made after dismissTop, so the upper sheet's ending is not counted and the two signals belong
    // to dismissAll alone.
    QSignalSpy dismissed(host, &SheetHost::dismissed);
    host->dismissAll();
    EXPECT_FALSE(host->isPresenting());
    ASSERT_EQ(dismissed.count(), 2);
    EXPECT_EQ(dismissed.at(0).at(0).value<QWidget*>(), again);  // top first
    EXPECT_EQ(dismissed.at(1).at(0).value<QWidget*>(), lower);
}

TEST_F(SheetHostTest, ASheetDeletedByItsOwnerEndsAndTheHostFollowsTheContentSize) {
    QWidget* sheet = makeSheet("owned");
    host->present(sheet);
    // The sheet goes without any call to the host, and the host has to have dropped it by the next
    // line, before events are processed.
    delete sheet;
    EXPECT_FALSE(host->isPresenting());
    EXPECT_EQ(host->currentSheet(), nullptr);

    window.resize(900, 650);
    vltest::processEvents();
    EXPECT_EQ(host->geometry(), window.rect());
}

TEST(SheetHostOfTest, AWindowWithoutAHostGetsOneOverTheWholeWindow) {
    QWidget lone;
    auto* child = new QLineEdit(&lone);
    // find only looks and may answer null, while of makes a host when the window has none. Asking
    // find first proves that the host seen afterwards came from of.
    EXPECT_EQ(SheetHost::find(child), nullptr);
    SheetHost* made = SheetHost::of(child);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->content(), &lone);
    EXPECT_EQ(SheetHost::of(&lone), made);
    EXPECT_EQ(SheetHost::find(child), made);
}

} // namespace
