// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/MatrixBlock.h"

// The x86-64 steps of the matrix kind, each compiled for its own instruction set: it may run
// only where the processor has it and the system saves its registers. Feed and TileInL1 are
// their variant's (see MatrixBlock::TVariant).
namespace MatrixAvx512Kernel {
void Step(MatrixBlock::TMatrices& Matrices);
double Feed(const MatrixBlock::TMatrices& Matrices, std::uint32_t Steps);
double TileInL1(MatrixBlock::TMatrices& Matrices, std::uint32_t Steps);
} // namespace MatrixAvx512Kernel

namespace MatrixAvx2Kernel {
void Step(MatrixBlock::TMatrices& Matrices);
double Feed(const MatrixBlock::TMatrices& Matrices, std::uint32_t Steps);
double TileInL1(MatrixBlock::TMatrices& Matrices, std::uint32_t Steps);
} // namespace MatrixAvx2Kernel
