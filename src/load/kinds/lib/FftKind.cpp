// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/lib/FftKind.h"

#include "load/kinds/KindKernel.h"
#include "load/kinds/SplitMix.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fftw3.h>
#include <mutex>
#include <utility>

namespace {

// The planner keeps tables of its own: plans are made and destroyed one at a time, while
// executing a plan on other buffers is safe from any thread.
std::mutex PlannerLock;

// A round's error stays near 1e-15 of the signal's size; a wrong bit above the lowest dozen
// of a spectrum's mantissa shows far above this. Below, the digest tells.
constexpr double Tolerance = 1e-11;

// Whether every value came back as the signal times the round's gain, within `Limit`; a NaN does
// not. Distinct buffers and a flag kept as a double let g++ vectorise the loop at -O2.
bool CameBack(const double* __restrict Back, const double* __restrict Signal, double Limit) {
    constexpr double Gain = TFftBlock::Gain;
    double missed = 0;
    for (int k = 0; k < 2 * TFftBlock::Points; ++k)
        missed = std::fabs(Back[k] - Gain * Signal[k]) <= Limit ? missed : 1;
    return missed == 0;
}

fftw_complex* Complex(double* Values) {
    return reinterpret_cast<fftw_complex*>(Values);
}

} // namespace

TFftBlock::TFftBlock()
    : Signal(fftw_alloc_real(2 * std::size_t(Points))),
      Frequencies(fftw_alloc_real(2 * std::size_t(Points))),
      Back(fftw_alloc_real(2 * std::size_t(Points))), Words(2 * std::size_t(Points)) {
    // Estimated plans time nothing, so every thread gets the same codelets.
    const std::lock_guard lock(PlannerLock);
    Forward = fftw_plan_dft_1d(Points, Complex(Signal), Complex(Frequencies), FFTW_FORWARD,
                               FFTW_ESTIMATE);
    Backward =
        fftw_plan_dft_1d(Points, Complex(Frequencies), Complex(Back), FFTW_BACKWARD, FFTW_ESTIMATE);
}

TFftBlock::~TFftBlock() {
    {
        const std::lock_guard lock(PlannerLock);
        if (Forward != nullptr)
            fftw_destroy_plan(Forward);
        if (Backward != nullptr)
            fftw_destroy_plan(Backward);
    }
    fftw_free(Signal);
    fftw_free(Frequencies);
    fftw_free(Back);
}

TBlockResult TFftBlock::Run(std::uint64_t Seed) {
    Fill(Seed);
    for (int round = 0; round < Rounds; ++round) {
        Transform();
        if (!TransformBack())
            return std::nullopt;
    }
    return Digest();
}

void TFftBlock::Fill(std::uint64_t Seed) {
    Limit = Tolerance * Gain;
    TSplitMix random(Seed);
    for (int k = 0; k < 2 * Points; ++k)
        Signal[k] = double(random.Next() >> 11) * 0x1p-52 - 1;
}

void TFftBlock::Transform() {
    fftw_execute_dft(Forward, Complex(Signal), Complex(Frequencies));
}

bool TFftBlock::TransformBack() {
    fftw_execute_dft(Backward, Complex(Frequencies), Complex(Back));
    // A round trip gives its input back, so a wrong value lasts until the check: it need not
    // follow every trip.
    for (int trip = 1; trip < Trips; ++trip) {
        fftw_execute_dft(Forward, Complex(Back), Complex(Frequencies));
        fftw_execute_dft(Backward, Complex(Frequencies), Complex(Back));
    }
    const bool same = CameBack(Back, Signal, Limit);
    // Unscaled: the gain is a power of two, so the next round rounds just as it would have
    // scaled, and no pass over the signal scales it.
    std::swap(Signal, Back);
    Limit *= Gain;
    return same;
}

std::uint64_t TFftBlock::Digest() {
    std::memcpy(Words.data(), Signal, Words.size() * sizeof(double));
    return FoldState(Words);
}

std::string TFftBlock::Codelets() const {
    char* printed = fftw_sprint_plan(Forward);
    std::string plan(printed);
    std::free(printed);
    return plan;
}

namespace {

TBlockResult Compute(std::uint64_t Seed) {
    thread_local TFftBlock block;
    return block.Run(Seed);
}

std::string Detail() {
    static const std::string detail = [] {
        const std::string plan = TFftBlock().Codelets();
        constexpr std::pair<const char*, const char*> Sets[] = {
            {"avx512", "AVX-512"}, {"avx2", "AVX2"}, {"avx", "AVX"},
            {"sse2", "SSE2"},      {"neon", "NEON"},
        };
        for (const auto& [codelet, name] : Sets)
            if (plan.find(std::string("_") + codelet) != std::string::npos)
                return std::string("FFTW with ") + name + " codelets";
        return std::string("FFTW with scalar codelets");
    }();
    return detail;
}

} // namespace

TKindSupport TFftKind::Support(const TCpuFeatures&) {
    static const bool ready = TFftBlock().Ready();
    return ready ? TKindSupport{true, {}} : Lacks("FFTW made no plan for the transform");
}

constinit const TLoadKind TFftKind::Descriptor = {.Id = Id,
                                                  .Key = Key,
                                                  .Caption = "FFT, checked",
                                                  .Name = "FFT",
                                                  .Support = Support,
                                                  .Compute = Compute,
                                                  .Detail = Detail};
