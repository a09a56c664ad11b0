// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/KindList.h"
#include "load/kinds/lib/CryptoKind.h"
#include "load/kinds/lib/FftKind.h"
#include "load/kinds/lib/ZstdKind.h"

// The checked kinds whose work is a library's, called as it ships, on every family; in menu
// order, one a line.
// clang-format off
inline constexpr TKindList LibraryKinds{
    TFftKind{},
    TZstdKind{},
    TCryptoKind{},
};
// clang-format on
