// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/NameChars.h"

#include <gtest/gtest.h>

namespace {

// Compares the characters allowed in a path with the narrower set allowed in a file name. One
// table feeds both checks.
TEST(NameChars, PathAndFileNameRules) {
    // Control characters up to 31 fail both checks, while colon, star, question mark and slashes
    // fail only as a file name. An extended prefix is skipped only at the very start, so the same
    // prefix after an "x" is refused in a file name.
    const struct {
        QString text;
        bool path, fileName;
    } cases[] = {
        {"Haldrix", true, true},
        {"", true, true},
        {"Hal drix.v2", true, true},
        {QString::fromUtf8("Größe ✓"), true, true},
        {"A|B", false, false},
        {"A\"B", false, false},
        {"A<B", false, false},
        {"A>B", false, false},
        {QString("A") + QChar(0) + "B", false, false},
        {"A\tB", false, false},
        {QString("A") + QChar(31), false, false},
        {"A:B", true, false},
        {"A*B", true, false},
        {"A?B", true, false},
        {"A/B", true, false},
        {"A\\B", true, false},
        {"\\\\?\\Haldrix", true, true},
        {"\\\\?\\UNC\\Haldrix", true, true},
        {"\\\\?\\A|B", false, false},
        {"\\\\?\\A:B", true, false},
        {"x\\\\?\\Haldrix", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasValidPathChars(c.text), c.path) << c.text.toStdString();
        EXPECT_EQ(HasValidFileNameChars(c.text), c.fileName) << c.text.toStdString();
    }
}

} // namespace
