// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/KindKernel.h"
#include "load/kinds/MatrixBlock.h"
#include "load/kinds/x86_64/Avx2Kernel.h"
#include "load/kinds/x86_64/Avx512Kernel.h"
#include "load/kinds/x86_64/MatrixKernels.h"
#include "load/kinds/x86_64/Sse2Kernel.h"
#include "platform/os/CpuFeatures.h"

#include <vector>

// Offers the vector matrix steps this processor can run, chosen from its detected features, each
// with the FLOP ceiling of the same unit. The list is built on the first call and then kept, so
// the returned span stays valid. AVX-512 is pushed before AVX2, so the front entry MachineVariant
// takes is the widest.
std::span<const MatrixBlock::TVariant> MatrixBlock::MachineVariants() {
    static const std::vector<TVariant> variants = [] {
        const TCpuFeatures& features = CpuFeatures::Detect();
        std::vector<TVariant> units;
        if (features.Avx512F && features.OsSavesZmm)
            units.push_back({"AVX-512", MatrixAvx512Kernel::Step,
                             TAvx512Kind::Descriptor.Kernel->Ceiling, MatrixAvx512Kernel::Feed,
                             MatrixAvx512Kernel::TileInL1});
        if (features.Avx2 && features.Fma && features.OsSavesYmm)
            units.push_back({"AVX2", MatrixAvx2Kernel::Step, TAvx2Kind::Descriptor.Kernel->Ceiling,
                             MatrixAvx2Kernel::Feed, MatrixAvx2Kernel::TileInL1});
        return units;
    }();
    return variants;
}

const MatrixBlock::TVariant& MatrixBlock::MachineVariant() {
    // Stands in when the list is empty; its Feed and TileInL1 are null, so a caller tests them
    // before calling.
    static const TVariant scalar = {"scalar", ReferenceStep, TSse2Kind::Descriptor.Kernel->Ceiling,
                                    nullptr, nullptr};
    return MachineVariants().empty() ? scalar : MachineVariants().front();
}
