// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/DialogService.h"

#include <functional>
#include <vector>

// Stands in for the user at the dialog service while it lives: records every dialog, lets
// `Choose` fill in what the user picks, and answers with `Answer`.
class DialogRecorder {
public:
    DialogRecorder();
    ~DialogRecorder();

    std::vector<TComponent*> Dialogs;
    std::function<void(TComponent* Dialog)> Choose;
    bool Answer = true;

private:
    DialogHandler FPrevious;
};
