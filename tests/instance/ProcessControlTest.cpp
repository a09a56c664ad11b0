// SPDX-License-Identifier: GPL-3.0-or-later
#include "Peer.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Begins with the system environment because setProcessEnvironment replaces the whole of it; the
// peer would otherwise get the log's path and nothing else.
QProcessEnvironment WithLog(const QString& Log) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HALDRIX_PEER_LOG"), Log);
    return environment;
}

// Hidden and system entries are listed too, so that a leftover of an unusual kind does not go
// unnoticed.
QStringList Entries(const QString& Folder) {
    return QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

TEST(Restart, StartsTheProgramAnewAndEndsThroughTheNormalEnd) {
    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("log"));
    Peer first;
    first.Process().setProcessEnvironment(WithLog(log));
    first.Start({QStringLiteral("restart")});
    // Read before Finish, since QProcess gives 0 for the id once the process has ended.
    const QString pid = QString::number(first.Process().processId());
    EXPECT_EQ(first.Finish(), 0);
    // The call returns first; the loop then ends and the window goes as at any normal end.
    const QStringList own = {"restarting " + pid, "restart returned " + pid,
                             "restart loop ended " + pid, "window destroyed " + pid, "exit " + pid};
    QStringList started;
    // The new instance logs on its own time, even after the first has ended. Waiting for its
    // "started" line and for eight lines in all, the five expected of the first instance and three
    // more, also keeps the temporary folder in place while it writes.
    ASSERT_TRUE(Eventually([&] {
        started = FileLines(log).filter(QStringLiteral("started"));
        return !started.isEmpty() && FileLines(log).size() >= own.size() + 3;
    })) << qPrintable(FileLines(log).join('\n'));
    QStringList firstLines;
    // Both instances write to one log and their lines may mix, so the first one's are picked by
    // process id before their order is compared. The space before the id keeps 12 from matching a
    // line that ends in 312.
    for (const QString& line : FileLines(log))
        if (line.endsWith(' ' + pid))
            firstLines << line;
    EXPECT_EQ(firstLines, own);
    ASSERT_EQ(started.size(), 1);
    // No arguments: the new instance must not be handed "restart" again.
    EXPECT_TRUE(started[0].endsWith(QStringLiteral(" with 0 arguments"))) << qPrintable(started[0]);
    EXPECT_FALSE(started[0].contains(' ' + pid + ' '));
}

// A copy of the second program at a path that would run commands were it ever read by a shell.
class SelfDelete : public ::testing::Test {
protected:
    void SetUp() override {
        Folder = Root.filePath(QStringLiteral("it's a \"folder\" $HOME"));
        Temp = Root.filePath(QStringLiteral("temp"));
        ASSERT_TRUE(QDir().mkpath(Folder));
        ASSERT_TRUE(QDir().mkpath(Temp));
        // The touch commands would leave files named bq, dollar or semi if a shell ever ran parts
        // of this name.
        Program = Folder + QStringLiteral("/peer 'x' `touch bq` $(touch dollar) ;touch semi\n"
                                          "\\%a.b.bin");
        ASSERT_TRUE(QFile::copy(HALDRIX_INSTANCE_PEER, Program));
        // Names a wrongly split path would hit.
        for (const QString& bystander : {QStringLiteral("peer"), QStringLiteral("peer 'x'"),
                                         QStringLiteral("x"), QStringLiteral("\\%a.b.bin")}) {
            QFile file(Folder + '/' + bystander);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // Taken once all files are in place and without the program, so this is exactly what the
        // folder must hold after the deletion.
        Bystanders = Entries(Folder);
        Bystanders.removeOne(QFileInfo(Program).fileName());
        QProcessEnvironment environment = WithLog(Root.filePath(QStringLiteral("log")));
        environment.insert(QStringLiteral("TMPDIR"), Temp);
        Self.Process().setProcessEnvironment(environment);
        // A stray touch with a relative name would land in this folder, where the comparison with
        // Bystanders shows it.
        Self.Process().setWorkingDirectory(Folder);
    }

    // Members are destroyed in reverse order, so Self ends its process before Root removes the
    // folder it works in.
    QTemporaryDir Root;
    QString Folder;
    QString Temp;
    QString Program;
    QStringList Bystanders;
    Peer Self;
};

TEST_F(SelfDelete, DeletesTheExecutableAndNothingElseThenItsScript) {
    Self.Start({QStringLiteral("self-delete")}, Program);
    EXPECT_EQ(Self.ReadLine(), "self-delete returned");
    const QString pid = QString::number(Self.Process().processId());
    EXPECT_EQ(Self.Finish(), 0);
    EXPECT_TRUE(
        FileLines(Root.filePath(QStringLiteral("log"))).contains("window destroyed " + pid));
    // The script acts after the peer has ended, so neither deletion can be expected at once. The
    // script goes last, and the folders are compared after that.
    EXPECT_TRUE(Eventually([&] { return !QFileInfo::exists(Program); }));
    EXPECT_TRUE(Eventually([&] { return Entries(Temp).isEmpty(); }))
        << qPrintable(Entries(Temp).join('|'));
    EXPECT_EQ(Entries(Folder), Bystanders);
    EXPECT_EQ(Entries(Root.path()), QStringList({"it's a \"folder\" $HOME", "log", "temp"}));
}

// The process whose command line is the shell running a script in `Folder`; 0 when none runs.
pid_t ScriptProcess(const QString& Folder) {
    const QStringList processes =
        QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& pid : processes) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The kernel ends each argument with a zero byte, so a shell with one script gives three
        // parts, the last one empty. A process without a command line gives a single empty part
        // and fails the size check.
        const QList<QByteArray> arguments = file.readAll().split('\0');
        if (arguments.size() >= 2 && arguments[0] == "/bin/sh" &&
            QFile::decodeName(arguments[1]).startsWith(Folder + '/'))
            return pid_t(pid.toInt());
    }
    return 0;
}

// The script waits for the program to end, so the program is held stopped while the running
// script's scheduling is read from the kernel.
TEST_F(SelfDelete, TheScriptRunsAtIdlePriority) {
    Self.Start({QStringLiteral("self-delete")}, Program);
    ASSERT_EQ(Self.ReadLine(), "self-delete returned");
    const pid_t self = pid_t(Self.Process().processId());
    ASSERT_EQ(kill(self, SIGSTOP), 0);
    pid_t script = 0;
    const bool found = Eventually([&] { return (script = ScriptProcess(Temp)) != 0; });
    QByteArray stat;
    if (found) {
        QFile file(QStringLiteral("/proc/%1/stat").arg(script));
        if (file.open(QIODevice::ReadOnly))
            stat = file.readAll();
    }
    // Comes before the fatal checks, which would leave the test with the peer still stopped;
    // Finish also needs it running again to see it end.
    kill(self, SIGCONT);
    ASSERT_TRUE(found) << "no script running";
    // Fields 19 (nice) and 41 (policy); the name in parentheses may hold anything.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    ASSERT_GE(fields.size(), 39) << stat.data();
    EXPECT_TRUE(fields[38].toInt() == SCHED_IDLE || fields[16].toInt() == 19)
        << "policy " << fields[38].data() << ", nice " << fields[16].data();
    EXPECT_EQ(Self.Finish(), 0);
    EXPECT_TRUE(Eventually([&] { return !QFileInfo::exists(Program); }));
}

TEST_F(SelfDelete, AScriptThatCannotBeWrittenIsAnErrorAndTheInstanceGoesOn) {
    // A file where the temporary folder should be: no one, not even root, writes in it.
    ASSERT_TRUE(QDir(Temp).removeRecursively());
    QFile blocker(Temp);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    Self.Start({QStringLiteral("self-delete")}, Program);
    const QString error = Self.ReadLine();
    // The script is named after the program, its last extension in place of the name's.
    const QString script = Temp + QStringLiteral("/peer 'x' `touch bq` $(touch dollar) ;touch "
                                                 "semi<LF>\\%a.sh");
    // The line feed in the name is shown as <LF>, so the message is one line and a single ReadLine
    // gets it. What follows the name is the system's reason and is left out of the comparison.
    EXPECT_TRUE(error.startsWith("error: Cannot create file \"" + script + "\". "))
        << qPrintable(error);
    EXPECT_EQ(Self.Finish(), 0);
    EXPECT_TRUE(QFileInfo::exists(Program));
    EXPECT_FALSE(FileLines(Root.filePath(QStringLiteral("log"))).join('\n').contains("loop ended"));
}

// Whether this process holds CAP_SYS_NICE, which lifts the resource limit on nice values.
bool MayRaiseAnyPriority() {
    constexpr int CapSysNice = 23;
    // The value is a hexadecimal mask with one bit for each capability: 0000000000800000 shifted
    // right by 23 leaves 1. Without such a line the answer is false.
    for (const QString& line : FileLines(QStringLiteral("/proc/self/status")))
        if (line.startsWith(QStringLiteral("CapEff:")))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> CapSysNice & 1) != 0;
    return false;
}

TEST(SetMaxPriority, RaisesEveryThreadAsFarAsAllowed) {
    Peer peer;
    peer.Start({QStringLiteral("priority")});
    const QString before = peer.ReadLine();
    const QStringList after = peer.ReadLine().split(' ');
    EXPECT_EQ(peer.Finish(), 0);
    ASSERT_TRUE(before.startsWith(QStringLiteral("before ")));
    ASSERT_EQ(after.size(), 3);
    const int old = before.mid(7).toInt();
    EXPECT_EQ(after[1], after[2]) << "a thread was left behind";
    EXPECT_LE(after[1].toInt(), old);
    rlimit limit{};
    getrlimit(RLIMIT_NICE, &limit);
    // The limit counts upwards from nice 20: a limit of 30 allows -10, and a limit of 0 gives 20,
    // which allows no raise. Hence qMin below, which keeps the old value where the allowed one is
    // worse.
    const int allowed = MayRaiseAnyPriority() ? -20 : qMax<int>(-20, 20 - int(limit.rlim_cur));
    EXPECT_EQ(after[1].toInt(), qMin(old, allowed));
}

// Shared by both tests below: the message must appear in the first and be absent in the second.
const QByteArray NoHint = "HideFromTaskbar: the window system has no taskbar hint";

TEST(HideFromTaskbar, SaysSoWhereTheWindowSystemHasNoHint) {
    Peer peer;
    peer.Start({QStringLiteral("hide")});
    EXPECT_TRUE(peer.ReadLine().startsWith(QStringLiteral("window ")));
    EXPECT_EQ(peer.Close(), 0);
    EXPECT_TRUE(peer.Process().readAllStandardError().contains(NoHint));
}

TEST(HideFromTaskbar, SetsTheSkipTaskbarHintOnX11) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    if (xvfb.isEmpty() || xprop.isEmpty())
        GTEST_SKIP() << "Xvfb and xprop are needed for an X11 display";
    Peer server;
    // With -displayfd 1 the server picks a free display number itself and writes it to its
    // standard output, where ReadLine waits for it.
    server.Start({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")},
                 xvfb);
    const QString display = server.ReadLine();
    bool isNumber = false;
    display.toInt(&isNumber);
    ASSERT_TRUE(isNumber) << qPrintable(display);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), ':' + display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    Peer peer;
    peer.Process().setProcessEnvironment(environment);
    peer.Start({QStringLiteral("hide")});
    const QString window = peer.ReadLine();
    ASSERT_TRUE(window.startsWith(QStringLiteral("window "))) << qPrintable(window);
    QProcess query;
    query.setProcessEnvironment(environment);
    // The window's id follows the seven characters of "window ". The query runs just once, so the
    // hint must already be set when the peer prints that line.
    query.start(xprop, {QStringLiteral("-id"), window.mid(7), QStringLiteral("_NET_WM_STATE")});
    ASSERT_TRUE(query.waitForFinished(10000));
    EXPECT_TRUE(query.readAllStandardOutput().contains("_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_EQ(peer.Close(), 0);
    EXPECT_FALSE(peer.Process().readAllStandardError().contains(NoHint));
}

} // namespace
