// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/EveryKind.h"
#include "load/kinds/KindDescriptor.h"

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

// A slot for every kind's number, on every processor.
inline constexpr std::size_t KindCount = EveryKind::Count;

// Every kind of this architecture, spin first, in menu order.
std::span<const TLoadKind> LoadKinds();
const TLoadKind* FindLoadKind(std::string_view Key);

// What a stability test checks with unless told: every checked kind in turn.
const TLoadKind& DefaultCheckedKind();

// The kinds that the rotation runs in turn on this machine: every checked kind it runs, in menu
// order.
std::vector<const TLoadKind*> RotationKinds();
std::vector<const TLoadKind*> RotationKinds(const TCpuFeatures& Features);

// For this machine.
TKindSupport KindSupport(const TLoadKind& Kind);
TKindSupport KindSupport(const TLoadKind& Kind, const TCpuFeatures& Features);
