// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/IniFile.h"
#include "platform/os/DistinctNames.h"
#include "platform/os/Exceptions.h"
#include "support/FileBytes.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks what TIniFile gives back for names, defaults, strings, numbers and listings, and how its
// writes change a file's text. The fixture writes Sample to a new folder before each of its tests;
// a test then works through Ini and compares what is read or the file's bytes, which shows that
// comments, blank lines and spacing survive. The last test stands apart from the fixture: it
// counts the work of DistinctNames with CountedKey and then expects ReadSections to give the same
// list for a file with the same sections.
const QByteArray Sample = "[General]\n"
                          "Name=Alpha\n"
                          "; a comment\n"
                          "\n"
                          "[Window]\n"
                          "Left = 10\n"
                          "Top=20\n"
                          "\n"
                          "[Empty]\n";

// Ini is built before SetUp writes the file, so a TIniFile must be able to start on a path where
// nothing exists yet.
class IniFile : public ::testing::Test {
protected:
    void SetUp() override { WriteFileBytes(Path, Sample); }

    QTemporaryDir Folder;
    QString Path = Folder.filePath("settings.ini");
    TIniFile Ini{Path};
};

TEST_F(IniFile, NamesCompareWithoutRegardToCase) {
    EXPECT_EQ(Ini.ReadString("general", "NAME", "x"), "Alpha");
    EXPECT_EQ(Ini.ReadInteger("WINDOW", "left", 0), 10);
    EXPECT_TRUE(Ini.ValueExists("window", "TOP"));
    EXPECT_TRUE(Ini.SectionExists("eMpTy"));
}

TEST_F(IniFile, MissingFileSectionOrKeyReadsTheDefault) {
    const TIniFile missing(Folder.filePath("missing.ini"));
    // The cases lack, in turn, the file, the section, the key, any key in the section, and a key
    // because the line is a comment.
    const struct {
        const TIniFile& ini;
        const char* section;
        const char* key;
    } cases[] = {
        {missing, "General", "Name"}, {Ini, "Nowhere", "Name"},        {Ini, "General", "Nothing"},
        {Ini, "Empty", "Name"},       {Ini, "General", "; a comment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(c.ini.ReadString(c.section, c.key, "dflt"), "dflt");
        EXPECT_EQ(c.ini.ReadInteger(c.section, c.key, -7), -7);
        EXPECT_TRUE(c.ini.ReadBool(c.section, c.key, true));
        EXPECT_EQ(c.ini.ReadFloat(c.section, c.key, 2.5), 2.5);
        EXPECT_FALSE(c.ini.ValueExists(c.section, c.key));
    }
    EXPECT_FALSE(missing.SectionExists("General"));
    // Reading must not create the file.
    EXPECT_FALSE(QFile::exists(missing.FileName()));
}

TEST_F(IniFile, WritesReplaceInPlaceAppendKeysToTheirSectionAndSectionsToTheFile) {
    // Just the value is replaced: the file keeps its own spelling Left and the blanks around the
    // equals sign.
    Ini.WriteString("WINDOW", "left", "15");
    // Goes right after Top=20, before the blank line that parts Window from Empty.
    Ini.WriteInteger("window", "Width", 300);
    Ini.WriteString("General", "Name", "Beta");
    Ini.WriteBool("empty", "Flag", true);
    Ini.WriteString("New", "Key", "v");
    EXPECT_EQ(ReadFileBytes(Path), "[General]\n"
                                   "Name=Beta\n"
                                   "; a comment\n"
                                   "\n"
                                   "[Window]\n"
                                   "Left = 15\n"
                                   "Top=20\n"
                                   "Width=300\n"
                                   "\n"
                                   "[Empty]\n"
                                   "Flag=1\n"
                                   "[New]\n"
                                   "Key=v\n");
}

TEST_F(IniFile, ANewFileIsCreatedWithLfLineEnds) {
    TIniFile fresh(Folder.filePath("fresh.ini"));
    fresh.WriteString("A", "One", "1");
    fresh.WriteString("B", "Two", "2");
    // A is no longer the last section, so Three has to go between One and [B].
    fresh.WriteString("A", "Three", "3");
    EXPECT_EQ(ReadFileBytes(fresh.FileName()), "[A]\nOne=1\nThree=3\n[B]\nTwo=2\n");
}

TEST_F(IniFile, StringsComeBackAsWrittenButCutAt2047Characters) {
    const QString cases[] = {
        "",
        "plain",
        " padded both ends ",
        "\ttab",
        "'single quoted'",
        "\"double quoted\"",
        "\"",
        "a=b=c",
        "; not a comment",
        "[not a section]",
        QString::fromUtf8("Grüße, 東京 🙂"),
        QString(2047, u'x'),
    };
    for (const QString& value : cases) {
        // Reading trims blanks and removes a pair of quotes, so such values must be stored in a
        // form that survives it: " padded both ends " written bare would lose its outer blanks.
        Ini.WriteString("Strings", "Value", value);
        EXPECT_EQ(Ini.ReadString("Strings", "Value", "dflt"), value);
    }

    // 3000 characters, with the change to b exactly at the cut. Reading gives the 2047 letters a,
    // while the file holds the whole value.
    const QString longer = QString(2047, u'a') + QString(953, u'b');
    Ini.WriteString("Strings", "Value", longer);
    EXPECT_EQ(Ini.ReadString("Strings", "Value", {}), longer.left(2047));
    EXPECT_TRUE(ReadFileBytes(Path).contains(longer.toUtf8()));
}

TEST_F(IniFile, HandWrittenValuesAreTrimmedAndUnquoted) {
    // Outer blanks go first, then one matching pair of quotes, so blanks inside quotes stay. A
    // lone quote is kept, and an empty value counts as present, so it does not read as the
    // default.
    WriteFileBytes(Path, "[S]\n"
                         "  Spaced  =  value with blanks  \n"
                         "Quoted=\"  kept  \"\n"
                         "Single=' kept '\n"
                         "Half=\"open\n"
                         "Empty=\n");
    EXPECT_EQ(Ini.ReadString("S", "Spaced", {}), "value with blanks");
    EXPECT_EQ(Ini.ReadString("S", "Quoted", {}), "  kept  ");
    EXPECT_EQ(Ini.ReadString("S", "Single", {}), " kept ");
    EXPECT_EQ(Ini.ReadString("S", "Half", {}), "\"open");
    EXPECT_EQ(Ini.ReadString("S", "Empty", "dflt"), "");
}

TEST_F(IniFile, IntegersAndBooleansReadTheirEncodings) {
    // Decimal text must fit a qint32, but hexadecimal may fill 32 bits: $FFFFFFFF is -1, and
    // $100000000, one digit longer, gives the default. A boolean is true for a number other than
    // 0, and text that is no number gives its default.
    const struct {
        const char* stored;
        qint32 integer; // with the default 42
        bool boolean;   // with the default true
    } cases[] = {
        {"0", 0, false},
        {"1", 1, true},
        {"2", 2, true},
        {"-12", -12, true},
        {"+7", 7, true},
        {"2147483647", 2147483647, true},
        {"-2147483648", -2147483647 - 1, true},
        {"0x1F", 31, true},
        {"0X1f", 31, true},
        {"$1F", 31, true},
        {"x1f", 31, true},
        {"X1F", 31, true},
        {"-$10", -16, true},
        {"$0", 0, false},
        {"$FFFFFFFF", -1, true},
        {"$FF000008", qint32(0xFF000008u), true},
        {"  12  ", 12, true},
        {"12abc", 42, true},
        {"", 42, true},
        {"2147483648", 42, true},
        {"-2147483649", 42, true},
        {"$100000000", 42, true},
        {"1.5", 42, true},
        {"$", 42, true},
        {"0x", 42, true},
        {"--1", 42, true},
        {"1 2", 42, true},
        {"yes", 42, true},
        {"$G1", 42, true},
        {"١٢", 42, true}, // digits of another script are not a number here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteFileBytes(Path, QByteArray("[N]\nV=") + c.stored + "\n");
        EXPECT_EQ(Ini.ReadInteger("N", "V", 42), c.integer);
        EXPECT_EQ(Ini.ReadBool("N", "V", true), c.boolean);
    }
    WriteFileBytes(Path, "[N]\nV=junk\n");
    // The table's default is true, the same as for a number other than 0; false here shows that
    // the default is really used.
    EXPECT_FALSE(Ini.ReadBool("N", "V", false));
}

TEST_F(IniFile, IntegersAndBooleansAreWrittenInDecimalAndAsOneOrZero) {
    Ini.WriteInteger("N", "Negative", -2147483647 - 1);
    Ini.WriteInteger("N", "Positive", 31);
    Ini.WriteBool("N", "Yes", true);
    Ini.WriteBool("N", "No", false);
    EXPECT_TRUE(
        ReadFileBytes(Path).endsWith("[N]\nNegative=-2147483648\nPositive=31\nYes=1\nNo=0\n"));
}

TEST_F(IniFile, SectionsAndKeysAreListedErasedAndDeleted) {
    EXPECT_EQ(Ini.ReadSections(), QStringList({"General", "Window", "Empty"}));
    EXPECT_EQ(Ini.ReadSection("window"), QStringList({"Left", "Top"}));
    EXPECT_TRUE(Ini.ReadSection("Nowhere").isEmpty());

    Ini.DeleteKey("WINDOW", "left");
    // Takes out everything from the header to the next one, the comment and the blank line
    // included.
    Ini.EraseSection("general");
    // There is nothing to remove here or in the next call; neither raises nor changes the file.
    Ini.DeleteKey("Window", "Missing");
    Ini.EraseSection("Nowhere");
    EXPECT_EQ(ReadFileBytes(Path), "[Window]\n"
                                   "Top=20\n"
                                   "\n"
                                   "[Empty]\n");
    EXPECT_FALSE(Ini.SectionExists("General"));
    EXPECT_EQ(Ini.ReadSections(), QStringList({"Window", "Empty"}));
}

TEST_F(IniFile, TheFirstOfEqualNamesCounts) {
    WriteFileBytes(Path, "[S]\nK=first\nk=second\n[s]\nK=third\n");
    EXPECT_EQ(Ini.ReadString("S", "K", {}), "first");
    EXPECT_EQ(Ini.ReadSections(), QStringList({"S"}));
    // Several lines match; just the first K in the first S changes, the one that reads use.
    Ini.WriteString("s", "K", "new");
    EXPECT_EQ(ReadFileBytes(Path), "[S]\nK=new\nk=second\n[s]\nK=third\n");
}

TEST_F(IniFile, TwoObjectsOnOneFileSeeEachOthersWritesAtOnce) {
    TIniFile other(Path);
    Ini.WriteString("Shared", "Key", "from the first");
    EXPECT_EQ(other.ReadString("Shared", "Key", {}), "from the first");
    other.WriteString("Shared", "Key", "from the second");
    EXPECT_EQ(Ini.ReadString("Shared", "Key", {}), "from the second");
    other.EraseSection("Shared");
    EXPECT_FALSE(Ini.SectionExists("Shared"));
}

TEST_F(IniFile, WhatTheFileCannotHoldIsRefusedAndTheFileKept) {
    // Written out, these would not read back as given: key "K=V" with value x would become key K
    // with value V=x.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"S", "K", "two\nlines"}, {"S", "K", "carriage\rreturn"},
        {"S", "K=V", "x"},        {"S", "[K]", "x"},
        {"S", ";K", "x"},         {"S", "K\nL", "x"},
        {"S]", "K", "x"},         {"S\nT", "K", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + "=" + c.value);
        try {
            Ini.WriteString(c.section, c.key, c.value);
            ADD_FAILURE() << "no exception";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message(), "Unable to write to " + Path);
        }
        EXPECT_EQ(ReadFileBytes(Path), Sample);
    }
}

// A key that counts how often the listing hashes or compares it.
struct CountedKey {
    QString Name;
    // A pointer, so that copies of a key add to one count.
    qint64* Operations;

    bool operator==(const CountedKey& other) const {
        ++*Operations;
        return Name == other.Name;
    }
};

// Qt's hash containers find this by argument-dependent lookup. It hashes the Name that operator==
// compares, so equal keys get equal hashes.
size_t qHash(const CountedKey& key, size_t seed) {
    ++*key.Operations;
    return qHash(key.Name, seed);
}

TEST(SectionListing, ManySectionsListInLinearWork) {
    constexpr int Distinct = 40000;
    QStringList names;
    for (int i = 0; i < Distinct; ++i)
        names << QStringLiteral("Software\\Vendor\\App%1").arg(i);
    // 10000 repeats, for 50000 names in total. Folding the case makes them equal to names already
    // seen, so none may appear in the result.
    for (int i = 0; i < Distinct; i += 4) // repeats, spelled otherwise
        names << QStringLiteral("SOFTWARE\\vendor\\app%1").arg(i);

    qint64 operations = 0;
    const QStringList listed = DistinctNames(names, [&](const QString& name) {
        ++operations;
        return CountedKey{name.toCaseFolded(), &operations};
    });
    EXPECT_EQ(listed, names.mid(0, Distinct));
    // 4 * 50000 allows 200000 operations, counting the making of a key as one; a pairwise listing
    // would take about 1.25 billion.
    EXPECT_LE(operations, 4 * names.size()) << "a pairwise listing takes about n*n/2";

    // The file's own listing, on a file of as many sections.
    QTemporaryDir folder;
    const QString path = folder.filePath("many.ini");
    QByteArray bytes;
    for (const QString& name : names)
        bytes += '[' + name.toUtf8() + "]\nK=1\n";
    WriteFileBytes(path, bytes);
    EXPECT_EQ(TIniFile(path).ReadSections(), listed);
}

} // namespace
