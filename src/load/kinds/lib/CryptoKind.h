// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/KindDescriptor.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

struct evp_cipher_st;
struct evp_cipher_ctx_st;
struct SHA256state_st;

// The cryptography kind: OpenSSL's cipher and hash, called as the library ships.
struct TCryptoKind {
    static constexpr TLoadKindId Id{9};
    static constexpr const char* Key = "crypto";
    static TKindSupport Support(const TCpuFeatures& Features);
    static const TLoadKind Descriptor;
};

// A block of the kind, one object per thread, its steps open so that the tests can corrupt what one
// step hands the next. Encrypts the block's data with AES-256-GCM, hashes ciphertext and tag with
// SHA-256, decrypts and verifies; round after round, each round's ciphertext is the next round's
// plaintext.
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
    // The block, with `Between(Buffer, Bytes)` wherever a step is about to read what the last one
    // left, so that the benchmark can corrupt it there; Run is this with nothing between.
    template <class TBetween> TBlockResult RunWith(std::uint64_t Seed, TBetween&& Between);

    void Fill(std::uint64_t Seed);
    // Seals the plaintext and hashes ciphertext and tag.
    bool Encrypt(int Round);
    bool Seal(int Round);
    bool Hash();
    // Whether the ciphertext decrypts, its tag verified, to the plaintext; the ciphertext becomes
    // the plaintext.
    bool Decrypt(int Round);
    bool Open(int Round);
    bool Same() const;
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

template <class TBetween>
TBlockResult TCryptoBlock::RunWith(std::uint64_t Seed, TBetween&& Between) {
    const auto bytes = [](std::span<unsigned char> Buffer) {
        return std::as_writable_bytes(Buffer);
    };
    if (!Ready())
        return std::nullopt;
    Fill(Seed);
    for (int round = 0; round < Rounds; ++round) {
        Between("plaintext", bytes(Plain));
        if (!Seal(round))
            return std::nullopt;
        Between("ciphertext", bytes(Sealed));
        Between("tag", bytes(SealTag));
        if (!Hash())
            return std::nullopt;
        Between("ciphertext", bytes(Sealed));
        Between("tag", bytes(SealTag));
        if (!Open(round))
            return std::nullopt;
        Between("opened", bytes(Opened));
        Between("plaintext, kept", bytes(Plain));
        const bool same = Same();
        std::swap(Plain, Sealed);
        if (!same)
            return std::nullopt;
    }
    return Digest();
}
