// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/EdacMonitor.h"

#include "load/Goldens.h"
#include "platform/os/DurableFile.h"
#include "stability/RunRecord.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct TRunSample;

// One compact JSON line, its line break included: `Fields` with "event" (`Name`),
// "schema_version" and "time", as the journal and the command line's JSON events write them.
QByteArray EventLine(QJsonObject Fields, const char* Name,
                     const QDateTime& At = QDateTime::currentDateTime());

// `$XDG_STATE_HOME/Haldrix/runs/`, or `~/.local/state/Haldrix/runs/` when that variable is unset,
// empty or relative; it ends with the delimiter.
QString RunsFolder();

// A stability run's journal: one compact JSON object per line, each line on the disk before the
// call that writes it returns, so that after a freeze or a power cut the last turn line names the
// core that was under load. While the object lives, it holds the journal's lock: a journal
// locked is a run going on, in this process or another.
//
// Every write raises Exception naming the file when it fails, and leaves no part of its line.
// The journal then closes itself with an end line, "stopped" for that reason, so that the next
// start blames no core for the stop: every line keeps room on the disk for that one behind it,
// and a line that finds no room is not written. A journal closed so refuses every later write.
class TRunJournal {
public:
    // Called with each line once it is on the disk, its line break included.
    using TMirror = std::function<void(const QByteArray& Line)>;

    // A new journal in `Folder` (made when missing), named by the start time in UTC
    // ("run-20261215T130211Z.jsonl"), never over another one, with the run's start line: its
    // settings, version, kernel, start time and cores (number and CPU). Of the others, those
    // beyond the newest `KeptJournals` go, but never one that has no end or is locked.
    TRunJournal(const QString& Folder, const TRunRecord& Start, TMirror Mirror = {});
    // A journal that ended unexpectedly, to append to; a line cut by the end is closed first.
    // Raises Exception when another holds its lock, and writes nothing then.
    static TRunJournal Reopen(const QString& Path, TMirror Mirror = {});

    // Before the core is loaded, with the `Siblings` of its physical core loaded alongside, and
    // the partner CPU of a kind that loads two cores.
    void Turn(int Core, int Cpu, int Round, const QDateTime& At = QDateTime::currentDateTime(),
              const QList<int>& Siblings = {}, std::optional<int> PartnerCpu = std::nullopt);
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
    // A wrong result or a machine check, `Count` of them, on a core outside the run that
    // carried the background load; `Message` names it.
    void BackgroundError(int Core, int Count, const QString& Message,
                         const QDateTime& At = QDateTime::currentDateTime());
    // Errors the EDAC counters of a memory controller (and DIMM, where named) rose by.
    void MemoryError(const TEdacError& Error, const QString& Message,
                     const QDateTime& At = QDateTime::currentDateTime());
    // A reopened run goes on.
    void Resume(const QDateTime& At = QDateTime::currentDateTime());
    // What the loaded cores read, as RunSamples.h tells.
    void Sample(const TRunSample& Sample);
    // The upper frequency limits of the CPUs (cpu, kHz) before a turn changes them, so that the
    // next start puts back what a run that ended unexpectedly left changed; and once they are
    // back.
    void FrequencyLimits(const std::vector<std::pair<int, qint64>>& Limits,
                         const QDateTime& At = QDateTime::currentDateTime());
    void FrequencyRestored(const std::vector<std::pair<int, qint64>>& Limits,
                           const QDateTime& At = QDateTime::currentDateTime());
    // The turn's cores run under the limit of `KHz` from now on.
    void FrequencyStep(qint64 KHz, const QDateTime& At = QDateTime::currentDateTime());
    // Takes the room kept for the closing line: a full disk does not refuse it.
    void End(TRunOutcome Outcome, const QDateTime& At = QDateTime::currentDateTime());

    const QString& Path() const { return FFile.Path(); }

    static constexpr int KeptJournals = 50;

private:
    TRunJournal(TDurableFile File, TMirror Mirror);
    void Append(const QByteArray& Line, bool Last = false);
    void Close(const QString& Reason);

    TDurableFile FFile;
    TMirror FMirror;
    QString FClosedBy; // the failure that closed it
};

struct TJournalReading {
    // None when the file cannot be read or holds no readable start line.
    std::optional<TRunRecord> Record;
    bool Ended = false;
    // The journal could not be written, and closed itself for that: the reason.
    std::optional<QString> Unwritten;
    // Why lines were skipped, or why there is no record.
    QStringList Notes;
};

// Replays a journal. A run without an end line is Interrupted, and the core whose turn was
// under way then (or when it was resumed, or ended as Interrupted) is marked FrozeMachine, with
// the siblings loaded alongside it; none is when the run was idle between two turns. A line that
// cannot be read, or tells what no run within its settings and RunLimits does, is skipped with a
// note.
TJournalReading ReadRunJournal(const QString& Path);

// The names of the journals in `Folder`, newest first: by their start, then by their number
// within a second.
QStringList KeptJournals(const QString& Folder);

// Whether a run going on holds the journal at `Path`: it keeps its journal locked.
bool JournalHeldByARun(const QString& Path);

struct TUnfinishedRun {
    QString Path;
    TRunRecord Record;
    // No run began after it, but those going on elsewhere.
    bool Last = true;
    // For the log at Warning: which core was under test, with what, and since when.
    QString Warning;
    std::optional<TResumePoint> ResumeAt;
    QStringList Notes;
};

struct TUnfinishedRuns {
    // Newest first: journals without an end that no one holds.
    std::vector<TUnfinishedRun> Runs;
    // A locked journal without an end: a run going on in another process.
    bool RunningElsewhere = false;
    // For the log at Warning, when the last run stopped because its journal could not be
    // written.
    QString Unwritten;
};

// What the journals of `Folder` tell of runs that did not finish.
TUnfinishedRuns FindUnfinishedRuns(const QString& Folder);
// Ends the journal of a run that the user did not resume as interrupted, so that the next start
// does not offer it again; one that ended meanwhile is left as it is. Raises Exception when the
// journal cannot be written or another holds it, which then gets nothing.
void DeclineUnfinishedRun(const TUnfinishedRun& Run);
