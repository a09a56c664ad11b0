// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/os/FormatSettings.h"

// Plays other number and date conventions while it lives.
class FormatSettingsScope {
public:
    explicit FormatSettingsScope(TFormatSettings settings)
        : FPrevious(SetFormatSettings(std::move(settings))) {}
    ~FormatSettingsScope() { SetFormatSettings(FPrevious); }
    FormatSettingsScope(const FormatSettingsScope&) = delete;
    FormatSettingsScope& operator=(const FormatSettingsScope&) = delete;

private:
    TFormatSettings FPrevious;
};
