// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ResumeOffer.h"

#include "app/AppData.h"
#include "stability/RunJournal.h"
#include "stability/window/StabilityWindow.h"

#include <exception>

void OfferUnfinishedRun(TStabilityHost& Host, const QString& Folder) {
    try {
        std::optional<TUnfinishedRun> unfinished = NewestUnfinishedRun(Folder);
        if (!unfinished)
            return;
        AppData->LogWarn(unfinished->Warning);
        for (const QString& note : unfinished->Notes)
            AppData->LogHint(note);
        AppData->ShowStabilityTest(Host).OfferResume(std::move(*unfinished));
    } catch (const std::exception& Failure) {
        AppData->LogError(QStringLiteral("Cannot check how the last stability test ended: ") +
                          QString::fromUtf8(Failure.what()));
    }
}
