// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "stability/MachineFacts.h"
#include "stability/RunRecord.h"
#include "stability/RunTimeline.h"

#include <QByteArray>
#include <QString>

// The report of an ended run as one HTML page that needs nothing beyond itself, offline in any
// browser: no script, no font or picture from elsewhere. It holds the settings, seed and
// machine, what failed the run beside its cores (memory and background errors), the command that
// replays the run, the table of cores, and per core a chart of its temperature and clock over the
// run, its turns shaded and its findings marked. Every text read from the run, the journal or the
// machine is escaped.
QByteArray RunReportHtml(const TRunRecord& Record, const TRunTimeline& Timeline,
                         const TMachineFacts& Machine);

// The page of `Record`, its charts from the journal at `JournalPath` (none where it is empty or
// cannot be read, which the page then says) and the facts of this machine.
QByteArray RunReportHtml(const TRunRecord& Record, const QString& JournalPath);
