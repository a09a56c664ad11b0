// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/KindDescriptor.h"

#include <string>

// A library kind's shared library, opened when the kind is first asked for rather than by the
// loader at every start: mapping and relocating OpenSSL and FFTW cost the start more resident
// memory than all of the window's own code, for kinds a user may never choose. It stays open for
// the process's life, as do the plans and contexts it makes.
class TOpenedLibrary {
public:
    explicit TOpenedLibrary(const char* Name);
    TOpenedLibrary(const TOpenedLibrary&) = delete;
    TOpenedLibrary& operator=(const TOpenedLibrary&) = delete;

    // Points `Function` at the library's function of that name, or at nothing where it has none.
    template <class TFunction> void Find(TFunction*& Function, const char* Name) {
        Function = reinterpret_cast<TFunction*>(Address(Name));
    }
    // Supported where the library and every function asked for were found; else the loader's
    // reason, for the user.
    TKindSupport Support() const;

private:
    void* Address(const char* Name);

    void* FHandle;
    std::string FMissing;
};
