#include "load/kinds/IntChains.h"
#include "load/kinds/KindKernel.h"
#include "load/kinds/MatrixBlock.h"
#include "load/kinds/aarch64/MatrixNeonKernel.h"
#include "load/kinds/aarch64/NeonKernel.h"
#include "load/kinds/lib/LibraryKinds.h"

namespace {

// Each seed's folded result after a whole block, from the scalar reference (the tests
// recompute them). A block takes about 5 ms on a 3 GHz core with two FMA pipes.
constexpr std::uint32_t NeonBlockSteps = 1 << 20;
constexpr std::uint64_t NeonPinned[] = {0x06bc881f2413468e, 0x6c1f9868394b3aad, 0xab89f1323191f957,
                                        0xc6c05528d14331a4, 0x437cfd65a648f29c, 0xf69fcbec4b623eaa,
                                        0xc8096a102a11ecbd, 0x997eafcfb54846ca};

// The same block as on x86-64, so the same results.
constexpr std::uint32_t MatrixBlockSteps = 100;
constexpr std::uint64_t MatrixPinned[] = {
    0x538bc035ded24c51, 0xeaecf6571b708d8c, 0x1821db33fa5a2b8e, 0x4ec3f21ee4fd5c77,
    0xd10486034031a90d, 0x7db619c1848a6697, 0xa5550d6ecaeee22f, 0xca4d5e39a6cda4f5};

void MatrixRun(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State) {
    MatrixBlock::Run(MatrixNeonKernel::Step, Seed, Steps, State);
}

// A matrix step is worth thousands of chain steps; the same slice of time either way.
double MatrixCeiling(std::uint32_t Steps) {
    return NeonKernel::Ceiling(Steps << 12);
}

constexpr TKindKernel Kernels[] = {
    {TLoadKindId::Int, IntChains::Words, 1, IntChains::OperationsPerStep, IntChains::BlockSteps,
     IntChains::Pinned, IntChains::Run, IntChains::Resume, IntChains::Reference,
     IntChains::Ceiling},
    {TLoadKindId::Neon, NeonKernel::Words, NeonKernel::Lanes, 2, NeonBlockSteps, NeonPinned,
     NeonKernel::Run, NeonKernel::Resume, NeonKernel::Reference, NeonKernel::Ceiling},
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
        {TLoadKindId::Neon, "neon", "Floating point, checked", "Floating point", Compute<1>,
         Kernels[1].Pinned, Reference<1>, nullptr},
        {TLoadKindId::Matrix, "matrix", "Matrix, checked", "Matrix", Compute<2>, Kernels[2].Pinned,
         Reference<2>, nullptr},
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
