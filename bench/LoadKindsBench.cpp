// SPDX-License-Identifier: GPL-3.0-or-later
// Sets each checked load kind's work rate on one core beside the machine's own ceiling, measured
// in the same run, and stress-ng's matrix product on the same core as the load users run today.
// The measures of a kind take turns in short slices, so that a machine shared with others slows
// them all alike; rates per cycle come from the clock measured in the same turns.
#include "load/kinds/KindKernel.h"
#include "load/kinds/LoadKind.h"
#include "platform/os/Processors.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sched.h>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double Seconds = 2;
constexpr int Turns = 40;
// Read at run time, so that the compiler cannot sum the chain of adds itself.
volatile std::uint64_t AddStep = 1;

struct TRate {
    double Work = 0;
    double Seconds = 0;
    double PerSecond() const { return Seconds > 0 ? Work / Seconds : 0; }
};

// Runs `Slice` (which answers the work it did) until the turn's share of time has passed.
void Measure(TRate& Rate, const std::function<double()>& Slice) {
    const auto start = Clock::now();
    const double share = Seconds / Turns;
    double work = 0;
    double elapsed = 0;
    do {
        work += Slice();
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < share);
    Rate.Work += work;
    Rate.Seconds += elapsed;
}

// A chain of dependent adds: one per cycle on every processor of interest, so adds per second is
// the clock this thread actually got.
double ClockSlice() {
    constexpr int Adds = 1 << 20;
    std::uint64_t x = 0;
    const std::uint64_t one = AddStep;
    for (int i = 0; i < Adds; i += 16) {
#pragma GCC unroll 16
        for (int j = 0; j < 16; ++j) {
            x += one;
            asm volatile("" : "+r"(x));
        }
    }
    asm volatile("" : : "r"(x));
    return Adds;
}

bool PinTo(int Cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(Cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

void MeasureKind(const TLoadKind& Kind, const TKindKernel& Kernel) {
    const double blockWork = double(Kernel.Words) * Kernel.BlockSteps * Kernel.WorkPerStep;
    TRate clock, ceiling, checked, unchecked;
    std::uint32_t block = 0;
    int wrong = 0;
    std::array<std::uint64_t, MaxKernelWords> state;
    for (int turn = 0; turn < Turns; ++turn) {
        Measure(clock, ClockSlice);
        Measure(ceiling, [&] { return Kernel.Ceiling(Kernel.BlockSteps / 8); });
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
    const double hz = clock.PerSecond();
    const double perCycle = checked.PerSecond() / hz;
    const double ceilingPerCycle = ceiling.PerSecond() / hz;
    const double uncheckedPerCycle = unchecked.PerSecond() / hz;
    std::printf("%-7s %-4s %8.2f %8.2f %6.1f %% %8.2f %7.2f %% %8.2f %8.2f %5d\n", Kind.Key,
                Kernel.Unit, ceilingPerCycle, perCycle, 100 * perCycle / ceilingPerCycle,
                uncheckedPerCycle, 100 * (1 - checked.PerSecond() / unchecked.PerSecond()),
                blockWork / perCycle / 1e6, 1e3 * blockWork / checked.PerSecond(), wrong);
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
    std::printf("per cycle: ceiling and kernel with checking, their ratio, the kernel without "
                "checking, checking's cost;\nblock: Mcycles and ms with checking; wrong blocks\n");
    std::printf("%-7s %-4s %8s %8s %8s %8s %9s %8s %8s %5s\n", "kind", "unit", "ceiling", "kernel",
                "ratio", "bare", "checking", "Mcycles", "ms", "wrong");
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
    TRate clock;
    for (int turn = 0; turn < Turns; ++turn)
        Measure(clock, ClockSlice);
    std::printf("clock from dependent adds: %.2f GHz\n", clock.PerSecond() / 1e9);
    MeasureStressNg(cpu);
    return 0;
}
