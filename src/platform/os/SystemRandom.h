// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace SystemRandom {

// 64 bits from the operating system's random source, which never repeats a run's draw.
std::uint64_t Draw64();

} // namespace SystemRandom
