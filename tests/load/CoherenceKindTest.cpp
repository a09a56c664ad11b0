// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/CoherenceKind.h"
#include "load/kinds/CoherencePartner.h"
#include "load/kinds/CoherenceRing.h"
#include "platform/os/Processors.h"
#include "support/FakeSysfs.h"

#include <QString>
#include <cstdint>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using CoherenceRing::TWay;

const TLoadKind& Kind() {
    return TCoherenceKind::Descriptor;
}

// Runs `Work` on a thread of its own pinned to `Cpu`: a worker's partner thread lives as long as
// its worker, so each test's blocks get theirs afresh.
template <class TWork> void OnCpu(int Cpu, TWork Work) {
    std::thread([&] {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        CPU_SET(Cpu, &cpus);
        ASSERT_EQ(sched_setaffinity(0, sizeof cpus, &cpus), 0);
        Work();
    }).join();
}

std::string Hex(std::uint64_t Bits) {
    return QStringLiteral("bits 0x%1 differ").arg(Bits, 16, 16, QLatin1Char('0')).toStdString();
}

class CoherenceKindTest : public testing::Test {
protected:
    void SetUp() override {
        if (Processors::Count() < 2)
            GTEST_SKIP() << "the kind needs two processors";
        First = Processors::CpuIds()[0];
        const std::optional<int> taken = CoherencePartner::Take(First);
        CoherencePartner::Release(First, taken);
        Partner = taken.value_or(-1);
        ASSERT_NE(Partner, -1);
        ASSERT_NE(Partner, First);
    }

    int First = -1;
    int Partner = -1;
};

TEST_F(CoherenceKindTest, TheExchangeGivesTheReferenceAndThePinnedResultsOnTwoCores) {
    ASSERT_TRUE(Kind().Support({}).Supported);
    ASSERT_EQ(Kind().Pinned.size(), 4u);
    const int second = Processors::CpuIds()[1];
    for (std::uint64_t seed = 0; seed < Kind().Pinned.size(); ++seed) {
        SCOPED_TRACE(seed);
        EXPECT_EQ(Kind().Reference(seed), Kind().Pinned[seed]);
        for (const int cpu : {First, second})
            OnCpu(cpu, [&] {
                EXPECT_EQ(Kind().Compute(seed), Kind().Pinned[seed]) << "on CPU " << cpu;
                EXPECT_FALSE(TakeBlockFault());
            });
    }
    EXPECT_NE(Kind().Pinned[0], Kind().Pinned[1]);
}

// A word of a message made wrong after its check word, either way, early, late and at the end
// of the ring: caught in its block, told with its number, its word, its bits and both CPUs.
TEST_F(CoherenceKindTest, AMessageFlippedInFlightIsCaughtAndNamesBothCpus) {
    struct TCase {
        TWay Way;
        std::uint32_t Message;
        int Word;
        std::uint64_t Bits;
        const char* WordText;
    };
    const std::vector<TCase> cases = {
        {TWay::ToPartner, 0, 1, 1, "payload word 1"},
        {TWay::ToWorker, 812, 3, std::uint64_t(1) << 63, "payload word 3"},
        {TWay::ToPartner, CoherenceRing::BlockMessages - 1, 7, 0x10, "its check word"},
        {TWay::ToWorker, 40, 0, 0x100, "its number"},
        {TWay::ToWorker, CoherenceRing::Slots, 6, 0x8000, "payload word 6"},
    };
    OnCpu(First, [&] {
        for (const TCase& test : cases) {
            SCOPED_TRACE(testing::Message() << "message " << test.Message << " word " << test.Word);
            const CoherenceRing::TFlip flip{test.Way, test.Message, test.Word, test.Bits};
            TakeBlockFault();
            EXPECT_FALSE(CoherenceKind::Run(9, &flip));
            const std::optional<TBlockFault> fault = TakeBlockFault();
            ASSERT_TRUE(fault);
            EXPECT_EQ(fault->Bits, test.Bits);
            const CoherenceKind::TFaultPlace place = CoherenceKind::PlaceOf(*fault);
            const bool out = test.Way == TWay::ToPartner;
            EXPECT_EQ(place.From, out ? First : Partner);
            EXPECT_EQ(place.To, out ? Partner : First);
            const std::string text = Kind().Describe(9, fault);
            const std::string where = QStringLiteral("message %1 from CPU %2 to CPU %3")
                                          .arg(test.Message)
                                          .arg(place.From)
                                          .arg(place.To)
                                          .toStdString();
            EXPECT_NE(text.find(where), std::string::npos) << text;
            EXPECT_NE(text.find(Hex(test.Bits)), std::string::npos) << text;
            EXPECT_NE(text.find(test.WordText), std::string::npos) << text;
        }
        // Nothing of a flip is left over for the next block.
        EXPECT_EQ(CoherenceKind::Run(9), Kind().Reference(9));
        EXPECT_FALSE(TakeBlockFault());
    });
}

// A message number made zero reads as a slot still empty. Where a later message fills the slot
// the receiver sees that one's number; on the last lap nothing does, and the side that waits
// gives up: the worker past its patience, and the partner once the worker, done with its own
// side, tells it to. Either way the block is wrong, not stuck, and names the message.
TEST_F(CoherenceKindTest, AMessageNumberMadeZeroIsAWrongResultNotAWaitForever) {
    struct TCase {
        TWay Way;
        std::uint32_t Message;
    };
    const std::vector<TCase> cases = {{TWay::ToWorker, 40},
                                      {TWay::ToWorker, CoherenceRing::BlockMessages - 1},
                                      {TWay::ToPartner, CoherenceRing::BlockMessages - 1}};
    OnCpu(First, [&] {
        for (const TCase& test : cases) {
            SCOPED_TRACE(testing::Message() << "message " << test.Message);
            const std::uint64_t zeroing = test.Message + 1;
            const CoherenceRing::TFlip flip{test.Way, test.Message, 0, zeroing};
            TakeBlockFault();
            EXPECT_FALSE(CoherenceKind::Run(5, &flip));
            const std::optional<TBlockFault> fault = TakeBlockFault();
            ASSERT_TRUE(fault);
            const CoherenceKind::TFaultPlace place = CoherenceKind::PlaceOf(*fault);
            EXPECT_EQ(place.Message, test.Message);
            EXPECT_EQ(place.Word, 0);
            EXPECT_FALSE(place.Total);
            const bool out = test.Way == TWay::ToPartner;
            EXPECT_EQ(place.From, out ? First : Partner);
            EXPECT_EQ(place.To, out ? Partner : First);
            // What the receiver waited for against what the slot held, a later number or none.
            if (test.Message + CoherenceRing::Slots >= CoherenceRing::BlockMessages)
                EXPECT_EQ(fault->Bits, zeroing);
            else
                EXPECT_EQ(fault->Bits, zeroing ^ (zeroing + CoherenceRing::Slots));
        }
        // The block given up leaves nothing behind for the next.
        EXPECT_EQ(CoherenceKind::Run(5), Kind().Reference(5));
        EXPECT_FALSE(TakeBlockFault());
    });
}

// More workers than CPUs, or one on every CPU: each partner shares its CPU with other workers and
// partners, and a pair whose other half is descheduled behind another pair must still get on.
// Every block comes out as pinned.
TEST_F(CoherenceKindTest, PairsThatShareTheirCpusAllGiveThePinnedResults) {
    const std::vector<int> all = Processors::CpuIds();
    const int second = all[1];
    struct TCase {
        const char* Name;
        std::vector<int> Workers;
        bool Crossed;
    };
    const std::vector<TCase> cases = {
        {"two workers on each of two CPUs, each CPU the other's partner",
         {First, second, First, second},
         true},
        {"a worker on every CPU", all, false}};
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        if (test.Crossed) {
            CoherencePartner::SetFor(First, second);
            CoherencePartner::SetFor(second, First);
        }
        std::vector<std::vector<TBlockResult>> results(test.Workers.size());
        std::vector<std::thread> workers;
        for (std::size_t k = 0; k < test.Workers.size(); ++k)
            workers.emplace_back([&, k] {
                OnCpu(test.Workers[k], [&] {
                    for (std::size_t block = 0; block < 3; ++block)
                        results[k].push_back(Kind().Compute((k + block) % Kind().Pinned.size()));
                });
            });
        for (std::thread& worker : workers)
            worker.join();
        CoherencePartner::SetFor(First, std::nullopt);
        CoherencePartner::SetFor(second, std::nullopt);
        for (std::size_t k = 0; k < results.size(); ++k)
            for (std::size_t block = 0; block < results[k].size(); ++block)
                EXPECT_EQ(results[k][block], Kind().Pinned[(k + block) % Kind().Pinned.size()])
                    << "worker " << k << " on CPU " << test.Workers[k] << ", block " << block;
    }
}

// In a load of many cores, a block's partner is a CPU that no other block loads while there is
// one; and the retests' choice stands over the kind's own.
TEST_F(CoherenceKindTest, APartnerLoadedIsNotTakenAgainWhileAnotherIsFree) {
    const std::optional<int> first = CoherencePartner::Take(First);
    ASSERT_EQ(first, Partner);
    if (Processors::Count() > 2) {
        const std::optional<int> second = CoherencePartner::Take(First);
        ASSERT_TRUE(second);
        EXPECT_NE(*second, *first);
        EXPECT_NE(*second, First);
        CoherencePartner::Release(First, second);
    }
    CoherencePartner::Release(First, first);
    EXPECT_EQ(CoherencePartner::Take(First), Partner);
    CoherencePartner::Release(First, Partner);

    const int chosen = Processors::CpuIds().back();
    CoherencePartner::SetFor(First, chosen);
    EXPECT_EQ(CoherencePartner::Take(First), chosen);
    CoherencePartner::Release(First, chosen);
    CoherencePartner::SetFor(First, std::nullopt);
    EXPECT_EQ(CoherencePartner::Take(First), Partner);
    CoherencePartner::Release(First, Partner);
}

TEST(CoherenceFault, APlaceComesBackFromItsFaultAndATotalNamesThePair) {
    const std::vector<CoherenceKind::TFaultPlace> places = {
        {0, 1, false, 0, 1}, {(1u << 24) - 1, 7, false, 65535, 3}, {0, 2, true, 14, 2}};
    for (const CoherenceKind::TFaultPlace& place : places) {
        SCOPED_TRACE(place.Message);
        const CoherenceKind::TFaultPlace back =
            CoherenceKind::PlaceOf(CoherenceKind::FaultOf(place, 0x5));
        EXPECT_EQ(back.Message, place.Message);
        EXPECT_EQ(back.Word, place.Word);
        EXPECT_EQ(back.Total, place.Total);
        EXPECT_EQ(back.From, place.From);
        EXPECT_EQ(back.To, place.To);
    }
    const std::string text = Kind().Describe(0, CoherenceKind::FaultOf({0, 0, true, 3, 7}, 0x40));
    EXPECT_NE(text.find("lock xadd total of CPU 3 and CPU 7"), std::string::npos) << text;
    EXPECT_NE(text.find(Hex(0x40)), std::string::npos) << text;
}

// Eight CPUs, two threads a core, siblings n and n + 4 as Intel numbers them.
class CoherencePartnerTest : public testing::Test {
protected:
    void AddCpus(int Caches) {
        for (int cpu = 0; cpu < 8; ++cpu) {
            const int core = cpu % 4;
            const QString folder = QStringLiteral("devices/system/cpu/cpu%1/").arg(cpu);
            Sysfs.AddCpu(cpu, 0, core, -1);
            Sysfs.Write(folder + "topology/thread_siblings_list",
                        QByteArray::number(core) + ',' + QByteArray::number(core + 4) + '\n');
            // Cores 0 and 1 behind one cache, 2 and 3 behind the other, where there are two.
            const QByteArray shared =
                Caches == 2 ? (core < 2 ? "0-1,4-5\n" : "2-3,6-7\n") : QByteArray("0-7\n");
            Sysfs.Write(folder + "cache/index3/level", "3\n");
            Sysfs.Write(folder + "cache/index3/shared_cpu_list", shared);
        }
    }

    std::optional<int> Choose(int Cpu, const std::vector<int>& Cpus) const {
        return CoherencePartner::Choose(Cpu, Cpus, Sysfs.Root());
    }

    const std::vector<int> All = {0, 1, 2, 3, 4, 5, 6, 7};
    FakeSysfs Sysfs;
};

TEST_F(CoherencePartnerTest, WithTwoCachesThePartnerIsTheNearestBehindTheOther) {
    AddCpus(2);
    struct TCase {
        int Cpu;
        int Partner;
    };
    for (const TCase test : {TCase{0, 2}, TCase{1, 2}, TCase{3, 4}, TCase{4, 3}, TCase{6, 5}}) {
        SCOPED_TRACE(test.Cpu);
        EXPECT_EQ(Choose(test.Cpu, All), test.Partner);
    }
    // With the other cache's CPUs not the process's, the nearest of its own.
    EXPECT_EQ(Choose(0, {0, 1, 4, 5}), 1);
}

TEST_F(CoherencePartnerTest, WithOneCacheThePartnerIsTheNearestOtherCoreNotASibling) {
    AddCpus(1);
    struct TCase {
        std::vector<int> Cpus;
        int Cpu;
        std::optional<int> Partner;
    };
    const std::vector<TCase> cases = {
        {All, 0, 1},
        {All, 3, 2},
        {All, 4, 3},
        {{0, 4, 6}, 4, 6},
        // A sibling thread where nothing else is; none where the CPU is alone.
        {{0, 4}, 0, 4},
        {{2}, 2, std::nullopt}};
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Cpu);
        EXPECT_EQ(Choose(test.Cpu, test.Cpus), test.Partner);
    }
}

TEST_F(CoherencePartnerTest, WithoutTopologyThePartnerIsTheNearestOtherCpu) {
    EXPECT_EQ(Choose(2, All), 1);
    EXPECT_EQ(Choose(7, {3, 7, 9}), 9);
}

} // namespace
