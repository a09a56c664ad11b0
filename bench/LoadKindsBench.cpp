// SPDX-License-Identifier: GPL-3.0-or-later
// Sets each checked load kind's work rate on one core beside the machine's own ceiling, measured
// in the same run, and stress-ng's matrix product on the same core as the load users run today.
// The measures of a kind take turns in short slices, so that a machine shared with others slows
// them all alike; rates per cycle come from the clock measured in the same turns, and every
// figure is the median of the turns'. A kind faster than its ceiling, beyond the spread of its
// turns, is named: that ceiling is not one.
#include "BenchCpus.h"
#include "TurnRates.h"
#include "load/kinds/IntChains.h"
#include "load/kinds/KindKernel.h"
#include "load/kinds/LoadKind.h"
#include "load/kinds/MatrixBlock.h"
#include "platform/os/Processors.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sched.h>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double Seconds = 2;
constexpr int Turns = 40;

// Each measure's share of a turn.
void Measure(TRate& Rate, const std::function<double()>& Slice) {
    Measure(Rate, Seconds / Turns, Slice);
}

// Says so where a measure beats its ceiling by more than the run's noise.
void CheckUnder(const std::string& What, const TRate& Rate, const TRate& Ceiling) {
    const double over = Ratio(Rate, Ceiling) - 1;
    const double noise = RatioNoise(Rate, Ceiling);
    if (over > noise)
        std::printf("ABOVE ITS CEILING: %s runs %.1f %% faster than its ceiling (noise %.1f %%): "
                    "the ceiling is not the best this core does\n",
                    What.c_str(), 100 * over, 100 * noise);
}

// A way to run a kind's instructions with nothing else around them; answers the work it did.
struct TCeiling {
    const char* Name;
    std::function<double()> Slice;
};

// The exact integer loop holds fourteen registers, which a sanitized build, keeping one of them
// for itself, cannot give: there the integer kind is measured against its own ceiling alone.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define HALDRIX_INTEGER_MIX 1
#endif

#ifdef HALDRIX_INTEGER_MIX
// The integer kernel's own instructions in its own 12 chains, loop and all in assembly, so that no
// compiler turns them into others or spills a chain or the count around them (either costs up to
// a tenth): per chain and step a mov, a shift, a multiply, a rotate, an xor and an add, with the
// shifted word xored where the kernel xors the table's. The same instructions run a few percent
// faster or slower with their order and with where the loop starts in its cache line, so there
// are three: chain after chain from a line's start and from its middle, and the compiler's order
// for the kernel, where each add waits until the next chain has started. The rotations and
// increments are the kernel's.
namespace IntegerMix {

#define HALDRIX_START(H) "mov %" #H ", %%rax\n\timul %12, %" #H "\n\tshr $53, %%rax\n\t"
#define HALDRIX_MIX(H, ROTATION) "rol $" #ROTATION ", %" #H "\n\txor %%rax, %" #H "\n\t"
#define HALDRIX_ADD(H, INCREMENT) "add $" #INCREMENT ", %" #H "\n\t"
#define HALDRIX_CHAIN(H, ROTATION, INCREMENT)                                                      \
    HALDRIX_START(H) HALDRIX_MIX(H, ROTATION) HALDRIX_ADD(H, INCREMENT)
#define HALDRIX_AFTER(H, ROTATION, PREVIOUS, INCREMENT)                                            \
    HALDRIX_START(H) HALDRIX_ADD(PREVIOUS, INCREMENT) HALDRIX_MIX(H, ROTATION)
// clang-format off
#define HALDRIX_CHAIN_AFTER_CHAIN                                                                  \
    HALDRIX_CHAIN(0, 17, 0x2545f491)                                                               \
    HALDRIX_CHAIN(1, 19, 0x2aeb9a36)                                                               \
    HALDRIX_CHAIN(2, 21, 0x30913fdb)                                                               \
    HALDRIX_CHAIN(3, 23, 0x3636e580)                                                               \
    HALDRIX_CHAIN(4, 25, 0x3bdc8b25)                                                               \
    HALDRIX_CHAIN(5, 27, 0x418230ca)                                                               \
    HALDRIX_CHAIN(6, 29, 0x4727d66f)                                                               \
    HALDRIX_CHAIN(7, 31, 0x4ccd7c14)                                                               \
    HALDRIX_CHAIN(8, 33, 0x527321b9)                                                               \
    HALDRIX_CHAIN(9, 35, 0x5818c75e)                                                               \
    HALDRIX_CHAIN(10, 37, 0x5dbe6d03)                                                              \
    HALDRIX_CHAIN(11, 39, 0x636412a8)
#define HALDRIX_COMPILERS_ORDER                                                                    \
    HALDRIX_START(0) HALDRIX_MIX(0, 17)                                                            \
    HALDRIX_AFTER(1, 19, 0, 0x2545f491)                                                            \
    HALDRIX_AFTER(2, 21, 1, 0x2aeb9a36)                                                            \
    HALDRIX_AFTER(3, 23, 2, 0x30913fdb)                                                            \
    HALDRIX_AFTER(4, 25, 3, 0x3636e580)                                                            \
    HALDRIX_AFTER(5, 27, 4, 0x3bdc8b25)                                                            \
    HALDRIX_AFTER(6, 29, 5, 0x418230ca)                                                            \
    HALDRIX_AFTER(7, 31, 6, 0x4727d66f)                                                            \
    HALDRIX_AFTER(8, 33, 7, 0x4ccd7c14)                                                            \
    HALDRIX_AFTER(9, 35, 8, 0x527321b9)                                                            \
    HALDRIX_AFTER(10, 37, 9, 0x5818c75e)                                                           \
    HALDRIX_AFTER(11, 39, 10, 0x5dbe6d03)                                                          \
    HALDRIX_ADD(11, 0x636412a8)
// clang-format on
// Operands 0 to 11 are the chains, 12 the multiplier, 13 the steps left; `Skip` bytes of no-ops,
// run once, move the loop on from the start of a cache line.
#define HALDRIX_LOOP(Skip, Step)                                                                   \
    std::uint64_t h0 = 0, h1 = 1, h2 = 2, h3 = 3, h4 = 4, h5 = 5, h6 = 6, h7 = 7, h8 = 8, h9 = 9,  \
                  h10 = 10, h11 = 11, m = 0xD6E8FEB86659FD93, left = Steps;                        \
    if (Steps == 0)                                                                                \
        return 0;                                                                                  \
    asm volatile(".p2align 6\n\t.skip " #Skip ", 0x90\n1:\n\t" Step "dec %13\n\tjnz 1b"            \
                 : "+r"(h0), "+r"(h1), "+r"(h2), "+r"(h3), "+r"(h4), "+r"(h5), "+r"(h6), "+r"(h7), \
                   "+r"(h8), "+r"(h9), "+r"(h10), "+r"(h11), "+r"(m), "+r"(left)                   \
                 :                                                                                 \
                 : "rax", "cc");                                                                   \
    asm volatile("" : : "r"(h0 ^ h1 ^ h2 ^ h3 ^ h4 ^ h5 ^ h6 ^ h7 ^ h8 ^ h9 ^ h10 ^ h11));         \
    return double(Steps) * IntChains::Chains * IntChains::OperationsPerStep

double ChainAfterChain(std::uint32_t Steps) {
    HALDRIX_LOOP(1, HALDRIX_CHAIN_AFTER_CHAIN);
}

double ChainAfterChainMidLine(std::uint32_t Steps) {
    HALDRIX_LOOP(32, HALDRIX_CHAIN_AFTER_CHAIN);
}

double CompilersOrder(std::uint32_t Steps) {
    HALDRIX_LOOP(1, HALDRIX_COMPILERS_ORDER);
}

#undef HALDRIX_LOOP
#undef HALDRIX_COMPILERS_ORDER
#undef HALDRIX_CHAIN_AFTER_CHAIN
#undef HALDRIX_AFTER
#undef HALDRIX_CHAIN
#undef HALDRIX_ADD
#undef HALDRIX_MIX
#undef HALDRIX_START

} // namespace IntegerMix
#endif

// The kind's own ceiling first; for the integer kind also its exact instructions (see
// IntegerMix). The best of them is the kind's ceiling in this run.
std::vector<TCeiling> CeilingsOf(const TLoadKind& Kind, const TKindKernel& Kernel) {
    const std::uint32_t steps = Kernel.BlockSteps / 8;
    std::vector<TCeiling> ceilings = {{"its own", [&Kernel, steps] {
                                           return Kernel.Ceiling(steps);
                                       }}};
#ifdef HALDRIX_INTEGER_MIX
    if (Kind.Id == TIntKind::Id) {
        ceilings.push_back({"exact, chain after chain", [steps] {
                                return IntegerMix::ChainAfterChain(steps);
                            }});
        ceilings.push_back({"the same mid-line", [steps] {
                                return IntegerMix::ChainAfterChainMidLine(steps);
                            }});
        ceilings.push_back({"exact, the compiler's order", [steps] {
                                return IntegerMix::CompilersOrder(steps);
                            }});
    }
#else
    (void)Kind;
#endif
    return ceilings;
}

void MeasureKind(const TLoadKind& Kind, const TKindKernel& Kernel) {
    const double blockWork = double(Kernel.Words) * Kernel.BlockSteps * Kernel.WorkPerStep;
    const std::vector<TCeiling> ceilings = CeilingsOf(Kind, Kernel);
    std::vector<TRate> ceiling(ceilings.size());
    TRate clock, checked, unchecked;
    std::uint32_t block = 0;
    int wrong = 0;
    std::array<std::uint64_t, MaxKernelWords> state;
    for (int turn = 0; turn < Turns; ++turn) {
        Measure(clock, ClockSlice);
        for (std::size_t k = 0; k < ceilings.size(); ++k)
            Measure(ceiling[k], ceilings[k].Slice);
        Measure(checked, [&] {
            const std::size_t seed = block++ % Kind.Pinned.size();
            wrong += Kind.Compute(seed) == Kind.Pinned[seed] ? 0 : 1;
            return blockWork;
        });
        Measure(unchecked, [&] {
            Kernel.Run(block++ % Kernel.Pinned.size(), Kernel.BlockSteps, state.data());
            asm volatile("" : : "r"(state.data()) : "memory");
            return blockWork;
        });
    }
    const auto best = std::ranges::max_element(
        ceiling, [&](const TRate& a, const TRate& b) { return Ratio(a, clock) < Ratio(b, clock); });
    const double perCycle = Ratio(checked, clock);
    std::printf("%-7s %-4s %8.2f %8.2f %6.1f %% %5.1f %% %8.2f %7.2f %% %8.2f %8.2f %5d\n",
                Kind.Key, Kernel.Unit, Ratio(*best, clock), perCycle, 100 * Ratio(checked, *best),
                100 * RatioNoise(checked, *best), Ratio(unchecked, clock),
                100 * (1 - Ratio(checked, unchecked)), blockWork / perCycle / 1e6,
                1e3 * blockWork / Median(checked.PerTurn), wrong);
    if (ceilings.size() > 1) {
        std::printf("        its ceiling, the best of:");
        for (std::size_t k = 0; k < ceilings.size(); ++k)
            std::printf(" %s %.2f;", ceilings[k].Name, Ratio(ceiling[k], clock));
        std::printf("\n");
    }
    CheckUnder(std::string(Kind.Key) + " with checking", checked, *best);
    CheckUnder(std::string(Kind.Key) + " without checking", unchecked, *best);
}

// The matrix kind on every unit the machine steps it with, each beside that unit's FMA chains:
// the tile's loads and FMAs alone, the tile alone with its operands in L1 (its C loads and
// stores and its sums added), and the whole step over matrices in L2. What a measure loses
// against the one before it is what its own addition costs.
void MeasureMatrixUnits() {
    const auto matrices = std::make_unique<MatrixBlock::TMatrices>();
    MatrixBlock::Fill(*matrices, 1);
    for (const MatrixBlock::TVariant& unit : MatrixBlock::MachineVariants()) {
        TRate clock, ceiling, feed, tile, step;
        for (int turn = 0; turn < Turns; ++turn) {
            Measure(clock, ClockSlice);
            Measure(ceiling, [&] { return unit.Ceiling(1 << 14); });
            Measure(feed, [&] { return unit.Feed(*matrices, 256); });
            Measure(tile, [&] { return unit.TileInL1(*matrices, 64); });
            Measure(step, [&] {
                unit.Step(*matrices);
                return MatrixBlock::FlopPerStep;
            });
        }
        const auto shown = [&](const TRate& Rate) {
            std::printf(" %8.2f %5.1f %% %4.1f %%", Ratio(Rate, clock), 100 * Ratio(Rate, ceiling),
                        100 * RatioNoise(Rate, ceiling));
        };
        std::printf("%-8s %8.2f", unit.Name, Ratio(ceiling, clock));
        shown(feed);
        shown(tile);
        shown(step);
        std::printf("\n");
        const std::string name = std::string("matrix on ") + unit.Name;
        CheckUnder(name + ", its loads and FMAs", feed, ceiling);
        CheckUnder(name + ", its tile in L1", tile, ceiling);
        CheckUnder(name + ", its step", step, ceiling);
    }
}

// stress-ng's own count of matrix products per second, over the same time on the same CPU.
void MeasureStressNg(int Cpu) {
    const std::string command = "stress-ng --cpu 1 --cpu-method matrixprod --taskset " +
                                std::to_string(Cpu) + " -t 2 --metrics-brief 2>&1";
    FILE* output = popen(command.c_str(), "r");
    if (output == nullptr) {
        std::printf("stress-ng: cannot start\n");
        return;
    }
    std::array<char, 512> line;
    double rate = -1;
    while (std::fgets(line.data(), int(line.size()), output) != nullptr) {
        char name[32];
        double ops = 0, real = 0, user = 0, system = 0, perSecond = 0;
        const char* row = std::strstr(line.data(), "] ");
        if (row != nullptr &&
            std::sscanf(row + 2, "%31s %lf %lf %lf %lf %lf", name, &ops, &real, &user, &system,
                        &perSecond) == 6 &&
            std::string(name) == "cpu")
            rate = perSecond;
    }
    pclose(output);
    if (rate < 0)
        std::printf("stress-ng --cpu-method matrixprod: no result (is stress-ng installed?)\n");
    else
        std::printf("stress-ng --cpu-method matrixprod on CPU %d: %.1f bogo-ops/s\n", Cpu, rate);
}

} // namespace

int main(int argc, char* argv[]) {
    const int cpu = argc > 1 ? std::atoi(argv[1]) : Processors::CpuIds().back();
    if (!PinTo(cpu)) {
        std::fprintf(stderr, "cannot pin to CPU %d\n", cpu);
        return 1;
    }
    std::printf("CPU %d, %g s per measure, in %d turns\n", cpu, Seconds, Turns);
    std::printf(
        "per cycle: ceiling and kernel with checking, their ratio and its noise, the kernel "
        "without checking,\nchecking's cost; block: Mcycles and ms with checking; wrong "
        "blocks\n");
    std::printf("%-7s %-4s %8s %8s %8s %7s %8s %9s %8s %8s %5s\n", "kind", "unit", "ceiling",
                "kernel", "ratio", "noise", "bare", "checking", "Mcycles", "ms", "wrong");
    for (const TLoadKind& kind : LoadKinds()) {
        const TKindKernel* kernel = kind.Kernel;
        if (kernel == nullptr)
            continue;
        const TKindSupport support = KindSupport(kind);
        if (!support.Supported) {
            std::printf("%-7s skipped: %s\n", kind.Key, support.Reason.c_str());
            continue;
        }
        MeasureKind(kind, *kernel);
    }
    if (KindSupport(TMatrixKind::Descriptor).Supported) {
        std::printf(
            "\nmatrix by unit, FLOP per cycle, each with its share of the unit's FMA chains "
            "and that share's noise:\n");
        std::printf("%-8s %8s %24s %24s %24s\n", "unit", "FMAs", "loads + FMAs", "tile in L1",
                    "step in L2");
        MeasureMatrixUnits();
    }
    TRate clock;
    for (int turn = 0; turn < Turns; ++turn)
        Measure(clock, ClockSlice);
    std::printf("clock from dependent adds: %.2f GHz\n", Median(clock.PerTurn) / 1e9);
    MeasureStressNg(cpu);
    return 0;
}
