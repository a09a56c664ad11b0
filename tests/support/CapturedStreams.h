// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdio>
#include <functional>

// What a mode writes to its standard output and error, caught in memory.
struct TCapturedStreams {
    QString Output;
    QString Errors;
};

// Runs `Mode` on two streams in memory; its exit status, and what it wrote in `Caught`.
int CaptureStreams(TCapturedStreams& Caught,
                   const std::function<int(std::FILE* Out, std::FILE* Err)>& Mode);
