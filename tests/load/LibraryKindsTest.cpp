// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/lib/LibraryKinds.h"
#include "load/kinds/LoadKind.h"
#include "platform/os/CpuFeatures.h"

#include <bit>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>

namespace {

// The kinds as the menu holds them.
class LibraryKind : public testing::TestWithParam<const TLoadKind*> {
protected:
    const TLoadKind& Kind() const { return *FindLoadKind(GetParam()->Key); }
    void SetUp() override {
        const TLoadKind* row = FindLoadKind(GetParam()->Key);
        ASSERT_NE(row, nullptr) << GetParam()->Key << " is not on the menu";
        ASSERT_EQ(row->Id, GetParam()->Id);
        ASSERT_EQ(row->Compute, GetParam()->Compute);
        const TKindSupport support = KindSupport(Kind());
        if (!support.Supported)
            GTEST_SKIP() << Kind().Key << ": " << support.Reason;
    }
};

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
    std::thread([&] { elsewhere = Kind().Compute(5); }).join();
    EXPECT_EQ(elsewhere, first);
}

TEST_P(LibraryKind, DifferentSeedsGiveDifferentResults) {
    std::set<std::uint64_t> results;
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

void Flip(double& Value, int Bit) {
    Value = std::bit_cast<double>(std::bit_cast<std::uint64_t>(Value) ^ (1ULL << Bit));
}

// A wrong bit high in the spectrum fails the round's check; one too low for its tolerance changes
// the signal all later rounds carry, and so the result.
TEST(FftBlock, AWrongBitInTheSpectrumIsCaught) {
    if (const TKindSupport support = TFftKind::Support({}); !support.Supported)
        GTEST_SKIP() << support.Reason;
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
    for (const int bit : {0, 1, 20}) {
        const auto [back, digest] = roundThenDigest(bit);
        EXPECT_TRUE(back) << "bit " << bit << " is within the round's tolerance";
        EXPECT_NE(digest, clean) << "bit " << bit;
    }
    for (const int bit : {40, 51, 52, 62, 63})
        EXPECT_FALSE(roundThenDigest(bit).first) << "bit " << bit;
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
