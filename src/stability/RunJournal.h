// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/Goldens.h"
#include "platform/os/DurableFile.h"
#include "stability/RunRecord.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// One compact JSON line, its line break included: `Fields` with "event" (`Name`),
// "schema_version" and "time", as the journal and the command line's JSON events write them.
QByteArray EventLine(QJsonObject Fields, const char* Name,
                     const QDateTime& At = QDateTime::currentDateTime());

// `$XDG_STATE_HOME/Haldrix/runs/`, or `~/.local/state/Haldrix/runs/` when that variable is unset,
// empty or relative; it ends with the delimiter.
QString RunsFolder();

// A stability run's journal: one compact JSON object per line, each line on the disk before the
// call that writes it returns, so that after a freeze or a power cut the last turn line names the
// core that was under load. Every write raises Exception naming the file when it fails.
class TRunJournal {
public:
    // Called with each line once it is on the disk, its line break included.
    using TMirror = std::function<void(const QByteArray& Line)>;

    // A new journal in `Folder` (made when missing), named by the start time in UTC
    // ("run-20261215T130211Z.jsonl"), never over another one, with the run's start line: its
    // settings, version, kernel, start time and cores (number and CPU). Only the newest
    // `KeptJournals` journals of the folder stay.
    TRunJournal(const QString& Folder, const TRunRecord& Start, TMirror Mirror = {});
    // A journal that ended unexpectedly, to append to; a line cut by the end is closed first.
    static TRunJournal Reopen(const QString& Path, TMirror Mirror = {});

    // Before the core is loaded, with the `Siblings` of its physical core loaded alongside.
    void Turn(int Core, int Cpu, int Round, const QDateTime& At = QDateTime::currentDateTime(),
              const QList<int>& Siblings = {});
    // Before the cores go idle after the turn of `AfterCore`: a machine that stops then is not
    // blamed on a core.
    void Idle(int AfterCore, int Seconds, const QDateTime& At = QDateTime::currentDateTime());
    // The core's standing after its turn of `Round`, over all its rounds so far.
    void Result(const TCoreResult& Core, int Round,
                const QDateTime& At = QDateTime::currentDateTime());
    // How the goldens of a kind were agreed before its first turn: on which cores (and their
    // CPUs), how many seeds, which cores dissented, how many stayed unsettled, the digest of
    // seeds and goldens that a replay reproduces, and how long it took.
    void Golden(const TGoldenReport& Report, const QDateTime& At = QDateTime::currentDateTime());
    // A machine-check record on `Cpu`, blamed on `Core` or on none, as the log tells it.
    void MachineCheck(int Cpu, std::optional<int> Core, int Count, const QString& Message,
                      const QDateTime& At = QDateTime::currentDateTime());
    // A wrong block of `Seed` computed again, after its turn's result.
    void Retest(const TRetestResult& Retest, std::uint64_t Seed,
                const QDateTime& At = QDateTime::currentDateTime());
    // A reopened run goes on.
    void Resume(const QDateTime& At = QDateTime::currentDateTime());
    void End(TRunOutcome Outcome, const QDateTime& At = QDateTime::currentDateTime());

    const QString& Path() const { return FFile.Path(); }

    static constexpr int KeptJournals = 50;

private:
    TRunJournal(TDurableFile File, TMirror Mirror);
    void Append(const QByteArray& Line);

    TDurableFile FFile;
    TMirror FMirror;
};

struct TJournalReading {
    // None when the file cannot be read or holds no readable start line.
    std::optional<TRunRecord> Record;
    bool Ended = false;
    // Why lines were skipped, or why there is no record.
    QStringList Notes;
};

// Replays a journal. A run without an end line is Interrupted, and the core whose turn was
// under way then (or when it was resumed, or ended as Interrupted) is marked FrozeMachine, with
// the siblings loaded alongside it; none is when the run was idle between two turns.
TJournalReading ReadRunJournal(const QString& Path);

struct TUnfinishedRun {
    QString Path;
    TRunRecord Record;
    // For the log at Warning: which core was under test, with what, and since when.
    QString Warning;
    std::optional<TResumePoint> ResumeAt;
    QStringList Notes;
};

// The newest journal of `Folder` when it has no end.
std::optional<TUnfinishedRun> NewestUnfinishedRun(const QString& Folder);
// Ends the journal of a run that the user did not resume as interrupted, so that the next start
// does not offer it again. Raises Exception when the journal cannot be written.
void DeclineUnfinishedRun(const TUnfinishedRun& Run);
