#include "platform/os/IniFile.h"
#include "support/FileBytes.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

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

        EXPECT_EQ(Ini.ReadString("GRÖßE", "name", {}), QString::fromUtf8("東京 🙂"));
        EXPECT_EQ(Ini.ReadInteger("Größe", "Other", 0), 1);

        Ini.WriteString("Größe", "Name", "Zürich");
        Ini.WriteString("Größe", "New", "ß");
        EXPECT_EQ(ReadFileBytes(Path),
                  encoded("[Größe]" + eol + "Name=Zürich" + eol + "Other=1" + eol + "New=ß" + eol));
    }
}

TEST_F(IniFileEncoding, DamagedLinesReadAsMissingAndSurviveAWrite) {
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
    for (const QByteArray& bytes : {binary, QByteArray(4096, '\0')}) {
        WriteFileBytes(Path, bytes);
        EXPECT_EQ(Ini.ReadString("S", "K", "dflt"), "dflt");
        EXPECT_FALSE(Ini.SectionExists("S"));

        Ini.WriteString("S", "K", "v");
        EXPECT_EQ(ReadFileBytes(Path), bytes + "\n[S]\nK=v\n");
        EXPECT_EQ(Ini.ReadString("S", "K", "dflt"), "v");
    }
}

} // namespace
