// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Strings.h"

#include <gtest/gtest.h>

namespace {

// Spliced in as its own QString, because a char literal converted to QString ends at its first
// null.
const QString Nul(1, QChar(0));
// U+1F600, outside the Basic Multilingual Plane: two code units.
const QString Smiley = QString::fromUtf8("\xF0\x9F\x98\x80");

TEST(Strings, ReplaceCharChangesEveryMatchInPlaceAndKeepsSharedCopies) {
    QString text = "a" + Nul + "b" + Nul + "c";
    // The copy shares its buffer with text until one of them is written to, so a replacement that
    // skipped the detach would change both.
    const QString shared = text;
    ReplaceChar(text, QChar(0), QChar(' '));
    EXPECT_EQ(text, "a b c");
    EXPECT_EQ(shared, "a" + Nul + "b" + Nul + "c");
    EXPECT_EQ(shared.size(), 5);
}

TEST(Strings, ReplaceCharFLeavesItsArgumentAlone) {
    const QString text = "x" + Nul + "y";
    EXPECT_EQ(ReplaceCharF(text, QChar(0), QChar(' ')), "x y");
    EXPECT_EQ(text, "x" + Nul + "y");
    EXPECT_EQ(ReplaceCharF("aAa", 'a', 'b'), "bAb");
    EXPECT_EQ(ReplaceCharF("", 'a', 'b'), "");
}

TEST(Strings, ReplaceEntersReplacesLineFeedsThenCarriageReturns) {
    const struct {
        QString text, with, expected;
    } cases[] = {
        {"a\r\nb", " ", "a  b"},      {"a\r\nb", "", "ab"},   {"\n\r", "<>", "<><>"},
        {"a\nb\rc", "\r", "a\rb\rc"}, {"a\nb", "\n", "a\nb"}, {"plain", "-", "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceEnters(c.text, c.with), c.expected) << c.text.toStdString();
}

TEST(Strings, ReplaceUnicodeCharsTouchesOnlyCodesAbove255) {
    QString latin1;
    for (int code = 0; code <= 255; ++code)
        latin1 += QChar(code);
    EXPECT_EQ(ReplaceUnicodeChars(latin1, '_'), latin1);
    // Both halves of the surrogate pair lie above 255, so one visible character becomes two
    // underscores.
    EXPECT_EQ(ReplaceUnicodeChars(Smiley, '_'), "__");
    // U+00FF is code 255 and stays; U+0100 is 256 and is replaced.
    EXPECT_EQ(ReplaceUnicodeChars(QString::fromUtf8("\xC3\xBF\xC4\x80z"), '?'),
              QString::fromUtf8("\xC3\xBF?z"));
}

TEST(Strings, CopyToTakesBothEndsAndFollowsTheSubstringRule) {
    // The length is to - from + 1, and a start below 1 moves to 1 without shortening it: 0..2 asks
    // for three characters and gives "abc". The last row asks for 2147483650 characters, more than
    // an int can hold.
    const struct {
        int from, to;
        const char* expected;
    } cases[] = {
        {2, 4, "bcd"},
        {4, 3, ""},
        {0, 2, "abc"},
        {-1, 2, "abcd"},
        {1, 6, "abcdef"},
        {5, 99, "ef"},
        {6, 6, "f"},
        {7, 9, ""},
        {3, 3, "c"},
        {1, 0, ""},
        {0, 0, "a"},
        {-5, -6, ""},
        {2, 2147483647, "bcdef"},
        {-2147483647 - 1, 1, "abcdef"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CopyTo("abcdef", c.from, c.to), c.expected) << c.from << ".." << c.to;
    EXPECT_EQ(CopyTo("", 1, 3), "");
}

TEST(Strings, LastCharAndLastPos) {
    EXPECT_EQ(LastChar(""), "");
    EXPECT_EQ(LastChar("C:\\"), "\\");
    EXPECT_EQ(LastChar("x"), "x");
    EXPECT_EQ(LastChar(Smiley), Smiley.right(1));

    // The result is a position counted from 1, with 0 for no match, and case matters.
    const struct {
        QChar ch;
        const char* text;
        int expected;
    } cases[] = {
        {'.', "a.b.c", 4}, {'.', "abc", 0}, {'.', "", 0},
        {'a', "abc", 1},   {'c', "abc", 3}, {'A', "abc", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LastPos(c.ch, c.text), c.expected) << c.text;
}

} // namespace
