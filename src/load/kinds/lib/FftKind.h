// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/KindDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct fftw_plan_s;

// The FFT kind: FFTW's transforms, called as the library ships.
struct TFftKind {
    static constexpr TLoadKindId Id{7};
    static constexpr const char* Key = "fft";
    static TKindSupport Support(const TCpuFeatures& Features);
    // Makes the process's plan, unless it is made: the first block would wait for it.
    static void Prepare();
    static const TLoadKind Descriptor;
};

// A block of the kind, one object per thread, its steps open so that the tests can corrupt what one
// step hands the next. Transforms the block's signal forward, trip after trip: a trip of two
// transforms gives a signal back reversed, Points times over, so a round's trips, an even number,
// give it back as it was, Gain times over. A round ends in a check that they did, and their result
// is the next round's signal. Every block of the process runs one plan, the fastest that FFTW found
// on the core that made it.
class TFftBlock {
public:
    // 8192 complex points: the three buffers, 384 KiB, stay in a core's L2 cache.
    static constexpr int Points = 8192;
    // A check costs nearly as much as a transform, so a round has many trips.
    static constexpr int Trips = 32;
    static constexpr int Rounds = 2;
    static constexpr double Gain = [] {
        double gain = 1;
        for (int trip = 0; trip < Trips; ++trip)
            gain *= Points;
        return gain;
    }();
    // The signal, within [-1, 1] at first, grows by 2^13 a trip: far from overflowing.
    static_assert(Points == 1 << 13 && 13 * (Trips * Rounds + 2) < 1000 && Trips % 2 == 0);

    // The first block of the process makes the plan, unless the kind was prepared.
    TFftBlock();
    ~TFftBlock();
    TFftBlock(const TFftBlock&) = delete;
    TFftBlock& operator=(const TFftBlock&) = delete;

    bool Ready() const { return Plan != nullptr; }
    TBlockResult Run(std::uint64_t Seed);
    // The block, with `Between(Buffer, Bytes)` wherever a step is about to read what the last one
    // left, so that the benchmark can corrupt it there; Run is this with nothing between.
    template <class TBetween> TBlockResult RunWith(std::uint64_t Seed, TBetween&& Between);

    void Fill(std::uint64_t Seed);
    // One library call each: a round's first transform, from the signal into the spectrum; the
    // one that ends a trip, bringing the spectrum back; the next trip's first, from what came back.
    void Transform();
    void Return();
    void Again();
    // Whether what came back is the signal, Gain times over, and the signal kept for the
    // comparison the one the round began with. What came back becomes the signal either way.
    bool Check();
    // The round after its first transform: the rest of its trips, and the check.
    bool TransformBack();
    std::uint64_t Digest();
    // Real and imaginary parts, interleaved.
    std::span<double> Input() { return {Signal, 2 * std::size_t(Points)}; }
    std::span<double> Spectrum() { return {Frequencies, 2 * std::size_t(Points)}; }
    std::span<double> Returned() { return {Back, 2 * std::size_t(Points)}; }
    std::string Codelets() const;

    // Whether this process has made its plan.
    static bool Planned();

private:
    double* Signal;
    double* Frequencies;
    double* Back;
    fftw_plan_s* Plan;
    double Limit = 0; // what a round may miss by, growing with the signal
    // Of the signal's words, so that a wrong bit in the signal kept for the comparison tells
    // although the comparison allows for rounding.
    std::uint64_t SignalSum = 0;
    std::vector<std::uint64_t> Words;
};

template <class TBetween> TBlockResult TFftBlock::RunWith(std::uint64_t Seed, TBetween&& Between) {
    const auto bytes = [](std::span<double> Values) {
        return std::as_writable_bytes(Values);
    };
    if (!Ready())
        return std::nullopt;
    Fill(Seed);
    for (int round = 0; round < Rounds; ++round) {
        Between("signal", bytes(Input()));
        Transform();
        Between("spectrum", bytes(Spectrum()));
        Return();
        for (int trip = 1; trip < Trips; ++trip) {
            Between("returned", bytes(Returned()));
            Again();
            Between("spectrum", bytes(Spectrum()));
            Return();
        }
        Between("returned", bytes(Returned()));
        Between("signal, kept", bytes(Input()));
        if (!Check())
            return std::nullopt;
    }
    return Digest();
}
