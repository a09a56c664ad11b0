// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/window/MainWindow.h"
#include "stability/RunJournal.h"

#include <QString>
#include <vector>

class TStabilityHost;

// What the journals of a folder tell at start, looked at before the main window loads a core.
// As start-up goes on regardless, a failure is kept for the log, never raised.
struct TRunsAtStart {
    TUnfinishedRuns Unfinished;
    QString Failure; // why the journals could not be looked at
};
TRunsAtStart LookAtRuns(const QString& Folder);

// The cores that the newest run that ended unexpectedly had under test then, with why for the
// log: after a freeze, loading them again at start would freeze the machine again.
std::vector<TFrmMain::THeldBackCore> SuspectCores(const TRunsAtStart& Runs);

// A stability test whose journal has no end stopped with the machine: the log tells so at
// Warning, for each such run, and the stability window of `Host` shows the newest, its frozen
// core marked, and offers to resume it. A run going on in another Haldrix is told and left alone;
// a last run whose journal could not be written is told, no core blamed. A failure goes to the
// log, never further.
void OfferUnfinishedRun(TStabilityHost& Host, TRunsAtStart Runs);
// The same, for the journals of `Folder` as they are now.
void OfferUnfinishedRun(TStabilityHost& Host, const QString& Folder);
