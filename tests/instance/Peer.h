// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

// The second program, run for one test; it is killed at the end should it still run.
class Peer {
public:
    Peer() { FProcess.setProcessChannelMode(QProcess::SeparateChannels); }
    ~Peer() {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    QProcess& Process() { return FProcess; }

    void Start(const QStringList& Arguments, const QString& Program = HALDRIX_INSTANCE_PEER) {
        FProcess.start(Program, Arguments);
        ASSERT_TRUE(FProcess.waitForStarted(10000)) << qPrintable(FProcess.errorString());
    }

    // The next line of its output, or "<none>" when none came within the time.
    QString ReadLine(int Milliseconds = 10000) {
        QDeadlineTimer deadline(Milliseconds);
        while (!FProcess.canReadLine() && !deadline.hasExpired())
            if (!FProcess.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                break;
        if (!FProcess.canReadLine())
            return QStringLiteral("<none>");
        return QString::fromUtf8(FProcess.readLine()).chopped(1);
    }

    // Ends a serving peer through its normal end and returns its exit code.
    int Close() {
        FProcess.closeWriteChannel();
        return Finish();
    }

    int Finish() {
        EXPECT_TRUE(FProcess.waitForFinished(10000)) << "the peer did not end";
        EXPECT_EQ(FProcess.exitStatus(), QProcess::NormalExit);
        return FProcess.exitCode();
    }

private:
    QProcess FProcess;
};

// Waits, a bounded time, until `Holds` is true; returns whether it became true.
inline bool Eventually(const std::function<bool()>& Holds, int Milliseconds = 15000) {
    QDeadlineTimer deadline(Milliseconds);
    while (!Holds()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

inline QStringList FileLines(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}
