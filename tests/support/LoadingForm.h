// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Form.h"

// A bare form whose components stay in the loading state until the test finishes loading.
class LoadingForm : public TForm {
public:
    LoadingForm() { BeginLoading(); }
    using TForm::FinishLoading;
};
