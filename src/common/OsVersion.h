// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/os/KernelVersion.h"

// The running kernel's version stands for the system's: its minor number is compared as the
// build number.
bool OsVersionAtLeast(int Major, int Build);
bool OsVersionAtLeast(int Major, int Build, const TKernelVersion& System);
