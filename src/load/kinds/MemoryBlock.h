// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/KindDescriptor.h"
#include "load/kinds/WordUnits.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The memory kind: a buffer far beyond the last-level cache, made once a run, in regions that
// each block claims for its own, so that the workers of every core share the buffer and never
// a word. A block writes its region with three patterns in turn, each read back and checked word
// by word: every word's address in it, moving inversions of keyed words, and keyed random words.
// The next block in a region first reads back what the last one left there, long after, from the
// memory rather than a cache.
struct TMemoryKind {
    static constexpr TLoadKindId Id{13};
    static constexpr const char* Key = "memory";
    static constexpr auto Support = RunsEverywhere;
    // Makes the buffer of the size set, unless it is made, and touches each of its pages.
    static void Prepare();
    // Gives the buffer back: the kind stopped, and nothing else needs so much memory.
    static void Release();
    static const TLoadKind Descriptor;
};

namespace MemoryBlock {

// A pattern's words of a block, whatever its region: word k sits at k modulo the region's size,
// so the result is the seed's alone. 8 MiB: ten moves of each word and the read of the last
// block's make a block of 1.5 ms on AVX-512, about 3.5 ms on pairs.
constexpr std::uint64_t PatternWords = std::uint64_t(1) << 20;
constexpr std::uint64_t MostRegionBytes = PatternWords * sizeof(std::uint64_t);
inline constexpr std::uint64_t Pinned[] = {0xf06b8ba4662594f5, 0x4a53dd8dfeda53c9,
                                           0x35e401a499643164, 0x07be19f3920e52b1};
constexpr std::uint64_t SmallestBuffer = std::uint64_t(1) << 20;
constexpr std::uint64_t LargestDefault = std::uint64_t(1) << 30;

// The buffer's size for the runs to come, set before the kind is prepared; none for the default:
// the smaller of 1 GiB and a quarter of the memory available.
void SetBufferBytes(std::optional<std::uint64_t> Bytes);
std::uint64_t BufferBytes();
// From /proc/meminfo's MemAvailable; none where it does not tell.
std::uint64_t DefaultBytes(std::optional<std::uint64_t> AvailableBytes);
std::optional<std::uint64_t>
AvailableBytes(const QString& MemInfo = QStringLiteral("/proc/meminfo"));

// "256M", "1G", "4096K": whole units of 2^10 bytes at least 1 MiB; none for anything else.
std::optional<std::uint64_t> ParseSize(const QString& Text);
// As the journal and the report write it back: "256M".
QString SizeText(std::uint64_t Bytes);

// Whether the buffer is made, and its regions: for the tests.
bool Made();
std::size_t Regions();

// What a test or the benchmark makes wrong: the word `Word` of the region flipped by `Bits`
// before the first pattern's check reads it.
struct TFlip {
    std::uint64_t Word = 0;
    std::uint64_t Bits = 0;
};

using WordUnits::Runs;
using WordUnits::TUnit;
using WordUnits::Widest;

// The block of `Seed` over `Region`, whose first word is at `Offset` bytes into the buffer, on
// `Unit`, which the processor must run. `Left` is the seed of the block that left the region whole
// before, whose last pattern this one reads back and checks as it writes its first.
TBlockResult RunOn(TUnit Unit, std::uint64_t Seed, std::span<std::uint64_t> Region,
                   std::uint64_t Offset, const TFlip* Flip = nullptr,
                   std::optional<std::uint64_t> Left = std::nullopt);

// The block on the widest unit the processor runs.
TBlockResult Run(std::uint64_t Seed, std::span<std::uint64_t> Region, std::uint64_t Offset,
                 const TFlip* Flip = nullptr, std::optional<std::uint64_t> Left = std::nullopt);
// The block of `Seed` in a region it claims of the buffer, made if it is not.
TBlockResult Compute(std::uint64_t Seed, const TFlip* Flip = nullptr);
// The region each block claims, by the thread that claims it: for the tests, which watch that
// no two threads hold one at once. Null in a run.
void WatchClaims(void (*Claimed)(std::size_t Region, bool Held));
// A word of the buffer, `Offset` bytes into it, flipped by `Bits` between blocks: what the
// memory may do to the words a block left for the next one in its region.
void FlipBufferWordForTesting(std::uint64_t Offset, std::uint64_t Bits);

// The block's result from its words alone, in plain order with no buffer.
std::uint64_t Reference(std::uint64_t Seed);

std::string Describe(std::uint64_t Seed, const std::optional<TBlockFault>& Fault);

} // namespace MemoryBlock
