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

// Writes MetricsText to `Path` atomically: a temporary file in the same folder, then a rename,
// so that the collector never reads half a file. Raises EFCreateError naming the file.
void WriteMetricsFile(const TRunRecord& Record, const QString& Path);
