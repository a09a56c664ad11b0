// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/SpinEdit.h"

// A spin edit that turns red while its value lies outside MinValue..MaxValue, and reports only
// the changes that leave it inside.
class TVarnSpinEdit : public TSpinEdit {
    Q_OBJECT
public:
    using TSpinEdit::TSpinEdit;

protected:
    void Change() override;
};
