// SPDX-License-Identifier: GPL-3.0-or-later
#include "RefusedSyscall.h"
#include "platform/os/Exceptions.h"
#include "platform/os/IniFile.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Checks that a single save either replaces the file whole or raises EIniFileException and leaves
// the old content. Failures are forced by a size limit, by bad paths, by folder permissions and by
// killing forked writers during their saves. The kill tests start from StartFile, let a child save
// values from ValueOf in a loop, and have the parent pass the surviving file to
// ExpectOneWholeSave. Children leave with _exit, so that destructors do not delete the folder the
// parent still uses, and report through exit codes.
class IniFileSave : public ::testing::Test {
protected:
    void ExpectWriteRefused(TIniFile& ini, const QString& value) {
        try {
            ini.WriteString("S", "K", value);
            ADD_FAILURE() << "no exception for " << ini.FileName().toStdString();
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message(), "Unable to write to " + ini.FileName());
        }
    }

    // Saves of one key, each with a value of its own: a file that mixes two saves shows.
    static constexpr qsizetype Length = 256 * 1024;
    // Neighbouring rounds differ, and the letters start over after 26: round 0 gives a, round 1
    // gives b, and round 27 gives b again.
    static QString ValueOf(int Round) { return QString(Length, QChar(u'a' + Round % 26)); }
    // Data has to come last: ExpectOneWholeSave takes what follows "Value=" up to the final line
    // end as the value.
    static void StartFile(TIniFile& Ini) {
        Ini.WriteString("Keep", "Me", "1");
        Ini.WriteString("Data", "Value", ValueOf(0));
    }
    // Cuts off the known prefix and the final line end, then counts the first letter in the rest;
    // fewer than Length means two saves were mixed. An ASSERT here leaves just this function, so
    // callers wrap it in ASSERT_NO_FATAL_FAILURE. Me must still be 1.
    static void ExpectOneWholeSave(const QString& Path) {
        const QByteArray prefix = "[Keep]\nMe=1\n[Data]\nValue=";
        const QByteArray bytes = ReadFileBytes(Path);
        ASSERT_TRUE(bytes.startsWith(prefix)) << bytes.left(40).data();
        ASSERT_TRUE(bytes.endsWith('\n'));
        const QByteArray value = bytes.mid(prefix.size(), bytes.size() - prefix.size() - 1);
        ASSERT_EQ(value.size(), Length);
        EXPECT_EQ(value.count(value[0]), Length) << "mixed content";
    }

    QTemporaryDir Folder;
};

TEST_F(IniFileSave, AFullDiskRaisesAndLeavesTheOldFile) {
    const QString path = Folder.filePath("settings.ini");
    WriteFileBytes(path, "[S]\nK=old\n");
    TIniFile ini(path);
    {
        FileSizeLimit limit(4096);
        ExpectWriteRefused(ini, QString(8192, u'n'));
    }
    EXPECT_EQ(ReadFileBytes(path), "[S]\nK=old\n");
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList("settings.ini"));
}

TEST_F(IniFileSave, AFileInAFolderThatIsNotThereRaises) {
    WriteFileBytes(Folder.filePath("plain"), "not a folder");
    // The first folder does not exist, the second is a plain file, and the last path is itself a
    // folder.
    for (const QString& path : {Folder.filePath("missing/settings.ini"),
                                Folder.filePath("plain/settings.ini"), Folder.path()}) {
        TIniFile ini(path);
        ExpectWriteRefused(ini, "v");
        // Reading from such a path does not raise; it gives the default.
        EXPECT_EQ(ini.ReadString("S", "K", "dflt"), "dflt");
    }
    EXPECT_FALSE(QFile::exists(Folder.filePath("missing")));
    EXPECT_EQ(ReadFileBytes(Folder.filePath("plain")), "not a folder");
}

TEST_F(IniFileSave, AReadOnlyFolderRaisesAndLeavesTheOldFile) {
    const QString path = Folder.filePath("settings.ini");
    WriteFileBytes(path, "[S]\nK=old\n");
    // Execute stays set so that the folder can be entered and its file reached; the bits for
    // others are needed once the writer has become nobody.
    const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(Folder.path(), readOnly));

    // The superuser passes every permission check, so the write is tried as nobody.
    const pid_t writer = fork();
    ASSERT_NE(writer, -1);
    if (writer == 0) {
        // The order matters: groups and group id go first, because after giving up user id 0 the
        // process may no longer change them.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                               setresuid(65534, 65534, 65534) != 0))
            _exit(3);
        try {
            TIniFile(path).WriteString("S", "K", "new");
            _exit(1);
        } catch (const EIniFileException& e) {
            _exit(e.Message() == "Unable to write to " + path ? 0 : 2);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    // Given back before the checks on the status, which may end the test, so that the folder can
    // be removed at the end.
    ASSERT_TRUE(QFile::setPermissions(Folder.path(), readOnly | QFile::WriteOwner));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no exception, 2: wrong message, 3: no nobody";
    EXPECT_EQ(ReadFileBytes(path), "[S]\nK=old\n");
}

TEST_F(IniFileSave, AKillDuringSavesLeavesTheOldOrTheNewFileWhole) {
    const QString path = Folder.filePath("settings.ini");
    TIniFile ini(path);
    StartFile(ini);

    for (int kill = 0; kill < 5; ++kill) {
        SCOPED_TRACE(kill);
        // If the last writer stopped at b, round 1 of the next one writes the same letter, and the
        // wait below ends at its round 2.
        const QString before = ini.ReadString("Data", "Value", {});
        const pid_t writer = fork();
        ASSERT_NE(writer, -1);
        if (writer == 0) {
            const pid_t parent = getppid();
            TIniFile own(path);
            for (int round = 1; getppid() == parent; ++round)
                own.WriteString("Data", "Value", ValueOf(round));
            _exit(0);
        }
        // Once the writer has saved at least once, kill it a little later each time, wherever
        // it is in its save.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (ini.ReadString("Data", "Value", {}) == before &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_NE(ini.ReadString("Data", "Value", {}), before) << "the writer never saved";
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * kill));
        ::kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status));

        ASSERT_NO_FATAL_FAILURE(ExpectOneWholeSave(path));
        const QByteArray bytes = ReadFileBytes(path); // the value's last character ends it
        // A read is cut at 2047 characters, far below Length, so just the start of the value is
        // compared.
        EXPECT_EQ(ini.ReadString("Data", "Value", {}),
                  QString(2047, QChar(bytes[bytes.size() - 2])));
    }
}

// On a file system that cannot make a file without a name, the temporary is a named one: a kill
// still leaves the old file or the new one, and the next save takes away what the kill left.
TEST_F(IniFileSave, WithoutUnnamedFilesAKillLeavesAWholeFileAndTheNextSaveNothingElse) {
    const QString path = Folder.filePath("settings.ini");
    TIniFile ini(path);
    StartFile(ini);
    // Lists hidden and special entries too, so settings.ini alone counts 1 and a second entry is a
    // temporary.
    const auto files = [&] {
        return QDir(Folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    // In a child that is refused the unnamed file as such a file system refuses it: `save` runs
    // for rounds 1, 2, ... while it asks for more and the test runs.
    const auto startWriter = [&](const std::function<bool(TIniFile&, int)>& save) {
        const pid_t writer = fork();
        if (writer != 0)
            return writer;
        const pid_t parent = getppid();
        // Argument 2 of openat, counted from 0, is the flags. O_TMPFILE includes the O_DIRECTORY
        // bit, which is masked out because ordinary opens of a folder may carry it too.
        if (!RefuseSyscall(SYS_openat, EOPNOTSUPP, 2, O_TMPFILE & ~O_DIRECTORY))
            _exit(2);
        // Tries the refusal out first; without it the writer might use an unnamed file and the
        // test would prove nothing about named ones.
        if (open(QFile::encodeName(Folder.path()).constData(), O_TMPFILE | O_WRONLY, 0600) >= 0 ||
            errno != EOPNOTSUPP)
            _exit(3);
        try {
            TIniFile own(path);
            for (int round = 1; getppid() == parent && save(own, round); ++round) {
            }
        } catch (const EIniFileException&) {
            _exit(4);
        }
        _exit(0);
    };
    const auto saveEveryRound = [](TIniFile& own, int round) {
        own.WriteString("Data", "Value", ValueOf(round));
        return true;
    };

    // Each writer is killed as soon as its named temporary shows, in the midst of a save.
    int leftovers = 0;
    for (int kill = 0; kill < 5; ++kill) {
        SCOPED_TRACE(kill);
        const pid_t writer = startWriter(saveEveryRound);
        ASSERT_NE(writer, -1);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        // Does not sleep, as a temporary lives briefly. WNOHANG gives 0 while the writer runs, so
        // the loop also ends if it has stopped.
        while (files().size() < 2 && std::chrono::steady_clock::now() < deadline &&
               waitpid(writer, nullptr, WNOHANG) == 0) {
        }
        ::kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);

        ASSERT_NO_FATAL_FAILURE(ExpectOneWholeSave(path));
        const QStringList left = files();
        ASSERT_LE(left.size(), 2) << qPrintable(left.join(' '));
        leftovers += int(left.size()) - 1;
    }
    EXPECT_GT(leftovers, 0) << "no kill came between creating a temporary and renaming it";
    // A key no killed writer touched: a save that changed nothing would not write the file.
    const pid_t last = startWriter([](TIniFile& own, int) {
        own.WriteString("Keep", "Me", "2");
        return false;
    });
    ASSERT_NE(last, -1);
    int status = 0;
    ASSERT_EQ(waitpid(last, &status, 0), last);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no refusal, 3: the refusal did not hold, 4: raised";
    EXPECT_EQ(files(), QStringList("settings.ini"));
    EXPECT_EQ(ini.ReadString("Keep", "Me", {}), "2");
}

TEST_F(IniFileSave, AWriteKeepsTheFilesPermissionsAndItsLink) {
    const QString real = Folder.filePath("real/settings.ini");
    const QString link = Folder.filePath("settings.ini");
    ASSERT_TRUE(QDir().mkpath(Folder.filePath("real")));
    WriteFileBytes(real, "[S]\nK=old\n");
    ASSERT_TRUE(QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(QFile::link(real, link));

    TIniFile(link).WriteString("S", "K", "new");
    // A rename onto the link's own path would have turned it into a plain file and left the old
    // bytes in the real one.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadFileBytes(real), "[S]\nK=new\n");
    struct stat status {};
    ASSERT_EQ(stat(QFile::encodeName(real).constData(), &status), 0);
    // 0600 was set above; a replacement made with default permissions could be readable by others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList("settings.ini"));
}

} // namespace
