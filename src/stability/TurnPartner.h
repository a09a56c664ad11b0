// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/KindDescriptor.h"

#include <optional>
#include <vector>

// The CPU that a turn on `Cpu` loads besides its own, where one of the turn's `Kinds` passes its
// work between two cores; none where none does.
std::optional<int> TurnPartner(const std::vector<const TLoadKind*>& Kinds, int Cpu);
