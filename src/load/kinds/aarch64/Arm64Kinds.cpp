// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/aarch64/Arm64Kinds.h"

#include "load/kinds/LoadKind.h"
#include "load/kinds/lib/LibraryKinds.h"

std::span<const TLoadKind> LoadKinds() {
    // Copied on first use, so that no start-up code reads the menu before it is made.
    static const auto kinds = Menu(Arm64Kinds, LibraryKinds);
    return kinds;
}
