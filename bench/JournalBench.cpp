// SPDX-License-Identifier: GPL-3.0-or-later
// Measures what the stability journal costs per turn: one turn line appended and synced to the
// disk (fdatasync), beside the same line written without a sync, 200 turns each, in a folder on
// the disk of the current folder (or the folder given). Then what reading a day-long journal for
// its record costs (16 cores sampled every 5 s), as the history and the Runs dialog read 50 of
// them, beside parsing each of its lines as JSON, which a reader that did not pass over the
// samples would do. Prints two tables.
#include "platform/os/WriteAll.h"
#include "stability/RunJournal.h"
#include "stability/RunSamples.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
// The table heading spells out 200 turns in its text, so a change here needs the same change
// there.
constexpr int Turns = 200;

struct Summary {
    double Median = 0;
    double Worst = 0;
};

// Each turn is timed singly, so one slow sync shows up as Worst without moving the median. With
// 200 times the median is element 100 after sorting, the upper of the two middle ones. At least
// one turn is needed.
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

// One core is enough, as every measured turn names core 1 on CPU 0.
TRunRecord BenchRun() {
    TRunRecord run;
    run.Settings = {"avx2", "AVX2 + FMA, checked", 60, Turns, {1}, false};
    run.Version = "bench";
    run.Kernel = "bench";
    run.Started = QDateTime::currentDateTime();
    run.Cores.push_back({.Core = 1, .Cpu = 0});
    return run;
}

// A day of samples of 16 cores, as a run writes them.
QByteArray DayOfSamples() {
    QByteArray lines;
    const QDateTime start = QDateTime::currentDateTime();
    for (int k = 0; k < 86400 / int(SampleInterval.count()); ++k) {
        TRunSample sample{start.addSecs(k * SampleInterval.count()), 1, false, {}};
        for (int core = 1; core <= 16; ++core)
            sample.Cores.push_back({core, 99.5, 71.25, 4.375});
        lines += SampleLine(sample);
    }
    return lines;
}

// The median of nine runs of `Read`, in milliseconds; 0 when one answers false.
double ReadingTime(const std::function<bool()>& Read) {
    std::vector<double> times;
    for (int i = 0; i < 9; ++i) {
        const auto start = Clock::now();
        if (!Read())
            return 0;
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool EveryLineParsed(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool objects = true;
    for (const QByteArray& line : file.readAll().split('\n'))
        objects = (line.isEmpty() || QJsonDocument::fromJson(line).isObject()) && objects;
    return objects;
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

    // The samples go in before the end, as a run writes them.
    QString bare;
    {
        TRunJournal written(folder.filePath("read"), BenchRun());
        written.Turn(1, 0, 1);
        bare = written.Path();
    }
    const QString sampled = folder.filePath("sampled.jsonl");
    QFile::copy(bare, sampled);
    QFile file(sampled);
    if (!file.open(QIODevice::Append) || file.write(DayOfSamples()) < 0)
        return 1;
    file.close();
    for (const QString& path : {bare, sampled}) {
        TRunJournal ending = TRunJournal::Reopen(path);
        ending.End(TRunOutcome::Passed);
    }
    const double record = ReadingTime([&] { return ReadRunJournal(sampled).Record.has_value(); });
    const double parsed = ReadingTime([&] { return EveryLineParsed(sampled); });
    const QString title = QStringLiteral("a day of samples of 16 cores, %1 MiB")
                              .arg(double(QFileInfo(sampled).size()) / (1 << 20), 0, 'f', 1);
    std::printf("\n%-40s %10s\n", qPrintable(title), "median ms");
    std::printf("%-40s %10.3f\n", "read for its record", record);
    std::printf("%-40s %10.3f\n", "every line parsed as JSON", parsed);
    std::printf("%-40s %10.1f\n", "ratio of the medians", parsed / record);
    return 0;
}
