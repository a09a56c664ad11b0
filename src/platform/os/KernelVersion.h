// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The running kernel's version, as uname gives its release ("6.1.0-18-amd64").
struct TKernelVersion {
    int Major = 0;
    int Minor = 0;
};

namespace KernelVersion {

TKernelVersion Running();
// Numbers missing from `Release` read as 0.
TKernelVersion Parse(const QString& Release);

} // namespace KernelVersion
