// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/KindDescriptor.h"
#include "load/kinds/KindKernel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct ZSTD_CCtx_s;
struct ZSTD_DCtx_s;

// The compression kind: zstd's compression, called as the library ships.
struct TZstdKind {
    static constexpr TLoadKindId Id{8};
    static constexpr const char* Key = "zstd";
    static TKindSupport Support(const TCpuFeatures& Features);
    static const TLoadKind Descriptor;
};

// A block of the kind, one object per thread, its steps open so that the tests can corrupt what one
// step hands the next. Compresses the block's generated text and decompresses it again, round after
// round: making the text costs a share of one round, so a block's rounds share it.
class TZstdBlock {
public:
    static constexpr std::size_t TextBytes = 1 << 20;
    static constexpr int Level = 3;
    static constexpr int Rounds = 4;

    TZstdBlock();
    ~TZstdBlock();
    TZstdBlock(const TZstdBlock&) = delete;
    TZstdBlock& operator=(const TZstdBlock&) = delete;

    bool Ready() const { return Compressor != nullptr && Decompressor != nullptr; }
    TBlockResult Run(std::uint64_t Seed);
    // The block, with `Between(Buffer, Bytes)` wherever a step is about to read what the last one
    // left, so that the benchmark can corrupt it there; Run is this with nothing between.
    template <class TBetween> TBlockResult RunWith(std::uint64_t Seed, TBetween&& Between);

    void Fill(std::uint64_t Seed);
    bool Compress();
    // Whether the frame decompresses to the text: unpacked, whole, and the same.
    bool Decompress();
    bool Unpack();
    bool Same() const;
    std::uint64_t Digest() const;
    std::span<const char> Text() const;
    std::span<char> Frame();

private:
    ZSTD_CCtx_s* Compressor;
    ZSTD_DCtx_s* Decompressor;
    // Words, so that the frame folds as words; the text has room for a last word that overruns.
    std::vector<std::uint64_t> TextWords;
    std::vector<std::uint64_t> FrameWords;
    std::vector<std::uint64_t> BackWords;
    std::size_t FrameBytes = 0;
};

// Every round gives the same frame: one that differs changes the block's result.
template <class TBetween> TBlockResult TZstdBlock::RunWith(std::uint64_t Seed, TBetween&& Between) {
    const auto text = std::as_writable_bytes(std::span(TextWords)).first(TextBytes);
    Fill(Seed);
    std::array<std::uint64_t, Rounds> frames;
    for (std::uint64_t& frame : frames) {
        Between("text", text);
        if (!Compress())
            return std::nullopt;
        Between("frame", std::as_writable_bytes(Frame()));
        if (!Unpack())
            return std::nullopt;
        Between("copy", std::as_writable_bytes(std::span(BackWords)).first(TextBytes));
        Between("text, kept", text);
        if (!Same())
            return std::nullopt;
        frame = Digest();
    }
    return FoldState(frames);
}
