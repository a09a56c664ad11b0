// SPDX-License-Identifier: GPL-3.0-or-later
// The coherence kind's messages per second on a core and its partner, checked beside the same
// ring unchecked, block after block in turn; a bit flipped in a message between its send and its
// check, caught in the same block; and clean blocks of fresh seeds, each on two cores, with no
// false alarm.
#include "BenchCpus.h"
#include "CleanBlocks.h"
#include "load/kinds/CoherenceKind.h"
#include "load/kinds/CoherencePartner.h"
#include "load/kinds/CoherenceRing.h"
#include "platform/os/Processors.h"

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using CoherenceRing::TWay;

struct TSetup {
    int Rounds = 300;
    int Flips = 2000;
    int Blocks = 20000;
};

struct TPace {
    double Checked = 0;
    double Unchecked = 0;
    // Of the rounds' ratios of checked to unchecked pace: the median and the quartiles.
    double Ratio = 0;
    double Low = 0;
    double High = 0;
};

double Quantile(std::vector<double> Values, double At) {
    const auto nth = Values.begin() + std::ptrdiff_t(At * double(Values.size() - 1));
    std::nth_element(Values.begin(), nth, Values.end());
    return *nth;
}

// Both sides on their own pinned threads, a checked block and an unchecked one in each round,
// the first of them in turn, and the ratio taken round by round: whatever else the machine
// runs, or a vCPU moved by the hypervisor, weighs on both blocks of a round alike, and the
// median leaves out the rounds it hit in one of them. The rounds take their exchange in turn
// from a few, each on a page of its own: how fast the lines cross depends on where they lie,
// by a few percent, and no one place should make the figure.
TPace MeasurePace(int Cpu, int Partner, int Rounds) {
    struct alignas(4096) TPage {
        CoherenceRing::TExchange Exchange;
    };
    constexpr int Places = 4;
    const auto pages = std::make_unique<TPage[]>(Places);
    std::barrier step(2);
    std::vector<double> seconds[2];
    const auto side = [&](int On, TWay Way) {
        PinTo(On);
        for (int round = 0; round < Rounds; ++round)
            for (int turn = 0; turn < 2; ++turn) {
                const int checked = (round + turn) % 2;
                CoherenceRing::TExchange& exchange = pages[round % Places].Exchange;
                if (Way == TWay::ToPartner)
                    CoherenceRing::Reset(exchange);
                step.arrive_and_wait();
                const auto since = Clock::now();
                if (checked != 0)
                    CoherenceRing::Run(exchange, std::uint64_t(round), Way, nullptr);
                else
                    CoherenceRing::RunUnchecked(exchange, std::uint64_t(round), Way);
                step.arrive_and_wait();
                if (Way == TWay::ToPartner)
                    seconds[checked].push_back(
                        std::chrono::duration<double>(Clock::now() - since).count());
            }
    };
    std::thread partner(side, Partner, TWay::ToWorker);
    side(Cpu, TWay::ToPartner);
    partner.join();
    std::vector<double> ratios;
    for (int round = 0; round < Rounds; ++round)
        ratios.push_back(seconds[0][std::size_t(round)] / seconds[1][std::size_t(round)]);
    const double messages = 2.0 * CoherenceRing::BlockMessages;
    return {messages / Quantile(seconds[1], 0.5), messages / Quantile(seconds[0], 0.5),
            Quantile(ratios, 0.5), Quantile(ratios, 0.25), Quantile(ratios, 0.75)};
}

struct TCaught {
    int Caught = 0;
    int Named = 0;
};

// A flip of a random bit of a random word, either way, in a random message; its block must
// answer none and name the message.
TCaught InjectFlips(int Cpu, int Flips, std::mt19937_64& Random) {
    TCaught caught;
    std::thread([&] {
        PinTo(Cpu);
        for (int k = 0; k < Flips; ++k) {
            CoherenceRing::TFlip flip{Random() % 2 == 0 ? TWay::ToPartner : TWay::ToWorker,
                                      std::uint32_t(Random() % CoherenceRing::BlockMessages),
                                      int(Random() % (CoherenceRing::PayloadWords + 2)),
                                      std::uint64_t(1) << (Random() % 64)};
            TakeBlockFault();
            const TBlockResult result = CoherenceKind::Run(Random(), &flip);
            const std::optional<TBlockFault> fault = TakeBlockFault();
            if (!result && fault) {
                ++caught.Caught;
                const CoherenceKind::TFaultPlace place = CoherenceKind::PlaceOf(*fault);
                if (place.Message == flip.Message && place.Word == flip.Word &&
                    fault->Bits == flip.Bits)
                    ++caught.Named;
            }
        }
    }).join();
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
    const TKindSupport support = TCoherenceKind::Descriptor.Support({});
    if (!support.Supported) {
        std::printf("coherence: not run: %s\n", support.Reason.c_str());
        return 0;
    }
    const std::vector<int> cpus = Processors::CpuIds();
    const int cpu = cpus.front();
    const std::optional<int> taken = CoherencePartner::Take(cpu);
    CoherencePartner::Release(cpu, taken);
    const int partner = taken.value_or(cpu);
    std::random_device device;
    std::mt19937_64 random((std::uint64_t(device()) << 32) | device());

    const TPace pace = MeasurePace(cpu, partner, setup.Rounds);
    std::printf("CPU %d with CPU %d, %u messages each way a block, %d rounds of a block each:\n",
                cpu, partner, CoherenceRing::BlockMessages, setup.Rounds);
    std::printf("  checked %.2f M messages/s, unchecked %.2f M messages/s (medians)\n",
                pace.Checked / 1e6, pace.Unchecked / 1e6);
    std::printf("  checked/unchecked: %.1f %% median of rounds, quartiles %.1f-%.1f %%\n",
                100.0 * pace.Ratio, 100.0 * pace.Low, 100.0 * pace.High);

    const TCaught caught = InjectFlips(cpu, setup.Flips, random);
    std::printf("  flips: %d/%d caught in their block, %d named with message, word and bits\n",
                caught.Caught, setup.Flips, caught.Named);

    // Two workers, each with its own partner.
    const std::vector<int> workers = {cpu, cpus.size() > 2 ? cpus[2] : cpus.back()};
    const TCleanResult clean =
        RunCleanBlocks(TCoherenceKind::Descriptor, setup.Blocks, workers, random);
    std::printf("  clean: %d false alarms in %d blocks on CPUs %d and %d, %.0f blocks/s\n",
                clean.FalseAlarms, 2 * setup.Blocks, workers[0], workers[1], clean.BlocksPerSecond);
    return 0;
}
