// SPDX-License-Identifier: GPL-3.0-or-later
// A stability run stand-in for the journal tests, to be killed at any moment:
//   journal_writer <folder> <cores>   cycles the cores for ever, writing the journal; after each
//                                     turn line, says "loaded <core> <round>" on stdout
//   journal_writer <folder> <cores> <idle core>
//                                     goes through the first round with an idle line after each
//                                     turn; after the one of <idle core>, says "idle <core>" and
//                                     stays idle until killed
#include "platform/os/Exceptions.h"
#include "stability/RunJournal.h"

#include <QRandomGenerator>
#include <QString>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

int Run(const QString& folder, int cores, int idleCore) {
    TRunRecord run;
    run.Settings.KindKey = QStringLiteral("spin");
    run.Settings.KindCaption = QStringLiteral("Spin");
    run.Settings.SecondsPerCore = 1;
    run.Settings.Rounds = 1000000;
    run.Version = QStringLiteral("test");
    run.Kernel = QStringLiteral("test");
    run.Started = QDateTime::currentDateTime();
    run.Settings.IdleSeconds = idleCore > 0 ? 600 : 0;
    for (int core = 1; core <= cores; ++core) {
        run.Settings.Cores.append(core);
        run.Cores.push_back({.Core = core, .Cpu = core - 1});
    }
    TRunJournal journal(folder, run);
    for (int round = 1;; ++round)
        for (TCoreResult& core : run.Cores) {
            journal.Turn(core.Core, core.Cpu, round);
            std::printf("loaded %d %d\n", core.Core, round);
            std::fflush(stdout);
            const auto load = std::chrono::microseconds(QRandomGenerator::global()->bounded(2000));
            std::this_thread::sleep_for(load);
            core.Outcome = TCoreOutcome::Passed;
            core.TestedSeconds += std::chrono::duration<double>(load).count();
            journal.Result(core, round);
            if (idleCore == 0)
                continue;
            journal.Idle(core.Core, run.Settings.IdleSeconds);
            if (core.Core == idleCore) {
                std::printf("idle %d\n", core.Core);
                std::fflush(stdout);
                for (;;)
                    std::this_thread::sleep_for(std::chrono::hours(1));
            }
        }
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: journal_writer <folder> <cores> [<idle core>]\n");
        return 2;
    }
    try {
        return Run(QString::fromLocal8Bit(argv[1]), std::stoi(argv[2]),
                   argc == 4 ? std::stoi(argv[3]) : 0);
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
}
