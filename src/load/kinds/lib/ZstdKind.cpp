// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/lib/ZstdKind.h"

#include "load/kinds/KindKernel.h"
#include "load/kinds/SplitMix.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <zstd.h>

namespace {

// Words of a made-up language, each in a slot of its own so that one fixed-size copy writes it.
constexpr std::size_t VocabularyWords = 512;
constexpr std::size_t Slot = 16;
// Room past the text's end for a last word or span that overruns it.
constexpr std::size_t Overrun = 512;

std::size_t WordCount(std::size_t Bytes) {
    return (Bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);
}

} // namespace

TZstdBlock::TZstdBlock()
    : Compressor(ZSTD_createCCtx()), Decompressor(ZSTD_createDCtx()),
      TextWords(WordCount(TextBytes + Overrun)),
      FrameWords(WordCount(ZSTD_compressBound(TextBytes))), BackWords(WordCount(TextBytes)) {}

TZstdBlock::~TZstdBlock() {
    ZSTD_freeCCtx(Compressor);
    ZSTD_freeDCtx(Decompressor);
}

TBlockResult TZstdBlock::Run(std::uint64_t Seed) {
    return RunWith(Seed, [](const char*, std::span<std::byte>) {});
}

// Text of words the block's seed makes up, common ones far more often than rare ones, and spans
// of it repeated from close behind and from far back, so that the compressor's every kind of
// match has work.
void TZstdBlock::Fill(std::uint64_t Seed) {
    TSplitMix random(Seed);
    std::array<char, VocabularyWords * Slot> vocabulary;
    std::array<std::uint8_t, VocabularyWords> lengths;
    for (std::size_t word = 0; word < VocabularyWords; ++word) {
        std::uint64_t bits = random.Next();
        const std::size_t letters = 1 + bits % 11;
        bits /= 11;
        char* slot = &vocabulary[word * Slot];
        for (std::size_t k = 0; k < letters; ++k, bits /= 26)
            slot[k] = char('a' + bits % 26);
        const std::size_t ending = bits % 16;
        std::size_t length = letters;
        if (ending == 0) {
            slot[length++] = '.';
            slot[length++] = '\n';
        } else {
            if (ending < 3)
                slot[length++] = ',';
            slot[length++] = ' ';
        }
        std::fill(slot + length, slot + Slot, ' ');
        lengths[word] = std::uint8_t(length);
    }
    char* text = reinterpret_cast<char*>(TextWords.data());
    std::size_t at = 0;
    while (at < TextBytes) {
        std::uint64_t bits = random.Next();
        if (at > Slot && bits % 8 == 0) {
            bits >>= 3;
            const std::size_t longest = 8 + bits % 256;
            bits >>= 8;
            const std::size_t reach = bits % 2 == 0 ? std::min<std::size_t>(at, 4096) : at;
            const std::size_t distance = 1 + (bits >> 1) % reach;
            // Never past what this block wrote: beyond lies the last block's text.
            const std::size_t length = std::min(longest, distance);
            std::memcpy(text + at, text + at - distance, length);
            at += length;
            continue;
        }
        bits >>= 3;
        // Six words from one draw, ranked by the square of an even pick: the first words of the
        // vocabulary come up most.
        for (int k = 0; k < 6; ++k, bits >>= 9) {
            const std::size_t pick = bits % VocabularyWords;
            const std::size_t word = pick * pick / VocabularyWords;
            std::memcpy(text + at, &vocabulary[word * Slot], Slot);
            at += lengths[word];
        }
    }
}

bool TZstdBlock::Compress() {
    const std::size_t bytes =
        ZSTD_compressCCtx(Compressor, FrameWords.data(), FrameWords.size() * sizeof(std::uint64_t),
                          TextWords.data(), TextBytes, Level);
    if (ZSTD_isError(bytes))
        return false;
    FrameBytes = bytes;
    // The frame folds as whole words: the last one's bytes past the frame count as zeros.
    const std::size_t tail = FrameBytes % sizeof(std::uint64_t);
    if (tail != 0)
        std::memset(Frame().data() + FrameBytes, 0, sizeof(std::uint64_t) - tail);
    return true;
}

bool TZstdBlock::Decompress() {
    return Unpack() && Same();
}

bool TZstdBlock::Unpack() {
    const std::size_t bytes = ZSTD_decompressDCtx(Decompressor, BackWords.data(), TextBytes,
                                                  FrameWords.data(), FrameBytes);
    return !ZSTD_isError(bytes) && bytes == TextBytes;
}

bool TZstdBlock::Same() const {
    return std::memcmp(BackWords.data(), TextWords.data(), TextBytes) == 0;
}

std::uint64_t TZstdBlock::Digest() const {
    const std::uint64_t folded[] = {FoldState(std::span(FrameWords).first(WordCount(FrameBytes))),
                                    FrameBytes};
    return FoldState(folded);
}

std::span<const char> TZstdBlock::Text() const {
    return {reinterpret_cast<const char*>(TextWords.data()), TextBytes};
}

std::span<char> TZstdBlock::Frame() {
    return {reinterpret_cast<char*>(FrameWords.data()), FrameBytes};
}

namespace {

TBlockResult Compute(std::uint64_t Seed) {
    thread_local TZstdBlock block;
    return block.Run(Seed);
}

std::string Detail() {
    return std::string("zstd ") + ZSTD_versionString() + ", level " +
           std::to_string(TZstdBlock::Level);
}

} // namespace

TKindSupport TZstdKind::Support(const TCpuFeatures&) {
    static const bool ready = TZstdBlock().Ready();
    return ready ? TKindSupport{true, {}} : Lacks("zstd made no compression context");
}

constinit const TLoadKind TZstdKind::Descriptor = {.Id = Id,
                                                   .Key = Key,
                                                   .Caption = "Compression, checked",
                                                   .Name = "Compression",
                                                   .Support = Support,
                                                   .Compute = Compute,
                                                   .Detail = Detail};
