// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/VarnIniFile.h"
#include "app/AppData.h"
#include "platform/os/Exceptions.h"
#include "support/FormatSettingsScope.h"
#include "support/MessageBoxRecorder.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks how typed values become text in one ini section and turn back: colours, numbers,
// booleans, strings, dates and fonts. A typed write is checked by reading the same key as a
// string, and odd texts are planted as strings and read with the typed call. The type of the
// default argument picks the reading rule, so 99 and true read the same key as an integer and as a
// boolean. The fixture's members build on each other in the order they are declared: folder, path,
// ini object. Creating the folder and opening the application's own file are tested outside the
// fixture.
class VarnIniFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath("settings/Test.ini");
    TVarnIniFile ini{"FrmMain", path};
};

// A colour with a name is stored by it even when given as a number: 0x00FF00FF becomes clFuchsia,
// while 0x00FF8000 has no name here and becomes $00FF8000.
TEST_F(VarnIniFile, ColoursAreStoredByNameOrAsEightHexDigits) {
    const struct {
        TColor color;
        const char* stored;
    } written[] = {{clRed, "clRed"},   {clWindowText, "clWindowText"}, {0x00FF8000, "$00FF8000"},
                   {clNone, "clNone"}, {0x00FF00FF, "clFuchsia"},      {0x80000001, "$80000001"}};
    for (const auto& c : written) {
        ini.WriteColor("Color", c.color);
        EXPECT_EQ(ini.Read("Color", ""), c.stored);
        EXPECT_EQ(ini.ReadColor("Color", clBlack), c.color) << c.stored;
    }
    // Names are read without regard to case, and 255, $000000FF and 0xFF are one number, the value
    // of clRed, so all five texts must give the same colour.
    for (const char* text : {"clRed", "CLRED", "255", "$000000FF", "0xFF"}) {
        ini.Write("Color", text);
        EXPECT_EQ(ini.ReadColor("Color", clBlack), clRed) << text;
    }
    EXPECT_EQ(ini.ReadColor("Missing", clTeal), clTeal);
    // Only a missing key gives the default. Text that is no colour throws, unlike the integer,
    // float and date-time reads below, which fall back.
    ini.Write("Color", "reddish");
    EXPECT_THROW(ini.ReadColor("Color", clBlack), EConvertError);
}

TEST_F(VarnIniFile, IntegersAndBooleansAcceptEveryFormAndFallBackToTheDefault) {
    const struct {
        const char* stored;
        qint32 integer;
        bool boolean;
    } cases[] = {{"31", 31, true},  {"-7", -7, true}, {"0x1F", 31, true}, {"$1F", 31, true},
                 {"x1f", 31, true}, {"2", 2, true},   {"0", 0, false},    {"12abc", 99, true},
                 {"", 99, true},    {"yes", 99, true}};
    // Text must convert as a whole: "12abc" gives the default 99, not 12. For booleans any number
    // but 0 counts as true, so -7 and 2 do too.
    for (const auto& c : cases) {
        ini.Write("Value", c.stored);
        EXPECT_EQ(ini.Read("Value", 99), c.integer) << c.stored;
        EXPECT_EQ(ini.Read("Value", true), c.boolean) << c.stored;
    }
    ini.Write("Flag", false);
    EXPECT_EQ(ini.Read("Flag", ""), "0");
    ini.Write("Number", -12);
    EXPECT_EQ(ini.Read("Number", ""), "-12");
}

TEST_F(VarnIniFile, StringsComeBackUnchangedAndMissingKeysGiveTheDefault) {
    // A reader that trimmed the value, or cut it at its second equals sign, would lose part of
    // this text.
    ini.Write("Text", " padded = value ");
    EXPECT_EQ(ini.Read("Text", ""), " padded = value ");
    EXPECT_EQ(ini.Read("Nothing", "fallback"), "fallback");
    EXPECT_FALSE(ini.ValueExists("Nothing"));
    // The key was written as "Text", so this lookup shows that case does not matter.
    EXPECT_TRUE(ini.ValueExists("TEXT"));
    TVarnIniFile other("Other", path);
    EXPECT_FALSE(other.ValueExists("Text")) << "each object reads its own section";
}

TEST_F(VarnIniFile, FloatsFollowTheUsersDecimalSeparator) {
    // Has to stand before the first write, because the text is formed from these settings: 0.5
    // becomes "0,5" and the date takes the day.month.year pattern.
    FormatSettingsScope comma({",", "dd.MM.yyyy"});
    ini.Write("Ratio", 0.5);
    EXPECT_EQ(ini.Read("Ratio", ""), "0,5");
    EXPECT_DOUBLE_EQ(ini.Read("Ratio", 9.0), 0.5);
    // Text that is no number gives the default and does not throw.
    ini.Write("Ratio", "half");
    EXPECT_DOUBLE_EQ(ini.Read("Ratio", 9.0), 9.0);

    ini.WriteDate_("Day", QDate(2026, 12, 15));
    EXPECT_EQ(ini.Read("Day", ""), "15.12.2026");
    EXPECT_EQ(ini.ReadDate_("Day", QDate()), QDate(2026, 12, 15));
}

// The whole part counts days from 30 December 1899 and the fraction is the time of day: 1 January
// 1900 at 18:00 is 2 days and 0.75. Before that day the fraction still counts away from zero, so
// 29 December 1899 at 6:00 is -1.25 and not -0.75.
TEST_F(VarnIniFile, DateTimesAreOleAutomationDates) {
    const struct {
        QDateTime value;
        double stored;
    } cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(18, 0)), 2.75},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
        {QDateTime(QDate(2026, 12, 15), QTime(12, 0)), 46371.5},
    };
    for (const auto& c : cases) {
        ini.WriteDateEx("When", c.value);
        EXPECT_DOUBLE_EQ(ini.Read("When", 0.0), c.stored) << c.value.toString().toStdString();
        EXPECT_EQ(ini.ReadDateEx("When", QDateTime()), c.value);
    }
    // A valid moment that differs from the empty QDateTime, so the fallback cannot be mistaken for
    // a failed conversion.
    const QDateTime fallback(QDate(2000, 1, 1), QTime(1, 2));
    ini.Write("When", "soon");
    EXPECT_EQ(ini.ReadDateEx("When", fallback), fallback);
}

TEST_F(VarnIniFile, FontsTakeSixKeysAndComeBackWhole) {
    TFont font;
    font.SetName("DejaVu Serif");
    font.SetSize(11);
    font.SetColor(clWindowText);
    font.SetStyle(StyleBit(fsBold) | StyleBit(fsUnderline));
    font.SetCharSet(238);
    ini.Write("FormFont", font);
    // The font's bare key is written too, with empty text. It therefore exists, and reading it
    // gives "" and not the default "x".
    EXPECT_TRUE(ini.ValueExists("FormFont"));
    EXPECT_EQ(ini.Read("FormFont", "x"), "");
    EXPECT_EQ(ini.ReadSection("FrmMain"),
              QStringList({"FormFont", "FormFontName", "FormFontCharSet", "FormFontColor",
                           "FormFontSize", "FormFontStyle"}));
    // The font's colour is stored as a signed decimal number and not by name as WriteColor does:
    // -16777208 has the same 32 bits as 0xFF000008.
    EXPECT_EQ(ini.Read("FormFontColor", ""), "-16777208");
    // The style is a bit set: bold and underline together make 5.
    EXPECT_EQ(ini.Read("FormFontStyle", ""), "5");

    TFont restored;
    ASSERT_TRUE(ini.Read("FormFont", restored));
    EXPECT_EQ(restored.Name(), "DejaVu Serif");
    EXPECT_EQ(restored.Size(), 11);
    EXPECT_EQ(restored.Color(), clWindowText);
    EXPECT_EQ(restored.Style(), font.Style());
    EXPECT_EQ(restored.CharSet(), 238);
}

TEST_F(VarnIniFile, MissingOrPartialFontsUseTheirDefaults) {
    TFont font;
    font.SetName("DejaVu Serif");
    font.SetColor(clRed);
    // With none of the font's keys present, Read returns false and must not touch the font passed
    // in.
    EXPECT_FALSE(ini.Read("LogFont", font));
    EXPECT_EQ(font.Name(), "DejaVu Serif") << "untouched";
    EXPECT_EQ(font.Color(), clRed);

    // The name key alone is enough for the font to count as stored. The other parts then take
    // fixed defaults and not the values the font held, so clRed gives way to clBlack.
    ini.Write("LogFontName", "DejaVu Sans");
    ASSERT_TRUE(ini.Read("LogFont", font));
    EXPECT_EQ(font.Name(), "DejaVu Sans");
    EXPECT_EQ(font.CharSet(), 0);
    EXPECT_EQ(font.Color(), clBlack);
    EXPECT_EQ(font.Size(), 8);
    EXPECT_EQ(font.Style(), 0);
}

TEST_F(VarnIniFile, FontRecordsStoreOneStyleAndNoCharacterSet) {
    ini.Write("Title", FontStruct{"DejaVu Sans", 14, fsStrikeOut, clNavy});
    EXPECT_EQ(ini.ReadSection("FrmMain"),
              QStringList({"Title", "TitleName", "TitleColor", "TitleSize", "TitleStyle"}));
    // Here the number names one style, strike-out. In a TFont's key the same 3 would be a set of
    // two bits.
    EXPECT_EQ(ini.Read("TitleStyle", ""), "3");
    const FontStruct font = ini.Read("Title");
    EXPECT_EQ(font.Name, "DejaVu Sans");
    EXPECT_EQ(font.Size, 14);
    EXPECT_EQ(font.Style, fsStrikeOut);
    EXPECT_EQ(font.Color, clNavy);

    // This read has no success flag, so a missing record shows only in its empty name and zero
    // size.
    const FontStruct missing = ini.Read("Nothing");
    EXPECT_TRUE(missing.Name.isEmpty());
    EXPECT_EQ(missing.Size, 0);
}

TEST(VarnIniFileFolder, IsMadeAtCreationAndAFailureIsReportedOnce) {
    QTemporaryDir dir;
    const QString nested = dir.filePath("a/b/c/Haldrix.ini");
    { TVarnIniFile ini("S", nested); }
    EXPECT_TRUE(QFileInfo(dir.filePath("a/b/c")).isDir());

    // The message is expected from the constructor itself, so the recorder has to exist before the
    // object is made.
    MessageBoxRecorder boxes;
    TVarnIniFile bare("S", "no-folder.ini");
    // Stops the test here if no box was recorded, since the next lines index the first one.
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_TRUE(boxes.Boxes[0].Text.startsWith("Cannot create folder: no-folder.ini"));
    EXPECT_EQ(boxes.Boxes[0].Title, "Error in TVarnIniFile.Create");
    // The object is still usable after the failure.
    EXPECT_EQ(bare.Section(), "S");
}

} // namespace

namespace {

TEST(VarnIniFileApplication, OpensTheApplicationsFileUnlessForcedAndAsStringReadsIt) {
    ASSERT_NE(AppData, nullptr);
    // Without the file AsString has to throw, and not return empty text.
    QFile::remove(AppData->IniFile());
    EXPECT_THROW(TVarnIniFile::AsString(), Exception);
    {
        TVarnIniFile ini("FrmMain");
        EXPECT_EQ(ini.FileName(), AppData->IniFile());
        ini.Write("Core1", 1);
    }
    QTemporaryDir dir;
    TVarnIniFile forced("Other", dir.filePath("forced.ini"));
    forced.Write("Key", "value");
    // AsString is called without an object and reads the application's file, even while an object
    // on another file is open.
    const QString text = TVarnIniFile::AsString();
    EXPECT_TRUE(text.contains("[FrmMain]")) << text.toStdString();
    EXPECT_TRUE(text.contains("Core1=1"));
    EXPECT_FALSE(text.contains("Key=value")) << "reads the application's file, not the forced one";
}

} // namespace
