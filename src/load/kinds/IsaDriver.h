// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/IsaSweep.h"
#include "load/kinds/KindKernel.h"
#include "load/kinds/SplitMix.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>

// How a class of the instruction sweep steps: its instructions take a lane's first operand and
// a word of the seed's table, and their results go into the lane's digest. The first operands
// move on by an odd increment of their own each step and depend on no result, so a wrong result
// changes the digest alone and nothing later can take it back. Its own in each file that includes
// it: the files of the extensions compile it for theirs, so that it inlines their instructions,
// and no other file may take that copy.
namespace IsaSweep {
namespace {

// Words a step reads of the table and of the first operands, enough for two ZMM registers; the
// scalar classes step the first Lanes of them.
constexpr int StepWords = 16;
constexpr int TableWords = 256;
constexpr int Lanes = 4;

struct TOperands {
    alignas(64) std::uint64_t Table[TableWords];
    alignas(64) std::uint64_t Start[StepWords];
    alignas(64) std::uint64_t Increment[StepWords];
};

inline void Draw(std::uint64_t Seed, TOperands& Operands) {
    TSplitMix random(Seed);
    for (std::uint64_t& word : Operands.Table)
        word = random.Next();
    for (int lane = 0; lane < StepWords; ++lane) {
        Operands.Start[lane] = random.Next();
        Operands.Increment[lane] = random.Next() | 1;
    }
}

// The table's words for a step's second operands.
inline const std::uint64_t* Second(const TOperands& Operands, std::uint32_t Step) {
    return Operands.Table + (Step % (TableWords / StepWords)) * StepWords;
}

__extension__ typedef unsigned __int128 TUnsigned128;
__extension__ typedef __int128 TSigned128;

// A double of drawn sign and mantissa and an exponent within 2^-32 .. 2^31: no quotient,
// product or conversion the classes take of two of them overflows or leaves the normal range.
inline double Real(std::uint64_t Bits) {
    return std::bit_cast<double>((Bits & 0x800FFFFFFFFFFFFF) |
                                 ((1023 - 32 + ((Bits >> 52) & 63)) << 52));
}
inline double Positive(std::uint64_t Bits) {
    return Real(Bits & ~(std::uint64_t(1) << 63));
}
// A float likewise, its exponent within 2^-16 .. 2^15.
inline float Single(std::uint32_t Bits) {
    return std::bit_cast<float>((Bits & 0x807FFFFF) | ((127 - 16 + ((Bits >> 23) & 31)) << 23));
}
inline std::uint64_t Bits(double Value) {
    return std::bit_cast<std::uint64_t>(Value);
}
inline std::uint64_t Bits(float Low, float High) {
    return std::bit_cast<std::uint32_t>(Low) |
           (std::uint64_t(std::bit_cast<std::uint32_t>(High)) << 32);
}

// The fold of a result into its lane's digest: xor and rotate each step, multiply by an odd
// number after each run of MixSteps. All are bijections of the digest, so that no later result
// takes a wrong one back; within a run the rotation gives each step's bits places of their own,
// so that the same bit wrong twice stays wrong, and the multiply spreads every bit before the
// next run. The multiply alone each step would cost as much as a cheap class's instructions.
constexpr std::uint32_t MixSteps = 16;
constexpr std::uint64_t Fold(std::uint64_t Digest, std::uint64_t Result) {
    return std::rotl(Digest ^ Result, 29);
}
constexpr std::uint64_t Mix(std::uint64_t Digest) {
    return Digest * 0xBF58476D1CE4E5B9;
}

struct TLanes {
    std::uint64_t X[Lanes];
    std::uint64_t Digest[Lanes];
};

inline TLanes Start(const TOperands& Operands) {
    TLanes lanes{};
    for (int lane = 0; lane < Lanes; ++lane)
        lanes.X[lane] = Operands.Start[lane];
    return lanes;
}

// How a class's loop steps its lanes: Group of them at a time, and whether an empty asm holds
// each digest in a register after each step. The lanes share no result, so that any grouping
// gives the same digests; a class takes what its loop runs fastest with, bare or checked. With
// more lanes than the registers hold beside the class's own words, or where the compiler judges
// so, the digests go to memory and each fold becomes a load, a store and a chain through them.
struct TLoop {
    int Group = Lanes;
    bool DigestsInRegisters = false;
};

// Steps [From, To) of a class whose instructions give one word from two, `Op(A, B)`, in runs
// between the multiplies.
template <bool Checked, TLoop Loop, class TOp>
inline void Run(const TOperands& Operands, TLanes& State, std::uint32_t From, std::uint32_t To,
                TOp Op) {
    constexpr int Group = Loop.Group;
    static_assert(Lanes % Group == 0);
    for (int first = 0; first < Lanes; first += Group) {
        std::uint64_t x[Group], digest[Group];
        for (int k = 0; k < Group; ++k) {
            x[k] = State.X[first + k];
            digest[k] = State.Digest[first + k];
        }
        for (std::uint32_t step = From; step < To;) {
            const std::uint32_t end = std::min(To, (step / MixSteps + 1) * MixSteps);
            for (; step < end; ++step) {
                const std::uint64_t* b = Second(Operands, step) + first;
#pragma GCC unroll 4
                for (int k = 0; k < Group; ++k) {
                    const std::uint64_t result = Op(x[k], b[k]);
                    digest[k] = Checked ? Fold(digest[k], result) : digest[k] ^ result;
                    x[k] += Operands.Increment[first + k];
                    if constexpr (Loop.DigestsInRegisters)
                        asm("" : "+r"(digest[k]));
                }
            }
            if (Checked && end % MixSteps == 0) {
#pragma GCC unroll 4
                for (std::uint64_t& word : digest)
                    word = Mix(word);
            }
        }
        for (int k = 0; k < Group; ++k) {
            State.X[first + k] = x[k];
            State.Digest[first + k] = digest[k];
        }
    }
}

// As Run, the flip between two runs of it rather than a test in every step.
template <bool Checked, TLoop Loop = TLoop{}, class TOp>
inline void Advance(const TOperands& Operands, TLanes& State, std::uint32_t From, std::uint32_t To,
                    std::uint32_t FlipAt, TOp Op) {
    if (Checked && FlipAt >= From && FlipAt < To) {
        Run<Checked, Loop>(Operands, State, From, FlipAt + 1, Op);
        State.Digest[0] ^= 1;
        From = FlipAt + 1;
    }
    Run<Checked, Loop>(Operands, State, From, To, Op);
}

template <bool Checked, TLoop Loop = TLoop{}, class TOp>
std::uint64_t SweepWords(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt, TOp Op) {
    TOperands operands;
    Draw(Seed, operands);
    TLanes lanes = Start(operands);
    Advance<Checked, Loop>(operands, lanes, 0, Steps, FlipAt, Op);
    return FoldState(lanes.Digest);
}

} // namespace
} // namespace IsaSweep
