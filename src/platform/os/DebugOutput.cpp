// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/DebugOutput.h"

#include <cstdio>

// Prints through %s in the local encoding, so percent signs stay literal.
void OutputDebugString(const QString& Text) {
    std::fprintf(stderr, "%s\n", Text.toLocal8Bit().constData());
    std::fflush(stderr);
}
