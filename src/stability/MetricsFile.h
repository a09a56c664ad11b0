// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "stability/RunRecord.h"

#include <QByteArray>
#include <QString>

// A run's standing in Prometheus's text exposition format, for node_exporter's textfile
// collector: per core its wrong results, tested seconds and outcome (labels core, cpu, kind or
// outcome), the run's outcome, its end time once it has ended, and its version, kind and seed.
// An outcome gauge has a series for every outcome word, 1 for the current one, so that an alert
// on a failed core needs no absent series.
QByteArray MetricsText(const TRunRecord& Record);

// Replaces `Path` with MetricsText whole (WriteFileWhole), so that the collector, polling it,
// reads the previous standing or the new one and never a cut line or an empty file, on a full
// disk too. A device, a FIFO or another user's link in its place is refused, never replaced.
// Raises EFCreateError naming the file and the reason; the old file then stays as it was.
void WriteMetricsFile(const TRunRecord& Record, const QString& Path);
