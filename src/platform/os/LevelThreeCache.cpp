// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/LevelThreeCache.h"

#include "platform/os/CpuTopology.h"
#include "platform/os/SysfsText.h"

#include <QDir>

namespace LevelThreeCache {

std::optional<int> Key(int Cpu, const QString& SysfsRoot) {
    const QDir caches(SysfsRoot + QStringLiteral("/devices/system/cpu/cpu%1/cache").arg(Cpu));
    std::optional<int> key;
    int highest = -1;
    for (const QString& name : caches.entryList({QStringLiteral("index*")}, QDir::Dirs)) {
        bool ok = false;
        // The digits after "index" are compared as numbers, since sorting by name would put
        // "index10" before "index2".
        const int index = QStringView(name).mid(5).toInt(&ok);
        if (!ok || index <= highest ||
            ReadSysfsText(caches.filePath(name + QStringLiteral("/level"))) != QLatin1String("3"))
            continue;
        const std::vector<int> shared = CpuTopology::ParseList(
            ReadSysfsText(caches.filePath(name + QStringLiteral("/shared_cpu_list"))));
        if (shared.empty())
            continue;
        // Raised only once an entry has given a CPU list, so a level 3 entry with an empty list
        // does not shut out a lower one that is read later.
        highest = index;
        key = shared.front();
    }
    return key;
}

} // namespace LevelThreeCache
