#include "load/kinds/LoadKind.h"

#include "load/kinds/lib/LibraryKinds.h"
#include "platform/os/CpuFeatures.h"

#include <algorithm>
#include <utility>

namespace {

TKindSupport Lacks(const char* Reason) {
    return {false, Reason};
}

TKindSupport Faulted(std::string Reason) {
    return {Reason.empty(), std::move(Reason)};
}

} // namespace

const TLoadKind* FindLoadKind(std::string_view Key) {
    const auto kinds = LoadKinds();
    const auto found = std::ranges::find(
        kinds, Key, [](const TLoadKind& kind) { return std::string_view(kind.Key); });
    return found == kinds.end() ? nullptr : &*found;
}

const TLoadKind& DefaultCheckedKind() {
    return DefaultCheckedKind(CpuFeatures::Detect());
}

const TLoadKind& DefaultCheckedKind(const TCpuFeatures& Features) {
    constexpr TLoadKindId Heaviest[] = {TLoadKindId::Avx512, TLoadKindId::Avx2, TLoadKindId::Sse2,
                                        TLoadKindId::Neon, TLoadKindId::Int};
    const auto kinds = LoadKinds();
    for (const TLoadKindId id : Heaviest) {
        const auto found = std::ranges::find(kinds, id, &TLoadKind::Id);
        if (found != kinds.end() && KindSupport(*found, Features).Supported)
            return *found;
    }
    // Integer runs on every processor of every family.
    return *std::ranges::find(kinds, TLoadKindId::Int, &TLoadKind::Id);
}

TKindSupport KindSupport(const TLoadKind& Kind) {
    return KindSupport(Kind, CpuFeatures::Detect());
}

TKindSupport KindSupport(const TLoadKind& Kind, const TCpuFeatures& Features) {
    switch (Kind.Id) {
    case TLoadKindId::Spin:
    case TLoadKindId::Int:
    // Runs on the widest unit there is, down to the baseline one.
    case TLoadKindId::Matrix:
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
        return Faulted(FftFault());
    case TLoadKindId::Zstd:
        return Faulted(ZstdFault());
    case TLoadKindId::Crypto:
        return Faulted(CryptoFault());
    }
    return {true, {}};
}
