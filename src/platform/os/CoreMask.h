// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <vector>

// An affinity mask as wide as the machine needs: bit i stands for the i-th processor of the
// process's processor set. Machines with more than 64 logical processors are common.
class TCoreMask {
public:
    TCoreMask() = default;
    explicit TCoreMask(quint64 value);

    void SetBit(int bit);
    bool TestBit(int bit) const;

    friend bool operator==(const TCoreMask&, const TCoreMask&) = default;

private:
    std::vector<quint64> FWords; // least significant first, never a zero word at the end
};
