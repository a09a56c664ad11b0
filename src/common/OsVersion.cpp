// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/OsVersion.h"

bool OsVersionAtLeast(int Major, int Build) {
    return OsVersionAtLeast(Major, Build, KernelVersion::Running());
}

bool OsVersionAtLeast(int Major, int Build, const TKernelVersion& System) {
    return System.Major > Major || (System.Major == Major && System.Minor >= Build);
}
