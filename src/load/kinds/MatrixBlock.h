#pragma once

#include <cstdint>

// The matrix kind: a register-blocked double-precision matrix product over matrices that stay in
// the core's L2. Each step sets C <- A * B - C: every element starts from its own negated value
// and takes the products over k in order, each with one fused multiply-add, so its rounding is
// the same whatever the vector width, and the scalar reference gives it bit for bit. Negating C
// keeps it bounded step after step while a wrong bit is carried on.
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

} // namespace MatrixBlock
