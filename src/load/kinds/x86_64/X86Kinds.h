// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/CacheBlock.h"
#include "load/kinds/CoherenceKind.h"
#include "load/kinds/IntChains.h"
#include "load/kinds/IsaSweep.h"
#include "load/kinds/KindList.h"
#include "load/kinds/MatrixBlock.h"
#include "load/kinds/MemoryBlock.h"
#include "load/kinds/x86_64/Avx2Kernel.h"
#include "load/kinds/x86_64/Avx512Kernel.h"
#include "load/kinds/x86_64/Sse2Kernel.h"

// The x86-64 kinds of the project's own code, in menu order, one a line.
// clang-format off
inline constexpr TKindList X86Kinds{
    TIntKind{},
    TSse2Kind{},
    TAvx2Kind{},
    TAvx512Kind{},
    TMatrixKind{},
    TIsaKind{},
    TCacheKind{},
    TMemoryKind{},
    TCoherenceKind{},
};
// clang-format on
