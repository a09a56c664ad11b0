// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace LastLevelCache {

// The bytes of the smallest last-level cache of the machine, as sysfs lists each CPU's caches:
// of the highest level that holds data, the smallest instance. None when sysfs tells nothing.
std::optional<std::uint64_t> SmallestBytes(const QString& SysfsRoot = QStringLiteral("/sys"));

// A size as sysfs writes it, "32768K" or "8M"; none when it is not one.
std::optional<std::uint64_t> ParseSize(QStringView Text);

} // namespace LastLevelCache
