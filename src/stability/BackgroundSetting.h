// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

// What the cores beside the one under test compute meanwhile. None: nothing. Light: about a
// quarter of each core's time, in short spans. Bursts: the spans of the burst pattern, each core
// its own. Full: all of it. Their neighbour's load changes the core under test's clock, voltage
// and shared caches, which is where some faults only show.
enum class TBackgroundLoad { None, Light, Bursts, Full };

// "none", "light", "bursts", "full".
QString BackgroundWord(TBackgroundLoad Load);
std::optional<TBackgroundLoad> BackgroundFromWord(const QString& Word);
