// SPDX-License-Identifier: GPL-3.0-or-later
// The instruction sweep class by class: the bare loop of its instructions beside the checked one
// that folds every result into the digest, in turns on one core, so that a machine shared with
// others slows both alike, each figure the median of the turns' CPU time, which leaves out the
// time another program held the core; a bit flipped in the digest
// after a drawn step of a whole block, caught or not; and clean blocks of the kind on two
// processors each, compared.
#include "BenchCpus.h"
#include "CleanBlocks.h"
#include "load/kinds/IsaSweep.h"
#include "platform/os/Processors.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <time.h>
#include <vector>

namespace {

constexpr int Turns = 31;

double Median(std::vector<double> Values) {
    std::ranges::sort(Values);
    return Values[Values.size() / 2];
}

double ThreadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double Milliseconds(IsaSweep::TSweep Sweep, const IsaSweep::TClass& Class, std::uint64_t Seed) {
    const double since = ThreadMilliseconds();
    volatile std::uint64_t digest = Sweep(Seed, Class.BlockSteps, IsaSweep::NoFlip);
    (void)digest;
    return ThreadMilliseconds() - since;
}

struct TRow {
    const char* Name;
    double BareMs;
    double CheckedMs;
    int Flips;
    int Caught;
};

TRow Measure(const IsaSweep::TClass& Class, int Flips, std::mt19937_64& Random) {
    std::vector<double> bare, checked;
    for (int turn = 0; turn < Turns; ++turn) {
        const std::uint64_t seed = Random();
        // Each first in every other turn, so that neither always finds the caches warm.
        if (turn % 2 == 0)
            bare.push_back(Milliseconds(Class.Bare, Class, seed));
        checked.push_back(Milliseconds(Class.Checked, Class, seed));
        if (turn % 2 == 1)
            bare.push_back(Milliseconds(Class.Bare, Class, seed));
    }
    TRow row{Class.Name, Median(bare), Median(checked), Flips, 0};
    for (int flip = 0; flip < Flips; ++flip) {
        const std::uint64_t seed = Random();
        const auto step = std::uint32_t(Random() % Class.BlockSteps);
        if (Class.Checked(seed, Class.BlockSteps, step) !=
            Class.Checked(seed, Class.BlockSteps, IsaSweep::NoFlip))
            ++row.Caught;
    }
    return row;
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
    int flips = 100;
    int blocks = 20000;
    for (int k = 1; k < argc; ++k) {
        const std::string option = argv[k];
        if (!((option == "--flips" && k + 1 < argc && ParseCount(argv[++k], flips)) ||
              (option == "--blocks" && k + 1 < argc && ParseCount(argv[++k], blocks)))) {
            std::fprintf(stderr, "usage: %s [--flips N] [--blocks N]\n", argv[0]);
            return 2;
        }
    }
    const std::vector<int> all = Processors::CpuIds();
    if (all.empty()) {
        std::fprintf(stderr, "%s: no CPU to run on\n", argv[0]);
        return 1;
    }
    // Four at most: the clean blocks need two processors, not the machine.
    const std::vector<int> cpus(all.begin(),
                                all.begin() + std::ptrdiff_t(std::min<std::size_t>(all.size(), 4)));
    std::random_device device;
    std::mt19937_64 random((std::uint64_t(device()) << 32) | device());
    const TCpuFeatures& features = CpuFeatures::Detect();

    std::printf("%d turns a class on CPU %d, thread CPU time; %d flips a class, each after a drawn "
                "step of a whole "
                "block\n\n",
                Turns, cpus.front(), flips);
    std::printf("%-45s %9s %11s %8s %12s\n", "class", "bare ms", "checked ms", "checking",
                "caught");
    PinTo(cpus.front());
    for (const IsaSweep::TClass& sweep : IsaSweep::Classes()) {
        if (!IsaSweep::Runs(sweep, features)) {
            std::printf("%-45s skipped: not on this processor\n", sweep.Name);
            continue;
        }
        const TRow row = Measure(sweep, flips, random);
        std::printf("%-45s %9.2f %11.2f %+7.1f%% %5d / %-5d\n", row.Name, row.BareMs, row.CheckedMs,
                    100 * (row.CheckedMs / row.BareMs - 1), row.Caught, row.Flips);
        std::fflush(stdout);
    }
    const TCleanResult clean = RunCleanBlocks(TIsaKind::Descriptor, blocks, cpus, random);
    std::printf("\nclean: %d false alarms in %d blocks on %zu CPUs, %.1f blocks/s\n",
                clean.FalseAlarms, blocks, cpus.size(), clean.BlocksPerSecond);
    return clean.FalseAlarms == 0 ? 0 : 1;
}
