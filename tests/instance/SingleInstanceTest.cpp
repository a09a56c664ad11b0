// SPDX-License-Identifier: GPL-3.0-or-later
#include "InstanceAppData.h"
#include "Peer.h"
#include "RawInstanceClient.h"
#include "platform/os/InstanceChannel.h"
#include "platform/os/WindowMessages.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <ctime>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const quint32 ProgramId = RegisterWindowMessage(QStringLiteral("VarnCopyDataID"));

QByteArray Units(const QString& Text) {
    return QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
}

// The line the serving peer reports for a message whose command line is `Text`.
QString Report(bool Taken, const QString& Text, bool Visible) {
    return QStringLiteral("taken=%1 units=%2 digest=%3 visible=%4")
        .arg(int(Taken))
        .arg(Text.size())
        .arg(QString::fromLatin1(
            QCryptographicHash::hash(Units(Text), QCryptographicHash::Sha256).toHex()))
        .arg(int(Visible));
}

QString SocketPath() {
    return InstanceSocketPath(InstanceClassName);
}

class SingleInstance : public ::testing::Test {
protected:
    void StartReceiver() {
        Receiver.Start({QStringLiteral("serve"), InstanceClassName});
        ASSERT_EQ(Receiver.ReadLine(), "listening");
    }
    void TearDown() override {
        if (Receiver.Process().state() == QProcess::Running) {
            EXPECT_EQ(Receiver.Close(), 0);
        }
    }
    Peer Receiver;
};

TEST(InstanceNames, AreTheSameInEveryProcessAndApart) {
    EXPECT_GE(ProgramId, 0xC000u);
    EXPECT_LE(ProgramId, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessage(QStringLiteral("varncopydataid")), ProgramId);
    EXPECT_NE(RegisterWindowMessage(QStringLiteral("VarnCopyDataIE")), ProgramId);
    // Every name gets a socket of its own in the private folder, however long or odd.
    const QStringList names = {"Haldrix", "a/../../b", QString(300, 'n'), QString(300, 'n') + 'x'};
    QStringList paths;
    for (const QString& name : names) {
        const QString path = InstanceSocketPath(name);
        ASSERT_FALSE(path.isEmpty()) << qPrintable(name);
        EXPECT_EQ(QFileInfo(path).path(), QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR")));
        EXPECT_FALSE(paths.contains(path));
        paths << path;
    }
}

TEST(InstanceNames, FallBackToAPrivateFolderWithoutARuntimeFolder) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray tmp = qgetenv("TMPDIR");
    QTemporaryDir temp;
    qputenv("TMPDIR", temp.path().toUtf8());
    QTemporaryDir open;
    QFile::setPermissions(open.path(), QFileDevice::Permissions(0x7777));
    const QString fallback = temp.path() + QStringLiteral("/single-instance-%1").arg(geteuid());
    for (const QByteArray& unusable : {QByteArray(), open.path().toUtf8()}) {
        qputenv("XDG_RUNTIME_DIR", unusable);
        const QString path = InstanceSocketPath(InstanceClassName);
        EXPECT_EQ(QFileInfo(path).path(), fallback);
        struct stat status;
        ASSERT_EQ(lstat(QFile::encodeName(fallback).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        EXPECT_EQ(status.st_uid, geteuid());
    }
    // A folder of that name that others may enter is not ours to use.
    ASSERT_EQ(chmod(QFile::encodeName(fallback).constData(), 0777), 0);
    EXPECT_EQ(InstanceSocketPath(InstanceClassName), QString());
    qputenv("XDG_RUNTIME_DIR", runtime);
    if (tmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmp);
}

TEST_F(SingleInstance, TheReceiverGetsExactlyTheCodeUnitsSent) {
    StartReceiver();
    QString varied;
    for (int i = 0; i < 100000; ++i)
        varied += QChar(char16_t(0x20 + i % 0xD000));
    // The empty line comes first: it is not taken, yet the window is brought up.
    const QStringList lines = {QString(), QStringLiteral("haldrix --open \"C:\\a b\\c.ini\""),
                               QString::fromUcs4(U"\U0001F600 \U00010348 \u00E9"), varied};
    for (const QString& line : lines) {
        TheAppData().ResurectInstance(line);
        EXPECT_EQ(Receiver.ReadLine(), Report(!line.isEmpty(), line, true)) << line.size();
    }
}

TEST_F(SingleInstance, DataOfAnotherProgramIsRefusedAndLeavesTheWindowAlone) {
    StartReceiver();
    const QByteArray text = Units(QStringLiteral("other"));
    EXPECT_EQ(SendRaw(SocketPath(), RawRecord(ProgramId ^ 1, text.size(), text), 5s), 0);
    EXPECT_EQ(Receiver.ReadLine(), Report(false, QString(), false));
    EXPECT_EQ(SendRaw(SocketPath(), RawRecord(ProgramId, text.size(), text), 5s), 2006);
    EXPECT_EQ(Receiver.ReadLine(), Report(true, QStringLiteral("other"), true));
}

TEST_F(SingleInstance, RunningFollowsTheListenerAndAStaleSocketIsReplaced) {
    EXPECT_FALSE(TheAppData().InstanceRunning());
    // A socket left behind by an instance that died: the file is there, no one listens.
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(SocketPath());
        std::memcpy(address.sun_path, path.constData(), path.size());
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(fd);
        ASSERT_TRUE(QFileInfo::exists(SocketPath()));
    }
    EXPECT_FALSE(TheAppData().InstanceRunning());

    StartReceiver();
    EXPECT_TRUE(TheAppData().InstanceRunning());
    // A second main window does not take the name from the first, which keeps serving.
    Peer second;
    second.Start({QStringLiteral("serve"), InstanceClassName});
    EXPECT_EQ(second.ReadLine(), "listen failed");
    EXPECT_EQ(second.Finish(), 3);
    TheAppData().ResurectInstance(QStringLiteral("still here"));
    EXPECT_EQ(Receiver.ReadLine(), Report(true, QStringLiteral("still here"), true));

    EXPECT_EQ(Receiver.Close(), 0);
    EXPECT_FALSE(TheAppData().InstanceRunning());
    EXPECT_FALSE(QFileInfo::exists(SocketPath()));
}

TEST_F(SingleInstance, MalformedRecordsAreDroppedAndTheReceiverGoesOn) {
    StartReceiver();
    const QByteArray four = Units(QStringLiteral("ab"));
    const struct {
        const char* what;
        QByteArray bytes;
    } records[] = {
        {"nothing", QByteArray()},
        {"short header", QByteArray("\x01\x02\x03", 3)},
        {"fewer bytes than counted", RawRecord(ProgramId, 10, four)},
        {"more bytes than counted", RawRecord(ProgramId, 4, four + four)},
        {"odd count", RawRecord(ProgramId, 3, four.left(3))},
        {"count beyond any record", RawRecord(ProgramId, 0xFFFFFFFE, four)},
        {"record beyond the limit",
         RawRecord(ProgramId, 1024 * 1024 + 2, QByteArray(1024 * 1024 + 2, 'x'))},
    };
    for (const auto& record : records)
        EXPECT_EQ(SendRaw(SocketPath(), record.bytes, 5s), std::nullopt) << record.what;
    // None of them reached the window: the next report is of the next good record.
    TheAppData().ResurectInstance(QStringLiteral("good"));
    EXPECT_EQ(Receiver.ReadLine(), Report(true, QStringLiteral("good"), true));
}

TEST_F(SingleInstance, ASilentPeerDoesNotHangTheReceiver) {
    StartReceiver();
    const int silent = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(SocketPath());
    std::memcpy(address.sun_path, path.constData(), path.size());
    ASSERT_EQ(connect(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    TheAppData().ResurectInstance(QStringLiteral("meanwhile"));
    EXPECT_EQ(Receiver.ReadLine(), Report(true, QStringLiteral("meanwhile"), true));
    // The receiver drops the silent one in the end.
    char byte;
    timeval wait{10, 0};
    setsockopt(silent, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    EXPECT_EQ(recv(silent, &byte, 1, 0), 0);
    close(silent);
}

TEST_F(SingleInstance, AHungReceiverDoesNotHangTheSender) {
    StartReceiver();
    ASSERT_EQ(kill(pid_t(Receiver.Process().processId()), SIGSTOP), 0);
    // Without a bound on its wait the sender would never return here; the test's time-out
    // would end it.
    TheAppData().ResurectInstance(QStringLiteral("anyone?"));
    kill(pid_t(Receiver.Process().processId()), SIGCONT);
    // It is served once the receiver wakes: the sender only stopped waiting.
    EXPECT_EQ(Receiver.ReadLine(), Report(true, QStringLiteral("anyone?"), true));
}

TEST_F(SingleInstance, APeerOfAnotherUserIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "running a sender as another user needs root";
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        GTEST_SKIP() << "setpriv is not installed";
    StartReceiver();
    // Let the other user reach the socket itself, so that only the receiver's own check
    // stands in the way. The second program must be reachable for that user too.
    QTemporaryDir shared;
    QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7755));
    const QString program = shared.filePath(QStringLiteral("peer"));
    ASSERT_TRUE(QFile::copy(HALDRIX_INSTANCE_PEER, program));
    QFile::setPermissions(program, QFileDevice::Permissions(0x7755));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString socketPath = SocketPath();
    for (const QString& folder : {QFileInfo(runtime).path(), runtime})
        ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0711), 0);
    ASSERT_EQ(chmod(QFile::encodeName(socketPath).constData(), 0777), 0);
    const QByteArray text = Units(QStringLiteral("intruder"));
    Peer other;
    other.Start({QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                 QStringLiteral("--clear-groups"), program, QStringLiteral("raw"), socketPath,
                 QString::fromLatin1(RawRecord(ProgramId, text.size(), text).toHex())},
                setpriv);
    EXPECT_EQ(other.ReadLine(), "no answer");
    EXPECT_EQ(other.Finish(), 0);
    for (const QString& folder : {QFileInfo(runtime).path(), runtime})
        chmod(QFile::encodeName(folder).constData(), 0700);
    TheAppData().ResurectInstance(QStringLiteral("own user"));
    EXPECT_EQ(Receiver.ReadLine(), Report(true, QStringLiteral("own user"), true));
}

// Two instances that start at the same moment both find no one listening; only one may take
// the name, and the other hands its command line to it.
TEST(SingleInstanceStart, OfTwoStartedTogetherExactlyOneServes) {
    constexpr int Pairs = 20;
    for (int pair = 0; pair < Pairs; ++pair) {
        Peer peers[2];
        for (int i = 0; i < 2; ++i) {
            peers[i].Start({QStringLiteral("serve-or-hand-over"), InstanceClassName,
                            QStringLiteral("pair %1 peer %2").arg(pair).arg(i)});
            ASSERT_EQ(peers[i].ReadLine(), "ready");
        }
        // Both try to serve at one instant, a little after both have read it.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const QByteArray instant =
            QByteArray::number(qint64(now.tv_sec) * 1000000000 + now.tv_nsec + 200000000) + '\n';
        for (Peer& peer : peers) {
            peer.Process().write(instant);
            peer.Process().waitForBytesWritten(5000);
        }
        const std::string said[2] = {peers[0].ReadLine().toStdString(),
                                     peers[1].ReadLine().toStdString()};
        const int server = said[0] == "listening" ? 0 : 1;
        Peer& serving = peers[server];
        Peer& other = peers[1 - server];
        ASSERT_EQ(said[server], "listening") << "pair " << pair;
        ASSERT_EQ(said[1 - server], "handed over") << "pair " << pair;
        EXPECT_EQ(other.Finish(), 0);
        EXPECT_EQ(serving.ReadLine(),
                  Report(true, QStringLiteral("pair %1 peer %2").arg(pair).arg(1 - server), true))
            << "pair " << pair;
        EXPECT_EQ(serving.Close(), 0);
        EXPECT_FALSE(TheAppData().InstanceRunning()) << "pair " << pair;
    }
}

} // namespace
