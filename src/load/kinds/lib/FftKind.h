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
    static const TLoadKind Descriptor;
};

// A block of the kind, one object per thread, its steps open so that the tests can corrupt what one
// step hands the next. Transforms the block's signal forward and back, trip after trip; a round's
// trips end in a check that they gave its signal back, and their result is the next round's signal,
// grown by the gain.
class TFftBlock {
public:
    // 8192 complex points: the three buffers, 384 KiB, stay in a core's L2 cache.
    static constexpr int Points = 8192;
    static constexpr int Trips = 4;
    static constexpr int Rounds = 16;
    static constexpr double Gain = double(Points) * Points * Points * Points;
    // The signal, within [-1, 1] at first, grows by 2^13 a trip: far from overflowing.
    static_assert(Points == 1 << 13 && 13 * (Trips * Rounds + 2) < 1000);

    TFftBlock();
    ~TFftBlock();
    TFftBlock(const TFftBlock&) = delete;
    TFftBlock& operator=(const TFftBlock&) = delete;

    bool Ready() const { return Forward != nullptr && Backward != nullptr; }
    TBlockResult Run(std::uint64_t Seed);

    void Fill(std::uint64_t Seed);
    // The round's first forward transform, into the spectrum.
    void Transform();
    // The rest of the round's trips; whether they gave the signal back, Gain times over. Their
    // result becomes the signal either way.
    bool TransformBack();
    std::uint64_t Digest();
    // Real and imaginary parts, interleaved.
    std::span<double> Spectrum() { return {Frequencies, 2 * std::size_t(Points)}; }
    std::string Codelets() const;

private:
    double* Signal;
    double* Frequencies;
    double* Back;
    fftw_plan_s* Forward = nullptr;
    fftw_plan_s* Backward = nullptr;
    double Limit = 0; // what a round may miss by, growing with the signal
    std::vector<std::uint64_t> Words;
};
