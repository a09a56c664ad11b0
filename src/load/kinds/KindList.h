// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/KindDescriptor.h"

#include <array>

// Kinds in menu order, each named by its class, so that any build may read another family's list
// for the kinds' numbers and keys without needing their code. A list is an object only to be
// written one kind a line.
template <class... Kinds> struct TKindList {
    constexpr explicit TKindList(Kinds...) {}
};

template <class... Kinds>
constexpr std::array<const TLoadKind*, sizeof...(Kinds)> DescriptorsOf(TKindList<Kinds...>) {
    return {&Kinds::Descriptor...};
}

// A family's menu: the spin loop, the family's own kinds, the library kinds, the rotation.
template <class... Own, class... Library>
std::array<TLoadKind, sizeof...(Own) + sizeof...(Library) + 2> Menu(TKindList<Own...>,
                                                                    TKindList<Library...>) {
    return {TSpinKind::Descriptor, Own::Descriptor..., Library::Descriptor...,
            TRotationKind::Descriptor};
}
