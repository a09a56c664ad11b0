// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/LastLevelCache.h"

#include <QDir>
#include <QFile>

namespace {

// Walks the cache folders that sysfs keeps for each CPU and finds the smallest cache of the
// highest level, instruction caches aside. Attributes are read as short trimmed text. A file that
// does not open gives an empty string, which then fails to parse as a level or a size, so that the
// entry is skipped and the search goes on.
QString ReadText(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.read(256)).trimmed();
}

} // namespace

namespace LastLevelCache {

std::optional<std::uint64_t> ParseSize(QStringView Text) {
    std::uint64_t unit = 1;
    if (Text.endsWith(u'K'))
        unit = 1 << 10;
    else if (Text.endsWith(u'M'))
        unit = 1 << 20;
    else if (Text.endsWith(u'G'))
        unit = 1 << 30;
    if (unit != 1)
        Text.chop(1);
    bool ok = false;
    const qulonglong number = Text.toULongLong(&ok);
    // The limit of 2^40 bytes is tested by division before the multiply, so the product cannot
    // wrap: with G, at most 1024 passes.
    if (!ok || number == 0 || number > (std::uint64_t(1) << 40) / unit)
        return std::nullopt;
    return number * unit;
}

std::optional<std::uint64_t> SmallestBytes(const QString& SysfsRoot) {
    const QDir cpus(SysfsRoot + QStringLiteral("/devices/system/cpu"));
    int highest = 0;
    std::optional<std::uint64_t> smallest;
    // The digit in the pattern leaves out neighbours such as cpufreq.
    for (const QString& cpu : cpus.entryList({QStringLiteral("cpu[0-9]*")}, QDir::Dirs)) {
        const QDir caches(cpus.filePath(cpu + QStringLiteral("/cache")));
        for (const QString& index : caches.entryList({QStringLiteral("index*")}, QDir::Dirs)) {
            const QString folder = caches.filePath(index) + u'/';
            if (ReadText(folder + QStringLiteral("type")) == QStringLiteral("Instruction"))
                continue;
            bool ok = false;
            const int level = ReadText(folder + QStringLiteral("level")).toInt(&ok);
            const auto size = ParseSize(ReadText(folder + QStringLiteral("size")));
            if (!ok || !size || level < highest)
                continue;
            // A higher level discards the sizes of lower ones: 1M at level 2, then 32M and 16M at
            // level 3, gives 16M.
            if (level > highest)
                smallest.reset();
            highest = level;
            smallest = std::min(smallest.value_or(*size), *size);
        }
    }
    return smallest;
}

} // namespace LastLevelCache
