// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// A small, fixed pseudo-random sequence, so that every seed's block starts the same everywhere.
class TSplitMix {
public:
    explicit TSplitMix(std::uint64_t Seed) : State(Seed * 0xD1B54A32D192ED03 + 1) {}

    std::uint64_t Next() {
        std::uint64_t z = (State += 0x9E3779B97F4A7C15);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t State;
};
