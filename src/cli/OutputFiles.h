// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/RunCommandLine.h"

#include <cstdio>
#include <optional>

// The files of --report and --metrics, which --cycle and --load both keep.

// Refuses, before any core is loaded, a report not named .json, .csv or .html (BadUsage) and a file
// that cannot be written (CouldNotStart): either would be told only after the whole run.
std::optional<int> RefuseOutputFiles(const TCommandLineRun& Run, std::FILE* Err);

// Keeps the metrics file of --metrics, if any, up to date. A write that fails is said once and
// remembered: the run goes on, but cannot pass without its metrics.
class TMetricsWriter {
public:
    TMetricsWriter(QString Path, std::FILE* Err) : FPath(std::move(Path)), FErr(Err) {}

    void Write(const TRunRecord& Record);
    bool Failed() const { return FFailed; }

private:
    QString FPath;
    std::FILE* FErr;
    bool FFailed = false;
};
