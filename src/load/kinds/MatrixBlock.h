// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/KindDescriptor.h"

#include <cstdint>

// The matrix kind: a register-blocked double-precision matrix product over matrices that stay in
// the core's L2. Each step sets C <- A * B - C: every element starts from its own negated value
// and takes the products over k in order, each with one fused multiply-add, so its rounding is
// the same whatever the vector width, and the scalar reference gives it bit for bit. Negating C
// keeps it bounded step after step while a wrong bit is carried on. The same block on every
// family, so the same results; each family steps it with its widest unit.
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
// What the widest kernel keeps in registers: 8 rows of 24 columns, three ZMM registers a row.
constexpr int TileRows = 8;
constexpr int TileColumns = 24;
constexpr int RowTiles = Rows / TileRows;
constexpr int ColumnPanels = Columns / TileColumns;
// Every element adds its bit pattern, step after step, to the word of its place in the tile.
constexpr int Words = TileRows * TileColumns;
constexpr double FlopPerStep = 2.0 * Rows * Columns * Depth;

// Packed as the kernels read them, so that a tile's operands lie in consecutive lines.
struct TMatrices {
    alignas(64) double A[RowTiles][Depth][TileRows];
    alignas(64) double B[ColumnPanels][Depth][TileColumns];
    alignas(64) double C[RowTiles][ColumnPanels][TileRows][TileColumns];
    alignas(64) std::uint64_t Sums[Words];
};

using TStep = void (*)(TMatrices& Matrices);

// Fills the thread's matrices from `Seed`, takes `Steps` steps and writes the Words sums to
// `State`. The matrices are allocated once per thread, by its first block.
void Run(TStep Step, std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State);

// One step in portable scalar code: the reference, and the kernel of a processor without a
// wider fused multiply-add.
void ReferenceStep(TMatrices& Matrices);
void Reference(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State);

// The widest unit this machine runs, chosen once by its family's file: its matrix step, and the
// ceiling of its own FMA chains (plain multiply and add for a unit that has none).
struct TVariant {
    TStep Step;
    double (*Ceiling)(std::uint32_t Steps);
};
const TVariant& MachineVariant();

} // namespace MatrixBlock
