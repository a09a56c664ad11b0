// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/LoadKind.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// The expected results of a kind's fresh seeds: each result is one that two processors computed
// alike, bit for bit.
struct TGoldenSet {
    TLoadKindId Kind{};
    std::vector<std::uint64_t> Seeds;
    std::vector<std::uint64_t> Results; // one for each seed
};

// How the goldens of a kind were agreed, for the log and the journal.
struct TGoldenReport {
    const TLoadKind* Kind = nullptr;
    std::vector<int> Cores; // that computed every seed; one when the scalar reference stood in
    int Agreed = 0;         // seeds with a golden
    // Cores that computed some seed unlike the others, each once.
    std::vector<int> Dissenters;
    int Unsettled = 0; // seeds left out: no two computations agreed
    // Of every seed and its golden, in order: a replay with the same run seed gives the same.
    std::uint64_t Digest = 0;
    std::chrono::nanoseconds Took{};
};

struct TGoldenAgreement {
    TGoldenSet Set;
    TGoldenReport Report;
};

// Computes every seed of `Kind` on the first two of `Cores` (counted from 1, in the order of
// preference) at once; where they differ, the next core decides, else the kind's scalar
// reference. With one core the reference is the second opinion, or, for a kind without one, a
// second computation on that core. A seed that nothing settles is left out, never unchecked.
// `DrilledCore`'s first result is corrupted, so that the tests can play a core that dissents.
TGoldenAgreement AgreeOnGoldens(const TLoadKind& Kind, const std::vector<std::uint64_t>& Seeds,
                                const std::vector<int>& Cores,
                                std::optional<int> DrilledCore = std::nullopt);
