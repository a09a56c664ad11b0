// SPDX-License-Identifier: GPL-3.0-or-later
// The memory kind's bytes moved per nanosecond on one core, beside a STREAM-like copy over a
// buffer of the same size, in turn; a bit flipped in a word before its check, caught in the same
// block; and clean blocks of fresh seeds, each on two cores, with no false alarm.
#include "BenchCpus.h"
#include "CleanBlocks.h"
#include "load/kinds/MemoryBlock.h"
#include "platform/os/Processors.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct TSetup {
    int Rounds = 200;
    int Flips = 2000;
    int Blocks = 20000;
    std::uint64_t Bytes = std::uint64_t(256) << 20;
};

// The bytes a block reads and writes, each counted once, as the copy counts its own: each
// pattern's words written and read once, the moving inversions' three more reads and writes of
// them, and the read of what the last block left in a whole region, checked as the rest.
double BlockBytes(bool ReadsBack) {
    return (10.0 + (ReadsBack ? 1 : 0)) * MemoryBlock::PatternWords * sizeof(std::uint64_t);
}

double Seconds(Clock::time_point Since) {
    return std::chrono::duration<double>(Clock::now() - Since).count();
}

struct TPace {
    double Checked = 0; // bytes read and written per ns
    double Copy = 0;
};

// A block and a copy of as many bytes in turn, so that whatever else the machine runs weighs on
// both alike. The copy goes from one half of its buffer to the other, round after round, so that
// it streams from memory as the block does. Each word it copies counts as 8 bytes read and 8
// written, as the block's words count: what either program moves, not the lines the caches
// fetch for ownership or write back for it.
TPace MeasurePace(int Rounds, std::uint64_t Bytes) {
    // A block for every region first, untimed, so that each timed one reads its region's last.
    const std::uint64_t regionWords = Bytes / MemoryBlock::Regions() / 64 * 8;
    const bool readsBack = regionWords == MemoryBlock::PatternWords;
    for (std::size_t region = 0; region < MemoryBlock::Regions(); ++region)
        MemoryBlock::Compute(~std::uint64_t(region));
    const double blockBytes = BlockBytes(readsBack);
    void* mapped =
        ::mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return {};
    ::madvise(mapped, Bytes, MADV_HUGEPAGE);
    std::memset(mapped, 1, Bytes);
    auto* words = static_cast<std::uint64_t*>(mapped);
    const std::uint64_t half = Bytes / 16;
    const auto copyWords = std::uint64_t(blockBytes / 16);
    std::uint64_t at = 0;
    double checked = 0, copy = 0;
    std::uint64_t sink = 0;
    for (int round = 0; round < Rounds; ++round) {
        const auto since = Clock::now();
        sink += MemoryBlock::Compute(std::uint64_t(round)).value_or(0);
        checked += Seconds(since);
        const auto then = Clock::now();
        for (std::uint64_t left = copyWords; left > 0;) {
            const std::uint64_t run = std::min(left, half - at);
            for (std::uint64_t k = at; k < at + run; ++k)
                words[half + k] = words[k];
            left -= run;
            at = (at + run) % half;
        }
        asm volatile("" : : "r"(words) : "memory");
        copy += Seconds(then);
    }
    asm volatile("" : : "r"(sink));
    ::munmap(mapped, Bytes);
    return {double(Rounds) * blockBytes / checked / 1e9,
            double(Rounds) * double(copyWords) * 16 / copy / 1e9};
}

struct TCaught {
    int Caught = 0;
    int Named = 0; // with the word's offset and bits
};

TCaught InjectFlips(int Flips, std::mt19937_64& Random) {
    const std::uint64_t regionWords = MemoryBlock::BufferBytes() / MemoryBlock::Regions() / 64 * 8;
    TCaught caught;
    for (int k = 0; k < Flips; ++k) {
        const MemoryBlock::TFlip flip{Random() % regionWords, std::uint64_t(1) << (Random() % 64)};
        TakeBlockFault();
        const TBlockResult result = MemoryBlock::Compute(Random(), &flip);
        const std::optional<TBlockFault> fault = TakeBlockFault();
        caught.Caught += !result;
        caught.Named +=
            fault && fault->Offset / 8 % regionWords == flip.Word && fault->Bits == flip.Bits;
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
        std::optional<std::uint64_t> bytes;
        if (option == "--memory" && k + 1 < argc &&
            (bytes = MemoryBlock::ParseSize(QString::fromLocal8Bit(argv[++k])))) {
            setup.Bytes = *bytes;
            continue;
        }
        if (!((option == "--rounds" && k + 1 < argc && ParseCount(argv[++k], setup.Rounds)) ||
              (option == "--flips" && k + 1 < argc && ParseCount(argv[++k], setup.Flips)) ||
              (option == "--blocks" && k + 1 < argc && ParseCount(argv[++k], setup.Blocks)))) {
            std::fprintf(stderr,
                         "usage: %s [--rounds N] [--flips N] [--blocks N] [--memory SIZE]\n",
                         argv[0]);
            return 2;
        }
    }
    const std::vector<int> cpus = Processors::CpuIds();
    const int cpu = cpus.front();
    PinTo(cpu);
    std::random_device device;
    std::mt19937_64 random((std::uint64_t(device()) << 32) | device());
    MemoryBlock::SetBufferBytes(setup.Bytes);
    TMemoryKind::Prepare();
    if (!MemoryBlock::Made()) {
        std::printf("memory: not run: no buffer of %s\n",
                    MemoryBlock::SizeText(setup.Bytes).toLatin1().constData());
        return 1;
    }

    const TPace pace = MeasurePace(setup.Rounds, setup.Bytes);
    std::printf("CPU %d, a buffer of %s in %zu regions, %d blocks each on %s:\n", cpu,
                MemoryBlock::SizeText(setup.Bytes).toLatin1().constData(), MemoryBlock::Regions(),
                setup.Rounds,
                MemoryBlock::Widest() == MemoryBlock::TUnit::Lines ? "whole lines (AVX-512)"
                                                                   : "pairs of words");
    std::printf("  checked %.2f bytes/ns, copy %.2f bytes/ns: %.1f %%\n", pace.Checked, pace.Copy,
                100.0 * pace.Checked / pace.Copy);

    const TCaught caught = InjectFlips(setup.Flips, random);
    std::printf("  flips: %d/%d caught in their block, %d named with offset and bits\n",
                caught.Caught, setup.Flips, caught.Named);

    const std::vector<int> workers = {cpu, cpus.size() > 1 ? cpus[1] : cpu};
    const TCleanResult clean =
        RunCleanBlocks(TMemoryKind::Descriptor, setup.Blocks, workers, random);
    std::printf("  clean: %d false alarms in %d blocks on CPUs %d and %d, %.0f blocks/s\n",
                clean.FalseAlarms, 2 * setup.Blocks, workers[0], workers[1], clean.BlocksPerSecond);
    TMemoryKind::Release();
    return caught.Caught == setup.Flips && clean.FalseAlarms == 0 ? 0 : 1;
}
