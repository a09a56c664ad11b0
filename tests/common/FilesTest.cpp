// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Files.h"
#include "platform/os/Exceptions.h"
#include "platform/os/Trash.h"
#include "platform/ui/MessageBox.h"
#include "support/MessageBoxRecorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Tests the file existence check, text writing and reading, and deletion against real files in a
// temporary folder. The fixture's Write and Read work on raw bytes, so encodings and marks are
// checked independently of the functions under test. Message boxes go to a recorder that also
// supplies the user's answer, and ErrorOf turns a raised exception into its message so that it can
// be compared as text. Each test gets a fresh folder and recorder.
const QByteArray Utf8Mark("\xEF\xBB\xBF");

class Files : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
    // folder.
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }
    QString Path(const QString& name) const { return temp.path() + "/" + name; }
    // Missing parent folders are made first, so names such as "tree/a/b.txt" work, and an existing
    // file is truncated. A failed ASSERT returns from this helper only, not from the calling test.
    void Write(const QString& name, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(Path(name)).path());
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // The marker text keeps a file that cannot be opened apart from an empty one.
    QByteArray Read(const QString& name) const {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Only Exception and its subclasses are caught; any other type escapes and fails the test. The
    // fallback text makes a comparison fail when nothing was raised.
    template <typename Call> QString ErrorOf(Call call) const {
        try {
            call();
        } catch (const Exception& e) {
            return e.Message();
        }
        return "<no exception>";
    }

    QTemporaryDir temp;
    MessageBoxRecorder boxes;
};

// A link counts as the file it leads to, but a folder is reported with the same text as a missing
// file.
TEST_F(Files, FileExistsMsgAcceptsFilesAndLinksToThem) {
    Write("file.txt", "x");
    ASSERT_TRUE(QFile::link(Path("file.txt"), Path("link")));
    ASSERT_TRUE(QDir().mkpath(Path("folder")));
    EXPECT_TRUE(FileExistsMsg(Path("file.txt")));
    EXPECT_TRUE(FileExistsMsg(Path("link")));
    EXPECT_TRUE(boxes.Boxes.empty());

    const struct {
        QString path;
        QString box;
    } missing[] = {
        {"", "No file specified!"},
        {Path("missing.txt"), "File does not exist!\r\n" + Path("missing.txt")},
        {Path("folder"), "File does not exist!\r\n" + Path("folder")},
    };
    for (const auto& c : missing) {
        // Boxes pile up in the recorder, so they are cleared to let index 0 belong to this case.
        boxes.Boxes.clear();
        EXPECT_FALSE(FileExistsMsg(c.path));
        ASSERT_EQ(boxes.Boxes.size(), 1u);
        EXPECT_EQ(boxes.Boxes[0].Text, c.box);
    }
}

TEST_F(Files, StringToFileCreatesReplacesOrAppends) {
    // Two, three and one byte characters around a CRLF make 8 bytes, or 11 with the mark; a
    // translated line break would change that length.
    const QString text = QString::fromUtf8("\xC3\xA4\xE2\x82\xAC\r\nz");
    const QByteArray utf8 = text.toUtf8();
    // The mark is written only at the start of a file that is new or replaced. "append-never-bom"
    // asks for one but ends with just the mark it had: 3 + 3 + 8 = 14 bytes. "replace-longer"
    // shrinks from 100 bytes to 8, which would expose a missing truncation.
    const struct {
        const char* name;
        std::optional<QByteArray> before;
        bool overwrite, bom;
        QByteArray after;
    } cases[] = {
        {"new-bom", std::nullopt, true, true, Utf8Mark + utf8},
        {"new-plain", std::nullopt, true, false, utf8},
        {"new-append-bom", std::nullopt, false, true, Utf8Mark + utf8},
        {"sub/dir/new", std::nullopt, false, false, utf8},
        {"replace-longer", QByteArray(100, 'x'), true, false, utf8},
        {"replace-bom", "old", true, true, Utf8Mark + utf8},
        {"append", "old", false, false, "old" + utf8},
        {"append-never-bom", Utf8Mark + "old", false, true, Utf8Mark + "old" + utf8},
    };
    for (const auto& c : cases) {
        // No value means that the file must not exist before the call.
        if (c.before)
            Write(c.name, *c.before);
        StringToFile(Path(c.name), text, c.overwrite, c.bom);
        EXPECT_EQ(Read(c.name), c.after) << c.name;
    }
}

TEST_F(Files, StringToFileFailsLoudly) {
    // A relative path is refused before anything is created in the current folder.
    EXPECT_THROW(StringToFile("relative.txt", "x", true, false), EAssertionFailed);
    EXPECT_FALSE(QFileInfo::exists("relative.txt"));
    ASSERT_TRUE(QDir().mkpath(Path("folder")));
    // Only the start is compared, since the text after the line break is not fixed here.
    EXPECT_TRUE(ErrorOf([&] {
                    StringToFile(Path("folder"), "x", true, false);
                }).startsWith("Cannot open file: " + Path("folder") + "\r\n"));
    EXPECT_TRUE(ErrorOf([&] {
                    StringToFile(Path("folder"), "x", false, false);
                }).startsWith("Cannot open file: " + Path("folder") + "\r\n"));
}

TEST_F(Files, StringFromFileChoosesTheEncodingByMark) {
    // The four-byte character needs a surrogate pair in UTF-16, so both byte orders are tested
    // beyond single units.
    const QString text = QString::fromUtf8("a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\r\nb");
    const auto utf16 = [&](QStringConverter::Encoding encoding) {
        return QByteArray(QStringEncoder(encoding, QStringConverter::Flag::WriteBom)(text));
    };
    // Without a given encoding the mark decides, and a file without one is read as UTF-8. Just one
    // mark is dropped, so a second stays as U+FEFF. A given encoding skips only its own mark: as
    // Latin-1, the bytes FF FE are kept as two letters. That literal is split because the hex
    // escape would otherwise swallow the "a".
    const struct {
        const char* name;
        QByteArray bytes;
        TTextEncoding encoding;
        QString expected;
    } cases[] = {
        {"utf8-bom", Utf8Mark + text.toUtf8(), std::nullopt, text},
        {"utf8-plain", text.toUtf8(), std::nullopt, text},
        {"utf16le", utf16(QStringConverter::Utf16LE), std::nullopt, text},
        {"utf16be", utf16(QStringConverter::Utf16BE), std::nullopt, text},
        {"mark-only", Utf8Mark, std::nullopt, ""},
        {"empty", "", std::nullopt, ""},
        {"second-mark-kept", Utf8Mark + Utf8Mark + "x", std::nullopt, QChar(0xFEFF) + QString("x")},
        {"latin1-given", "\xE4\xFF", QStringConverter::Latin1,
         QString::fromUtf8("\xC3\xA4\xC3\xBF")},
        {"utf16le-given", utf16(QStringConverter::Utf16LE), QStringConverter::Utf16LE, text},
        {"utf8-given", Utf8Mark + "x", QStringConverter::Utf8, "x"},
        {"other-mark-not-skipped",
         "\xFF\xFE"
         "a",
         QStringConverter::Latin1,
         QString::fromUtf8("\xC3\xBF\xC3\xBE"
                           "a")},
    };
    for (const auto& c : cases) {
        Write(c.name, c.bytes);
        EXPECT_EQ(StringFromFile(Path(c.name), c.encoding), c.expected) << c.name;
    }
}

TEST_F(Files, StringFromFileRaisesForWhatItCannotRead) {
    ASSERT_TRUE(QDir().mkpath(Path("folder")));
    for (const QString& unreadable : {Path("missing.txt"), Path("gone/file.txt"), Path("folder")})
        EXPECT_TRUE(ErrorOf([&] {
                        StringFromFile(unreadable);
                    }).startsWith("Cannot open file: " + unreadable + "\r\n"))
            << unreadable.toStdString();
    // A blank path is refused with its own message instead of failing at the open.
    EXPECT_EQ(ErrorOf([] { StringFromFile("  "); }), "The path is empty or blank!");
    EXPECT_THROW(StringFromFile(""), Exception);
    EXPECT_THROW(StringFromFileList(Path("missing.txt")), Exception);
}

// CRLF is one break, while a lone CR or LF is one each, so LF followed by CR leaves an empty line
// between them. A break ends a line and does not start another: "a\n\nb\n\n" gives "a", "", "b",
// "" with no fifth entry, and an empty file gives no lines at all.
TEST_F(Files, StringFromFileListEndsLinesAtEachKindOfBreak) {
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"final-break", "a\r\n", {"a"}},
        {"empty-line-kept", "a\n\nb\n\n", {"a", "", "b", ""}},
        {"lf-cr", "a\n\rb", {"a", "", "b"}},
        {"break-only", "\r\n", {""}},
        {"empty", "", {}},
        {"marked", Utf8Mark + "x\ny", {"x", "y"}},
    };
    for (const auto& c : cases) {
        Write(c.name, c.bytes);
        EXPECT_EQ(StringFromFileList(Path(c.name)), c.lines) << c.name;
    }
}

TEST_F(Files, ShellDeleteItemMovesToTheTrashOrDeletes) {
    Write("trash-me.txt", "1");
    Write("tree/a/b.txt", "2");
    Write("delete-me.txt", "3");
    Write("delete-tree/a/b.txt", "4");
    Write("target/keep.txt", "5");
    ASSERT_TRUE(QFile::link(Path("target"), Path("link")));

    EXPECT_TRUE(ShellDeleteItem(Path("trash-me.txt"), true, false, false));
    // The trailing slash must not change the name under which the folder lands in the trash.
    EXPECT_TRUE(ShellDeleteItem(Path("tree/"), true, false, false));
    EXPECT_EQ(QFile(Trash::Folder() + "files/trash-me.txt").size(), 1);
    EXPECT_TRUE(QFileInfo::exists(Trash::Folder() + "files/tree/a/b.txt"));

    EXPECT_TRUE(ShellDeleteItem(Path("delete-me.txt"), false, false, false));
    EXPECT_TRUE(ShellDeleteItem(Path("delete-tree"), false, false, false));
    // Deleting a link removes the link itself; the file in its target folder has to survive.
    EXPECT_TRUE(ShellDeleteItem(Path("link"), false, false, false));
    EXPECT_TRUE(QFileInfo::exists(Path("target/keep.txt")));

    // exists() follows links and is false for a dangling one, so isSymLink() is needed to notice a
    // link left behind.
    for (const char* gone : {"trash-me.txt", "tree", "delete-me.txt", "delete-tree", "link"})
        EXPECT_FALSE(QFileInfo::exists(Path(gone)) || QFileInfo(Path(gone)).isSymLink()) << gone;
    for (const bool undo : {true, false}) {
        EXPECT_FALSE(ShellDeleteItem(Path("missing"), undo, false, false));
        EXPECT_FALSE(ShellDeleteItem("", undo, false, false));
    }
    // The empty and missing paths above must not end up deleting the folder around them.
    EXPECT_TRUE(QFileInfo::exists(temp.path()));
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(Files, ShellDeleteItemAsksFirstUnlessSilent) {
    // The user is asked only when `confirm` is set and `silent` is not, and then only IDYES
    // deletes. The cases that ask nothing still carry IDNO, which proves that the answer is not
    // consulted.
    const struct {
        bool undo, confirm, silent;
        int answer;
        bool asked, deleted;
    } cases[] = {
        {true, true, false, IDNO, true, false},  {true, true, false, IDYES, true, true},
        {false, true, false, IDNO, true, false}, {false, true, false, IDYES, true, true},
        {true, true, true, IDNO, false, true},   {false, false, false, IDNO, false, true},
        {false, false, true, IDNO, false, true},
    };
    for (const auto& c : cases) {
        // The file is written anew because the previous case may have deleted it.
        Write("item.txt", "x");
        boxes.Boxes.clear();
        boxes.Answer = c.answer;
        EXPECT_EQ(ShellDeleteItem(Path("item.txt"), c.undo, c.confirm, c.silent), c.deleted);
        EXPECT_EQ(QFileInfo::exists(Path("item.txt")), !c.deleted);
        ASSERT_EQ(boxes.Boxes.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(boxes.Boxes[0].Flags, MB_YESNO | MB_ICONQUESTION);
            // Only the path at the end is checked, which leaves the wording of the question free.
            EXPECT_TRUE(boxes.Boxes[0].Text.endsWith("\r\n" + Path("item.txt")));
        }
    }
}

} // namespace
