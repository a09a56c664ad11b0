// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/KindList.h"
#include "load/kinds/aarch64/Arm64Kinds.h"
#include "load/kinds/lib/LibraryKinds.h"
#include "load/kinds/x86_64/X86Kinds.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

// The kinds of every family, read from the lists alone: the command line knows them all on
// whatever processor, and refuses another family's kind when its run starts.
namespace EveryKind {

struct TName {
    TLoadKindId Id{};
    const char* Key = nullptr;
};

template <class... Kinds>
constexpr std::array<TName, sizeof...(Kinds)> NamesOf(TKindList<Kinds...>) {
    return {TName{Kinds::Id, Kinds::Key}...};
}

template <std::size_t... Sizes>
constexpr std::array<TName, (Sizes + ...)> Joined(const std::array<TName, Sizes>&... Pieces) {
    std::array<TName, (Sizes + ...)> all{};
    auto at = all.begin();
    ((at = std::ranges::copy(Pieces, at).out), ...);
    return all;
}

// A kind listed by two families stands here twice.
inline constexpr auto Listed =
    Joined(NamesOf(TKindList{TSpinKind{}, TRotationKind{}}), NamesOf(X86Kinds), NamesOf(Arm64Kinds),
           NamesOf(LibraryKinds));

inline constexpr std::size_t Count = [] {
    std::size_t count = 0;
    for (const TName& name : Listed)
        count = std::max(count, std::size_t(name.Id) + 1);
    return count;
}();

inline constexpr std::array<const char*, Count> KeysById = [] {
    std::array<const char*, Count> keys{};
    for (const TName& name : Listed)
        keys[std::size_t(name.Id)] = name.Key;
    return keys;
}();

// Two kinds with one number would draw the same block seeds, and a number no kind has would
// leave a slot unused in every worker's tables.
constexpr bool EachKindItsOwnNumber() {
    for (const TName& name : Listed)
        if (std::string_view(KeysById[std::size_t(name.Id)]) != name.Key)
            return false;
    for (std::size_t id = 0; id < Count; ++id) {
        if (KeysById[id] == nullptr)
            return false;
        for (std::size_t other = 0; other < id; ++other)
            if (std::string_view(KeysById[id]) == KeysById[other])
                return false;
    }
    return true;
}
static_assert(EachKindItsOwnNumber(),
              "each kind has a number and a key of its own, the numbers 0, 1, ...: a new kind "
              "takes the next number");

// As the command line lists them: spin, whose number is 0, first, the rotation last, the others
// by number.
inline constexpr std::array<const char*, Count> Keys = [] {
    std::array<const char*, Count> keys{};
    auto at = keys.begin();
    for (std::size_t id = 0; id < Count; ++id)
        if (TLoadKindId(id) != TRotationKind::Id)
            *at++ = KeysById[id];
    *at = TRotationKind::Key;
    return keys;
}();

} // namespace EveryKind
