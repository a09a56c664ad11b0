// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MessageBoxRecorder.h"

#include <gtest/gtest.h>

// Swaps in a handler that stores each box and returns Answer as it stands at that moment, and
// keeps the previous handler for the destructor.
MessageBoxRecorder::MessageBoxRecorder(Mode mode) {
    FPrevious =
        SetMessageBoxHandler([this, mode](const QString& text, const QString& title, int flags) {
            if (mode == FailOnBox)
                ADD_FAILURE() << "unexpected message box \"" << title.toStdString()
                              << "\": " << text.toStdString();
            Boxes.push_back({text, title, flags});
            return Answer;
        });
}

MessageBoxRecorder::~MessageBoxRecorder() {
    // The installed handler captures this, so it must be replaced before the object is gone.
    SetMessageBoxHandler(std::move(FPrevious));
}
