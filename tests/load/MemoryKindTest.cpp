// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/WorkerPool.h"
#include "load/kinds/LoadKind.h"
#include "load/kinds/MemoryBlock.h"
#include "load/kinds/SplitMix.h"
#include "support/FakeProcessors.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The block's result written out word by word: the three patterns' words as the block checks
// them, summed and xored.
std::uint64_t ScalarResult(std::uint64_t Seed) {
    // The three keys come from one generator in a fixed order, since each Next moves it on:
    // drawing them in another order would give every pattern another key and another result.
    TSplitMix keys(Seed ^ 0x6D656D);
    // The shift leaves the key only bits 40 and up, so the low 40 bits of each word of this
    // pattern stay those of its byte offset, k * 8.
    const std::uint64_t address = keys.Next() << 40;
    const std::uint64_t inversion = keys.Next();
    const std::uint64_t random = keys.Next();
    std::uint64_t sum = 0;
    std::uint64_t all = 0;
    // Addition modulo 2^64 and xor both ignore order, so a unit may gather the words in lanes of
    // any width and still reach this result.
    const auto take = [&](std::uint64_t Word) {
        sum += Word;
        all ^= Word;
    };
    for (std::uint64_t k = 0; k < MemoryBlock::PatternWords; ++k)
        take((k * 8) ^ address);
    for (std::uint64_t k = 0; k < MemoryBlock::PatternWords; ++k) {
        // The multiplier is odd, so no two k below 2^64 give the same product, and the shifted xor
        // can be undone: the words of one pattern all differ.
        std::uint64_t x = inversion + k * 0x9E3779B97F4A7C15;
        x ^= x >> 31;
        take(x);
        take(~x);
        // The word is taken a third time because a word and its complement alone add the same for
        // every x: 2^64 - 1 to the sum and all ones to the xor. With the third, x = 5 adds 4 to
        // the sum, modulo 2^64, and xors in ~5.
        take(x);
    }
    for (std::uint64_t k = 0; k < MemoryBlock::PatternWords; ++k) {
        std::uint64_t x = random + k * 0xD6E8FEB86659FD93;
        x ^= x >> 29;
        x ^= x << 23;
        take(x ^ (x >> 33));
    }
    // The lowest bit of a sum and that of an xor over the same words are equal, so without the
    // rotation they would cancel in bit 0 whatever the words were. Rotated by 32, the xor's bit 32
    // meets the sum's bit 0 instead.
    return TSplitMix(sum ^ std::rotl(all, 32)).Next();
}

// Whether /proc/self/pagemap gives this process the frame of a page of its own, as it does root.
bool ReadsFrameNumbers() {
    static std::uint64_t page = 1;
    QFile pagemap(QStringLiteral("/proc/self/pagemap"));
    if (!pagemap.open(QIODevice::ReadOnly))
        return false;
    const auto size = std::uint64_t(sysconf(_SC_PAGESIZE));
    std::uint64_t entry = 0;
    // The pagemap holds one 8-byte entry for each virtual page, so the page's number times 8 is
    // the place to read: with 4096-byte pages, address 0x403010 lies in page 0x403, whose entry is
    // at 0x2018.
    if (!pagemap.seek(qint64(reinterpret_cast<std::uintptr_t>(&page) / size * 8)) ||
        pagemap.read(reinterpret_cast<char*>(&entry), 8) != 8)
        return false;
    // The low 55 bits hold the frame number. The kernel may let an unprivileged process open and
    // read the file and give it zero there, so only a nonzero number shows that frames can be
    // read.
    return (entry & ((std::uint64_t(1) << 55) - 1)) != 0;
}

// The units this processor runs, pairs first: each must give the scalar results.
std::vector<MemoryBlock::TUnit> Units() {
    // Pairs goes in without a question to Runs, so the list is never empty and each loop over it
    // tests at least one unit.
    std::vector<MemoryBlock::TUnit> units = {MemoryBlock::TUnit::Pairs};
    if (MemoryBlock::Runs(MemoryBlock::TUnit::Lines))
        units.push_back(MemoryBlock::TUnit::Lines);
    return units;
}

// The kind's buffer of the test programs, released again after each test.
class MemoryKindTest : public testing::Test {
protected:
    // This runs after a failed ASSERT too. The watcher goes first, so that claims made by later
    // tests do not reach the counters of the test that set it.
    void TearDown() override {
        MemoryBlock::WatchClaims(nullptr);
        TMemoryKind::Release();
    }

    const TLoadKind& Kind() const { return *FindLoadKind(TMemoryKind::Key); }
};

// The region's size must not enter the result: a small region is filled again and again until the
// pattern's words are used up, and the sums run over the same words either way.
TEST_F(MemoryKindTest, PinnedResultsAreTheScalarOnesWhateverTheRegion) {
    ASSERT_EQ(Kind().Pinned.size(), 4u);
    // A line; an odd number of lines; a region that one pattern fills once and a little more.
    for (const std::size_t lines :
         {std::size_t(1), std::size_t(1001), std::size_t(MemoryBlock::PatternWords / 8 + 3)}) {
        std::vector<std::uint64_t> region(lines * 8);
        for (std::uint64_t seed = 0; seed < Kind().Pinned.size(); ++seed) {
            SCOPED_TRACE(testing::Message() << lines << " lines, seed " << seed);
            EXPECT_EQ(Kind().Pinned[seed], ScalarResult(seed));
            for (const MemoryBlock::TUnit unit : Units())
                EXPECT_EQ(MemoryBlock::RunOn(unit, seed, region, 0), ScalarResult(seed))
                    << "unit " << int(unit);
        }
    }
    // A seed beyond the pinned ones, so the reference has to be computed rather than looked up
    // among them.
    EXPECT_EQ(Kind().Reference(9), ScalarResult(9));
}

TEST_F(MemoryKindTest, ABlockGivesTheSameResultTwiceAndOnTwoCores) {
    std::vector<TBlockResult> results(3);
    // The affinity call with 0 binds the calling thread only, so each block gets a thread of its
    // own and the test's own thread keeps its processors.
    const auto onCpu = [&](int Cpu, std::size_t Slot) {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        CPU_SET(Cpu, &cpus);
        sched_setaffinity(0, sizeof cpus, &cpus);
        results[Slot] = Kind().Compute(0x5EED);
    };
    // With one processor, or a count of 0 for unknown, the second thread uses processor 0 as well,
    // and the test then only shows that the block repeats.
    const int second = std::thread::hardware_concurrency() > 1 ? 1 : 0;
    // Each thread is joined before the next starts, so the blocks run one at a time and the slots
    // need no lock.
    std::thread(onCpu, 0, 0).join();
    std::thread(onCpu, second, 1).join();
    std::thread(onCpu, 0, 2).join();
    // A result must be there first: three blocks that all failed would also equal one another.
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
    EXPECT_EQ(results[0], ScalarResult(0x5EED));
}

TEST_F(MemoryKindTest, AWordFlippedBeforeItsCheckIsCaughtWithItsOffsetAndBits) {
    struct TCase {
        std::size_t Lines;
        std::uint64_t Offset;
        std::uint64_t Word;
        std::uint64_t Bits;
    };
    // The reported offset is the region's offset plus 8 bytes a word. In the second case word 7
    // gives 0x40 + 0x38 = 0x78; in the third, the last word of 1001 lines, 8007, gives 0x123440 +
    // 0xFA38 = 0x132E78.
    const std::vector<TCase> cases = {
        {1, 0, 0, 1},
        {1, 0x40, 7, std::uint64_t(1) << 63},
        {1001, 0x123440, 1001 * 8 - 1, 0x0F00},
        {MemoryBlock::PatternWords / 8, 0, MemoryBlock::PatternWords / 2 + 3, 0x8000'0000},
    };
    for (const MemoryBlock::TUnit unit : Units())
        for (const TCase& test : cases) {
            SCOPED_TRACE(testing::Message() << "unit " << int(unit) << ", " << test.Lines
                                            << " lines, word " << test.Word);
            std::vector<std::uint64_t> region(test.Lines * 8);
            const MemoryBlock::TFlip flip{test.Word, test.Bits};
            // Takes away any fault an earlier run left, so that the one read after the run is this
            // run's own.
            TakeBlockFault();
            EXPECT_FALSE(MemoryBlock::RunOn(unit, 3, region, test.Offset, &flip));
            const std::optional<TBlockFault> fault = TakeBlockFault();
            ASSERT_TRUE(fault);
            EXPECT_EQ(fault->Offset, test.Offset + test.Word * 8);
            EXPECT_EQ(fault->Bits, test.Bits);
            const std::string text = Kind().Describe(3, fault);
            EXPECT_NE(text.find(QStringLiteral("word at offset 0x%1")
                                    .arg(test.Offset + test.Word * 8, 0, 16)
                                    .toStdString()),
                      std::string::npos)
                << text;
            // The offset is written without padding, but the bits always fill sixteen digits:
            // 0x0F00 reads 0x0000000000000f00.
            EXPECT_NE(text.find(QStringLiteral(", bits 0x%1 differ")
                                    .arg(test.Bits, 16, 16, QLatin1Char('0'))
                                    .toStdString()),
                      std::string::npos)
                << text;
        }
    // A flip in the buffer itself, through a claimed region: caught the same way.
    MemoryBlock::SetBufferBytes(std::uint64_t(2) << 20);
    const MemoryBlock::TFlip flip{5, 4};
    TakeBlockFault();
    EXPECT_FALSE(MemoryBlock::Compute(1, &flip));
    const std::optional<TBlockFault> fault = TakeBlockFault();
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->Bits, 4u);
    // The block may claim any region, so only the place within it is known: word 5 is byte 40. The
    // divisor is a region's size cut down to whole 64-byte lines; 2 MiB in three regions, for
    // example, would be 699008 bytes each.
    EXPECT_EQ(fault->Offset % (MemoryBlock::BufferBytes() / MemoryBlock::Regions() / 64 * 64), 40u);
    // Where this process may read frame numbers, the finding names the word's physical address.
    const std::string text = Kind().Describe(1, fault);
    // The comparison works both ways: the address must be named where frames can be read and must
    // be absent where they cannot.
    EXPECT_EQ(text.find(" (physical address 0x") != std::string::npos, ReadsFrameNumbers()) << text;
    // TearDown does not reset the size, so the test sets it for those that follow.
    MemoryBlock::SetBufferBytes(std::uint64_t(4) << 20);
}

// The next block in a region checks each word the last one left as it writes its own there: the
// same result where they are intact; a word changed since, or the words of another seed, caught
// at the first that differs.
TEST_F(MemoryKindTest, ABlockChecksTheWordsTheLastOneLeftAsItWritesItsFirst) {
    struct TCase {
        std::uint64_t Word;
        std::uint64_t Bits;
    };
    // Only a label for the report: the region is a plain vector, and the fault's offset is counted
    // from this number.
    const std::uint64_t offset = 0x800000;
    // Exactly one pattern long, so each word is written once in a pass and a changed word has a
    // single place to be found.
    std::vector<std::uint64_t> region(MemoryBlock::PatternWords);
    for (const MemoryBlock::TUnit unit : Units()) {
        SCOPED_TRACE(testing::Message() << "unit " << int(unit));
        ASSERT_EQ(MemoryBlock::RunOn(unit, 1, region, 0), ScalarResult(1));
        // The last argument is the seed of the block that left the region's words, which turns the
        // check on. Afterwards the region holds seed 2's words, as the loop below needs.
        EXPECT_EQ(MemoryBlock::RunOn(unit, 2, region, 0, nullptr, 1), ScalarResult(2));
        // The first word, one in the middle and the last, so that a check that starts late or
        // stops early is noticed. Word 12345 must be reported at 0x800000 + 98760 = 0x8181C8.
        for (const TCase test : {TCase{0, 1}, TCase{12345, 0x30},
                                 TCase{MemoryBlock::PatternWords - 1, std::uint64_t(1) << 63}}) {
            SCOPED_TRACE(testing::Message() << "word " << test.Word);
            region[test.Word] ^= test.Bits;
            TakeBlockFault();
            EXPECT_FALSE(MemoryBlock::RunOn(unit, 3, region, offset, nullptr, 2));
            const std::optional<TBlockFault> fault = TakeBlockFault();
            ASSERT_TRUE(fault);
            EXPECT_EQ(fault->Offset, offset + test.Word * 8);
            EXPECT_EQ(fault->Bits, test.Bits);
            // The failed block may have written over part of the region. A run of seed 2 without a
            // seed to check writes all of it anew, so each case starts from the same words.
            ASSERT_TRUE(MemoryBlock::RunOn(unit, 2, region, 0));
        }
        TakeBlockFault();
        // The region holds seed 2's words while the call names seed 3, so the very first word
        // differs and the fault lies at the region's own offset.
        EXPECT_FALSE(MemoryBlock::RunOn(unit, 4, region, offset, nullptr, 3));
        const std::optional<TBlockFault> fault = TakeBlockFault();
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->Offset, offset);
    }
}

// A word that the memory changed after its block left it is found by the next block in that
// region, before the block writes its own.
TEST_F(MemoryKindTest, TheNextBlockInARegionFindsAWordChangedSinceTheLastLeftIt) {
    const std::uint64_t regionBytes = MemoryBlock::PatternWords * sizeof(std::uint64_t);
    // Sized by whole patterns, with two more than there are processors, so that there is a second
    // region for the word changed below.
    MemoryBlock::SetBufferBytes(regionBytes * (std::thread::hardware_concurrency() + 2));
    TMemoryKind::Prepare();
    const std::size_t regions = MemoryBlock::Regions();
    ASSERT_GT(regions, 0u);
    // As many blocks as regions, one after another: the test counts on each taking a different
    // region, so that all of them hold words a later block can check.
    for (std::size_t k = 0; k < regions; ++k)
        ASSERT_TRUE(MemoryBlock::Compute(k)) << "a clean buffer";
    // The sixth word of the second region, in bytes from the start of the buffer, the same measure
    // in which the fault gives its offset.
    const std::uint64_t offset = regionBytes + 5 * sizeof(std::uint64_t);
    MemoryBlock::FlipBufferWordForTesting(offset, 0x40);
    std::vector<TBlockFault> faults;
    // One more round over the regions with other seeds. Each block knows its region's words by the
    // seed that left them, not by its own, so only the changed word may fail.
    for (std::size_t k = 0; k < regions; ++k) {
        TakeBlockFault();
        if (!MemoryBlock::Compute(100 + k)) {
            const std::optional<TBlockFault> fault = TakeBlockFault();
            ASSERT_TRUE(fault);
            faults.push_back(*fault);
        }
    }
    ASSERT_EQ(faults.size(), 1u) << "only the region with the changed word";
    EXPECT_EQ(faults[0].Offset, offset);
    EXPECT_EQ(faults[0].Bits, 0x40u);
    MemoryBlock::SetBufferBytes(std::uint64_t(4) << 20);
}

TEST(MemorySize, ParsesWholeUnitsOfAtLeastAMebibyte) {
    struct TCase {
        const char* Text;
        std::optional<std::uint64_t> Bytes;
    };
    // The limits are tried from both sides: 1M passes and 1023K does not. 16384T is 2^54 bytes,
    // which 64 bits can hold, and is refused all the same, while the last number does not fit 64
    // bits even before its unit. Either case of the letter will do; a sign, blank, fraction or
    // second letter will not.
    const std::vector<TCase> cases = {
        {"256M", std::uint64_t(256) << 20},
        {"1G", std::uint64_t(1) << 30},
        {"1g", std::uint64_t(1) << 30},
        {"4096K", std::uint64_t(4) << 20},
        {"2T", std::uint64_t(2) << 40},
        {"1M", std::uint64_t(1) << 20},
        {"1023K", std::nullopt},
        {"0M", std::nullopt},
        {"", std::nullopt},
        {"M", std::nullopt},
        {"256", std::nullopt},
        {"1.5G", std::nullopt},
        {"-1G", std::nullopt},
        {"+1G", std::nullopt},
        {" 1G", std::nullopt},
        {"1GB", std::nullopt},
        {"16384T", std::nullopt},
        {"99999999999999999999M", std::nullopt},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Text);
        EXPECT_EQ(MemoryBlock::ParseSize(QString::fromLatin1(test.Text)), test.Bytes);
        if (test.Bytes) {
            // The text made from a size must parse back to it. The bytes are compared, not the
            // texts, since 4096K and 4M are one size.
            EXPECT_EQ(MemoryBlock::ParseSize(MemoryBlock::SizeText(*test.Bytes)), test.Bytes);
        }
    }
}

TEST(MemorySize, TheDefaultIsTheSmallerOfAGibibyteAndAQuarterOfWhatIsAvailable) {
    struct TCase {
        std::optional<std::uint64_t> Available;
        std::uint64_t Bytes;
    };
    // A quarter of 16 GiB is 4 GiB, held to 1 GiB; a quarter of 2 GiB is 512 MiB, taken as it is;
    // a quarter of 1 MiB is 256 KiB, raised to 1 MiB. With the available memory unknown it is 256
    // MiB.
    for (const TCase& test : {TCase{std::uint64_t(16) << 30, std::uint64_t(1) << 30},
                              TCase{std::uint64_t(2) << 30, std::uint64_t(512) << 20},
                              TCase{std::uint64_t(1) << 20, std::uint64_t(1) << 20},
                              TCase{std::nullopt, std::uint64_t(256) << 20}}) {
        SCOPED_TRACE(test.Bytes);
        EXPECT_EQ(MemoryBlock::DefaultBytes(test.Available), test.Bytes);
    }
    QTemporaryDir folder;
    const QString path = folder.filePath("meminfo");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file's kB are 1024 bytes: 8388608 of them make 2^33 bytes, or 8 GiB. The other rows hold
    // different numbers, so reading the wrong one fails the test.
    file.write("MemTotal:       24000000 kB\nMemFree:         1000 kB\n"
               "MemAvailable:    8388608 kB\nBuffers: 1 kB\n");
    // Closing writes out what the file object still buffers, before the path is read by itself.
    file.close();
    EXPECT_EQ(MemoryBlock::AvailableBytes(path), std::uint64_t(8) << 30);
    EXPECT_FALSE(MemoryBlock::AvailableBytes(folder.filePath("none")));
}

// Every claim of a region checked against the holders: a second holder at once would share
// words with the first.
std::atomic<int> Holders[64];
// Counts the claims that found their region already held. The counters stand outside the test so
// that the watcher can reach them without capturing anything.
std::atomic<int> Shared{0};
std::atomic<int> Claims{0};

TEST_F(MemoryKindTest, NoTwoThreadsEverHoldOneRegion) {
    MemoryBlock::SetBufferBytes(std::uint64_t(1) << 20);
    TMemoryKind::Prepare();
    // The watcher uses the region's number as an index into Holders, so there must be no more
    // regions than entries.
    ASSERT_LE(MemoryBlock::Regions(), std::size(Holders));
    MemoryBlock::WatchClaims([](std::size_t Region, bool Held) {
        if (Held) {
            Claims.fetch_add(1);
            // fetch_add returns the count before the addition, so anything but 0 means another
            // thread held the region at that moment.
            if (Holders[Region].fetch_add(1) != 0)
                Shared.fetch_add(1);
        } else {
            Holders[Region].fetch_sub(1);
        }
    });
    // More threads than regions, so that some must wait for one.
    const std::size_t threads = MemoryBlock::Regions() + 3;
    std::vector<std::thread> workers;
    std::atomic<int> wrong{0};
    for (std::size_t t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (std::uint64_t seed = 0; seed < 3; ++seed)
                if (Kind().Compute(seed) != ScalarResult(seed))
                    wrong.fetch_add(1);
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(Shared.load(), 0);
    // One claim for each block: with 4 regions, 7 threads of 3 blocks make 21. This also shows
    // that the watcher was called, without which no shared region could have been seen.
    EXPECT_EQ(Claims.load(), int(threads * 3));
    EXPECT_EQ(wrong.load(), 0);
    MemoryBlock::SetBufferBytes(std::uint64_t(4) << 20);
}

TEST_F(MemoryKindTest, TheBufferIsMadeOnceForTheRunAndGoneWhenTheKindStops) {
    FakeProcessors machine(1);
    TWorkerPool pool;
    // Few goldens: they share the one processor with the worker.
    pool.Goldens().SetSeed(1, 4);
    ASSERT_TRUE(pool.SetLoadKind(Kind()));
    pool.CreateWorkers(1);
    pool.RunThread(1, true);
    // One deadline serves all the waits of this test, so together they last about 30 seconds at
    // most; the checks after each loop tell whether it ended in time.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!(pool.GoldensReady() && pool.BlocksDone(1).value_or(0) > 1) &&
           std::chrono::steady_clock::now() < deadline) {
        // The test collects the goldens itself on each turn while it waits for them to be ready.
        pool.Goldens().Collect();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_GT(pool.BlocksDone(1).value_or(0), 1u);
    EXPECT_TRUE(MemoryBlock::Made());
    ASSERT_TRUE(pool.SetLoadKind(*FindLoadKind("int")));
    // The block under way when the kind changed frees the buffer as it leaves.
    while (MemoryBlock::Made() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(MemoryBlock::Made());

    ASSERT_TRUE(pool.SetLoadKind(Kind()));
    // Its goldens are agreed already: only a block makes the buffer again.
    const std::uint64_t before = pool.BlocksDone(1).value_or(0);
    // Two blocks more, because the first one counted may be a block of the other kind that was
    // under way at the change: from 7, the wait is for 9.
    while (pool.BlocksDone(1).value_or(0) < before + 2 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(MemoryBlock::Made());
    pool.FreeWorkers();
    // Checked without a wait: the buffer must be gone by the time FreeWorkers returns.
    EXPECT_FALSE(MemoryBlock::Made());
}

} // namespace
