#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct TCpuFeatures;

enum class TLoadKindId : std::uint8_t { Spin, Int, Sse2, Neon, Avx2, Avx512 };
inline constexpr std::size_t KindCount = std::size_t(TLoadKindId::Avx512) + 1;

// What a worker loads its core with.
struct TLoadKind {
    TLoadKindId Id;
    const char* Key; // as settings and the command line name it
    const char* Caption;
    const char* Name; // what the log calls the work it computed, as in "wrong result (Integer)"
    // Computes block `Block` and answers whether its result is the one that exact instruction
    // sequence must give, bit for bit; `Corrupt` flips a bit of the result before the compare.
    // Null for the spin kind, whose loop is the worker's own.
    bool (*RunBlock)(std::uint32_t Block, bool Corrupt);
};

// Every kind of this architecture, spin first, in menu order.
std::span<const TLoadKind> LoadKinds();
const TLoadKind* FindLoadKind(std::string_view Key);

struct TKindSupport {
    bool Supported = false;
    std::string Reason; // why not, as one sentence for the user; empty when supported
};

// For this machine.
TKindSupport KindSupport(const TLoadKind& Kind);
TKindSupport KindSupport(const TLoadKind& Kind, const TCpuFeatures& Features);
