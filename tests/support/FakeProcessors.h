// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/os/Processors.h"

#include <numeric>

// Plays a machine whose processor set is CPU 0 to count - 1 while it lives.
class FakeProcessors {
public:
    explicit FakeProcessors(int count) {
        std::vector<int> ids(size_t(count), 0);
        std::iota(ids.begin(), ids.end(), 0);
        Processors::OverrideForTesting(std::move(ids));
    }
    explicit FakeProcessors(std::vector<int> ids) {
        Processors::OverrideForTesting(std::move(ids));
    }
    ~FakeProcessors() { Processors::OverrideForTesting(std::nullopt); }
    FakeProcessors(const FakeProcessors&) = delete;
    FakeProcessors& operator=(const FakeProcessors&) = delete;
};
