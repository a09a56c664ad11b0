// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/KindDescriptor.h"

#include <cstdint>
#include <span>

// The matrix kind: a register-blocked double-precision matrix product over matrices that stay in
// the core's L2. Each step sets C <- Passes * (A * B) - C: every element starts from its own
// negated value and takes the products over k in order, Passes times over, each with one fused
// multiply-add, so its rounding is the same whatever the vector width, and the scalar reference
// gives it bit for bit. Negating C keeps it bounded step after step while a wrong bit is carried
// on. The same block on every family, so the same results; each family steps it with its widest
// unit.
struct TMatrixKind {
    static constexpr TLoadKindId Id{6};
    static constexpr const char* Key = "matrix";
    // Its results must be the fused ones on every unit; without FMA they would be emulated, far
    // too slowly for a block.
    static TKindSupport Support(const TCpuFeatures& Features) {
        if (!Features.Neon && !(Features.Avx2 && Features.Fma && Features.OsSavesYmm) &&
            !(Features.Avx512F && Features.OsSavesZmm))
            return Lacks("This processor has no fused multiply-add unit that the system saves");
        return {true, {}};
    }
    static const TLoadKind Descriptor;
};

namespace MatrixBlock {

constexpr int Rows = 96;
constexpr int Columns = 96;
constexpr int Depth = 96;
// The products over k run Passes times for each load and store of C: with one pass, loading,
// negating and storing C and adding the sums took up to a tenth of the time of a tile's FMAs;
// three keep the FMAs busy 97 % of the time or more, and a tile's operands stay in L1.
constexpr int Passes = 3;
// What the widest kernel keeps in registers: 8 rows of 24 columns, three ZMM registers a row.
constexpr int TileRows = 8;
constexpr int TileColumns = 24;
constexpr int RowTiles = Rows / TileRows;
constexpr int ColumnPanels = Columns / TileColumns;
// Every element adds its bit pattern, as a step loads it, to the word of its place in the tile;
// a block's end adds the last step's C. So what C holds between steps is counted as it is read,
// and a wrong bit there cannot be rounded away unseen by the step after it.
constexpr int Words = TileRows * TileColumns;
constexpr double FlopPerStep = 2.0 * Passes * Rows * Columns * Depth;

// Packed as the kernels read them, so that a tile's operands lie in consecutive lines.
struct TMatrices {
    alignas(64) double A[RowTiles][Depth][TileRows];
    alignas(64) double B[ColumnPanels][Depth][TileColumns];
    alignas(64) double C[RowTiles][ColumnPanels][TileRows][TileColumns];
    alignas(64) std::uint64_t Sums[Words];
};

using TStep = void (*)(TMatrices& Matrices);

// Draws A, B and C from `Seed` and clears the sums, as a block starts.
void Fill(TMatrices& Matrices, std::uint64_t Seed);

// Takes `Steps` steps as a block does; then Finish takes in the last step's C and writes the
// Words sums to `State`.
void Advance(TStep Step, TMatrices& Matrices, std::uint32_t Steps);
void Finish(TMatrices& Matrices, std::uint64_t* State);

// Fills the thread's matrices from `Seed`, takes `Steps` steps and writes the Words sums to
// `State`. The matrices are allocated once per thread, by its first block.
void Run(TStep Step, std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State);

// One step in portable scalar code: the reference, and the kernel of a processor without a
// wider fused multiply-add.
void ReferenceStep(TMatrices& Matrices);
void Reference(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State);

// A unit's step of the block, and the ceiling of its own FMA chains (plain multiply and add for a
// unit that has none). For the benchmark, each answering the FLOP it did: Feed runs the tile's
// loop over k alone, its loads and FMAs over the first operands `Steps` times with no C to load
// or store; TileInL1 steps the first tile `Steps` times, C and sums too, over operands that then
// stay in L1. Null for the scalar step.
struct TVariant {
    const char* Name;
    TStep Step;
    double (*Ceiling)(std::uint32_t Steps);
    double (*Feed)(const TMatrices& Matrices, std::uint32_t Steps);
    double (*TileInL1)(TMatrices& Matrices, std::uint32_t Steps);
};
// Every vector unit of this machine that steps the block, widest first, chosen once by its
// family's file; the kind steps with the first, or with the scalar step where there is none.
std::span<const TVariant> MachineVariants();
const TVariant& MachineVariant();

} // namespace MatrixBlock
