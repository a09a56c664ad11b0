// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/MatrixBlock.h"
#include "load/kinds/aarch64/MatrixNeonKernel.h"
#include "load/kinds/aarch64/NeonKernel.h"

const MatrixBlock::TVariant& MatrixBlock::MachineVariant() {
    static constexpr TVariant variant = {MatrixNeonKernel::Step, NeonKernel::Ceiling};
    return variant;
}
