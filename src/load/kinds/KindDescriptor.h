// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/os/CpuFeatures.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

struct TKindKernel;

using TBlockResult = std::optional<std::uint64_t>;

// Where a block's own check found it wrong, as its kind tells: the place of the word (an offset,
// a message's number) and the bits that differ from what it should hold.
struct TBlockFault {
    std::uint64_t Offset = 0;
    std::uint64_t Bits = 0;
};

// Called by a block that is about to answer none, on the thread that computes it, so that the
// finding can say where. The worker clears it before each block and takes it after.
void ReportBlockFault(TBlockFault Fault);
std::optional<TBlockFault> TakeBlockFault();

// A kind's number, fixed for good: a run's block seeds of the kind come from the run seed and it.
// Each kind's class gives its own; the list of every kind checks that they count 0, 1, ...
enum class TLoadKindId : std::uint8_t {};

struct TKindSupport {
    bool Supported = false;
    std::string Reason; // why not, as one sentence for the user; empty when supported
};

inline TKindSupport Lacks(const char* Reason) {
    return {false, Reason};
}

inline TKindSupport RunsEverywhere(const TCpuFeatures&) {
    return {true, {}};
}

// What a worker loads its core with. Each kind has a class (TIntKind, TFftKind ...) that every
// build reads, whatever its processor family, so that the command line knows another family's
// kinds: the kind's number and key, and its support function, which reads only the processor's
// features. The class's Descriptor, which holds the kind's code, only its own family defines.
struct TLoadKind {
    TLoadKindId Id{};
    const char* Key = nullptr; // as settings and the command line name it
    const char* Caption = nullptr;
    // What the log calls the work it computed, as in "wrong result (Integer)".
    const char* Name = nullptr;
    // What this processor and system must offer to run the kind.
    TKindSupport (*Support)(const TCpuFeatures& Features) = nullptr;
    // Computes the block of `Seed` and answers its result: a word that every healthy core of
    // this machine gives bit for bit for that seed. None when the block's own check failed (a
    // round trip that did not give its input back). Null for the spin kind, whose loop is the
    // worker's own.
    TBlockResult (*Compute)(std::uint64_t Seed) = nullptr;
    // The results of seeds 0, 1, ... as the source pins them: a self-test that catches a defect
    // every core of a processor family shares. Empty where no result is the same on every
    // machine.
    std::span<const std::uint64_t> Pinned{};
    // The same block in portable scalar code, for a machine with one processor; null where the
    // kind has none.
    TBlockResult (*Reference)(std::uint64_t Seed) = nullptr;
    // What the library behind the kind chose for this machine, for the menu's hint; null where
    // the kind does its work itself.
    std::string (*Detail)() = nullptr;
    // What the kind makes once a process before its blocks, such as the plan a library searched
    // for: made when the kind is about to run, never for the menu, and before its goldens' clock
    // starts; a block that comes first makes it itself. Null where a block needs nothing made.
    void (*Prepare)() = nullptr;
    // Gives back what Prepare made, once no worker runs the kind any more; null where it keeps
    // nothing large.
    void (*Release)() = nullptr;
    // What a wrong result of the block of `Seed` says after the kind's name, as in "wrong result
    // (Instruction sweep: x87 transcendental)": the part of the work the seed ran, or where its
    // own check found it wrong. Null where the name says all.
    std::string (*Describe)(std::uint64_t Seed, const std::optional<TBlockFault>& Fault) = nullptr;
    // The chains or matrices of a kind of the project's own code; null for the others.
    const TKindKernel* Kernel = nullptr;

    bool Rotates() const;
    bool Checked() const { return Compute != nullptr || Rotates(); }
};

// The kinds of every family: the spin loop, which checks nothing, first in the menu, and the
// rotation through the checked kinds, last.
struct TSpinKind {
    static constexpr TLoadKindId Id{0};
    static constexpr const char* Key = "spin";
    static const TLoadKind Descriptor;
};

struct TRotationKind {
    static constexpr TLoadKindId Id{10};
    static constexpr const char* Key = "all";
    static const TLoadKind Descriptor;
};

// The rotation computes nothing itself: its kinds do, one after another.
inline bool TLoadKind::Rotates() const {
    return Id == TRotationKind::Id;
}
