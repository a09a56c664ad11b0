// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/CacheBlock.h"

#include "load/kinds/LastLevelCache.h"
#include "load/kinds/SplitMix.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace {

using namespace CacheBlock;

constexpr std::uint64_t Stride = 0x9E3779B97F4A7C15;
constexpr std::size_t LineWords = CacheBlock::LineWords;

std::uint64_t SeedKey(std::uint64_t Seed) {
    return TSplitMix(Seed ^ 0x6C6C63).Next();
}

// A line's words as vectors of the unit the block runs on: pairs, as every family's vector unit
// holds them (SSE2 and NEON alike), or the whole line in one AVX-512 register where there is one.
// The lines' work has to stay small beside a read that misses: what it adds to the reorder window
// is what holds back the next reads.
template <class TVec> struct TLineOf {
    static constexpr std::size_t Words = sizeof(TVec) / sizeof(std::uint64_t);
    static constexpr std::size_t Parts = LineWords / Words;
    TVec Part[Parts];
};

using TPair = std::uint64_t __attribute__((vector_size(16)));

// The steps of the places are odd, so the shift brings their high bits down into the low ones,
// which would otherwise repeat every few words.
template <class TWord> [[gnu::always_inline]] inline void Shape(TWord& X) {
    X ^= X >> 31;
}

// The line whose first word is made from `First`.
template <class TVec, bool Shaped = true>
[[gnu::always_inline]] inline void Make(TLineOf<TVec>& Line, std::uint64_t First) {
    using TLine = TLineOf<TVec>;
    // The places' steps across one vector, from its first word.
    static constexpr std::uint64_t steps[] = {0,          Stride,     2 * Stride, 3 * Stride,
                                              4 * Stride, 5 * Stride, 6 * Stride, 7 * Stride};
    TVec lane;
    std::memcpy(&lane, steps, sizeof lane);
    const TVec x = First + lane;
#pragma GCC unroll 4
    for (std::size_t part = 0; part < TLine::Parts; ++part) {
        Line.Part[part] = x + part * TLine::Words * Stride;
        if constexpr (Shaped)
            Shape(Line.Part[part]);
    }
}

// Whether any word of the line is set, its halves folded together down to a pair.
template <class TVec> [[gnu::always_inline]] inline bool AnyBit(const TLineOf<TVec>& Line) {
    TVec any = Line.Part[0];
#pragma GCC unroll 4
    for (std::size_t part = 1; part < TLineOf<TVec>::Parts; ++part)
        any |= Line.Part[part];
    if constexpr (sizeof(TVec) == 64) {
        const auto half = __builtin_shufflevector(any, any, 0, 1, 2, 3) |
                          __builtin_shufflevector(any, any, 4, 5, 6, 7);
        const auto pair =
            __builtin_shufflevector(half, half, 0, 1) | __builtin_shufflevector(half, half, 2, 3);
        return (pair[0] | pair[1]) != 0;
    } else {
        static_assert(sizeof(TVec) == 16);
        return (any[0] | any[1]) != 0;
    }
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
// and the reads' own work fills the reorder window long before enough misses are in flight. Each
// walk asks as far ahead as it runs fastest: a plain read at 128 (rather than 32, 64 or 256), the
// block, whose checks fill the window sooner, at 256 (rather than 128 or 512).
constexpr std::uint64_t ReadAhead = 128;
constexpr std::uint64_t CheckAhead = 256;

// Walks a pass of `Lines` lines, whose first is line `First` of the block, calling `Read` with
// each line's place in the set; the places beyond the pass, where it is no power of two, are
// stepped over. Stops at the first read that answers false.
template <std::uint64_t Ahead, class TRead>
[[gnu::always_inline]] inline bool WalkPass(const std::uint64_t* Set, std::uint64_t Seed,
                                            std::uint64_t First, std::uint64_t Lines,
                                            TRead&& Read) {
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
template <class TPass>
[[gnu::always_inline]] inline bool EachPass(std::uint64_t SetLines, TPass&& Pass) {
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

// The block over `Set` on one vector unit. The first pass's words are written in order, once;
// then each pass reads its lines back in its own order, checks them and writes in their place the
// next pass's words, so that each check is of words written since the line was last read.
template <class TVec>
[[gnu::always_inline]] inline TBlockResult RunWith(std::uint64_t Seed, std::span<std::uint64_t> Set,
                                                   const TFlip* Flip) {
    using TLine = TLineOf<TVec>;
    const std::uint64_t key = SeedKey(Seed);
    TLine* const lines = reinterpret_cast<TLine*>(Set.data());
    const std::uint64_t setLines = Set.size() / LineWords;
    for (std::uint64_t line = 0; line < std::min(setLines, BlockLines); ++line)
        Make(lines[line], key + line * LineWords * Stride);
    // The words of a pass after a full one are one set further on.
    const std::uint64_t onward = setLines * LineWords * Stride;
    TVec sum{}, all{};
    const bool clean = EachPass(setLines, [&](std::uint64_t First, std::uint64_t Lines) {
        if (Flip != nullptr && Flip->Pass * setLines == First && Flip->Word < Lines * LineWords)
            Set[Flip->Word] ^= Flip->Bits;
        const std::uint64_t base = key + First * LineWords * Stride;
        const std::uint64_t nextLines = std::min(setLines, BlockLines - First - Lines);
        const auto check = [&](std::uint64_t Line) __attribute__((always_inline)) {
            const TLine got = lines[Line];
            TLine should, wrong;
            Make<TVec, false>(should, base + Line * LineWords * Stride);
            const bool rewrite = Line < nextLines;
#pragma GCC unroll 4
            for (std::size_t part = 0; part < TLine::Parts; ++part) {
                // The next pass's words from this one's before their shift, one set on.
                TVec next = should.Part[part] + onward;
                Shape(should.Part[part]);
                Shape(next);
                wrong.Part[part] = got.Part[part] ^ should.Part[part];
                sum += got.Part[part];
                all ^= got.Part[part];
                if (rewrite)
                    lines[Line].Part[part] = next;
            }
            if (!AnyBit(wrong)) [[likely]]
                return true;
#pragma GCC unroll 8
            // Unrolled, so that the words come from their registers: an index into the line would
            // keep it in memory, stored there for every line.
            for (std::size_t k = 0; k < LineWords; ++k)
                if (const std::uint64_t bits = wrong.Part[k / TLine::Words][k % TLine::Words];
                    bits != 0) {
                    ReportBlockFault({(Line * LineWords + k) * sizeof(std::uint64_t), bits});
                    break;
                }
            return false;
        };
        return WalkPass<CheckAhead>(Set.data(), Seed, First, Lines, check);
    });
    if (!clean)
        return std::nullopt;
    TDigest digest;
    for (std::size_t k = 0; k < TLine::Words; ++k) {
        digest.Sum += sum[k];
        digest.Xor ^= all[k];
    }
    return digest.Result();
}

template <class TVec>
[[gnu::always_inline]] inline std::uint64_t ReadOnlyOn(std::uint64_t Seed,
                                                       std::span<const std::uint64_t> Set) {
    using TLine = TLineOf<TVec>;
    const TLine* const lines = reinterpret_cast<const TLine*>(Set.data());
    TVec sum{};
    EachPass(Set.size() / LineWords, [&](std::uint64_t First, std::uint64_t Lines) {
        const auto read = [&](std::uint64_t Line) __attribute__((always_inline)) {
#pragma GCC unroll 4
            for (std::size_t part = 0; part < TLine::Parts; ++part)
                sum += lines[Line].Part[part];
            return true;
        };
        return WalkPass<ReadAhead>(Set.data(), Seed, First, Lines, read);
    });
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < TLine::Words; ++k)
        total += sum[k];
    return total;
}

TBlockResult RunPairs(std::uint64_t Seed, std::span<std::uint64_t> Set, const TFlip* Flip) {
    return RunWith<TPair>(Seed, Set, Flip);
}

std::uint64_t ReadOnlyPairs(std::uint64_t Seed, std::span<const std::uint64_t> Set) {
    return ReadOnlyOn<TPair>(Seed, Set);
}

#if defined(__x86_64__)
// The same code inlined into functions built for AVX-512, where a line is one register: a line's
// check in a quarter of the instructions leaves more of the window to the reads.
using TWhole = std::uint64_t __attribute__((vector_size(64)));

[[gnu::target("avx512f")]] TBlockResult RunWhole(std::uint64_t Seed, std::span<std::uint64_t> Set,
                                                 const TFlip* Flip) {
    return RunWith<TWhole>(Seed, Set, Flip);
}

[[gnu::target("avx512f")]] std::uint64_t ReadOnlyWhole(std::uint64_t Seed,
                                                       std::span<const std::uint64_t> Set) {
    return ReadOnlyOn<TWhole>(Seed, Set);
}
#endif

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
    std::uint64_t word = SeedKey(Seed) + Index * Stride;
    Shape(word);
    return word;
}

TBlockResult RunOn([[maybe_unused]] TUnit Unit, std::uint64_t Seed, std::span<std::uint64_t> Set,
                   const TFlip* Flip) {
#if defined(__x86_64__)
    if (Unit == TUnit::Lines)
        return RunWhole(Seed, Set, Flip);
#endif
    return RunPairs(Seed, Set, Flip);
}

TBlockResult Run(std::uint64_t Seed, std::span<std::uint64_t> Set, const TFlip* Flip) {
    return RunOn(Widest(), Seed, Set, Flip);
}

std::uint64_t ReadOnly(std::uint64_t Seed, std::span<const std::uint64_t> Set) {
#if defined(__x86_64__)
    if (Widest() == TUnit::Lines)
        return ReadOnlyWhole(Seed, Set);
#endif
    return ReadOnlyPairs(Seed, Set);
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
