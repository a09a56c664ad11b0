// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/CpuTopology.h"
#include "platform/os/Processors.h"
#include "support/FakeSysfs.h"

#include <gtest/gtest.h>

namespace {

// An empty Siblings writes no sibling list.
void AddCpu(FakeSysfs& Sys, int Cpu, int Package, int Core, const QByteArray& Siblings) {
    const QString folder = QStringLiteral("devices/system/cpu/cpu%1/topology/").arg(Cpu);
    Sys.Write(folder + "physical_package_id", QByteArray::number(Package) + '\n');
    Sys.Write(folder + "core_id", QByteArray::number(Core) + '\n');
    if (!Siblings.isEmpty())
        Sys.Write(folder + "thread_siblings_list", Siblings + '\n');
}

// "cpu:physical core.thread" per place, "?" after a place of unknown topology.
std::string Described(const TCpuTopology& Topology) {
    // Keeps the order that Places() gives, so the expected texts also pin down that places are
    // sorted by CPU number.
    QStringList out;
    for (const TCpuPlace& place : Topology.Places())
        out << QStringLiteral("%1:%2.%3%4")
                   .arg(place.Cpu)
                   .arg(place.PhysicalCore)
                   .arg(place.Thread)
                   .arg(place.Known ? "" : "?");
    return out.join(' ').toStdString();
}

using TGroups = std::vector<std::vector<int>>;

// The result is sorted and free of duplicates: "4,1,1" gives 1 and 4. One bad piece voids the
// whole list, so "0,,1" gives nothing rather than 0 and 1. A trailing newline is accepted, as
// sysfs files end in one, and a range as huge as 0-99999999 is refused instead of being expanded.
TEST(CpuTopology, ParsesTheKernelsCpuLists) {
    const struct {
        const char* text;
        std::vector<int> cpus;
    } cases[] = {
        {"0,4", {0, 4}},    {"0-1", {0, 1}},
        {"5", {5}},         {"0-3,8,10-11\n", {0, 1, 2, 3, 8, 10, 11}},
        {"4,1,1", {1, 4}},  {"", {}},
        {"3-1", {}},        {"0-", {}},
        {"-1", {}},         {"0,,1", {}},
        {"x", {}},          {"0-2x", {}},
        {"0-99999999", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CpuTopology::ParseList(QString::fromLatin1(c.text)), c.cpus) << c.text;
}

// Intel numbers a core's second threads after all first ones.
TEST(CpuTopology, TwoThreadsPerCoreListedApart) {
    // CPUs 1 and 5 both get core id 1 and the list "1,5". CPU 5 stands second in it, which makes
    // it thread 2, and core id 1 is the second core met, hence physical core 2.
    FakeSysfs sys;
    for (int cpu = 0; cpu < 8; ++cpu)
        AddCpu(sys, cpu, 0, cpu % 4,
               QByteArray::number(cpu % 4) + ',' + QByteArray::number(cpu % 4 + 4));
    const TCpuTopology topology({0, 1, 2, 3, 4, 5, 6, 7}, sys.Root());
    EXPECT_EQ(Described(topology), "0:1.1 1:2.1 2:3.1 3:4.1 4:1.2 5:2.2 6:3.2 7:4.2");
    EXPECT_EQ(topology.ByPhysicalCore(), TGroups({{0, 4}, {1, 5}, {2, 6}, {3, 7}}));
    ASSERT_TRUE(topology.Find(5));
    EXPECT_EQ(PhysicalCoreText(*topology.Find(5)), "physical core 2, thread 2");
    EXPECT_EQ(topology.Find(5)->Siblings, std::vector<int>({1, 5}));
    EXPECT_EQ(topology.Find(5)->CoreId, 1);
    EXPECT_EQ(topology.Find(5)->Package, 0);
    // A CPU outside the processor set has no place, and Find answers with a null pointer.
    EXPECT_FALSE(topology.Find(8));
}

// AMD numbers a core's threads next to each other; a second package starts its core ids anew.
TEST(CpuTopology, TwoThreadsPerCoreListedTogetherOnTwoPackages) {
    FakeSysfs sys;
    for (int cpu = 0; cpu < 8; ++cpu) {
        // Rounds down to the even CPU of a pair: CPU 7 gives 6, so its list is "6-7", in package 1
        // with core id 1.
        const int first = cpu / 2 * 2;
        AddCpu(sys, cpu, cpu / 4, cpu / 2 % 2,
               QByteArray::number(first) + '-' + QByteArray::number(first + 1));
    }
    // The processor set passed in any order.
    const TCpuTopology topology({7, 6, 5, 4, 3, 2, 1, 0}, sys.Root());
    EXPECT_EQ(Described(topology), "0:1.1 1:1.2 2:2.1 3:2.2 4:3.1 5:3.2 6:4.1 7:4.2");
    EXPECT_EQ(topology.ByPhysicalCore(), TGroups({{0, 1}, {2, 3}, {4, 5}, {6, 7}}));
    // CPUs 2 and 6 both have core id 1 but belong to physical cores 2 and 4, so a core id
    // identifies a core only together with its package.
    EXPECT_EQ(topology.Find(6)->Package, 1);
    EXPECT_EQ(topology.Find(6)->CoreId, 1);
}

// P-cores with two threads each, then E-cores with one.
TEST(CpuTopology, HybridProcessor) {
    FakeSysfs sys;
    // The core ids have gaps on purpose: 0, 4, 8 and 12 for the paired CPUs, then 16 to 23 for the
    // single ones. Physical core numbers must still run from 1 to 12 without a hole.
    for (int cpu = 0; cpu < 8; ++cpu)
        AddCpu(sys, cpu, 0, cpu / 2 * 4,
               QByteArray::number(cpu / 2 * 2) + '-' + QByteArray::number(cpu / 2 * 2 + 1));
    for (int cpu = 8; cpu < 16; ++cpu)
        AddCpu(sys, cpu, 0, cpu + 8, QByteArray::number(cpu));
    const TCpuTopology topology({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, sys.Root());
    EXPECT_EQ(Described(topology), "0:1.1 1:1.2 2:2.1 3:2.2 4:3.1 5:3.2 6:4.1 7:4.2 "
                                   "8:5.1 9:6.1 10:7.1 11:8.1 12:9.1 13:10.1 14:11.1 15:12.1");
    EXPECT_EQ(
        topology.ByPhysicalCore(),
        TGroups({{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8}, {9}, {10}, {11}, {12}, {13}, {14}, {15}}));
    EXPECT_EQ(PhysicalCoreText(*topology.Find(9)), "physical core 6, thread 1");
}

// Sharing a package does not make two CPUs threads of one core; each list names just its own CPU,
// so both are thread 1.
TEST(CpuTopology, TwoCpusWithoutSiblings) {
    FakeSysfs sys;
    AddCpu(sys, 0, 0, 0, "0");
    AddCpu(sys, 1, 0, 1, "1");
    const TCpuTopology topology({0, 1}, sys.Root());
    EXPECT_EQ(Described(topology), "0:1.1 1:2.1");
    EXPECT_EQ(topology.ByPhysicalCore(), TGroups({{0}, {1}}));
}

// Physical cores are numbered over the processor set; threads keep their place in the core.
TEST(CpuTopology, AProcessorSetOfSecondThreadsOnly) {
    FakeSysfs sys;
    for (int cpu = 0; cpu < 8; ++cpu)
        AddCpu(sys, cpu, 0, cpu % 4,
               QByteArray::number(cpu % 4) + ',' + QByteArray::number(cpu % 4 + 4));
    // CPUs 1 and 3 are not in the set but still stand first in the sibling lists, so 5 and 7
    // remain thread 2. Their cores, 2 and 4 in the full set, become 1 and 2 here.
    const TCpuTopology topology({5, 7}, sys.Root());
    EXPECT_EQ(Described(topology), "5:1.2 7:2.2");
    EXPECT_EQ(topology.ByPhysicalCore(), TGroups({{5}, {7}}));
}

TEST(CpuTopology, ACpuWithoutASiblingListIsACoreOfItsOwn) {
    FakeSysfs sys;
    AddCpu(sys, 0, 0, 0, "0");
    AddCpu(sys, 1, 0, 1, "x");   // not a list
    AddCpu(sys, 2, 0, 2, "0");   // a list without the CPU itself
    AddCpu(sys, 4, 0, 4, "");    // package and core, but no list
    AddCpu(sys, 5, 0, 4, "4-5"); // its sibling is CPU 4, which does not say so
    // CPU 3 has no folder at all.
    const TCpuTopology topology({0, 1, 2, 3, 4, 5}, sys.Root());
    // CPUs 1 to 4 fall back to thread 1 of a core of their own and are marked unknown. CPU 5
    // counts as known because its own list contains it; it is second there, hence thread 2, yet it
    // is not grouped with CPU 4, whose topology is unknown.
    EXPECT_EQ(Described(topology), "0:1.1 1:2.1? 2:3.1? 3:4.1? 4:5.1? 5:6.2");
    EXPECT_EQ(topology.ByPhysicalCore(), TGroups({{0}, {1}, {2}, {3}, {4}, {5}}));
    const TCpuPlace& missing = *topology.Find(3);
    // Ids that cannot be read are -1, and the sibling list falls back to the CPU itself, so it is
    // not empty.
    EXPECT_EQ(missing.Package, -1);
    EXPECT_EQ(missing.CoreId, -1);
    EXPECT_EQ(missing.Siblings, std::vector<int>({3}));
    EXPECT_EQ(PhysicalCoreText(missing), "physical core 4, thread 1, topology unknown");
    // The ids are kept even though the sibling list is missing; one unreadable file does not
    // discard the others.
    EXPECT_EQ(topology.Find(4)->CoreId, 4);
}

TEST(CpuTopology, TheRunningMachineGivesEveryCpuOnePlace) {
    const std::vector<int> ids = Processors::CpuIds();
    ASSERT_FALSE(ids.empty());
    const TCpuTopology topology(ids);
    ASSERT_EQ(topology.Places().size(), ids.size());
    std::vector<int> grouped;
    int core = 0;
    for (const std::vector<int>& group : topology.ByPhysicalCore()) {
        // Groups come in the order of their physical core, so the running count must equal the
        // number stored in each place.
        ++core;
        ASSERT_FALSE(group.empty()) << "physical core " << core << " has no CPU";
        for (std::size_t i = 0; i < group.size(); ++i) {
            const TCpuPlace* place = topology.Find(group[i]);
            ASSERT_TRUE(place);
            EXPECT_TRUE(place->Known) << "CPU " << place->Cpu << ": sysfs lists no siblings";
            EXPECT_EQ(place->PhysicalCore, core);
            EXPECT_GE(place->Thread, 1);
            // Threads must rise within a group but need not be consecutive, since the processor
            // set may leave out a sibling.
            if (i > 0) {
                EXPECT_GT(place->Thread, topology.Find(group[i - 1])->Thread);
            }
        }
        grouped.insert(grouped.end(), group.begin(), group.end());
    }
    // Joined groups follow core order, for example 0, 4, 1, 5, so they are sorted before the
    // comparison with the ascending ids. Equality then shows that no CPU was dropped or placed
    // twice.
    std::sort(grouped.begin(), grouped.end());
    EXPECT_EQ(grouped, ids);
}

} // namespace
