// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

namespace LevelThreeCache {

// The lowest CPU sharing the CPU's level 3 cache, which names the cache: two CPUs with one key
// share it. None where the kernel lists none.
std::optional<int> Key(int Cpu, const QString& SysfsRoot = QStringLiteral("/sys"));

} // namespace LevelThreeCache
