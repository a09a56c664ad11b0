// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The vector unit that a kind's blocks of words run on: pairs of words, as every processor has
// them, or whole 64-byte lines where the processor has AVX-512. Each kind gives the same results
// on both.
namespace WordUnits {

enum class TUnit { Pairs, Lines };

bool Runs(TUnit Unit);

inline TUnit Widest() {
    return Runs(TUnit::Lines) ? TUnit::Lines : TUnit::Pairs;
}

} // namespace WordUnits
