// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the drawing of an HTML report of a day's run on 64 cores: a sample every 5 s of each
// core, its turns and a finding an hour, beside the same run's JSON report and beside a page
// drawn from per-turn readings alone. The page must take under 2 s. Prints one table.
#include "stability/HtmlReport.h"
#include "stability/RunReport.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// With 64 cores sampled every 5 s for 86400 s, the sampled timeline holds 17280 × 64 = 1105920
// points.
constexpr int Cores = 64;
constexpr int Seconds = 24 * 3600;
constexpr int SampleSeconds = 5;
constexpr int Repeats = 5;

// Times each call of Draw and leaves the byte count of the last one in Bytes. The callers' lambdas
// return only a size, so building the output and freeing it both fall inside the measured time.
double MedianSeconds(const std::function<qsizetype()>& Draw, qsizetype& Bytes) {
    std::vector<double> times;
    for (int i = 0; i < Repeats; ++i) {
        const auto start = Clock::now();
        Bytes = Draw();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // With five repeats this is index 2 of the sorted times, so a single slow first draw does not
    // move the figure. An even Repeats would give the upper of the two middle values.
    return times[times.size() / 2];
}

TRunRecord DayRun(const QDateTime& Start) {
    TRunRecord run;
    run.Settings.KindKey = QStringLiteral("avx2");
    // 86400 / 64 / 10 = 135 s a turn, so ten rounds over 64 cores fill the day exactly.
    run.Settings.SecondsPerCore = Seconds / Cores / 10;
    run.Settings.Rounds = 10;
    run.Version = QStringLiteral("bench");
    run.Started = Start;
    run.Ended = Start.addSecs(Seconds);
    run.Outcome = TRunOutcome::Failed;
    for (int core = 1; core <= Cores; ++core) {
        run.Settings.Cores << core;
        // Cores count from 1 and CPUs from 0. Each core's tested time is 1350 s, its ten turns of
        // 135 s.
        run.Cores.push_back({.Core = core,
                             .Cpu = core - 1,
                             .Outcome = TCoreOutcome::Passed,
                             .TestedSeconds = double(Seconds) / Cores,
                             .MaxCelsius = 80,
                             .MaxGHz = 5});
    }
    return run;
}

// Every loaded core sampled, as the journal's samples tell them.
TRunTimeline DayTimeline(const TRunRecord& Run, bool Samples) {
    TRunTimeline timeline;
    timeline.PerTurn = !Samples;
    const int turn = Run.Settings.SecondsPerCore;
    // Turns follow each other without gaps, and one that would pass the day's end is left out.
    // Turn k = 64 is core 1 again, in round 2. The turn length must stay above zero, or the loop
    // would not end.
    for (int at = 0, k = 0; at + turn <= Seconds; at += turn, ++k) {
        const int core = k % Cores + 1;
        timeline.Turns.push_back(
            {core, k / Cores + 1, Run.Started.addSecs(at), Run.Started.addSecs(at + turn)});
        // Without samples each turn gives one point, stamped at its end: 640 for the day.
        if (!Samples)
            timeline.Points.push_back({Run.Started.addSecs(at + turn), core, 75.0, 4.8});
    }
    // Points go in by time, then by core. The values vary so that neighbours differ: at 5 s core 1
    // gets 66 degrees and 4.2 GHz.
    if (Samples)
        for (int at = 0; at < Seconds; at += SampleSeconds)
            for (int core = 1; core <= Cores; ++core)
                timeline.Points.push_back({Run.Started.addSecs(at), core, 60.0 + (at + core) % 25,
                                           4.0 + ((at / 5 + core) % 10) / 10.0});
    // One finding at half past each hour of the run, the same in both timelines.
    for (int hour = 0; hour < 24; ++hour)
        timeline.Findings.push_back({Run.Started.addSecs(hour * 3600 + 1800), hour % Cores + 1,
                                     QStringLiteral("1 wrong: lane 3")});
    return timeline;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    // Times as the journal's reader gives them: with their offset from UTC.
    const TRunRecord run = DayRun(QDateTime::fromString(
        IsoTime(QDateTime::currentDateTime().addSecs(-Seconds)), Qt::ISODate));
    // Both timelines are built before any timing, so the figures cover only the drawing.
    const TRunTimeline sampled = DayTimeline(run, true);
    const TRunTimeline perTurn = DayTimeline(run, false);
    const TMachineFacts machine{QStringLiteral("bench"), QStringLiteral("n/a"),
                                QStringLiteral("n/a")};
    qsizetype jsonBytes = 0;
    qsizetype sampledBytes = 0;
    qsizetype perTurnBytes = 0;
    // The baseline for the ratios; it is made from the run record alone, without a timeline.
    const double json =
        MedianSeconds([&] { return QJsonDocument(RunReportJson(run)).toJson().size(); }, jsonBytes);
    const double page =
        MedianSeconds([&] { return RunReportHtml(run, sampled, machine).size(); }, sampledBytes);
    const double turns =
        MedianSeconds([&] { return RunReportHtml(run, perTurn, machine).size(); }, perTurnBytes);
    std::printf("%d cores, %d h, a sample every %d s: %zu points; median of %d\n", Cores,
                Seconds / 3600, SampleSeconds, sampled.Points.size(), Repeats);
    std::printf("%-28s %10s %12s %10s\n", "", "seconds", "bytes", "x JSON");
    std::printf("%-28s %10.4f %12lld %10.1f\n", "JSON report", json, qlonglong(jsonBytes), 1.0);
    std::printf("%-28s %10.4f %12lld %10.1f\n", "HTML, from samples", page, qlonglong(sampledBytes),
                page / json);
    std::printf("%-28s %10.4f %12lld %10.1f\n", "HTML, from per-turn highs", turns,
                qlonglong(perTurnBytes), turns / json);
    std::printf("HTML from samples: %.0f%% of the 2 s it may take\n", page / 2.0 * 100);
    // Only the page from samples decides the exit status; the per-turn page and the JSON are for
    // comparison.
    return page < 2.0 ? 0 : 1;
}
