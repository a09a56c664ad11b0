// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/RunCommandLine.h"
#include "load/MachineCheckMonitor.h"
#include "stability/RunJournal.h"

#include <QStringList>
#include <cstdio>

// Every kind the command line names, on whatever processor: a kind of another one is known,
// and refused when the run starts.
QStringList CommandLineKindKeys();

// The command-line modes, on the core application's event loop, never touching a display.
// Each watches the termination signals, which ends it cleanly: call one once per process,
// from the thread that held them back. Both answer with a RunExitStatus.
int RunCycleMode(const TCommandLineRun& Run, std::FILE* Out = stdout, std::FILE* Err = stderr);
// A test gives the load the machine-check watch and the EDAC counters of its fixture.
int RunLoadMode(const TCommandLineRun& Run, std::FILE* Out = stdout, std::FILE* Err = stderr,
                TMachineCheckMonitor::TFactory MachineChecks = {},
                const QString& SysfsRoot = QStringLiteral("/sys"));
// The exit status of a --cycle run that has ended: WrongResult when a core failed or froze the
// machine, else Incomplete when the run did not go through all its turns with every core given
// its processor, or `FilesWritten` is false (its report or metrics), else Passed. A kind that
// checks nothing fails no core: its run ends Passed too, and says why it proves nothing.
int CycleExitStatus(const TRunRecord& Record, bool FilesWritten);
// Prints the table of the reports in Run.SummaryFolder; needs no event loop.
int RunSummarizeMode(const TCommandLineRun& Run, std::FILE* Out = stdout, std::FILE* Err = stderr);
// Lists the runs whose journals `Folder` keeps and ranks their cores, worst first (RankCores):
// as tables, JSON or the ranking as CSV by Run.Format. Needs no event loop.
int RunHistoryMode(const TCommandLineRun& Run, std::FILE* Out = stdout, std::FILE* Err = stderr,
                   const QString& Folder = RunsFolder());
