// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/WindowMessages.h"

namespace {
constexpr quint32 FirstRegisteredMessage = 0xC000;
constexpr quint32 RegisteredMessageCount = 0x4000;
} // namespace

quint32 RegisterWindowMessage(const QString& Name) {
    // FNV-1a over the UTF-16 code units: fixed by definition, unlike qHash, which is seeded.
    quint32 hash = 2166136261u;
    for (const QChar unit : Name.toCaseFolded()) {
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    return FirstRegisteredMessage + hash % RegisteredMessageCount;
}
