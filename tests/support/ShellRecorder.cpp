// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ShellRecorder.h"

// Both handlers capture `this`, so the recorder must stay in place until its destructor hands back
// the earlier ones.
ShellRecorder::ShellRecorder() {
    FPreviousOpen =
        SetShellOpenHandler([this](const QString& file, const std::optional<QString>& params,
                                   const QString& workDir, int showCmd) {
            Opens.push_back({file, params, workDir, showCmd});
            return OpenResult;
        });
    FPreviousShowItem = SetShowItemHandler([this](const QString& path) {
        ShownItems.push_back(path);
        return ShowItemAccepted;
    });
}

ShellRecorder::~ShellRecorder() {
    // Recorders that overlap must end in reverse order, as each restores what it found.
    SetShellOpenHandler(std::move(FPreviousOpen));
    SetShowItemHandler(std::move(FPreviousShowItem));
}
