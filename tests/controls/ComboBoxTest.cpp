// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ComboBox.h"
#include "platform/ui/Form.h"

#include <gtest/gtest.h>

namespace {

// A caption too long for its box ends in an ellipsis; one that fits is shown whole.
TEST(ComboBox, ShowsTheChosenTextWholeOrEndingInAnEllipsis) {
    TForm form;
    TComboBox box(&form, &form);
    box.addItems({"Spin", "Every checked kind in turn"});
    box.SetBounds(0, 0, 90, 24);
    box.SetItemIndex(0);
    EXPECT_EQ(box.ShownText(), "Spin");
    box.SetItemIndex(1);
    const QString narrow = box.ShownText();
    EXPECT_GT(narrow.size(), 1);
    EXPECT_TRUE(narrow.endsWith(QChar(0x2026))) << narrow.toStdString();
    EXPECT_TRUE(QString("Every checked kind in turn").startsWith(narrow.chopped(1)))
        << narrow.toStdString();
    box.SetBounds(0, 0, 400, 24);
    EXPECT_EQ(box.ShownText(), "Every checked kind in turn");
}

} // namespace
