// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/KindDescriptor.h"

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

    void Fill(std::uint64_t Seed);
    bool Compress();
    // Whether the frame decompresses to the text.
    bool Decompress();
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
