// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/TextConversions.h"
#include "platform/os/IniFile.h"
#include "support/FileBytes.h"
#include "support/FormatSettingsScope.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Checks how numbers and dates turn into text and back under the user's format settings, and how
// the ini file stores them in that form. Each test installs one of the settings with a
// FormatSettingsScope and then calls the conversions, which take no settings argument and so
// depend on the scope being alive. The last test sends the same values through a real file in a
// temporary folder.
const TFormatSettings Dot{".", "M/d/yy"};
const TFormatSettings Comma{",", "dd.MM.yyyy"};

TEST(TextConversions, FloatsTakeTheShortestFormWithTheUsersSeparator) {
    const struct {
        double value;
        const char* dot;
        const char* comma;
    } cases[] = {
        {0.5, "0.5", "0,5"},
        {-2.25, "-2.25", "-2,25"},
        {0.0, "0", "0"},
        {100.0, "100", "100"},
        {1.0 / 3.0, "0.333333333333333", "0,333333333333333"},
        {123456789012345678.0, "1.23456789012346e+17", "1,23456789012346e+17"},
        {0.00001, "1e-05", "1e-05"},
        {1e20, "1e+20", "1e+20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dot);
        for (const auto& [settings, text] : {std::pair(Dot, c.dot), std::pair(Comma, c.comma)}) {
            FormatSettingsScope scope(settings);
            EXPECT_EQ(FloatToStr(c.value), text);
            const std::optional<double> back = TryStrToFloat(text);
            ASSERT_TRUE(back.has_value());
            // The tolerance is relative, because rounding to 15 digits loses at most 5e-15 of the
            // value. For 0.0 it shrinks to zero and the match must be exact.
            EXPECT_NEAR(*back, c.value, std::abs(c.value) * 1e-14); // 15 digits kept
        }
    }
}

// Text is read whole or not at all: outer blanks and a plus sign pass, but "1.5x" gives no value.
// Grouped thousands fail under both settings.
TEST(TextConversions, FloatsReadOnlyWithTheUsersSeparator) {
    const struct {
        const char* text;
        std::optional<double> dot;
        std::optional<double> comma;
    } cases[] = {
        {"0.5", 0.5, std::nullopt},
        {"0,5", std::nullopt, 0.5},
        {" 1.5 ", 1.5, std::nullopt},
        {"+3", 3.0, 3.0},
        {"1E3", 1000.0, 1000.0},
        {"1,000.5", std::nullopt, std::nullopt},
        {"1.000,5", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"1.5x", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        {
            FormatSettingsScope scope(Dot);
            EXPECT_EQ(TryStrToFloat(c.text), c.dot);
        }
        // The first scope ended with its braces, so the two settings never overlap.
        FormatSettingsScope scope(Comma);
        EXPECT_EQ(TryStrToFloat(c.text), c.comma);
    }
}

TEST(TextConversions, DatesUseTheShortFormatWithAFourDigitYear) {
    // A day above 12 shows up any swap of day and month.
    const QDate christmas(2023, 12, 24);
    const struct {
        TFormatSettings settings;
        const char* text;
    } cases[] = {
        {Dot, "12/24/2023"},
        {Comma, "24.12.2023"},
        {{".", "yyyy-MM-dd"}, "2023-12-24"},
        {{".", "d/M/yy"}, "24/12/2023"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FormatSettingsScope scope(c.settings);
        EXPECT_EQ(DateToStr(christmas), c.text);
        EXPECT_EQ(TryStrToDate(c.text), christmas);
        EXPECT_EQ(TryStrToDate("garbage"), std::nullopt);
        EXPECT_EQ(TryStrToDate(""), std::nullopt);
        EXPECT_EQ(TryStrToDate("31.02.2023"), std::nullopt);
    }
}

TEST(TextConversions, TheIniFileStoresFloatsAndDatesInTheUsersForm) {
    QTemporaryDir folder;
    TIniFile ini(folder.filePath("values.ini"));
    FormatSettingsScope scope(Comma);
    ini.WriteFloat("V", "Half", 0.5);
    ini.WriteDate("V", "Day", QDate(2024, 2, 29));
    EXPECT_EQ(ReadFileBytes(ini.FileName()), "[V]\nHalf=0,5\nDay=29.02.2024\n");
    // The default 9.0 differs from the stored 0.5, so a failed read can't pass for a good one.
    EXPECT_EQ(ini.ReadFloat("V", "Half", 9.0), 0.5);
    EXPECT_EQ(ini.ReadDate("V", "Day", {}), QDate(2024, 2, 29));

    // WriteString stores the text as given, which puts forms into the file that the comma settings
    // can't read; both reads must then return their defaults.
    ini.WriteString("V", "Half", "0.5");
    ini.WriteString("V", "Day", "2024-02-29");
    EXPECT_EQ(ini.ReadFloat("V", "Half", 9.0), 9.0);
    EXPECT_EQ(ini.ReadDate("V", "Day", QDate(2000, 1, 1)), QDate(2000, 1, 1));
}

} // namespace
