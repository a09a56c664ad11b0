// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/MessageBox.h"

#include <QString>
#include <vector>

// Stands in for the user at the message-box service while it lives: records every box and
// answers it with `Answer`.
class MessageBoxRecorder {
public:
    enum Mode { Record, FailOnBox };
    explicit MessageBoxRecorder(Mode mode = Record);
    ~MessageBoxRecorder();

    struct Box {
        QString Text;
        QString Title;
        int Flags;
    };
    std::vector<Box> Boxes;
    int Answer = IDOK;

private:
    MessageBoxHandler FPrevious;
};
