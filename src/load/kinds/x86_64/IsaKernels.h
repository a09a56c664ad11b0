// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The x86-64 classes of the instruction sweep whose instructions are outside the base set, each
// file compiled for its own extensions: a class may run only where the processor has them.
// Each answers its digest as IsaSweep::TSweep does; Checked false gives the bare loop.
namespace IsaBmi {
template <bool Checked>
std::uint64_t Bits(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt);
template <bool Checked>
std::uint64_t Carries(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt);
} // namespace IsaBmi

namespace IsaStrings {
template <bool Checked>
std::uint64_t Strings(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt);
} // namespace IsaStrings

namespace IsaAvx2 {
template <bool Checked>
std::uint64_t Multiplies(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt);
template <bool Checked>
std::uint64_t Shuffles(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt);
template <bool Checked>
std::uint64_t Gathers(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt);
template <bool Checked>
std::uint64_t HalfFloats(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt);
} // namespace IsaAvx2

namespace IsaAvx512 {
template <bool Checked>
std::uint64_t Integers(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt);
} // namespace IsaAvx512
