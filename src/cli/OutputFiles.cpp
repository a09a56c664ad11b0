// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/OutputFiles.h"

#include "cli/ModeTerminal.h"
#include "platform/os/Exceptions.h"
#include "platform/os/WholeFile.h"
#include "stability/MetricsFile.h"
#include "stability/RunReport.h"

#include <QFileInfo>
#include <utility>

// Looks after the report and metrics paths of a run, before and during it. RefuseOutputFiles
// returns an exit status for the first problem it finds, or nothing when the run may start; an
// empty path means the file was not asked for. TMetricsWriter then writes the metrics anew at each
// call and turns an exception into a remembered failure.
std::optional<int> RefuseOutputFiles(const TCommandLineRun& Run, std::FILE* Err) {
    // Lower case lets "run.JSON" through. Only the part after the last dot counts, so
    // "run.csv.txt" is refused.
    const QString reportSuffix = QFileInfo(Run.ReportPath).suffix().toLower();
    if (!Run.ReportPath.isEmpty() && !ReportExtensions().contains(reportSuffix)) {
        SayRefusal(Err, QStringLiteral("--report: %1 does not end in .json, .csv or .html")
                            .arg(Run.ReportPath));
        return RunExitStatus::BadUsage;
    }
    for (const auto& [option, path] : {std::pair{QLatin1String("--report"), Run.ReportPath},
                                       std::pair{QLatin1String("--metrics"), Run.MetricsPath}}) {
        if (path.isEmpty())
            continue;
        if (const QString problem = WholeFileTargetProblem(path); !problem.isEmpty()) {
            SayRefusal(Err, QStringLiteral("%1 %2: %3").arg(option, path, problem));
            return RunExitStatus::CouldNotStart;
        }
    }
    return std::nullopt;
}

void TMetricsWriter::Write(const TRunRecord& Record) {
    if (FPath.isEmpty())
        return;
    try {
        WriteMetricsFile(Record, FPath);
    } catch (const Exception& error) {
        // The flag is not cleared by a later write that succeeds, so one lost update is enough for
        // Failed.
        if (!FFailed)
            SayRefusal(FErr, error.Message());
        FFailed = true;
    }
}
