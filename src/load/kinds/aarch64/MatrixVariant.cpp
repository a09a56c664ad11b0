// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/MatrixBlock.h"
#include "load/kinds/aarch64/MatrixNeonKernel.h"
#include "load/kinds/aarch64/NeonKernel.h"

// Offers the one matrix variant of arm64, on NEON, with its ceiling taken from the floating-point
// kernel; MachineVariant returns the list's first entry, so the list must not be empty.
std::span<const MatrixBlock::TVariant> MatrixBlock::MachineVariants() {
    static constexpr TVariant variants[] = {{"NEON", MatrixNeonKernel::Step, NeonKernel::Ceiling,
                                             MatrixNeonKernel::Feed, MatrixNeonKernel::TileInL1}};
    return variants;
}

const MatrixBlock::TVariant& MatrixBlock::MachineVariant() {
    return MachineVariants().front();
}
