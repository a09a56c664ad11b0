// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/lib/OpenedLibrary.h"

#include <dlfcn.h>

namespace {

std::string LastError() {
    const char* error = dlerror();
    return error != nullptr ? error : "no reason given";
}

} // namespace

// Local, so that no later library binds to its symbols by accident; bound now, so that a
// missing function shows here and not in the middle of a block.
TOpenedLibrary::TOpenedLibrary(const char* Name) : FHandle(dlopen(Name, RTLD_NOW | RTLD_LOCAL)) {
    if (FHandle == nullptr)
        FMissing = LastError();
}

void* TOpenedLibrary::Address(const char* Name) {
    if (FHandle == nullptr)
        return nullptr;
    dlerror();
    void* address = dlsym(FHandle, Name);
    if (address == nullptr && FMissing.empty())
        FMissing = LastError();
    return address;
}

TKindSupport TOpenedLibrary::Support() const {
    if (FMissing.empty())
        return {true, {}};
    return {false, "Its library cannot be loaded: " + FMissing};
}
