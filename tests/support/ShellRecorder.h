// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/os/Shell.h"
#include "platform/ui/FileManager.h"

#include <QString>
#include <optional>
#include <vector>

// Stands in for the desktop while it lives: records every shell open and file-manager request
// and answers them with `OpenResult` and `ShowItemAccepted`.
class ShellRecorder {
public:
    ShellRecorder();
    ~ShellRecorder();
    ShellRecorder(const ShellRecorder&) = delete;
    ShellRecorder& operator=(const ShellRecorder&) = delete;

    struct Open {
        QString File;
        std::optional<QString> Params;
        QString WorkDir;
        int ShowCmd;
    };
    std::vector<Open> Opens;
    std::vector<QString> ShownItems;
    int OpenResult = 42;
    bool ShowItemAccepted = true;

private:
    ShellOpenHandler FPreviousOpen;
    ShowItemHandler FPreviousShowItem;
};
