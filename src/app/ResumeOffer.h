// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class TStabilityHost;

// A stability test whose newest journal in `Folder` has no end stopped with the machine: the
// log tells so at Warning and the stability window of `Host` shows that run, its frozen core
// marked, and offers to resume it. Part of start-up: a failure goes to the log, never further.
void OfferUnfinishedRun(TStabilityHost& Host, const QString& Folder);
