// The users screen driven through its list, editor and new-user sheet.
#include "views/people/PeopleFixture.h"

#include "services/AuthService.h"
#include "support/Screenshot.h"
#include "views/users/NewUserSheet.h"
#include "views/users/UserEditor.h"
#include "views/users/UsersView.h"
#include "components/Rows.h"
#include "components/TwoLineDelegate.h"


#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

using namespace vl;
using vltest::child;
using vltest::click;

namespace {

// Drives the users screen over the accounts in the store: the fixture's admin, who is the
// signed-in "you" row, and those a test adds. After show(), open() finds a row by the start of its
// name and selects it in the table, and the tests work in the editor that appears. A refused
// action leaves its error in the open editor or sheet, while a successful one closes it and puts a
// banner on the screen. Tests that change a user directly must save and run events before they
// read the list.
class UsersViewTest : public vltest::PeopleFixture {
protected:
    UsersView* show() { return view = showView<UsersView>(); }
    // Matches the start of the name because the signed-in user's row ends in "(you)". Case counts
    // and the first match wins, so "kofi" fits "kofi Person" but not the later "Kofi Mensah".
    UserEditor* open(const QString& name) {
        const QStringList names = column(view->table());
        int row = -1;
        for (int r = 0; r < names.size() && row < 0; ++r)
            if (names[r].startsWith(name)) row = r;
        // A fatal check cannot be used in a method that returns a value, so a missing name is
        // reported here and the test goes on with row -1.
        EXPECT_GE(row, 0) << name.toStdString();
        selectRow(view->table(), row);
        return view->editor();
    }
    QString count() { return child<QLabel>(view, "countLabel")->text(); }
    UsersView* view = nullptr;
};

TEST_F(UsersViewTest, CountsLoginsMarksTheSignedInUserAndItsRows) {
    show();
    // Only the fixture's admin exists yet, and a single login drops the plural.
    EXPECT_EQ(count(), "1 login");
    EXPECT_EQ(column(view->table()), QStringList{"Ama Owner (you)"});

    User* kofi = shell.addUser("kofi", UserRole::manager);
    context().environment.auth().setPin("4821", kofi, admin);
    User* odd = shell.addUser("odd", UserRole::clerk);
    odd->setRoleRaw("owner");   // a role text of no known role
    odd->setIsActive(false);
    // The role text and the switch were set after addUser() returned, so they need this save and
    // the event pass to reach the list.
    store().save();
    vltest::processEvents();
    EXPECT_EQ(count(), "3 logins");
    EXPECT_EQ(column(view->table()), (QStringList{"Ama Owner (you)", "kofi Person", "odd Person"}));
    EXPECT_EQ(column(view->table(), UsersView::nameColumn, TwoLineDelegate::captionRole),
              (QStringList{"owner \u00B7 Admin", "kofi \u00B7 Manager", "odd \u00B7 Clerk"}));
    // The PIN column tells its state in the tooltip; only kofi was given a PIN.
    EXPECT_EQ(column(view->table(), UsersView::pinColumn, Qt::ToolTipRole), (QStringList{"", "Has an approval PIN", ""}));
    EXPECT_EQ(column(view->table(), UsersView::stateColumn), (QStringList{"", "", "Switched off"}));

    // An unknown role edits as a clerk, with no PIN section; the legend comes back when nothing is selected.
    EXPECT_TRUE(child<QWidget>(view, "roleLegend")->isVisible());
    UserEditor* editor = open("odd");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(child<QComboBox>(editor, "rolePicker")->currentText(), "Clerk");
    EXPECT_EQ(editor->findChild<QGroupBox*>("pinSection"), nullptr);
    // The PIN section follows the stored role, not the one picked.
    editor = open("kofi");
    EXPECT_NE(editor->findChild<QGroupBox*>("pinSection"), nullptr);
    // Index 2 is the clerk, as the description confirms. Nothing is saved, so the stored role is
    // still manager and the PIN section stays.
    child<QComboBox>(editor, "rolePicker")->setCurrentIndex(2);
    EXPECT_EQ(child<QLabel>(editor, "roleDescription")->text(), roleDescription(UserRole::clerk));
    EXPECT_NE(editor->findChild<QGroupBox*>("pinSection"), nullptr);
    EXPECT_EQ(child<ValueRow>(editor, "pinState")->value(), "Set");
}

TEST_F(UsersViewTest, EditorOutcomesUseTheStoredNameAndCloseTheEditor) {
    shell.addUser("kofi", UserRole::manager);
    show();
    UserEditor* editor = open("kofi");
    type(child<QLineEdit>(editor, "nameField"), "  Kofi Mensah  ");
    QTest::keyClick(child<QLineEdit>(editor, "nameField"), Qt::Key_Return);
    vltest::processEvents();
    EXPECT_EQ(bannerText(view->bannerView()), "Saved Kofi Mensah.");
    EXPECT_EQ(view->editor(), nullptr);
    // Saving clears the selection too, which brings the role legend back.
    EXPECT_EQ(view->selection(), std::nullopt);
    EXPECT_TRUE(child<QWidget>(view, "roleLegend")->isVisible());

    struct Case {
        const char* field;
        const char* button;
        QString typed;
        QString banner;   // empty: stays open with this error
        QString error;
    };
    const Case cases[] = {
        {"passwordField", "setPasswordButton", "   ", "", "A password needs at least 6 characters."},
        // A password of spaces is passed as typed; six of them are a password.
        {"passwordField", "setPasswordButton", "      ", "New password set for Kofi Mensah. Tell them in person.", ""},
        {"pinField", "setPinButton", "12", "", "A PIN is 4 to 6 digits."},
        // Blanks only would read as a removal: refused with the same sentence, the PIN untouched.
        {"pinField", "setPinButton", "    ", "", "A PIN is 4 to 6 digits."},
        {"pinField", "setPinButton", "2468", "Approval PIN set for Kofi Mensah.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // A banner from the case before would make a refused case look announced.
        view->bannerView()->clear();
        // Capitalised, as the save above renamed the user to "Kofi Mensah".
        editor = open("Kofi");
        ASSERT_NE(editor, nullptr);
        auto* button = child<QPushButton>(editor, c.button);
        // An empty field keeps the button off. Blanks are enough to turn it on, so short or blank
        // input has to be refused by the action itself.
        EXPECT_FALSE(button->isEnabled());
        type(child<QLineEdit>(editor, c.field), c.typed);
        EXPECT_TRUE(button->isEnabled());
        click(button);
        if (c.banner.isEmpty()) {
            EXPECT_EQ(editor->errorMessage(), c.error);
            EXPECT_EQ(view->editor(), editor);
            // Refused input stays as typed, ready to be corrected.
            EXPECT_EQ(child<QLineEdit>(editor, c.field)->text(), c.typed);
            EXPECT_FALSE(view->bannerView()->banner().has_value());
        } else {
            EXPECT_EQ(bannerText(view->bannerView()), c.banner);
            EXPECT_EQ(view->editor(), nullptr);
        }
        // A refused case leaves its editor open. Dropping the selection makes the next open()
        // build a fresh one, whose empty field the disabled button check depends on.
        view->select(std::nullopt);
    }
    // Signing in with exactly six spaces works only if the password was stored untrimmed.
    User* kofi = context().environment.auth().login("kofi", "      ");
    ASSERT_NE(kofi, nullptr);
    // The PIN finds its owner, so the one accepted PIN was stored.
    EXPECT_EQ(context().environment.auth().approver("2468"), kofi);

    editor = open("Kofi");
    ASSERT_NE(editor->findChild<QPushButton*>("removePinButton"), nullptr);
    click(child<QPushButton>(editor, "removePinButton"));
    EXPECT_EQ(bannerText(view->bannerView()), "Removed the approval PIN for Kofi Mensah.");
    EXPECT_FALSE(kofi->hasPin());
}

TEST_F(UsersViewTest, OwnAccessIsRefusedWithTheEditorKeptOpen) {
    // A second admin, so the refusals below cannot come from a rule about keeping one admin; they
    // concern changing one's own access.
    shell.addUser("kofi", UserRole::admin);
    show();
    UserEditor* editor = open("Ama");
    child<QComboBox>(editor, "rolePicker")->setCurrentIndex(1);
    click(child<QPushButton>(editor, "saveButton"));
    EXPECT_EQ(editor->errorMessage(), AuthError::cannotChangeOwnAccess().message());
    EXPECT_EQ(view->editor(), editor);
    // The whole list is compared: one refusal plays the error sound exactly once.
    EXPECT_EQ(sounds.played(), QStringList{SoundEffects::soundName(SoundEffect::error)});
    // Back to admin, so the switched-off sign-in is the only change left and must be refused by
    // itself.
    child<QComboBox>(editor, "rolePicker")->setCurrentIndex(0);
    child<QCheckBox>(editor, "canSignIn")->setChecked(false);
    click(child<QPushButton>(editor, "saveButton"));
    EXPECT_EQ(view->editor(), editor);
    EXPECT_TRUE(admin->isActive());

    // Selecting another user drops the error and what was typed.
    type(child<QLineEdit>(editor, "passwordField"), "abc");
    // A different editor object, which is why neither the error nor the typed password can carry
    // over.
    UserEditor* other = open("kofi");
    EXPECT_NE(other, editor);
    EXPECT_EQ(other->errorMessage(), "");
    EXPECT_EQ(child<QLineEdit>(other, "passwordField")->text(), "");
}

TEST_F(UsersViewTest, NewUserSheetAnnouncesWhatWasStored) {
    show();
    click(child<QPushButton>(view, "newButton"));
    auto* sheet = qobject_cast<NewUserSheet*>(topSheet());
    ASSERT_NE(sheet, nullptr);
    type(child<QLineEdit>(sheet, "nameField"), "  Esi Boateng ");
    // Stored trimmed and in small letters: the banner below says esi.
    type(child<QLineEdit>(sheet, "usernameField"), "  ESI ");
    // Five characters, one fewer than the minimum.
    type(child<QLineEdit>(sheet, "passwordField"), "short");
    click(child<QPushButton>(sheet, "addButton"));
    EXPECT_EQ(topSheet(), sheet);
    EXPECT_EQ(sheet->errorMessage(), "A password needs at least 6 characters.");
    // The field keeps what was typed; the tidying applies only to what is stored.
    EXPECT_EQ(child<QLineEdit>(sheet, "usernameField")->text(), "  ESI ");

    type(child<QLineEdit>(sheet, "passwordField"), "secret99");
    child<QComboBox>(sheet, "rolePicker")->setCurrentIndex(1);
    // Return in the password field submits the sheet just as the button does.
    QTest::keyClick(child<QLineEdit>(sheet, "passwordField"), Qt::Key_Return);
    vltest::processEvents();
    EXPECT_EQ(topSheet(), nullptr);
    EXPECT_EQ(bannerText(view->bannerView()), "Added Esi Boateng as Manager. They sign in as esi.");
    EXPECT_EQ(column(view->table()), (QStringList{"Ama Owner (you)", "Esi Boateng"}));
    // The new user is listed but not selected, unlike a new customer or supplier.
    EXPECT_EQ(view->selection(), std::nullopt);

    // Escape adds nobody and announces nothing.
    view->bannerView()->clear();
    click(child<QPushButton>(view, "newButton"));
    sheet = qobject_cast<NewUserSheet*>(topSheet());
    type(child<QLineEdit>(sheet, "nameField"), "Nobody");
    QTest::keyClick(sheet, Qt::Key_Escape);
    vltest::processEvents();
    EXPECT_EQ(topSheet(), nullptr);
    EXPECT_FALSE(view->bannerView()->banner().has_value());
    // The owner and Esi; the sheet left with Escape stored nobody.
    EXPECT_EQ(store().count<User>(), 2);
}

TEST_F(UsersViewTest, ScreenshotWithTheEditorOpen) {
    User* kofi = shell.addUser("kofi", UserRole::manager);
    context().environment.auth().setPin("4821", kofi, admin);
    // Switched off through the returned pointer and stored by the save below.
    shell.addUser("clerk", UserRole::clerk)->setIsActive(false);
    store().save();
    show();
    // Taken before anything is selected, while the role legend is still in view. The later
    // pictures build on this state: first the editor, then the new user sheet over it.
    vltest::shot(&window.window, "users-legend.png");
    open("kofi");
    vltest::shot(&window.window, "users-editor.png");
    click(child<QPushButton>(view, "newButton"));
    vltest::shot(&window.window, "users-new.png");
}

} // namespace
