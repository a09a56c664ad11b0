// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Exceptions.h"
#include "platform/os/IniFile.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Checks that writes made inside WriteAtOnce are held back from the disk and land in one
// replacement of the file when the outermost call ends. The tests look at the file's bytes and
// inode number to tell what is on disk, and read through TIniFile objects to tell what callers
// see. Gathering belongs to the file rather than to the object, so a second object on the same
// path joins in. The last test forks writers and kills them to show that no round lands half done.
class IniFileGather : public ::testing::Test {
protected:
    QStringList FolderEntries() const {
        return QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    // Replacing a file by a rename brings a new inode number, so a changed number tells a
    // replacement from a write in place. Gives 0 when the file is not there.
    ino_t Inode() const {
        struct stat status {};
        return stat(QFile::encodeName(Path).constData(), &status) == 0 ? status.st_ino : 0;
    }

    QTemporaryDir Folder;
    QString Path = Folder.filePath("settings.ini");
};

TEST_F(IniFileGather, WritesReachTheDiskTogetherWhenTheWorkEndsAndAreSeenMeanwhile) {
    WriteFileBytes(Path, "[S]\nOld=1\n");
    const ino_t before = Inode();
    TIniFile ini(Path);
    ini.WriteAtOnce([&] {
        for (int i = 0; i < 50; ++i)
            ini.WriteInteger("S", QStringLiteral("K%1").arg(i), i);
        ini.WriteString("S", "Old", "2");
        ini.DeleteKey("S", "K3");
        ini.EraseSection("Gone");
        ini.WriteString("T", "K", "v");
        EXPECT_EQ(ReadFileBytes(Path), "[S]\nOld=1\n");
        EXPECT_EQ(Inode(), before);
        // Every object on the file reads what was gathered, whatever name it opened it by.
        const TIniFile other(Folder.path() + "/./settings.ini");
        EXPECT_EQ(other.ReadInteger("S", "K49", -1), 49);
        EXPECT_EQ(other.ReadString("S", "Old", {}), "2");
        EXPECT_FALSE(other.ValueExists("S", "K3"));
    });
    EXPECT_NE(Inode(), before);
    EXPECT_EQ(ini.ReadString("S", "Old", {}), "2");
    // Old and K0 to K49 make 51 keys, less the deleted K3.
    EXPECT_EQ(ini.ReadSection("S").size(), 50);
    EXPECT_EQ(ini.ReadString("T", "K", {}), "v");

    // Gathering is over: a single write reaches the disk at once again.
    ini.WriteString("S", "Old", "3");
    EXPECT_EQ(TIniFile(Path).ReadString("S", "Old", {}), "3");
    EXPECT_TRUE(ReadFileBytes(Path).contains("Old=3"));
}

TEST_F(IniFileGather, NestedCallsAndOtherObjectsWriteOnceAtTheOutermostEnd) {
    TIniFile outer(Path);
    outer.WriteAtOnce([&] {
        TIniFile inner(Path);
        inner.WriteAtOnce([&] { inner.WriteString("Inner", "K", "1"); });
        // A plain write with no WriteAtOnce of its own is gathered too, as the outer call on the
        // same file is still open.
        TIniFile(Path).WriteString("Other", "K", "2");
        EXPECT_FALSE(QFile::exists(Path));
    });
    EXPECT_EQ(ReadFileBytes(Path), "[Inner]\nK=1\n[Other]\nK=2\n");
}

TEST_F(IniFileGather, AWorkThatRaisesStillWritesWhatItGatheredAndItsExceptionPasses) {
    TIniFile ini(Path);
    EXPECT_THROW(ini.WriteAtOnce([&] {
        ini.WriteString("S", "Before", "1");
        throw std::runtime_error("midway");
    }),
                 std::runtime_error);
    EXPECT_EQ(ReadFileBytes(Path), "[S]\nBefore=1\n");
    // The exception must also have ended the gathering, or this write would stay off the disk.
    ini.WriteString("S", "After", "2");
    EXPECT_EQ(ReadFileBytes(Path), "[S]\nBefore=1\nAfter=2\n");
}

// The file is read again when the gathered writes are made: what another writer saved in the
// meantime stays.
TEST_F(IniFileGather, KeepsWhatAnotherWriterSavedWhileItGathered) {
    WriteFileBytes(Path, "[S]\nA=old\n");
    TIniFile ini(Path);
    ini.WriteAtOnce([&] {
        ini.WriteString("S", "A", "mine");
        // Goes straight to the file, past TIniFile. Just A was gathered, so the final save must
        // set A in this newer content and leave Theirs alone.
        WriteFileBytes(Path, "[S]\nA=old\n[Theirs]\nB=1\n");
    });
    EXPECT_EQ(ReadFileBytes(Path), "[S]\nA=mine\n[Theirs]\nB=1\n");
}

TEST_F(IniFileGather, AFailedReplaceRaisesLeavesTheOldFileAndNoTemporary) {
    WriteFileBytes(Path, "[S]\nK=old\n");
    TIniFile ini(Path);
    // A line takes 104 or 105 bytes, over 10000 for the 100 keys, so the result cannot fit under
    // the limit of 4096.
    const auto gatherTooMuch = [&] {
        for (int i = 0; i < 100; ++i)
            ini.WriteString("S", QStringLiteral("K%1").arg(i), QString(100, u'n'));
    };
    {
        FileSizeLimit limit(4096);
        try {
            ini.WriteAtOnce(gatherTooMuch);
            ADD_FAILURE() << "no exception";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message(), "Unable to write to " + Path);
        }
        // When the work itself raised, its exception is the one that passes.
        EXPECT_THROW(ini.WriteAtOnce([&] {
            // Has to return normally for the throw below to be reached: a gathered write does not
            // raise here, and the failure shows when the work ends.
            gatherTooMuch();
            throw std::runtime_error("midway");
        }),
                     std::runtime_error);
    }
    EXPECT_EQ(ReadFileBytes(Path), "[S]\nK=old\n");
    EXPECT_EQ(FolderEntries(), QStringList("settings.ini"));
    // The failed keys are dropped: this save changes K alone and does not bring them back.
    ini.WriteString("S", "K", "new");
    EXPECT_EQ(ReadFileBytes(Path), "[S]\nK=new\n");
}

// A writer gathers 50 keys of one round at a time and is killed at random moments: the section
// always holds one whole round.
TEST_F(IniFileGather, AKillAtAnyMomentLeavesOneWholeRoundOfTheGatheredKeys) {
    constexpr int Keys = 50;
    const auto valueOf = [](int round, int key) {
        return QStringLiteral("round %1 key %2").arg(round).arg(key);
    };
    TIniFile ini(Path);
    // Round 0 is complete before the first fork, so the checks hold even if a writer dies before
    // its first save.
    ini.WriteAtOnce([&] {
        for (int key = 0; key < Keys; ++key)
            ini.WriteString("Form", QStringLiteral("K%1").arg(key), valueOf(0, key));
    });
    int newest = 0;
    for (int kill = 0; kill < 8; ++kill) {
        SCOPED_TRACE(kill);
        int saved[2];
        ASSERT_EQ(pipe(saved), 0);
        const pid_t writer = fork();
        ASSERT_NE(writer, -1);
        if (writer == 0) {
            close(saved[0]);
            const pid_t parent = getppid();
            TIniFile own(Path);
            // The parent id changes when the test process dies, which stops an orphaned writer.
            for (int round = 1; getppid() == parent; ++round) {
                own.WriteAtOnce([&] {
                    for (int key = 0; key < Keys; ++key)
                        own.WriteString("Form", QStringLiteral("K%1").arg(key),
                                        valueOf(round, key));
                });
                if (round == 1 && write(saved[1], "s", 1) != 1)
                    _exit(1);
            }
            // Skips destructors, which would delete the parent's Folder from the child.
            _exit(0);
        }
        // With the write end still open here, the read below would wait forever if the writer died
        // before its first save.
        close(saved[1]);
        // A slow machine (a sanitizer build beside other work) may need longer than the kill's
        // whole window for one round: the moments are counted from the writer's first save.
        if (kill % 2 == 1) {
            char byte = 0;
            ASSERT_EQ(read(saved[0], &byte, 1), 1);
        }
        close(saved[0]);
        std::this_thread::sleep_for(
            std::chrono::microseconds(QRandomGenerator::global()->bounded(20000)));
        ::kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);

        const QStringList keys = ini.ReadSection("Form");
        ASSERT_EQ(keys.size(), Keys);
        const QString first = ini.ReadString("Form", "K0", {});
        const int round = first.section(u' ', 1, 1).toInt();
        newest = std::max(newest, round);
        for (int key = 0; key < Keys; ++key)
            ASSERT_EQ(ini.ReadString("Form", keys[key], {}), valueOf(round, key)) << "mixed";
    }
    // Had the kills come before any save, round 0 would have passed the checks above and proved
    // nothing.
    EXPECT_GT(newest, 0) << "the writer never saved";
}

} // namespace
