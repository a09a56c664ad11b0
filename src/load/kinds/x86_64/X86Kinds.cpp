#include "load/kinds/IntChains.h"
#include "load/kinds/KindKernel.h"
#include "load/kinds/MatrixBlock.h"
#include "load/kinds/lib/LibraryKinds.h"
#include "load/kinds/x86_64/MatrixKernels.h"
#include "load/kinds/x86_64/X86Kernels.h"
#include "platform/os/CpuFeatures.h"

namespace {

// Each seed's folded result after a whole block, from the scalar reference (the tests
// recompute them). A block takes about 5 ms on a 4 GHz core.
constexpr std::uint32_t Sse2BlockSteps = 5 << 19;
constexpr std::uint64_t Sse2Pinned[] = {0x783b1dd69f01f0ed, 0x9d088e5383e7ef61, 0x8e36ac143614e3cc,
                                        0xd6eea1d11ef68cf4, 0x8b3d2745492b603b, 0x0f712eeb4a804abf,
                                        0xdef5f1667b0017e0, 0xe047370d96a50f57};
constexpr std::uint32_t Avx2BlockSteps = 3 << 20;
constexpr std::uint64_t Avx2Pinned[] = {0x3bd571ef11c4771d, 0xc10f9e76b726bd77, 0xea7c0539f46673dd,
                                        0x6d1fc83ed44ed41d, 0xa9114a22875ca553, 0xf747d8610685993e,
                                        0x3391018f2b8b8ddd, 0x69c2b2ad15111787};
constexpr std::uint32_t Avx512BlockSteps = 11 << 17;
constexpr std::uint64_t Avx512Pinned[] = {
    0xc98c4a27f639b940, 0x83645c2309717fdc, 0xe1df370df8279465, 0xc397e9c88c2b86e9,
    0xd06af4d5429df86e, 0xe0720e23987714cf, 0xf01443c29d3e392a, 0x9615a1a36ff5b98f};

constexpr std::uint32_t MatrixBlockSteps = 100;
constexpr std::uint64_t MatrixPinned[] = {
    0x538bc035ded24c51, 0xeaecf6571b708d8c, 0x1821db33fa5a2b8e, 0x4ec3f21ee4fd5c77,
    0xd10486034031a90d, 0x7db619c1848a6697, 0xa5550d6ecaeee22f, 0xca4d5e39a6cda4f5};

// The widest unit this machine runs, chosen once: its matrix step, and the ceiling of its own
// FMA (plain multiply and add for the baseline unit, which has none).
struct TMatrixVariant {
    MatrixBlock::TStep Step;
    double (*Ceiling)(std::uint32_t Steps);
};

const TMatrixVariant& MatrixVariant() {
    static const TMatrixVariant variant = []() -> TMatrixVariant {
        const TCpuFeatures& features = CpuFeatures::Detect();
        if (features.Avx512F && features.OsSavesZmm)
            return {MatrixAvx512Kernel::Step, Avx512Kernel::Ceiling};
        if (features.Avx2 && features.Fma && features.OsSavesYmm)
            return {MatrixAvx2Kernel::Step, Avx2Kernel::Ceiling};
        return {MatrixBlock::ReferenceStep, Sse2Kernel::Ceiling};
    }();
    return variant;
}

void MatrixRun(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State) {
    MatrixBlock::Run(MatrixVariant().Step, Seed, Steps, State);
}

// A matrix step is worth thousands of chain steps; the same slice of time either way.
double MatrixCeiling(std::uint32_t Steps) {
    return MatrixVariant().Ceiling(Steps << 12);
}

constexpr TKindKernel Kernels[] = {
    {TLoadKindId::Int, IntChains::Words, 1, IntChains::OperationsPerStep, IntChains::BlockSteps,
     IntChains::Pinned, IntChains::Run, IntChains::Resume, IntChains::Reference,
     IntChains::Ceiling},
    {TLoadKindId::Sse2, Sse2Kernel::Words, Sse2Kernel::Lanes, 2, Sse2BlockSteps, Sse2Pinned,
     Sse2Kernel::Run, Sse2Kernel::Resume, Sse2Kernel::Reference, Sse2Kernel::Ceiling},
    {TLoadKindId::Avx2, Avx2Kernel::Words, Avx2Kernel::Lanes, 2, Avx2BlockSteps, Avx2Pinned,
     Avx2Kernel::Run, Avx2Kernel::Resume, Avx2Kernel::Reference, Avx2Kernel::Ceiling},
    {TLoadKindId::Avx512, Avx512Kernel::Words, Avx512Kernel::Lanes, 2, Avx512BlockSteps,
     Avx512Pinned, Avx512Kernel::Run, Avx512Kernel::Resume, Avx512Kernel::Reference,
     Avx512Kernel::Ceiling},
    {TLoadKindId::Matrix, MatrixBlock::Words, MatrixBlock::TileColumns,
     MatrixBlock::FlopPerStep / MatrixBlock::Words, MatrixBlockSteps, MatrixPinned, MatrixRun,
     nullptr, MatrixBlock::Reference, MatrixCeiling},
};

template <int Index> TBlockResult Compute(std::uint64_t Seed) {
    return KernelBlock(Kernels[Index], Seed);
}
template <int Index> TBlockResult Reference(std::uint64_t Seed) {
    return ReferenceBlock(Kernels[Index], Seed);
}

} // namespace

std::span<const TLoadKind> LoadKinds() {
    // Made on first use: it copies kinds from other files, which a table made at
    // start-up might copy before they are set, or be read by other start-up code before it is.
    static const TLoadKind Kinds[] = {
        SpinKind,
        {TLoadKindId::Int, "int", "Integer, checked", "Integer", Compute<0>, Kernels[0].Pinned,
         Reference<0>, nullptr},
        {TLoadKindId::Sse2, "sse2", "Floating point, checked", "Floating point", Compute<1>,
         Kernels[1].Pinned, Reference<1>, nullptr},
        {TLoadKindId::Avx2, "avx2", "AVX2 + FMA, checked", "AVX2 + FMA", Compute<2>,
         Kernels[2].Pinned, Reference<2>, nullptr},
        {TLoadKindId::Avx512, "avx512", "AVX-512, checked", "AVX-512", Compute<3>,
         Kernels[3].Pinned, Reference<3>, nullptr},
        {TLoadKindId::Matrix, "matrix", "Matrix, checked", "Matrix", Compute<4>, Kernels[4].Pinned,
         Reference<4>, nullptr},
        FftKind,
        ZstdKind,
        CryptoKind,
        RotationKind,
    };
    return Kinds;
}

std::span<const TKindKernel> KindKernels() {
    return Kernels;
}
