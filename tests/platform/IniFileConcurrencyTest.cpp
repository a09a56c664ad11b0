// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Exceptions.h"
#include "platform/os/FolderLock.h"
#include "platform/os/IniFile.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const QString Writer = QStringLiteral(INI_WRITER);

// A second process, started and waited for with a bound, so that a hang fails instead of
// stopping the run.
std::unique_ptr<QProcess> StartWriter(const QStringList& arguments) {
    auto process = std::make_unique<QProcess>();
    // Passes the helper's error output on to the test log, while its standard output stays
    // readable for ExpectLine.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(Writer, arguments);
    EXPECT_TRUE(process->waitForStarted(10000)) << process->errorString().toStdString();
    return process;
}

void ExpectLine(QProcess& process, const QByteArray& line) {
    // Output may arrive in pieces, so this waits until a whole line is there. If the helper exits
    // or stays silent for ten seconds the loop ends, and the comparison below fails.
    while (!process.canReadLine() && process.waitForReadyRead(10000)) {
    }
    EXPECT_EQ(process.readLine(), line + '\n');
}

void ExpectClean(QProcess& process) {
    ASSERT_TRUE(process.waitForFinished(30000));
    // The exit code means something only after a normal exit, so a crash is checked for
    // separately.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

// SIGKILL cannot be caught, so the helper gets no chance to clean up or unlock. The wait ensures
// that it is gone before the test goes on.
void Kill(QProcess& process) {
    ::kill(pid_t(process.processId()), SIGKILL);
    process.waitForFinished(10000);
}

TEST(IniFileConcurrency, TwoProcessesWritingAtOnceLoseNoKey) {
    QTemporaryDir folder;
    constexpr int Rounds = 6, Keys = 60;
    const QStringList sections = {"First", "Second"};
    int lost = 0;
    for (int round = 0; round < Rounds; ++round) {
        const QString path = folder.filePath(QStringLiteral("round%1.ini").arg(round));
        std::vector<std::unique_ptr<QProcess>> writers;
        for (const QString& section : sections) {
            writers.push_back(StartWriter({"keys", path, section, QString::number(Keys)}));
            // Both helpers report ready before either is told to go, so the time they take to
            // start does not keep their writes apart.
            ExpectLine(*writers.back(), "ready");
        }
        for (auto& writer : writers) {
            writer->write("go\n");
            writer->waitForBytesWritten(10000);
        }
        for (auto& writer : writers)
            ExpectClean(*writer);

        const TIniFile ini(path);
        // A value names its section and number, such as Second7 for Key7, and a missing key reads
        // as empty, so lost and mixed-up keys both count. Six rounds of 60 keys in two sections
        // make 720.
        for (const QString& section : sections)
            for (int i = 0; i < Keys; ++i)
                if (ini.ReadString(section, QStringLiteral("Key%1").arg(i), {}) !=
                    section + QString::number(i))
                    ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << Rounds * Keys * sections.size() << " keys";
}

TEST(IniFileConcurrency, AWriterWaitsForALiveWriterButNotForADeadOne) {
    QTemporaryDir folder;
    const QString path = folder.filePath("settings.ini");
    TIniFile ini(path);
    ini.WriteString("S", "K", "old");

    const auto holder = StartWriter({"hold", folder.path()});
    ExpectLine(*holder, "held");
    EXPECT_EQ(ini.ReadString("S", "K", {}), "old") << "readers take no lock";
    std::optional<QString> failure;
    // The write blocks while the helper holds the lock, so it runs on its own thread. The
    // exception is caught there because one that leaves a thread's function ends the whole
    // program.
    std::thread writer([&] {
        try {
            TIniFile(path).WriteString("S", "K", "new");
        } catch (const EIniFileException& e) {
            failure = e.Message();
        }
    });
    // Gives the writer time to reach the lock before the file is checked for being untouched.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(ReadFileBytes(path), "[S]\nK=old\n") << "wrote past the lock";

    // The holder has to die before the join, which would otherwise wait for a writer that is
    // itself waiting for the lock.
    Kill(*holder);
    writer.join();
    EXPECT_EQ(failure, std::nullopt);
    // This object was made before the other one wrote, so reading through it must pick up the
    // file's new content.
    EXPECT_EQ(ini.ReadString("S", "K", {}), "new");
}

TEST(FolderLock, GivesUpAfterItsPatienceWhileAnotherProcessHoldsIt) {
    QTemporaryDir folder;
    const auto holder = StartWriter({"hold", folder.path()});
    ExpectLine(*holder, "held");
    const auto start = std::chrono::steady_clock::now();
    // The lock is a temporary that lasts until the end of the statement, so none of these attempts
    // holds the folder against the next.
    EXPECT_EQ(TFolderLock(folder.path(), 200ms).State(), TFolderLock::TState::Failed);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    Kill(*holder);
    EXPECT_EQ(TFolderLock(folder.path(), 200ms).State(), TFolderLock::TState::Held);
    // A folder that does not exist reports the same state as one whose lock could not be had.
    EXPECT_EQ(TFolderLock(folder.filePath("missing"), 200ms).State(), TFolderLock::TState::Failed);
}

TEST(IniFileConcurrency, NoTemporaryOfAKilledSaveOutlivesTheNextSave) {
    QTemporaryDir folder;
    const QString path = folder.filePath("settings.ini");
    WriteFileBytes(path, "[Keep]\nMe=1\n");
    // Files of like names that no save made stay.
    const QStringList others = {".settings.ini.saving-x", "settings.ini.backup"};
    for (const QString& name : others)
        WriteFileBytes(folder.filePath(name), "mine");
    QStringList expected = others + QStringList("settings.ini");
    expected.sort();
    // Temporaries begin with a dot and would be missing from the listing without the Hidden flag.
    // Sorting makes the comparison independent of the order in which the folder is read.
    const auto entries = [&] {
        QStringList names = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    };

    // A save's temporary has a name only between its content reaching the disk and the rename,
    // so one killed in that moment is planted; killed anywhere else, a save leaves nothing.
    for (int kill = 0; kill < 5; ++kill) {
        const auto writer = StartWriter({"forever", path, QString::number(1 << 16)});
        // The kills come after 5, 12, 19, 26 and 33 milliseconds, to catch the endless writer at
        // different points of its work.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * kill));
        Kill(*writer);
    }
    // Its suffix has six characters, while that of .settings.ini.saving-x has one; the next save
    // must remove the first and leave the second.
    WriteFileBytes(folder.filePath(".settings.ini.saving-Ab3dE9"), "killed midway");
    // Ensures that there is something to clean up, without which the check after the save would
    // prove nothing.
    ASSERT_GT(entries().size(), expected.size());

    TIniFile(path).WriteString("Keep", "Me", "2");
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(TIniFile(path).ReadString("Keep", "Me", {}), "2");
    for (const QString& name : others)
        EXPECT_EQ(ReadFileBytes(folder.filePath(name)), "mine");
}

} // namespace
