// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/RunCommandLine.h"

#include <QString>
#include <chrono>
#include <optional>

// The values of the command line's options, read and named as its refusals name them.
namespace CommandLineValues {

// "(1-16)": the cores of this machine.
QString MachineCores(int ProcessorCount);
// "core 17 is not on this machine (1-16)".
QString NotOnMachine(const QString& Core, int ProcessorCount);
bool IsDigits(const QString& Text);
// A core number of the list, or 0 when it is none of this machine's.
int CoreNumber(const QString& Digits, int ProcessorCount);
std::optional<int> WholeNumber(const QString& Text, int Min, int Max);
// "a whole number from 1 to 1000".
QString WholeNumberRange(int Min, int Max);
QString DurationExamples();
// Reads "90", "90s", "2m30s", "1h30m" or "1.5h": numbers with the units h, m and s, in that
// order and each once, or one bare number of seconds. Zero is a duration here. It must come to
// whole seconds, few enough to count in milliseconds, as whoever waits for it may.
TParsed<std::chrono::seconds> ReadDuration(const QString& Text);

} // namespace CommandLineValues
