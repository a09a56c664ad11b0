#pragma once

#include <cstdint>

// The x86-64 floating-point kernels: one chain per vector register, all but the two that hold
// the chains' multiplier and addend. Each is compiled for its own instruction set and may run
// only where the processor has it and the system saves its registers. Resume continues `Steps`
// steps from the chains in `State`, as Run leaves them; the seed gives the multiplier and addend.
namespace Sse2Kernel {
constexpr int Chains = 14;
constexpr int Lanes = 2;
constexpr int Words = Chains * Lanes;
void Run(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State);
void Resume(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State);
void Reference(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State);
double Ceiling(std::uint32_t Steps);
} // namespace Sse2Kernel

namespace Avx2Kernel {
constexpr int Chains = 14;
constexpr int Lanes = 4;
constexpr int Words = Chains * Lanes;
void Run(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State);
void Resume(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State);
void Reference(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State);
double Ceiling(std::uint32_t Steps);
} // namespace Avx2Kernel

namespace Avx512Kernel {
constexpr int Chains = 30;
constexpr int Lanes = 8;
constexpr int Words = Chains * Lanes;
void Run(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State);
void Resume(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State);
void Reference(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State);
double Ceiling(std::uint32_t Steps);
} // namespace Avx512Kernel
