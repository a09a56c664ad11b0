// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/LoadKind.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// A run's fresh inputs: every kind draws a pool of block seeds from the run seed, so that the
// same run seed gives the same blocks again.
namespace BlockSeeds {

constexpr int MinPool = 4;
constexpr int MaxPool = 32;

std::vector<std::uint64_t> Pool(std::uint64_t RunSeed, TLoadKindId Kind, int Size);

// As many seeds as keep their golden work near 1 % of a run of `Seconds` shared by `Kinds`
// kinds, for blocks of about 5 ms on two processors at once; none: a load without an end.
int PoolSize(std::optional<double> Seconds, int Kinds = 1);

// Sixteen hexadecimal digits, as the terminal, the journal and the report write a seed.
QString Text(std::uint64_t Seed);
// That form, with or without "0x", upper or lower case.
std::optional<std::uint64_t> FromText(const QString& Text);

} // namespace BlockSeeds
