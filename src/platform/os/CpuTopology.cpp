// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/CpuTopology.h"

#include "platform/os/SysfsText.h"

#include <QList>
#include <algorithm>
#include <array>
#include <fcntl.h>
#include <map>
#include <optional>
#include <unistd.h>

namespace {

// No machine has this many CPUs; a list that claims it is garbage, not a reason to allocate.
constexpr int MostCpus = 1 << 20;

std::optional<int> CpuNumber(QStringView Text) {
    // toInt alone would also take a sign or surrounding blanks, so only plain digits get through
    // to it.
    if (Text.isEmpty() ||
        !std::all_of(Text.begin(), Text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const int number = Text.toInt(&ok);
    // A number too large for int clears ok; the highest id accepted is 1048575.
    return ok && number < MostCpus ? std::optional(number) : std::nullopt;
}

int NumberIn(const QString& Path) {
    bool ok = false;
    const int number = ReadSysfsText(Path).toInt(&ok);
    // Unreadable, not a number and negative all become -1, the unknown value of TCpuPlace.
    return ok && number >= 0 ? number : -1;
}

} // namespace

namespace CpuTopology {

// One bad item voids the whole list, so a caller never works with part of it. Empty text splits
// into one empty item, which is no number, and so gives an empty list too.
std::vector<int> ParseList(QStringView Text) {
    std::vector<int> cpus;
    for (QStringView item : Text.trimmed().split(u',')) {
        const qsizetype dash = item.indexOf(u'-');
        const auto first = CpuNumber(dash < 0 ? item : item.left(dash));
        // A single number is a range of one. In "1-2-3" the part after the first dash is "2-3",
        // which is not all digits, so the list is refused.
        const auto last = dash < 0 ? first : CpuNumber(item.mid(dash + 1));
        if (!first || !last || *last < *first)
            return {};
        for (int cpu = *first; cpu <= *last; ++cpu)
            cpus.push_back(cpu);
    }
    // Items may overlap or come in any order: "8,2-4,3" becomes 2, 3, 4, 8. The constructor's
    // binary searches depend on this order.
    std::sort(cpus.begin(), cpus.end());
    cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
    return cpus;
}

} // namespace CpuTopology

TCpuTopology::TCpuTopology(const std::vector<int>& CpuIds, const QString& SysfsRoot) {
    std::vector<int> ids = CpuIds;
    // Ascending ids without repeats fix the core numbering and the order of FPlaces, which Find
    // searches by halves.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    // A core is known by its lowest sibling, which every thread of it lists alike; a CPU of
    // unknown siblings is a core of its own, apart from any known core's key.
    std::map<std::pair<bool, int>, int> coreNumbers;
    for (int cpu : ids) {
        const QString folder =
            SysfsRoot + QStringLiteral("/devices/system/cpu/cpu%1/topology/").arg(cpu);
        TCpuPlace place;
        place.Cpu = cpu;
        place.Package = NumberIn(folder + QStringLiteral("physical_package_id"));
        place.CoreId = NumberIn(folder + QStringLiteral("core_id"));
        place.Siblings =
            CpuTopology::ParseList(ReadSysfsText(folder + QStringLiteral("thread_siblings_list")));
        // A sibling list that leaves out the CPU itself is no more use than an empty one; both
        // make the place unknown.
        place.Known = std::binary_search(place.Siblings.begin(), place.Siblings.end(), cpu);
        if (!place.Known)
            place.Siblings = {cpu};
        // The thread number is the position among all siblings, given or not: with siblings 2 and
        // 10, CPU 10 is thread 2 even when CPU 2 was not asked for.
        place.Thread = int(std::lower_bound(place.Siblings.begin(), place.Siblings.end(), cpu) -
                           place.Siblings.begin()) +
                       1;
        // A key seen before keeps its number and a new one takes the next, the size being read
        // before the insertion. CPUs 0, 1, 8 and 9 with siblings 0,8 and 1,9 get cores 1, 2, 1, 2.
        // An unknown CPU 4 stays apart from a core whose lowest sibling is 4, because the flag is
        // part of the key.
        place.PhysicalCore =
            coreNumbers
                .try_emplace({place.Known, place.Siblings.front()}, int(coreNumbers.size()) + 1)
                .first->second;
        FPlaces.push_back(std::move(place));
    }
}

const TCpuPlace* TCpuTopology::Find(int Cpu) const {
    // The pointer returned leads into FPlaces and is valid only as long as this object holds its
    // places.
    const auto place = std::lower_bound(FPlaces.begin(), FPlaces.end(), Cpu,
                                        [](const TCpuPlace& p, int cpu) { return p.Cpu < cpu; });
    return place != FPlaces.end() && place->Cpu == Cpu ? &*place : nullptr;
}

std::vector<std::vector<int>> TCpuTopology::ByPhysicalCore() const {
    std::vector<std::vector<int>> groups;
    for (const TCpuPlace& place : FPlaces) {
        // Core numbers have no gaps and first appear in ascending order, so this adds one group at
        // a time and leaves none empty.
        if (groups.size() < std::size_t(place.PhysicalCore))
            groups.resize(std::size_t(place.PhysicalCore));
        groups[std::size_t(place.PhysicalCore) - 1].push_back(place.Cpu);
    }
    return groups;
}

QString PhysicalCoreText(const TCpuPlace& Place) {
    const QString text =
        QStringLiteral("physical core %1, thread %2").arg(Place.PhysicalCore).arg(Place.Thread);
    return Place.Known ? text : text + QStringLiteral(", topology unknown");
}
