// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "stability/RunRecord.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <variant>

// The exit statuses of a run started from the command line.
namespace RunExitStatus {
inline constexpr int Passed = 0; // every tested core gave right results
inline constexpr int WrongResult = 1;
inline constexpr int BadUsage = 2;
inline constexpr int CouldNotStart = 3; // an unsupported kind, for example
// The run ended before every core was tested: a signal, a journal or report that could not be
// written, a closed output, or a core that got too little of its processor. 1 wins over it.
inline constexpr int Incomplete = 4;
} // namespace RunExitStatus

// A run asked for on the command line, checked against this machine.
struct TCommandLineRun {
    enum TMode { None, Cycle, Load, Summarize, History };
    // Json: one JSON object per event on standard output, the lines for people on standard
    // error; --history's listing and ranking. Csv: the summary's table, --history's ranking.
    enum TFormat { Text, Json, Csv };
    TMode Mode = None; // None: the window opens
    TFormat Format = Text;
    // What --cycle hands its stability run, and --load its kind, cores, seed and pattern. An empty
    // KindKey is the mode's own default (see DefaultKindKey); Cores come ascending, none for every
    // core; with a budget, SecondsPerCore is the budget's share of each core's turn.
    TRunSettings Settings;
    QString ReportPath;
    QString MetricsPath; // Prometheus's text format, rewritten after every turn
    std::optional<std::chrono::seconds> Budget; // the whole run's time, split over the cores
    QString SummaryFolder;                      // the reports that --summarize tabulates
    std::optional<std::chrono::seconds> For;    // none: until stopped
    std::optional<int> DrillCore;
};

// The kind a mode runs when --kind is not given: a stability test checks with every checked kind
// this machine runs, in turn; a load spins.
QString DefaultKindKey(TCommandLineRun::TMode Mode);

// One line that names the refused argument and what it allows.
struct TUsageError {
    QString Message;
};

template <class T> using TParsed = std::variant<T, TUsageError>;

// Reads the run options of `Arguments` (the whole argument vector, program first). Without a
// mode, only the arguments of Qt's window (-platform and the like) may go with them; with one,
// every argument must belong to it. --threads 2 is refused where the cores share their physical
// core with no other CPU, as read from `SysfsRoot`. Whether this machine can run the kind is
// the caller's to decide.
TParsed<TCommandLineRun> ParseRunCommandLine(const QStringList& Arguments, int ProcessorCount,
                                             const QStringList& KnownKindKeys,
                                             const QString& SysfsRoot = QStringLiteral("/sys"));

// A list of cores like "1,3,5-8", each on this machine: ascending, each core once.
TParsed<QList<int>> ParseCoreList(const QString& Text, int ProcessorCount);
// A duration above zero like "90", "90s", "10m", "2m30s", "1h30m" or "1.5h": numbers with the
// units h, m and s, in that order and each once, or one bare number of seconds; whole seconds,
// few enough to count in milliseconds.
TParsed<std::chrono::seconds> ParseDuration(const QString& Text);

// The lines of --help's usage that name each mode with its options, set under the "haldrix" of
// "Usage: haldrix [options]".
QString RunCommandLineSynopsis();
// The part of --help that describes the modes, their options and the exit statuses.
QString RunCommandLineHelp();
