#pragma once

// The steps of the library kinds' blocks, one object per thread, so that the tests can corrupt
// what one step hands the next.

#include "load/kinds/LoadKind.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct fftw_plan_s;
struct ZSTD_CCtx_s;
struct ZSTD_DCtx_s;
struct evp_cipher_st;
struct evp_cipher_ctx_st;
struct SHA256state_st;

// Transforms the block's signal forward and back, trip after trip; a round's trips end in a check
// that they gave its signal back, and their result is the next round's signal, grown by the gain.
class TFftBlock {
public:
    // 8192 complex points: the three buffers, 384 KiB, stay in a core's L2 cache.
    static constexpr int Points = 8192;
    static constexpr int Trips = 4;
    static constexpr int Rounds = 16;
    static constexpr double Gain = double(Points) * Points * Points * Points;
    // The signal, within [-1, 1] at first, grows by 2^13 a trip: far from overflowing.
    static_assert(Points == 1 << 13 && 13 * (Trips * Rounds + 2) < 1000);

    TFftBlock();
    ~TFftBlock();
    TFftBlock(const TFftBlock&) = delete;
    TFftBlock& operator=(const TFftBlock&) = delete;

    bool Ready() const { return Forward != nullptr && Backward != nullptr; }
    TBlockResult Run(std::uint64_t Seed);

    void Fill(std::uint64_t Seed);
    // The round's first forward transform, into the spectrum.
    void Transform();
    // The rest of the round's trips; whether they gave the signal back, Gain times over. Their
    // result becomes the signal either way.
    bool TransformBack();
    std::uint64_t Digest();
    // Real and imaginary parts, interleaved.
    std::span<double> Spectrum() { return {Frequencies, 2 * std::size_t(Points)}; }
    std::string Codelets() const;

private:
    double* Signal;
    double* Frequencies;
    double* Back;
    fftw_plan_s* Forward = nullptr;
    fftw_plan_s* Backward = nullptr;
    double Limit = 0; // what a round may miss by, growing with the signal
    std::vector<std::uint64_t> Words;
};

// Compresses the block's generated text and decompresses it again, round after round: making
// the text costs a share of one round, so a block's rounds share it.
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

// Encrypts the block's data with AES-256-GCM, hashes ciphertext and tag with SHA-256, decrypts
// and verifies; round after round, each round's ciphertext is the next round's plaintext.
class TCryptoBlock {
public:
    // Stays in a core's L2 cache, three times over.
    static constexpr std::size_t Bytes = 256 << 10;
    static constexpr int Rounds = 24;
    static constexpr std::size_t TagBytes = 16;

    TCryptoBlock();
    ~TCryptoBlock();
    TCryptoBlock(const TCryptoBlock&) = delete;
    TCryptoBlock& operator=(const TCryptoBlock&) = delete;

    bool Ready() const;
    TBlockResult Run(std::uint64_t Seed);

    void Fill(std::uint64_t Seed);
    bool Encrypt(int Round);
    // Whether the ciphertext decrypts, its tag verified, to the plaintext; the ciphertext becomes
    // the plaintext.
    bool Decrypt(int Round);
    std::uint64_t Digest();
    std::span<unsigned char> Ciphertext() { return Sealed; }
    std::span<unsigned char> Tag() { return SealTag; }

private:
    void SetIv(int Round);

    evp_cipher_st* Cipher;
    evp_cipher_ctx_st* Encryptor;
    evp_cipher_ctx_st* Decryptor;
    std::unique_ptr<SHA256state_st> Hasher;
    std::array<unsigned char, 32> Key{};
    std::array<unsigned char, 12> Iv{};
    std::vector<unsigned char> Plain;
    std::vector<unsigned char> Sealed;
    std::vector<unsigned char> Opened;
    std::array<unsigned char, TagBytes> SealTag{};
};
