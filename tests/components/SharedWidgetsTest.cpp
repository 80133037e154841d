// The banner, the inline error line, the badges, the rows and the empty-state view, driven as widgets.
#include "components/Badges.h"
#include "components/BannerView.h"
#include "components/ElidedLabel.h"
#include "components/EmptyStateView.h"
#include "components/ErrorLine.h"
#include "components/Rows.h"
#include "components/Style.h"

#include "SoundRecorder.h"

#include <QAccessible>
#include <QApplication>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <optional>

using namespace vl;

namespace {

// Puts small shared widgets through changes of state and reads back what they show, which sounds
// they play and what they tell a screen reader. The fixture serves the banner tests: its recorder
// collects the names of played sounds while the view sits in a shown window, since a banner plays
// when it is on screen. The other tests build their own widgets. Rows whose decimals are compared
// get a fixed locale, either directly or from their window, so the expected text does not depend
// on the machine.
class BannerViewTest : public ::testing::Test {
protected:
    BannerViewTest() {
        auto* layout = new QVBoxLayout(&window);
        view = new BannerView(&window);
        layout->addWidget(view);
        layout->addStretch(1);
        window.resize(480, 200);
        window.show();
    }

    // Declared first, so it is recording before the view exists and goes away only after the
    // window and the view in it.
    vltest::SoundRecorder sounds;
    QWidget window;
    BannerView* view;
};

TEST_F(BannerViewTest, AbsentBannerTakesNoSpaceAndPlaysNothing) {
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(sounds.played().isEmpty());
    view->setBanner(Banner::success("Saved “Tea”."));
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->findChild<QLabel*>("bannerText")->text(), "Saved “Tea”.");
    EXPECT_EQ(sounds.played(), QStringList{"Pop"});
}

TEST_F(BannerViewTest, SoundOfEachKindOfBanner) {
    struct Case {
        Banner banner;
        QString sound;
    };
    // A banner that names no sound takes that of its kind, Pop for success and Funk for failure. A
    // sound passed in wins over the kind: the failure with the notice effect plays Tink, not Funk.
    const std::vector<Case> cases = {
        {Banner::success("Saved."), "Pop"},
        {Banner::failure("Couldn't save."), "Funk"},
        {Banner::success("Received 5 units.", SoundEffect::received), "Purr"},
        {Banner::failure("Backup failed.", SoundEffect::notice), "Tink"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the comparison sees the sound of this banner alone.
        sounds.clear();
        view->setBanner(c.banner);
        EXPECT_EQ(sounds.played(), QStringList{c.sound}) << c.banner.text.toStdString();
    }
}

TEST_F(BannerViewTest, SameBannerPlaysOnceANewOnePlaysAgain) {
    const Banner first = Banner::success("One");
    view->setBanner(first);
    view->setBanner(Banner(first));  // an equal copy
    // A repaint must not play the sound again either, so one is asked for and the events are run
    // before counting.
    view->update();
    QCoreApplication::processEvents();
    EXPECT_EQ(sounds.played().size(), 1);

    // The same banner with another text keeps its id: still nothing.
    Banner edited = first;
    edited.text = "One, edited";
    view->setBanner(edited);
    EXPECT_EQ(sounds.played().size(), 1);

    // A newly made banner has an id of its own, so it plays although another is still showing. The
    // list then holds Pop from the first and Funk from this one.
    view->setBanner(Banner::failure("Two"));
    EXPECT_EQ(sounds.played(), (QStringList{"Pop", "Funk"}));
    EXPECT_EQ(view->findChild<QLabel*>("bannerText")->text(), "Two");
}

TEST_F(BannerViewTest, SoundsSwitchedOffStillShowTheBanner) {
    // Stored before the banner is set, because setting it on a visible view is the moment a sound
    // would play.
    QSettings().setValue(SoundEffects::kEnabledKey, false);
    view->setBanner(Banner::failure("Nope"));
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(sounds.out->events().empty());
}

TEST_F(BannerViewTest, CloseButtonClearsTheScreensBanner) {
    std::optional<Banner> screenState = Banner::success("Done");
    view->setBanner(screenState);
    // The handler copies the view's banner back into the screen's state. The view must therefore
    // have emptied its own banner before it emits the signal, or the screen would keep the old
    // one.
    QObject::connect(view, &BannerView::bannerChanged, [&] { screenState = view->banner(); });
    int closed = 0;
    QObject::connect(view, &BannerView::closed, [&] { ++closed; });
    QTest::mouseClick(view->findChild<QToolButton*>("bannerCloseButton"), Qt::LeftButton);
    EXPECT_FALSE(screenState.has_value());
    EXPECT_FALSE(view->banner().has_value());
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(closed, 1);
}

TEST_F(BannerViewTest, ABannerOffScreenPlaysWhenItComesOnScreen) {
    window.hide();
    view->setBanner(Banner::success("Later"));
    // The banner is already set but its window is hidden, so the sound is held back. Showing the
    // window below plays it once.
    EXPECT_TRUE(sounds.played().isEmpty());
    window.show();
    EXPECT_EQ(sounds.played(), QStringList{"Pop"});
}

TEST_F(BannerViewTest, LongTextIsCutAtTheThirdLine) {
    QStringList words;
    // The words run from word0 to word119, 849 characters with their spaces, far more than three
    // lines hold in a window 480 pixels wide.
    for (int i = 0; i < 120; ++i) words << QString("word%1").arg(i);
    view->setBanner(Banner::success(words.join(' ')));
    // The layout has to give the label its width before the lines are read, since the cut depends
    // on it.
    QCoreApplication::processEvents();
    auto* text = view->findChild<ClampedLabel*>("bannerText");
    ASSERT_TRUE(text);
    // Stops the test on a wrong count, so that last() below is not called on an empty list.
    ASSERT_EQ(text->shownLines().size(), 3);
    EXPECT_TRUE(text->shownLines().last().endsWith(QChar(0x2026)));
    // The cut affects only what is drawn; the label still holds the whole text.
    EXPECT_EQ(text->fullText(), words.join(' '));

    view->setBanner(Banner::success("Short"));
    EXPECT_EQ(text->shownLines(), QStringList{"Short"});
}

// The clamped and elided labels keep what they worked out for a width; each step below must leave a
// label showing what a label made afresh in its state shows.
TEST(CutLabelsTest, WhatIsShownFollowsTheWidthTheTextAndTheFont) {
    const QString longText = QStringLiteral("Adjustment \u2014 Damaged: -120 (270 \u2192 150), \u20B5540.00 at cost \u00B7 Ama");
    const QString otherText = QStringLiteral("Expected 23 Dec 2026 \u2014 4 days late \u00B7 Ordered by the manager on duty");
    QFont bigger = QApplication::font();
    bigger.setPointSizeF(bigger.pointSizeF() * 1.5);
    struct State {
        const char* step;
        QString text;
        QSize size;
        std::optional<QFont> font;
    };
    // Each step changes one thing from the step before: height, width, text, font, then width
    // again. A result wrongly kept from an earlier state can so be traced to the one change that
    // should have replaced it.
    const State steps[] = {
        {"at first", longText, {160, 40}, std::nullopt},
        {"taller, same width", longText, {160, 80}, std::nullopt},
        {"wider", longText, {300, 80}, std::nullopt},
        {"a new text at the same width", otherText, {300, 80}, std::nullopt},
        {"a bigger font at the same width", otherText, {300, 80}, bigger},
        {"narrower again", otherText, {120, 80}, bigger},
    };
    QWidget window;
    auto* clamped = new ClampedLabel(2, &window);
    auto* elided = new ElidedLabel(&window);
    window.show();
    for (const State& s : steps) {
        SCOPED_TRACE(s.step);
        // No font means the label keeps the one it has. The bigger font is set only after the
        // text, so the fifth step changes the font alone.
        if (s.font) {
            clamped->setFont(*s.font);
            elided->setFont(*s.font);
        }
        clamped->setFullText(s.text);
        elided->setFullText(s.text);
        clamped->resize(s.size);
        elided->resize(s.size);
        QWidget fresh;
        auto* freshClamped = new ClampedLabel(2, &fresh);
        auto* freshElided = new ElidedLabel(&fresh);
        // The fresh labels get their font and size before their text, while the lasting ones get
        // the text before the size. What is shown must not depend on that order.
        freshClamped->setFont(clamped->font());
        freshElided->setFont(elided->font());
        freshClamped->resize(s.size);
        freshElided->resize(s.size);
        freshClamped->setFullText(s.text);
        freshElided->setFullText(s.text);
        EXPECT_EQ(clamped->shownLines(), freshClamped->shownLines());
        EXPECT_EQ(clamped->text(), freshClamped->text());
        // Heights are also asked for widths the label does not have, so an answer kept for one
        // width cannot pass for another.
        for (int width : {120, 160, 300}) EXPECT_EQ(clamped->heightForWidth(width), freshClamped->heightForWidth(width)) << width;
        EXPECT_EQ(elided->text(), freshElided->text());
        EXPECT_EQ(elided->toolTip(), freshElided->toolTip());
    }
    // The steps did cut: two lines ending in "…" and an elided one-line label at the narrow width.
    EXPECT_EQ(clamped->shownLines().size(), 2);
    EXPECT_TRUE(clamped->shownLines().last().endsWith(QChar(0x2026)));
    EXPECT_TRUE(elided->isElided());
}

TEST(ErrorLineTest, PlaysWhenItAppearsAndWhenItsTextChanges) {
    vltest::SoundRecorder sounds;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* line = new ErrorLine(QString(), &window);
    layout->addWidget(line);
    window.show();

    EXPECT_FALSE(line->isVisible());
    line->setError("Wrong password.");
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(sounds.played(), QStringList{"Funk"});
    // The same text again is no news and stays silent, even after a repaint.
    line->setError("Wrong password.");
    line->update();
    QCoreApplication::processEvents();
    EXPECT_EQ(sounds.played().size(), 1);
    line->setError("That account is switched off.");
    EXPECT_EQ(sounds.played().size(), 2);
    // Clearing also forgets the text. The same message set again below counts as a new appearance,
    // which takes the count from two to three.
    line->clearError();
    EXPECT_FALSE(line->isVisible());
    line->setError("That account is switched off.");
    EXPECT_EQ(sounds.played().size(), 3);
    EXPECT_EQ(line->textLabel()->textFormat(), Qt::PlainText);
}

TEST(BadgeTest, TextsAndColours) {
    struct Case {
        StockStatus status;
        QString text;
        Style::Color color;
    };
    for (const Case& c : std::vector<Case>{{StockStatus::ok, "In Stock", Style::Color::green},
                                           {StockStatus::low, "Low Stock", Style::Color::orange},
                                           {StockStatus::out, "Out of Stock", Style::Color::red}}) {
        StockBadge badge(c.status);
        EXPECT_EQ(badge.text(), c.text);
        EXPECT_EQ(badge.textColor(), Style::color(c.color));
        // The fill is the text colour at 15 percent opacity, so both come from one status colour.
        EXPECT_EQ(badge.fillColor(), Style::withAlpha(Style::color(c.color), 0.15));
    }
    StockBadge badge(StockStatus::ok);
    // A badge in use follows a new status without being made again.
    badge.setStatus(StockStatus::out);
    EXPECT_EQ(badge.text(), "Out of Stock");

    EXPECT_EQ(ArchivedBadge().text(), "Archived");
    EXPECT_EQ(SampleBadge().text(), "Sample");
    EXPECT_EQ(SampleBadge().textColor(), Style::color(Style::Color::purple));
    // A tag's text can look like markup. It has to appear letter by letter, so the tags stay in
    // the text and the format is plain.
    TagBadge tag("<b>VIP</b>", Qt::blue);
    EXPECT_EQ(tag.text(), "<b>VIP</b>");
    EXPECT_EQ(tag.textFormat(), Qt::PlainText);
    EXPECT_EQ(tag.fillColor(), Style::withAlpha(Qt::blue, 0.14));
}

TEST(RowsTest, NumberRowShowsUpToThreeDecimals) {
    NumberRow row("Reorder point", 3.14159, {}, 80);
    // The locale is set after the row is made, so the field must write its value anew for the
    // first comparison to hold.
    row.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // Rounded to the third decimal, 3.14159 gives 3.142. Zeros at the end are dropped, so 7 and
    // 2.5 below stay short.
    EXPECT_EQ(row.field()->text(), "3.142");
    row.setValue(7);
    EXPECT_EQ(row.field()->text(), "7");
    row.setValue(2.5);
    EXPECT_EQ(row.field()->text(), "2.5");
    // This rounds to zero at three decimals, and the field must show it without a minus sign.
    row.setValue(-0.0001);
    EXPECT_EQ(row.field()->text(), "0");
    EXPECT_EQ(row.field()->width(), 80);
    EXPECT_TRUE(row.toolTip().isEmpty());
    EXPECT_EQ(row.field()->accessibleName(), "Reorder point");

    NumberRow helped("Target", 0, "Stock to order up to", 120);
    EXPECT_EQ(helped.toolTip(), "Stock to order up to");
    EXPECT_EQ(helped.field()->width(), 120);
}

TEST(RowsTest, MoneyRowShowsTwoDecimalsBesideTheCediSign) {
    MoneyRow row("Retail price", 12.5);
    row.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(row.field()->text(), "12.50");
    row.setValue(5);
    EXPECT_EQ(row.field()->text(), "5.00");
    // The third decimal is rounded away and thousands are grouped. Unlike a number row, a money
    // row keeps two decimals even for a whole amount, so 5 reads 5.00.
    row.setValue(1234567.891);
    EXPECT_EQ(row.field()->text(), "1,234,567.89");
    // U+20B5 is the cedi sign. It has a widget of its own and stays out of the field, so the text
    // being edited is only the number.
    EXPECT_EQ(row.currencyWidget()->text(), QString(QChar(0x20B5)));
    EXPECT_EQ(row.field()->width(), 110);
    EXPECT_FALSE(row.field()->text().contains(QChar(0x20B5)));
}

TEST(RowsTest, TypedTextIsReadWithTheLocaleWhenTheFieldCommits) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* row = new MoneyRow("Cost", 0, &window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(row);
    layout->addWidget(other);
    // The row has no locale of its own and takes the window's. In German the point groups
    // thousands and the comma marks decimals, so "1.234,5" is read as 1234.5 and shown as
    // "1.234,50".
    window.setLocale(QLocale(QLocale::German, QLocale::Germany));
    window.show();
    QApplication::setActiveWindow(&window);

    std::vector<double> values;
    QObject::connect(row, &MoneyRow::valueChanged, [&](double v) { values.push_back(v); });
    row->field()->setFocus();
    row->field()->selectAll();
    QTest::keyClicks(row->field(), "1.234,5");
    QTest::keyClick(row->field(), Qt::Key_Return);
    // Exactly one value has arrived, the one from Return. The keys typed before it reported
    // nothing, so no half-typed number gets out.
    EXPECT_EQ(values, std::vector<double>{1234.5});
    EXPECT_EQ(row->field()->text(), "1.234,50");

    // Text that is no number is not taken: the field shows the value again.
    row->field()->selectAll();
    QTest::keyClicks(row->field(), "abc");
    QTest::keyClick(row->field(), Qt::Key_Return);
    EXPECT_EQ(row->value(), 1234.5);
    EXPECT_EQ(row->field()->text(), "1.234,50");
    row->field()->selectAll();
    // Conversion to a double can accept "inf" as infinity, so it is tried besides plain letters;
    // it too must leave the value as it was.
    QTest::keyClicks(row->field(), "inf");
    QTest::keyClick(row->field(), Qt::Key_Return);
    EXPECT_EQ(row->value(), 1234.5);

    // A change of locale while the program runs is followed at once.
    window.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(row->field()->text(), "1,234.50");
    // Still the one value from the first commit: neither the refused texts nor the change of
    // locale reported a change.
    EXPECT_EQ(values.size(), 1u);
}

TEST(RowsTest, ValueRowShowsPlainText) {
    // Markup in a value is shown as typed. Read as rich text, the tags would vanish and the name
    // would turn italic.
    ValueRow row("Supplier", "<i>Acme</i>");
    EXPECT_EQ(row.value(), "<i>Acme</i>");
    EXPECT_EQ(row.valueWidget()->textFormat(), Qt::PlainText);
    row.setValue("Kofi & Sons");
    EXPECT_EQ(row.valueWidget()->text(), "Kofi & Sons");
}

TEST(EmptyStateViewTest, ShowsTitleAndMessage) {
    EmptyStateView view("shippingbox", "No Products", "Add a product to get started.");
    EXPECT_EQ(view.title(), "No Products");
    EXPECT_EQ(view.message(), "Add a product to get started.");
    // The same view takes new content in place, so a screen can change its message without
    // building another view.
    view.setContent("cart", "No Sales", "Nothing sold in these dates.");
    EXPECT_EQ(view.title(), "No Sales");
}

TEST(EmptyStateViewTest, DrawsTheSymbolAndReadsAsTitleAndMessageWithoutTheSymbolsName) {
    for (const char* symbol : {"shippingbox", "arrow.left.arrow.right", "folder", "mappin.and.ellipse", "calendar",
                               "line.3.horizontal.decrease.circle"}) {
        SCOPED_TRACE(symbol);
        EmptyStateView view(symbol, "No stock movements yet", "Deliveries and adjustments appear here.");
        auto* icon = view.findChild<QLabel*>("emptyStateIcon");
        ASSERT_NE(icon, nullptr);
        // The symbol has to arrive as a picture. A label that held its name as text would show it,
        // and a screen reader would speak it.
        EXPECT_FALSE(icon->pixmap().isNull());
        EXPECT_TRUE(icon->text().isEmpty());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&view)->text(QAccessible::Name), "No stock movements yet");
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&view)->text(QAccessible::Description),
                  "Deliveries and adjustments appear here.");
        // Each child widget is asked as well, since a screen reader can reach the icon and the
        // labels apart from the view itself.
        for (QWidget* w : view.findChildren<QWidget*>()) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            EXPECT_FALSE(a->text(QAccessible::Name).contains(QLatin1String(symbol)));
        }
    }
}

TEST(EmptyStateViewTest, TheMessageWrapsInFullCentredAndLetsTheViewNarrow) {
    EmptyStateView view("arrow.left.arrow.right", "No stock movements yet",
                        "Opening stock, deliveries and adjustments appear here, each with its reason, time and user.");
    EXPECT_LT(view.minimumSizeHint().width(), 300);   // it never holds the pane beside it wide
    // One width lies below the message's limit of 360 and one far above it. At 860 the message
    // must stay within the limit and still sit in the middle.
    for (int width : {320, 860}) {
        SCOPED_TRACE(width);
        view.resize(width, 500);
        view.show();
        QApplication::processEvents();
        auto* message = view.findChild<QLabel*>("emptyStateMessage");
        EXPECT_LE(message->width(), 360);
        // The label must be at least as tall as its wrapped text needs at this width, or the last
        // lines would be cut off.
        EXPECT_GE(message->height(), message->heightForWidth(message->width()));
        // The two pixels of tolerance allow for rounding when the space left over is halved.
        EXPECT_NEAR(message->geometry().center().x(), view.rect().center().x(), 2);
    }
}

TEST(RowsTest, EachRowIsNamedByItsTitleAndDescribedByItsValue) {
    // The accessible interfaces belong to Qt's own cache, so these helpers read from them and do
    // not delete them.
    auto name = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
    auto description = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Description); };

    ValueRow value("Retail Price with Tax", QStringLiteral("\u20B572.00"));
    EXPECT_EQ(name(&value), "Retail Price with Tax");
    EXPECT_EQ(description(&value), QStringLiteral("\u20B572.00"));
    // The value's label is named by the value itself, so both this name and the row's description
    // have to follow setValue().
    EXPECT_EQ(name(value.valueWidget()), QStringLiteral("\u20B572.00"));
    value.setValue(QStringLiteral("\u20B535.71 (59.52%)"));
    EXPECT_EQ(description(&value), QStringLiteral("\u20B535.71 (59.52%)"));
    EXPECT_EQ(name(value.valueWidget()), QStringLiteral("\u20B535.71 (59.52%)"));

    MoneyRow money("Cost Price", 24.29);
    money.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(name(&money), "Cost Price");
    // The row's description carries the cedi sign, while the field's own accessible value is the
    // bare "24.29", just as on screen.
    EXPECT_EQ(description(&money), QStringLiteral("\u20B524.29"));
    EXPECT_EQ(name(money.field()), "Cost Price");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(money.field())->text(QAccessible::Value), "24.29");
    money.setValue(5);
    EXPECT_EQ(description(&money), QStringLiteral("\u20B55.00"));

    NumberRow number("Pack Size", 12);
    EXPECT_EQ(name(&number), "Pack Size");
    EXPECT_EQ(description(&number), "12");
}

} // namespace
