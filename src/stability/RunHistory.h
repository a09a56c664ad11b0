// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "stability/RunRecord.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// A kept journal's run, as ReadRunJournal replays it.
struct TPastRun {
    QString Path;
    TRunRecord Record; // a run going on elsewhere is Running
};

struct TRunHistory {
    std::vector<TPastRun> Runs; // newest first
    // A line each, ready to show: a journal that holds no run, or lines of one that were skipped.
    QStringList Problems;
};

// Every journal (run-*.jsonl) of `Folder`; none kept there is an empty history. One whose lock
// is held belongs to a run going on and shows as running, not as interrupted.
TRunHistory ReadRunHistory(const QString& Folder);

// What a core went through in one run that failed it.
struct TCoreFailure {
    QDateTime Started; // of the run
    QString What;      // its result word, and its first error where it had one
};

// One core number's standing over every run kept that tested it.
struct TCoreHistory {
    int Core = 0;
    int Runs = 0;
    int FailedRuns = 0; // runs with a wrong result, a machine check or a freeze on it
    double TestedSeconds = 0;
    int WrongResults = 0;
    int MachineChecks = 0;
    int Freezes = 0;
    std::optional<TCoreFailure> LastFailure{};
};

// Worst first: the most runs failed; of as many, the greatest share of them failed, then the
// latest failure; then by core number.
std::vector<TCoreHistory> RankCores(const TRunHistory& History);
