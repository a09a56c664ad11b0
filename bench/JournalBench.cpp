// SPDX-License-Identifier: GPL-3.0-or-later
// Measures what the stability journal costs per turn: one turn line appended and synced to the
// disk (fdatasync), beside the same line written without a sync, 200 turns each, in a folder on
// the disk of the current folder (or the folder given). Prints one table.
#include "platform/os/WriteAll.h"
#include "stability/RunJournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Turns = 200;

struct Summary {
    double Median = 0;
    double Worst = 0;
};

Summary Measure(const std::function<void(int)>& Turn) {
    std::vector<double> times;
    for (int i = 0; i < Turns; ++i) {
        const auto start = Clock::now();
        Turn(i);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

TRunRecord BenchRun() {
    TRunRecord run;
    run.Settings = {"avx2", "AVX2 + FMA, checked", 60, Turns, {1}, false};
    run.Version = "bench";
    run.Kernel = "bench";
    run.Started = QDateTime::currentDateTime();
    run.Cores.push_back({.Core = 1, .Cpu = 0});
    return run;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QString parent = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTemporaryDir folder(parent + QStringLiteral("/journal-bench-XXXXXX"));
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(parent));
        return 1;
    }
    const QStorageInfo disk(folder.path());
    std::printf("folder %s on %s (%s)\n", qPrintable(folder.path()), disk.device().constData(),
                disk.fileSystemType().constData());

    TRunJournal journal(folder.filePath("durable"), BenchRun());
    const Summary durable = Measure([&](int i) { journal.Turn(1, 0, i + 1); });

    const QByteArray line =
        QJsonDocument(QJsonObject{{"event", "turn"},
                                  {"core", 1},
                                  {"cpu", 0},
                                  {"round", 1},
                                  {"time", IsoTime(QDateTime::currentDateTime())}})
            .toJson(QJsonDocument::Compact) +
        '\n';
    const QByteArray plainPath = QFile::encodeName(folder.filePath("plain.jsonl"));
    const int fd = open(plainPath.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return 1;
    const Summary plain = Measure([&](int) { WriteAll(fd, line); });
    close(fd);

    std::printf("%-40s %10s %10s\n", "one turn line, 200 turns", "median ms", "worst ms");
    std::printf("%-40s %10.3f %10.3f\n", "append + fdatasync (the journal)", durable.Median,
                durable.Worst);
    std::printf("%-40s %10.3f %10.3f\n", "plain write, no sync", plain.Median, plain.Worst);
    std::printf("%-40s %10.0f\n", "ratio of the medians", durable.Median / plain.Median);
    return 0;
}
