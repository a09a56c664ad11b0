// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/CacheBlock.h"
#include "load/kinds/LastLevelCache.h"
#include "load/kinds/LoadKind.h"
#include "load/kinds/SplitMix.h"
#include "support/FakeSysfs.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <sched.h>
#include <span>
#include <thread>
#include <vector>

namespace {

// The block's result written out plainly: every word of the block, summed and xored in order.
std::uint64_t ScalarResult(std::uint64_t Seed) {
    std::uint64_t sum = 0;
    std::uint64_t all = 0;
    for (std::uint64_t k = 0; k < CacheBlock::BlockWords; ++k) {
        const std::uint64_t word = CacheBlock::Word(Seed, k);
        sum += word;
        all ^= word;
    }
    return TSplitMix(sum ^ std::rotl(all, 32)).Next();
}

// A set of whole lines on 64 bytes, as the kind's own.
struct TAlignedSet {
    explicit TAlignedSet(std::size_t Lines)
        : Words(static_cast<std::uint64_t*>(
                    std::aligned_alloc(64, Lines * CacheBlock::LineWords * sizeof(std::uint64_t))),
                &std::free),
          Size(Lines * CacheBlock::LineWords) {}
    std::span<std::uint64_t> Span() const { return {Words.get(), Size}; }

    std::unique_ptr<std::uint64_t, void (*)(void*)> Words;
    std::size_t Size;
};

// The vector units this processor runs, each of which a block must run alike.
std::vector<CacheBlock::TUnit> Units() {
    std::vector<CacheBlock::TUnit> units = {CacheBlock::TUnit::Pairs};
    if (CacheBlock::Runs(CacheBlock::TUnit::Lines))
        units.push_back(CacheBlock::TUnit::Lines);
    return units;
}

TEST(CacheKind, PinnedResultsAreTheScalarOnesAndEverySetSizeAndUnitGivesThem) {
    const TLoadKind* kind = FindLoadKind(TCacheKind::Key);
    ASSERT_NE(kind, nullptr);
    ASSERT_EQ(kind->Pinned.size(), 4u);
    // One line; a pass and a line over; a set that the block fills in two full passes; one of
    // seven full passes and a short eighth.
    const std::vector<std::size_t> lines = {1, CacheBlock::BlockWords / 8 + 1,
                                            CacheBlock::BlockWords / 16, 100003};
    for (std::uint64_t seed = 0; seed < kind->Pinned.size(); ++seed) {
        SCOPED_TRACE(seed);
        EXPECT_EQ(kind->Pinned[seed], ScalarResult(seed));
        EXPECT_EQ(kind->Reference(seed), ScalarResult(seed));
        for (const CacheBlock::TUnit unit : Units())
            for (const std::size_t count : lines) {
                TAlignedSet set(count);
                EXPECT_EQ(CacheBlock::RunOn(unit, seed, set.Span()), ScalarResult(seed))
                    << count << " lines, unit " << int(unit);
            }
    }
}

TEST(CacheKind, ABlockGivesTheSameResultTwiceAndOnTwoCores) {
    const TLoadKind* kind = FindLoadKind(TCacheKind::Key);
    ASSERT_NE(kind, nullptr);
    const std::uint64_t seed = 0x5EED;
    std::vector<TBlockResult> results(3);
    const auto onCpu = [&](int Cpu, int Slot) {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        CPU_SET(Cpu, &cpus);
        sched_setaffinity(0, sizeof cpus, &cpus);
        results[std::size_t(Slot)] = kind->Compute(seed);
        if (Slot == 0)
            results[2] = kind->Compute(seed);
    };
    const int second = std::thread::hardware_concurrency() > 1 ? 1 : 0;
    std::thread(onCpu, 0, 0).join();
    std::thread(onCpu, second, 1).join();
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
    EXPECT_EQ(results[0], ScalarResult(seed));
}

// Each word of a small set in turn, and words of a set that the block fills more than once, in
// its first pass, in one that checks what the pass before rewrote, and in its last, short one: a
// wrong bit anywhere, high or low, is caught in the block that wrote it and told where.
TEST(CacheKind, AWordFlippedBetweenItsWriteAndItsCheckIsCaughtWithItsPlaceAndBits) {
    struct TCase {
        std::size_t Lines;
        std::vector<std::uint64_t> Words;
        std::uint64_t Bits;
        std::uint64_t Pass = 0;
    };
    std::vector<std::uint64_t> every(5 * CacheBlock::LineWords);
    for (std::size_t k = 0; k < every.size(); ++k)
        every[k] = k;
    // 4099 lines: 191 full passes and one of the last 3523 lines of the block.
    const std::uint64_t lastLines = CacheBlock::BlockWords / 8 - 191 * 4099;
    const std::vector<TCase> cases = {
        {5, every, 1},
        {5, every, std::uint64_t(1) << 63},
        {5, every, 0x8000, 1},
        {4099, {0, 4099 * 8 - 1, 12345}, 0x30},
        {4099, {0, 4099 * 8 - 1, 777}, 0x4000'0000, 1},
        {4099, {0, lastLines * 8 - 1}, 0x2, 191},
        {CacheBlock::BlockWords / 8, {CacheBlock::BlockWords - 1}, 0x100},
        {CacheBlock::BlockWords / 16, {0, CacheBlock::BlockWords / 2 - 1}, 0x10'0000'0000, 1},
    };
    const TLoadKind* kind = FindLoadKind(TCacheKind::Key);
    ASSERT_NE(kind, nullptr);
    for (const TCase& test : cases) {
        TAlignedSet set(test.Lines);
        for (const std::uint64_t word : test.Words) {
            const CacheBlock::TUnit unit = Units()[word % Units().size()];
            SCOPED_TRACE(testing::Message() << test.Lines << " lines, word " << word << ", pass "
                                            << test.Pass << ", unit " << int(unit));
            const CacheBlock::TFlip flip{word, test.Bits, test.Pass};
            TakeBlockFault();
            EXPECT_FALSE(CacheBlock::RunOn(unit, 7, set.Span(), &flip));
            const std::optional<TBlockFault> fault = TakeBlockFault();
            ASSERT_TRUE(fault);
            EXPECT_EQ(fault->Offset, word * 8);
            EXPECT_EQ(fault->Bits, test.Bits);
            const std::string text = kind->Describe(7, fault);
            EXPECT_NE(text.find(QStringLiteral("offset 0x%1,").arg(word * 8, 0, 16).toStdString()),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find(QStringLiteral("bits 0x%1 differ")
                                    .arg(test.Bits, 16, 16, QLatin1Char('0'))
                                    .toStdString()),
                      std::string::npos)
                << text;
        }
    }
    // The same set clean again: nothing of the flip is left over.
    TAlignedSet set(5);
    TakeBlockFault();
    EXPECT_EQ(CacheBlock::Run(7, set.Span()), ScalarResult(7));
    EXPECT_FALSE(TakeBlockFault());
}

TEST(CacheKind, TheSetIsThreeQuartersOfTheSmallestLastLevelCacheInWholeLines) {
    struct TCase {
        std::uint64_t CacheBytes;
        std::uint64_t Words;
    };
    for (const TCase& test :
         {TCase{32 << 20, (24 << 20) / 8}, TCase{100, 8}, TCase{(8 << 20) + 64, (6 << 20) / 8}}) {
        SCOPED_TRACE(test.CacheBytes);
        EXPECT_EQ(CacheBlock::WorkingSetWords(test.CacheBytes), test.Words);
    }
}

TEST(CacheKind, SizesReadAsSysfsWritesThem) {
    struct TCase {
        const char* Text;
        std::optional<std::uint64_t> Bytes;
    };
    for (const TCase& test :
         {TCase{"32768K", 32 << 20}, TCase{"8M", 8 << 20}, TCase{"512", 512},
          TCase{"1G", std::uint64_t(1) << 30}, TCase{"", std::nullopt}, TCase{"K", std::nullopt},
          TCase{"12X", std::nullopt}, TCase{"-4K", std::nullopt}, TCase{"0K", std::nullopt}}) {
        SCOPED_TRACE(test.Text);
        EXPECT_EQ(LastLevelCache::ParseSize(QString::fromLatin1(test.Text)), test.Bytes);
    }
}

class LastLevelCacheTest : public testing::Test {
protected:
    void AddCache(int Cpu, int Index, int Level, const char* Type, const char* Size) {
        const QString folder =
            QStringLiteral("devices/system/cpu/cpu%1/cache/index%2/").arg(Cpu).arg(Index);
        Sysfs.Write(folder + "level", QByteArray::number(Level) + '\n');
        Sysfs.Write(folder + "type", QByteArray(Type) + '\n');
        Sysfs.Write(folder + "size", QByteArray(Size) + '\n');
    }

    FakeSysfs Sysfs;
};

// Two dies of unequal caches, as some processors have: the smaller one, so that every core
// runs the same set.
TEST_F(LastLevelCacheTest, TheSmallestCacheOfTheHighestLevelCounts) {
    for (int cpu = 0; cpu < 4; ++cpu) {
        AddCache(cpu, 0, 1, "Data", "48K");
        AddCache(cpu, 1, 1, "Instruction", "32K");
        AddCache(cpu, 2, 2, "Unified", "1024K");
        AddCache(cpu, 3, 3, "Unified", cpu < 2 ? "98304K" : "32768K");
    }
    EXPECT_EQ(LastLevelCache::SmallestBytes(Sysfs.Root()), std::uint64_t(32) << 20);
}

TEST_F(LastLevelCacheTest, WithoutAThirdLevelTheSecondIsTheLast) {
    AddCache(0, 0, 1, "Data", "64K");
    AddCache(0, 1, 2, "Unified", "2048K");
    AddCache(0, 2, 4, "Instruction", "4096K");
    EXPECT_EQ(LastLevelCache::SmallestBytes(Sysfs.Root()), std::uint64_t(2) << 20);
}

TEST_F(LastLevelCacheTest, NothingListedOrNothingReadableTellsNothing) {
    EXPECT_FALSE(LastLevelCache::SmallestBytes(Sysfs.Root()));
    AddCache(0, 0, 3, "Unified", "lots");
    EXPECT_FALSE(LastLevelCache::SmallestBytes(Sysfs.Root()));
}

} // namespace
