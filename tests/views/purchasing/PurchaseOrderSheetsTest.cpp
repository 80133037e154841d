// The receive-delivery sheet and the supplier-message sheet, opened from the order pane.
#include "views/purchasing/PurchasingFixture.h"

#include "components/BannerView.h"
#include "components/ErrorLine.h"
#include "platform/Workspace.h"
#include "support/Screenshot.h"
#include "views/purchasing/PurchaseOrderDetailView.h"
#include "views/purchasing/PurchaseOrderMessageSheet.h"
#include "views/purchasing/ReceivePurchaseOrderSheet.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrlQuery>

using namespace vl;
using vltest::child;
using vltest::click;

namespace {

// Reaches both sheets the way a user does, through the buttons of the order pane in the purchase
// order list. Milk starts with 5 in stock at a cost of 10 and Rice with none at 20; the averages
// and stock figures expected below are worked out from these.
class PurchaseOrderSheetsTest : public vltest::PurchasingFixture {
protected:
    void SetUp() override {
        PurchasingFixture::SetUp();
        acme = addSupplier("Acme Foods", 7, "orders@acme.test");
        milk = addItem("Milk", "MLK-1", 5, 10);
        rice = addItem("Rice", "RC-1", 0, 20);
    }
    // The list is shown anew on each call, so this also works after a sheet has closed and the
    // order's state has moved on.
    PurchaseOrderDetailView* open(PurchaseOrder* order) {
        showList();
        list->select(order->id());
        vltest::processEvents();
        return list->detail();
    }
    // Returns null when no receive sheet came up, for instance when the click was refused.
    ReceivePurchaseOrderSheet* receiveSheet(PurchaseOrder* order) {
        click(child<QPushButton>(open(order), "receiveDeliveryButton"));
        return topSheet<ReceivePurchaseOrderSheet>();
    }
    Supplier* acme = nullptr;
    ProductVariant* milk = nullptr;
    ProductVariant* rice = nullptr;
};

// A sheet line starts with what is still to come and with the order line's own cost. Oil is
// complete at 10 of 10 and left out; Milk starts at 10 - 4 = 6 and at 12.50 from the order, not at
// the item's cost of 10; Rice starts at 5.
TEST_F(PurchaseOrderSheetsTest, TheReceiveSheetListsWhatIsStillToComeWithItsStartingValues) {
    ProductVariant* oil = addItem("Oil", "OIL", 0, 3);
    PurchaseOrder* o = addOrder("PO-0001", PurchaseOrderStatus::partiallyReceived, acme,
                                {{oil, 10, 10, 3}, {milk, 10, 4, 12.5}, {rice, 5, 0, 20}});
    ReceivePurchaseOrderSheet* sheet = receiveSheet(o);
    ASSERT_NE(sheet, nullptr);
    const auto lines = sheet->lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->variant(), milk);
    EXPECT_EQ(sheet->arrivedField(lines[0])->text(), "6");
    EXPECT_EQ(sheet->costField(lines[0])->text(), "12.50");
    EXPECT_EQ(sheet->arrivedField(lines[1])->text(), "5");
    EXPECT_EQ(child<QLabel>(sheet, "receiveTitle")->text(), "Receive Delivery \u2014 PO-0001");
}

TEST_F(PurchaseOrderSheetsTest, PreviewsAverageTheCostAndTreatANegativeStockAsNone) {
    PurchaseOrder* o = addOrder("PO-0001", PurchaseOrderStatus::ordered, acme, {{milk, 10, 0, 11}});
    ReceivePurchaseOrderSheet* sheet = receiveSheet(o);
    PurchaseOrderLine* line = sheet->lines()[0];
    QLineEdit* arrived = sheet->arrivedField(line);
    QLineEdit* cost = sheet->costField(line);
    QLabel* more = sheet->findChild<QLabel*>("moreThanOrdered");
    // The new cost is the average weighted by quantity. In the first case (5 × 10 + 10 × 11) / 15
    // = 10.67. With -4 in stock the old units count as none, so the cost becomes the delivery's 12
    // while the stock still goes from -4 to 2. With 1200 arriving, (50 + 13200) / 1205 rounds to
    // 11.00, and 1200 is above the 10 ordered, so the notice shows.
    const struct {
        double onHand;
        const char* arrived;
        const char* cost;
        QString preview;
        bool moreThanOrdered;
    } cases[] = {
        {5, "10", "11.00", "Stock 5 \u2192 15 \u00B7 cost \u20B510.00 \u2192 \u20B510.67", false},
        {-4, "6", "12", "Stock -4 \u2192 2 \u00B7 cost \u20B510.00 \u2192 \u20B512.00", false},
        {5, " 1,200 ", "11", "Stock 5 \u2192 1205 \u00B7 cost \u20B510.00 \u2192 \u20B511.00", true},
        {5, "10", "dear", "Stock 5 \u2192 15 \u00B7 cost \u20B510.00 \u2192 \u20B510.67", false},   // the stored cost
        {5, "0", "11", "Stock stays 5", false},
        {5, "-3", "11", "Stock stays 5", false},
        {5, "abc", "11", "Stock stays 5", false},
        {5, "inf", "11", "Stock stays 5", false},
        {5, "", "11", "Stock stays 5", false},
    };
    for (const auto& c : cases) {
        // The stock is written to the item directly and saved, so each case starts from its own
        // figure although the same sheet stays open.
        milk->setQuantityOnHand(c.onHand);
        store().save();
        arrived->setText(QString::fromLatin1(c.arrived));
        cost->setText(QString::fromLatin1(c.cost));
        // An unreadable cost falls back to the order line's 11 in the preview. A quantity that
        // isn't a finite number above zero counts as nothing arriving, so the stock stays and no
        // cost is mentioned.
        EXPECT_EQ(sheet->preview(line), c.preview) << c.arrived << " " << c.cost;
        EXPECT_EQ(more->isVisibleTo(sheet), c.moreThanOrdered) << c.arrived;
    }
    arrived->setText("2.5");
    cost->setText("0.25");
    // 2.5 × 0.25 = 0.625, shown as 0.63.
    EXPECT_EQ(child<QLabel>(sheet, "deliveryValue")->text(), "This delivery: \u20B50.63");
    cost->setText("x");
    // The total treats an unreadable cost differently from the preview: it doesn't fall back to
    // the stored cost, and the line adds 0.
    EXPECT_EQ(sheet->deliveryValue(), 0);
}

// Each click moves one obstacle further, so the steps depend on their order: a bad quantity, then
// a bad cost on the same line, then figures that are all readable but add up to nothing.
TEST_F(PurchaseOrderSheetsTest, ReceiveStopsOnTheFirstUnreadableFigureAndOnNothingArrived) {
    PurchaseOrder* o = addOrder("PO-0001", PurchaseOrderStatus::ordered, acme, {{milk, 10, 0, 11}, {rice, 5, 0, 20}});
    ReceivePurchaseOrderSheet* sheet = receiveSheet(o);
    const auto lines = sheet->lines();
    sheet->arrivedField(lines[0])->setText("12x");
    sheet->costField(lines[0])->setText("oops");
    click(child<QPushButton>(sheet, "receiveButton"));
    // The message quotes the text as typed and names the item, since a sheet can have several
    // lines.
    EXPECT_EQ(sheet->errorText(), "\"12x\" isn't a number (Milk).") << "the quantity is checked before the cost";
    sheet->arrivedField(lines[0])->setText("1");
    click(child<QPushButton>(sheet, "receiveButton"));
    EXPECT_EQ(sheet->errorText(), "Enter the unit cost for Milk.");
    sheet->costField(lines[0])->setText("11");
    // This sets the arrived quantities to 0 so that only the exceptions need typing. Receiving
    // right after it is refused, because a delivery of nothing is not recorded.
    click(child<QPushButton>(sheet, "nothingArrivedButton"));
    EXPECT_EQ(sheet->arrivedField(lines[1])->text(), "0");
    click(child<QPushButton>(sheet, "receiveButton"));
    EXPECT_EQ(sheet->errorText(), PurchaseOrderError::nothingArrived().message());
    EXPECT_EQ(o->status(), PurchaseOrderStatus::ordered);
    EXPECT_EQ(milk->quantityOnHand(), 5);
    // Escape closes the sheet from inside a field. The list shows no banner, since nothing was
    // received.
    QTest::keyClick(sheet->arrivedField(lines[0]), Qt::Key_Escape);
    EXPECT_EQ(topSheet<ReceivePurchaseOrderSheet>(), nullptr);
    EXPECT_FALSE(list->banner()->banner().has_value());
}

// The sheet opens for a user who may receive; the right is then lost before the button is pressed,
// so the check has to be made at the click.
TEST_F(PurchaseOrderSheetsTest, ReceivingChecksTheRightWhenItRuns) {
    PurchaseOrder* o = addOrder("PO-0001", PurchaseOrderStatus::ordered, acme, {{milk, 10, 0, 11}});
    ReceivePurchaseOrderSheet* sheet = receiveSheet(o);
    // Signed out while the sheet is up, before any screen hears of it.
    const QSignalBlocker quiet(&shell.app->session());
    shell.app->session().signOut();
    click(child<QPushButton>(sheet, "receiveButton"));
    EXPECT_EQ(sheet->errorText(), PurchaseOrderError::notAllowedToReceive().message());
    EXPECT_EQ(milk->quantityOnHand(), 5);
    EXPECT_EQ(o->status(), PurchaseOrderStatus::ordered);
}

TEST_F(PurchaseOrderSheetsTest, ADeliveryEndsWithItsSentenceInTheListsBannerWithTheReceivedSound) {
    PurchaseOrder* o = addOrder("PO-0001", PurchaseOrderStatus::ordered, acme, {{milk, 10, 0, 11}, {rice, 5, 0, 20}});
    // The recorder has to exist before the delivery is received, or it would miss the sound played
    // with the banner.
    vltest::SoundRecorder sounds;
    ReceivePurchaseOrderSheet* sheet = receiveSheet(o);
    sheet->arrivedField(sheet->lines()[1])->setText("2");
    // Return in an arrived field does the same as the Receive button. Milk keeps its starting 10
    // and Rice is cut from 5 to 2, so stock becomes 5 + 10 = 15 and 0 + 2 = 2, and the order is
    // only partly received.
    QTest::keyClick(sheet->arrivedField(sheet->lines()[0]), Qt::Key_Return);
    vltest::processEvents();
    EXPECT_EQ(topSheet<ReceivePurchaseOrderSheet>(), nullptr);
    EXPECT_EQ(milk->quantityOnHand(), 15);
    EXPECT_EQ(rice->quantityOnHand(), 2);
    ASSERT_TRUE(list->banner()->banner().has_value());
    EXPECT_EQ(list->banner()->banner()->text, "Received the delivery on PO-0001. The order is now Partially Received.");
    EXPECT_EQ(list->banner()->banner()->sound, SoundEffect::received);
    EXPECT_TRUE(sounds.played().contains(SoundEffects::soundName(SoundEffect::received))) << sounds.played().join(",").toStdString();
    // One visit recorded two deliveries, one for each line that received something.
    EXPECT_EQ(list->detail()->deliveries().size(), 2u);

    // Only Rice is left, with 5 - 2 = 3 to come. Accepting that starting value completes the last
    // open line, and with it the order.
    sheet = receiveSheet(o);
    ASSERT_EQ(sheet->lines().size(), 1u);
    click(child<QPushButton>(sheet, "receiveButton"));
    EXPECT_EQ(list->banner()->banner()->text, "Received the delivery on PO-0001. The order is now Received.");
}

// Opens the mail program through a handler that records the URL instead.
class MailCatcher : public QObject {
    Q_OBJECT
public:
    // Qt finds the handler's method by its name at run time, so open() must stay a slot with that
    // name and a single URL argument. The class also needs its meta-object, which the .moc include
    // at the end of the file brings in.
    MailCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("mailto"), this, "open"); }
    // The handler is registered for the whole process, so it must be removed before this object
    // goes; later tests would otherwise still have their mail links sent here.
    ~MailCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("mailto")); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

// Follows one message through both ways out of the sheet, the clipboard and the mail link, and
// requires each to carry exactly the text on show.
TEST_F(PurchaseOrderSheetsTest, TheMessageSheetCopiesAndOpensAMailThatDecodesToTheExactText) {
    PurchaseOrder* o = addOrder("PO-0001", PurchaseOrderStatus::draft, acme, {{milk, 2, 0, 11}});
    click(child<QPushButton>(open(o), "messageButton"));
    auto* sheet = topSheet<PurchaseOrderMessageSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(child<QLabel>(sheet, "messageTitle")->text(), "Message for Acme Foods");
    // The sheet must show the service's own wording for this order and the store's settings, not a
    // text it puts together itself.
    EXPECT_EQ(sheet->text(), purchasing().messageText(*o, store().first<AppSettings>()));
    QLabel* copied = child<QLabel>(sheet, "copiedLabel");
    EXPECT_FALSE(copied->isVisibleTo(sheet));
    // Return on the sheet copies the message; the "copied" label appears only after that.
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), sheet->text());
    EXPECT_TRUE(copied->isVisibleTo(sheet));

    MailCatcher mail;
    click(sheet->openMailButton());
    ASSERT_EQ(mail.opened.size(), 1);
    const QUrl url = mail.opened[0];
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(url.path(), "orders@acme.test");
    // The values are read fully decoded, so line breaks and special characters in the message must
    // survive the encoding and come back unchanged.
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Purchase order PO-0001");
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), sheet->text());

    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(topSheet<PurchaseOrderMessageSheet>(), nullptr);
    // Closing and reopening makes the sheet from the start, which is how the label's state is
    // shown not to outlive it.
    click(child<QPushButton>(list->detail(), "messageButton"));
    EXPECT_FALSE(child<QLabel>(topSheet<PurchaseOrderMessageSheet>(), "copiedLabel")->isVisibleTo(topSheet<PurchaseOrderMessageSheet>()))
        << "a new sheet starts uncopied";
}

// A desktop with no mail program refuses the link: the sheet says so, and how to send the message instead;
// the next Open Mail that works takes the sentence away.
TEST_F(PurchaseOrderSheetsTest, OpenMailWithoutAMailProgramSaysSoAndPointsToCopy) {
    PurchaseOrder* o = addOrder("PO-0001", PurchaseOrderStatus::draft, acme, {{milk, 2, 0, 11}});
    click(child<QPushButton>(open(o), "messageButton"));
    auto* sheet = topSheet<PurchaseOrderMessageSheet>();
    ASSERT_NE(sheet, nullptr);
    auto* error = child<ErrorLine>(sheet, "mailError");
    EXPECT_FALSE(error->isVisibleTo(sheet));

    // The script stands in for the desktop: it records what was asked for and, after refuseAll(),
    // turns each request down as a machine without a mail program would.
    Workspace::Script desktop;
    desktop.refuseAll();
    click(sheet->openMailButton());
    ASSERT_EQ(desktop.requests().size(), 1);
    EXPECT_EQ(desktop.requests()[0].action, Workspace::Action::openMail);
    // The request holds the complete link, with the subject as its first query item.
    EXPECT_TRUE(desktop.requests()[0].path.startsWith("mailto:orders@acme.test?subject="));
    EXPECT_TRUE(error->isVisibleTo(sheet));
    EXPECT_EQ(error->error(), "No mail program could be opened. Use Copy to Clipboard to put the message on the "
                              "clipboard, then paste it into your email.");
    // The layout is checked while the error is showing, because its long sentence is what could
    // overlap other parts or be cut off.
    QStringList faults = vltest::layoutFaults(sheet);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();

    // The script accepts requests again from here, so the same button now succeeds and must take
    // the old sentence away.
    desktop.refuseAll(false);
    click(sheet->openMailButton());
    EXPECT_FALSE(error->isVisibleTo(sheet));
}

// Holds the mail link to exactly two fields, whatever characters the address and the message
// contain.
TEST_F(PurchaseOrderSheetsTest, ReservedCharactersNeverAddHeadersOrAttachments) {
    // Each special character here has a meaning in a link if left unencoded: "&" starts another
    // field, "#" a fragment, "?" a query. The line breaks and the "×" have to be encoded as well.
    const QString body = QStringLiteral("Dear Ama,\n2 × Milk & Sugar\n#5?cc=boss@x.test&attach=/etc/passwd");
    const struct {
        const char* address;
    } cases[] = {{"orders@acme.test"}, {"evil@x.test?attach=/etc/passwd"}, {"a&b@x.test#frag"}};
    for (const auto& c : cases) {
        const QString address = QString::fromUtf8(c.address);
        const QUrl url = PurchaseOrderMessageSheet::mailURL(address, QStringLiteral("Purchase order PO-0001"), body);
        ASSERT_TRUE(url.isValid()) << c.address;
        // The path is compared in decoded form, so a "?" or "#" in the address must have been
        // encoded as part of it and not have ended it early.
        EXPECT_EQ(url.path(), address) << "the whole address stays the address";
        const QUrlQuery query(url);
        QStringList keys;
        for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) keys << key;
        // An "&" from the body left as it is would split off further keys, such as "attach" after
        // subject and body. The comparison also fixes the order of the two.
        EXPECT_EQ(keys, (QStringList{"subject", "body"})) << c.address;
        EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), body);
        EXPECT_FALSE(url.hasFragment()) << c.address;
    }
}

// The mail button depends on the supplier record still existing and having an address that isn't
// empty; the title needs only a name.
TEST_F(PurchaseOrderSheetsTest, OpenMailOnlyForASupplierRecordWithAnAddress) {
    Supplier* blank = addSupplier("Blank Ltd", 7, {});
    Supplier* spaces = addSupplier("Spaces Ltd", 7, "  ");
    Supplier* gone = addSupplier("Gone Ltd", 7, "gone@x.test");
    PurchaseOrder* a = addOrder("PO-0001", PurchaseOrderStatus::draft, blank);
    PurchaseOrder* b = addOrder("PO-0002", PurchaseOrderStatus::draft, spaces);
    PurchaseOrder* c = addOrder("PO-0003", PurchaseOrderStatus::draft, gone);
    PurchaseOrder* d = addOrder("PO-0004", PurchaseOrderStatus::draft, nullptr);
    // The supplier is removed after its order was made. The order still knows the name for the
    // title, but there is no record left to take an address from.
    store().remove(gone);
    store().save();
    // An address of two spaces isn't empty, so the button is offered for it. An order that never
    // had a supplier is titled "the supplier".
    const struct {
        PurchaseOrder* order;
        bool mail;
        const char* title;
    } cases[] = {{a, false, "Message for Blank Ltd"}, {b, true, "Message for Spaces Ltd"},
                 {c, false, "Message for Gone Ltd"}, {d, false, "Message for the supplier"}};
    for (const auto& k : cases) {
        // The sheet is built directly, without the list, since only its contents matter here. When
        // mail isn't possible the button is not created at all, so openMailButton() is null and
        // not merely hidden.
        PurchaseOrderMessageSheet sheet(k.order, QStringLiteral("text"));
        EXPECT_EQ(sheet.openMailButton() != nullptr, k.mail) << k.title;
        EXPECT_EQ(sheet.findChild<QLabel*>("messageTitle")->text(), QString::fromLatin1(k.title));
    }
}

} // namespace

#include "PurchaseOrderSheetsTest.moc"
