// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Exceptions.h"
#include "platform/os/IniFile.h"
#include "support/FileBytes.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <tuple>

namespace {

// Checks which bytes TIniFile reads and writes for UTF-8 and UTF-16 files, whole, damaged or not
// text at all. A test puts raw bytes at Path, reads and writes through Ini and, where the result
// is known, compares the raw bytes afterwards. One Ini serves a whole test while the file is
// rewritten beneath it, so its reads have to follow the file's present content. Wide builds the
// UTF-16 inputs, and WriteThriceAndCheck is the shared check for damaged ones.
class IniFileEncoding : public ::testing::Test {
protected:
    QTemporaryDir Folder;
    QString Path = Folder.filePath("settings.ini");
    TIniFile Ini{Path};
};

TEST_F(IniFileEncoding, TheByteOrderMarkChoosesTheEncodingAndIsKept) {
    const struct {
        const char* name;
        QByteArray mark;
        QStringConverter::Encoding encoding;
        const char* lineEnd;
    } cases[] = {
        {"UTF-8", "", QStringConverter::Utf8, "\n"},
        {"UTF-8 CRLF", "", QStringConverter::Utf8, "\r\n"},
        {"UTF-8 with mark", "\xEF\xBB\xBF", QStringConverter::Utf8, "\r\n"},
        {"UTF-16 LE", "\xFF\xFE", QStringConverter::Utf16LE, "\r\n"},
        {"UTF-16 BE", "\xFE\xFF", QStringConverter::Utf16BE, "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString eol = c.lineEnd;
        const auto encoded = [&](const QString& text) {
            return c.mark + QStringEncoder(c.encoding).encode(text);
        };
        WriteFileBytes(Path, encoded("[Größe]" + eol + "Name=東京 🙂" + eol + "Other=1" + eol));

        // The file spells the section Größe, so finding GRÖßE needs Ö and ö to compare equal,
        // beyond ASCII case folding.
        EXPECT_EQ(Ini.ReadString("GRÖßE", "name", {}), QString::fromUtf8("東京 🙂"));
        EXPECT_EQ(Ini.ReadInteger("Größe", "Other", 0), 1);

        Ini.WriteString("Größe", "Name", "Zürich");
        Ini.WriteString("Größe", "New", "ß");
        EXPECT_EQ(ReadFileBytes(Path),
                  encoded("[Größe]" + eol + "Name=Zürich" + eol + "Other=1" + eol + "New=ß" + eol));
    }
}

TEST_F(IniFileEncoding, DamagedLinesReadAsMissingAndSurviveAWrite) {
    // Three lines are not valid UTF-8: 0x80 cannot start a character, 0xC3 is followed by "("
    // instead of a continuation byte, and 0xE2 0x82 lacks its third byte. The lone CRLF after C=3
    // shows that a line keeps its own end.
    const QByteArray damaged = "[S]\n"
                               "A=1\n"
                               "B=\x80\xFF broken\n"
                               "\xC3(=2\n"
                               "C=3\r\n"
                               "[T]\n"
                               "D=\xE2\x82"; // cut inside a character, without a line end
    WriteFileBytes(Path, damaged);
    EXPECT_EQ(Ini.ReadString("S", "A", {}), "1");
    EXPECT_EQ(Ini.ReadString("S", "B", "dflt"), "dflt");
    EXPECT_EQ(Ini.ReadInteger("S", "C", 0), 3);
    EXPECT_EQ(Ini.ReadString("T", "D", "dflt"), "dflt");
    EXPECT_EQ(Ini.ReadSection("S"), QStringList({"A", "C"}));

    Ini.WriteString("S", "A", "one");
    // D is the last line and has no line end, so one must be added before E=5 or the two would run
    // together.
    Ini.WriteString("T", "E", "5");
    EXPECT_EQ(ReadFileBytes(Path), "[S]\n"
                                   "A=one\n"
                                   "B=\x80\xFF broken\n"
                                   "\xC3(=2\n"
                                   "C=3\r\n"
                                   "[T]\n"
                                   "D=\xE2\x82\n"
                                   "E=5\n");
}

TEST_F(IniFileEncoding, ABinaryFileReadsDefaultsAndKeepsItsBytesOnAWrite) {
    std::mt19937 generator(20240229);
    QByteArray binary;
    for (int i = 0; i < 64 * 1024; ++i)
        binary += char(generator() & 0xFF);
    binary[0] = 'Z'; // no byte-order mark by chance
    binary.chop(1);
    binary += 'Z'; // no line end at the end
    // Neither input ends in a line end, so the write has to add one before [S]; otherwise the new
    // header would be part of the last line and K could not be read back.
    for (const QByteArray& bytes : {binary, QByteArray(4096, '\0')}) {
        WriteFileBytes(Path, bytes);
        EXPECT_EQ(Ini.ReadString("S", "K", "dflt"), "dflt");
        EXPECT_FALSE(Ini.SectionExists("S"));

        Ini.WriteString("S", "K", "v");
        EXPECT_EQ(ReadFileBytes(Path), bytes + "\n[S]\nK=v\n");
        EXPECT_EQ(Ini.ReadString("S", "K", "dflt"), "v");
    }
}

// Puts the matching mark before the text, since the encoder writes none by default: "[" becomes FF
// FE 5B 00 in little-endian order and FE FF 00 5B in big-endian order.
QByteArray Wide(QStringConverter::Encoding encoding, const QString& text) {
    const QByteArray mark =
        encoding == QStringConverter::Utf16LE ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    return mark + QStringEncoder(encoding).encode(text);
}

// Writes the same values three times. Each write must read back or be refused with the file
// left as it was, and the file must not grow after the first time. Gives the writes refused.
int WriteThriceAndCheck(TIniFile& ini) {
    // Undamaged, the inputs have K in section S and no section T, so the first pair replaces a
    // value and the second adds a section.
    const std::tuple<QString, QString, QString> Writes[] = {{"S", "K", "new"}, {"T", "N", "1"}};
    int refused = 0;
    qsizetype size = -1;
    for (int save = 1; save <= 3; ++save) {
        SCOPED_TRACE(save);
        for (const auto& [section, key, value] : Writes) {
            const QByteArray before = ReadFileBytes(ini.FileName());
            try {
                ini.WriteString(section, key, value);
                EXPECT_EQ(ini.ReadString(section, key, {}), value) << "swallowed";
            } catch (const EIniFileException&) {
                ++refused;
                EXPECT_EQ(ReadFileBytes(ini.FileName()), before) << "changed, yet refused";
            }
        }
        const qsizetype now = ReadFileBytes(ini.FileName()).size();
        // The first save may add lines, so nothing is compared until size holds its result; saves
        // two and three must match it.
        if (size >= 0) {
            EXPECT_EQ(now, size) << "grew on writing the same values";
        }
        size = now;
    }
    return refused;
}

TEST_F(IniFileEncoding, AByteLostOrAddedInAWideFileCostsOnlyItsLine) {
    const QString text = "[A]\r\nX=1\r\nY=2\r\n[S]\r\nK=old\r\n";
    // "[A]\r\nX=" has 7 units, so this is 2 + 14 = 16, the first byte of the 1 in X=1.
    const qsizetype inX = 2 + 2 * QString("[A]\r\nX=").size(); // the mark, then units
    const struct {
        const char* name;
        std::function<QByteArray(QByteArray)> damage;
        // Whether the damage falls on the X line. A byte added or lost there shifts the units
        // behind it by one byte, yet Y on the next line must still be read.
        bool xLost;
    } damages[] = {
        {"a byte added", [&](QByteArray b) { return b.insert(inX, '\x7F'); }, true},
        {"a byte lost", [&](QByteArray b) { return b.remove(inX, 1); }, true},
        {"a byte added at the end", [](QByteArray b) { return b + 'Z'; }, false},
        {"the last line end cut in half", [](QByteArray b) { return b.chopped(1); }, false},
    };
    for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        for (const auto& d : damages) {
            SCOPED_TRACE(std::string(d.name) +
                         (encoding == QStringConverter::Utf16LE ? " LE" : " BE"));
            WriteFileBytes(Path, d.damage(Wide(encoding, text)));
            EXPECT_EQ(Ini.ReadString("A", "Y", {}), "2");
            EXPECT_EQ(Ini.ReadString("A", "X", "lost"), d.xLost ? "lost" : "1");
            EXPECT_EQ(WriteThriceAndCheck(Ini), 0);
            EXPECT_EQ(Ini.ReadString("A", "Y", {}), "2");
        }
    }
}

TEST_F(IniFileEncoding, EveryWriteToADamagedWideFileReadsBackOrIsRefused) {
    const QString text = "[Window]\r\nLeft=10\r\nTop=20\r\n[S]\r\nK=old\r\nName=東京\r\n"
                         "[Other]\r\nA=1\r\n";
    std::mt19937 generator(8);
    for (int input = 0; input < 200; ++input) {
        SCOPED_TRACE(input);
        QByteArray bytes =
            Wide(input % 2 ? QStringConverter::Utf16LE : QStringConverter::Utf16BE, text);
        for (unsigned changes = 1 + generator() % 3; changes > 0; --changes) {
            // Starts at 2 to leave the mark intact, since changing it would change the encoding
            // rather than damage the text.
            const qsizetype at = 2 + qsizetype(generator() % quint32(bytes.size() - 2));
            switch (generator() % 3) {
            case 0:
                bytes.insert(at, char(generator()));
                break;
            case 1:
                bytes.remove(at, 1);
                break;
            default:
                bytes[at] = char(generator());
            }
        }
        WriteFileBytes(Path, bytes);
        // The count is ignored because random damage may lead to a refusal; the checks inside
        // accept either outcome.
        WriteThriceAndCheck(Ini);
    }
}

TEST_F(IniFileEncoding, AValueTheEncodingCannotHoldIsRefused) {
    WriteFileBytes(Path, "[S]\nK=old\n");
    // 0xD800 is half of a surrogate pair and x is not its other half, so the value has no UTF-8
    // form.
    EXPECT_THROW(Ini.WriteString("S", "K", QString(QChar(0xD800)) + "x"), EIniFileException);
    EXPECT_EQ(ReadFileBytes(Path), "[S]\nK=old\n");
}

} // namespace
