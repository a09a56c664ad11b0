// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Spawn.h"
#include "RefusedSyscall.h"
#include "support/FileBytes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Checks that SpawnInBackground starts a program at low priority and leaves the caller's own
// scheduling alone. The started shell copies its /proc stat line to a file; AwaitReport waits for
// that file and FromStat reads policy and nice value from it. The second test does this from a
// forked child in which setting the policy is refused. The defaults -1 and 99 are no real policy
// or nice value, so a report cut short cannot pass as a result.
struct TScheduling {
    int Policy = -1;
    int Nice = 99;
};

// Fields 19 and 41 of a /proc/<pid>/stat line; the name in parentheses may hold anything.
TScheduling FromStat(const QByteArray& line) {
    // Counting starts after the last ')', which ends field 2, so field n stands at index n - 3: 19
    // at 16 and 41 at 38.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 39)
        return {};
    return {fields[38].toInt(), fields[16].toInt()};
}

TScheduling OfCallingThread() {
    // Linux keeps the nice value per thread, hence the thread id.
    return {sched_getscheduler(0), getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)))};
}

// A shell started in the background writes its own scheduling, as the kernel keeps it for the
// running process, to `Out`.
int StartReporter(const QString& Out) {
    // The move makes the file appear under its final name only when complete.
    return SpawnInBackground(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("cat /proc/$$/stat > \"$1.part\" && mv \"$1.part\" \"$1\""),
         QStringLiteral("sh"), Out});
}

TScheduling AwaitReport(const QString& Out) {
    for (int wait = 0; wait < 200 && !QFile::exists(Out); ++wait)
        QThread::msleep(25);
    return FromStat(ReadFileBytes(Out));
}

TEST(SpawnInBackground, TheProgramRunsAtTheIdlePolicyFromItsStartAndTheCallerStaysAsItWas) {
    QTemporaryDir folder;
    const QString out = folder.filePath(QStringLiteral("stat"));
    const TScheduling before = OfCallingThread();
    ASSERT_EQ(StartReporter(out), 0);
    const TScheduling after = OfCallingThread();
    EXPECT_EQ(after.Policy, before.Policy);
    EXPECT_EQ(after.Nice, before.Nice);
    EXPECT_EQ(AwaitReport(out).Policy, SCHED_IDLE);
}

// Where the idle policy is refused, the lowest nice value stands in, and the program says so.
TEST(SpawnInBackground, WithoutTheIdlePolicyTheProgramRunsAtTheLowestNiceValue) {
    QTemporaryDir folder;
    const QString out = folder.filePath(QStringLiteral("stat"));
    const QString said = folder.filePath(QStringLiteral("stderr"));
    // The refusal and the redirected stderr stay in the child, which leaves by _exit so that it
    // does not run on through the remaining tests.
    const pid_t starter = fork();
    ASSERT_NE(starter, -1);
    if (starter == 0) {
        const int err = open(QFile::encodeName(said).constData(), O_WRONLY | O_CREAT, 0600);
        if (err < 0 || dup2(err, STDERR_FILENO) < 0 ||
            !RefuseSyscall(SYS_sched_setscheduler, EPERM))
            _exit(2);
        const sched_param none{};
        if (sched_setscheduler(0, SCHED_IDLE, &none) == 0)
            _exit(3);
        _exit(StartReporter(out) == 0 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(starter, &status, 0), starter);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "2: no refusal, 3: the refusal did not hold, 4: no start";
    const TScheduling report = AwaitReport(out);
    EXPECT_EQ(report.Policy, SCHED_OTHER);
    EXPECT_EQ(report.Nice, 19);
    EXPECT_TRUE(ReadFileBytes(said).contains("nice 19")) << ReadFileBytes(said).data();
}

} // namespace
