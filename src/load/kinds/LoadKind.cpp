/*
 * Finds load kinds by key and decides which of them this machine can run. RotationKinds filters
 * the full list through KindSupport, which judges vector kinds by processor features and library
 * kinds by the fault text their library reports. The overloads without features detect them first
 * and pass them on, so the rules exist once.
 */
#include "load/kinds/LoadKind.h"

#include "load/kinds/lib/LibraryKinds.h"
#include "platform/os/CpuFeatures.h"

#include <algorithm>
#include <utility>

namespace {

TKindSupport Lacks(const char* Reason) {
    return {false, Reason};
}

// An empty reason means supported. Braced initialisers are evaluated left to right, so the text is
// tested before it is moved from.
TKindSupport Faulted(std::string Reason) {
    return {Reason.empty(), std::move(Reason)};
}

} // namespace

// Has no Compute function, which keeps it out of the rotation; the same holds for RotationKind,
// which would otherwise contain itself.
const TLoadKind SpinKind = {TLoadKindId::Spin, "spin", "Spin",  "Spin",
                            nullptr,           {},     nullptr, nullptr};
const TLoadKind RotationKind = {
    TLoadKindId::All, "all",  "Every checked kind in turn", "Every checked kind", nullptr, {},
    nullptr,          nullptr};

// The match is exact and case-sensitive; an unknown key gives null.
const TLoadKind* FindLoadKind(std::string_view Key) {
    const auto kinds = LoadKinds();
    const auto found = std::ranges::find(
        kinds, Key, [](const TLoadKind& kind) { return std::string_view(kind.Key); });
    return found == kinds.end() ? nullptr : &*found;
}

const TLoadKind& DefaultCheckedKind() {
    // Dereferenced without a test, so LoadKinds must keep an entry with this key.
    return *FindLoadKind("all");
}

std::vector<const TLoadKind*> RotationKinds() {
    return RotationKinds(CpuFeatures::Detect());
}

// Keeps the order of LoadKinds, which is thus the order of the turns.
std::vector<const TLoadKind*> RotationKinds(const TCpuFeatures& Features) {
    std::vector<const TLoadKind*> kinds;
    for (const TLoadKind& kind : LoadKinds())
        if (kind.Compute != nullptr && KindSupport(kind, Features).Supported)
            kinds.push_back(&kind);
    return kinds;
}

TKindSupport KindSupport(const TLoadKind& Kind) {
    return KindSupport(Kind, CpuFeatures::Detect());
}

TKindSupport KindSupport(const TLoadKind& Kind, const TCpuFeatures& Features) {
    switch (Kind.Id) {
    case TLoadKindId::Spin:
    case TLoadKindId::Int:
    // Integer runs on every processor, so the rotation always has a kind to run.
    case TLoadKindId::All:
        break;
    // Its results must be the fused ones on every unit; without FMA they would be emulated,
    // far too slowly for a block.
    case TLoadKindId::Matrix:
        // Any one of three units will do, and the x86 ones also need their registers saved by the
        // system: AVX2 and FMA without OsSavesYmm are refused unless AVX-512 qualifies.
        if (!Features.Neon && !(Features.Avx2 && Features.Fma && Features.OsSavesYmm) &&
            !(Features.Avx512F && Features.OsSavesZmm))
            return Lacks("This processor has no fused multiply-add unit that the system saves");
        break;
    case TLoadKindId::Sse2:
        if (!Features.Sse2)
            return Lacks("This processor has no SSE2");
        break;
    case TLoadKindId::Neon:
        if (!Features.Neon)
            return Lacks("This processor has no NEON");
        break;
    case TLoadKindId::Avx2:
        // The first missing requirement gives the reason, so a processor with neither AVX2 nor FMA
        // is reported as lacking AVX2.
        if (!Features.Avx || !Features.Avx2)
            return Lacks("This processor has no AVX2");
        if (!Features.Fma)
            return Lacks("This processor has no FMA");
        if (!Features.OsSavesYmm)
            return Lacks("The operating system does not save the AVX registers");
        break;
    case TLoadKindId::Avx512:
        if (!Features.Avx512F)
            return Lacks("This processor has no AVX-512");
        if (!Features.OsSavesZmm)
            return Lacks("The operating system does not save the AVX-512 registers");
        break;
    case TLoadKindId::Fft:
        // For the library kinds the answer comes from the library's own check and does not depend
        // on Features.
        return Faulted(FftFault());
    case TLoadKindId::Zstd:
        return Faulted(ZstdFault());
    case TLoadKindId::Crypto:
        return Faulted(CryptoFault());
    }
    // Reached by each case that breaks, and by an id without a case, so a new kind with
    // requirements needs its own case above.
    return {true, {}};
}
