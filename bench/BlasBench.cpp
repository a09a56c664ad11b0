// SPDX-License-Identifier: GPL-3.0-or-later
// Sets BLAS's DGEMM, from BLIS and from OpenBLAS, beside the matrix kind at the kind's own size, on
// one pinned core: the unit's FMA chains (the ceiling), the kind's step alone, its checked block
// and each library's C <- A * B - C over matrices of the same size. The measures take turns in
// short slices, so that a machine shared with others slows them alike; rates per cycle come from
// the clock measured in the same turns, and every figure is the median of the turns'.
// Both libraries name their functions alike, so each is opened by itself, on one thread.
//   blas_bench [--quick] [cpu]
#include "BenchCpus.h"
#include "TurnRates.h"
#include "load/kinds/KindKernel.h"
#include "load/kinds/LoadKind.h"
#include "load/kinds/MatrixBlock.h"
#include "load/kinds/SplitMix.h"
#include "platform/os/Processors.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int N = MatrixBlock::Rows;
static_assert(MatrixBlock::Columns == N && MatrixBlock::Depth == N);
constexpr double GemmFlop = 2.0 * N * N * N;

using TDgemm = void (*)(const char* TransA, const char* TransB, const int* M, const int* N,
                        const int* K, const double* Alpha, const double* A, const int* Lda,
                        const double* B, const int* Ldb, const double* Beta, double* C,
                        const int* Ldc);

// Column-major N x N operands, drawn in [-1, 1).
struct TOperands {
    std::vector<double> A, B, C;
    explicit TOperands(std::uint64_t Seed) : A(N * N), B(N * N), C(N * N) {
        TSplitMix random(Seed);
        for (std::vector<double>* values : {&A, &B, &C})
            for (double& value : *values)
                value = double(random.Next() >> 11) * 0x1p-52 - 1;
    }
};

// One library's DGEMM, opened from `Path`; its version where it says.
struct TBlas {
    std::string Name;
    TDgemm Dgemm = nullptr;
    std::string Version;
    std::string Missing; // why it is not measured
};

void SetThreads(void* Library, const char* Function) {
    if (auto* set = reinterpret_cast<void (*)(int)>(dlsym(Library, Function)))
        set(1);
}

std::string Said(void* Library, const char* Function) {
    auto* say = reinterpret_cast<const char* (*)()>(dlsym(Library, Function));
    return say != nullptr ? say() : "";
}

// Whether `Dgemm` multiplies: its C <- A * B beside the plain sum of products, within rounding.
bool Multiplies(TDgemm Dgemm) {
    TOperands operands(7);
    const double one = 1, zero = 0;
    Dgemm("N", "N", &N, &N, &N, &one, operands.A.data(), &N, operands.B.data(), &N, &zero,
          operands.C.data(), &N);
    for (int column = 0; column < N; ++column)
        for (int row = 0; row < N; ++row) {
            double sum = 0;
            for (int k = 0; k < N; ++k)
                sum += operands.A[k * N + row] * operands.B[column * N + k];
            if (!(std::abs(operands.C[column * N + row] - sum) <= 1e-12 * N))
                return false;
        }
    return true;
}

TBlas Open(const char* Name, const char* Path) {
    TBlas blas{Name, nullptr, {}, {}};
    if (*Path == 0) {
        blas.Missing = "not found when the benchmark was built";
        return blas;
    }
    void* library = dlopen(Path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        blas.Missing = dlerror();
        return blas;
    }
    SetThreads(library, "openblas_set_num_threads");
    SetThreads(library, "bli_thread_set_num_threads");
    blas.Version = Said(library, "openblas_get_config") + Said(library, "bli_info_get_version_str");
    blas.Dgemm = reinterpret_cast<TDgemm>(dlsym(library, "dgemm_"));
    if (blas.Dgemm == nullptr)
        blas.Missing = "has no dgemm_";
    else if (!Multiplies(blas.Dgemm)) {
        blas.Missing = "its DGEMM gives wrong products here";
        blas.Dgemm = nullptr;
    }
    return blas;
}

std::string LoadAverage() {
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    double one = 0, five = 0;
    const bool read = file != nullptr && std::fscanf(file, "%lf %lf", &one, &five) == 2;
    if (file != nullptr)
        std::fclose(file);
    char text[64];
    std::snprintf(text, sizeof text, "load average %.2f, %.2f over five minutes", one, five);
    return read ? text : "load average unknown";
}

// A measure shown as a row: FLOP per cycle, its share of the ceiling and that share's noise.
struct TRow {
    std::string Name;
    std::function<double()> Slice;
    TRate Rate;
};

} // namespace

int main(int argc, char* argv[]) {
    bool quick = false;
    std::optional<int> cpu;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--quick")
            quick = true;
        else if (!option.empty() && option.find_first_not_of("0123456789") == std::string::npos)
            cpu = std::atoi(argv[i]);
        else {
            std::fprintf(stderr, "usage: %s [--quick] [cpu]\n", argv[0]);
            return 2;
        }
    }
    const int pinned = cpu.value_or(Processors::CpuIds().back());
    if (!PinTo(pinned)) {
        std::fprintf(stderr, "cannot pin to CPU %d\n", pinned);
        return 1;
    }
    // Before either library starts: an OpenMP build of BLIS reads them as it loads.
    setenv("OMP_NUM_THREADS", "1", 1);
    setenv("BLIS_NUM_THREADS", "1", 1);
    setenv("OPENBLAS_NUM_THREADS", "1", 1);
    const double seconds = quick ? 0.6 : 2;
    const int turns = quick ? 12 : 40;
    const double share = seconds / turns;

    const MatrixBlock::TVariant& unit = MatrixBlock::MachineVariant();
    const TLoadKind& kind = TMatrixKind::Descriptor;
    const TKindSupport support = KindSupport(kind);
    std::printf("CPU %d, %g s per measure, in %d turns; %s\n", pinned, seconds, turns,
                LoadAverage().c_str());
    std::printf("C <- A * B - C, %d x %d x %d, double precision, one thread\n", N, N, N);

    const auto matrices = std::make_unique<MatrixBlock::TMatrices>();
    MatrixBlock::Fill(*matrices, 1);
    TRate clock;
    std::vector<TRow> rows;
    std::uint32_t block = 0;
    int wrong = 0;
    if (unit.Ceiling != nullptr)
        rows.push_back({std::string(unit.Name) + " FMA chains (the ceiling)",
                        [&unit] { return unit.Ceiling(1 << 14); },
                        {}});
    if (support.Supported) {
        rows.push_back({std::string("matrix kind's step on ") + unit.Name,
                        [&] {
                            unit.Step(*matrices);
                            return MatrixBlock::FlopPerStep;
                        },
                        {}});
        const TKindKernel& kernel = *kind.Kernel;
        const double blockFlop = double(kernel.Words) * kernel.BlockSteps * kernel.WorkPerStep;
        rows.push_back({"matrix kind, checked block",
                        [&, blockFlop] {
                            const std::size_t seed = block++ % kind.Pinned.size();
                            wrong += kind.Compute(seed) == kind.Pinned[seed] ? 0 : 1;
                            return blockFlop;
                        },
                        {}});
    } else
        std::printf("matrix kind: n/a, %s\n", support.Reason.c_str());

    std::vector<std::unique_ptr<TOperands>> operands;
    for (const TBlas& blas : {Open("BLIS", HALDRIX_BLIS), Open("OpenBLAS", HALDRIX_OPENBLAS)}) {
        if (blas.Dgemm == nullptr) {
            std::printf("%s DGEMM: n/a, %s\n", blas.Name.c_str(), blas.Missing.c_str());
            continue;
        }
        std::printf("%s: %s\n", blas.Name.c_str(),
                    blas.Version.empty() ? "version unknown" : blas.Version.c_str());
        TOperands& own = *operands.emplace_back(std::make_unique<TOperands>(operands.size() + 2));
        rows.push_back({blas.Name + " DGEMM",
                        [&own, dgemm = blas.Dgemm] {
                            const double one = 1, minusOne = -1;
                            dgemm("N", "N", &N, &N, &N, &one, own.A.data(), &N, own.B.data(), &N,
                                  &minusOne, own.C.data(), &N);
                            return GemmFlop;
                        },
                        {}});
    }

    for (int turn = 0; turn < turns; ++turn) {
        Measure(clock, share, ClockSlice);
        for (TRow& row : rows)
            Measure(row.Rate, share, row.Slice);
    }
    const TRate* ceiling = unit.Ceiling != nullptr ? &rows.front().Rate : nullptr;
    std::printf("\n%-40s %12s %14s %7s\n", "", "FLOP/cycle", "of the ceiling", "noise");
    for (const TRow& row : rows) {
        std::printf("%-40s %12.2f", row.Name.c_str(), Median(Ratios(row.Rate, clock)));
        if (ceiling != nullptr)
            std::printf(" %12.1f %% %5.1f %%", 100 * Median(Ratios(row.Rate, *ceiling)),
                        100 * RatioNoise(row.Rate, *ceiling));
        else
            std::printf(" %14s %7s", "n/a", "n/a");
        std::printf("\n");
    }
    if (wrong > 0)
        std::printf("WRONG: %d of the matrix kind's %u blocks\n", wrong, block);
    std::printf("clock from dependent adds: %.2f GHz\n", Median(clock.PerTurn) / 1e9);
    return 0;
}
