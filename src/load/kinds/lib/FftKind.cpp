// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/lib/FftKind.h"

#include "load/kinds/KindKernel.h"
#include "load/kinds/SplitMix.h"
#include "load/kinds/lib/OpenedLibrary.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fftw3.h>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <string_view>
#include <utility>

namespace {

// FFTW's functions that the kind calls, from the library opened the first time it is asked for.
struct TLibFftw {
    TLibFftw();

    TOpenedLibrary Library;
    bool Opened = false; // the library and everything below were found
    decltype(&::fftw_alloc_real) fftw_alloc_real = nullptr;
    decltype(&::fftw_free) fftw_free = nullptr;
    decltype(&::fftw_set_timelimit) fftw_set_timelimit = nullptr;
    decltype(&::fftw_plan_dft_1d) fftw_plan_dft_1d = nullptr;
    decltype(&::fftw_execute_dft) fftw_execute_dft = nullptr;
    decltype(&::fftw_sprint_plan) fftw_sprint_plan = nullptr;
    const char* fftw_version = nullptr;
};

// The name FFTW 3 has had in every release.
TLibFftw::TLibFftw() : Library("libfftw3.so.3") {
#define HALDRIX_FIND(Symbol) Library.Find(Symbol, #Symbol)
    HALDRIX_FIND(fftw_alloc_real);
    HALDRIX_FIND(fftw_free);
    HALDRIX_FIND(fftw_set_timelimit);
    HALDRIX_FIND(fftw_plan_dft_1d);
    HALDRIX_FIND(fftw_execute_dft);
    HALDRIX_FIND(fftw_sprint_plan);
    HALDRIX_FIND(fftw_version);
#undef HALDRIX_FIND
    Opened = Library.Support().Supported;
}

const TLibFftw& Fftw() {
    static const TLibFftw library;
    return library;
}

// The planner keeps tables of its own: plans are made one at a time, while executing a plan on
// other buffers is safe from any thread.
std::mutex PlannerLock;

// FFTW's patient search takes 2 to 3 s on a core of today; one that runs out of time, as on an
// emulated processor, keeps the best plan of the narrower searches it ran first.
constexpr double PlanningSeconds = 5;

struct TPlan {
    fftw_plan Transform = nullptr;
    bool Patient = false; // the search ended before its time did
};

enum TPlanState : int { NoPlan, Planning, PlanMade };

std::atomic<int> PlanState{NoPlan};
TPlan Made; // written once, before PlanState says PlanMade

// A round's error stays near 1e-14 of the signal's size; a wrong bit in the upper half of a
// spectrum's mantissa shows far above this. Below, the digest tells, but for the lowest few: they
// can round away in the next transform's sums.
constexpr double Tolerance = 1e-11;

struct TCameBack {
    bool Same;
    std::uint64_t Kept;     // the sum of the signal's words
    std::uint64_t Returned; // of what came back: the next round's signal
};

// Whether every value came back as the signal times the round's gain, within `Limit`; a NaN does
// not. Both buffers are summed on the way, as words, for no extra pass. Distinct buffers and a
// flag kept as a double let g++ vectorise the loop at -O2.
TCameBack CameBack(const double* __restrict Back, const double* __restrict Signal, double Limit) {
    constexpr double Gain = TFftBlock::Gain;
    double missed = 0;
    std::uint64_t kept = 0;
    std::uint64_t returned = 0;
    for (int k = 0; k < 2 * TFftBlock::Points; ++k) {
        missed = std::fabs(Back[k] - Gain * Signal[k]) <= Limit ? missed : 1;
        kept += std::bit_cast<std::uint64_t>(Signal[k]);
        returned += std::bit_cast<std::uint64_t>(Back[k]);
    }
    return {missed == 0, kept, returned};
}

fftw_complex* Complex(double* Values) {
    return reinterpret_cast<fftw_complex*>(Values);
}

// The thread stays on its processor while the planner times candidates: one that moved would
// time some of them on another core's cold cache. Answers whether it was pinned for this.
bool PinWhilePlanning(cpu_set_t& Allowed) {
    const int cpu = sched_getcpu();
    if (cpu < 0 || pthread_getaffinity_np(pthread_self(), sizeof Allowed, &Allowed) != 0 ||
        CPU_COUNT(&Allowed) < 2)
        return false;
    cpu_set_t here;
    CPU_ZERO(&here);
    CPU_SET(cpu, &here);
    return pthread_setaffinity_np(pthread_self(), sizeof here, &here) == 0;
}

// Patient, because measuring alone finds plans an eighth slower, and the estimate's run at a third
// of the rate. Forward only: two forward transforms bring a signal back too, so one search does
// where a forward and a backward plan would take two.
void MakePlan() {
    if (!Fftw().Opened)
        return;
    cpu_set_t allowed;
    const bool pinned = PinWhilePlanning(allowed);
    {
        const std::lock_guard lock(PlannerLock);
        // The search overwrites them. FFTW's allocator aligns them as it does the blocks'
        // buffers, as running a plan on other buffers requires.
        constexpr std::size_t Values = 2 * std::size_t(TFftBlock::Points);
        double* in = Fftw().fftw_alloc_real(Values);
        double* out = Fftw().fftw_alloc_real(Values);
        Fftw().fftw_set_timelimit(PlanningSeconds);
        const auto since = std::chrono::steady_clock::now();
        Made.Transform = Fftw().fftw_plan_dft_1d(TFftBlock::Points, Complex(in), Complex(out),
                                                 FFTW_FORWARD, FFTW_PATIENT);
        Made.Patient = std::chrono::steady_clock::now() - since <
                       std::chrono::duration<double>(PlanningSeconds);
        Fftw().fftw_set_timelimit(FFTW_NO_TIMELIMIT);
        Fftw().fftw_free(in);
        Fftw().fftw_free(out);
    }
    if (pinned)
        pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);
}

// Made once a process, on the core of the thread that asks first, and run by every block: one
// plan is one set of codelets, so every thread rounds alike and two cores agree bit for bit.
// Others wait; a worker waits busy, as if it computed, so that its core reads as loaded.
const TPlan& ThePlan(bool Busy) {
    int state = PlanState.load(std::memory_order_acquire);
    if (state == PlanMade)
        return Made;
    if (state == NoPlan && PlanState.compare_exchange_strong(state, Planning)) {
        MakePlan();
        PlanState.store(PlanMade, std::memory_order_release);
        PlanState.notify_all();
        return Made;
    }
    while (PlanState.load(std::memory_order_acquire) != PlanMade)
        if (!Busy)
            PlanState.wait(Planning, std::memory_order_acquire);
    return Made;
}

std::string Printed(fftw_plan Of) {
    const std::lock_guard lock(PlannerLock);
    char* printed = Fftw().fftw_sprint_plan(Of);
    std::string plan(printed);
    std::free(printed);
    return plan;
}

} // namespace

// The plan lives as long as the process: a thread may still run a block while it ends.
TFftBlock::TFftBlock()
    : Signal(nullptr), Frequencies(nullptr), Back(nullptr), Plan(nullptr),
      Words(2 * std::size_t(Points)) {
    if (!Fftw().Opened)
        return;
    Signal = Fftw().fftw_alloc_real(Words.size());
    Frequencies = Fftw().fftw_alloc_real(Words.size());
    Back = Fftw().fftw_alloc_real(Words.size());
    Plan = ThePlan(true).Transform;
}

TFftBlock::~TFftBlock() {
    if (!Fftw().Opened)
        return;
    Fftw().fftw_free(Signal);
    Fftw().fftw_free(Frequencies);
    Fftw().fftw_free(Back);
}

bool TFftBlock::Planned() {
    return PlanState.load(std::memory_order_acquire) == PlanMade;
}

TBlockResult TFftBlock::Run(std::uint64_t Seed) {
    return RunWith(Seed, [](const char*, std::span<std::byte>) {});
}

void TFftBlock::Fill(std::uint64_t Seed) {
    Limit = Tolerance * Gain;
    SignalSum = 0;
    // A point's two parts from one draw: the draws would take a share of the block.
    TSplitMix random(Seed);
    for (int k = 0; k < 2 * Points; k += 2) {
        const std::uint64_t bits = random.Next();
        Signal[k] = double(bits >> 32) * 0x1p-31 - 1;
        Signal[k + 1] = double(bits & 0xFFFFFFFF) * 0x1p-31 - 1;
        SignalSum +=
            std::bit_cast<std::uint64_t>(Signal[k]) + std::bit_cast<std::uint64_t>(Signal[k + 1]);
    }
}

void TFftBlock::Transform() {
    Fftw().fftw_execute_dft(Plan, Complex(Signal), Complex(Frequencies));
}

void TFftBlock::Return() {
    Fftw().fftw_execute_dft(Plan, Complex(Frequencies), Complex(Back));
}

void TFftBlock::Again() {
    Fftw().fftw_execute_dft(Plan, Complex(Back), Complex(Frequencies));
}

// A round's trips give its signal back, so a wrong value lasts until the check: it need not follow
// every trip. Unscaled: the gain is a power of two, so the next round rounds just as it would have
// scaled, and no pass over the signal scales it.
bool TFftBlock::Check() {
    const TCameBack back = CameBack(Back, Signal, Limit);
    std::swap(Signal, Back);
    Limit *= Gain;
    const bool kept = back.Kept == SignalSum;
    SignalSum = back.Returned;
    return back.Same && kept;
}

bool TFftBlock::TransformBack() {
    Return();
    for (int trip = 1; trip < Trips; ++trip) {
        Again();
        Return();
    }
    return Check();
}

// Four folds side by side, of every fourth word, then folded in turn: one fold of every word
// would wait on each multiply, and take a share of the block.
std::uint64_t TFftBlock::Digest() {
    std::memcpy(Words.data(), Signal, Words.size() * sizeof(double));
    std::array<std::uint64_t, 4> folds;
    folds.fill(0x243F6A8885A308D3);
    for (std::size_t k = 0; k < Words.size(); k += folds.size())
        for (std::size_t lane = 0; lane < folds.size(); ++lane) {
            std::uint64_t& fold = folds[lane];
            fold = (fold ^ Words[k + lane]) * 0x9E3779B97F4A7C15;
            fold ^= fold >> 29;
        }
    return FoldState(folds);
}

std::string TFftBlock::Codelets() const {
    return Printed(Plan);
}

namespace {

TBlockResult Compute(std::uint64_t Seed) {
    thread_local TFftBlock block;
    return block.Run(Seed);
}

constexpr std::pair<const char*, const char*> Sets[] = {
    {"avx512", "AVX-512"}, {"avx2", "AVX2"}, {"avx", "AVX"}, {"sse2", "SSE2"}, {"neon", "NEON"},
};

// As the library names itself, "fftw-3.3.10-sse2-avx": its version and the sets it was built for.
std::string Built() {
    std::string text = "FFTW";
    std::string_view rest = Fftw().fftw_version;
    for (int word = 0; !rest.empty(); ++word) {
        const std::size_t dash = std::min(rest.find('-'), rest.size());
        std::string_view name = rest.substr(0, dash);
        rest.remove_prefix(std::min(dash + 1, rest.size()));
        if (word == 0)
            continue;
        for (const auto& [codelet, set] : Sets)
            if (name == codelet)
                name = set;
        text += std::string(word == 1 ? " " : word == 2 ? " for " : ", ") + std::string(name);
    }
    return text;
}

// Until the kind runs no plan exists, and the menu names what the library was built for.
std::string Detail() {
    if (!Fftw().Opened)
        return Fftw().Library.Support().Reason;
    if (!TFftBlock::Planned())
        return Built() + "; its plan is searched for when the kind starts";
    static const std::string detail = [] {
        const std::string plan = Printed(Made.Transform);
        std::string codelets = "scalar";
        for (const auto& [codelet, name] : Sets)
            if (codelets == "scalar" && plan.find(std::string("_") + codelet) != std::string::npos)
                codelets = name;
        return "FFTW with " + codelets + " codelets, in the plan " +
               (Made.Patient ? "its patient search found"
                             : "it measured: its patient search ran out of time");
    }();
    return detail;
}

} // namespace

void TFftKind::Prepare() {
    ThePlan(false);
}

// The menu asks as it opens, which opens the library but makes nothing of FFTW's: FFTW plans a
// transform of any size, so only a planner that made none says no.
TKindSupport TFftKind::Support(const TCpuFeatures&) {
    if (TKindSupport opened = Fftw().Library.Support(); !opened.Supported)
        return opened;
    if (TFftBlock::Planned() && Made.Transform == nullptr)
        return Lacks("FFTW made no plan for the transform");
    return {true, {}};
}

constinit const TLoadKind TFftKind::Descriptor = {.Id = Id,
                                                  .Key = Key,
                                                  .Caption = "FFT, checked",
                                                  .Name = "FFT",
                                                  .Support = Support,
                                                  .Compute = Compute,
                                                  .Detail = Detail,
                                                  .Prepare = Prepare};
