// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/BurstPattern.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

using std::chrono::microseconds;

// Checks that burst patterns are repeatable per seed, differ between seeds, stay within their
// bounds and follow a log-uniform spread. Each test collects bursts through a helper that builds a
// fresh pattern from the seed, so no generator state passes from one test to another. The
// statistical tests then split the bursts into loads and rests and sort or scan these. With fixed
// seeds the samples repeat from run to run, so the tolerances do not make a result flicker.
std::vector<TBurst> Drawn(std::uint64_t Seed, int Count) {
    TBurstPattern pattern(Seed);
    std::vector<TBurst> bursts;
    for (int i = 0; i < Count; ++i)
        bursts.push_back(pattern.Next());
    return bursts;
}

bool Same(const std::vector<TBurst>& A, const std::vector<TBurst>& B) {
    // The four-iterator form also compares lengths, so a sequence that is merely a prefix of the
    // other does not count as the same.
    return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](const TBurst& a, const TBurst& b) {
        return a.Load == b.Load && a.Rest == b.Rest;
    });
}

// The span below which the given share of the sorted spans lies.
double Quantile(std::vector<microseconds> Spans, double Share) {
    std::sort(Spans.begin(), Spans.end());
    // The index is rounded down: 20000 spans and a share of 0.5 give 9999.5, hence element 9999.
    // Spans must not be empty, or size() - 1 wraps around.
    return double(Spans[std::size_t(Share * double(Spans.size() - 1))].count());
}

TEST(BurstPattern, TheSameSeedGivesTheSameSpans) {
    EXPECT_TRUE(Same(Drawn(42, 1000), Drawn(42, 1000)));
    EXPECT_TRUE(Same(Drawn(0, 1000), Drawn(0, 1000)));
}

TEST(BurstPattern, AnotherSeedGivesOtherSpans) {
    for (const auto& [a, b] : {std::pair<std::uint64_t, std::uint64_t>{0, 1},
                               {1, 2},
                               {42, 43},
                               {0, ~std::uint64_t(0)}}) {
        const std::vector<TBurst> first = Drawn(a, 100);
        const std::vector<TBurst> second = Drawn(b, 100);
        int sameLoads = 0;
        for (std::size_t i = 0; i < first.size(); ++i)
            sameLoads += first[i].Load == second[i].Load;
        // Loads may coincide by chance, so up to 4 equal ones in 100 positions are accepted.
        EXPECT_LT(sameLoads, 5) << "seeds " << a << " and " << b;
    }
}

TEST(BurstPattern, SpansStayWithinTheirBoundsAndReachBothEnds) {
    std::vector<microseconds> loads, rests;
    for (std::uint64_t seed : {1u, 2u, 3u, 4u})
        for (const TBurst& burst : Drawn(seed, 5000)) {
            loads.push_back(burst.Load);
            rests.push_back(burst.Rest);
        }
    const auto [shortestLoad, longestLoad] = std::minmax_element(loads.begin(), loads.end());
    const auto [shortestRest, longestRest] = std::minmax_element(rests.begin(), rests.end());
    EXPECT_GE(*shortestLoad, TBurstPattern::ShortestLoad);
    EXPECT_LE(*longestLoad, TBurstPattern::LongestLoad);
    EXPECT_GE(*shortestRest, TBurstPattern::ShortestRest);
    EXPECT_LE(*longestRest, TBurstPattern::LongestRest);

    // Bounds alone would also hold for a generator stuck in the middle; these limits demand draws
    // near both ends.
    EXPECT_LT(*shortestLoad, microseconds(5'500));
    EXPECT_GT(*longestLoad, microseconds(1'800'000));
    EXPECT_LT(*shortestRest, microseconds(1'100));
    EXPECT_GT(*longestRest, microseconds(900'000));
}

// Log-uniform: the span below which a share q lies is Shortest * (Longest / Shortest)^q, so the
// median is the geometric middle, far below the arithmetic one.
TEST(BurstPattern, ShortSpansComeOftenAsLogUniformDrawsHaveThem) {
    const std::vector<TBurst> bursts = Drawn(7, 20000);
    std::vector<microseconds> loads, rests;
    for (const TBurst& burst : bursts) {
        loads.push_back(burst.Load);
        rests.push_back(burst.Rest);
    }
    const auto expected = [](microseconds Shortest, microseconds Longest, double Share) {
        return double(Shortest.count()) *
               std::pow(double(Longest.count()) / double(Shortest.count()), Share);
    };
    for (double share : {0.1, 0.25, 0.5, 0.75, 0.9}) {
        const double load =
            expected(TBurstPattern::ShortestLoad, TBurstPattern::LongestLoad, share);
        const double rest =
            expected(TBurstPattern::ShortestRest, TBurstPattern::LongestRest, share);
        // Dividing by the expected value makes the tolerance relative: 10 percent at short and
        // long spans alike.
        EXPECT_NEAR(Quantile(loads, share) / load, 1.0, 0.1) << "load, share " << share;
        EXPECT_NEAR(Quantile(rests, share) / rest, 1.0, 0.1) << "rest, share " << share;
    }
    // A uniform draw would put the median at half the longest span or above, and fail here.
    EXPECT_LT(Quantile(loads, 0.5), 0.15 * double(TBurstPattern::LongestLoad.count()));
    EXPECT_LT(Quantile(rests, 0.5), 0.1 * double(TBurstPattern::LongestRest.count()));

    // A burst's rest is drawn apart from its load: both long together about a quarter of the time.
    const double loadMedian = Quantile(loads, 0.5);
    const double restMedian = Quantile(rests, 0.5);
    int bothLong = 0;
    for (const TBurst& burst : bursts)
        bothLong +=
            double(burst.Load.count()) > loadMedian && double(burst.Rest.count()) > restMedian;
    // Of 20000 bursts about 5000 should count; spans that rose and fell together would give about
    // half.
    EXPECT_NEAR(double(bothLong) / double(bursts.size()), 0.25, 0.03);
}

} // namespace
