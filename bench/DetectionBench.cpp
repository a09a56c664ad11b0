// SPDX-License-Identifier: GPL-3.0-or-later
// How each checked kernel of this machine catches a wrong bit in its chains, and how soon, and
// that healthy processors never disagree. A flip goes into the live state of a block at a random
// step, chain, lane and bit; the real kernel runs the block to its end and the fold is compared
// with the clean one. Then clean blocks of fresh seeds run on every processor, each seed on two,
// the first one's result standing for the golden the program agrees on.
#include "load/kinds/KindKernel.h"
#include "load/kinds/LoadKind.h"
#include "platform/os/Processors.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using TState = std::array<std::uint64_t, MaxKernelWords>;

// Few, so that each clean fold is computed once.
constexpr int FlipSeeds = 4;
// The steps before a block's end whose every bit of every word is flipped in turn.
constexpr std::uint32_t SweptLastSteps[] = {1, 2};

struct TSetup {
    int Flips = 10000;
    int Blocks = 20000;
};

struct TFlip {
    int Seed; // index into the flip seeds
    std::uint32_t Step;
    int Word;
    int Bit;
};

struct TEscape {
    std::uint32_t StepsLeft;
    int Word;
    int Bit;
};

struct TFlipResult {
    int Caught = 0;
    std::vector<TEscape> Escapes;
    double MedianMs = 0;
};

struct TCleanResult {
    int FalseAlarms = 0;
    double BlocksPerSecond = 0;
};

bool PinTo(int Cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(Cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

std::uint64_t Fold(const TKindKernel& Kernel, const TState& State) {
    return FoldState(std::span(State).first(std::size_t(Kernel.Words)));
}

// Runs `Work(thread)` on one thread pinned to each processor.
void OnEveryCpu(const std::vector<int>& Cpus, const std::function<void(std::size_t)>& Work) {
    std::vector<std::thread> threads;
    for (std::size_t thread = 0; thread < Cpus.size(); ++thread)
        threads.emplace_back([&, thread] {
            if (!PinTo(Cpus[thread]))
                std::fprintf(stderr, "cannot pin to CPU %d\n", Cpus[thread]);
            Work(thread);
        });
    for (std::thread& thread : threads)
        thread.join();
}

TFlipResult InjectFlips(const TKindKernel& Kernel, std::uint32_t BlockSteps, int Flips,
                        const std::vector<int>& Cpus, std::mt19937_64& Random) {
    std::array<std::uint64_t, FlipSeeds> seeds;
    std::array<std::uint64_t, FlipSeeds> clean;
    for (int k = 0; k < FlipSeeds; ++k) {
        seeds[std::size_t(k)] = Random();
        TState state;
        Kernel.Run(seeds[std::size_t(k)], BlockSteps, state.data());
        clean[std::size_t(k)] = Fold(Kernel, state);
    }
    std::vector<TFlip> flips;
    for (int k = 0; k < Flips; ++k)
        flips.push_back({k % FlipSeeds,
                         std::uniform_int_distribution<std::uint32_t>(0, BlockSteps - 1)(Random),
                         std::uniform_int_distribution<int>(0, Kernel.Words - 1)(Random),
                         std::uniform_int_distribution<int>(0, 63)(Random)});

    std::vector<char> caught(flips.size());
    std::vector<double> ms(flips.size());
    std::atomic<std::size_t> next = 0;
    OnEveryCpu(Cpus, [&](std::size_t) {
        for (std::size_t k; (k = next++) < flips.size();) {
            const TFlip& flip = flips[k];
            const std::uint64_t seed = seeds[std::size_t(flip.Seed)];
            TState state;
            Kernel.Run(seed, flip.Step, state.data());
            state[std::size_t(flip.Word)] ^= std::uint64_t(1) << flip.Bit;
            const auto since = Clock::now();
            Kernel.Resume(seed, BlockSteps - flip.Step, state.data());
            caught[k] = Fold(Kernel, state) != clean[std::size_t(flip.Seed)];
            ms[k] = std::chrono::duration<double, std::milli>(Clock::now() - since).count();
        }
    });

    TFlipResult result;
    for (std::size_t k = 0; k < flips.size(); ++k) {
        if (caught[k])
            ++result.Caught;
        else
            result.Escapes.push_back({BlockSteps - flips[k].Step, flips[k].Word, flips[k].Bit});
    }
    std::ranges::nth_element(ms, ms.begin() + std::ptrdiff_t(ms.size() / 2));
    result.MedianMs = ms.empty() ? 0 : ms[ms.size() / 2];
    return result;
}

// A uniform step almost never lands in a block's last steps, where a wrong bit has the fewest
// steps left to spread; so every bit of every word is flipped there too.
std::vector<TEscape> SweepLastSteps(const TKindKernel& Kernel, std::uint32_t BlockSteps,
                                    std::uint64_t Seed) {
    TState clean;
    Kernel.Run(Seed, BlockSteps, clean.data());
    const std::uint64_t cleanFold = Fold(Kernel, clean);
    std::vector<TEscape> escapes;
    for (const std::uint32_t left : SweptLastSteps) {
        TState before;
        Kernel.Run(Seed, BlockSteps - left, before.data());
        for (int word = 0; word < Kernel.Words; ++word) {
            for (int bit = 0; bit < 64; ++bit) {
                TState state = before;
                state[std::size_t(word)] ^= std::uint64_t(1) << bit;
                Kernel.Resume(Seed, left, state.data());
                if (Fold(Kernel, state) == cleanFold)
                    escapes.push_back({left, word, bit});
            }
        }
    }
    return escapes;
}

TCleanResult RunCleanBlocks(const TLoadKind& Kind, int Blocks, const std::vector<int>& Cpus,
                            std::mt19937_64& Random) {
    std::vector<std::uint64_t> seeds;
    for (int k = 0; k < Blocks; ++k)
        seeds.push_back(Random());
    // Seed k on the k-th processor and the one after it: every processor takes an equal share
    // and each seed's two results come from different processors, where there are two.
    std::vector<TBlockResult> golden(seeds.size()), checked(seeds.size());
    const std::size_t count = Cpus.size();
    const auto since = Clock::now();
    OnEveryCpu(Cpus, [&](std::size_t Thread) {
        for (std::size_t k = 0; k < seeds.size(); ++k) {
            if (k % count == Thread)
                golden[k] = Kind.Compute(seeds[k]);
            if ((k + 1) % count == Thread)
                checked[k] = Kind.Compute(seeds[k]);
        }
    });
    const double seconds = std::chrono::duration<double>(Clock::now() - since).count();
    TCleanResult result;
    for (std::size_t k = 0; k < seeds.size(); ++k)
        if (!golden[k] || checked[k] != golden[k])
            ++result.FalseAlarms;
    result.BlocksPerSecond = 2.0 * double(seeds.size()) / seconds;
    return result;
}

// Nearest to the block's end first.
std::string EscapesByStepsLeft(const std::vector<TEscape>& Escapes) {
    constexpr std::uint32_t Bounds[] = {1, 16, 1024, 1 << 20};
    std::string text;
    std::uint32_t low = 1;
    for (const std::uint32_t high : Bounds) {
        const auto in = std::ranges::count_if(
            Escapes, [&](const TEscape& e) { return e.StepsLeft >= low && e.StepsLeft <= high; });
        if (in > 0)
            text += " " + std::to_string(in) + " with " + std::to_string(low) + ".." +
                    std::to_string(high) + " steps left;";
        low = high + 1;
    }
    const auto rest =
        std::ranges::count_if(Escapes, [&](const TEscape& e) { return e.StepsLeft >= low; });
    if (rest > 0)
        text += " " + std::to_string(rest) + " with more steps left;";
    return text.empty() ? " none" : text;
}

void PrintEscapes(const char* What, const TKindKernel& Kernel,
                  const std::vector<TEscape>& Escapes) {
    std::printf("  %s escapes:%s\n", What, EscapesByStepsLeft(Escapes).c_str());
    if (!Escapes.empty()) {
        std::array<int, 64> byBit{};
        for (const TEscape& escape : Escapes)
            ++byBit[std::size_t(escape.Bit)];
        std::printf("    by bit:");
        for (int bit = 0; bit < 64; ++bit)
            if (byBit[std::size_t(bit)] > 0)
                std::printf(" bit %d: %d;", bit, byBit[std::size_t(bit)]);
        std::printf("\n");
    }
    constexpr std::size_t Shown = 4;
    for (std::size_t k = 0; k < std::min(Shown, Escapes.size()); ++k)
        std::printf("    %u steps left, chain %d lane %d bit %d\n", Escapes[k].StepsLeft,
                    Escapes[k].Word / Kernel.Lanes, Escapes[k].Word % Kernel.Lanes, Escapes[k].Bit);
}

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
        else if (!((option == "--flips" && k + 1 < argc && ParseCount(argv[++k], setup.Flips)) ||
                   (option == "--blocks" && k + 1 < argc && ParseCount(argv[++k], setup.Blocks)))) {
            std::fprintf(stderr, "usage: %s [--quick] [--flips N] [--blocks N]\n", argv[0]);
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
    std::printf("A flip goes into the chain state after a uniform step in [0, block steps); its "
                "time to report is\nthe rest of the block, the fold and the compare. Every bit of "
                "every word is also flipped %u and\n%u steps before the end. Only flips in the "
                "chains are played, not in the table (int) or the\nmultiplier and addend "
                "(floating point). A floating-point flip can only vanish where a step rounds\ntwo "
                "neighbouring values to one, as when the product or sum crosses into the next "
                "binade.\n\n",
                SweptLastSteps[0], SweptLastSteps[1]);
    if (cpus.size() < 2)
        std::printf("One CPU: each clean seed's two results come from the same processor.\n\n");

    struct TRow {
        const char* Key;
        TFlipResult Flips;
        std::size_t LastFlips;
        std::size_t LastEscapes;
        TCleanResult Clean;
    };
    std::vector<TRow> rows;
    for (const TLoadKind& kind : LoadKinds()) {
        const TKindKernel* kernel = kind.Kernel;
        if (kernel == nullptr || kernel->Resume == nullptr)
            continue;
        const TKindSupport support = KindSupport(kind);
        if (!support.Supported) {
            std::printf("%s skipped: %s\n", kind.Key, support.Reason.c_str());
            continue;
        }
        const std::uint32_t blockSteps = kernel->BlockSteps;
        std::printf("%s: %u steps a block, %d words\n", kind.Key, blockSteps, kernel->Words);
        std::fflush(stdout);
        TRow row{kind.Key, InjectFlips(*kernel, blockSteps, setup.Flips, cpus, random), 0, 0, {}};
        PrintEscapes("random-step", *kernel, row.Flips.Escapes);
        const std::vector<TEscape> last = SweepLastSteps(*kernel, blockSteps, random());
        row.LastFlips = std::size(SweptLastSteps) * std::size_t(kernel->Words) * 64;
        row.LastEscapes = last.size();
        PrintEscapes("last-steps sweep", *kernel, last);
        row.Clean = RunCleanBlocks(kind, setup.Blocks, cpus, random);
        std::printf("  clean: %d false alarms in %d blocks, %.1f blocks/s\n", row.Clean.FalseAlarms,
                    setup.Blocks, row.Clean.BlocksPerSecond);
        std::fflush(stdout);
        rows.push_back(std::move(row));
    }

    std::printf("\n%-7s %7s %9s %7s %12s %14s %7s %12s %9s\n", "kind", "flips", "caught", "escapes",
                "to report ms", "last-steps", "blocks", "false alarms", "blocks/s");
    for (const TRow& row : rows) {
        const int flips = setup.Flips;
        const std::string last =
            std::to_string(row.LastFlips - row.LastEscapes) + "/" + std::to_string(row.LastFlips);
        std::printf("%-7s %7d %8.3f%% %7zu %12.2f %14s %7d %12d %9.1f\n", row.Key, flips,
                    100.0 * row.Flips.Caught / flips, row.Flips.Escapes.size(), row.Flips.MedianMs,
                    last.c_str(), setup.Blocks, row.Clean.FalseAlarms, row.Clean.BlocksPerSecond);
    }
    return 0;
}
