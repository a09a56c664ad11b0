// SPDX-License-Identifier: GPL-3.0-or-later
// How each checked kernel of this machine catches a wrong bit in its chains, and how soon, and
// that healthy processors never disagree. A flip goes into the live state of a block at a random
// step, chain, lane and bit; the real kernel runs the block to its end and the fold is compared
// with the clean one. The matrix kind keeps its work in its matrices instead: there the flip goes
// into an element of A, B or C between two steps. Then clean blocks of fresh seeds run on every
// processor, each seed on two, the first one's result standing for the golden the program agrees
// on.
#include "CleanBlocks.h"
#include "load/kinds/KindKernel.h"
#include "load/kinds/LoadKind.h"
#include "load/kinds/MatrixBlock.h"
#include "platform/os/Processors.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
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

// Counts for each measured kind. main divides both by ten under --quick, once all the options are
// read.
struct TSetup {
    int Flips = 10000;
    int Blocks = 20000;
    // Null measures every kind that qualifies. main compares it by address with the entries of
    // LoadKinds().
    const TLoadKind* Only = nullptr;
};

// One planned flip. Step counts the steps run before it, from 0 to BlockSteps - 1, so at least one
// step is left to spread the wrong bit. Word indexes the kernel's flat state, and PrintEscapes
// splits it into chain and lane.
struct TFlip {
    int Seed; // index into the flip seeds
    std::uint32_t Step;
    int Word;
    int Bit;
};

// A flip whose block still ended with the clean fold. StepsLeft is the block's steps minus the
// flip's Step, and so never below 1.
struct TEscape {
    std::uint32_t StepsLeft;
    int Word;
    int Bit;
};

// Caught and the size of Escapes add up to the flips played. The median is taken over all of them,
// the escaped ones included.
struct TFlipResult {
    int Caught = 0;
    std::vector<TEscape> Escapes;
    double MedianMs = 0;
};

// Only the kernel's first Words words count. The callers' arrays have room for the largest kernel
// and start uninitialised, so folding the whole array could make two equal states differ.
std::uint64_t Fold(const TKindKernel& Kernel, const TState& State) {
    return FoldState(std::span(State).first(std::size_t(Kernel.Words)));
}

// Plays random flips against one kernel in three stages: the clean folds and the list of flips are
// made on the calling thread, the pinned threads play the flips, and the calling thread counts the
// outcome. Since only the first stage draws from Random, the generator needs no lock.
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
    // The flips take the seeds in turn: with 4 seeds, flips 0, 4, 8 and so on use seed 0, so 10000
    // flips put 2500 on each.
    std::vector<TFlip> flips;
    for (int k = 0; k < Flips; ++k)
        flips.push_back({k % FlipSeeds,
                         std::uniform_int_distribution<std::uint32_t>(0, BlockSteps - 1)(Random),
                         std::uniform_int_distribution<int>(0, Kernel.Words - 1)(Random),
                         std::uniform_int_distribution<int>(0, 63)(Random)});

    // One char per flip and not vector<bool>, whose packed bits would have threads writing to the
    // same word at once. Here each thread writes only the elements of the flips it took.
    std::vector<char> caught(flips.size());
    std::vector<double> ms(flips.size());
    std::atomic<std::size_t> next = 0;
    OnEveryCpu(Cpus, [&](std::size_t) {
        // The shared counter hands each index to one thread, so a faster processor simply plays
        // more flips. A thread stops at the first index past the end.
        for (std::size_t k; (k = next++) < flips.size();) {
            const TFlip& flip = flips[k];
            const std::uint64_t seed = seeds[std::size_t(flip.Seed)];
            TState state;
            // The block is run up to the flip and then resumed for the rest. In a block of 1000
            // steps with Step 300, Run does 300 and Resume 700, the same total as the clean run,
            // so without the flip the folds would agree.
            Kernel.Run(seed, flip.Step, state.data());
            state[std::size_t(flip.Word)] ^= std::uint64_t(1) << flip.Bit;
            // The clock starts after the flip, so the steps leading up to it are left out. It
            // stops once the fold has been compared.
            const auto since = Clock::now();
            Kernel.Resume(seed, BlockSteps - flip.Step, state.data());
            caught[k] = Fold(Kernel, state) != clean[std::size_t(flip.Seed)];
            ms[k] = std::chrono::duration<double, std::milli>(Clock::now() - since).count();
        }
    });

    // Read without locks, which relies on OnEveryCpu returning only when its threads have
    // finished.
    TFlipResult result;
    for (std::size_t k = 0; k < flips.size(); ++k) {
        if (caught[k])
            ++result.Caught;
        else
            result.Escapes.push_back({BlockSteps - flips[k].Step, flips[k].Word, flips[k].Bit});
    }
    // Puts the median in its place without a full sort; of 10000 times it is the one at index
    // 5000, the upper of the two middle ones. This reorders ms, so from here on ms[k] no longer
    // belongs to flips[k].
    std::ranges::nth_element(ms, ms.begin() + std::ptrdiff_t(ms.size() / 2));
    result.MedianMs = ms.empty() ? 0 : ms[ms.size() / 2];
    return result;
}

// A uniform step almost never lands in a block's last steps, where a wrong bit has the fewest
// steps left to spread; so every bit of every word is flipped there too.
std::vector<TEscape> SweepLastSteps(const TKindKernel& Kernel, std::uint32_t BlockSteps,
                                    std::uint64_t Seed) {
    TState clean;
    // The sweep has a single seed of its own and runs on the calling thread alone. Its flips are
    // cheap, as each resumes for only one or two steps.
    Kernel.Run(Seed, BlockSteps, clean.data());
    const std::uint64_t cleanFold = Fold(Kernel, clean);
    std::vector<TEscape> escapes;
    // The state shortly before the end is computed once per distance and copied for each flip.
    // With left = 2 in a block of 1000 steps, `before` holds the state after 998, and each flipped
    // copy runs the last 2.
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

// A flip in the matrix kind's A, B or C after `Step` steps of a block: A and B are read by every
// step, C is the previous step's result, which the next step counts as it loads it.
struct TMatrixFlip {
    // SweepMatrixLastSteps puts 0 here and does not read it, as all its flips share one seed.
    int Seed; // index into the flip seeds
    std::uint32_t Step;
    // 0 is A, 1 is B and 2 is C, as in MatrixNames and MatrixElements.
    int Matrix;
    // Flat index into the span MatrixElements returns for that matrix.
    int Element;
    int Bit;
};

struct TMatrixEscape {
    std::uint32_t StepsLeft;
    int Matrix;
    int Bit;
    int Exponent; // of the element before the flip, unbiased
};

// Shared by the random flips and the sweep. The sweep adds up Flips over its distances from the
// end and takes no times, so its MedianMs stays 0.
struct TMatrixResult {
    int Flips = 0;
    int Caught = 0;
    std::vector<TMatrixEscape> Escapes;
    double MedianMs = 0;
};

// The order has to match the cases of MatrixElements, since the same number picks the matrix there
// and its name here.
constexpr const char* MatrixNames[] = {"A", "B", "C"};

// Views a matrix as one flat run of doubles, so that a flip needs only one index whatever the
// dimensions. Dividing the sizes gives the element count and follows any change of the layout. The
// span points into Matrices and must not outlive it.
std::span<double> MatrixElements(MatrixBlock::TMatrices& Matrices, int Matrix) {
    switch (Matrix) {
    case 0:
        return {&Matrices.A[0][0][0], sizeof Matrices.A / sizeof(double)};
    case 1:
        return {&Matrices.B[0][0][0], sizeof Matrices.B / sizeof(double)};
    default:
        return {&Matrices.C[0][0][0][0], sizeof Matrices.C / sizeof(double)};
    }
}

// Finish turns the matrices into the block's Words output words, and the fold of those is what
// clean and flipped blocks are compared by.
std::uint64_t MatrixFold(MatrixBlock::TMatrices& Matrices) {
    std::array<std::uint64_t, MatrixBlock::Words> state;
    MatrixBlock::Finish(Matrices, state.data());
    return FoldState(state);
}

// Flips the bit and answers the element's exponent before it.
int FlipElement(MatrixBlock::TMatrices& Matrices, int Matrix, int Element, int Bit) {
    double& element = MatrixElements(Matrices, Matrix)[std::size_t(Element)];
    // The shift and XOR need an integer, so the double's bits are carried over unchanged and back
    // again.
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(element);
    element = std::bit_cast<double>(bits ^ (std::uint64_t(1) << Bit));
    // Bits 52 to 62 hold the biased exponent, and the mask drops the sign above them. For 1.0 the
    // field is 1023 and the answer 0; for 0.75 it is 1022 and the answer -1. Zero and subnormals
    // answer -1023, infinities and NaNs 1024.
    return int((bits >> 52) & 0x7FF) - 1023;
}

// Clean and flipped blocks both step through here, on the same variant of the machine, so the flip
// is the only difference between their folds. Advance goes on from whatever the matrices hold,
// which is why no seed is needed to resume a block.
void MatrixSteps(MatrixBlock::TMatrices& Matrices, std::uint32_t Steps) {
    MatrixBlock::Advance(MatrixBlock::MachineVariant().Step, Matrices, Steps);
}

// Leaves the matrices as they stand at the block's end. A caller that wants an earlier step has to
// fill them again.
std::uint64_t CleanMatrixFold(MatrixBlock::TMatrices& Matrices, std::uint64_t Seed,
                              std::uint32_t BlockSteps) {
    MatrixBlock::Fill(Matrices, Seed);
    MatrixSteps(Matrices, BlockSteps);
    return MatrixFold(Matrices);
}

// The matrix kind's counterpart of InjectFlips, with the same three stages. The kernel's Resume is
// not used: a block is stopped and continued by calling MatrixSteps twice on the same matrices.
TMatrixResult InjectMatrixFlips(std::uint32_t BlockSteps, int Flips, const std::vector<int>& Cpus,
                                std::mt19937_64& Random) {
    const auto matrices = std::make_unique<MatrixBlock::TMatrices>();
    std::array<std::uint64_t, FlipSeeds> seeds;
    std::array<std::uint64_t, FlipSeeds> clean;
    for (std::size_t k = 0; k < FlipSeeds; ++k) {
        seeds[k] = Random();
        clean[k] = CleanMatrixFold(*matrices, seeds[k], BlockSteps);
    }
    std::vector<TMatrixFlip> flips;
    for (int k = 0; k < Flips; ++k) {
        // The matrix is drawn first and the element within it second, so A, B and C each get about
        // a third of the flips whatever their sizes. The matrices themselves serve only to tell
        // the element count here.
        const int matrix = std::uniform_int_distribution<int>(0, 2)(Random);
        const int elements = int(MatrixElements(*matrices, matrix).size());
        flips.push_back({k % FlipSeeds,
                         std::uniform_int_distribution<std::uint32_t>(0, BlockSteps - 1)(Random),
                         matrix, std::uniform_int_distribution<int>(0, elements - 1)(Random),
                         std::uniform_int_distribution<int>(0, 63)(Random)});
    }

    std::vector<char> caught(flips.size());
    std::vector<int> exponents(flips.size());
    std::vector<double> ms(flips.size());
    std::atomic<std::size_t> next = 0;
    OnEveryCpu(Cpus, [&](std::size_t) {
        // One set of matrices per thread, used again for every flip. It still holds the previous
        // flip's wrong numbers, so Fill must come first each time.
        const auto own = std::make_unique<MatrixBlock::TMatrices>();
        for (std::size_t k; (k = next++) < flips.size();) {
            const TMatrixFlip& flip = flips[k];
            MatrixBlock::Fill(*own, seeds[std::size_t(flip.Seed)]);
            MatrixSteps(*own, flip.Step);
            // The exponent is taken before the bit changes, because a flip in bits 52 to 62 would
            // alter it.
            exponents[k] = FlipElement(*own, flip.Matrix, flip.Element, flip.Bit);
            const auto since = Clock::now();
            MatrixSteps(*own, BlockSteps - flip.Step);
            caught[k] = MatrixFold(*own) != clean[std::size_t(flip.Seed)];
            ms[k] = std::chrono::duration<double, std::milli>(Clock::now() - since).count();
        }
    });

    TMatrixResult result;
    result.Flips = Flips;
    for (std::size_t k = 0; k < flips.size(); ++k) {
        if (caught[k])
            ++result.Caught;
        else
            result.Escapes.push_back(
                {BlockSteps - flips[k].Step, flips[k].Matrix, flips[k].Bit, exponents[k]});
    }
    std::ranges::nth_element(ms, ms.begin() + std::ptrdiff_t(ms.size() / 2));
    result.MedianMs = ms.empty() ? 0 : ms[ms.size() / 2];
    return result;
}

// Every bit of a sample of each matrix's elements, one and two steps before the block's end: a
// sweep of every element would take a block's worth of steps per flip, millions of times.
constexpr int SweptElements = 64;

// For each distance from the end it plays 3 matrices times 64 elements times 64 bits, or 12288
// flips, and 24576 over both distances. Elements are drawn independently, so one may come up twice
// and is then counted twice.
TMatrixResult SweepMatrixLastSteps(std::uint32_t BlockSteps, const std::vector<int>& Cpus,
                                   std::mt19937_64& Random) {
    const std::uint64_t seed = Random();
    const auto before = std::make_unique<MatrixBlock::TMatrices>();
    // Uses `before` as working space and leaves it at the block's end, hence the new Fill for each
    // distance below.
    const std::uint64_t cleanFold = CleanMatrixFold(*before, seed, BlockSteps);
    TMatrixResult result;
    for (const std::uint32_t left : SweptLastSteps) {
        MatrixBlock::Fill(*before, seed);
        MatrixSteps(*before, BlockSteps - left);
        std::vector<TMatrixFlip> flips;
        for (int matrix = 0; matrix < 3; ++matrix) {
            const int elements = int(MatrixElements(*before, matrix).size());
            for (int k = 0; k < SweptElements; ++k) {
                const int element = std::uniform_int_distribution<int>(0, elements - 1)(Random);
                for (int bit = 0; bit < 64; ++bit)
                    flips.push_back({0, BlockSteps - left, matrix, element, bit});
            }
        }
        std::vector<char> caught(flips.size());
        std::vector<int> exponents(flips.size());
        std::atomic<std::size_t> next = 0;
        OnEveryCpu(Cpus, [&](std::size_t) {
            // Each flip starts from a copy of `before`, which the threads share and only read. The
            // copy takes the place of running the block's earlier steps again.
            const auto own = std::make_unique<MatrixBlock::TMatrices>();
            for (std::size_t k; (k = next++) < flips.size();) {
                *own = *before;
                exponents[k] = FlipElement(*own, flips[k].Matrix, flips[k].Element, flips[k].Bit);
                MatrixSteps(*own, left);
                caught[k] = MatrixFold(*own) != cleanFold;
            }
        });
        // Added up and not assigned, as the flips and their arrays are made anew for each
        // distance.
        result.Flips += int(flips.size());
        for (std::size_t k = 0; k < flips.size(); ++k) {
            if (caught[k])
                ++result.Caught;
            else
                result.Escapes.push_back({left, flips[k].Matrix, flips[k].Bit, exponents[k]});
        }
    }
    return result;
}

// Breaks the escapes down by matrix, by bit and by the size of the element hit, then shows the
// first few in full. In the bit list 0 to 51 are the fraction, 52 to 62 the exponent and 63 the
// sign.
void PrintMatrixEscapes(const char* What, const TMatrixResult& Result) {
    std::printf("  %s: %d/%d caught;", What, Result.Caught, Result.Flips);
    if (Result.Escapes.empty()) {
        std::printf(" no escapes\n");
        return;
    }
    std::printf(" escapes:");
    for (int matrix = 0; matrix < 3; ++matrix)
        std::printf(" %s %zd;", MatrixNames[matrix],
                    std::ranges::count(Result.Escapes, matrix, &TMatrixEscape::Matrix));
    std::printf("\n    by bit:");
    std::array<int, 64> byBit{};
    for (const TMatrixEscape& escape : Result.Escapes)
        ++byBit[std::size_t(escape.Bit)];
    for (int bit = 0; bit < 64; ++bit)
        if (byBit[std::size_t(bit)] > 0)
            std::printf(" bit %d: %d;", bit, byBit[std::size_t(bit)]);
    std::printf("\n    by the element's binade before the flip:");
    // One bin for each value of the 11-bit exponent field. FlipElement answers -1023 to 1024, so
    // adding 1023 gives 0 to 2047 and always stays inside the array.
    std::array<int, 2048> byExponent{};
    for (const TMatrixEscape& escape : Result.Escapes)
        ++byExponent[std::size_t(escape.Exponent + 1023)];
    for (int exponent = 0; exponent < 2048; ++exponent)
        if (byExponent[std::size_t(exponent)] > 0)
            std::printf(" 2^%d: %d;", exponent - 1023, byExponent[std::size_t(exponent)]);
    std::printf("\n");
    constexpr std::size_t Shown = 4;
    // The first in flip order, as examples: for the sweep that puts escapes with one step left
    // ahead of those with two.
    for (std::size_t k = 0; k < std::min(Shown, Result.Escapes.size()); ++k) {
        const TMatrixEscape& escape = Result.Escapes[k];
        std::printf("    %u steps left, %s bit %d, element in 2^%d\n", escape.StepsLeft,
                    MatrixNames[escape.Matrix], escape.Bit, escape.Exponent);
    }
}

// Nearest to the block's end first.
std::string EscapesByStepsLeft(const std::vector<TEscape>& Escapes) {
    // Upper ends, each included in its range: 1..1, 2..16, 17..1024 and 1025..1048576. An escape
    // with 300 steps left is counted under 17..1024. The bounds must rise, since each range starts
    // one past the bound before it.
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
    // After the loop `low` is one past the last bound, so this takes in what no range covered.
    const auto rest =
        std::ranges::count_if(Escapes, [&](const TEscape& e) { return e.StepsLeft >= low; });
    if (rest > 0)
        text += " " + std::to_string(rest) + " with more steps left;";
    // Each piece begins with a space because the caller prints the text straight after a colon.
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
    // The flat word index splits by the lane count: with 4 lanes, word 13 is chain 3, lane 1.
    for (std::size_t k = 0; k < std::min(Shown, Escapes.size()); ++k)
        std::printf("    %u steps left, chain %d lane %d bit %d\n", Escapes[k].StepsLeft,
                    Escapes[k].Word / Kernel.Lanes, Escapes[k].Word % Kernel.Lanes, Escapes[k].Bit);
}

// Takes a whole decimal number from 1 to 100000000 and leaves Count as it was on failure. Empty
// text, "12x" and "0" are refused, and a number too large for long comes back from strtol at its
// limit, which is above the maximum too. The lower bound also keeps the percentages in main from
// dividing by zero.
bool ParseCount(const char* Text, int& Count) {
    char* end = nullptr;
    const long value = std::strtol(Text, &end, 10);
    if (end == Text || *end != '\0' || value < 1 || value > 100000000)
        return false;
    Count = int(value);
    return true;
}

} // namespace

// Measures the kinds one after another, printing details as it goes, and ends with a table of one
// row per kind. The status is 2 for bad arguments and otherwise 0, whatever the escapes or false
// alarms.
int main(int argc, char* argv[]) {
    TSetup setup;
    bool quick = false;
    for (int k = 1; k < argc; ++k) {
        const std::string option = argv[k];
        if (option == "--quick")
            quick = true;
        else if (option == "--kind" && k + 1 < argc) {
            setup.Only = FindLoadKind(argv[++k]);
            // Only a kind with a kernel has a state to flip, so a known key without one is turned
            // down like an unknown one.
            if (setup.Only == nullptr || setup.Only->Kernel == nullptr) {
                std::fprintf(stderr, "%s: no checked kind of this program's own code is \"%s\"\n",
                             argv[0], argv[k]);
                return 2;
            }
        } else if (!((option == "--flips" && k + 1 < argc && ParseCount(argv[++k], setup.Flips)) ||
                     (option == "--blocks" && k + 1 < argc &&
                      ParseCount(argv[++k], setup.Blocks)))) {
            // Reached by an unknown option, an option with its value missing and a count
            // ParseCount refuses.
            std::fprintf(stderr, "usage: %s [--quick] [--flips N] [--blocks N] [--kind KEY]\n",
                         argv[0]);
            return 2;
        }
    }
    // Done after the loop so that the order of the options does not matter: --quick --flips 500
    // and --flips 500 --quick both give 50. The lower limit turns 5 / 10 into 1 and not 0.
    if (quick) {
        setup.Flips = std::max(1, setup.Flips / 10);
        setup.Blocks = std::max(1, setup.Blocks / 10);
    }
    const std::vector<int> cpus = Processors::CpuIds();
    std::random_device device;
    // Two 32-bit draws fill the 64-bit seed, so block seeds and flips differ from run to run.
    std::mt19937_64 random((std::uint64_t(device()) << 32) | device());

    std::printf("%d flips and %d clean blocks per kind, %zu CPUs, one pinned thread each%s\n",
                setup.Flips, setup.Blocks, cpus.size(), quick ? " (--quick)" : "");
    std::printf("A flip goes into the chain state after a uniform step in [0, block steps); its "
                "time to report is\nthe rest of the block, the fold and the compare. Every bit of "
                "every word is also flipped %u and\n%u steps before the end. Only flips in the "
                "chains are played, not in the table (int) or the\nmultiplier and addend "
                "(floating point). A floating-point flip can only vanish where a step rounds\ntwo "
                "neighbouring values to one, as when the product or sum crosses into the next "
                "binade.\nThe matrix kind's flip goes into an element of A, B or C between two "
                "steps instead, and its sweep\nflips every bit of %d drawn elements of each.\n\n",
                SweptLastSteps[0], SweptLastSteps[1], SweptElements);
    if (cpus.size() < 2)
        std::printf("One CPU: each clean seed's two results come from the same processor.\n\n");

    // Kept until every kind is done, so the table is not broken up by the details. Escapes are
    // those of the random flips, and LastFlips and LastEscapes belong to the sweep.
    struct TRow {
        const char* Key;
        int Flips;
        int Caught;
        std::size_t Escapes;
        double MedianMs;
        std::size_t LastFlips;
        std::size_t LastEscapes;
        TCleanResult Clean;
    };
    std::vector<TRow> rows;
    for (const TLoadKind& kind : LoadKinds()) {
        // A kind needs a kernel whose block can be stopped and continued. That means a Resume,
        // except for the matrix kind, which continues from its matrices.
        const TKindKernel* kernel = kind.Kernel;
        if (kernel == nullptr || (kernel->Resume == nullptr && kind.Id != TMatrixKind::Id) ||
            (setup.Only != nullptr && setup.Only != &kind))
            continue;
        const TKindSupport support = KindSupport(kind);
        if (!support.Supported) {
            std::printf("%s skipped: %s\n", kind.Key, support.Reason.c_str());
            continue;
        }
        const std::uint32_t blockSteps = kernel->BlockSteps;
        TRow row{kind.Key, setup.Flips, 0, 0, 0, 0, 0, {}};
        if (kernel->Resume != nullptr) {
            std::printf("%s: %u steps a block, %d words\n", kind.Key, blockSteps, kernel->Words);
            // Output to a pipe or file is buffered, so without the flush the heading would not
            // show until long after the measurement began.
            std::fflush(stdout);
            const TFlipResult flips = InjectFlips(*kernel, blockSteps, setup.Flips, cpus, random);
            PrintEscapes("random-step", *kernel, flips.Escapes);
            const std::vector<TEscape> last = SweepLastSteps(*kernel, blockSteps, random());
            PrintEscapes("last-steps sweep", *kernel, last);
            row.Caught = flips.Caught;
            row.Escapes = flips.Escapes.size();
            row.MedianMs = flips.MedianMs;
            // SweepLastSteps returns only the escapes, so the number of flips is worked out from
            // its loops: 2 distances times the words times 64 bits, which is 4096 for 32 words. It
            // must change along with them.
            row.LastFlips = std::size(SweptLastSteps) * std::size_t(kernel->Words) * 64;
            row.LastEscapes = last.size();
        } else {
            std::printf("%s: %u steps a block on %s, flips in A, B or C\n", kind.Key, blockSteps,
                        MatrixBlock::MachineVariant().Name);
            std::fflush(stdout);
            const TMatrixResult flips = InjectMatrixFlips(blockSteps, setup.Flips, cpus, random);
            PrintMatrixEscapes("random-step", flips);
            const TMatrixResult last = SweepMatrixLastSteps(blockSteps, cpus, random);
            PrintMatrixEscapes("last-steps sweep", last);
            row.Caught = flips.Caught;
            row.Escapes = flips.Escapes.size();
            row.MedianMs = flips.MedianMs;
            // The matrix sweep counts its own flips, as it covers a sample of the elements and not
            // all of them.
            row.LastFlips = std::size_t(last.Flips);
            row.LastEscapes = last.Escapes.size();
        }
        // Goes through the kind's Compute and not the kernel calls used for the flips, so both
        // kinds of kernel share this check.
        row.Clean = RunCleanBlocks(kind, setup.Blocks, cpus, random);
        std::printf("  clean: %d false alarms in %d blocks, %.1f blocks/s\n", row.Clean.FalseAlarms,
                    setup.Blocks, row.Clean.BlocksPerSecond);
        std::fflush(stdout);
        rows.push_back(row);
    }

    std::printf("\n%-7s %7s %9s %7s %12s %14s %7s %12s %9s\n", "kind", "flips", "caught", "escapes",
                "to report ms", "last-steps", "blocks", "false alarms", "blocks/s");
    for (const TRow& row : rows) {
        // Joined into one text so that caught and total line up as a single column of the table.
        const std::string last =
            std::to_string(row.LastFlips - row.LastEscapes) + "/" + std::to_string(row.LastFlips);
        // The factor 100.0 comes first and makes the division a floating-point one: 9990 caught of
        // 10000 prints as 99.900%, where whole numbers would give 99.
        std::printf("%-7s %7d %8.3f%% %7zu %12.2f %14s %7d %12d %9.1f\n", row.Key, row.Flips,
                    100.0 * row.Caught / row.Flips, row.Escapes, row.MedianMs, last.c_str(),
                    setup.Blocks, row.Clean.FalseAlarms, row.Clean.BlocksPerSecond);
    }
    return 0;
}
