// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/DialogRecorder.h"

#include <gtest/gtest.h>

DialogRecorder::DialogRecorder() {
    FPrevious = SetDialogHandler([this](TComponent* Dialog) {
        Dialogs.push_back(Dialog);
        if (Choose)
            Choose(Dialog);
        return Answer;
    });
}

DialogRecorder::~DialogRecorder() {
    SetDialogHandler(std::move(FPrevious));
}
