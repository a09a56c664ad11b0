// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Files.h"
#include "platform/os/Trash.h"
#include "platform/ui/Application.h"
#include "support/MessageBoxRecorder.h"
#include "support/RawNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

// gtest finds a PrintTo by the namespace of the argument's type. QString lives in the global
// namespace, so this has to stand outside the unnamed one below.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Names that a shell would split, expand or run, or that an option parser would take.
const char* const HostileNames[] = {
    "a b",
    "it's \"quoted\"",
    "$(touch pwned)",
    "`touch pwned`",
    "a;b",
    "a|b",
    "a&b",
    "line\nbreak",
    "-rf",
    "--",
    "100%",
    "%s%n",
    " leading and trailing ",
    "*",
    "?",
};

// Each test gets its own temporary folder, and the recorder starts without boxes.
class DeleteItem : public ::testing::Test {
protected:
    void SetUp() override {
        Application::SetTitle("Haldrix");
        ASSERT_TRUE(temp.isValid());
    }
    // The raw file is removed by its bytes, since no QString encodes to that name; where a test
    // made none, the call just fails. A file named "pwned" would mean that a shell ran one of the
    // names, in the temporary folder or in the working folder.
    void TearDown() override {
        ::unlink(RawPath().constData());
        EXPECT_FALSE(QFile::exists(Path("pwned")));
        EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
    }
    QString Path(const QString& name) const { return temp.path() + "/" + name; }
    // Missing parent folders are created first, so "tree/sub/own.txt" works without preparation.
    void Write(const QString& name, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(Path(name)).path());
        ASSERT_TRUE(WriteRawFile(QFile::encodeName(Path(name)), bytes)) << name.toStdString();
    }
    QByteArray Read(const QString& name) const {
        return ReadRawFile(QFile::encodeName(Path(name)));
    }
    // The target is not checked, which lets tests make dangling links and loops.
    void Link(const QString& target, const QString& name) const {
        ASSERT_TRUE(QFile::link(target, Path(name))) << name.toStdString();
    }
    // A name with the byte FF, which is not UTF-8.
    QByteArray RawPath() const { return QFile::encodeName(temp.path()) + "/bad\xFF"; }
    static QString Trashed(const QString& name) { return Trash::Folder() + "files/" + name; }

    QTemporaryDir temp;
    MessageBoxRecorder boxes;
};

TEST_F(DeleteItem, ALinkGoesButNeverWhatItPointsAt) {
    // A delimiter after a link normally makes the system resolve it to its target. The call must
    // remove the link itself with no, one or two delimiters.
    for (const bool undo : {false, true})
        for (const char* delimiters : {"", "/", "//"}) {
            SCOPED_TRACE(std::string(undo ? "trash " : "delete ") + "dirlink" + delimiters);
            Write("target/keep.txt", "keep");
            Write("file.txt", "file");
            Link(Path("target"), "dirlink");
            Link(Path("file.txt"), "filelink");
            Link(Path("missing"), "dangling");
            // The two links point at each other, so following either would never reach an item.
            Link(Path("loop2"), "loop1");
            Link(Path("loop1"), "loop2");
            for (const char* link : {"dirlink", "filelink", "dangling", "loop1"}) {
                EXPECT_TRUE(ShellDeleteItem(Path(link) + delimiters, undo, false, true)) << link;
                // QFile::exists follows links and would call a dangling one missing even while it
                // is still there, so the raw check is needed.
                EXPECT_FALSE(RawItemExists(Path(link))) << link;
            }
            EXPECT_EQ(Read("target/keep.txt"), "keep");
            EXPECT_EQ(Read("file.txt"), "file");
            // Only loop1 was deleted, so its partner must remain. It is removed by hand because
            // the next round creates it again.
            EXPECT_TRUE(RawItemExists(Path("loop2")));
            QFile::remove(Path("loop2"));
            if (undo) {
                // What lies in the trash must be the link, not a copy of the folder it pointed at.
                EXPECT_TRUE(QFileInfo(Trashed("dirlink")).isSymLink());
            }
            // Emptying the trash frees the name "dirlink", under which the next round looks for
            // its link.
            QDir(Trash::Folder()).removeRecursively();
        }
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(DeleteItem, AFolderTreeGoesWithoutFollowingTheLinksInside) {
    Write("outside/keep.txt", "keep");
    Write("outside/sub/deep.txt", "deep");
    Write("tree/own.txt", "own");
    Write("tree/sub/own.txt", "own");
    Link(Path("outside"), "tree/to-folder");
    Link(Path("outside") + "/", "tree/sub/to-folder-slash");
    Link(Path("outside/keep.txt"), "tree/to-file");
    Link(Path("missing"), "tree/dangling");
    // This link points at itself, and "up" leads from tree/sub back to tree, so a walk that
    // followed links would go round in circles.
    Link(Path("tree/loop"), "tree/loop");
    Link("..", "tree/sub/up");
    ASSERT_TRUE(
        QFile::setPermissions(Path("outside/sub"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    EXPECT_TRUE(ShellDeleteItem(Path("tree/"), false, false, false));
    EXPECT_FALSE(RawItemExists(Path("tree")));
    EXPECT_EQ(Read("outside/keep.txt"), "keep");
    EXPECT_EQ(Read("outside/sub/deep.txt"), "deep");
    EXPECT_TRUE(boxes.Boxes.empty());
    // Entries can be removed only from a writable folder, so the permission is given back for the
    // clean-up of the temporary folder.
    QFile::setPermissions(Path("outside/sub"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(DeleteItem, HostileNamesArriveWholeAndOnlyTheirItemGoes) {
    QStringList names;
    for (const char* name : HostileNames)
        names << QString::fromUtf8(name);
    // The first name has 250 bytes, 252 with ".d", close to the usual limit of 255 and with little
    // room for a suffix. The second has only 84 characters but 164 bytes in UTF-8.
    names << QString(250, QChar('n')) << QString(80, QChar(u'\u00e4')) + ".txt";
    Write("keep", "keep");
    for (const bool undo : {false, true})
        for (const QString& name : names) {
            SCOPED_TRACE((undo ? "trash " : "delete ") + name.toStdString());
            // The file holds its own name as content, which later tells it apart in the trash.
            Write(name, name.toUtf8());
            Write(name + ".d/inner", "inner");
            EXPECT_TRUE(ShellDeleteItem(Path(name), undo, false, false));
            EXPECT_TRUE(ShellDeleteItem(Path(name + ".d") + "/", undo, false, false));
            EXPECT_FALSE(RawItemExists(Path(name)));
            EXPECT_FALSE(RawItemExists(Path(name + ".d")));
            if (undo) {
                // Entries are recognised by content and not by name, so the test does not depend
                // on what the trash calls them. Hidden ones are listed too, or the count of two
                // could miss something.
                const QFileInfoList trashed =
                    QDir(Trash::Folder() + "files")
                        .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
                ASSERT_EQ(trashed.size(), 2);
                for (const QFileInfo& entry : trashed) {
                    const QString file = entry.filePath() + (entry.isDir() ? "/inner" : "");
                    EXPECT_EQ(ReadRawFile(QFile::encodeName(file)),
                              entry.isDir() ? QByteArray("inner") : name.toUtf8());
                }
                QDir(Trash::Folder()).removeRecursively();
            }
        }
    // Names such as "*" and "?" came up in the loop; an expanded star would have taken this file
    // along.
    EXPECT_EQ(Read("keep"), "keep");
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(DeleteItem, ANameThatIsNotUtf8IsRefusedRatherThanTakenForAnother) {
    // Qt shows the byte FF as U+FFFD, which is also a valid name of its own.
    const QString shown = QStringLiteral("bad\uFFFD");
    // Two files now exist that Qt shows with the same text, so the text does not tell which one is
    // meant. Both must survive, whatever the mode.
    ASSERT_TRUE(WriteRawFile(RawPath(), "raw"));
    Write(shown, "literal");
    for (const bool undo : {false, true})
        for (const bool silent : {false, true}) {
            boxes.Boxes.clear();
            EXPECT_FALSE(ShellDeleteItem(Path(shown), undo, false, silent));
            EXPECT_EQ(ReadRawFile(RawPath()), "raw");
            EXPECT_EQ(Read(shown), "literal");
            ASSERT_EQ(boxes.Boxes.size(), silent ? 0u : 1u);
            if (!silent) {
                EXPECT_EQ(boxes.Boxes[0].Title, "Haldrix - Error");
                EXPECT_TRUE(boxes.Boxes[0].Text.contains(Path(shown)))
                    << boxes.Boxes[0].Text.toStdString();
            }
        }
    // With the raw file gone the text has one meaning again, and the same call succeeds.
    ASSERT_EQ(::unlink(RawPath().constData()), 0);
    EXPECT_TRUE(ShellDeleteItem(Path(shown), false, false, false));
    EXPECT_FALSE(RawItemExists(Path(shown)));
}

TEST_F(DeleteItem, PathsThatNameAFolderFromInsideAreRefusedAndSaySo) {
    Write("sub/keep.txt", "keep");
    // A path ending in a dot entry names a folder from within, and the root has no folder above
    // it. All are refused with a box that repeats the path as given, including its delimiters.
    for (const bool undo : {false, true})
        for (const QString& path :
             {Path("sub/."), Path("sub/./"), Path("sub/.."), QString("/"), QString("//")}) {
            SCOPED_TRACE(path.toStdString());
            boxes.Boxes.clear();
            EXPECT_FALSE(ShellDeleteItem(path, undo, false, false));
            ASSERT_EQ(boxes.Boxes.size(), 1u);
            EXPECT_TRUE(boxes.Boxes[0].Text.startsWith(
                (undo ? "Cannot move to the trash: " : "Cannot delete: ") + path + "\r\n"));
            EXPECT_EQ(Read("sub/keep.txt"), "keep");
        }
}

TEST_F(DeleteItem, WhenNothingCanTrashItTheItemStaysAndTheUserIsToldWhy) {
    Write("blocker", "a file where the data folder should be");
    Write("item.txt", "item");
    // The variable is put back before the checks begin, because a failing ASSERT leaves the test
    // at once and later tests need the usual trash folder.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // The data folder would have to be created below "blocker", which is a plain file, so no trash
    // folder can be made there.
    qputenv("XDG_DATA_HOME", QFile::encodeName(Path("blocker/share")));
    // The silent call adds no box. The second one asks first, gets IDYES and then reports the
    // failure, which makes two boxes in all.
    const bool silentResult = ShellDeleteItem(Path("item.txt"), true, false, true);
    boxes.Answer = IDYES;
    const bool result = ShellDeleteItem(Path("item.txt"), true, true, false);
    qputenv("XDG_DATA_HOME", dataHome);

    EXPECT_FALSE(silentResult);
    EXPECT_FALSE(result);
    EXPECT_EQ(Read("item.txt"), "item");
    ASSERT_EQ(boxes.Boxes.size(), 2u) << "the question, then the reason";
    EXPECT_EQ(boxes.Boxes[1].Title, "Haldrix - Error");
    EXPECT_EQ(boxes.Boxes[1].Flags, MB_ICONERROR);
    EXPECT_TRUE(
        boxes.Boxes[1].Text.startsWith("Cannot move to the trash: " + Path("item.txt") + "\r\n"))
        << boxes.Boxes[1].Text.toStdString();
    // The text must be longer than its fixed beginning, so some reason follows the path.
    EXPECT_GT(boxes.Boxes[1].Text.size(),
              ("Cannot move to the trash: " + Path("item.txt") + "\r\n").size());
}

} // namespace
