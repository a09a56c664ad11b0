// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/Goldens.h"

#include "load/ProcessorTopology.h"
#include "load/kinds/KindKernel.h"
#include "platform/os/Processors.h"

#include <algorithm>
#include <thread>

namespace {

// Every seed on one core, or where no core is given, by the scalar reference.
struct TOpinion {
    // A real core is counted from 1, which leaves 0 free to mark the reference, here and in the
    // list of dissenters.
    int Core = 0; // 0: the reference
    std::vector<TBlockResult> Results;
};

// Pins the calling thread when `Core` is not 0 and leaves it pinned, so such a call gets a thread
// of its own. Results stand in the order of `Seeds`, one for each, so two opinions compare by
// index.
TOpinion Compute(const TLoadKind& Kind, const std::vector<std::uint64_t>& Seeds, int Core,
                 bool Corrupt) {
    TOpinion opinion{Core, {}};
    opinion.Results.reserve(Seeds.size());
    if (Core != 0)
        Processors::SetThreadAffinityMask(pthread_self(), CoreNumber2CoreMask(Core));
    for (const std::uint64_t seed : Seeds) {
        TBlockResult result = Core != 0 ? Kind.Compute(seed) : Kind.Reference(seed);
        if (Corrupt && result)
            *result ^= 1;
        // Dropped after the first seed, even when that seed gave no result to corrupt.
        Corrupt = false;
        opinion.Results.push_back(result);
    }
    return opinion;
}

// Affinity belongs to a whole thread, so a short-lived one is pinned and the caller's stays as it
// was. An empty `Drilled` equals no core.
TOpinion ComputeOn(const TLoadKind& Kind, const std::vector<std::uint64_t>& Seeds, int Core,
                   std::optional<int> Drilled) {
    TOpinion opinion;
    std::thread([&] { opinion = Compute(Kind, Seeds, Core, Drilled == Core); }).join();
    return opinion;
}

} // namespace

TGoldenAgreement AgreeOnGoldens(const TLoadKind& Kind, const std::vector<std::uint64_t>& Seeds,
                                const std::vector<int>& Cores, std::optional<int> DrilledCore) {
    // Before the clock: what the kind makes once is no part of its goldens' time.
    if (Kind.Prepare != nullptr && !Cores.empty())
        Kind.Prepare();
    const auto since = std::chrono::steady_clock::now();
    TGoldenAgreement agreement;
    agreement.Set.Kind = Kind.Id;
    agreement.Report.Kind = &Kind;
    if (Cores.empty())
        return agreement;

    // The first two opinions at once, each on its own processor.
    std::vector<TOpinion> opinions(2);
    const bool alone = Cores.size() == 1;
    // Both opinions are written at the same time without a lock: the vector already has its two
    // elements, and each thread touches only its own.
    std::thread second([&] {
        if (alone)
            opinions[1] = Kind.Reference ? Compute(Kind, Seeds, 0, false)
                                         : Compute(Kind, Seeds, Cores[0], false);
        else
            opinions[1] = Compute(Kind, Seeds, Cores[1], DrilledCore == Cores[1]);
    });
    opinions[0] = ComputeOn(Kind, Seeds, Cores[0], DrilledCore);
    second.join();
    agreement.Report.Cores =
        alone ? std::vector<int>{Cores[0]} : std::vector<int>{Cores[0], Cores[1]};

    for (std::size_t k = 0; k < Seeds.size(); ++k) {
        // Those asked so far about this seed; more are asked only while no two agree.
        std::vector<std::pair<int, TBlockResult>> said = {
            {opinions[0].Core, opinions[0].Results[k]}, {opinions[1].Core, opinions[1].Results[k]}};
        // Gives the first result that two opinions share; two empty ones do not count as
        // agreement. If cores 1, 2 and 3 say 7, 9 and 9, the golden is 9 and core 1 dissents.
        auto agreed = [&]() -> TBlockResult {
            for (std::size_t a = 0; a < said.size(); ++a)
                for (std::size_t b = a + 1; b < said.size(); ++b)
                    if (said[a].second && said[a].second == said[b].second)
                        return said[a].second;
            return std::nullopt;
        };
        std::size_t next = 2;
        // With one core the reference has already spoken as the second opinion; asked again, it
        // would agree with itself and settle any seed.
        bool referenceAsked = alone && Kind.Reference;
        while (!agreed()) {
            const std::vector<std::uint64_t> one = {Seeds[k]};
            if (next < Cores.size()) {
                const int core = Cores[next++];
                said.push_back({core, ComputeOn(Kind, one, core, std::nullopt).Results[0]});
            } else if (!referenceAsked && Kind.Reference) {
                referenceAsked = true;
                said.push_back({0, Compute(Kind, one, 0, false).Results[0]});
            } else {
                // Nobody is left to ask. With one core this comes at once, since `next` starts at
                // 2, past the end of `Cores`.
                break;
            }
        }
        const TBlockResult golden = agreed();
        // Without a golden nobody can be called wrong, so an unsettled seed names no dissenter.
        if (!golden) {
            ++agreement.Report.Unsettled;
            continue;
        }
        agreement.Set.Seeds.push_back(Seeds[k]);
        agreement.Set.Results.push_back(*golden);
        // An empty result differs from the golden too and makes its core a dissenter; the
        // reference, core 0, is never listed.
        for (const auto& [core, result] : said)
            if (core != 0 && result != golden &&
                std::ranges::find(agreement.Report.Dissenters, core) ==
                    agreement.Report.Dissenters.end())
                agreement.Report.Dissenters.push_back(core);
    }
    agreement.Report.Agreed = int(agreement.Set.Seeds.size());
    std::vector<std::uint64_t> pairs;
    // Seeds 5 and 8 with goldens 50 and 80 fold as 5, 50, 8, 80; unsettled seeds have no part in
    // the digest.
    for (std::size_t k = 0; k < agreement.Set.Seeds.size(); ++k)
        pairs.insert(pairs.end(), {agreement.Set.Seeds[k], agreement.Set.Results[k]});
    agreement.Report.Digest = FoldState(pairs);
    agreement.Report.Took = std::chrono::steady_clock::now() - since;
    return agreement;
}
