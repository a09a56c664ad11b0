// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/PatternDriver.h"

#include "load/BurstDriver.h"
#include "load/HopsDriver.h"

#include <optional>

namespace {

// Chooses the driver for a load pattern and supplies the steady one itself. The steady driver only
// keeps time: Start opens a span, Stop adds it to the total, and LoadTime counts a span still open
// as well. Any pattern other than Bursts and Hops gets it, and it uses neither the pool nor the
// seed.
class TSteadyDriver final : public TPatternDriver {
public:
    void Start(std::vector<int> /*Cores*/) override {
        // Banks a span still open, so a second Start without a Stop loses no time.
        Stop();
        FSince = std::chrono::steady_clock::now();
    }
    void Stop() override {
        if (FSince)
            FLoadTime += std::chrono::steady_clock::now() - *FSince;
        // With no start left, a repeated Stop adds nothing.
        FSince.reset();
    }
    std::chrono::nanoseconds LoadTime() const override {
        return FLoadTime + (FSince ? std::chrono::steady_clock::now() - *FSince
                                   : std::chrono::nanoseconds::zero());
    }
    bool HoldsProcessor() const override { return true; }

private:
    std::optional<std::chrono::steady_clock::time_point> FSince;
    std::chrono::nanoseconds FLoadTime{};
};

} // namespace

std::unique_ptr<TPatternDriver> MakePatternDriver(TLoadPattern Pattern, TWorkerPool& Pool,
                                                  std::uint64_t Seed) {
    if (Pattern == TLoadPattern::Bursts)
        return std::make_unique<TBurstDriver>(Pool, Seed);
    if (Pattern == TLoadPattern::Hops)
        return std::make_unique<THopsDriver>(Pool, Seed);
    return std::make_unique<TSteadyDriver>();
}
