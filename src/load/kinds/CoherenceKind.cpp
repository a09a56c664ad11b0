// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/CoherenceKind.h"

#include "load/kinds/CoherencePartner.h"
#include "platform/os/Processors.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sched.h>

namespace {

using CoherenceRing::TWay;

// A fault's offset: the message's number, the word in it, whether it is a total, and the CPU
// that sent it and the one that got it, sixteen bits each.
constexpr int WordShift = 24;
// The word's number has the four bits from 24 to 27, so it must stay below 16 or it would spill
// into the total flag at bit 28.
constexpr int TotalShift = 28;
constexpr int FromShift = 32;
constexpr int ToShift = 48;
constexpr std::uint64_t CpuMask = 0xFFFF;

// Passes no flip, so a block run through the descriptor has no message made wrong on purpose.
TBlockResult Compute(std::uint64_t Seed) {
    return CoherenceKind::Run(Seed);
}

TBlockResult Reference(std::uint64_t Seed) {
    return CoherenceRing::Reference(Seed);
}

// The index is not checked here; Describe caps it before the call.
const char* WordName(int Word) {
    static const char* const names[] = {"its number",     "payload word 1", "payload word 2",
                                        "payload word 3", "payload word 4", "payload word 5",
                                        "payload word 6", "its check word"};
    return names[Word];
}

const char* TotalName(int Word) {
    static const char* const names[] = {"lock xadd total", "compare-exchange total",
                                        "16-byte pair's low total", "16-byte pair's high total"};
    return names[Word];
}

} // namespace

// The processor count is asked first, so a system with one processor gets that reason even where
// the pair atomics are absent too.
TKindSupport TCoherenceKind::Support(const TCpuFeatures&) {
    if (Processors::Count() < 2)
        return Lacks("The kind passes lines between two processors, and this system runs the "
                     "program on one");
    if (!CoherenceRing::HasPairAtomics())
        return Lacks("This processor has no 16-byte compare-exchange");
    return {true, {}};
}

namespace CoherenceKind {

TBlockResult Run(std::uint64_t Seed, const CoherenceRing::TFlip* Flip) {
    // Each calling thread makes its partner thread on its first block and keeps it for the later
    // ones.
    thread_local const auto partner = std::make_unique<TPartnerThread>();
    const int own = sched_getcpu();
    const std::optional<int> taken = CoherencePartner::Take(own);
    // Where no partner CPU could be taken, the partner is started with the worker's own, and a
    // fault then names the same CPU twice.
    const int other = taken.value_or(own);
    CoherenceRing::TExchange& exchange = partner->Start(other, Seed, Flip);
    // Both sides run at once: this one works between Start and Join, and the partner's findings
    // are there only after Join.
    CoherenceRing::TSide side = CoherenceRing::Run(exchange, Seed, TWay::ToPartner, Flip);
    const CoherenceRing::TSide partnerSide = partner->Join();
    // Released before any of the returns below, so a wrong block gives its partner CPU back as
    // well.
    CoherencePartner::Release(own, taken);
    const std::uint64_t result = CoherenceRing::Finish(exchange, side);
    // If both sides found a wrong word, only the partner's is reported. The partner received that
    // message, so it went from `own` to `other`.
    if (partnerSide.Wrong) {
        const CoherenceRing::TWrongWord& wrong = *partnerSide.Wrong;
        ReportBlockFault(FaultOf({wrong.Message, wrong.Word, false, own, other}, wrong.Bits));
        return std::nullopt;
    }
    if (side.Wrong) {
        const CoherenceRing::TWrongWord& wrong = *side.Wrong;
        // Words from FirstTotalWord up stand for totals and are renumbered from 0 for TotalName. A
        // wrong message here came from `other`; a total names the worker's CPU first.
        const bool total = wrong.Word >= CoherenceRing::FirstTotalWord;
        ReportBlockFault(
            FaultOf({wrong.Message, total ? wrong.Word - CoherenceRing::FirstTotalWord : wrong.Word,
                     total, total ? own : other, total ? other : own},
                    wrong.Bits));
        return std::nullopt;
    }
    return result;
}

// Message 5, word 7, no total, from CPU 2 to CPU 3 packs to 0x0003000207000005. A message number
// keeps its low 24 bits only.
TBlockFault FaultOf(const TFaultPlace& Place, std::uint64_t Bits) {
    return {std::uint64_t(Place.Message & ((1u << WordShift) - 1)) |
                std::uint64_t(Place.Word) << WordShift | std::uint64_t(Place.Total) << TotalShift |
                (std::uint64_t(Place.From) & CpuMask) << FromShift |
                (std::uint64_t(Place.To) & CpuMask) << ToShift,
            Bits};
}

// Undoes FaultOf field by field, except that a CPU of -1 comes back as 65535 from its sixteen
// bits.
TFaultPlace PlaceOf(const TBlockFault& Fault) {
    return {std::uint32_t(Fault.Offset & ((1u << WordShift) - 1)),
            int(Fault.Offset >> WordShift & 0xF), (Fault.Offset >> TotalShift & 1) != 0,
            int(Fault.Offset >> FromShift & CpuMask), int(Fault.Offset >> ToShift & CpuMask)};
}

std::string Describe(std::uint64_t, const std::optional<TBlockFault>& Fault) {
    if (!Fault)
        return {};
    const TFaultPlace place = PlaceOf(*Fault);
    char text[160];
    // The word is masked or capped in both branches, because four bits can hold up to 15, more
    // than either table of names has.
    if (place.Total)
        std::snprintf(text, sizeof text, "the %s of CPU %d and CPU %d: bits 0x%016llx differ",
                      TotalName(place.Word & 3), place.From, place.To,
                      static_cast<unsigned long long>(Fault->Bits));
    else
        std::snprintf(
            text, sizeof text, "message %u from CPU %d to CPU %d: bits 0x%016llx differ in %s",
            place.Message, place.From, place.To, static_cast<unsigned long long>(Fault->Bits),
            WordName(std::min(place.Word, CoherenceRing::PayloadWords + 1)));
    return text;
}

} // namespace CoherenceKind

// Being constinit, the descriptor is ready before any dynamic initialization runs, so other static
// objects may read it at start-up.
constinit const TLoadKind TCoherenceKind::Descriptor = {.Id = Id,
                                                        .Key = Key,
                                                        .Caption = "Cores in step, checked",
                                                        .Name = "Cores in step",
                                                        .Support = Support,
                                                        .Compute = Compute,
                                                        .Pinned = CoherenceKind::Pinned,
                                                        .Reference = Reference,
                                                        .Describe = CoherenceKind::Describe};
