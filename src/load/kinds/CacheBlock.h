// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/KindDescriptor.h"
#include "load/kinds/WordUnits.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The last-level cache kind: a working set of three quarters of the machine's smallest last-level
// cache, written with words that each name their place, pass and seed, and read back pass after
// pass in an order drawn from the seed, so that no prefetcher runs ahead of the reads, every word
// checked as it comes and its line written over with the next pass's words.
struct TCacheKind {
    static constexpr TLoadKindId Id{12};
    static constexpr const char* Key = "cache";
    static constexpr auto Support = RunsEverywhere;
    static const TLoadKind Descriptor;
};

namespace CacheBlock {

// A block's words, whatever the working set: word k of the block sits at k modulo the set's size
// in pass k / size. Its result sums them in no order, so that it is the seed's alone on every
// machine, whatever its cache. 48 MiB: the set of a 32 MiB cache twice, so that the first pass's
// write in order, which the later passes' checks rewrite in place, is made once for two passes.
constexpr std::uint64_t BlockWords = std::uint64_t(6) << 20;
constexpr std::size_t LineWords = 8;
// Where sysfs tells nothing of the caches: a set that most processors' last-level cache holds.
constexpr std::uint64_t FallbackCacheBytes = std::uint64_t(8) << 20;
inline constexpr std::uint64_t Pinned[] = {0xa98bae26ac848c92, 0x7a6b93614e6b7c82,
                                           0x1aed7aeb8e3a24d1, 0x79882f5133d35994};

// What a test or the benchmark makes wrong: the word of the set flipped by `Bits` once the pass
// before `Pass` (or, for the first, the block's write) has written it, before `Pass` reads it.
struct TFlip {
    std::uint64_t Word = 0;
    std::uint64_t Bits = 0;
    std::uint64_t Pass = 0;
};

// Three quarters of the smallest last-level cache, in whole lines.
std::uint64_t WorkingSetWords(std::uint64_t CacheBytes);

// The thread's set, allocated by its first call and kept; empty where no memory was left.
std::span<std::uint64_t> ThreadSet();

// The word of the block of `Seed` at `Index`, as the set must hold it.
std::uint64_t Word(std::uint64_t Seed, std::uint64_t Index);

using WordUnits::Runs;
using WordUnits::TUnit;
using WordUnits::Widest;

// The block of `Seed` over `Set`, whole lines aligned to 64 bytes, on `Unit`, which the processor
// must run. A word read back wrong is reported with its byte offset in the set, and the block
// answers none.
TBlockResult RunOn(TUnit Unit, std::uint64_t Seed, std::span<std::uint64_t> Set,
                   const TFlip* Flip = nullptr);

// The block on the widest unit the processor runs.
TBlockResult Run(std::uint64_t Seed, std::span<std::uint64_t> Set, const TFlip* Flip = nullptr);

// The same reads in the same order on the same unit, unchecked and summed alone: what the
// checking costs is the difference.
std::uint64_t ReadOnly(std::uint64_t Seed, std::span<const std::uint64_t> Set);

// The block's result from its words alone, in plain order with no set: the reference.
std::uint64_t Reference(std::uint64_t Seed);

std::string Describe(std::uint64_t Seed, const std::optional<TBlockFault>& Fault);

} // namespace CacheBlock
