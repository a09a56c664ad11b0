// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/lib/LibraryKinds.h"
#include "load/kinds/LoadKind.h"
#include "platform/os/CpuFeatures.h"
#include "support/Emulation.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

// The kinds as the menu holds them.
class LibraryKind : public testing::TestWithParam<const TLoadKind*> {
protected:
    // Looks the row up by key and dereferences it unchecked; SetUp asserts first that the row
    // exists, and a fatal failure there keeps the test body from running.
    const TLoadKind& Kind() const { return *FindLoadKind(GetParam()->Key); }
    void SetUp() override {
        // The row is compared by Id and Compute, not by address, so the menu may hold a copy of
        // the kind.
        const TLoadKind* row = FindLoadKind(GetParam()->Key);
        ASSERT_NE(row, nullptr) << GetParam()->Key << " is not on the menu";
        ASSERT_EQ(row->Id, GetParam()->Id);
        ASSERT_EQ(row->Compute, GetParam()->Compute);
        const TKindSupport support = KindSupport(Kind());
        if (!support.Supported)
            GTEST_SKIP() << Kind().Key << ": " << support.Reason;
    }
};

// Support asked for with default-constructed features must still be granted: these kinds may not
// depend on a processor feature that the caller reports.
TEST_P(LibraryKind, RunsWhereverItsLibraryDoes) {
    EXPECT_TRUE(Kind().Checked());
    EXPECT_TRUE(Kind().Pinned.empty()) << "another version of the library may answer otherwise";
    EXPECT_TRUE(KindSupport(Kind(), TCpuFeatures{}).Supported);
    ASSERT_NE(Kind().Detail, nullptr);
    EXPECT_FALSE(Kind().Detail().empty());
}

// What makes a result a golden: any healthy core, any thread, gives it again, whatever that
// thread computed before.
TEST_P(LibraryKind, ASeedGivesTheSameResultOnEveryThreadAndAfterOtherSeeds) {
    const TBlockResult first = Kind().Compute(5);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(Kind().Compute(6).has_value());
    EXPECT_EQ(Kind().Compute(5), first);
    TBlockResult elsewhere;
    // The join comes before the comparison, so the other thread has finished writing the result
    // when it is read.
    std::thread([&] { elsewhere = Kind().Compute(5); }).join();
    EXPECT_EQ(elsewhere, first);
}

TEST_P(LibraryKind, DifferentSeedsGiveDifferentResults) {
    std::set<std::uint64_t> results;
    // The last seed has only its top bit set: if a kind used just the low 32 bits, it would look
    // like seed 0 and the set would hold 3 results, not 4.
    for (const std::uint64_t seed : {0ULL, 1ULL, 2ULL, 0x8000000000000000ULL}) {
        const TBlockResult result = Kind().Compute(seed);
        ASSERT_TRUE(result.has_value()) << "seed " << seed;
        results.insert(*result);
    }
    EXPECT_EQ(results.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(LoadKinds, LibraryKind, testing::ValuesIn(DescriptorsOf(LibraryKinds)),
                         [](const testing::TestParamInfo<const TLoadKind*>& param) {
                             return std::string(param.param->Key);
                         });

// Works on the bit pattern of the double: bits 0 to 51 are the fraction, 52 to 62 the exponent and
// 63 the sign. In 1.0, flipping bit 20 adds 2^-32, flipping bit 40 adds 2^-12.
void Flip(double& Value, int Bit) {
    Value = std::bit_cast<double>(std::bit_cast<std::uint64_t>(Value) ^ (1ULL << Bit));
}

bool FftRuns() {
    return TFftKind::Support({}).Supported;
}

// A wrong bit high in the spectrum fails the round's check; one too low for its tolerance, but
// far above the rounding of the sums the next transform forms from it, changes the signal all
// later rounds carry, and so the result. (The lowest few can round away: the benchmark counts how
// often.)
TEST(FftBlock, AWrongBitInTheSpectrumIsCaught) {
    if (!FftRuns())
        GTEST_SKIP() << TFftKind::Support({}).Reason;
    TFftBlock block;
    const auto roundThenDigest = [&block](int Bit) {
        block.Fill(3);
        block.Transform();
        if (Bit >= 0)
            Flip(block.Spectrum()[777], Bit);
        const bool back = block.TransformBack();
        block.Transform();
        EXPECT_TRUE(block.TransformBack()) << "the next round starts from what came back";
        return std::pair(back, block.Digest());
    };
    const auto [cleanBack, clean] = roundThenDigest(-1);
    ASSERT_TRUE(cleanBack);
    for (const int bit : {12, 20}) {
        const auto [back, digest] = roundThenDigest(bit);
        EXPECT_TRUE(back) << "bit " << bit << " is within the round's tolerance";
        EXPECT_NE(digest, clean) << "bit " << bit;
    }
    for (const int bit : {40, 51, 52, 62, 63})
        EXPECT_FALSE(roundThenDigest(bit).first) << "bit " << bit;
}

// The comparison allows for rounding, but the signal it compares with is the round's own, bit for
// bit: a wrong bit in it, however low, fails the round, whether the first transform read it or not.
TEST(FftBlock, AWrongBitInTheSignalFailsTheRound) {
    if (!FftRuns())
        GTEST_SKIP() << TFftKind::Support({}).Reason;
    TFftBlock block;
    for (const bool beforeTheTransform : {true, false}) {
        for (const int bit : {0, 1, 30, 52, 63}) {
            block.Fill(4);
            if (beforeTheTransform)
                Flip(block.Input()[1234], bit);
            block.Transform();
            if (!beforeTheTransform)
                Flip(block.Input()[1234], bit);
            EXPECT_FALSE(block.TransformBack())
                << "bit " << bit << (beforeTheTransform ? " before" : " after") << " the transform";
        }
    }
    block.Fill(4);
    block.Transform();
    EXPECT_TRUE(block.TransformBack());
}

// One plan for the process, whichever thread comes first: blocks that start side by side, before
// or after it is made, print the same codelets and give the same results, bit for bit.
TEST(FftBlock, EveryThreadRunsTheOnePlan) {
    if (!FftRuns())
        GTEST_SKIP() << TFftKind::Support({}).Reason;
    constexpr int Threads = 3;
    struct TSeen {
        std::string Codelets;
        std::vector<TBlockResult> Results;
    };
    std::vector<TSeen> seen(Threads);
    std::latch start(Threads);
    std::vector<std::thread> threads;
    for (int k = 0; k < Threads; ++k)
        threads.emplace_back([&, k] {
            start.arrive_and_wait();
            TFftBlock block;
            seen[std::size_t(k)].Codelets = block.Codelets();
            for (const std::uint64_t seed : {21ULL, 22ULL})
                seen[std::size_t(k)].Results.push_back(block.Run(seed));
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(TFftBlock::Planned());
    ASSERT_FALSE(seen[0].Codelets.empty());
    ASSERT_TRUE(seen[0].Results[0].has_value());
    EXPECT_NE(seen[0].Results[0], seen[0].Results[1]);
    for (int k = 1; k < Threads; ++k) {
        EXPECT_EQ(seen[std::size_t(k)].Codelets, seen[0].Codelets) << "thread " << k;
        EXPECT_EQ(seen[std::size_t(k)].Results, seen[0].Results) << "thread " << k;
    }
}

// The menu asks every kind at start-up: nothing of FFTW's is made for it. The plan is made when
// the kind is about to run, and then the hint names its codelets. A process of its own, so that no
// test before has made the plan.
TEST(FftKind, NothingIsPlannedUntilTheKindIsAboutToRun) {
    // The fresh process is this program started again, which a user-mode emulator cannot do.
    if (UnderUserModeEmulation())
        GTEST_SKIP() << "a user-mode emulator cannot start this program again";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string complaints;
            const auto expect = [&complaints](bool Holds, const char* What) {
                if (!Holds)
                    complaints += std::string(What) + "; ";
            };
            expect(!TFftBlock::Planned(), "planned at start");
            const TKindSupport support = KindSupport(TFftKind::Descriptor);
            const std::string hint = TFftKind::Descriptor.Detail();
            expect(support.Supported, "not supported");
            expect(!TFftBlock::Planned(), "planned for the menu");
            expect(hint.starts_with("FFTW "), "the hint names no library");
            TFftKind::Descriptor.Prepare();
            expect(TFftBlock::Planned(), "not planned when prepared");
            const std::string planned = TFftKind::Descriptor.Detail();
            expect(planned != hint && planned.find(" codelets") != std::string::npos,
                   "the hint names no codelets once planned");
            expect(KindSupport(TFftKind::Descriptor).Supported, "not supported once planned");
            std::fputs(complaints.c_str(), stderr);
            std::_Exit(complaints.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Every buffer that one of a block's steps hands the next is covered by the block's checks: a
// wrong bit in it, at the first or the last point where the next step reads it, fails the block's
// check or changes its result. The bit is the top of the exponent where the buffer holds doubles.
template <class TBlock> void EveryHandedBufferIsChecked(const std::set<std::string>& Buffers) {
    const auto block = std::make_unique<TBlock>();
    constexpr std::uint64_t Seed = 31;
    const TBlockResult clean = block->Run(Seed);
    ASSERT_TRUE(clean.has_value());
    std::vector<std::string> stops;
    EXPECT_EQ(block->RunWith(Seed, [&](const char* Buffer,
                                       std::span<std::byte>) { stops.emplace_back(Buffer); }),
              clean)
        << "a block with nothing between is the block";
    EXPECT_EQ(std::set<std::string>(stops.begin(), stops.end()), Buffers);
    for (const std::string& buffer : Buffers) {
        const auto first = std::ranges::find(stops, buffer) - stops.begin();
        const auto last =
            stops.rend() - std::ranges::find(stops.rbegin(), stops.rend(), buffer) - 1;
        for (const auto at : {first, last}) {
            std::ptrdiff_t stop = 0;
            const TBlockResult result =
                block->RunWith(Seed, [&](const char*, std::span<std::byte> Bytes) {
                    if (stop++ == at)
                        Bytes[Bytes.size() / 16 * 8 + 7] ^= std::byte{0x40};
                });
            EXPECT_NE(result, clean) << buffer << " at stop " << at << " of " << stops.size();
        }
    }
}

TEST(LibraryBlocks, EveryBufferOneStepHandsTheNextIsChecked) {
    if (FftRuns())
        EveryHandedBufferIsChecked<TFftBlock>({"signal", "spectrum", "returned", "signal, kept"});
    if (TZstdKind::Support({}).Supported)
        EveryHandedBufferIsChecked<TZstdBlock>({"text", "frame", "copy", "text, kept"});
    if (TCryptoKind::Support({}).Supported)
        EveryHandedBufferIsChecked<TCryptoBlock>(
            {"plaintext", "ciphertext", "tag", "opened", "plaintext, kept"});
}

TEST(ZstdBlock, AWrongByteInTheFrameOrTheTextFailsTheRoundTrip) {
    if (const TKindSupport support = TZstdKind::Support({}); !support.Supported)
        GTEST_SKIP() << support.Reason;
    TZstdBlock block;
    block.Fill(9);
    ASSERT_TRUE(block.Compress());
    ASSERT_TRUE(block.Decompress());
    const std::size_t size = block.Frame().size();
    ASSERT_LT(size, TZstdBlock::TextBytes / 3) << "the text compresses";
    for (const std::size_t at : {std::size_t(0), std::size_t(5), size / 3, size / 2, size - 2}) {
        block.Frame()[at] ^= 0x10;
        EXPECT_FALSE(block.Decompress()) << "byte " << at << " of " << size;
        block.Frame()[at] ^= 0x10;
    }
    ASSERT_TRUE(block.Decompress());
    // The text as the comparison reads it, changed after it was compressed.
    char& letter = const_cast<char&>(block.Text()[TZstdBlock::TextBytes / 2]);
    letter ^= 1;
    EXPECT_FALSE(block.Decompress());
    letter ^= 1;
    EXPECT_TRUE(block.Decompress());
}

TEST(CryptoBlock, AWrongBitInTheCiphertextOrTheTagFailsDecryption) {
    if (const TKindSupport support = TCryptoKind::Support({}); !support.Supported)
        GTEST_SKIP() << support.Reason;
    TCryptoBlock block;
    const auto sealed = [&block] {
        block.Fill(11);
        EXPECT_TRUE(block.Encrypt(0));
    };
    sealed();
    EXPECT_TRUE(block.Decrypt(0));
    for (const std::size_t at :
         {std::size_t(0), TCryptoBlock::Bytes / 2, TCryptoBlock::Bytes - 1}) {
        sealed();
        block.Ciphertext()[at] ^= 0x80;
        EXPECT_FALSE(block.Decrypt(0)) << "ciphertext byte " << at;
    }
    sealed();
    block.Tag()[3] ^= 1;
    EXPECT_FALSE(block.Decrypt(0));
    sealed();
    EXPECT_FALSE(block.Decrypt(1)) << "another round's nonce";
}

// The result covers every round's ciphertext and tag, not the last one alone.
TEST(CryptoBlock, EveryRoundCountsInTheResult) {
    if (const TKindSupport support = TCryptoKind::Support({}); !support.Supported)
        GTEST_SKIP() << support.Reason;
    TCryptoBlock block;
    const auto result = [&block](int Rounds) {
        block.Fill(13);
        for (int round = 0; round < Rounds; ++round) {
            EXPECT_TRUE(block.Encrypt(round));
            EXPECT_TRUE(block.Decrypt(round));
        }
        return block.Digest();
    };
    EXPECT_EQ(result(TCryptoBlock::Rounds), *block.Run(13));
    EXPECT_NE(result(TCryptoBlock::Rounds - 1), result(TCryptoBlock::Rounds));
    EXPECT_NE(result(1), result(2));
}

} // namespace
