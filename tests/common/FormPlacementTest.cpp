// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/FormPlacement.h"
#include "platform/ui/Form.h"

#include <QRect>
#include <gtest/gtest.h>

namespace {

// Checks that forms are pulled back into an area and centred, comparing whole rectangles through
// Bounds. The expected numbers rest on a desktop of 1920 by 1080.
QRect Bounds(const TForm& form) {
    return {form.Left(), form.Top(), form.Width(), form.Height()};
}

TEST(FormPlacement, FitFormInAreaKeepsTheFormReachable) {
    // A form starting less than 10 pixels from the right or bottom edge is moved until half of it
    // shows: 1920 - 400/2 = 1720 and 1080 - 300/2 = 930.
    const struct {
        QRect before;
        QRect after;
    } cases[] = {
        {{-50, -20, 400, 300}, {0, 0, 400, 300}},
        {{1915, 1075, 400, 300}, {1720, 930, 400, 300}},
        {{0, 0, 2500, 1200}, {0, 0, 1920, 1080}},
        {{1910, 1070, 400, 300}, {1910, 1070, 400, 300}}, // exactly 10 pixels in stays put
        {{100, 100, 400, 300}, {100, 100, 400, 300}},
    };
    for (const auto& c : cases) {
        TForm form;
        form.setGeometry(c.before);
        FitFormInArea(form, 1920, 1080);
        EXPECT_EQ(Bounds(form), c.after) << c.before.x() << "," << c.before.y();
    }
}

TEST(FormPlacement, FitFormOnDesktopUsesTheWholeDesktop) {
    TForm form;
    form.setGeometry(3000, 2000, 400, 300);
    FitFormOnDesktop(form); // the test desktop is one 1920 by 1080 screen
    EXPECT_EQ(Bounds(form), QRect(1720, 930, 400, 300));
}

TEST(FormPlacement, CenterFormOnScreen) {
    TForm form;
    form.setGeometry(0, 0, 400, 300);
    CenterFormOnScreen(form);
    EXPECT_EQ(Bounds(form), QRect(760, 390, 400, 300));

    // Centring neither shrinks nor clamps a form that is too large: (1920 - 2000)/2 = -40 and
    // (1080 - 1200)/2 = -60.
    form.setGeometry(0, 0, 2000, 1200);
    CenterFormOnScreen(form);
    EXPECT_EQ(form.Left(), -40);
    EXPECT_EQ(form.Top(), -60);
}

} // namespace
