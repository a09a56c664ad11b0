// SPDX-License-Identifier: GPL-3.0-or-later
// How each library kind catches a wrong bit in what one library call hands the next: the input the
// block made, the spectrum or the frame between two calls, the ciphertext and its tag, the copy a
// round trip gave back, and what the block keeps to compare with. A flip goes into one buffer at
// one of the points where the block's next step is about to read it, at a random bit; the block
// runs to its end and its result is compared with the clean one. Then clean blocks of fresh seeds
// run on every processor, each seed on two, the first one's result standing for the golden the
// program agrees on.
#include "CleanBlocks.h"
#include "load/kinds/LoadKind.h"
#include "load/kinds/lib/LibraryKinds.h"
#include "platform/os/Processors.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sched.h>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Few, so that each clean result is computed once.
constexpr int FlipSeeds = 4;
// The low bits of a value that a transform reads, flipped on their own, so that how often they
// wash out shows per bit.
constexpr int SweptLowBits = 8;

struct TSetup {
    int Flips = 10000;
    int Blocks = 20000;
    std::string Kind; // all of them when empty
};

// A point where the block's next step reads a buffer: the buffer's name and size.
struct TStop {
    std::string Buffer;
    std::size_t Bytes;
};

struct TFlip {
    int Seed; // index into the flip seeds
    std::size_t Stop;
    std::size_t Bit; // of the buffer
};

struct TCount {
    int Flips = 0;
    int ByCheck = 0;  // the block's own check failed
    int ByResult = 0; // the check passed, the result differed
    std::array<int, 64> EscapesByBit{};
    int Escapes() const { return Flips - ByCheck - ByResult; }
};

struct TFlipResult {
    std::map<std::string, TCount> ByBuffer;
    std::size_t Stops = 0; // of a block
    TCount All;
};

template <class TBlock> std::vector<TStop> StopsOf(TBlock& Block, std::uint64_t Seed) {
    std::vector<TStop> stops;
    Block.RunWith(Seed, [&](const char* Buffer, std::span<std::byte> Bytes) {
        stops.push_back({Buffer, Bytes.size()});
    });
    return stops;
}

// The bit within its 64-bit word: the FFT's buffers hold doubles, little-endian.
int WordBit(std::size_t Bit) {
    return int(Bit % 64);
}

// `Flips` flips at random stops and bits; with `LowBits`, only in the lowest bits of the words of
// the buffers a transform reads, each bit as often.
template <class TBlock>
TFlipResult InjectFlips(int Flips, int LowBits, const std::vector<int>& Cpus,
                        std::mt19937_64& Random) {
    std::array<std::uint64_t, FlipSeeds> seeds;
    std::array<std::uint64_t, FlipSeeds> clean;
    std::array<std::vector<TStop>, FlipSeeds> stops;
    {
        auto block = std::make_unique<TBlock>();
        for (int k = 0; k < FlipSeeds; ++k) {
            seeds[std::size_t(k)] = Random();
            clean[std::size_t(k)] = *block->Run(seeds[std::size_t(k)]);
            stops[std::size_t(k)] = StopsOf(*block, seeds[std::size_t(k)]);
        }
    }
    std::vector<TFlip> flips;
    for (int k = 0; k < Flips; ++k) {
        const int seed = k % FlipSeeds;
        const std::vector<TStop>& of = stops[std::size_t(seed)];
        std::size_t stop = 0;
        do
            stop = std::uniform_int_distribution<std::size_t>(0, of.size() - 1)(Random);
        while (LowBits > 0 && (of[stop].Buffer == "signal, kept" || of[stop].Bytes % 8 != 0));
        const std::size_t words = of[stop].Bytes / 8;
        const std::size_t bit =
            LowBits > 0
                ? 64 * std::uniform_int_distribution<std::size_t>(0, words - 1)(Random) +
                      std::size_t(k / FlipSeeds % LowBits)
                : std::uniform_int_distribution<std::size_t>(0, 8 * of[stop].Bytes - 1)(Random);
        flips.push_back({seed, stop, bit});
    }

    std::vector<TBlockResult> results(flips.size());
    std::atomic<std::size_t> next = 0;
    OnEveryCpu(Cpus, [&](std::size_t) {
        auto block = std::make_unique<TBlock>();
        for (std::size_t k; (k = next++) < flips.size();) {
            const TFlip& flip = flips[k];
            std::size_t at = 0;
            results[k] = block->RunWith(
                seeds[std::size_t(flip.Seed)], [&](const char*, std::span<std::byte> Bytes) {
                    if (at++ == flip.Stop)
                        Bytes[flip.Bit / 8] ^= std::byte(1 << (flip.Bit % 8));
                });
        }
    });

    TFlipResult result;
    result.Stops = stops[0].size();
    for (std::size_t k = 0; k < flips.size(); ++k) {
        const TFlip& flip = flips[k];
        for (TCount* count :
             {&result.ByBuffer[stops[std::size_t(flip.Seed)][flip.Stop].Buffer], &result.All}) {
            ++count->Flips;
            if (!results[k])
                ++count->ByCheck;
            else if (*results[k] != clean[std::size_t(flip.Seed)])
                ++count->ByResult;
            else
                ++count->EscapesByBit[std::size_t(WordBit(flip.Bit))];
        }
    }
    return result;
}

std::string EscapesByBit(const TCount& Count) {
    std::string text;
    for (int bit = 0; bit < 64; ++bit)
        if (Count.EscapesByBit[std::size_t(bit)] > 0)
            text += " bit " + std::to_string(bit) + ": " +
                    std::to_string(Count.EscapesByBit[std::size_t(bit)]) + ";";
    return text.empty() ? " none" : text;
}

void PrintFlips(const TFlipResult& Result) {
    std::printf("  %-14s %7s %9s %9s %9s %8s\n", "buffer", "flips", "caught", "by check",
                "by result", "escapes");
    for (const auto& [buffer, count] : Result.ByBuffer)
        std::printf("  %-14s %7d %8.3f%% %9d %9d %8d\n", buffer.c_str(), count.Flips,
                    100.0 * (count.Flips - count.Escapes()) / count.Flips, count.ByCheck,
                    count.ByResult, count.Escapes());
    std::printf("  escapes by bit of the 64-bit word:%s\n", EscapesByBit(Result.All).c_str());
}

struct TKindRow {
    const TLoadKind& Kind;
    TFlipResult (*Flips)(int Flips, int LowBits, const std::vector<int>& Cpus,
                         std::mt19937_64& Random);
    bool Floating; // whose buffers hold values that a transform rounds
    // How the kind's work can wash a wrong bit out, for the report.
    const char* Washes;
};

bool ParseCount(const char* Text, int& Count) {
    char* end = nullptr;
    const long value = std::strtol(Text, &end, 10);
    if (end == Text || *end != '\0' || value < 1 || value > 100000000)
        return false;
    Count = int(value);
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    TSetup setup;
    bool quick = false;
    for (int k = 1; k < argc; ++k) {
        const std::string option = argv[k];
        if (option == "--quick")
            quick = true;
        else if (option == "--kind" && k + 1 < argc && FindLoadKind(argv[k + 1]) != nullptr)
            setup.Kind = argv[++k];
        else if (!((option == "--flips" && k + 1 < argc && ParseCount(argv[++k], setup.Flips)) ||
                   (option == "--blocks" && k + 1 < argc && ParseCount(argv[++k], setup.Blocks)))) {
            std::fprintf(stderr,
                         "usage: %s [--quick] [--flips N] [--blocks N] [--kind fft|zstd|crypto]\n",
                         argv[0]);
            return 2;
        }
    }
    if (quick) {
        setup.Flips = std::max(1, setup.Flips / 10);
        setup.Blocks = std::max(1, setup.Blocks / 10);
    }
    const std::vector<int> cpus = Processors::CpuIds();
    std::random_device device;
    std::mt19937_64 random((std::uint64_t(device()) << 32) | device());

    std::printf("%d flips and %d clean blocks per kind, %zu CPUs, one pinned thread each%s\n",
                setup.Flips, setup.Blocks, cpus.size(), quick ? " (--quick)" : "");
    std::printf("A flip goes into a buffer where the block's next step is about to read it, at a "
                "uniform stop and bit;\nit counts as caught when the block's check fails or its "
                "result differs from the clean one.\nThe FFT's lowest %d bits of the values that a "
                "transform reads are also flipped on their own.\n\n",
                SweptLowBits);
    if (cpus.size() < 2)
        std::printf("One CPU: each clean seed's two results come from the same processor.\n\n");

    const TKindRow kinds[] = {
        {TFftKind::Descriptor, InjectFlips<TFftBlock>, true,
         "a transform adds a value to others as it reads it: a change below half the last bit of "
         "every sum it joins rounds away, so the lowest bits of what a transform reads can wash "
         "out. The signal kept for the check is summed as words, and what the last transform "
         "leaves is the result"},
        {TZstdKind::Descriptor, InjectFlips<TZstdBlock>, false,
         "none: the frame is in the result, and the copy is compared with the text byte for byte"},
        {TCryptoKind::Descriptor, InjectFlips<TCryptoBlock>, false,
         "none: the tag covers the ciphertext, the hash covers both, and the opened copy is "
         "compared with the plaintext byte for byte"},
    };
    struct TRow {
        const char* Key;
        TFlipResult Flips;
        TCleanResult Clean;
    };
    std::vector<TRow> rows;
    for (const TKindRow& row : kinds) {
        if (!setup.Kind.empty() && setup.Kind != row.Kind.Key)
            continue;
        const TKindSupport support = KindSupport(row.Kind);
        if (!support.Supported) {
            std::printf("%s skipped: %s\n", row.Kind.Key, support.Reason.c_str());
            continue;
        }
        if (row.Kind.Prepare != nullptr)
            row.Kind.Prepare();
        TFlipResult flips = row.Flips(setup.Flips, 0, cpus, random);
        std::printf("%s: %zu stops a block\n", row.Kind.Key, flips.Stops);
        PrintFlips(flips);
        if (row.Floating) {
            const TFlipResult low = row.Flips(setup.Flips, SweptLowBits, cpus, random);
            std::printf("  the lowest %d bits alone, in what a transform reads:\n", SweptLowBits);
            PrintFlips(low);
        }
        std::printf("  washes out: %s\n", row.Washes);
        std::fflush(stdout);
        const TCleanResult clean = RunCleanBlocks(row.Kind, setup.Blocks, cpus, random);
        std::printf("  clean: %d false alarms in %d blocks, %.1f blocks/s\n\n", clean.FalseAlarms,
                    setup.Blocks, clean.BlocksPerSecond);
        std::fflush(stdout);
        rows.push_back({row.Kind.Key, std::move(flips), clean});
    }

    std::printf("%-7s %7s %9s %7s %7s %12s %9s\n", "kind", "flips", "caught", "escapes", "blocks",
                "false alarms", "blocks/s");
    for (const TRow& row : rows) {
        const TCount& all = row.Flips.All;
        std::printf("%-7s %7d %8.3f%% %7d %7d %12d %9.1f\n", row.Key, all.Flips,
                    100.0 * (all.Flips - all.Escapes()) / all.Flips, all.Escapes(), setup.Blocks,
                    row.Clean.FalseAlarms, row.Clean.BlocksPerSecond);
    }
    return 0;
}
