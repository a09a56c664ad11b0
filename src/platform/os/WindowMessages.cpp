#include "platform/os/WindowMessages.h"

quint32 RegisterWindowMessage(const QString& Name) {
    quint32 hash = 2166136261u; // FNV-1a over the UTF-16 code units
    for (const QChar c : Name.toUpper()) {
        hash = (hash ^ c.unicode()) * 16777619u;
    }
    return 0xC000u + hash % 0x4000u;
}
