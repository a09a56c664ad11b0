// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/LoadKind.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The allocator, counted on the thread that asks. The program's own definitions stand in for
// the C library's, which they call.
extern "C" {
void* __libc_malloc(std::size_t Size);
void* __libc_calloc(std::size_t Count, std::size_t Size);
void* __libc_realloc(void* Block, std::size_t Size);
void* __libc_memalign(std::size_t Alignment, std::size_t Size);
}

namespace {

thread_local long allocations [[gnu::tls_model("initial-exec")]] = 0;

long Allocations() {
    return allocations;
}

} // namespace

extern "C" {
void* malloc(std::size_t Size) {
    ++allocations;
    return __libc_malloc(Size);
}
void* calloc(std::size_t Count, std::size_t Size) {
    ++allocations;
    return __libc_calloc(Count, Size);
}
void* realloc(void* Block, std::size_t Size) {
    ++allocations;
    return __libc_realloc(Block, Size);
}
void* memalign(std::size_t Alignment, std::size_t Size) {
    ++allocations;
    return __libc_memalign(Alignment, Size);
}
void* aligned_alloc(std::size_t Alignment, std::size_t Size) {
    return memalign(Alignment, Size);
}
int posix_memalign(void** Block, std::size_t Alignment, std::size_t Size) {
    *Block = memalign(Alignment, Size);
    return *Block != nullptr ? 0 : ENOMEM;
}
}

// A worker's loop must not take the allocator's locks or touch fresh pages: whatever a kind
// needs, its first block on a thread sets up.
TEST(KindAllocation, NoCheckedKindAllocatesAfterItsFirstBlock) {
    int kinds = 0;
    for (const TLoadKind& kind : LoadKinds()) {
        if (kind.Compute == nullptr || !KindSupport(kind).Supported)
            continue;
        SCOPED_TRACE(kind.Key);
        ++kinds;
        ASSERT_TRUE(kind.Compute(1));
        const long before = Allocations();
        for (std::uint64_t seed = 2; seed <= 4; ++seed)
            ASSERT_TRUE(kind.Compute(seed));
        EXPECT_EQ(Allocations() - before, 0);
    }
    EXPECT_GT(kinds, 0);
    // The counting itself works.
    const long before = Allocations();
    void* volatile block = std::malloc(64);
    std::free(block);
    EXPECT_EQ(Allocations() - before, 1);
}
