// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/KindKernel.h"
#include "load/kinds/MatrixBlock.h"
#include "load/kinds/x86_64/Avx2Kernel.h"
#include "load/kinds/x86_64/Avx512Kernel.h"
#include "load/kinds/x86_64/MatrixKernels.h"
#include "load/kinds/x86_64/Sse2Kernel.h"
#include "platform/os/CpuFeatures.h"

const MatrixBlock::TVariant& MatrixBlock::MachineVariant() {
    static const TVariant variant = []() -> TVariant {
        const TCpuFeatures& features = CpuFeatures::Detect();
        if (features.Avx512F && features.OsSavesZmm)
            return {MatrixAvx512Kernel::Step, TAvx512Kind::Descriptor.Kernel->Ceiling};
        if (features.Avx2 && features.Fma && features.OsSavesYmm)
            return {MatrixAvx2Kernel::Step, TAvx2Kind::Descriptor.Kernel->Ceiling};
        return {ReferenceStep, TSse2Kind::Descriptor.Kernel->Ceiling};
    }();
    return variant;
}
