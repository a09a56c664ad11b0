// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Folders.h"
#include "platform/os/Exceptions.h"
#include "support/MessageBoxRecorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <gtest/gtest.h>

namespace {

// Checks how folders are recognised and created, and which failures become a return value, a
// message box or an exception. Every test starts with a real folder, a plain file, a link to the
// folder and a link to nothing, all inside a temporary folder. The recorder shows whether a
// function spoke to the user.
class Folders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(QDir().mkpath(Dir("existing")));
        QFile file(Dir("file.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QFile::link(Dir("existing"), Dir("link")));
        ASSERT_TRUE(QFile::link(Dir("gone"), Dir("dangling")));
    }
    QString Dir(const QString& name) const { return temp.path() + "/" + name; }

    QTemporaryDir temp;
    MessageBoxRecorder boxes;
};

TEST_F(Folders, DirectoryExists) {
    // Trailing spaces are part of the name and are not trimmed. The path with a null character
    // must be false although the text before it names an existing folder, as a cut at the null
    // would find that folder.
    const struct {
        QString path;
        bool followed, unfollowed;
    } cases[] = {
        {Dir("existing"), true, true},
        {Dir("existing/"), true, true},
        {Dir("existing "), false, false},
        {Dir("existing/ "), false, false},
        {Dir("file.txt"), false, false},
        {Dir("missing"), false, false},
        {Dir("link"), true, false},
        {Dir("dangling"), false, false},
        {Dir("existing") + QChar(0) + "x", false, false},
        {"", false, false},
        {"/", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DirectoryExists(c.path), c.followed) << c.path.toStdString();
        EXPECT_EQ(DirectoryExists(c.path, false), c.unfollowed) << c.path.toStdString();
    }
}

TEST_F(Folders, DirectoryExistMsgTellsWhyAFolderIsMissing) {
    // The reason depends on the path: empty, relative or simply absent. A Windows drive path does
    // not start at the root here, so it counts as relative.
    const struct {
        QString path;
        QString box;
    } cases[] = {
        {"", "DirectoryExistMsg: No folder specified!"},
        {Dir("missing"), "Folder does not exist:\r\n" + Dir("missing")},
        {Dir("existing "), "Folder does not exist:\r\n" + Dir("existing ")},
        {"relative/folder",
         "A relative path was provided instead of a full path!\r\nrelative/folder"},
        {"C:\\Data", "A relative path was provided instead of a full path!\r\nC:\\Data"},
    };
    for (const auto& c : cases) {
        boxes.Boxes.clear();
        EXPECT_FALSE(DirectoryExistMsg(c.path));
        ASSERT_EQ(boxes.Boxes.size(), 1u) << c.path.toStdString();
        EXPECT_EQ(boxes.Boxes[0].Text, c.box);
    }
    boxes.Boxes.clear();
    EXPECT_TRUE(DirectoryExistMsg(Dir("existing")));
    EXPECT_TRUE(boxes.Boxes.empty());
}

// The result is 0 when the folder was already there, 1 when it was created and -1 when it could
// not be, as with a plain file in the middle of the path.
TEST_F(Folders, ForceDirectoriesReportsWhatItDid) {
    EXPECT_EQ(ForceDirectories(Dir("existing")), 0);
    EXPECT_EQ(ForceDirectories(Dir("a/b/c/")), 1);
    EXPECT_TRUE(QFileInfo(Dir("a/b/c")).isDir());
    EXPECT_EQ(ForceDirectories(Dir("a/b/c/")), 0);
    EXPECT_EQ(ForceDirectories(Dir("file.txt/sub")), -1);
    EXPECT_FALSE(QFileInfo::exists(Dir("file.txt/sub")));
    EXPECT_EQ(ForceDirectories(Dir("trailing ")), -1);
}

TEST_F(Folders, ForceDirectoriesRaisesForAnEmptyOrRefusedFolder) {
    try {
        ForceDirectories("");
        ADD_FAILURE() << "an empty folder was accepted";
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(e.Message().startsWith("ForceDirectories - Parameter is empty! ("));
    }
    // The last name alone has PATH_MAX characters, so the full path is too long. The Msg variant
    // lets these exceptions through and shows no box.
    for (const QString& refused :
         {QString("   "), Dir("a") + QChar(0) + "b", Dir(QString(PATH_MAX, 'x'))}) {
        EXPECT_THROW(ForceDirectories(refused), Exception) << refused.left(40).toStdString();
        EXPECT_THROW(ForceDirectoriesMsg(refused), Exception) << refused.left(40).toStdString();
    }
    // A path cut at its null character would have created "a".
    EXPECT_FALSE(QFileInfo::exists(Dir("a")));
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(Folders, ForceDirectoriesMsgShowsABoxOnlyWhenTheFolderIsStillMissing) {
    EXPECT_TRUE(ForceDirectoriesMsg(Dir("existing")));
    EXPECT_TRUE(ForceDirectoriesMsg(Dir("new/sub")));
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_FALSE(ForceDirectoriesMsg(Dir("file.txt/sub")));
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text,
              "Cannot create folder: " + Dir("file.txt/sub") +
                  "\r\nProbably you are trying to write to a folder to which you don't have "
                  "write permissions, or, the folder you want to create is invalid.");
}

} // namespace
