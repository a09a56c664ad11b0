#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct TCpuFeatures;

using TBlockResult = std::optional<std::uint64_t>;

enum class TLoadKindId : std::uint8_t {
    Spin,
    Int,
    Sse2,
    Neon,
    Avx2,
    Avx512,
    Matrix,
    Fft,
    Zstd,
    Crypto,
    All
};
inline constexpr std::size_t KindCount = std::size_t(TLoadKindId::All) + 1;

// What a worker loads its core with.
struct TLoadKind {
    TLoadKindId Id;
    const char* Key; // as settings and the command line name it
    const char* Caption;
    const char* Name; // what the log calls the work it computed, as in "wrong result (Integer)"
    // Computes the block of `Seed` and answers its result: a word that every healthy core of
    // this machine gives bit for bit for that seed. None when the block's own check failed (a
    // round trip that did not give its input back). Null for the spin kind, whose loop is the
    // worker's own.
    TBlockResult (*Compute)(std::uint64_t Seed);
    // The results of seeds 0, 1, ... as the source pins them: a self-test that catches a defect
    // every core of a processor family shares. Empty where no result is the same on every
    // machine.
    std::span<const std::uint64_t> Pinned;
    // The same block in portable scalar code, for a machine with one processor; null where the
    // kind has none.
    TBlockResult (*Reference)(std::uint64_t Seed);
    // What the library behind the kind chose for this machine, for the menu's hint; null where
    // the kind does its work itself.
    std::string (*Detail)();

    // The rotation computes nothing itself: its kinds do, one after another.
    bool Rotates() const { return Id == TLoadKindId::All; }
    bool Checked() const { return Compute != nullptr || Rotates(); }
};

// The kinds of every architecture: the spin loop, which checks nothing, first in the menu, and
// the rotation through the checked kinds, last.
extern const TLoadKind SpinKind;
extern const TLoadKind RotationKind;

// Every kind of this architecture, spin first, in menu order.
std::span<const TLoadKind> LoadKinds();
const TLoadKind* FindLoadKind(std::string_view Key);

// What a stability test checks with unless told: every checked kind in turn.
const TLoadKind& DefaultCheckedKind();

// The kinds that the rotation runs in turn on this machine: every checked kind it runs, in menu
// order.
std::vector<const TLoadKind*> RotationKinds();
std::vector<const TLoadKind*> RotationKinds(const TCpuFeatures& Features);

struct TKindSupport {
    bool Supported = false;
    std::string Reason; // why not, as one sentence for the user; empty when supported
};

// For this machine.
TKindSupport KindSupport(const TLoadKind& Kind);
TKindSupport KindSupport(const TLoadKind& Kind, const TCpuFeatures& Features);
