// The wrapped label keeps each width's height, and answers as QLabel does through new texts and fonts.
#include "components/WrappedLabel.h"

#include <QFont>
#include <gtest/gtest.h>

using namespace vl;

TEST(WrappedLabelTest, AnswersAsAWrappedQLabelThroughNewTextsFontsAndMargins) {
    const QString longText = QStringLiteral(
        "Sold 120 in 28 days, 40 of them in the last 7 \u2192 4.57 a day. 4.57 \u00d7 21 days (7 lead time + 14 cover) "
        "= 96, + 10 target \u2212 3 on hand \u2212 0 on order = 103 \u2192 order 108 (packs of 12).");
    WrappedLabel cached(longText);
    QLabel plain(longText);
    // Only the plain label needs this call; the wrapped one turns word wrap on by itself.
    plain.setWordWrap(true);
    EXPECT_TRUE(cached.wordWrap());

    // Asks for each width twice, so the second answer comes after the height could be kept. A
    // wrong or outdated kept height shows as a difference from the plain label.
    const auto sameAt = [&](const char* what) {
        for (int width : {60, 140, 300, 600, 2000})
            for (int again = 0; again < 2; ++again)
                EXPECT_EQ(cached.heightForWidth(width), plain.heightForWidth(width)) << what << " at " << width;
    };
    sameAt("the first text");
    EXPECT_GT(cached.heightForWidth(60), cached.heightForWidth(2000));   // it wraps at all

    // These setters are not virtual and are called through QLabel, so a version declared in
    // WrappedLabel would be bypassed. The label has to notice the change by other means.
    for (QLabel* l : {static_cast<QLabel*>(&cached), &plain}) l->setText(QStringLiteral("Short"));
    sameAt("a new text");
    for (QLabel* l : {static_cast<QLabel*>(&cached), &plain}) l->setText(longText);
    sameAt("the first text again");

    QFont large = cached.font();
    large.setPointSize(large.pointSize() * 2);
    for (QLabel* l : {static_cast<QLabel*>(&cached), &plain}) l->setFont(large);
    sameAt("a larger font");

    // At width 60 the side margins leave at most 20 for the text, so heights kept from before are
    // wrong.
    for (QLabel* l : {static_cast<QLabel*>(&cached), &plain}) l->setContentsMargins(20, 6, 20, 6);
    sameAt("wider margins");
}
