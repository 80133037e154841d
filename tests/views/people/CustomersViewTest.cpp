// The customers screen and its editor driven through the search, the footer, the export, the bus and
// the editor's buttons.
#include "views/people/PeopleFixture.h"

#include "app/ActionBus.h"
#include "components/LiveTableModel.h"
#include "models/Sales.h"
#include "platform/Alerts.h"
#include "platform/FilePanels.h"
#include "services/CustomerService.h"
#include "support/Screenshot.h"
#include "views/customers/CustomerEditor.h"
#include "views/customers/CustomersView.h"
#include "views/sales/CustomerFormSheet.h"

#include "components/ElidedLabel.h"
#include "components/TwoLineDelegate.h"
#include "services/ReceiptDocument.h"
#include "utilities/Formatting.h"

#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>
#include <QGroupBox>
#include <QLabel>

using namespace vl;
using vltest::child;
using vltest::click;

namespace {

// Runs a live customers screen over the fixture's store and compares what it lists, writes and
// announces with seeded records. Tests seed with customer() and sale(), build the screen with
// show(), then act on its widgets, the action bus or an editor from open(). The helpers names(),
// search() and open() go through the view pointer, which is null until show() has run. Screen and
// store share one context, so records saved while the screen is open appear in it after an event
// pass.
class CustomersViewTest : public vltest::PeopleFixture {
protected:
    // A second call would add another view to the same window layout and leave the member pointing
    // at the newer one.
    CustomersView* show() { return view = showView<CustomersView>(); }
    // The fields are set before the insert and saved with it, then events run so that a screen
    // already open catches up. Anything a test sets on the returned object afterwards stays
    // unsaved until a later save, such as the one in sale().
    Customer* customer(const QString& name, const QString& phone = {}, const QString& email = {}, bool archived = false) {
        auto* c = store().create<Customer>(name, false);
        c->setPhone(phone);
        c->setEmail(email);
        c->setIsArchived(archived);
        store().insert(c);
        store().save();
        vltest::processEvents();
        return c;
    }
    // The total is given by the caller and has no tie to the line, which carries only a name and a
    // quantity. Unlike customer(), this runs no event pass, so a test with an open screen must do
    // that itself before it reads the new figures.
    Sale* sale(Customer* c, const QString& number, const QDateTime& at, double total, double returned = 0) {
        auto* s = store().create<Sale>(number);
        s->setSaleDate(at);
        s->setTotal(total);
        s->setCustomer(c);
        store().insert(s);
        auto* line = store().create<SaleLine>(0);
        line->setProductName("Milo 400g");
        line->setQuantity(2);
        line->setSale(s);
        store().insert(line);
        if (returned > 0) {
            // One of the two units comes back, which makes the sale partly returned whatever the
            // amount is. The amount only affects money: 10 returned on 50.25 leaves 40.25.
            auto* r = store().create<SaleReturn>("R-" + number);
            r->setSale(s);
            r->setTotal(returned);
            store().insert(r);
            auto* rl = store().create<SaleReturnLine>(0);
            rl->setSaleReturn(r);
            rl->setSaleLine(line);
            rl->setQuantity(1);
            store().insert(rl);
        }
        store().save();
        return s;
    }
    QStringList names() { return column(view->table()); }
    // type() clears the field first, so each search replaces the one before, and an empty text
    // just removes it.
    void search(const QString& text) {
        type(view->searchField(), text);
        vltest::processEvents();
    }
    // Selecting can replace the editor, so tests take the pointer again after each change of
    // customer.
    CustomerEditor* open(const Customer* c) {
        view->select(c->id());
        return view->editor();
    }
    CustomersView* view = nullptr;
};

TEST_F(CustomersViewTest, SearchByNameEmailAndPhoneKey) {
    // Shown before any customer exists, so the empty title and the zero footer can be read; the
    // customers below then arrive in an open screen.
    show();
    EXPECT_EQ(view->emptyState()->title(), "No customers yet");
    EXPECT_EQ(view->footer()->text(), "0 customers \u00B7 " + Currency::format(0) + " spent");
    customer("Ama Mensah", "+233 24 412 3456", "AMA@EXAMPLE.COM");
    // This number holds 024 as written, so a plain text match on phones would list Kofi for the
    // search "024", where nobody is expected.
    customer("Kofi Boateng", "020 024 0000", "kofi@example.com");
    // Archived, with a key of 244000111 that also matches "0244". He must stay out of the results
    // until archived customers are shown.
    customer("Old Yaw", "0244 000 111", "", true);
    const struct {
        QString text;
        QStringList listed;
    } cases[] = {
        {"ama", {"Ama Mensah"}},
        {"EXAMPLE.com", {"Ama Mensah", "Kofi Boateng"}},
        {"024", {}},                    // its key is 24: two digits, never a phone search
        {"0244", {"Ama Mensah"}},       // 244 against the key 244123456 of +233 24 4…
        {"ama 024", {}},                // no name or e-mail holds the whole text
        {"   ", {"Ama Mensah", "Kofi Boateng"}},
    };
    for (const auto& c : cases) {
        search(c.text);
        EXPECT_EQ(names(), c.listed) << c.text.toStdString();
    }
    // Customers exist but none is listed, so the title has to differ from the one for an empty
    // store.
    search("nobody");
    EXPECT_EQ(view->emptyState()->title(), "No matching customers");
    search("0244");
    // The search is still "0244", so both filters apply together: Old Yaw joins Ama, and Kofi
    // stays out.
    click(view->showArchivedButton());
    EXPECT_EQ(names(), (QStringList{"Ama Mensah", "Old Yaw"}));
    EXPECT_EQ(column(view->table(), CustomersView::badgeColumn, BadgeCellDelegate::badgesRole),
              (QStringList{"", "Archived"}));
}

TEST_F(CustomersViewTest, RowsAndFooterFigures) {
    Customer* ama = customer("Ama Mensah", "024 111");
    customer("Kofi Boateng");
    const QDateTime at(QDate(2026, 3, 4), QTime(10, 0));
    sale(ama, "S-1", at, 100.10);
    sale(ama, "S-2", at.addDays(1), 50.25, 10);
    show();
    EXPECT_EQ(column(view->table(), CustomersView::nameColumn, TwoLineDelegate::captionRole),
              (QStringList{"024 111", "No phone"}));
    // 100.10 + 50.25 - 10 = 140.35. The return lowers the money but not the number of sales, which
    // stays at 2 in the caption.
    EXPECT_EQ(column(view->table(), CustomersView::spentColumn), (QStringList{Currency::format(140.35), Currency::format(0)}));
    EXPECT_EQ(column(view->table(), CustomersView::spentColumn, TwoLineDelegate::captionRole),
              (QStringList{"2 sales", "0 sales"}));
    EXPECT_EQ(view->footer()->text(), "2 customers \u00B7 " + Currency::format(140.35) + " spent");
    // The footer sums the listed customers only, so Ama's 140.35 drops out.
    search("kofi");
    EXPECT_EQ(view->footer()->text(), "1 customers \u00B7 " + Currency::format(0) + " spent");

    // A new sale moves the figures at once.
    search("");
    sale(ama, "S-3", at.addDays(2), 9.65);
    // The sale is saved but the screen has not yet run its events; without this pass the old
    // figures could be read. The new total is 140.35 + 9.65 = 150.
    vltest::processEvents();
    EXPECT_EQ(column(view->table(), CustomersView::spentColumn, TwoLineDelegate::captionRole).first(), "3 sales");
    EXPECT_EQ(view->footer()->text(), "2 customers \u00B7 " + Currency::format(150) + " spent");
}

TEST_F(CustomersViewTest, ExportWritesTheListedCustomers) {
    vltest::TempFolder folder;
    Customer* ama = customer("Ama Mensah", "024 111", "ama@example.com");
    // Half an hour before midnight in UTC: a zone one hour ahead would turn it into 3 January, and
    // one hour behind would move the sale at 00:30 back to 3 March. The exported row must hold
    // both UTC days. The save inside sale() stores this change.
    ama->setCreatedAt(QDateTime(QDate(2026, 1, 2), QTime(23, 30), QTimeZone::utc()));
    customer("Kofi Boateng");
    sale(ama, "S-1", QDateTime(QDate(2026, 3, 4), QTime(0, 30), QTimeZone::utc()), 12.5);
    show();
    // Kofi is filtered out, so a single exported row shows that the export follows the list and
    // not the store.
    search("ama");
    FilePanels::Script panels;
    // Set before the click, because the panel is answered while the click is handled. A cancelled
    // export must end with no banner.
    panels.cancel();
    click(child<QPushButton>(view, "exportButton"));
    EXPECT_FALSE(view->bannerView()->banner().has_value());
    panels.choose(folder.file("Customers.csv"));
    click(child<QPushButton>(view, "exportButton"));
    // The cancelled export asked for a panel as well, so the last one is the one to look at.
    EXPECT_EQ(panels.savePanels().back().proposedName, "Customers.csv");
    EXPECT_EQ(bannerText(view->bannerView()), "Exported 1 customers to Customers.csv.");
    QFile file(folder.file("Customers.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The byte order mark would otherwise cling to the first line. Splitting on line breaks is
    // enough here because none of the exported values contains one.
    const QStringList lines = QString::fromUtf8(file.readAll()).remove(QChar(0xFEFF)).split(QRegularExpression("\r?\n"));
    EXPECT_EQ(lines[1], "Customers");
    EXPECT_EQ(lines[2], "As of " + ReceiptDocument::dateText(QDate::currentDate()));
    EXPECT_EQ(lines[5], "Name,Phone,Email,Address,Notes,Sales,Total Spent,Last Purchase,Status,Added");
    // Address and Notes were never set, which gives the two empty fields in a row. The amount is a
    // bare number with two decimals, without a currency.
    EXPECT_EQ(lines[6], "Ama Mensah,024 111,ama@example.com,,,1,12.50,2026-03-04,Active,2026-01-02");
    // Indexes 0 to 6 are the heading lines and one customer; the eighth entry is the empty text
    // after the last break. A second customer would make it 9.
    EXPECT_EQ(lines.size(), 8);   // and the closing line break
}

TEST_F(CustomersViewTest, RequestsAndTheNewCustomerSheet) {
    Customer* old = customer("Old Yaw", "", "", true);
    customer("Ama Mensah");
    show();
    // The search hides Old Yaw, and so does his archived state. The request below has to lift both
    // before his editor can open beside his row.
    search("ama");
    context().actions.showCustomer(old->id());
    vltest::processEvents();
    // The screen takes the request off the bus once it has acted on it, so the same id can be
    // asked for again.
    EXPECT_EQ(context().actions.showCustomerID(), std::nullopt);
    EXPECT_TRUE(view->showArchivedButton()->isChecked());
    EXPECT_EQ(view->searchField()->text(), "");
    ASSERT_NE(view->editor(), nullptr);
    EXPECT_EQ(view->editor()->customer(), old);
    // An id that no customer has leaves the pane on "Select a customer".
    context().actions.showCustomer(QUuid::createUuid());
    vltest::processEvents();
    EXPECT_EQ(view->editor(), nullptr);

    // The new customer sheet starts from the search text with its outer blanks removed.
    search("  Esi Boateng ");
    click(child<QPushButton>(view, "newButton"));
    auto* sheet = qobject_cast<CustomerFormSheet*>(topSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->draft().name, "Esi Boateng");
    sheet->cancel();
    vltest::processEvents();
    EXPECT_EQ(topSheet(), nullptr);
    // Old Yaw and Ama: a cancelled sheet stores nothing.
    EXPECT_EQ(store().count<Customer>(), 2);

    // Cancelling left the search text in place, so this sheet starts with the same name and
    // create() needs no typing.
    click(child<QPushButton>(view, "newButton"));
    sheet = qobject_cast<CustomerFormSheet*>(topSheet());
    sheet->create();
    vltest::processEvents();
    EXPECT_EQ(topSheet(), nullptr);
    // The search is cleared after the add, and the new customer is selected with the editor open.
    EXPECT_EQ(view->searchField()->text(), "");
    ASSERT_NE(view->editor(), nullptr);
    EXPECT_EQ(view->editor()->customer()->name(), "Esi Boateng");
    EXPECT_EQ(bannerText(view->bannerView()), "Added Esi Boateng.");
}

TEST_F(CustomersViewTest, EditorFiguresAndHistory) {
    Customer* none = customer("No Sales");
    Customer* fifteen = customer("Fifteen");
    Customer* sixteen = customer("Sixteen");
    const QDateTime base(QDate(2026, 1, 1), QTime(12, 0));
    // One day apart, so newest first is a strict order and the number in each name gives its day.
    for (int i = 0; i < 15; ++i) sale(fifteen, QString("F-%1").arg(i), base.addDays(i), 10);
    // Only the newest sale, S-15 on 16 January, has a return: 5 of its 10.
    for (int i = 0; i < 16; ++i) sale(sixteen, QString("S-%1").arg(i), base.addDays(i), 10, i == 15 ? 5 : 0);
    show();
    CustomerEditor* editor = open(none);
    EXPECT_EQ(child<QLabel>(editor, "salesFigure")->text(), "0");
    EXPECT_EQ(child<QLabel>(editor, "spentFigure")->text(), Currency::format(0));
    EXPECT_EQ(child<QLabel>(editor, "lastPurchaseFigure")->text(), "\u2014");
    EXPECT_NE(editor->findChild<QLabel*>("noSales"), nullptr);
    // Deleting is offered only to a customer without sales, so the button must be missing from the
    // next editor.
    EXPECT_NE(editor->findChild<QPushButton*>("deleteButton"), nullptr);

    editor = open(fifteen);
    EXPECT_EQ(editor->findChildren<QPushButton*>("saleRow").size(), 15);
    // findChild() returns null for a missing widget, which is the answer wanted here.
    EXPECT_EQ(editor->findChild<QLabel*>("earlierSales"), nullptr);
    EXPECT_EQ(editor->findChild<QPushButton*>("deleteButton"), nullptr);
    editor = open(sixteen);
    const auto rows = editor->findChildren<QPushButton*>("saleRow");
    // 16 sales less 15 rows leave the "1 earlier" of the next check. It stops the test on failure
    // because rows[0] and rows[1] are read below.
    ASSERT_EQ(rows.size(), 15);
    EXPECT_EQ(child<QLabel>(editor, "earlierSales")->text(),
              "\u2026and 1 earlier. Search Sales History for Sixteen to see them all.");
    EXPECT_EQ(child<QLabel>(editor, "lastPurchaseFigure")->text(), ReceiptDocument::dateText(base.addDays(15).date()));
    // Newest first, with its return tag; opening a row asks the bus for that sale.
    EXPECT_EQ(child<QLabel>(rows[0], "saleHeading")->text(),
              "S-15 \u00B7 " + ReceiptDocument::dateText(base.addDays(15).date()));
    EXPECT_EQ(child<QLabel>(rows[0], "returnTag")->text(), "Part Returned");
    EXPECT_EQ(rows[1]->findChild<QLabel*>("returnTag"), nullptr);
    EXPECT_EQ(child<ElidedLabel>(rows[0], "saleLines")->fullText(), "2 \u00D7 Milo 400g");
    click(rows[0]);
    EXPECT_EQ(context().actions.showSaleID(), sixteen->sortedSales().front()->id());

    // A clerk reads, opens sales, and has no buttons.
    signInAs("clerk", UserRole::clerk);
    editor = open(sixteen);
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(child<QGroupBox>(editor, "detailsSection")->isEnabled());
    // The buttons are absent, not merely disabled, while the details are shown disabled and the
    // sale rows remain.
    EXPECT_EQ(editor->findChild<QPushButton*>("saveButton"), nullptr);
    EXPECT_EQ(editor->findChild<QPushButton*>("archiveButton"), nullptr);
    EXPECT_EQ(editor->findChildren<QPushButton*>("saleRow").size(), 15);
}

TEST_F(CustomersViewTest, EditorOutcomes) {
    Customer* ama = customer("Ama Mensah", "0244 123 456");
    Customer* kofi = customer("Kofi Boateng");
    show();
    CustomerEditor* editor = open(kofi);
    // Written differently from Ama's 0244 123 456, yet both reduce to the key 244123456, so the
    // save is refused as a duplicate.
    type(child<QLineEdit>(editor, "phoneField"), "+233 244 123 456");
    click(child<QPushButton>(editor, "saveButton"));
    EXPECT_EQ(editor->errorMessage(), CustomerError::phoneInUse("Ama Mensah").message());
    EXPECT_EQ(view->editor(), editor);
    EXPECT_TRUE(sounds.played().contains(SoundEffects::soundName(SoundEffect::error)));

    type(child<QLineEdit>(editor, "phoneField"), "");
    // Stored as "Kofi B." without the blanks. The banner adds its own full stop, hence the two
    // dots.
    type(child<QLineEdit>(editor, "nameField"), "  Kofi B. ");
    click(child<QPushButton>(editor, "saveButton"));
    EXPECT_EQ(bannerText(view->bannerView()), "Saved Kofi B..");
    EXPECT_EQ(view->editor(), nullptr);

    click(child<QPushButton>(open(ama), "archiveButton"));
    EXPECT_EQ(bannerText(view->bannerView()), "Archived Ama Mensah. Their sales keep their name.");
    // Ama left the list when she was archived. The same button in her editor now restores her.
    click(view->showArchivedButton());
    click(child<QPushButton>(open(ama), "archiveButton"));
    EXPECT_EQ(bannerText(view->bannerView()), "Restored Ama Mensah.");

    Alerts::Script alerts;
    editor = open(kofi);
    click(child<QPushButton>(editor, "deleteButton"));   // Return: the default, Cancel
    EXPECT_TRUE(kofi->isLive());
    ASSERT_EQ(alerts.asked().size(), 1);
    EXPECT_EQ(alerts.asked()[0].request.message, "Delete Kofi B.?");
    EXPECT_EQ(alerts.asked()[0].request.informativeText, "They have no sales, so nothing else changes.");
    EXPECT_EQ(alerts.asked()[0].request.buttons[alerts.asked()[0].request.defaultButton], "Cancel");
    // Cancelling kept the editor open, so the same pointer can be clicked again. The answer has to
    // be set before that click.
    alerts.answer("Delete");
    click(child<QPushButton>(editor, "deleteButton"));
    // Read through the old pointer, so this relies on the store keeping a deleted object in
    // memory.
    EXPECT_FALSE(kofi->isLive());
    EXPECT_EQ(bannerText(view->bannerView()), "Deleted Kofi B..");
}

TEST_F(CustomersViewTest, ScreenshotWithTheEditorOpen) {
    Customer* ama = customer("Ama Mensah", "+233 24 412 3456", "ama@example.com");
    ama->setIsSample(true);
    customer("Kofi Boateng", "020 555 0101", "", true);
    customer("Esi Owusu-Ansah Wholesale Provisions", "");
    const QDateTime base(QDate(2026, 5, 1), QTime(9, 0));
    // 17 sales exceed the 15 rows, which brings the line about earlier sales into the picture.
    // Totals run from 25.50 to 433.50, and the newest sale carries a return.
    for (int i = 0; i < 17; ++i) sale(ama, QString("S-2026-%1").arg(100 + i), base.addDays(i), 25.5 * (i + 1), i == 16 ? 5 : 0);
    show();
    click(view->showArchivedButton());
    open(ama);
    vltest::shot(&window.window, "customers-editor.png");
}

} // namespace
