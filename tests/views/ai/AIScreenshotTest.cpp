// The trend sheet answered and failed, in a window of the smallest size the program allows. With
// VELMORA_SHOT_DIR set, the pictures are saved there for a look at their layout.
#include "views/ai/ExplainTrendSheet.h"

#include "AIScreensFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

using namespace vl;

namespace {

// The tests bring the sheet to its final phase, measure it with expectFits() and then take the
// picture, so a text that is cut off fails even when nobody looks at the image.
class AIScreenshotTest : public vltest::AIScreensFixture {
protected:
    // The window member is already built when the constructor body runs, although it is declared
    // further down.
    AIScreenshotTest() { window.window.resize(1100, 700); }

    // Every text shown fits its rectangle, and the sheet lies inside the window.
    void expectFits(ExplainTrendSheet* sheet) {
        // The sheet's corner is mapped to window coordinates, because its own position is relative
        // to its parent.
        const QRect inWindow(sheet->mapTo(&window.window, QPoint(0, 0)), sheet->size());
        EXPECT_TRUE(window.window.rect().contains(inWindow)) << inWindow.x() << "," << inWindow.y();
        for (QLabel* label : sheet->findChildren<QLabel*>()) {
            // Labels of other phases stay hidden and need not have a proper size.
            if (!label->isVisibleTo(sheet) || label->text().isEmpty()) continue;
            const QRect r = label->contentsRect();
            // A wrapped text can run out of height and a single line out of width, so they are
            // measured differently. The extra pixel allows for rounding.
            if (label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(r.width()), r.height() + 1) << label->text().toStdString();
            } else {
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), r.width() + 1)
                    << label->text().toStdString();
            }
        }
        for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
            if (!button->isVisibleTo(sheet)) continue;
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        }
        // The figures scroll under the header; nothing runs off to the side.
        auto* scroll = sheet->findChild<QScrollArea*>("sheetScroll");
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    }
    void shot(const char* name) {
        const QImage image = window.window.grab().toImage();
        ASSERT_FALSE(image.isNull());
        // The grab is in device pixels: at a ratio of 2 it is 2200 by 1400, which divides back to
        // 1100 by 700.
        EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(1100, 700));
        const QString folder = qEnvironmentVariable("VELMORA_SHOT_DIR");
        // Without the folder the picture is still taken and its size checked.
        if (!folder.isEmpty()) {
            EXPECT_TRUE(image.save(folder + "/" + name));
        }
    }

    vltest::SheetWindow window;
};

} // namespace

TEST_F(AIScreenshotTest, AnsweredSheet) {
    // The answer is set before the sheet exists, because the sheet asks as soon as it is made.
    fake.answer = QStringLiteral(
        R"({"summary":"Net sales fell by 15% against the week before, mostly because Cola sold one bottle instead of two. Bread is new this week, though one loaf came back.","points":["Cola: 150.00 against 200.00 before.","Bread is new: 20.00 after a 10.00 return.","Margin held at about 50%.","Monday was the only big day."]})");
    auto* sheet = window.present(new ExplainTrendSheet(*context, trend(QStringLiteral("Drinks"))));
    ASSERT_TRUE(vltest::waitUntil([&] { return sheet->phase() == ExplainTrendSheet::Phase::answered; }));
    vltest::processEvents();
    expectFits(sheet);
    shot("shot-explain-trend-answered.png");
}

TEST_F(AIScreenshotTest, FailedSheet) {
    fake.error = AIError(AIError::Kind::keyRefused);
    auto* sheet = window.present(new ExplainTrendSheet(*context, trend()));
    ASSERT_TRUE(vltest::waitUntil([&] { return sheet->phase() == ExplainTrendSheet::Phase::failed; }));
    vltest::processEvents();
    // An extra button is on show in this phase, so its width is among those measured.
    EXPECT_TRUE(sheet->settingsButton()->isVisible());
    expectFits(sheet);
    shot("shot-explain-trend-failed.png");
}
