// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/MatrixBlock.h"

// The arm64 step of the matrix kind, on NEON, which every arm64 processor has. Feed and TileInL1
// are its variant's (see MatrixBlock::TVariant).
namespace MatrixNeonKernel {
void Step(MatrixBlock::TMatrices& Matrices);
double Feed(const MatrixBlock::TMatrices& Matrices, std::uint32_t Steps);
double TileInL1(MatrixBlock::TMatrices& Matrices, std::uint32_t Steps);
} // namespace MatrixNeonKernel
