// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/CoreMask.h"

// Keeps the bits in 64-bit words that grow on demand. Zero stores no word, so it equals a default
// mask under the member-wise comparison.
TCoreMask::TCoreMask(quint64 value) {
    if (value != 0)
        FWords.push_back(value);
}

// Bit 70 is bit 6 of word 1. `bit` must not be negative. Growth stops at the word that receives
// the bit, so the last word is never zero.
void TCoreMask::SetBit(int bit) {
    const size_t word = size_t(bit) / 64;
    if (FWords.size() <= word)
        FWords.resize(word + 1, 0);
    FWords[word] |= quint64(1) << (bit % 64);
}

bool TCoreMask::TestBit(int bit) const {
    const size_t word = size_t(bit) / 64;
    return bit >= 0 && word < FWords.size() && (FWords[word] >> (bit % 64) & 1) != 0;
}
