// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/LoadRecord.h"

#include "stability/RunPlan.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Keeps the run record of a plain load up to date while the load runs. The constructor fills in
// the settings once, as one round on all cores together. Findings and machine readings then arrive
// through Found and Observe, and Record merges them with the session's own counts into outcomes.
// FFailedAfter ties these together: Found enters a core at its first timed failure, after which
// Observe passes over it and Record takes its tested time from there.
void Raise(std::optional<double>& Max, std::optional<double> Value) {
    if (Value && (!Max || *Value > *Max))
        Max = Value;
}

} // namespace

// Kind is kept by reference, so it must outlive this object.
TLoadRecord::TLoadRecord(const TLoadKind& Kind, const QList<int>& Cores, std::uint64_t Seed,
                         TLoadPattern Pattern, const std::optional<std::chrono::seconds>& For)
    : FKind(Kind), FFor(For) {
    TRunSettings& settings = FRecord.Settings;
    settings.KindKey = QString::fromUtf8(Kind.Key);
    settings.KindCaption = QString::fromUtf8(Kind.Caption);
    settings.Cores = Cores;
    settings.Rounds = 1;
    settings.SecondsPerCore = 0;
    settings.Seed = Seed;
    settings.Pattern = Pattern;
    settings.Retests = 0;
    settings.AllAtOnce = true;
    FRecord.PlainLoad = true;
    FRecord.Version = QCoreApplication::applicationVersion();
    FRecord.Kernel = QSysInfo::kernelVersion();
    FRecord.Seed = Seed;
    FRecord.Started = QDateTime::currentDateTime();
    TRunPlan::PlaceCores(FRecord, QStringLiteral("/sys"));
}

// Memory errors count for the whole record, so they are added before the lookup of the core, which
// may find no row.
void TLoadRecord::Found(const TLoadSession::TFinding& Found) {
    if (Found.What == TLoadSession::TFinding::TWhat::MemoryError)
        (Found.Uncorrected ? FRecord.UncorrectedMemoryErrors : FRecord.CorrectedMemoryErrors) +=
            Found.Count;
    TCoreResult* row = FRecord.Core(Found.Core);
    if (row == nullptr || !Found.Fails())
        return;
    if (!row->FirstError)
        row->FirstError = TFirstError{1, Found.AfterSeconds, Found.Message};
    // A failed core is let go at once: its time under load ends with its first failure.
    if (Found.AfterSeconds)
        FFailedAfter.try_emplace(Found.Core, *Found.AfterSeconds);
}

void TLoadRecord::Observe(const TMachineReading& Reading) {
    for (TCoreResult& row : FRecord.Cores) {
        // A failed core carries no load any more, so a later reading must not raise its maxima.
        if (FFailedAfter.contains(row.Core))
            continue;
        const TCpuReading cpu = CpuReading(Reading, row.Core);
        Raise(row.MaxCelsius, cpu.Celsius);
        Raise(row.MaxGHz, cpu.GHz);
    }
}

const TRunRecord& TLoadRecord::Record(const TLoadSession& Load, bool Ended, bool Cut) {
    const std::map<int, int> wrong = Load.WrongResults();
    const std::map<int, int> checks = Load.MachineChecks();
    for (TCoreResult& row : FRecord.Cores) {
        row.Errors = Load.Errors(row.Core);
        row.MachineChecks = checks.contains(row.Core) ? checks.at(row.Core) : 0;
        const auto failed = FFailedAfter.find(row.Core);
        row.TestedSeconds = failed != FFailedAfter.end() ? failed->second : Load.Elapsed();
        // The order decides: a failure shows even before the load has ended, and a core with both
        // wrong results and machine checks counts as WrongResult. Cut is asked before Checked, so
        // that a load cut short passes no core.
        row.Outcome = wrong.contains(row.Core) ? TCoreOutcome::WrongResult
                      : row.MachineChecks > 0  ? TCoreOutcome::MachineCheck
                      : !Ended                 ? TCoreOutcome::UnderTest
                      : Cut                    ? TCoreOutcome::Stopped
                      : FKind.Checked()        ? TCoreOutcome::Passed
                                               : TCoreOutcome::Unchecked;
    }
    // Unlike a stability run's turn, a load's time has no limit but what an int counts (68 years).
    FRecord.Settings.SecondsPerCore =
        FFor ? int(std::min<qint64>(FFor->count(), std::numeric_limits<int>::max()))
             : std::max(1, int(std::ceil(Load.Elapsed())));
    if (Ended) {
        FRecord.Ended = QDateTime::currentDateTime();
        FRecord.Outcome = Load.Failed()     ? TRunOutcome::Failed
                          : Cut             ? TRunOutcome::Stopped
                          : FKind.Checked() ? TRunOutcome::Passed
                                            : TRunOutcome::Unchecked;
    }
    return FRecord;
}
