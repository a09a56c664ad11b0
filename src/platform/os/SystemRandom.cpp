// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/SystemRandom.h"

#include <cerrno>
#include <cstddef>
#include <sys/random.h>

namespace SystemRandom {

std::uint64_t Draw64() {
    std::uint64_t value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::size_t got = 0;
    // Eight bytes never come short from an initialised pool; a signal may still interrupt.
    while (got < sizeof value) {
        const ssize_t n = getrandom(bytes + got, sizeof value - got, 0);
        if (n > 0)
            got += std::size_t(n);
        else if (errno != EINTR)
            break;
    }
    return value;
}

} // namespace SystemRandom
