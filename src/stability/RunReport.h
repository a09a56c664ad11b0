// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "stability/RunRecord.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The report of an ended run: {"program", "schema_version", "version", "host", "kind",
// "seconds_per_core", "rounds", "started", "ended", "result", "cores": [{"core", "cpu", "result",
// "first_error", "errors", "tested_seconds", "max_celsius", "max_ghz"}]}, absent readings and times
// null. A core whose turn was under way when the machine stopped is "froze the machine?".
QJsonObject RunReportJson(const TRunRecord& Record);

// The report as JSON, CSV or HTML by the extension of `Path` (".json", ".csv", ".html", in any
// case), replacing the file whole (WriteFileWhole): the old report stays byte for byte unless the
// new one is on the disk in full. CSV has one line per core, the first error's fields flattened;
// HTML draws its charts from the run's journal at `JournalPath` (RunReportHtml). Raises Exception
// for another extension or a run that has not ended, and EFCreateError naming the file and the
// reason when it cannot be written or is no file to replace (WholeFileTargetProblem); either way
// nothing is written.
void WriteRunReport(const TRunRecord& Record, const QString& Path, const QString& JournalPath = {});
// The extensions WriteRunReport takes, in lower case and without the dot.
QStringList ReportExtensions();
