// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/TurnPartner.h"

#include "load/kinds/CoherenceKind.h"
#include "load/kinds/CoherencePartner.h"

#include <algorithm>

// Asks CoherencePartner::Peek for the second CPU only when the coherence kind is among the turn's
// kinds; an empty list gives none.
std::optional<int> TurnPartner(const std::vector<const TLoadKind*>& Kinds, int Cpu) {
    if (std::ranges::none_of(Kinds,
                             [](const TLoadKind* Kind) { return Kind->Id == TCoherenceKind::Id; }))
        return std::nullopt;
    return CoherencePartner::Peek(Cpu);
}
