// SPDX-License-Identifier: GPL-3.0-or-later
// A stability run stand-in for the journal tests, to be killed at any moment:
//   journal_writer <folder> <cores>   cycles the cores through the most rounds a run may have,
//                                     writing the journal; after each turn line, says
//                                     "loaded <core> <round>" on stdout; then ends the run
//   journal_writer <folder> <cores> <idle core>
//                                     goes through the first round with an idle line after each
//                                     turn; after the one of <idle core>, says "idle <core>" and
//                                     stays idle until killed
//   journal_writer --resume <journal> reopens the journal and writes its resume line, says
//                                     "resumed" and stays until killed; when the journal is not
//                                     to be had, says why on stderr and ends with 1
#include "platform/os/Exceptions.h"
#include "stability/RunJournal.h"

#include <QRandomGenerator>
#include <QString>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

[[noreturn]] void StayUntilKilled() {
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

void Say(const char* Line) {
    std::printf("%s\n", Line);
    std::fflush(stdout);
}

int Run(const QString& folder, int cores, int idleCore) {
    TRunRecord run;
    run.Settings.KindKey = QStringLiteral("spin");
    run.Settings.KindCaption = QStringLiteral("Spin");
    run.Settings.SecondsPerCore = 1;
    run.Settings.Rounds = RunLimits::MaxRounds;
    run.Version = QStringLiteral("test");
    run.Kernel = QStringLiteral("test");
    run.Started = QDateTime::currentDateTime();
    run.Settings.IdleSeconds = idleCore > 0 ? RunLimits::MaxIdleSeconds : 0;
    for (int core = 1; core <= cores; ++core) {
        run.Settings.Cores.append(core);
        run.Cores.push_back({.Core = core, .Cpu = core - 1});
    }
    TRunJournal journal(folder, run);
    for (int round = 1; round <= run.Settings.Rounds; ++round)
        for (TCoreResult& core : run.Cores) {
            journal.Turn(core.Core, core.Cpu, round);
            Say(("loaded " + std::to_string(core.Core) + " " + std::to_string(round)).c_str());
            const auto load = std::chrono::microseconds(QRandomGenerator::global()->bounded(2000));
            std::this_thread::sleep_for(load);
            core.Outcome = TCoreOutcome::Passed;
            core.TestedSeconds += std::chrono::duration<double>(load).count();
            journal.Result(core, round);
            if (idleCore == 0)
                continue;
            journal.Idle(core.Core, run.Settings.IdleSeconds);
            if (core.Core == idleCore) {
                Say(("idle " + std::to_string(core.Core)).c_str());
                StayUntilKilled();
            }
        }
    journal.End(TRunOutcome::Passed);
    return 0;
}

int Resume(const QString& path) {
    TRunJournal journal = TRunJournal::Reopen(path);
    journal.Resume();
    Say("resumed");
    StayUntilKilled();
}

} // namespace

int main(int argc, char* argv[]) {
    const bool resume = argc == 3 && std::strcmp(argv[1], "--resume") == 0;
    if (!resume && argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: journal_writer <folder> <cores> [<idle core>]\n"
                             "       journal_writer --resume <journal>\n");
        return 2;
    }
    try {
        if (resume)
            return Resume(QString::fromLocal8Bit(argv[2]));
        return Run(QString::fromLocal8Bit(argv[1]), std::stoi(argv[2]),
                   argc == 4 ? std::stoi(argv[3]) : 0);
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
}
