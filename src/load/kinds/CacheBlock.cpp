// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/CacheBlock.h"

#include "load/kinds/LastLevelCache.h"
#include "load/kinds/SplitMix.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>

namespace {

using namespace CacheBlock;

constexpr std::uint64_t Stride = 0x9E3779B97F4A7C15;
constexpr std::size_t LineWords = CacheBlock::LineWords;

std::uint64_t SeedKey(std::uint64_t Seed) {
    return TSplitMix(Seed ^ 0x6C6C63).Next();
}

// Two words at once, as every family's vector unit holds them: SSE2 and NEON alike.
using TPair = std::uint64_t __attribute__((vector_size(16)));
constexpr std::size_t LinePairs = LineWords / 2;

// A line's words as its pairs, so that a line is read, made and compared in four vector steps.
struct TLine {
    TPair Pairs[LinePairs];
};

// The steps of the places are odd, so the shift brings their high bits down into the low ones,
// which would otherwise repeat every few words.
template <class TWord> TWord Shaped(TWord X) {
    return X ^ (X >> 31);
}

// The line whose first word is made from `First`.
TLine Made(std::uint64_t First) {
    TLine line;
    TPair x = TPair{First, First + Stride};
    for (std::size_t pair = 0; pair < LinePairs; ++pair, x += 2 * Stride)
        line.Pairs[pair] = Shaped(x);
    return line;
}

// A walk over the 2^Bits places of a pass that no prefetcher can follow: each step's place is
// an invertible hash of the step (odd multiplies and right shifts within the bits), so every
// place comes once, and no two reads depend on each other, so that many are in flight at once.
std::uint64_t Place(std::uint64_t Salt, int Bits, std::uint64_t Step) {
    const std::uint64_t mask = Bits == 0 ? 0 : ~std::uint64_t(0) >> (64 - Bits);
    const int shift = Bits / 2 + 1;
    std::uint64_t x = (Step * 0xD6E8FEB86659FD93 + Salt) & mask;
    x ^= x >> shift;
    x = (x * 0xBF58476D1CE4E5B9) & mask;
    x ^= x >> shift;
    return (x * 0x94D049BB133111EB + (Salt >> 32)) & mask;
}

// Sum and xor of the words, in no order, finished into the result.
struct TDigest {
    std::uint64_t Sum = 0;
    std::uint64_t Xor = 0;

    std::uint64_t Result() const { return TSplitMix(Sum ^ std::rotl(Xor, 32)).Next(); }
};

// How many places ahead of its reads a walk asks for its lines. The hardware cannot guess them,
// and the reads' own work fills the reorder window long before enough misses are in flight.
constexpr std::uint64_t Ahead = 32;

// Walks a pass of `Lines` lines, whose first is line `First` of the block, calling `Read` with
// each line's place in the set; the places beyond the pass, where it is no power of two, are
// stepped over. Stops at the first read that answers false.
template <class TRead>
bool WalkPass(const std::uint64_t* Set, std::uint64_t Seed, std::uint64_t First,
              std::uint64_t Lines, TRead&& Read) {
    const int bits = std::bit_width(Lines - 1);
    const std::uint64_t salt = TSplitMix(Seed ^ First).Next();
    const std::uint64_t steps = std::uint64_t(1) << bits;
    std::uint64_t places[Ahead];
    for (std::uint64_t step = 0; step < std::min(Ahead, steps); ++step)
        places[step] = Place(salt, bits, step);
    for (std::uint64_t step = 0; step < steps; ++step) {
        const std::uint64_t line = places[step % Ahead];
        if (step + Ahead < steps) {
            const std::uint64_t next = Place(salt, bits, step + Ahead);
            places[step % Ahead] = next;
            if (next < Lines)
                __builtin_prefetch(Set + next * LineWords);
        }
        if (line < Lines && !Read(line))
            return false;
    }
    return true;
}

constexpr std::uint64_t BlockLines = BlockWords / LineWords;

// The passes of a block over a set of `SetLines` lines: the first line of each, and its lines.
template <class TPass> bool EachPass(std::uint64_t SetLines, TPass&& Pass) {
    for (std::uint64_t first = 0; first < BlockLines; first += SetLines)
        if (!Pass(first, std::min(SetLines, BlockLines - first)))
            return false;
    return true;
}

// Huge pages where the system gives them: with 4 KiB pages, reads scattered over a set larger
// than the TLB reaches would wait on page walks, not on the cache.
constexpr std::size_t HugePage = std::size_t(2) << 20;

struct TSet {
    std::uint64_t* Words = nullptr;
    std::size_t Size = 0;

    TSet() {
        static const std::uint64_t words =
            WorkingSetWords(LastLevelCache::SmallestBytes().value_or(FallbackCacheBytes));
        const std::size_t bytes =
            (words * sizeof(std::uint64_t) + HugePage - 1) / HugePage * HugePage;
        Words = static_cast<std::uint64_t*>(std::aligned_alloc(HugePage, bytes));
        if (Words == nullptr)
            return;
        ::madvise(Words, bytes, MADV_HUGEPAGE);
        Size = words;
        std::fill_n(Words, Size, 0);
    }
    ~TSet() { std::free(Words); }
    TSet(const TSet&) = delete;
    TSet& operator=(const TSet&) = delete;
};

TBlockResult Compute(std::uint64_t Seed) {
    const std::span<std::uint64_t> set = ThreadSet();
    if (set.empty())
        return std::nullopt;
    return Run(Seed, set);
}

} // namespace

namespace CacheBlock {

std::uint64_t WorkingSetWords(std::uint64_t CacheBytes) {
    return std::max<std::uint64_t>(CacheBytes * 3 / 4 / 64, 1) * LineWords;
}

std::span<std::uint64_t> ThreadSet() {
    thread_local TSet set;
    return {set.Words, set.Size};
}

std::uint64_t Word(std::uint64_t Seed, std::uint64_t Index) {
    return Shaped(SeedKey(Seed) + Index * Stride);
}

TBlockResult Run(std::uint64_t Seed, std::span<std::uint64_t> Set, const TFlip* Flip) {
    const std::uint64_t key = SeedKey(Seed);
    TLine* const lines = reinterpret_cast<TLine*>(Set.data());
    TPair sum{}, all{};
    const bool clean = EachPass(Set.size() / LineWords, [&](std::uint64_t First,
                                                            std::uint64_t Lines) {
        for (std::uint64_t line = 0; line < Lines; ++line)
            lines[line] = Made(key + (First + line) * LineWords * Stride);
        if (Flip != nullptr && First == 0 && Flip->Word < Lines * LineWords)
            Set[Flip->Word] ^= Flip->Bits;
        return WalkPass(Set.data(), Seed, First, Lines, [&](std::uint64_t Line) {
            const TLine got = lines[Line];
            const TLine should = Made(key + (First + Line) * LineWords * Stride);
            TPair wrong{};
            for (std::size_t pair = 0; pair < LinePairs; ++pair) {
                wrong |= got.Pairs[pair] ^ should.Pairs[pair];
                sum += got.Pairs[pair];
                all ^= got.Pairs[pair];
            }
            if ((wrong[0] | wrong[1]) == 0) [[likely]]
                return true;
            for (std::size_t k = 0; k < LineWords; ++k)
                if (const std::uint64_t bits = got.Pairs[k / 2][k % 2] ^ should.Pairs[k / 2][k % 2];
                    bits != 0) {
                    ReportBlockFault({(Line * LineWords + k) * sizeof(std::uint64_t), bits});
                    break;
                }
            return false;
        });
    });
    if (!clean)
        return std::nullopt;
    return TDigest{sum[0] + sum[1], all[0] ^ all[1]}.Result();
}

std::uint64_t ReadOnly(std::uint64_t Seed, std::span<const std::uint64_t> Set) {
    const TLine* const lines = reinterpret_cast<const TLine*>(Set.data());
    TPair sum{};
    EachPass(Set.size() / LineWords, [&](std::uint64_t First, std::uint64_t Lines) {
        return WalkPass(Set.data(), Seed, First, Lines, [&](std::uint64_t Line) {
            for (std::size_t pair = 0; pair < LinePairs; ++pair)
                sum += lines[Line].Pairs[pair];
            return true;
        });
    });
    return sum[0] + sum[1];
}

std::uint64_t Reference(std::uint64_t Seed) {
    TDigest digest;
    for (std::uint64_t k = 0; k < BlockWords; ++k) {
        const std::uint64_t word = Word(Seed, k);
        digest.Sum += word;
        digest.Xor ^= word;
    }
    return digest.Result();
}

std::string Describe(std::uint64_t, const std::optional<TBlockFault>& Fault) {
    if (!Fault)
        return {};
    char text[96];
    std::snprintf(text, sizeof text, "word at offset 0x%llx, bits 0x%016llx differ",
                  static_cast<unsigned long long>(Fault->Offset),
                  static_cast<unsigned long long>(Fault->Bits));
    return text;
}

} // namespace CacheBlock

constinit const TLoadKind TCacheKind::Descriptor = {
    .Id = Id,
    .Key = Key,
    .Caption = "Last-level cache, checked",
    .Name = "Last-level cache",
    .Support = Support,
    .Compute = Compute,
    .Pinned = CacheBlock::Pinned,
    .Reference = [](std::uint64_t Seed) -> TBlockResult { return CacheBlock::Reference(Seed); },
    .Describe = CacheBlock::Describe};
