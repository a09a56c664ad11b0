// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/TheAppData.h"

// Gives AppName another value for one test.
class ScopedAppName {
public:
    explicit ScopedAppName(const QString& Name) : FOld(AppName) { AppName = Name; }
    ~ScopedAppName() { AppName = FOld; }
    ScopedAppName(const ScopedAppName&) = delete;
    ScopedAppName& operator=(const ScopedAppName&) = delete;

private:
    QString FOld;
};
