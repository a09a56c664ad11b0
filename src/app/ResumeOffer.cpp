// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ResumeOffer.h"

#include "app/AppData.h"
#include "stability/window/StabilityWindow.h"

#include <exception>
#include <utility>

namespace {

QString Failed(const std::exception& Failure) {
    return QStringLiteral("Cannot check how the last stability test ended: ") +
           QString::fromUtf8(Failure.what());
}

} // namespace

TRunsAtStart LookAtRuns(const QString& Folder) {
    try {
        return {FindUnfinishedRuns(Folder), {}};
    } catch (const std::exception& Failure) {
        return {{}, Failed(Failure)};
    }
}

std::vector<TFrmMain::THeldBackCore> SuspectCores(const TRunsAtStart& Runs) {
    std::vector<TFrmMain::THeldBackCore> suspects;
    if (Runs.Unfinished.Runs.empty())
        return suspects;
    const TUnfinishedRun& run = Runs.Unfinished.Runs.front();
    const QString which =
        run.Last ? QStringLiteral("the last stability test") : QStringLiteral("a stability test");
    for (const TCoreResult& core : run.Record.Cores)
        if (core.FrozeMachine)
            suspects.push_back(
                {core.Core, QStringLiteral("Core %1 is not loaded: %2 ended unexpectedly while it "
                                           "was under test")
                                .arg(core.Core)
                                .arg(which)});
    return suspects;
}

void OfferUnfinishedRun(TStabilityHost& Host, TRunsAtStart Runs) {
    if (!Runs.Failure.isEmpty()) {
        AppData->LogError(Runs.Failure);
        return;
    }
    try {
        TUnfinishedRuns& found = Runs.Unfinished;
        if (found.RunningElsewhere)
            AppData->LogImpo(QStringLiteral("A stability test is running in another Haldrix"));
        if (!found.Unwritten.isEmpty())
            AppData->LogWarn(found.Unwritten);
        for (const TUnfinishedRun& run : found.Runs) {
            AppData->LogWarn(run.Warning);
            for (const QString& note : run.Notes)
                AppData->LogHint(note);
        }
        if (!found.Runs.empty())
            AppData->ShowStabilityTest(Host).OfferResume(std::move(found.Runs.front()));
    } catch (const std::exception& Failure) {
        AppData->LogError(Failed(Failure));
    }
}

void OfferUnfinishedRun(TStabilityHost& Host, const QString& Folder) {
    OfferUnfinishedRun(Host, LookAtRuns(Folder));
}
