// The approval sheet over a real store with an admin, a manager and a clerk, presented in a window's
// sheet host and driven with keys and clicks.
#include "components/ApprovalSheet.h"
#include "models/Models.h"
#include "models/Store.h"
#include "services/AuthService.h"

#include "SheetWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vl;
using vltest::SheetWindow;

namespace {

// Members are destroyed in reverse order, so the window goes before the service and the store, and
// the temporary folder outlives the store file inside it. Keep that order when adding members.
class ApprovalSheetTest : public ::testing::Test {
protected:
    // The admin is created with a null creator because no user exists yet to name; the other two
    // are created by the admin. Nobody gets a PIN here, so a test that needs one sets it itself.
    void SetUp() override {
        store = Store::open(dir.file("inventory.store"));
        auth = std::make_unique<AuthService>(*store);
        admin = auth->createUser("Ama Mensah", "ama", "correct horse 1", UserRole::admin, nullptr);
        manager = auth->createUser("Kofi Boateng", "kofi", "battery staple 2", UserRole::manager, admin);
        clerk = auth->createUser("Esi Owusu", "esi", "staple battery 3", UserRole::clerk, admin);
    }
    // Must run before typePin, which goes through the sheet pointer that is null until now. The
    // slots only record what the sheet emits and close nothing, so a test can go on using the
    // sheet after a signal.
    ApprovalSheet* open(QStringList shortfalls) {
        sheet = ui.present(new ApprovalSheet(std::move(shortfalls), *auth));
        QObject::connect(sheet, &ApprovalSheet::approved, [this](User* u) { approvals.push_back(u); });
        QObject::connect(sheet, &ApprovalSheet::cancelled, [this] { ++cancels; });
        return sheet;
    }
    void typePin(const QString& pin) { QTest::keyClicks(sheet->pinField(), pin); }

    vltest::TempFolder dir;
    std::unique_ptr<Store> store;
    std::unique_ptr<AuthService> auth;
    User* admin = nullptr;
    User* manager = nullptr;
    User* clerk = nullptr;
    SheetWindow ui;
    ApprovalSheet* sheet = nullptr;
    std::vector<User*> approvals;
    int cancels = 0;
};

TEST_F(ApprovalSheetTest, ListsTheShortfallsInOrder) {
    open({"Tea: selling 5, 2 on hand", "Milk (1 L): selling 1.5, 0 on hand"});
    // Asserted rather than expected, since the next lines index into the list.
    ASSERT_EQ(sheet->shortfallLines().size(), 2);
    EXPECT_EQ(sheet->shortfallLines()[0]->text(), "Tea: selling 5, 2 on hand");
    EXPECT_EQ(sheet->shortfallLines()[1]->text(), "Milk (1 L): selling 1.5, 0 on hand");
    EXPECT_EQ(sheet->pinField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(sheet->pinField()->accessibleName(), "Admin or manager PIN");
    EXPECT_TRUE(sheet->pinField()->hasFocus());
}

// No user has a PIN. The button is disabled while the field is empty, but Return still reaches the
// check, which answers that no approver PIN exists instead of calling the entry wrong.
TEST_F(ApprovalSheetTest, WithoutAnyPinReturnExplainsWhy) {
    open({"Tea: selling 5, 2 on hand"});
    EXPECT_FALSE(sheet->approveButton()->isEnabled());
    QTest::keyClick(sheet->pinField(), Qt::Key_Return);
    EXPECT_EQ(sheet->errorMessage(), AuthError::noApproverPin().message());
    EXPECT_TRUE(approvals.empty());
}

TEST_F(ApprovalSheetTest, AWrongPinThenTheRightOne) {
    auth->setPin("2468", manager, admin);
    EXPECT_THROW(auth->setPin("1357", clerk, admin), AuthError);  // a clerk holds no approval PIN
    open({"Tea: selling 5, 2 on hand"});

    typePin("1111");
    EXPECT_TRUE(sheet->approveButton()->isEnabled());
    QTest::mouseClick(sheet->approveButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->errorMessage(), AuthError::wrongPin().message());
    // A refused PIN is wiped, which also disables the button again. Were it left in place, the
    // next typing would give "1111 2468" and fail as well.
    EXPECT_TRUE(sheet->pinField()->text().isEmpty());
    EXPECT_FALSE(sheet->approveButton()->isEnabled());
    EXPECT_TRUE(approvals.empty());

    // Typing leaves the message; a PIN with a space before it is trimmed by the check.
    typePin(" 2468");
    EXPECT_EQ(sheet->errorMessage(), AuthError::wrongPin().message());
    QTest::keyClick(sheet->pinField(), Qt::Key_Return);
    ASSERT_EQ(approvals.size(), 1u);
    // The signal carries the user whose PIN matched, here the manager.
    EXPECT_EQ(approvals[0], manager);
    EXPECT_EQ(ui.host->currentSheet(), sheet);  // the record-sale sheet closes it
}

TEST_F(ApprovalSheetTest, ThePinOfSomeoneWhoMayNotApproveIsRefused) {
    // The manager gets the PIN while still allowed to approve and is then made a clerk. The
    // admin's own PIN keeps one approver PIN in the store, so the refusal must read as a wrong PIN
    // and not as no PIN being set.
    auth->setPin("2468", manager, admin);
    auth->update(manager, manager->name(), UserRole::clerk, true, admin);
    auth->setPin("9999", admin, admin);
    open({"Tea: selling 5, 2 on hand"});
    typePin("2468");
    QTest::keyClick(sheet->pinField(), Qt::Key_Return);
    EXPECT_EQ(sheet->errorMessage(), AuthError::wrongPin().message());
    EXPECT_TRUE(approvals.empty());
}

// The button goes by the raw text, so two spaces enable it even though the check trims what it is
// given.
TEST_F(ApprovalSheetTest, ASpacesOnlyPinEnablesApprove) {
    auth->setPin("2468", admin, admin);
    open({"Tea: selling 5, 2 on hand"});
    typePin("  ");
    EXPECT_TRUE(sheet->approveButton()->isEnabled());
}

TEST_F(ApprovalSheetTest, CancelAndEscapeOnlyCancel) {
    auth->setPin("2468", admin, admin);
    open({"Tea: selling 5, 2 on hand"});
    // A PIN that would be accepted is typed first, so an Escape or Cancel that submitted the field
    // would show up in approvals. The sheet stays presented after Escape, which is why the click
    // counts as a second cancel.
    typePin("2468");
    QTest::keyClick(sheet->pinField(), Qt::Key_Escape);
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancels, 2);
    EXPECT_TRUE(approvals.empty());
}

} // namespace
