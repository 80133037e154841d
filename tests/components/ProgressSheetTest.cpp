// The progress sheet of work that runs beside the window: a moving bar until a fraction is told, and a
// sheet that fits the starting window.
#include "components/ProgressSheet.h"

#include "SheetWindow.h"
#include "support/Screenshot.h"

#include <QProgressBar>
#include <cmath>
#include <gtest/gtest.h>

using namespace vl;
using vltest::SheetWindow;

namespace {

TEST(ProgressSheetTest, TheBarMovesUntilAFractionIsToldAndAgainForEachNewStep) {
    SheetWindow ui;
    auto* sheet = ui.present(new ProgressSheet("Backing Up…", "Copying the store…"));
    EXPECT_EQ(sheet->title(), "Backing Up…");
    EXPECT_EQ(sheet->step(), "Copying the store…");
    EXPECT_EQ(sheet->accessibleName(), "Backing Up…");
    EXPECT_FALSE(sheet->showsFraction());
    EXPECT_TRUE(sheet->hasFocus());

    const struct {
        double told;
        int shown;
    } fractions[] = {{0.0, 0}, {0.25, 250}, {1.0, 1000}, {1.7, 1000}, {-0.2, 0}};
    for (const auto& f : fractions) {
        sheet->setFraction(f.told);
        EXPECT_TRUE(sheet->showsFraction()) << f.told;
        EXPECT_EQ(sheet->bar()->value(), f.shown) << f.told;
    }
    sheet->setFraction(std::nan(""));  // ignored
    EXPECT_EQ(sheet->bar()->value(), 0);

    sheet->setStep("Copying the store…");  // the same step goes on as it was
    EXPECT_TRUE(sheet->showsFraction());
    sheet->setStep("Compressing the copy…");
    EXPECT_FALSE(sheet->showsFraction());
    EXPECT_EQ(sheet->step(), "Compressing the copy…");
    EXPECT_EQ(sheet->bar()->accessibleDescription(), "Compressing the copy…");
}

TEST(ProgressSheetTest, FitsTheStartingWindowWithItsLongestTexts) {
    SheetWindow ui;
    ui.window.resize(1100, 700);
    ui.present(new ProgressSheet("Checking the Backup…", "Checking the store…"));
    EXPECT_TRUE(vltest::shot(&ui.window, "progress-sheet.png").isEmpty());
}

} // namespace
