// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/RunHistory.h"

#include "stability/RunJournal.h"

#include <QDir>
#include <algorithm>
#include <map>
#include <tuple>

namespace {

// Replays the journals kept in a folder into past runs, then sums them up per core number and
// ranks the cores, the worst first. ReadRunHistory keeps the newest-first order of KeptJournals,
// and RankCores depends on it when it walks the runs backwards. A core counts as failed in a run
// by its outcome, a freeze, a machine check or an error.
bool FailedIn(const TCoreResult& Core) {
    return CoreFailed(Core.Outcome) || Core.FrozeMachine || Core.MachineChecks > 0 ||
           Core.Errors > 0;
}

QString FailureText(const TCoreResult& Core) {
    const QString word =
        Core.FrozeMachine ? QStringLiteral("froze the machine?") : OutcomeWord(Core.Outcome);
    return Core.FirstError ? word + QStringLiteral(": ") + Core.FirstError->Message : word;
}

} // namespace

TRunHistory ReadRunHistory(const QString& Folder) {
    TRunHistory history;
    for (const QString& name : KeptJournals(Folder)) {
        const QString path = QDir(Folder).filePath(name);
        TJournalReading reading = ReadRunJournal(path);
        history.Problems << reading.Notes;
        if (!reading.Record)
            continue;
        // Replaying marks a journal without an end as interrupted; a held lock shows that its run
        // is still going on.
        if (!reading.Ended && JournalHeldByARun(path))
            reading.Record->Outcome = TRunOutcome::Running;
        history.Runs.push_back({path, std::move(*reading.Record)});
    }
    return history;
}

std::vector<TCoreHistory> RankCores(const TRunHistory& History) {
    std::map<int, TCoreHistory> cores;
    // Oldest first, so that the last failure seen is the latest.
    for (auto run = History.Runs.rbegin(); run != History.Runs.rend(); ++run)
        for (const TCoreResult& core : run->Record.Cores) {
            TCoreHistory& entry = cores[core.Core];
            entry.Core = core.Core;
            ++entry.Runs;
            entry.TestedSeconds += core.TestedSeconds;
            entry.WrongResults += core.Errors;
            entry.MachineChecks += core.MachineChecks;
            entry.Freezes += core.FrozeMachine ? 1 : 0;
            if (FailedIn(core)) {
                ++entry.FailedRuns;
                // Overwritten by each later failure, so the oldest-first walk leaves the latest.
                entry.LastFailure = TCoreFailure{run->Record.Started, FailureText(core)};
            }
        }
    std::vector<TCoreHistory> ranked;
    for (auto& [number, entry] : cores)
        ranked.push_back(std::move(entry));
    // A share as a cross product, so that no division rounds two cores level.
    std::stable_sort(
        ranked.begin(), ranked.end(), [](const TCoreHistory& a, const TCoreHistory& b) {
            if (a.FailedRuns != b.FailedRuns)
                return a.FailedRuns > b.FailedRuns;
            // The failed runs are equal by now, so fewer runs rank worse: 2 of 5 against 2 of 8
            // compares 2 * 8 = 16 with 2 * 5 = 10, and the first comes first.
            if (a.FailedRuns * b.Runs != b.FailedRuns * a.Runs)
                return a.FailedRuns * b.Runs > b.FailedRuns * a.Runs;
            const QDateTime aLast = a.LastFailure ? a.LastFailure->Started : QDateTime();
            const QDateTime bLast = b.LastFailure ? b.LastFailure->Started : QDateTime();
            if (aLast != bLast)
                return aLast > bLast;
            return a.Core < b.Core;
        });
    return ranked;
}
