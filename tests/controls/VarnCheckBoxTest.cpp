// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/VarnCheckBox.h"
#include "support/LoadingForm.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {

// Checks that a check box fits its width to its caption. The expected width is worked out
// separately here, as the caption's text advance in the box's current font plus 25 pixels. With
// automatic sizing on, a change of caption or font measures again, but a form that is still
// loading holds this back until FinishLoading. With it off, the width the caller set stays.
int FittedWidth(const TVarnCheckBox& box) {
    return QFontMetrics(box.font()).horizontalAdvance(box.Caption()) + 25;
}

TEST(VarnCheckBox, IsMeasuredOnceItsLoadingEnds) {
    LoadingForm form;
    auto* box = new TVarnCheckBox(&form, &form);
    box->SetBounds(30, 28, 200, 17);
    box->SetCaption("Core 10");
    box->SetAutoSize(true);
    box->Font().SetHeight(-12);
    EXPECT_EQ(box->Width(), 200) << "measured while loading";

    form.FinishLoading();
    EXPECT_EQ(box->Width(), FittedWidth(*box));
    EXPECT_GT(box->Width(), 25);
    EXPECT_EQ(box->Left(), 30);
    EXPECT_EQ(box->Top(), 28);
    EXPECT_EQ(box->Height(), 17);
}

TEST(VarnCheckBox, FittedBoxFollowsCaptionAndFont) {
    TForm form;
    TVarnCheckBox box(&form, &form);
    box.SetAutoSize(true);
    box.SetCaption("Core 1");
    const int shortWidth = box.Width();
    EXPECT_EQ(shortWidth, FittedWidth(box));

    box.SetCaption("Core 1 and a much longer caption");
    EXPECT_GT(box.Width(), shortWidth);
    box.SetCaption("Core 1");
    EXPECT_EQ(box.Width(), shortWidth);

    box.Font().SetSize(box.Font().Size() * 2);
    EXPECT_GT(box.Width(), shortWidth);
    EXPECT_EQ(box.Width(), FittedWidth(box));

    // With no text the advance is 0, so just the fixed 25 pixels remain.
    box.SetCaption("");
    EXPECT_EQ(box.Width(), 25);
}

TEST(VarnCheckBox, WithoutAutoSizeTheWidthStays) {
    TForm form;
    TVarnCheckBox box(&form, &form);
    EXPECT_FALSE(box.AutoSize());
    box.SetBounds(0, 0, 300, 17);
    box.SetCaption("Core 1");
    box.Font().SetSize(20);
    EXPECT_EQ(box.Width(), 300);

    box.SetAutoSize(true);
    EXPECT_EQ(box.Width(), FittedWidth(box));
    // A width set by hand makes a second measuring visible: it would pull the 300 back to the
    // fitted value.
    box.SetWidth(300);
    box.SetAutoSize(true); // unchanged: no new measuring
    EXPECT_EQ(box.Width(), 300);

    box.SetAutoSize(false); // switching it off lasts
    box.SetCaption("Core 2");
    box.Font().SetSize(9);
    EXPECT_EQ(box.Width(), 300);
    EXPECT_FALSE(box.AutoSize());
}

} // namespace
