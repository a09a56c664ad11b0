// SPDX-License-Identifier: GPL-3.0-or-later
// The last-level cache kind's verified bytes per nanosecond on one core, beside a plain read of
// the same set in the same order, block after block in turn; a bit flipped in a word between its
// write and its check, in any pass of the block, caught in the same block; and clean blocks of
// fresh seeds, each on two cores, with no false alarm.
#include "BenchCpus.h"
#include "CleanBlocks.h"
#include "load/kinds/CacheBlock.h"
#include "platform/os/Processors.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct TSetup {
    int Rounds = 50;
    int Flips = 2000;
    int Blocks = 20000;
};

struct TPace {
    double Checked = 0; // verified bytes per ns, the writes of each pass included
    double Read = 0;    // bytes read per ns, with no check and no writes
    double Plain = 0;   // a plain write of the set, in order, and the plain read
};

double Seconds(Clock::time_point Since) {
    return std::chrono::duration<double>(Clock::now() - Since).count();
}

// A checked block and a plain read in turn, so that whatever else the machine runs weighs on both
// alike; the read goes over what the block left, in the block's own order.
TPace MeasurePace(int Rounds) {
    const std::span<std::uint64_t> set = CacheBlock::ThreadSet();
    double checked = 0, read = 0, written = 0;
    std::uint64_t sink = 0;
    for (int round = 0; round < Rounds; ++round) {
        const auto since = Clock::now();
        sink += CacheBlock::Run(std::uint64_t(round), set).value_or(0);
        checked += Seconds(since);
        const auto then = Clock::now();
        sink += CacheBlock::ReadOnly(std::uint64_t(round), set);
        read += Seconds(then);
        // As many plain writes as the block makes, in order, as it makes them.
        const auto later = Clock::now();
        for (std::uint64_t done = 0; done < CacheBlock::BlockWords; done += set.size())
            std::fill_n(set.data(),
                        std::min<std::uint64_t>(set.size(), CacheBlock::BlockWords - done),
                        std::uint64_t(round));
        asm volatile("" : : "r"(set.data()) : "memory");
        written += Seconds(later);
    }
    asm volatile("" : : "r"(sink));
    const double bytes = double(Rounds) * double(CacheBlock::BlockWords) * 8;
    return {bytes / checked / 1e9, bytes / read / 1e9, bytes / (read + written) / 1e9};
}

struct TCaught {
    int Caught = 0;
    int Named = 0; // with the word's offset and bits
};

TCaught InjectFlips(int Flips, std::mt19937_64& Random) {
    const std::span<std::uint64_t> set = CacheBlock::ThreadSet();
    const std::uint64_t passes = (CacheBlock::BlockWords + set.size() - 1) / set.size();
    TCaught caught;
    for (int k = 0; k < Flips; ++k) {
        const std::uint64_t pass = Random() % passes;
        const std::uint64_t words =
            std::min<std::uint64_t>(set.size(), CacheBlock::BlockWords - pass * set.size());
        const CacheBlock::TFlip flip{Random() % words, std::uint64_t(1) << (Random() % 64), pass};
        TakeBlockFault();
        const TBlockResult result = CacheBlock::Run(Random(), set, &flip);
        const std::optional<TBlockFault> fault = TakeBlockFault();
        caught.Caught += !result;
        caught.Named += fault && fault->Offset == flip.Word * 8 && fault->Bits == flip.Bits;
    }
    return caught;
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
    for (int k = 1; k < argc; ++k) {
        const std::string option = argv[k];
        if (!((option == "--rounds" && k + 1 < argc && ParseCount(argv[++k], setup.Rounds)) ||
              (option == "--flips" && k + 1 < argc && ParseCount(argv[++k], setup.Flips)) ||
              (option == "--blocks" && k + 1 < argc && ParseCount(argv[++k], setup.Blocks)))) {
            std::fprintf(stderr, "usage: %s [--rounds N] [--flips N] [--blocks N]\n", argv[0]);
            return 2;
        }
    }
    const std::vector<int> cpus = Processors::CpuIds();
    const int cpu = cpus.front();
    PinTo(cpu);
    std::random_device device;
    std::mt19937_64 random((std::uint64_t(device()) << 32) | device());

    const std::size_t setBytes = CacheBlock::ThreadSet().size() * 8;
    const TPace pace = MeasurePace(setup.Rounds);
    std::printf("CPU %d, a set of %.1f MiB, %.0f MiB a block, %d blocks each:\n", cpu,
                double(setBytes) / (1 << 20), double(CacheBlock::BlockWords) * 8 / (1 << 20),
                setup.Rounds);
    std::printf("  checked %.2f bytes/ns, its writes included; plain read %.2f bytes/ns: %.1f %%; "
                "plain write and read %.2f bytes/ns: %.1f %%\n",
                pace.Checked, pace.Read, 100.0 * pace.Checked / pace.Read, pace.Plain,
                100.0 * pace.Checked / pace.Plain);

    const TCaught caught = InjectFlips(setup.Flips, random);
    std::printf("  flips: %d/%d caught in their block, %d named with offset and bits\n",
                caught.Caught, setup.Flips, caught.Named);

    const std::vector<int> workers = {cpu, cpus.size() > 1 ? cpus[1] : cpu};
    const TCleanResult clean =
        RunCleanBlocks(TCacheKind::Descriptor, setup.Blocks, workers, random);
    std::printf("  clean: %d false alarms in %d blocks on CPUs %d and %d, %.0f blocks/s\n",
                clean.FalseAlarms, 2 * setup.Blocks, workers[0], workers[1], clean.BlocksPerSecond);
    return caught.Caught == setup.Flips && clean.FalseAlarms == 0 ? 0 : 1;
}
