// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/MatrixBlock.h"

// The arm64 step of the matrix kind, on NEON, which every arm64 processor has.
namespace MatrixNeonKernel {
void Step(MatrixBlock::TMatrices& Matrices);
} // namespace MatrixNeonKernel
