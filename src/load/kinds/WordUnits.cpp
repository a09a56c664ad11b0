// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/WordUnits.h"

// Pairs run on every build, and lines only where an x86-64 processor reports AVX-512F, which is
// asked once and kept.
bool WordUnits::Runs(TUnit Unit) {
#if defined(__x86_64__)
    static const bool lines = __builtin_cpu_supports("avx512f");
#else
    constexpr bool lines = false;
#endif
    return Unit == TUnit::Pairs || lines;
}
