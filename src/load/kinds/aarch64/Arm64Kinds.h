// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/CacheBlock.h"
#include "load/kinds/CoherenceKind.h"
#include "load/kinds/IntChains.h"
#include "load/kinds/IsaSweep.h"
#include "load/kinds/KindList.h"
#include "load/kinds/MatrixBlock.h"
#include "load/kinds/MemoryBlock.h"
#include "load/kinds/aarch64/NeonKernel.h"

// The arm64 kinds of the project's own code, in menu order, one a line.
// clang-format off
inline constexpr TKindList Arm64Kinds{
    TIntKind{},
    TNeonKind{},
    TMatrixKind{},
    TIsaKind{},
    TCacheKind{},
    TMemoryKind{},
    TCoherenceKind{},
};
// clang-format on
