// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Paths.h"
#include "platform/os/Exceptions.h"

#include <QString>
#include <climits>
#include <gtest/gtest.h>

namespace {

// Checks the path functions in both flavours on one machine by passing the flavour explicitly, so
// Windows rules are tested without Windows. Tables pair each path with its result, and the same
// text often appears under both flavours because a backslash, colon or star is special in only
// one. The tests also separate three outcomes for a bad path: an empty result, a false answer and
// an exception.
constexpr TPathFlavour Windows = TPathFlavour::Windows;
constexpr TPathFlavour Posix = TPathFlavour::Posix;

std::string Shown(const QString& path) {
    return path.toStdString();
}

struct PathCase {
    QString path;
    QString expected;
};

TEST(Paths, NativeFlavourIsPosix) {
    EXPECT_EQ(NativePathFlavour, Posix);
    EXPECT_EQ(PathDelimiter(), QChar('/'));
    EXPECT_EQ(PathDelimiter(Windows), QChar('\\'));
    EXPECT_EQ(Trail("/tmp"), "/tmp/");
}

// An empty path stays empty, as a delimiter alone would turn it into the root. Only the flavour's
// own delimiter counts as already present, so "C:/" still gains a backslash under Windows rules.
TEST(Paths, TrailAddsTheFlavoursDelimiterOnce) {
    const PathCase windows[] = {
        {"", ""}, {"C:", "C:\\"}, {"C:\\", "C:\\"}, {"C:\\Data", "C:\\Data\\"}, {"C:/", "C:/\\"},
    };
    for (const auto& c : windows)
        EXPECT_EQ(Trail(c.path, Windows), c.expected) << Shown(c.path);
    const PathCase posix[] = {
        {"", ""}, {"/", "/"}, {"/tmp", "/tmp/"}, {"/tmp/", "/tmp/"}, {"C:\\", "C:\\/"},
    };
    for (const auto& c : posix)
        EXPECT_EQ(Trail(c.path, Posix), c.expected) << Shown(c.path);
}

TEST(Paths, ExtractFolderOfWindowsPaths) {
    // The result is not always a piece of the input: "C:file" yields "C:\" with an added
    // backslash, and outer spaces are trimmed. A bare root such as "C:\", or a server with just
    // its share, has no folder above it and gives an empty text.
    const PathCase cases[] = {
        {"C:\\Data\\file.txt", "C:\\Data\\"},
        {"C:\\file.txt", "C:\\"},
        {"C:file", "C:\\"},
        {"c:file", "c:\\"},
        {"C:", ""},
        {"file.txt", ""},
        {"C:\\", ""},
        {"C:\\Data\\", "C:\\Data\\"},
        {"C:\\Data\\Sub\\file", "C:\\Data\\Sub\\"},
        {"C:Data\\file", "C:Data\\"},
        {"  C:\\Data\\file.txt  ", "C:\\Data\\"},
        {"Data\\file", "Data\\"},
        {"\\file", "\\"},
        {"\\", ""},
        {"\\\\server\\share\\file", "\\\\server\\share\\"},
        {"\\\\server\\share\\dir\\file", "\\\\server\\share\\dir\\"},
        {"\\\\server\\share", ""},
        {"\\\\server", ""},
        {QString::fromUtf8("C:\\D\xC3\xA4t\xC3\xA4\\\xE2\x82\xAC\\f"),
         QString::fromUtf8("C:\\D\xC3\xA4t\xC3\xA4\\\xE2\x82\xAC\\")},
    };
    for (const auto& c : cases) {
        // The flag must make no difference for a path that is accepted.
        EXPECT_EQ(ExtractFolder(c.path, true, Windows), c.expected) << Shown(c.path);
        EXPECT_EQ(ExtractFolder(c.path, false, Windows), c.expected) << Shown(c.path);
    }
}

TEST(Paths, ExtractFolderOfPosixPaths) {
    // Spaces, tabs, stars and colons are ordinary characters here and are kept. A backslash is no
    // delimiter, so a whole Windows path counts as a bare file name and gives an empty text, while
    // the doubled slash in "//file" comes back as one.
    const PathCase cases[] = {
        {"/data/file.txt", "/data/"},
        {"/file.txt", "/"},
        {"file.txt", ""},
        {"/", ""},
        {"/data/", "/data/"},
        {"/data/sub/file", "/data/sub/"},
        {"data/file", "data/"},
        {"//file", "/"},
        {"  /data/file", "  /data/"},
        {"/data /file ", "/data /"},
        {"/da\tta/f", "/da\tta/"},
        {"/a*b?/c|d", "/a*b?/"},
        {"/x:y/z", "/x:y/"},
        {"C:\\Data\\file.txt", ""},
        {QString::fromUtf8("/D\xC3\xA4t\xC3\xA4/\xE2\x82\xAC/f"),
         QString::fromUtf8("/D\xC3\xA4t\xC3\xA4/\xE2\x82\xAC/")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFolder(c.path, true, Posix), c.expected) << Shown(c.path);
        EXPECT_EQ(ExtractFolder(c.path, false, Posix), c.expected) << Shown(c.path);
    }
}

// The second argument picks the outcome for a refused path: true gives an empty text, false raises
// with the path on its own line. A forward slash is refused under Windows rules, and so is the
// extended prefix, which holds a question mark.
TEST(Paths, ExtractFolderOfARefusedPathIsEmptyOrAnException) {
    const struct {
        QString path;
        TPathFlavour flavour;
    } cases[] = {
        {"", Windows},
        {"C:/Data/file.txt", Windows},
        {"C:\\a*b", Windows},
        {"C:\\a?b", Windows},
        {"C:\\a\"b", Windows},
        {"C:\\a<b", Windows},
        {"C:\\a>b", Windows},
        {"C:\\a|b", Windows},
        {"\\\\?\\C:\\Data\\file", Windows},
        {"\\\\?\\UNC\\server\\share\\file", Windows},
        {"", Posix},
        {"/a" + QString(QChar(0)) + "b/c", Posix},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFolder(c.path, true, c.flavour), "") << Shown(c.path);
        try {
            ExtractFolder(c.path, false, c.flavour);
            ADD_FAILURE() << "no exception for " << Shown(c.path);
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "The path is invalid!\r\n" + c.path);
        }
    }
}

// For these paths the flag does not help, so a caller that allows invalid paths must still expect
// an exception.
TEST(Paths, ExtractFolderRaisesForAPathTheSystemRefusesInEitherMode) {
    const struct {
        QString path;
        TPathFlavour flavour;
    } cases[] = {
        {"   ", Windows},
        {"C:\\a" + QString(QChar(1)) + "b\\c", Windows},
        {"C:\\" + QString(257, 'x'), Windows},
        {"   ", Posix},
        {"/" + QString(PATH_MAX, 'x'), Posix},
    };
    for (const auto& c : cases)
        for (const bool allowInvalid : {true, false})
            EXPECT_THROW(ExtractFolder(c.path, allowInvalid, c.flavour), Exception)
                << Shown(c.path.left(20));
    // This is the longest accepted form: 3 + 254 + 2 = 259 characters, one fewer than the 3 + 257
    // = 260 refused above.
    EXPECT_EQ(ExtractFolder("C:\\" + QString(254, 'x') + "\\f", true, Windows),
              "C:\\" + QString(254, 'x') + "\\");
}

// Only the last dot of the name splits off the extension, so "archive.tar.gz" keeps "archive.tar"
// and ".ini" leaves nothing. Dots in folder names do not count. The colon ends the folder part
// only under Windows rules, hence "name" against "C:name".
TEST(Paths, ExtractOnlyNameDropsFolderAndExtension) {
    const PathCase windows[] = {
        {"C:\\Data\\archive.tar.gz", "archive.tar"},
        {"C:\\Data\\readme", "readme"},
        {"C:\\Data\\.ini", ""},
        {"C:name.txt", "name"},
        {"C:\\a.b\\c", "c"},
        {"C:\\Data\\", ""},
        {"", ""},
        {"a/b.c", "a/b"},
    };
    for (const auto& c : windows)
        EXPECT_EQ(ExtractOnlyName(c.path, Windows), c.expected) << Shown(c.path);
    const PathCase posix[] = {
        {"/data/archive.tar.gz", "archive.tar"},
        {"/data/readme", "readme"},
        {"/data/.ini", ""},
        {"C:name.txt", "C:name"},
        {"/a.b/c", "c"},
        {"/data/", ""},
        {"", ""},
        {"a\\b.c", "a\\b"},
    };
    for (const auto& c : posix)
        EXPECT_EQ(ExtractOnlyName(c.path, Posix), c.expected) << Shown(c.path);
}

TEST(Paths, PathCharsValidRefusesItsSetOnly) {
    // The same characters are tried under both flavours, since Posix rules refuse only the null
    // character and the empty path.
    for (const QChar refused : QStringLiteral("\"*/<>?|")) {
        EXPECT_FALSE(PathCharsValid(QStringLiteral("C:\\a") + refused, Windows))
            << int(refused.unicode());
        EXPECT_TRUE(PathCharsValid(QStringLiteral("/a") + refused, Posix))
            << int(refused.unicode());
    }
    // A control character passes this check, although CheckPathRule refuses one under Windows
    // rules.
    for (const QString& accepted : {QString("C:\\Data"), QString(QChar(1)), QString(QChar(0x20AC)),
                                    QString(":\\"), QString(" ")})
        EXPECT_TRUE(PathCharsValid(accepted, Windows)) << Shown(accepted);
    EXPECT_FALSE(PathCharsValid("", Windows));
    EXPECT_FALSE(PathCharsValid("", Posix));
    EXPECT_FALSE(PathCharsValid("/a" + QString(QChar(0)), Posix));
    EXPECT_TRUE(PathCharsValid("/a\\b:c\x01", Posix));
}

TEST(Paths, PosAfterExtendedPrefix) {
    // Positions count from 1, so 1 means no prefix. The plain prefix has 4 characters and gives 5;
    // with "UNC\" it has 8 and gives 9. Lower case "unc" is not recognised and counts as the plain
    // prefix.
    const struct {
        QString path;
        int windows, posix;
    } cases[] = {
        {"\\\\?\\UNC\\server\\share", 9, 1},
        {"\\\\?\\C:\\", 5, 1},
        {"\\\\?\\", 5, 1},
        {"\\\\?", 1, 1},
        {"\\\\server\\share", 1, 1},
        {"\\\\?\\unc\\server", 5, 1},
        {"C:\\", 1, 1},
        {"", 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PosAfterExtendedPrefix(c.path, Windows), c.windows) << Shown(c.path);
        EXPECT_EQ(PosAfterExtendedPrefix(c.path, Posix), c.posix) << Shown(c.path);
    }
}

TEST(Paths, PathFormatSupported) {
    // Under Windows rules a colon may stand only second, after a letter, counted from the end of
    // any extended prefix. That is why "1:x" fails and "\\?\UNC\C:\x" passes. Empty and blank
    // texts pass, so a caller has to check for them separately.
    const struct {
        QString path;
        bool windows, posix;
    } cases[] = {
        {"C:\\Data", true, true},
        {"   ", true, true},
        {"", true, true},
        {"a:b", true, true},
        {"C:\\Da:ta", false, true},
        {"ab:c", false, true},
        {":", false, true},
        {"1:x", false, true},
        {"\\\\?\\C:\\Data", true, true},
        {"\\\\?\\C:\\Da:ta", false, true},
        {"\\\\?\\UNC\\server\\share", true, true},
        {"\\\\?\\UNC\\C:\\x", true, true},
        {"\\\\server\\sh:are", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathFormatSupported(c.path, Windows), c.windows) << Shown(c.path);
        EXPECT_EQ(PathFormatSupported(c.path, Posix), c.posix) << Shown(c.path);
    }
}

TEST(Paths, CheckPathRuleKeepsEachUsesLimits) {
    // Its 7 + 400 = 407 characters exceed the ordinary limits; the extended prefix lifts them.
    const QString unc = "\\\\?\\C:\\" + QString(400, 'x');
    // Windows rules allow 259 characters for a name or an open file but 247 for a new folder, and
    // a misplaced colon is tolerated for a name only. Posix rules count UTF-8 bytes and leave room
    // for the final null: 1 + (PATH_MAX - 2) fits and one more does not. The letter 0xE4 takes two
    // bytes, so PATH_MAX / 2 of them are already too many.
    const struct {
        QString path;
        TPathUse use;
        TPathFlavour flavour;
        bool accepted;
    } cases[] = {
        {QString(259, 'x'), TPathUse::Name, Windows, true},
        {QString(260, 'x'), TPathUse::Name, Windows, false},
        {QString(259, 'x'), TPathUse::OpenFile, Windows, true},
        {QString(260, 'x'), TPathUse::OpenFile, Windows, false},
        {QString(247, 'x'), TPathUse::CreateFolder, Windows, true},
        {QString(248, 'x'), TPathUse::CreateFolder, Windows, false},
        {unc, TPathUse::Name, Windows, true},
        {unc, TPathUse::OpenFile, Windows, true},
        {unc, TPathUse::CreateFolder, Windows, true},
        {"C:\\a:b", TPathUse::Name, Windows, true},
        {"C:\\a:b", TPathUse::OpenFile, Windows, false},
        {"C:\\a:b", TPathUse::CreateFolder, Windows, false},
        {"C:\\a*b?", TPathUse::OpenFile, Windows, true},
        {"C:\\a\"b", TPathUse::Name, Windows, false},
        {"C:\\a|b", TPathUse::Name, Windows, false},
        {"C:\\a\x1f", TPathUse::Name, Windows, false},
        {"", TPathUse::OpenFile, Windows, false},
        {" \t ", TPathUse::CreateFolder, Windows, false},
        {"/" + QString(PATH_MAX - 2, 'x'), TPathUse::OpenFile, Posix, true},
        {"/" + QString(PATH_MAX - 1, 'x'), TPathUse::OpenFile, Posix, false},
        {"/" + QString(PATH_MAX / 2, QChar(0xE4)), TPathUse::CreateFolder, Posix, false},
        {"/a:b/c\"d|e\x01", TPathUse::CreateFolder, Posix, true},
        {"/a" + QString(QChar(0)), TPathUse::Name, Posix, false},
        {"", TPathUse::OpenFile, Posix, false},
        {"  ", TPathUse::Name, Posix, false},
    };
    for (const auto& c : cases) {
        if (c.accepted)
            EXPECT_NO_THROW(CheckPathRule(c.path, c.use, c.flavour)) << Shown(c.path.left(20));
        else
            EXPECT_THROW(CheckPathRule(c.path, c.use, c.flavour), Exception)
                << Shown(c.path.left(20));
    }
}

TEST(Paths, CheckPathRuleNamesTheProblem) {
    // Each path breaks a single rule, so the message does not depend on the order of the checks.
    // The path follows on its own line except when it is empty.
    const struct {
        QString path;
        QString message;
    } cases[] = {
        {"", "The path is empty or blank!"},
        {"C:\\a<b", "The path holds a character that is not allowed!\r\nC:\\a<b"},
        {"C:\\a:b", "The path format is not supported!\r\nC:\\a:b"},
        {QString(300, 'x'), "The path is too long!\r\n" + QString(300, 'x')},
    };
    for (const auto& c : cases) {
        try {
            CheckPathRule(c.path, TPathUse::OpenFile, Windows);
            ADD_FAILURE() << "no exception for " << Shown(c.path);
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

} // namespace
